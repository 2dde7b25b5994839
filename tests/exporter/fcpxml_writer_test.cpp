/*
 * Checks the FCPXML text written for a session, along with its counts, warnings and duration. Two
 * tests compare whole documents; the others build a small session and look for the one fragment
 * that shows a rule. The rules cover the frame grid, the origin of the timeline, ids, extra lanes
 * for overlaps, keywords and markers, and escaping. Whole-document and fragment checks depend on
 * exact indentation and attribute order, so a change of layout in the writer shows up here. The
 * last test runs complete documents through xmllint when the DTD is at hand.
 */
#include "exporter/fcpxml_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "export_fixtures.h"
#include "fcpxml_dtd.h"

namespace qvl::exporter {
namespace {

using test::camera;
using test::clip;
using test::fcpxmlDtd;
using test::lines;
using test::media;
using test::recorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The first value becomes the event name. Tests that read the project element use these options;
// those that pass empty braces look only at the resources.
const FcpxmlOptions kProject{"Quorvel", true, ""};

// The recorder starts 10 ms after the camera, a quarter of a frame at 25 fps, so its clip cannot
// simply begin on the grid.
ExportSession concert() {
  ExportSession session;
  session.name = "Concert";
  session.angles.push_back({"Cam A", {clip(camera("/v/A001.mov", Rational(10, 1), Rational(3600, 1)), 5.0)}});
  session.angles.push_back({"Zoom", {clip(recorder("/a/ZOOM0001.WAV", Rational(12, 1)), 5.01)}});
  return session;
}

TEST(FcpxmlWriter, WorkedExample) {
  const FcpxmlResult result = writeFcpxml(concert(), kProject);
  // The origin is the camera clip at 5 s, so the recorder file lies at 0.01 to 12.01 s. Its start
  // moves up to the next frame, 0.04 s, and the 0.03 s passed over are cut from the file by start
  // 3/100s, which keeps the sound in sync. The end goes down to 12 s, leaving 11.96 s, or 299/25.
  // A one-frame gap fills the angle up to the clip.
  const std::string expected = lines({
      {0, R"(<?xml version="1.0" encoding="UTF-8"?>)"},
      {0, R"(<!DOCTYPE fcpxml>)"},
      {0, R"(<fcpxml version="1.10">)"},
      {2, R"(<resources>)"},
      {4, R"(<format id="r1" name="FFVideoFormat1080p25" frameDuration="1/25s" width="1920" height="1080"/>)"},
      {4, R"(<asset id="r2" name="A001.mov" start="3600s" duration="10s" hasVideo="1" hasAudio="1" format="r1" )"
          R"(videoSources="1" audioSources="1" audioChannels="2" audioRate="48000">)"},
      {6, R"(<media-rep kind="original-media" src="file:///v/A001.mov"/>)"},
      {4, R"(</asset>)"},
      {4, R"(<asset id="r3" name="ZOOM0001.WAV" start="0s" duration="12s" hasVideo="0" hasAudio="1" audioSources="1" )"
          R"(audioChannels="2" audioRate="48000">)"},
      {6, R"(<media-rep kind="original-media" src="file:///a/ZOOM0001.WAV"/>)"},
      {4, R"(</asset>)"},
      {4, R"(<media id="r4" name="Concert">)"},
      {6, R"(<multicam format="r1" tcStart="0s" tcFormat="NDF">)"},
      {8, R"(<mc-angle name="Cam A" angleID="1">)"},
      {10, R"(<asset-clip ref="r2" name="A001.mov" offset="0s" start="3600s" duration="10s"/>)"},
      {8, R"(</mc-angle>)"},
      {8, R"(<mc-angle name="Zoom" angleID="2">)"},
      {10, R"(<gap name="Gap" offset="0s" start="3600s" duration="1/25s"/>)"},
      {10, R"(<asset-clip ref="r3" name="ZOOM0001.WAV" offset="1/25s" start="3/100s" duration="299/25s"/>)"},
      {8, R"(</mc-angle>)"},
      {6, R"(</multicam>)"},
      {4, R"(</media>)"},
      {2, R"(</resources>)"},
      {2, R"(<library>)"},
      {4, R"(<event name="Quorvel">)"},
      {6, R"(<mc-clip ref="r4" offset="0s" name="Concert" duration="12s"/>)"},
      {6, R"(<project name="Concert">)"},
      {8, R"(<sequence format="r1" duration="12s" tcStart="0s" tcFormat="NDF" audioLayout="stereo" audioRate="48k">)"},
      {10, R"(<spine>)"},
      {12, R"(<mc-clip ref="r4" offset="0s" name="Concert" duration="12s">)"},
      {14, R"(<mc-source angleID="1" srcEnable="video"/>)"},
      {14, R"(<mc-source angleID="2" srcEnable="audio"/>)"},
      {12, R"(</mc-clip>)"},
      {10, R"(</spine>)"},
      {8, R"(</sequence>)"},
      {6, R"(</project>)"},
      {4, R"(</event>)"},
      {2, R"(</library>)"},
      {0, R"(</fcpxml>)"},
  });
  EXPECT_EQ(result.xml, expected);
  EXPECT_EQ(result.clips, 2);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(result.duration, Rational(12, 1));
}

TEST(FcpxmlWriter, SessionWithoutAnglesIsTheSkeleton) {
  // The options ask for the same output as in the worked example, but with no angles there is
  // nothing to cut, so no project is written. The format and an empty multicam remain, and the
  // result is a warning rather than a failure.
  const FcpxmlResult result = writeFcpxml(ExportSession{}, kProject);
  const std::string expected = lines({
      {0, R"(<?xml version="1.0" encoding="UTF-8"?>)"},
      {0, R"(<!DOCTYPE fcpxml>)"},
      {0, R"(<fcpxml version="1.10">)"},
      {2, R"(<resources>)"},
      {4, R"(<format id="r1" name="FFVideoFormat1080p25" frameDuration="1/25s" width="1920" height="1080"/>)"},
      {4, R"(<media id="r2" name="Quorvel">)"},
      {6, R"(<multicam format="r1" tcStart="0s" tcFormat="NDF">)"},
      {6, R"(</multicam>)"},
      {4, R"(</media>)"},
      {2, R"(</resources>)"},
      {2, R"(<library>)"},
      {4, R"(<event name="Quorvel">)"},
      {6, R"(<mc-clip ref="r2" offset="0s" name="Quorvel" duration="0s"/>)"},
      {4, R"(</event>)"},
      {2, R"(</library>)"},
      {0, R"(</fcpxml>)"},
  });
  EXPECT_EQ(result.xml, expected);
  EXPECT_THAT(result.warnings, ElementsAre("no clips to export"));
  EXPECT_EQ(result.clips, 0);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_EQ(result.duration, Rational(0, 1));
}

TEST(FcpxmlWriter, IdsAndFormatsInOrderOfDiscovery) {
  ExportSession session;
  ExportMedia uhd = camera("/v/uhd.mov", Rational(5, 1));
  uhd.width = 3840;
  uhd.height = 2160;
  session.angles.push_back({"A", {clip(uhd, 0.0)}});
  session.angles.push_back({"B", {clip(camera("/v/hd.mov", Rational(5, 1)), 0.0)}});
  const std::string xml = writeFcpxml(session, kProject).xml;
  // The session's own format takes r1 before any clip is seen. The first asset then takes r2 and
  // its new UHD format r3, although formats are written ahead of assets, so ids do not rise
  // through the document. The second camera matches r1 and adds only its asset, r4, which leaves
  // r5 for the multicam.
  const size_t r1 = xml.find(R"(<format id="r1" name="FFVideoFormat1080p25")");
  const size_t r3 = xml.find(
      R"(<format id="r3" name="FFVideoFormat3840x2160p25" frameDuration="1/25s" width="3840" height="2160"/>)");
  const size_t r2 = xml.find(R"(<asset id="r2" name="uhd.mov")");
  const size_t r4 = xml.find(R"(<asset id="r4" name="hd.mov")");
  ASSERT_NE(r1, std::string::npos);
  ASSERT_NE(r3, std::string::npos);
  ASSERT_NE(r2, std::string::npos);
  ASSERT_NE(r4, std::string::npos);
  EXPECT_LT(r1, r3);
  EXPECT_LT(r3, r2);
  EXPECT_LT(r2, r4);
  EXPECT_THAT(xml, HasSubstr(R"(format="r3" videoSources="1")"));
  EXPECT_THAT(xml, HasSubstr(R"(name="hd.mov" start="0s" duration="5s" hasVideo="1" hasAudio="1" format="r1")"));
  EXPECT_THAT(xml, HasSubstr(R"(<media id="r5" name="Quorvel">)"));
}

TEST(FcpxmlWriter, FormatNames) {
  struct Case {
    Rational frameDuration;
    int width, height;
    const char* namePart;
  };
  // Fractional rates are written as hundredths without the point, 29.97 as 2997. A rate of 48 or a
  // frame 2048 wide has no name, and the attribute has to be left out.
  const Case cases[] = {
      {Rational(1, 25), 1920, 1080, R"( name="FFVideoFormat1080p25")"},
      {Rational(1001, 30000), 1920, 1080, R"( name="FFVideoFormat1080p2997")"},
      {Rational(1001, 24000), 1920, 1080, R"( name="FFVideoFormat1080p2398")"},
      {Rational(1, 50), 3840, 2160, R"( name="FFVideoFormat3840x2160p50")"},
      {Rational(1001, 60000), 1280, 720, R"( name="FFVideoFormat720p5994")"},
      {Rational(1, 48), 1920, 1080, ""},
      {Rational(1, 24), 2048, 1080, ""},
  };
  for (const Case& c : cases) {
    ExportSession session;
    session.frameDuration = c.frameDuration;
    session.width = c.width;
    session.height = c.height;
    const std::string xml = writeFcpxml(session, {}).xml;
    // The name part is held between the id and frameDuration, so an empty one proves that no name
    // attribute was written.
    EXPECT_THAT(xml, HasSubstr(std::string(R"(<format id="r1")") + c.namePart + " frameDuration=")) << c.namePart;
  }
}

TEST(FcpxmlWriter, SnapsToTheFrameGrid) {
  struct Case {
    ExportMedia media;
    double position;
    const char* assetClip;
  };
  // Origin 0: each session also holds a readable clip at 0 s in another angle.
  const Case cases[] = {
      {camera("/v/c.mov", Rational(2, 1)), 0.02, R"(offset="1/25s" start="0s" duration="2s")"},
      {camera("/v/c.mov", Rational(2, 1)), 0.0199, R"(offset="0s" start="0s" duration="2s")"},
      {recorder("/a/r.wav", Rational(2, 1)), 0.01, R"(offset="1/25s" start="3/100s" duration="49/25s")"},
  };
  // Video is moved whole to the nearest frame: 0.02 s is half a frame and goes up, 0.0199 s goes
  // down. Sound is not moved but trimmed: at 0.01 s it loses 0.03 s at the front, and its end at
  // 2.01 s drops to 2 s, leaving 49/25 s.
  for (const Case& c : cases) {
    ExportSession session;
    session.angles.push_back({"anchor", {clip(recorder("/a/anchor.wav", Rational(1, 1)), 0.0)}});
    session.angles.push_back({"X", {clip(c.media, c.position)}});
    const FcpxmlResult result = writeFcpxml(session, {});
    EXPECT_THAT(result.xml, HasSubstr(c.assetClip)) << c.position;
  }
}

TEST(FcpxmlWriter, OriginAtTheEarliestReadableClip) {
  for (const bool video : {true, false}) {
    ExportSession session;
    ExportMedia first = video ? camera("/v/first.mov", Rational(1, 1)) : recorder("/a/first.wav", Rational(1, 1));
    ExportMedia broken = recorder("/a/broken.wav", Rational(1, 1));
    broken.ok = false;
    broken.error = "No audio or video streams found";
    // The unreadable clip is the earliest, at 1 s, but it must not set the origin; otherwise the
    // first good clip would begin about 9 s in.
    session.angles.push_back({"A", {clip(broken, 1.0), clip(first, 10.01)}});
    session.angles.push_back({"B", {clip(camera("/v/later.mov", Rational(1, 1)), 12.0)}});
    const FcpxmlResult result = writeFcpxml(session, {});
    // The origin lies at 10.00 s, not at 10.01. Seen from there the clip starts at 0.01 s, which
    // video rounds down to 0 and sound trims up to the first frame. From 10.01 s the sound would
    // start at 0 and later.mov would miss its exact 2 s.
    EXPECT_THAT(result.xml,
                HasSubstr(video ? R"(name="first.mov" offset="0s")" : R"(name="first.wav" offset="1/25s")"));
    EXPECT_THAT(result.xml, HasSubstr(R"(name="later.mov" offset="2s")"));
    EXPECT_THAT(result.warnings, ElementsAre("broken.wav: No audio or video streams found"));
    EXPECT_EQ(result.skipped, 1);
  }
}

TEST(FcpxmlWriter, OverlapsGoToExtraLanesAndShortClipsAreDropped) {
  ExportSession session;
  // The clips are given out of order. By time they are clip1 at 0 to 10 s, blip at 1 s, clip2 at 5
  // to 15 s and clip3 at 12 to 20 s; warnings and asset ids follow that order.
  session.angles.push_back(
      {"Cam A",
       {clip(camera("/v/clip3.mov", Rational(8, 1)), 12.0), clip(camera("/v/clip1.mov", Rational(10, 1)), 0.0),
        clip(camera("/v/clip2.mov", Rational(10, 1)), 5.0), clip(recorder("/a/blip.wav", Rational(3, 100)), 1.0)}});
  const FcpxmlResult result = writeFcpxml(session, {});
  EXPECT_THAT(result.warnings,
              ElementsAre("blip.wav: shorter than one frame after alignment",
                          "clip2.mov: overlaps another clip of angle 'Cam A' \u2014 moved to 'Cam A (2)'"));
  // A moved clip still counts as exported. The blip covers 1.00 to 1.03 s, and both ends fall on
  // frame 25, so no whole frame is left and it is the one skipped.
  EXPECT_EQ(result.clips, 3);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(result.duration, Rational(20, 1));
  // Once clip2 has gone to the second lane, clip3 finds the first one free again from 10 s and
  // stays in it. Each lane fills its own holes with gaps, and the lane names match the one in the
  // warning.
  const std::string lanes = lines({
      {8, R"(<mc-angle name="Cam A" angleID="1">)"},
      {10, R"(<asset-clip ref="r2" name="clip1.mov" offset="0s" start="0s" duration="10s"/>)"},
      {10, R"(<gap name="Gap" offset="10s" start="3600s" duration="2s"/>)"},
      {10, R"(<asset-clip ref="r5" name="clip3.mov" offset="12s" start="0s" duration="8s"/>)"},
      {8, R"(</mc-angle>)"},
      {8, R"x(<mc-angle name="Cam A (2)" angleID="2">)x"},
      {10, R"(<gap name="Gap" offset="0s" start="3600s" duration="5s"/>)"},
      {10, R"(<asset-clip ref="r4" name="clip2.mov" offset="5s" start="0s" duration="10s"/>)"},
      {8, R"(</mc-angle>)"},
  });
  EXPECT_THAT(result.xml, HasSubstr(lanes));
  // The dropped clip's asset is still described.
  EXPECT_THAT(result.xml, HasSubstr(R"(<asset id="r3" name="blip.wav")"));
}

// A clip takes the first lane, in lane order, that is free at its place: an earlier lane freed
// later wins over a later lane freed earlier.
TEST(FcpxmlWriter, AClipTakesTheFirstFreeLane) {
  // Traced by start time: a holds lane 1 until 10 s, b lane 2 until 20 s, and c lane 3 until 5 s.
  // Then d at 6 s and f at 9 s find only lane 3 free. At 12 s both lane 1 and lane 3 are free, and
  // e goes to lane 1, though lane 3 would leave the smaller gap.
  const std::pair<const char*, double> clips[] = {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 6}, {"f", 9}, {"e", 12}};
  const std::map<std::string, int> seconds = {{"a", 10}, {"b", 19}, {"c", 3}, {"d", 2}, {"f", 2}, {"e", 2}};
  ExportSession session;
  session.angles.push_back({"Cam A", {}});
  for (const auto& [name, at] : clips)
    session.angles[0].clips.push_back(
        clip(camera(std::string("/v/") + name + ".mov", Rational(seconds.at(name), 1)), at));
  const FcpxmlResult result = writeFcpxml(session, {});

  std::vector<std::string> lanes;  // the clip names of each mc-angle, in order
  // The raw string needs its own delimiter because the pattern contains a closing bracket followed
  // by a quote. One alternative captures an angle name, the other the letter of a clip.
  const std::regex element(R"x(<mc-angle name="([^"]*)"|<asset-clip ref="[^"]*" name="([a-z])\.mov")x");
  // Matches come in document order and an angle opens before its clips, so there is already an
  // entry to append to when a clip is met.
  for (std::sregex_iterator it(result.xml.begin(), result.xml.end(), element), end; it != end; ++it) {
    if ((*it)[1].matched)
      lanes.push_back((*it)[1].str() + ":");
    else
      lanes.back() += (*it)[2].str();
  }
  EXPECT_THAT(lanes, ElementsAre("Cam A:ae", "Cam A (2):b", "Cam A (3):cdf"));
  EXPECT_EQ(result.clips, 6);
}

TEST(FcpxmlWriter, KeywordWinsOverMarker) {
  ExportSession session;
  // Has both the flag and a marker text, and only the flag may show. The keyword spans the whole
  // clip, while a marker lasts one frame.
  ExportClip parked = clip(camera("/v/p.mov", Rational(2, 1), Rational(3600, 1)), 0.0);
  parked.unsynced = true;
  parked.marker = "by file order";
  ExportClip marked = clip(camera("/v/m.mov", Rational(2, 1), Rational(3600, 1)), 0.0);
  marked.marker = "story unit";
  session.angles.push_back({"A", {parked}});
  session.angles.push_back({"B", {marked}});
  const std::string xml = writeFcpxml(session, {}).xml;
  // Keyword times are in the media's own time and so begin at 3600 s, the start of the file,
  // although the clip sits at offset 0.
  EXPECT_THAT(xml, HasSubstr(lines({
                       {10, R"(<asset-clip ref="r2" name="p.mov" offset="0s" start="3600s" duration="2s">)"},
                       {12, R"(<keyword start="3600s" duration="2s" value="Quorvel: не синхронизирован"/>)"},
                       {10, R"(</asset-clip>)"},
                   })));
  EXPECT_THAT(xml, HasSubstr(lines({
                       {10, R"(<asset-clip ref="r3" name="m.mov" offset="0s" start="3600s" duration="2s">)"},
                       {12, R"(<marker start="3600s" duration="1/25s" value="story unit"/>)"},
                       {10, R"(</asset-clip>)"},
                   })));
  EXPECT_THAT(xml, Not(HasSubstr("by file order")));
}

TEST(FcpxmlWriter, ProjectSourceAngles) {
  struct Case {
    bool firstHasVideo, secondHasVideo;
    const char* sources;
  };
  // The expected text runs on to the next line so that it also shows what follows. With one angle
  // of each kind, the picture source is written first even when it is angle 2. With two of the
  // same kind, the closing tag comes straight after angle 1, which proves that there is no second
  // source.
  const Case cases[] = {
      {true, false,
       "angleID=\"1\" srcEnable=\"video\"/>\n              <mc-source angleID=\"2\" srcEnable=\"audio\"/>"},
      {false, true,
       "angleID=\"2\" srcEnable=\"video\"/>\n              <mc-source angleID=\"1\" srcEnable=\"audio\"/>"},
      {true, true, "angleID=\"1\" srcEnable=\"all\"/>\n            </mc-clip>"},
      {false, false, "angleID=\"1\" srcEnable=\"all\"/>\n            </mc-clip>"},
  };
  for (const Case& c : cases) {
    ExportSession session;
    for (const bool video : {c.firstHasVideo, c.secondHasVideo})
      session.angles.push_back(
          {"X", {clip(video ? camera("/v/c.mov", Rational(1, 1)) : recorder("/a/r.wav", Rational(1, 1)), 0.0)}});
    EXPECT_THAT(writeFcpxml(session, kProject).xml, HasSubstr(c.sources)) << c.firstHasVideo << c.secondHasVideo;
  }
}

TEST(FcpxmlWriter, NamesAreEscapedOnce) {
  ExportSession session;
  session.name = "Tom & Jerry's <\"show\">";
  // One path goes through two encodings. As a name, the control byte becomes U+FFFD and the
  // ampersand an entity; in the URL both are percent-encoded from the raw path. If the URL were
  // made from the escaped name, it would point to a file that does not exist.
  ExportClip c = clip(camera("/v/a&b \x01.mov", Rational(1, 1)), 0.0);
  c.marker = "tab\there";
  session.angles.push_back({"Cam \"A\"", {c}});
  const std::string xml = writeFcpxml(session, {"Ev<ent>", true, ""}).xml;
  EXPECT_THAT(xml, HasSubstr(R"(<project name="Tom &amp; Jerry's &lt;&quot;show&quot;&gt;">)"));
  EXPECT_THAT(xml, HasSubstr(R"(<event name="Ev&lt;ent&gt;">)"));
  EXPECT_THAT(xml, HasSubstr(R"(<mc-angle name="Cam &quot;A&quot;")"));
  EXPECT_THAT(xml, HasSubstr("name=\"a&amp;b \xEF\xBF\xBD.mov\""));
  EXPECT_THAT(xml, HasSubstr(R"(src="file:///v/a%26b%20%01.mov")"));
  EXPECT_THAT(xml, HasSubstr(R"(value="tab&#9;here")"));
}

// A session with everything the DTD must accept: overlaps, parked and marked clips, two frame
// rates, awkward names.
ExportSession fourAngles() {
  ExportSession session;
  session.name = "Fest & <Friends> \"2024\" \x02";
  // 300300/30000 s is 10.01 s, exactly 300 frames of 1001/30000. The frame duration differs from
  // the 1/25 of the other cameras.
  ExportMedia ntsc = camera("/v/B/ntsc clip.mov", Rational(300300, 30000), Rational(3600, 1));
  ntsc.frameDuration = Rational(1001, 30000);
  ExportClip parked = clip(camera("/v/C/parked.mov", Rational(4, 1)), 40.0);
  parked.unsynced = true;
  ExportClip marked = clip(recorder("/a/Zoom & Co/ZOOM0001.WAV", Rational(60, 1), 4), 0.0);
  marked.marker = "story unit <2>";
  // The two clips cover 1 to 11 s and 6 to 16 s, so the document also contains an extra lane.
  session.angles.push_back(
      {"Cam A",
       {clip(camera("/v/A/a1.mov", Rational(10, 1)), 1.0), clip(camera("/v/A/a2.mov", Rational(10, 1)), 6.0)}});
  session.angles.push_back({"Cam \"B\"", {clip(ntsc, 3.3)}});
  session.angles.push_back({"Cam C", {parked}});
  session.angles.push_back({"Zoom <F8>", {marked}});
  return session;
}

TEST(FcpxmlWriter, DocumentsPassTheDtd) {
  const std::filesystem::path dtd = fcpxmlDtd();
  // Without the DTD the whole test is skipped, including the check of the warnings below, so a
  // skipped run says nothing about these documents.
  if (!std::filesystem::exists(dtd)) GTEST_SKIP() << "no FCPXML DTD at " << dtd;
  const FcpxmlResult four = writeFcpxml(fourAngles(), kProject);
  // Makes sure that the overlap really led to an extra lane, and that none of the other clips was
  // dropped with a warning before the document is validated.
  EXPECT_THAT(four.warnings, ElementsAre("a2.mov: overlaps another clip of angle 'Cam A' \u2014 moved to 'Cam A (2)'"));
  for (const std::string& xml :
       {writeFcpxml(concert(), kProject).xml, four.xml, writeFcpxml(ExportSession{}, kProject).xml}) {
    const test::XmlCheck check = test::xmllint(xml, dtd);
    // A missing xmllint would otherwise look like an invalid document, because ok stays false when
    // the tool has not run.
    if (!check.ran) GTEST_SKIP() << "xmllint missing";
    EXPECT_TRUE(check.ok) << check.output << "\n" << xml;
  }
}

}  // namespace
}  // namespace qvl::exporter
