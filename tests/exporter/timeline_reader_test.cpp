/*
 * Feeds small FCPXML and xmeml texts to the timeline reader and checks the clips, names, rate,
 * warnings and errors it returns. The fixture class lays out a temporary media folder, and helper
 * functions wrap a test's own elements in a full document. resolve() must put the folder's path in
 * before readTimelineXml() sees the text, while write() does so itself when it puts a fixture on
 * disk. Positions are expected in seconds even where the XML counts frames. The tests at the end
 * call the value parsers directly.
 */
#include "exporter/timeline_reader.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace qvl::session {
namespace {

namespace fs = std::filesystem;

// Media files a.mov, b.mov and s.wav exist in a temporary folder; missing.mov does not.
// "@" in a fixture stands for that folder.
class TimelineReader : public ::testing::Test {
 protected:
  // One byte per file is enough, because these tests look at whether a file exists and not at its
  // media. The temporary streams close at the end of the statement, so the files are complete
  // before a test body runs.
  void SetUp() override {
    for (const char* name : {"a.mov", "b.mov", "s.wav"}) std::ofstream(dir_.path() / name) << "x";
  }
  std::string resolve(std::string text) const {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
      text.replace(at, 1, dir_.path().string());
    return text;
  }
  // Creates the parent folder first, since opening a stream does not, and a bundle needs one.
  // Binary mode keeps the bytes as given, and the stream is closed before the path is returned, so
  // a reader finds the whole text.
  fs::path write(const fs::path& relative, const std::string& text) const {
    const fs::path file = dir_.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << resolve(text);
    return file;
  }
  test::TempDir dir_;
};

// The assets differ on purpose: b has localhost in its URL, s keeps its source in a media-rep
// child and has no video, and m points to a file that SetUp() does not create. Format r1 is where
// the 25 fps of many cases comes from. Changing an attribute here changes expectations in several
// tests.
const char* kAssets =
    R"(<format id="r1" frameDuration="1/25s"/>)"
    R"(<asset id="a" name="A" src="file://@/a.mov" hasVideo="1" hasAudio="1"/>)"
    R"(<asset id="b" name="B" src="file://localhost@/b.mov" hasVideo="1"/>)"
    R"(<asset id="s" name="S" hasAudio="1"><media-rep kind="original-media" src="file://@/s.wav"/></asset>)"
    R"(<asset id="m" name="M" src="file://@/missing.mov" hasVideo="1"/>)";

// Extra resources join kAssets inside one resources element, so they must not reuse the ids r1, a,
// b, s or m. The body follows as a sibling of the resources.
std::string fcpxml(const std::string& resources, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>" + std::string(kAssets) +
         resources + "</resources>" + body + "</fcpxml>";
}

// Both the event and the project carry a name; the cases expect "Cut", so the project's name wins
// over the event's. The spine's clips get their rate through format r1.
std::string project(const std::string& spine) {
  return "<library><event name=\"Day\"><project name=\"Cut\"><sequence format=\"r1\"><spine>" + spine +
         "</spine></sequence></project></event></library>";
}

// What one imported clip should look like, with times in seconds. The "=" form is for paths that
// do not lie in the media folder, which the comparison would otherwise put in front. The flag for
// existence comes last so that rows for present files can omit it.
struct ClipWant {
  std::string file;  // name in the media folder, or "=" and the exact path
  std::string track;
  bool video;
  double offset, duration, in;
  bool exists = true;
};

// One row of the table. An empty format or name and an fps of 0 mean that the reader should report
// none, and the clips and warnings must match in order as well as in content. Errors and warnings
// are compared word for word, so rewording a message in the reader breaks rows here.
struct Case {
  const char* what;
  std::string xml;
  std::string format;
  std::string name;
  double fps;
  std::vector<ClipWant> clips;
  std::vector<std::string> warnings;
  std::string error;
};

// Rows run in order inside one test. A wrong clip count ends the whole test, so later rows are not
// checked until that one passes.
TEST_F(TimelineReader, FixtureTable) {
  // A timebase of 30 with the ntsc flag set means 30000/1001, about 29.97 fps. Frame 300 is
  // therefore at 10.01 s and not at 10 s.
  const double ntsc = 30000.0 / 1001.0;
  const std::string xmemlHead = "<?xml version=\"1.0\"?><!DOCTYPE xmeml><xmeml version=\"4\">";
  // A nested clip's offset counts in its parent's own time, which begins at the parent's start: in
  // the first row the parent sits at 10 s with start 5 s, so the child's offset 7 s gives 10 + 7 -
  // 5 = 12 s. The gap has no start, so its child lands at 30 + 1 = 31 s. In the ntsc xmeml row,
  // start and end count in sequence frames but the in point uses the item's rate, 50 / 25 = 2 s,
  // and the empty track still takes a number, which makes the next one V3.
  const Case cases[] = {
      {"primary storyline, connected lane clip, audio elements",
       fcpxml("",
              project(R"(<asset-clip ref="a" offset="10s" start="5s" duration="20s">)"
                      R"(<asset-clip ref="b" lane="1" offset="7s" duration="3s" name="Inner"/></asset-clip>)"
                      R"(<gap offset="30s" duration="2s"><audio ref="a" lane="-1" offset="1s" duration="1s"/></gap>)"
                      R"(<asset-clip ref="s" offset="40s" duration="1001/30000s"/>)")),
       "fcpxml",
       "Cut",
       25,
       {{"a.mov", "V1", true, 10, 20, 5},
        {"b.mov", "lane 1", true, 12, 3, 0},
        {"a.mov", "lane -1", false, 31, 1, 0},
        {"s.wav", "V1", false, 40, 1001.0 / 30000, 0}},
       {},
       ""},
      {"multicam angles on the multicam's own time line, walked once",
       fcpxml(
           R"(<media id="mc" name="MC"><multicam><mc-angle name="A"><asset-clip ref="a" offset="0s" duration="60s"/>)"
           R"(</mc-angle><mc-angle name="B"><asset-clip ref="b" offset="5s" start="1s" duration="50s"/></mc-angle>)"
           R"(</multicam></media>)",
           project(R"(<mc-clip ref="mc" offset="100s" duration="10s"/><mc-clip ref="mc" offset="200s"/>)")),
       "fcpxml",
       "Cut",
       25,
       {{"a.mov", "A", true, 0, 60, 0}, {"b.mov", "B", true, 5, 50, 1}},
       {},
       ""},
      {"event browser clips sit on no track; a multicam clip there brings its angles",
       fcpxml(R"(<media id="mc"><multicam><mc-angle name="A"><asset-clip ref="a"/></mc-angle></multicam></media>)",
              R"(<library><event name="Day 1"><asset-clip ref="a" offset="50s" start="3s" duration="4s"/>)"
              R"(<mc-clip ref="mc"/><clip offset="9s"><asset-clip ref="b" lane="2" offset="1s"/></clip></event>)"
              R"(</library>)"),
       "fcpxml",
       "Day 1",
       25,
       {{"a.mov", "", true, 0, 4, 0}, {"a.mov", "A", true, 0, 0, 0}, {"b.mov", "lane 2", true, 1, 0, 0}},
       {},
       ""},
      {"original media chosen over a proxy listed first",
       fcpxml(R"(<asset id="p" hasVideo="1"><media-rep kind="proxy-media" src="file://@/missing.mov"/>)"
              R"(<media-rep kind="original-media" src="file://@/a.mov"/></asset>)",
              project(R"(<asset-clip ref="p" duration="1s"/>)")),
       "fcpxml",
       "Cut",
       25,
       {{"a.mov", "V1", true, 0, 1, 0}},
       {},
       ""},
      {"an implausible frame rate is not the timeline's; a non-finite time counts as none",
       R"(<fcpxml><resources><format frameDuration="1/100000s"/><asset id="a" src="file://@/a.mov"/></resources>)"
       R"(<sequence><spine><asset-clip ref="a" offset="nans" duration="infs"/></spine></sequence></fcpxml>)",
       "fcpxml",
       "",
       0,
       {{"a.mov", "V1", false, 0, 0, 0}},
       {},
       ""},
      {"three clips of one missing file",
       fcpxml("", project(R"(<asset-clip ref="m"/><asset-clip ref="m"/><asset-clip ref="m"/><asset-clip ref="a"/>)")),
       "fcpxml",
       "Cut",
       25,
       {{"missing.mov", "V1", true, 0, 0, 0, false},
        {"missing.mov", "V1", true, 0, 0, 0, false},
        {"missing.mov", "V1", true, 0, 0, 0, false},
        {"a.mov", "V1", true, 0, 0, 0}},
       {"3 media file(s) not found on this computer"},
       ""},
      {"a decoded NUL or a path that is not absolute is not found",
       R"(<fcpxml><resources><asset id="n" src="file://@/a.mov%00.txt"/><asset id="d" src="file:///D:/Media/a.mov"/>)"
       R"(<asset id="r" src="a.mov"/></resources><project><asset-clip ref="n"/><asset-clip ref="d"/>)"
       R"(<asset-clip ref="r"/>)"
       R"(</project></fcpxml>)",
       "fcpxml",
       "",
       0,
       {{"=" + resolve("@/a.mov") + std::string(1, '\0') + ".txt", "V1", false, 0, 0, 0, false},
        {"=D:/Media/a.mov", "V1", false, 0, 0, 0, false},
        {"=a.mov", "V1", false, 0, 0, 0, false}},
       {"3 media file(s) not found on this computer"},
       ""},
      {"no clip with media is an error that keeps the skipped warning",
       fcpxml(R"(<asset id="e" name="Empty"/>)", project(R"(<asset-clip ref="nope"/><asset-clip ref="e"/><title/>)")),
       "fcpxml",
       "Cut",
       25,
       {},
       {"2 clip(s) without a media file were skipped"},
       "the file contains no clips with media files"},
      {"xmeml: ntsc sequence, item rate, −1 item, file by id",
       xmemlHead +
           R"(<sequence><name>Seq</name><rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate><media><video>)"
           R"(<track><clipitem><name>First</name><start>300</start><end>600</end><in>50</in>)"
           R"(<rate><timebase>25</timebase></rate><file id="f1"><name>A</name>)"
           R"(<pathurl>file://localhost@/a.mov</pathurl>)"
           R"(</file></clipitem><clipitem><start>-1</start><end>700</end><file id="f1"/></clipitem></track>)"
           R"(<track/><track><clipitem><start>0</start><end>30</end><file id="f2"/></clipitem></track>)"
           R"(</video><audio><track><clipitem><start>300</start><end>600</end><file id="f1"/></clipitem></track>)"
           R"(</audio></media></sequence><bin><file id="f2"><name>S</name><pathurl>file://@/s.wav</pathurl></file>)"
           R"(</bin></xmeml>)",
       "xmeml",
       "Seq",
       ntsc,
       {{"a.mov", "V1", true, 300 / ntsc, 300 / ntsc, 2},
        {"s.wav", "V3", true, 0, 30 / ntsc, 0},
        {"a.mov", "A1", false, 300 / ntsc, 300 / ntsc, 0}},
       {"1 clip item(s) without a file or position were skipped"},
       ""},
      {"xmeml: non-finite numbers and reversed items are skipped; an implausible rate still counts frames",
       xmemlHead +
           R"(<sequence><rate><timebase>1000</timebase></rate><media><audio><track>)"
           R"(<clipitem><start>nan</start><end>10</end><file id="f"><pathurl>file://@/a.mov</pathurl></file>)"
           R"(</clipitem>)"
           R"(<clipitem><start>0</start><end>infs</end><file id="f"/></clipitem>)"
           R"(<clipitem><start>0</start><end>10</end><in>1e999</in><file id="f"/></clipitem>)"
           R"(<clipitem><start>0</start><end>10</end><rate><timebase>nan</timebase></rate><file id="f"/></clipitem>)"
           R"(<clipitem><start>100</start><end>50</end><file id="f"/></clipitem>)"
           R"(<clipitem><start>x</start><end>50</end><file id="f"/></clipitem>)"
           R"(<clipitem><start>1000</start><end>3000</end><file id="nope"/></clipitem>)"
           R"(<clipitem><name>Kept</name><start>1000</start><end>3000</end><file id="f"/></clipitem>)"
           R"(</track></audio></media></sequence></xmeml>)",
       "xmeml",
       "",
       0,
       {{"a.mov", "A1", false, 1, 2, 0}},
       {"7 clip item(s) without a file or position were skipped"},
       ""},
      {"xmeml without a sequence",
       xmemlHead + R"(<project><children><bin/></children></project></xmeml>)",
       "xmeml",
       "",
       0,
       {},
       {},
       "no <sequence> in this xmeml file (a project with bins only?)"},
      {"a foreign root",
       "<html><body/></html>",
       "",
       "",
       0,
       {},
       {},
       "unsupported XML: expected an FCPXML or an xmeml (Premiere / Final Cut 7) file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The placeholder is filled in here and not in the table, so rows can be written with "@"
    // throughout.
    const ImportedTimeline t = readTimelineXml(resolve(c.xml), "fixture");
    EXPECT_EQ(t.error, c.error);
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.name, c.name);
    EXPECT_NEAR(t.fps, c.fps, 1e-9);
    EXPECT_EQ(t.warnings, c.warnings);
    // Must stop on a mismatch, because the loop below indexes the imported clips by the expected
    // count.
    ASSERT_EQ(t.clips.size(), c.clips.size());
    for (size_t i = 0; i < c.clips.size(); ++i) {
      const ClipWant& want = c.clips[i];
      const ImportedClip& got = t.clips[i];
      SCOPED_TRACE(i);
      // Compares the native strings and not the path objects, which compare by component and would
      // accept a doubled slash. The strings also keep whatever follows a NUL byte, which one row
      // relies on.
      EXPECT_EQ(got.path.native(),
                want.file.starts_with("=") ? want.file.substr(1) : (dir_.path() / want.file).native());
      EXPECT_EQ(got.track, want.track);
      EXPECT_EQ(got.video, want.video);
      // Frame counts divided by 30000/1001 are not exact in a double, hence the tolerance on the
      // times.
      EXPECT_NEAR(got.offset, want.offset, 1e-9);
      EXPECT_NEAR(got.duration, want.duration, 1e-9);
      EXPECT_NEAR(got.in, want.in, 1e-9);
      EXPECT_EQ(got.exists, want.exists);
    }
  }
}

// A clip without a name attribute takes its asset's name, here "A". An attribute that is present
// but empty still counts as the clip's own name, so the second clip stays unnamed and does not
// become "B".
TEST_F(TimelineReader, NamesComeFromClipThenMedia) {
  const ImportedTimeline f = readTimelineXml(
      resolve(fcpxml(
          "", project(R"(<asset-clip ref="a"/><asset-clip ref="b" name=""/><asset-clip ref="s" name="Take 2"/>)"))),
      "x");
  ASSERT_EQ(f.clips.size(), 3u);
  EXPECT_EQ(f.clips[0].name, "A");
  EXPECT_EQ(f.clips[1].name, "");
  EXPECT_EQ(f.clips[2].name, "Take 2");
}

TEST_F(TimelineReader, FilesAndBundles) {
  const fs::path bundle = dir_.path() / "Cut.fcpxmld";
  // A bundle is a folder, and the timeline inside it is looked for under the name Info.fcpxml.
  write("Cut.fcpxmld/Info.fcpxml", fcpxml("", project(R"(<asset-clip ref="a"/>)")));
  const ImportedTimeline fromBundle = importTimelineXml(bundle);
  EXPECT_EQ(fromBundle.error, "");
  ASSERT_EQ(fromBundle.clips.size(), 1u);
  EXPECT_TRUE(fromBundle.clips[0].exists);

  const fs::path empty = dir_.path() / "Empty.fcpxmld";
  fs::create_directories(empty);
  // The message names the inner file that was looked for and not the bundle the caller passed in.
  EXPECT_EQ(importTimelineXml(empty).error,
            (empty / "Info.fcpxml").string() + ": cannot read XML (File does not exist or is not a regular file)");

  const fs::path text = write("notes.xml", "just some words\n");
  const ImportedTimeline fromText = importTimelineXml(text);
  // The text file exists and can be read, so this error comes from parsing. The format stays empty
  // because no root element was found to tell it by.
  EXPECT_EQ(fromText.error, text.string() + ": cannot read XML (No document element found)");
  EXPECT_EQ(fromText.format, "");
  EXPECT_TRUE(fromText.clips.empty());
}

// Entities declared in a document type are neither expanded nor fetched.
TEST_F(TimelineReader, DeclaredEntitiesStayUnexpanded) {
  // Each level holds ten references to the one before, so expanding l9 would give 10^9 copies of
  // "lol", about 3 GB of text.
  std::string entities = R"(<!ENTITY l0 "lol">)";
  for (int i = 1; i <= 9; ++i) {
    entities += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) entities += "&l" + std::to_string(i - 1) + ";";
    entities += "\">";
  }
  // Places the references in an asset name, a source URL and an event name, so that all three ways
  // into the result are covered. The host entity names a local file, whose contents would show up
  // in the name or path if it were fetched.
  const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fcpxml [" + entities +
                          R"(<!ENTITY host SYSTEM "file:///etc/hostname">]><fcpxml><resources>)"
                          R"(<asset id="a" name="&l9;" src="file://@/a.mov&host;"/></resources>)"
                          R"(<library><event name="&host;"><asset-clip ref="a"/></event></library></fcpxml>)";
  const ImportedTimeline t = readTimelineXml(resolve(xml), "x");
  EXPECT_EQ(t.name, "&host;");
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].name, "&l9;");
  EXPECT_EQ(t.clips[0].path, resolve("@/a.mov&host;"));
}

