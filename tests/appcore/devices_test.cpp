/*
 * Checks how dropped files and folders become a list of labelled cameras and recorders, from name
 * ordering and media filtering to grouping, numbering and messages. Tests that use the disk build
 * a small tree in a temporary directory, with junk bytes where names are enough and real fixtures
 * where content decides the kind. Most then call addPaths on a Recorded, which keeps the list and
 * its messages side by side. The texts depend on a shared language setting, so the fixture sets
 * English before and after each test.
 */
#include "appcore/devices.h"

#include <fstream>

#include <gtest/gtest.h>

#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// The bytes are no valid media, so tests built on this can depend only on names and folders.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "not media";
}

void copyFixture(const std::string& fixture, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(test::fixture(fixture), to, fs::copy_options::overwrite_existing);
}

// The callback captures this, so a Recorded has to stay where it was built: a copy's callback
// would still append to the messages of the original.
struct Recorded {
  Devices devices;
  std::vector<std::string> messages;
  Recorded() {
    devices.onMessage = [this](const std::string& text) { messages.push_back(text); };
  }
  std::vector<std::string> sources() const {
    std::vector<std::string> out;
    for (const Device& d : devices.list) out.push_back(d.source);
    return out;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Device& d : devices.list) out.push_back(d.label);
    return out;
  }
};

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }
  test::TempDir temp;
};

// Digit runs compare by value, so clip9 comes before clip10, and leading zeros do not count, so
// x007 and x7 tie. Two false results mean a tie. The 39 nines exceed even a 128-bit integer, so
// the comparison cannot rest on converting a run to a number.
TEST(NaturalOrder, Table) {
  struct Case {
    std::string a, b;
    bool less, greater;  // naturalLess(a, b), naturalLess(b, a)
  };
  const Case cases[] = {
      {"clip9", "clip10", true, false},
      {"Clip10", "clip10", false, false},
      {"x007", "x7", false, false},
      {"a01", "a001", false, false},
      {"x", "x0", true, false},
      {"", "0", true, false},
      {"", "", false, false},
      {"a1", "ab", true, false},
      {"1a", "a", true, false},
      {std::string(39, '9'), "1" + std::string(39, '0'), true, false},  // no overflow
      {"\xc3\x89", "\xc3\xa9", true, false},                            // É and é differ
      {"/m/C0001.MP4", "/m/c0001.mp4", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Devices::naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_EQ(Devices::naturalLess(c.b, c.a), c.greater) << c.b << " < " << c.a;
  }
}

// The last extension counts and its case does not, so a.MP4.bak fails while take.Wav passes. A
// leading dot rules a name out even with a media extension.
TEST(MediaFileTest, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"A.MOV", true},      {"a.m2ts", true},       {"/x/take.Wav", true},  {"a.webm", true},
      {"a.MP4.bak", false}, {".hidden.mp4", false}, {"._C0001.MP4", false}, {"mp4", false},
      {"a.m4b", false},     {"README.txt", false},  {"noext", false},       {"/x/dir/", false},
  };
  for (const auto& [name, media] : cases) EXPECT_EQ(Devices::isMediaFile(name), media) << name;
}

TEST_F(DevicesTest, CollectedFilesAreSortedOnceAndStable) {
  const fs::path dir = temp.path();
  // C0001.MP4 and c0001.mp4 must be two files, so this test needs a file system that tells letter
  // case apart.
  for (const char* name : {"b10.wav", "b9.wav", "C0001.MP4", "c0001.mp4", "notes.txt", ".hidden.wav"})
    touch(dir / name);
  touch(dir / "sub" / "b1.wav");
  // Loose files keep natural order; a file passed twice is kept once; equal names order by bytes.
  EXPECT_EQ(Devices::collectMediaFiles({dir / "b10.wav", dir / "b9.wav", dir / "b10.wav", dir / "notes.txt"}),
            (std::vector<fs::path>{dir / "b9.wav", dir / "b10.wav"}));
  // The two names tie in natural order, so their bytes settle it: C is 0x43 and c is 0x63, which
  // puts C0001.MP4 first although the input starts with the other.
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(Devices::collectMediaFiles({dir / "c0001.mp4", dir / "C0001.MP4", dir / "c0001.mp4"}),
              (std::vector<fs::path>{dir / "C0001.MP4", dir / "c0001.mp4"}));
  }
  // A folder is walked to the bottom.
  EXPECT_EQ(Devices::collectMediaFiles({dir}),
            (std::vector<fs::path>{dir / "b9.wav", dir / "b10.wav", dir / "C0001.MP4", dir / "c0001.mp4",
                                   dir / "sub" / "b1.wav"}));
}

