#include "appcore/app_core.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// The listener appends to a plain vector that tests read as soon as the import returns, so events
// are expected to have arrived by then. Events are kept as numbers, so reordering the enum would
// break the comparisons.
class TimelineDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    setLanguage("en");
    core = std::make_unique<AppCore>(temp.path() / "data", fs::path());
    core->setListener([this](Event event, bool ok, const std::string& text, int) {
      seen.push_back({static_cast<int>(event), ok, text});
    });
  }
  // Writes the XML with "@" standing for the media folder, whose listed files exist.
  fs::path timeline(const std::string& name, std::string xml, std::initializer_list<const char*> present) {
    // The folder is created even when no files are listed, which lets a test add its media
    // afterwards.
    const fs::path folder = temp.path() / "media";
    fs::create_directories(folder);
    // One byte is enough: the import is expected to need the files to exist, not to be playable.
    for (const char* file : present) std::ofstream(folder / file) << "x";
    for (size_t at = xml.find('@'); at != std::string::npos; at = xml.find('@', at + 1))
      xml.replace(at, 1, folder.native());
    std::ofstream(temp.path() / name, std::ios::binary) << xml;
    return temp.path() / name;
  }
  fs::path mediaFile(const char* name) { return temp.path() / "media" / name; }

  struct Seen {
    int event;
    bool ok;
    std::string text;
  };
  // Declared before the core so that the folder outlives it.
  test::TempDir temp;
  std::unique_ptr<AppCore> core;
  std::vector<Seen> seen;
};

TEST_F(TimelineDevices, MulticamAnglesBecomeCamerasAndARecorder) {
  // The project holds a single multicam clip, so the devices have to come from the angles behind
  // it. A001 appears three times: twice in Cam A, as picture and as sound, and once in Cam B. It
  // may be listed only once, which leaves two files for the first camera, one for the second and
  // one for the recorder.
  const fs::path xml = timeline(
      "Project.fcpxml",
      R"(<fcpxml version="1.10"><resources><format id="r" frameDuration="1/25s"/>)"
      R"(<asset id="a1" src="file://@/A001.mov" hasVideo="1" hasAudio="1"/>)"
      R"(<asset id="a2" src="file://@/A002.mov" hasVideo="1"/>)"
      R"(<asset id="b1" src="file://@/B001.mov" hasVideo="1"/><asset id="s1" src="file://@/S001.wav" hasAudio="1"/>)"
      R"(<media id="mc"><multicam><mc-angle name="Cam A"><asset-clip ref="a1" duration="10s"/>)"
      R"(<asset-clip ref="a2" offset="10s" duration="10s"/><audio ref="a1" offset="0s"/></mc-angle>)"
      R"(<mc-angle name="Cam B"><asset-clip ref="b1" duration="20s"/><asset-clip ref="a1" duration="20s"/></mc-angle>)"
      R"(<mc-angle name="Sound"><asset-clip ref="s1" duration="20s"/></mc-angle></multicam></media></resources>)"
      R"(<library><event><project name="P"><sequence><spine><mc-clip ref="mc"/></spine></sequence></project></event>)"
      R"(</library></fcpxml>)",
      {"A001.mov", "A002.mov", "B001.mov", "S001.wav"});
  core->importXmlAsDevices(xml);
  // Exactly two events: the list change first, then the closing one with the summary.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, 2);
  EXPECT_EQ(seen[1].event, 5);
  EXPECT_TRUE(seen[1].ok);
  EXPECT_EQ(seen[1].text, "From XML: 2 camera(s) (3 files), 1 recorder(s) (1 files) — one per editor track");

  const std::vector<Device> list = core->devices.list;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "V1");
  EXPECT_EQ(list[0].files, (std::vector<fs::path>{mediaFile("A001.mov"), mediaFile("A002.mov")}));
  // The source text is the XML's name and the first file's name without extension; the ellipsis
  // appears only when the device has more files.
  EXPECT_EQ(list[0].source, "Project.fcpxml · A001 …");
  EXPECT_EQ(list[1].label, "V2");
  EXPECT_EQ(list[1].files, (std::vector<fs::path>{mediaFile("B001.mov")}));  // A001 went to the first
  EXPECT_EQ(list[1].source, "Project.fcpxml · B001");
  EXPECT_EQ(list[2].label, "A1");
  EXPECT_FALSE(list[2].camera);
  EXPECT_EQ(list[2].source, "Project.fcpxml · S001");
}