// Projects inside projects, and events inside clips, are each read on their own, once: the
// clips of every one of them, however deep, and each clip once.
TEST_F(TimelineReader, NestedProjectsAndEventsGiveEachClipOnce) {
  // The opening tags are written in one loop and the closing tags in the next, so level i lies
  // inside level i - 1. Each project gets one clip with its own number as offset, which shows
  // afterwards which project a clip came from.
  constexpr int kDepth = 300;
  std::string projects, events;
  for (int i = 0; i < kDepth; ++i) {
    projects += "<project name=\"P" + std::to_string(i) + "\"><sequence format=\"r1\"><spine>";
    projects += "<asset-clip ref=\"a\" offset=\"" + std::to_string(i) + "s\"/>";
    events += "<event name=\"E" + std::to_string(i) + "\"><asset-clip ref=\"b\"/><clip>";
  }
  for (int i = 0; i < kDepth; ++i) {
    projects += "</spine></sequence></project>";
    events += "</clip></event>";
  }
  for (const std::string& body : {projects, events}) {
    const ImportedTimeline t = readTimelineXml(resolve(fcpxml("", "<library>" + body + "</library>")), "x");
    EXPECT_EQ(t.error, "");
    // With nesting, the outermost name is the timeline's name. The loop runs over copies of the
    // two strings, so comparing the contents tells which one is being read.
    EXPECT_EQ(t.name, body == projects ? "P0" : "E0");
    ASSERT_EQ(t.clips.size(), size_t{kDepth});
    // Clips come out from the outermost project inwards, and clip i stays at i seconds: the
    // offsets of the enclosing projects are not added. The event clips have no offset and count as
    // 0.
    for (int i = 0; i < kDepth; ++i) EXPECT_EQ(t.clips[i].offset, body == projects ? i : 0) << i;
  }
}