// A group belongs to the folder that directly holds media, so DCIM, with only a subfolder, and
// PRIVATE, with just notes.txt beside its subfolder, give none. C0004.MP4 directly in .cache gives
// none either, while .cache/day1 does.
TEST_F(DevicesTest, DroppedCardGivesOneGroupPerFolder) {
  const fs::path card = temp.path() / "Card";
  touch(card / "C0001.MP4");
  touch(card / "DCIM" / "100MEDIA" / "C0002.MP4");
  touch(card / "PRIVATE" / "M4ROOT" / "CLIP" / "C0003.MP4");
  touch(card / ".cache" / "C0004.MP4");
  touch(card / ".cache" / "day1" / "C0005.MP4");
  touch(card / "._C0006.MP4");
  touch(card / "PRIVATE" / "notes.txt");
  const std::vector<std::string> expected = {"Card", "Card/.cache/day1", "Card/DCIM/100MEDIA",
                                             "Card/PRIVATE/M4ROOT/CLIP"};
  // A path ending in a separator has an empty filename(), yet the group name must be Card for both
  // spellings.
  for (const fs::path& dropped : {card, fs::path(card.native() + "/")}) {
    Recorded r;
    r.devices.addPaths("auto", {dropped});
    EXPECT_EQ(r.sources(), expected) << dropped;
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(r.devices.list.size(), 4u);
    EXPECT_EQ(r.devices.list[2].files, (std::vector<fs::path>{card / "DCIM" / "100MEDIA" / "C0002.MP4"}));
  }
}

TEST_F(DevicesTest, FilesAlreadyListedAreNotAddedAgain) {
  const fs::path card = temp.path() / "Card";
  touch(card / "C0001.MP4");
  touch(card / "DCIM" / "C0002.MP4");
  Recorded r;
  // The names say video but the content is junk, and the requested kind stands: both folders
  // become recorders.
  r.devices.addPaths("recorder", {card});
  ASSERT_EQ(r.labels(), (std::vector<std::string>{"A1", "A2"}));
  r.messages.clear();

  // The same folder again, by the same path or with a trailing separator: nothing new, and the log says so.
  for (const fs::path& again : {card, fs::path(card.native() + "/")}) {
    r.devices.addPaths("recorder", {again});
    EXPECT_EQ(r.labels(), (std::vector<std::string>{"A1", "A2"})) << again;
    EXPECT_EQ(r.messages,
              (std::vector<std::string>{"Already in the device list: Card", "Already in the device list: Card/DCIM"}));
    r.messages.clear();
  }
  // A drop that holds one listed file and one new one adds only the new one.
  touch(card / "C0003.MP4");
  // Files are compared one by one, not by folder: C0001.MP4 is left out without a message because
  // the drop still gives a new device.
  r.devices.addPaths("recorder", {card / "C0001.MP4", card / "C0003.MP4"});
  ASSERT_EQ(r.devices.list.size(), 3u);
  EXPECT_EQ(r.devices.list[2].files, std::vector<fs::path>{card / "C0003.MP4"});
  EXPECT_TRUE(r.messages.empty());
  // The same folder twice in one drop gives one set of devices.
  Recorded once;
  // The list is empty before this call, so the repeat has to be found within the drop itself, and
  // it is reported like one listed earlier.
  once.devices.addPaths("recorder", {card / "DCIM", card / "DCIM"});
  EXPECT_EQ(once.labels(), std::vector<std::string>{"A1"});
  EXPECT_EQ(once.messages, std::vector<std::string>{"Already in the device list: DCIM"});
}

