/*
 * Pins down the xmeml text written for an export session, from the empty skeleton to tracks,
 * links, timecode, trimming and notes. Each case builds a session from the shared camera, recorder
 * and clip helpers, writes it once or per rate, and then looks at single clipitems cut out of the
 * result by id. An id holds the zero-based track set, the kind of track with its channel, and the
 * clip's place on that track, so clip-d1-a0-0 is the first clip on the first audio track of the
 * second set. Indentation is part of the expected text.
 */
#include "exporter/premiere_xml_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "export_fixtures.h"

namespace qvl::exporter {
namespace {

using test::camera;
using test::clip;
using test::lines;
using test::recorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The text between the opening line of the clipitem with this id and its closing line.
std::string clipitem(const std::string& xml, const std::string& id) {
  // The closing quote belongs to the search, so that an id ending in 1 cannot match one ending in
  // 10. An unknown id gives an empty string, which makes the substring checks fail and lets a test
  // prove that an item is absent.
  const size_t begin = xml.find("<clipitem id=\"" + id + "\"");
  if (begin == std::string::npos) return {};
  // The cut starts at the opening tag itself, so attributes such as premiereChannelType can be
  // checked too.
  return xml.substr(begin, xml.find("</clipitem>", begin) - begin);
}

TEST(PremiereXmlWriter, EmptySessionIsTheSkeleton) {
  // A default session carries no angles, yet its frame rate, picture size and sample rate must
  // still be written: 25 fps, 1920 by 1080 and 48000. The whole document is compared, so an extra
  // or moved element anywhere fails here.
  const PremiereXmlResult result = writePremiereXml(ExportSession{});
  std::string expected = lines({
      {0, R"(<?xml version="1.0" encoding="UTF-8"?>)"},
      {0, R"(<!DOCTYPE xmeml>)"},
      {0, R"(<xmeml version="4">)"},
      {2, R"(<sequence id="sequence-1">)"},
      {4, R"(<name>Quorvel</name>)"},
      {4, R"(<duration>0</duration>)"},
      {4, R"(<rate>)"},
      {6, R"(<timebase>25</timebase>)"},
      {6, R"(<ntsc>FALSE</ntsc>)"},
      {4, R"(</rate>)"},
      {4, R"(<media>)"},
      {6, R"(<video>)"},
      {8, R"(<format>)"},
      {10, R"(<samplecharacteristics>)"},
      {12, R"(<rate>)"},
      {14, R"(<timebase>25</timebase>)"},
      {14, R"(<ntsc>FALSE</ntsc>)"},
      {12, R"(</rate>)"},
      {12, R"(<width>1920</width>)"},
      {12, R"(<height>1080</height>)"},
      {12, R"(<anamorphic>FALSE</anamorphic>)"},
      {12, R"(<pixelaspectratio>square</pixelaspectratio>)"},
      {12, R"(<fielddominance>none</fielddominance>)"},
      {10, R"(</samplecharacteristics>)"},
      {8, R"(</format>)"},
      {6, R"(</video>)"},
      {6, R"(<audio>)"},
      {8, R"(<numOutputChannels>2</numOutputChannels>)"},
      {8, R"(<format>)"},
      {10, R"(<samplecharacteristics>)"},
      {12, R"(<depth>16</depth>)"},
      {12, R"(<samplerate>48000</samplerate>)"},
      {10, R"(</samplecharacteristics>)"},
      {8, R"(</format>)"},
      {8, R"(<outputs>)"},
  });
  // The two output channels are written as two mono groups, and each number appears twice: as the
  // index of the group and as that of its single channel.
  for (const char* n : {"1", "2"}) {
    expected += lines({{10, "<group>"}});
    expected += std::string(12, ' ') + "<index>" + n + "</index>\n";
    expected += lines({{12, "<numchannels>1</numchannels>"}, {12, "<downmix>0</downmix>"}, {12, "<channel>"}});
    expected += std::string(14, ' ') + "<index>" + n + "</index>\n";
    expected += lines({{12, "</channel>"}, {10, "</group>"}});
  }
  expected += lines({{8, "</outputs>"}, {6, "</audio>"}, {4, "</media>"}, {2, "</sequence>"}, {0, "</xmeml>"}});
  EXPECT_EQ(result.xml, expected);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(result.clips, 0);
}

TEST(PremiereXmlWriter, TwoStereoCameras) {
  ExportSession session;
  // Each stereo camera takes one video track and two audio tracks. The second camera therefore
  // sits on video track 2 and audio tracks 3 and 4, while its ids count from zero and begin with
  // clip-d1.
  session.angles.push_back({"V1", {clip(camera("/v/a.mov", Rational(4, 1), Rational(3600, 1)), 0.0)}});
  session.angles.push_back({"V2", {clip(camera("/v/b.mov", Rational(4, 1)), 1.0)}});
  const PremiereXmlResult result = writePremiereXml(session);
  EXPECT_EQ(result.clips, 2);
  const std::string& xml = result.xml;
  const std::string video = clipitem(xml, "clip-d1-v-0");
  const std::string left = clipitem(xml, "clip-d1-a0-0");
  const std::string right = clipitem(xml, "clip-d1-a1-0");
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  // The same block is expected in the video item and in both audio items, so each of them also
  // links to itself. Track and clip indexes here are one-based places in the sequence, and only
  // the audio links carry a group index.
  const std::string links = lines({
      {12, "<link>"},
      {14, "<linkclipref>clip-d1-v-0</linkclipref>"},
      {14, "<mediatype>video</mediatype>"},
      {14, "<trackindex>2</trackindex>"},
      {14, "<clipindex>1</clipindex>"},
      {12, "</link>"},
      {12, "<link>"},
      {14, "<linkclipref>clip-d1-a0-0</linkclipref>"},
      {14, "<mediatype>audio</mediatype>"},
      {14, "<trackindex>3</trackindex>"},
      {14, "<clipindex>1</clipindex>"},
      {14, "<groupindex>1</groupindex>"},
      {12, "</link>"},
      {12, "<link>"},
      {14, "<linkclipref>clip-d1-a1-0</linkclipref>"},
      {14, "<mediatype>audio</mediatype>"},
      {14, "<trackindex>4</trackindex>"},
      {14, "<clipindex>1</clipindex>"},
      {14, "<groupindex>1</groupindex>"},
      {12, "</link>"},
  });
  for (const std::string* item : {&video, &left, &right}) EXPECT_THAT(*item, HasSubstr(links));
  // The video clipitem describes the file in full, the audio ones refer to it.
  EXPECT_THAT(video, HasSubstr(R"(<file id="file-2">)"));
  // This track index is the channel inside the file, not the place in the sequence: the left item
  // reads channel 1 although its link names track 3.
  EXPECT_THAT(left, HasSubstr(lines({{12, R"(<file id="file-2"/>)"},
                                     {12, "<sourcetrack>"},
                                     {14, "<mediatype>audio</mediatype>"},
                                     {14, "<trackindex>1</trackindex>"}})));
  EXPECT_THAT(right, HasSubstr(lines({{14, "<mediatype>audio</mediatype>"}, {14, "<trackindex>2</trackindex>"}})));
  EXPECT_THAT(left, HasSubstr(R"(<clipitem id="clip-d1-a0-0" premiereChannelType="mono">)"));
  // At 25 fps the offset of 1 s is frame 25, and 4 s of media add 100 frames. The end is
  // exclusive.
  EXPECT_THAT(video, HasSubstr(lines({{12, "<start>25</start>"}, {12, "<end>125</end>"}})));
  // The first camera's file starts at 01:00:00:00.
  EXPECT_THAT(clipitem(xml, "clip-d0-v-0"), HasSubstr(lines({{16, "<string>01:00:00:00</string>"},
                                                             {16, "<displayformat>NDF</displayformat>"},
                                                             {16, "<frame>90000</frame>"}})));
  EXPECT_THAT(xml, HasSubstr("<pathurl>file://localhost/v/a.mov</pathurl>"));
  // A machine where xmllint cannot be run passes this check. Where it does run, the document has
  // to be accepted.
  EXPECT_TRUE(test::xmllint(xml).ok || !test::xmllint(xml).ran) << test::xmllint(xml).output;
}

TEST(PremiereXmlWriter, AudioOnlyClipMovesToTheNextFrame) {
  ExportSession session;
  // The sound begins at frame 250.25 and is moved up to a whole frame, with the same time cut from
  // its head so that it stays in sync. It ends at 30.01 s, frame 750.25, which is cut down to 750,
  // leaving 499 frames. The ticks keep the exact source times: in at 0.03 s, and out at 0.03 +
  // 499/25 = 19.99 s.
  session.angles.push_back({"A1", {clip(recorder("/a/r.wav", Rational(20, 1)), 10.01)}});
  session.angles.push_back({"V1", {clip(camera("/v/c.mov", Rational(20, 1)), 0.0)}});
  const PremiereXmlResult result = writePremiereXml(session);
  const std::string audio = clipitem(result.xml, "clip-d0-a0-0");
  // Start 251 (10.04 s), 0.03 s of sound trimmed: 0.03 × 254016000000 ticks.
  EXPECT_THAT(audio, HasSubstr(lines({{12, "<start>251</start>"},
                                      {12, "<end>750</end>"},
                                      {12, "<in>0</in>"},
                                      {12, "<out>499</out>"},
                                      {12, "<pproTicksIn>7620480000</pproTicksIn>"},
                                      {12, "<pproTicksOut>5077779840000</pproTicksOut>"}})));
  // The audio sets the sequence length, as the camera already ends at frame 500.
  EXPECT_THAT(result.xml, HasSubstr("<duration>750</duration>"));
}

TEST(PremiereXmlWriter, NtscRates) {
  struct Case {
    Rational frameDuration;
    const char* rate;
  };
  // The six spaces before the second element tie the match to the rate of the sequence itself; the
  // rate inside the video format is indented further.
  const Case cases[] = {
      {Rational(1001, 30000), "<timebase>30</timebase>\n      <ntsc>TRUE</ntsc>"},
      {Rational(1001, 24000), "<timebase>24</timebase>\n      <ntsc>TRUE</ntsc>"},
      {Rational(1, 25), "<timebase>25</timebase>\n      <ntsc>FALSE</ntsc>"},
  };
  for (const Case& c : cases) {
    ExportSession session;
    session.frameDuration = c.frameDuration;
    EXPECT_THAT(writePremiereXml(session).xml, HasSubstr(c.rate)) << c.rate;
  }
  // A file at 29.97 keeps its own rate; its timecode is written in non-drop form.
  ExportSession session;
  // 8999991/2500 s divided by 1001/30000 s is exactly 107892 frames. Counted without drops at 30
  // per second that is 3596 s and 12 frames, hence 00:59:56:12, although the sequence around it
  // runs at 25 fps.
  ExportMedia ntsc = camera("/v/n.mov", Rational(10, 1), Rational(8999991, 2500));
  ntsc.frameDuration = Rational(1001, 30000);
  session.angles.push_back({"V1", {clip(ntsc, 0.0)}});
  const std::string item = clipitem(writePremiereXml(session).xml, "clip-d0-v-0");
  EXPECT_THAT(item, HasSubstr(lines({{16, "<string>00:59:56:12</string>"},
                                     {16, "<displayformat>NDF</displayformat>"},
                                     {16, "<frame>107892</frame>"},
                                     {16, "<rate>"},
                                     {18, "<timebase>30</timebase>"},
                                     {18, "<ntsc>TRUE</ntsc>"}})));
}

// The timecode frame counts at the rate the file states: a 29.97 file whose own grid only rounds
// the NTSC rate (a time scale of 2997, an average over a file with a frame missing) starts at
// 14:00:00;00 drop-frame, 1510488 frames of 1001/30000 s.
TEST(PremiereXmlWriter, TimecodeFrameAtTheStatedRate) {
  // Dividing the start by the file's own frame duration would miss the stated frame: at 2997/100
  // it gives about 1510486.5, and at 4250/143 about 1497900.6. Both rates must lead to 1510488,
  // which is 50349 s and 18 frames in non-drop counting.
  for (const Rational frameDuration : {Rational(100, 2997), Rational(143, 4250)}) {
    ExportSession session;
    ExportMedia media = camera("/v/n.mov", Rational(10, 1), Rational(int64_t{1510488} * 1001, 30000));
    media.frameDuration = frameDuration;
    session.angles.push_back({"V1", {clip(media, 0.0)}});
    const std::string item = clipitem(writePremiereXml(session).xml, "clip-d0-v-0");
    EXPECT_THAT(item, HasSubstr(lines({{16, "<string>13:59:09:18</string>"},
                                       {16, "<displayformat>NDF</displayformat>"},
                                       {16, "<frame>1510488</frame>"},
                                       {16, "<rate>"},
                                       {18, "<timebase>30</timebase>"},
                                       {18, "<ntsc>TRUE</ntsc>"}})))
        << frameDuration.toString();
  }
}

// An overlapping clip keeps its place on a further track set of its camera, which later clips
// reuse once it is free; only unreadable and too short clips are left out.
TEST(PremiereXmlWriter, OverlapsGoToAnotherTrackAndShortClipsAreLeftOut) {
  ExportSession session;
  ExportMedia broken = recorder("/a/gone.wav", Rational(1, 1));
  broken.ok = false;
  broken.error = "File does not exist or is not a regular file";
  // The clips are deliberately out of time order. The first usable one starts at 1.0 s and becomes
  // frame 0; the unreadable clip at 0.0 does not hold the origin back. second.mov, 0.25 frames
  // later, also lands on frame 0 and so collides with first.mov. blip.wav lasts 0.75 frames, too
  // little for a whole one.
  session.angles.push_back(
      {"Cam A",
       {clip(camera("/v/second.mov", Rational(5, 1)), 1.01), clip(camera("/v/first.mov", Rational(5, 1)), 1.0),
        clip(recorder("/a/blip.wav", Rational(3, 100)), 9.0), clip(broken, 0.0),
        clip(camera("/v/after.mov", Rational(5, 1)), 6.0), clip(camera("/v/later.mov", Rational(2, 1)), 6.5)}});
  session.angles.push_back({"Cam B", {clip(camera("/v/b.mov", Rational(5, 1)), 2.0)}});
  const PremiereXmlResult result = writePremiereXml(session);
  EXPECT_THAT(result.warnings,
              ElementsAre("gone.wav: File does not exist or is not a regular file",
                          "second.mov: overlaps another clip of angle 'Cam A' \u2014 moved to 'Cam A (2)'",
                          "blip.wav: shorter than one frame after alignment"));
  // first, after, second, later and b are written; gone and blip are skipped. A clip moved to
  // another track set counts as written.
  EXPECT_EQ(result.clips, 5);
  EXPECT_EQ(result.skipped, 2);
  const std::string& xml = result.xml;
  // Cam A's first tracks: first.mov and, from its end on, after.mov.
  EXPECT_THAT(clipitem(xml, "clip-d0-v-0"), HasSubstr("<name>first.mov</name>"));
  // first.mov ends at frame 125 and after.mov starts there, which is no overlap because ends are
  // exclusive.
  EXPECT_THAT(clipitem(xml, "clip-d0-v-1"), HasSubstr("<name>after.mov</name>"));
  // Its second set: second.mov at its own frame, then later.mov once second.mov has ended.
  const std::string second = clipitem(xml, "clip-d1-v-0");
  EXPECT_THAT(second, HasSubstr("<name>second.mov</name>"));
  EXPECT_THAT(second, HasSubstr(lines({{12, "<start>0</start>"}, {12, "<end>125</end>"}})));
  EXPECT_THAT(second, HasSubstr(lines({{14, "<mediatype>video</mediatype>"},
                                       {14, "<trackindex>2</trackindex>"},
                                       {14, "<clipindex>1</clipindex>"}})));
  // The further set has its own audio tracks as well: the first set holds 1 and 2, so this one
  // starts at 3.
  EXPECT_THAT(clipitem(xml, "clip-d1-a0-0"),
              HasSubstr(lines({{14, "<mediatype>audio</mediatype>"}, {14, "<trackindex>3</trackindex>"}})));
  // later.mov overlaps after.mov but starts after second.mov has ended, so it joins the existing
  // second set. The exact list of warnings above has no entry for it.
  EXPECT_THAT(clipitem(xml, "clip-d1-v-1"), HasSubstr("<name>later.mov</name>"));
  // Cam B follows on the third video track.
  EXPECT_THAT(clipitem(xml, "clip-d2-v-0"),
              HasSubstr(lines({{14, "<mediatype>video</mediatype>"}, {14, "<trackindex>3</trackindex>"}})));
  EXPECT_TRUE(test::xmllint(xml).ok || !test::xmllint(xml).ran) << test::xmllint(xml).output;
}

TEST(PremiereXmlWriter, AudibleChannelsChooseTheSourceTracks) {
  ExportSession session;
  ExportMedia four = recorder("/a/four.wav", Rational(2, 1), 4);
  // Channel numbers are one-based, while the items are numbered in order of the audible channels.
  // Item a1 thus reads channel 3, and channels 2 and 4 get no item.
  four.audibleChannels = {1, 3};
  ExportMedia silent = recorder("/a/none.wav", Rational(2, 1), 0);
  silent.hasAudio = true;  // audio whose stream states no channel count
  silent.sampleRate = 48000;
  session.angles.push_back({"A1", {clip(four, 0.0), clip(silent, 5.0)}});
  const std::string xml = writePremiereXml(session).xml;
  // Including the closing sourcetrack tag keeps the match off the track indexes inside links,
  // which are places in the sequence.
  EXPECT_THAT(clipitem(xml, "clip-d0-a0-0"), HasSubstr("<trackindex>1</trackindex>\n            </sourcetrack>"));
  EXPECT_THAT(clipitem(xml, "clip-d0-a1-0"), HasSubstr("<trackindex>3</trackindex>\n            </sourcetrack>"));
  // A channel count of 0 with audio present is written as one channel, so the clip gets item a0
  // and, as checked next, no a1.
  EXPECT_THAT(clipitem(xml, "clip-d0-a0-1"), HasSubstr("<channelcount>1</channelcount>"));
  EXPECT_THAT(clipitem(xml, "clip-d0-a1-1"), "");
}

TEST(PremiereXmlWriter, MarkerLabelAndNote) {
  ExportSession session;
  ExportClip c = clip(camera("/v/c.mov", Rational(2, 1)), 0.0);
  c.marker = "take <3>";
  c.unsynced = true;
  // Quotes, an ampersand and a line break each need escaping. The break is expected as a character
  // reference, which keeps the note on one line of the document.
  c.note = "placed by \"file order\" & time\nline two";
  session.angles.push_back({"V1", {c}});
  const PremiereXmlResult result = writePremiereXml(session);
  // Marker, label and note must follow one another directly in this order. The marker sits at
  // frame 0 with an out of -1, and the Rose label belongs to a clip flagged as unsynced.
  EXPECT_THAT(clipitem(result.xml, "clip-d0-v-0"),
              HasSubstr(lines({{12, "<marker>"},
                               {14, "<name>take &lt;3&gt;</name>"},
                               {14, "<in>0</in>"},
                               {14, "<out>-1</out>"},
                               {12, "</marker>"},
                               {12, "<labels>"},
                               {14, "<label2>Rose</label2>"},
                               {12, "</labels>"},
                               {12, "<logginginfo>"},
                               {14, "<lognote>placed by &quot;file order&quot; &amp; time&#10;line two</lognote>"},
                               {12, "</logginginfo>"}})));
  const test::XmlCheck check = test::xmllint(result.xml);
  EXPECT_TRUE(check.ok || !check.ran) << check.output;
}

}  // namespace
}  // namespace qvl::exporter