TEST_F(TimelineReader, ATimelineBeyondItsBoundsIsRefused) {
  std::string spine, track;
  // The loop includes the limit itself, which gives one clip more than is allowed, the smallest
  // spine that must be refused.
  for (size_t i = 0; i <= kMaxTimelineClips; ++i) {
    spine += R"(<asset-clip ref="a"/>)";
    track += R"(<clipitem><start>0</start><end>1</end><file id="f"/></clipitem>)";
  }
  // The first item declares file f with its URL and the repeated ones refer to it by id, so they
  // count as clips with media and are not skipped before the limit is reached.
  const std::string xmeml = R"(<xmeml version="4"><sequence><media><video><track>)"
                            R"(<clipitem><start>0</start><end>1</end>)"
                            R"(<file id="f"><pathurl>file://@/a.mov</pathurl></file></clipitem>)" +
                            track + "</track></video></media></sequence></xmeml>";
  for (const std::string& xml : {fcpxml("", project(spine)), xmeml}) {
    const ImportedTimeline t = readTimelineXml(resolve(xml), "x");
    // The number is spelled out in the message, so changing kMaxTimelineClips means changing this
    // text too. A refused timeline keeps none of the clips read so far.
    EXPECT_EQ(t.error, "the timeline has more than 100000 clips");
    EXPECT_TRUE(t.clips.empty());
    EXPECT_TRUE(t.warnings.empty());
  }

  const fs::path huge = dir_.path() / "huge.fcpxml";
  std::ofstream(huge) << "<fcpxml>";
  // One byte over the limit is enough. The content is also an unclosed element, so the size
  // message expected below shows that the limit is reported and not a parse error.
  fs::resize_file(huge, kMaxTimelineBytes + 1);  // sparse: nothing is written
  EXPECT_EQ(importTimelineXml(huge).error, huge.string() + ": cannot read XML (larger than 128 MB)");
}