TEST_F(DevicesTest, DropsWithoutMedia) {
  const fs::path empty = temp.path() / "Empty";
  fs::create_directories(empty);
  touch(temp.path() / "Notes" / "notes.txt");
  touch(temp.path() / "Hidden" / ".clip.mp4");
  touch(temp.path() / "loose" / "notes.txt");
  touch(temp.path() / "loose" / "a.wav");

  Recorded r;
  const std::string passed = empty.native() + "/";
  r.devices.addPaths("auto", {fs::path(passed), temp.path() / "Notes", temp.path() / "Hidden"});
  EXPECT_TRUE(r.devices.list.empty());
  EXPECT_EQ(r.messages,
            (std::vector<std::string>{"No media files in " + passed, "No media files in " + utf8(temp.path() / "Notes"),
                                      "No media files in " + utf8(temp.path() / "Hidden")}));

  r.messages.clear();
  r.devices.addPaths("auto", {temp.path() / "loose" / "notes.txt"});
  EXPECT_EQ(r.messages, (std::vector<std::string>{"The chosen files do not look like video or sound"}));
  EXPECT_TRUE(r.devices.list.empty());

  r.messages.clear();
  r.devices.addPaths("auto", {temp.path() / "loose" / "notes.txt", temp.path() / "loose" / "a.wav"});
  EXPECT_TRUE(r.messages.empty());
  ASSERT_EQ(r.devices.list.size(), 1u);
  EXPECT_EQ(r.devices.list[0].source, "файлы");
}

// A camera path that is no readable file is named for what it is, never added as a recorder.
TEST_F(DevicesTest, PathsThatAreNoFilesAreNamedForWhatTheyAre) {
  // Opening a named pipe for reading can block until a writer appears, so addPaths must recognise
  // it without an ordinary open.
  const fs::path pipe = temp.path() / "cam.mp4";
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  // The name has 300 + 4 = 304 bytes, above the 255 that common file systems allow, so the lookup
  // fails with an error other than not found.
  const fs::path tooLong = temp.path() / (std::string(300, 'x') + ".mp4");
  const fs::path gone = temp.path() / "gone.mp4";
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {pipe, "“" + utf8(pipe) + "” is not a file (a pipe, device or socket) — not added"},
      {tooLong, "“" + utf8(tooLong) + "”: the path is longer than the system allows — not added"},
      {gone, "Could not open the file: " + utf8(gone)},
  };
  for (const auto& c : cases) {
    Recorded r;
    EXPECT_TRUE(test::returnsPromptly([&] { r.devices.addPaths("camera", {c.path}); }, c.path));
    EXPECT_TRUE(r.devices.list.empty()) << c.path;
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
  }
}

TEST_F(DevicesTest, SymbolicLinksToFoldersAreListedNotEntered) {
  const fs::path card = temp.path() / "Card";
  touch(card / "A" / "C0001.MP4");
  touch(temp.path() / "Elsewhere" / "C0002.MP4");
  touch(temp.path() / "Elsewhere" / "deep" / "C0003.MP4");
  fs::create_directory_symlink(temp.path() / "Elsewhere", card / "link");
  fs::create_directory_symlink(card, card / "A" / "loop");  // a loop back to the dropped folder

  Recorded r;
  r.devices.addPaths("auto", {card});
  // The loop lists the dropped folder's direct files (none); the link only Elsewhere's own files.
  EXPECT_EQ(r.sources(), (std::vector<std::string>{"Card/A", "Card/../Elsewhere"}));
  ASSERT_EQ(r.devices.list.size(), 2u);
  // The file keeps its path through the link, while the source names the link's target relative to
  // the dropped folder, as Card/../Elsewhere.
  EXPECT_EQ(r.devices.list[1].files, (std::vector<fs::path>{card / "link" / "C0002.MP4"}));
}