TEST_F(TimelineDevices, XmemlPictureWithItsSoundIsOneCamera) {
  // File "f" is described once in the video track and then only referred to by its id in both
  // audio tracks, so all three uses lead to C1.mov. The two "gone" files are never created.
  const fs::path xml = timeline(
      "Edit.xml",
      R"(<xmeml version="4"><sequence><rate><timebase>25</timebase></rate><media>)"
      R"(<video><track><clipitem><start>0</start><end>50</end><file id="f"><pathurl>file://@/C1.mov</pathurl></file>)"
      R"(</clipitem>)"
      R"(<clipitem><start>50</start><end>60</end><file id="m1"><pathurl>file://@/gone1.mov</pathurl></file></clipitem>)"
      R"(</track></video>)"
      R"(<audio><track><clipitem><start>0</start><end>50</end><file id="f"/></clipitem></track>)"
      R"(<track><clipitem><start>0</start><end>50</end><file id="f"/></clipitem>)"
      R"(<clipitem><start>50</start><end>60</end><file id="m2"><pathurl>file://@/gone2.wav</pathurl></file></clipitem>)"
      R"(</track>)"
      R"(</audio></media></sequence></xmeml>)",
      {"C1.mov"});
  core->importXmlAsDevices(xml);
  // The sound of C1.mov already belongs to the camera and gone2.wav is absent, so the audio tracks
  // have nothing left to make a recorder from. The absent files are left out of the devices and
  // reported as the "2 not found" below.
  ASSERT_EQ(core->devices.list.size(), 1u);
  EXPECT_TRUE(core->devices.list[0].camera);
  EXPECT_EQ(core->devices.list[0].files, (std::vector<fs::path>{mediaFile("C1.mov")}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text,
            "From XML: 1 camera(s) (1 files), 0 recorder(s) (0 files) — one per editor track, 2 not found");
}

TEST_F(TimelineDevices, BrowserClipsGroupByFolder) {
  // There is no project here, only clips in an event. All three files share one folder, and S.wav
  // stands between the two pictures without saying whether it has video or audio.
  const fs::path xml = timeline(
      "Library.fcpxml",
      R"(<fcpxml version="1.10"><resources><asset id="a" src="file://@/A.mov" hasVideo="1"/>)"
      R"(<asset id="b" src="file://@/B.mov" hasVideo="1"/><asset id="s" src="file://@/S.wav"/></resources>)"
      R"(<library><event name="Day"><asset-clip ref="a"/><asset-clip ref="s"/><asset-clip ref="b"/></event></library>)"
      R"(</fcpxml>)",
      {"A.mov", "B.mov", "S.wav"});
  core->importXmlAsDevices(xml);
  // One folder still gives two devices, since picture and sound are kept apart: A and B join into
  // one camera although S lies between them, and S becomes a recorder.
  ASSERT_EQ(core->devices.list.size(), 2u);
  EXPECT_EQ(core->devices.list[0].files.size(), 2u);
  EXPECT_EQ(core->devices.list[0].source, "Library.fcpxml · A …");
  EXPECT_FALSE(core->devices.list[1].camera);
}

TEST_F(TimelineDevices, ReaderErrorIsTheOnlyEvent) {
  // Nothing was added, so no list change is announced; the failure and its reason come in the
  // closing event alone.
  core->importXmlAsDevices(timeline("Empty.fcpxml", "<fcpxml><resources/></fcpxml>", {}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, 5);
  EXPECT_FALSE(seen[0].ok);
  EXPECT_EQ(seen[0].text, "the file contains no clips with media files");
  EXPECT_TRUE(core->devices.list.empty());
}

// Each clip on a lane of its own: up to 256 devices are taken, one more refuses the timeline whole.
TEST_F(TimelineDevices, MoreTracksThanAnyShootHasAreRefused) {
  // Tests both sides of the limit: 256 is the last count accepted, 257 the first refused.
  for (const int lanes : {256, 257}) {
    SCOPED_TRACE(lanes);
    std::string assets, clips;
    std::vector<std::string> names;
    for (int i = 0; i < lanes; ++i) {
      names.push_back("C" + std::to_string(i) + ".wav");
      assets += "<asset id=\"a" + std::to_string(i) + "\" src=\"file://@/" + names.back() + "\" hasAudio=\"1\"/>";
      clips += "<asset-clip ref=\"a" + std::to_string(i) + "\" lane=\"" + std::to_string(i) + "\"/>";
    }
    const std::string body = "<library><event><project name=\"P\"><sequence><spine>" + clips +
                             "</spine></sequence></project></event></library>";
    const fs::path xml =
        timeline("Lanes.fcpxml", "<fcpxml><resources>" + assets + "</resources>" + body + "</fcpxml>", {});
    // The number of files is known only at run time, so they cannot go through the helper's fixed
    // list. They are written after the helper has made the folder and before the import, which
    // would otherwise count them as not found.
    for (const std::string& name : names) std::ofstream(mediaFile(name.c_str())) << "x";
    // Both passes use the same core. Without this the 256 devices of the first pass would still be
    // listed when the second expects none.
    core->devices.list.clear();
    seen.clear();
    core->importXmlAsDevices(xml);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().event, 5);
    EXPECT_EQ(seen.back().ok, lanes == 256);
    EXPECT_EQ(core->devices.list.size(), lanes == 256 ? 256u : 0u);
    if (lanes > 256) EXPECT_EQ(seen.back().text, "the timeline has more than 256 tracks to take as devices");
  }
}

}  // namespace
}  // namespace qvl::appcore