TEST(TimelineValues, PathFromFileUrl) {
  // Covers both host forms, a drive letter that loses its leading slash, and hex digits in either
  // case. A plus sign stays a plus, and a malformed escape such as "%zz" is kept as written. Text
  // that is not a file URL comes back unchanged, with its "%20" still in it. The NUL row passes a
  // length of 4, because a string built from the bare literal would end after "/a".
  const struct {
    std::string url, path;
  } cases[] = {
      {"file://localhost/Volumes/Card%201/A001.mov", "/Volumes/Card 1/A001.mov"},
      {"file:///Volumes/Card%201/A001.mov", "/Volumes/Card 1/A001.mov"},
      {"file:///D:/Media/a.mov", "D:/Media/a.mov"},
      {"file:///%e2%82%AC+x.wav", "/\u20ac+x.wav"},
      {"file:///a%zz%4", "/a%zz%4"},
      {"file:///a%00b", std::string("/a\0b", 4)},
      {"/plain/a%20b.mov", "/plain/a%20b.mov"},
      {"http://host/a%20b.mov", "http://host/a%20b.mov"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pathFromFileUrl(c.url).native(), c.path) << c.url;
}

TEST(TimelineValues, ParseFcpTime) {
  // The trailing "s" is required, so "25" is refused, while blanks before the number or the "s"
  // are accepted. A fraction is divided out: " -2.5e1/2s" is -25 / 2 = -12.5. Both halves of
  // "1e300/1e-300s" are finite, but their quotient does not fit a double, so the result has to be
  // checked as well as the parts.
  const struct {
    const char* text;
    bool ok;
    double seconds;
  } cases[] = {
      {"1001/30000s", true, 1001.0 / 30000},
      {"3600s", true, 3600},
      {"0s", true, 0},
      {" -2.5e1/2s", true, -12.5},
      {"+5s", true, 5},
      {"3600 s", true, 3600},
      {"0x10s", true, 0},
      {"25", false, 0},
      {"12/0s", false, 0},
      {"/25s", false, 0},
      {"s", false, 0},
      {"", false, 0},
      {"nans", false, 0},
      {"infs", false, 0},
      {"1e400s", false, 0},
      {"1e300/1e-300s", false, 0},
      {"+-5s", false, 0},
  };
  for (const auto& c : cases) {
    // A value no row expects, set anew for each row. A refused text must leave it untouched, so
    // callers can keep a default in the variable they pass.
    double seconds = -99;
    EXPECT_EQ(parseFcpTime(c.text, seconds), c.ok) << c.text;
    EXPECT_NEAR(seconds, c.ok ? c.seconds : -99, 1e-12) << c.text;
  }
}

TEST(TimelineValues, RateOf) {
  // The ntsc flag is recognised as "TRUE" or "true" but not as "True", which leaves 30 at 30.
  // Without a usable timebase the fallback is returned as it is, even when ntsc is set: 25 stays
  // 25. Zero, negative and non-finite timebases count as unusable.
  const struct {
    const char* block;  // "" for no rate element
    double fallback, fps;
  } cases[] = {
      {"<rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>", 0, 30000.0 / 1001},
      {"<rate><timebase>30</timebase><ntsc>true</ntsc></rate>", 0, 30000.0 / 1001},
      {"<rate><timebase>30</timebase><ntsc>True</ntsc></rate>", 0, 30},
      {"<rate><timebase> 24 </timebase><ntsc>FALSE</ntsc></rate>", 0, 24},
      {"", 25, 25},
      {"<rate><ntsc>TRUE</ntsc></rate>", 25, 25},
      {"<rate><timebase>0</timebase></rate>", 12, 12},
      {"<rate><timebase>-5</timebase></rate>", 12, 12},
      {"<rate><timebase>nan</timebase></rate>", 12, 12},
      {"<rate><timebase>1e999</timebase></rate>", 12, 12},
  };
  for (const auto& c : cases) {
    pugi::xml_document doc;
    // An empty text fails to load because it has no root element, so that row is let through. The
    // document then has no rate child, and rateOf() receives a null node.
    ASSERT_TRUE(doc.load_string(c.block) || !*c.block);
    EXPECT_NEAR(rateOf(doc.child("rate"), c.fallback), c.fps, 1e-12) << c.block;
  }
}

}  // namespace
}  // namespace qvl::session