TEST_F(DevicesTest, GroupsSplitByNameSeries) {
  const fs::path zoom = temp.path() / "Zoom";
  // Five names form three series: LR with one file, Tr1 and Tr2 with two each. Inside a series the
  // files are sorted, so ZOOM0001_Tr2 comes before ZOOM0002_Tr2.
  for (const char* name :
       {"ZOOM0002_Tr2.WAV", "ZOOM0001_LR.WAV", "ZOOM0001_Tr1.WAV", "ZOOM0001_Tr2.WAV", "ZOOM0002_Tr1.WAV"}) {
    copyFixture("wave_s16_stereo.wav", zoom / name);
  }
  const fs::path card = temp.path() / "Card";
  for (const char* name : {"C0002.MP4", "A001_C001.MOV", "C0001.MP4"}) copyFixture("mp4_h264_sowt_tc.mov", card / name);

  Recorded r;
  r.devices.addPaths("recorder", {zoom});
  r.devices.addPaths("camera", {card});
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.sources(),
            (std::vector<std::string>{"Zoom · LR", "Zoom · Tr1", "Zoom · Tr2", "Card · A001_C", "Card · C"}));
  EXPECT_EQ(r.labels(), (std::vector<std::string>{"A1", "A2", "A3", "V1", "V2"}));
  EXPECT_EQ(r.devices.list[2].files, (std::vector<fs::path>{zoom / "ZOOM0001_Tr2.WAV", zoom / "ZOOM0002_Tr2.WAV"}));
  EXPECT_EQ(r.devices.list[4].files, (std::vector<fs::path>{card / "C0001.MP4", card / "C0002.MP4"}));
  EXPECT_EQ(r.devices.cameraCount(), 2);
  EXPECT_EQ(r.devices.recorderCount(), 3);
  EXPECT_EQ(r.devices.totalFiles(), 8);

  // One key or none: one device, the source text unchanged.
  Recorded single;
  single.devices.addGroup("recorder", {zoom / "001.wav", zoom / "002.wav"}, "Zoom");
  // The keys differ, so this gives two devices. They are ordered by bytes, R (0x52) before r
  // (0x72); with case ignored, Tr1_001 would come first.
  single.devices.addGroup("recorder", {zoom / "ZOOM0001_Tr1_001.wav", zoom / "ZOOM0001_TR1_002.wav"}, "Z");
  EXPECT_EQ(single.sources(), (std::vector<std::string>{"Zoom", "Z · TR1_002", "Z · Tr1_001"}));
}

TEST_F(DevicesTest, KindFollowsWhatTheFilesHold) {
  const fs::path sound = temp.path() / "Sound";
  copyFixture("wave_s16_stereo.wav", sound / "a.wav");
  copyFixture("wave_s16_stereo.wav", sound / "b.wav");
  const fs::path video = temp.path() / "Video";
  copyFixture("mp4_h264_sowt_tc.mov", video / "a.mov");
  const fs::path mixed = temp.path() / "Mixed";
  copyFixture("wave_s16_stereo.wav", mixed / "a.wav");
  copyFixture("mp4_h264_sowt_tc.mov", mixed / "b.mov");

  struct Case {
    std::string kind;
    fs::path folder;
    bool camera;
    std::vector<std::string> messages;
  };
  // Content overrules the request when it is all of one kind: sound alone becomes a recorder and
  // video alone a camera, with a message. A mixed folder follows the request, and auto makes it a
  // recorder silently. The unknown kind gives the same result as recorder for the video folder.
  const Case cases[] = {
      {"camera", sound, false, {"“Sound”: sound only, no video — added as a recorder."}},
      {"recorder", video, true, {"“Video”: video files — added as a camera."}},
      {"auto", mixed, false, {}},
      {"camera", mixed, true, {}},
      {"recorder", mixed, false, {}},
      {"anything", video, true, {"“Video”: video files — added as a camera."}},
  };
  for (const Case& c : cases) {
    Recorded r;
    r.devices.addPaths(c.kind, {c.folder});
    ASSERT_EQ(r.devices.list.size(), 1u) << c.kind << " " << c.folder;
    EXPECT_EQ(r.devices.list[0].camera, c.camera) << c.kind << " " << c.folder;
    EXPECT_EQ(r.devices.list[0].label, c.camera ? "V1" : "A1");
    EXPECT_EQ(r.messages, c.messages) << c.kind << " " << c.folder;
  }
}

TEST_F(DevicesTest, SummaryPlurals) {
  Devices devices;
  // Russian picks the form from the last two digits: 11 to 14 take файлов, otherwise a final 1
  // takes файл and 2 to 4 take файла. So 101 reads файл, but 111 ends in 11 and reads файлов.
  // English has the singular for 1 alone.
  const std::pair<size_t, const char*> russian[] = {{1, "файл"},    {2, "файла"},    {5, "файлов"}, {11, "файлов"},
                                                    {12, "файлов"}, {21, "файл"},    {22, "файла"}, {25, "файлов"},
                                                    {101, "файл"},  {111, "файлов"}, {0, "файлов"}};
  const std::pair<size_t, const char*> english[] = {
      {1, "file"}, {0, "files"}, {2, "files"}, {21, "files"}, {101, "files"}};
  auto summaryOf = [&](size_t n) {
    devices.list = {Device{"V1", true, std::vector<fs::path>(n, "/x.mp4"), "Card/DCIM", true}};
    return devices.summary(0);
  };
  setLanguage("ru");
  for (const auto& [n, word] : russian) EXPECT_EQ(summaryOf(n), std::to_string(n) + " " + word + " · Card/DCIM");
  setLanguage("en");
  for (const auto& [n, word] : english) EXPECT_EQ(summaryOf(n), std::to_string(n) + " " + word + " · Card/DCIM");
  EXPECT_EQ(devices.summary(1), "");
}

TEST_F(DevicesTest, LabelsAreReused) {
  Recorded r;
  Devices& d = r.devices;
  d.addDevice(true, {"/a.mp4"}, "x");
  d.addDevice(true, {"/b.mp4"}, "x");
  d.addDevice(false, {"/c.wav"}, "x");
  d.addDevice(false, {}, "x");  // nothing to add
  EXPECT_EQ(r.labels(), (std::vector<std::string>{"V1", "V2", "A1"}));
  // This leaves V2 and A1, and the next camera takes the freed number 1 instead of going on to 3.
  d.removeAt(0);
  EXPECT_EQ(d.nextLabel(true), "V1");
  d.addDevice(false, {"/d.wav"}, "x");
  // Numbers in use are found by label, not by kind: the camera holds A3 beside recorders A1 and
  // A2, so the next recorder is A4.
  EXPECT_TRUE(d.rename(0, "A3"));  // a camera may carry a recorder-like name
  EXPECT_EQ(d.nextLabel(false), "A4");
  // Three devices remain, so index 3 is out of range and both calls must change nothing.
  d.removeAt(3);
  d.setEnabled(3, false);
  EXPECT_EQ(r.labels(), (std::vector<std::string>{"A3", "A1", "A2"}));
  EXPECT_TRUE(std::all_of(d.list.begin(), d.list.end(), [](const Device& x) { return x.enabled; }));
}

// A drop's devices take the smallest free number of their kind, around labels already there,
// whatever kind holds them.
TEST_F(DevicesTest, DroppedDevicesFillTheGapsInTheLabels) {
  Recorded r;
  Devices& d = r.devices;
  for (const char* label : {"V1", "V3", "A2"}) d.list.push_back({label, true, {std::string("/held/") + label}, "x"});
  // V5 sits on a recorder and A2 on a camera, so a search limited to one kind would hand out a
  // label twice.
  d.list.push_back({"V5", false, {"/held/renamed"}, "x"});
  DropPlan plan;
  // Even i gives four cameras, which fill in around V1, V3 and V5 as V2, V4, V6, V7. Odd i gives
  // three recorders, which go around A2 as A1, A3, A4.
  for (int i = 0; i < 7; ++i) plan.devices.push_back({i % 2 == 0, {"/drop/" + std::to_string(i)}, "Card"});
  d.install(std::move(plan));
  EXPECT_EQ(r.labels(), (std::vector<std::string>{"V1", "V3", "A2", "V5", "V2", "A1", "V4", "A3", "V6", "A4", "V7"}));
  EXPECT_EQ(d.nextLabel(true), "V8");
  EXPECT_EQ(d.nextLabel(false), "A5");
}

TEST_F(DevicesTest, Rename) {
  struct Case {
    size_t index;
    std::string name;
    bool result;
    std::string label;  // of device 0 afterwards
    std::vector<std::string> messages;
  };
  // Spaces around the name are trimmed before the checks, so three spaces count as empty and " A1
  // " clashes with the second device; a tab is kept. A device may be given its own name again. An
  // empty name and index 2, past the end, are refused without a message.
  const Case cases[] = {
      {0, "  Main cam  ", true, "Main cam", {}},
      {0, "   ", false, "V1", {}},
      {0, "V1", true, "V1", {}},
      {0, " A1 ", false, "V1", {"The name \"A1\" is already taken"}},
      {0, "a1", true, "a1", {}},  // letter case counts
      {0, "\tTab", true, "\tTab", {}},
      {2, "New", false, "V1", {}},
  };
  for (const Case& c : cases) {
    Recorded r;
    r.devices.addDevice(true, {"/a.mp4"}, "x");
    r.devices.addDevice(false, {"/b.wav"}, "x");
    EXPECT_EQ(r.devices.rename(c.index, c.name), c.result) << c.name;
    EXPECT_EQ(r.devices.list[0].label, c.label) << c.name;
    EXPECT_EQ(r.messages, c.messages) << c.name;
  }
}

}  // namespace
}  // namespace qvl::appcore
