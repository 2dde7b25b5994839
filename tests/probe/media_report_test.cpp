/*
 * Fills MediaInfo values by hand and compares the text and JSON reports made from them with
 * expected strings; no media file is opened. cameraClip() supplies the full example for both
 * formats, while the other tests set just the fields whose output they study. Where whole strings
 * are compared, a change to key order, spacing or number format fails the test.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "media/probe/media_probe.h"

namespace qvl::media {
namespace {

// On failure the text report ends after the status line, whereas the JSON keeps its top-level
// keys, with null for times that are not set and 0 or empty values elsewhere.
TEST(MediaReport, NotFoundIsTwoLines) {
  MediaInfo info("/clips/A001.mov");
  info.status = ProbeStatus::file_not_found;
  info.error = "File does not exist or is not a regular file";
  EXPECT_EQ(MediaProbe::report(info),
            "File:      /clips/A001.mov\n"
            "Status:    file_not_found \u2014 File does not exist or is not a regular file\n");
  EXPECT_EQ(
      MediaProbe::reportJson(info),
      R"({"path":"/clips/A001.mov","status":"file_not_found","error":"File does not exist or is not a regular file",)"
      R"("container":"","fileSize":0,"durationUs":null,"startTimeUs":null,"creationTime":"","timecode":"",)"
      R"("streams":[]})");
}

MediaInfo cameraClip() {
  MediaInfo info("/media/cam 1/C0001.MP4");
  info.status = ProbeStatus::ok;
  info.container = "mov,mp4,m4a,3gp,3g2,mj2";
  // The largest 64-bit value must come out in full in both reports, neither negative nor rounded.
  info.fileSize = std::numeric_limits<uint64_t>::max();
  info.durationUs = 12345678;
  info.startTimeUs = 0;
  info.creationTime = "2024-05-18T14:30:05.000000Z";
  StreamInfo video;
  video.index = 0;
  video.type = StreamType::video;
  video.codec = "h264";
  video.timeBase = Rational(1, 30000);
  video.startPts = 0;
  video.durationTs = 370370;
  video.width = 1920;
  video.height = 1080;
  video.avgFrameRate = Rational(30000, 1001);
  video.vfr = true;
  video.timecode = "01:00:00;00";
  video.timecodeRate = Rational(2997, 100);
  StreamInfo audio;
  audio.index = 1;
  audio.type = StreamType::audio;
  audio.codec = "aac";
  audio.timeBase = Rational(1, 48000);
  // A negative start must keep its sign. durationTs is left unset, so this stream's text line has
  // no dur_ts.
  audio.startPts = -1024;
  audio.sampleRate = 48000;
  audio.channels = 2;
  audio.channelLayout = "stereo";
  StreamInfo data;
  data.index = 2;
  data.type = StreamType::data;
  data.codec = "tmcd";
  data.timeBase = Rational(1, 30000);
  data.timecode = "01:00:00;00";
  data.timecodeRate = Rational(2997, 100);
  info.streams = {video, audio, data};
  return info;
}

// Only the streams carry a timecode, not the file, so no Timecode line appears. 30000/1001 is also
// shown rounded, as 29.970.
TEST(MediaReport, TextOfACameraClip) {
  EXPECT_EQ(MediaProbe::report(cameraClip()),
            "File:      /media/cam 1/C0001.MP4\n"
            "Status:    ok\n"
            "Container: mov,mp4,m4a,3gp,3g2,mj2\n"
            "Size:      18446744073709551615 bytes\n"
            "Duration:  12.345678 s\n"
            "Start:     0.000000 s\n"
            "Created:   2024-05-18T14:30:05.000000Z\n"
            "  #0 video [h264] tb=1/30000 start_pts=0 dur_ts=370370 1920x1080 avg_fps=30000/1001 (29.970) VFR? "
            "tc=01:00:00;00 tc_fps=2997/100\n"
            "  #1 audio [aac] tb=1/48000 start_pts=-1024 48000 Hz, 2 ch (stereo)\n"
            "  #2 data [tmcd] tb=1/30000 tc=01:00:00;00 tc_fps=2997/100\n");
  MediaInfo cfr = cameraClip();
  // These two changes reach the remaining branches: CFR instead of VFR?, and a Timecode line after
  // Created.
  cfr.streams[0].vfr = false;
  cfr.timecode = "10:00:00:00";
  const std::string text = MediaProbe::report(cfr);
  EXPECT_NE(text.find("(29.970) CFR tc="), std::string::npos) << text;
  EXPECT_NE(text.find("Created:   2024-05-18T14:30:05.000000Z\nTimecode:  10:00:00:00\n"), std::string::npos) << text;
}

// JSON streams carry less than the text: start, duration, channel layout and timecode label are
// left out. Rates stay exact as fraction strings.
TEST(MediaReport, JsonOfACameraClip) {
  EXPECT_EQ(MediaProbe::reportJson(cameraClip()),
            R"({"path":"/media/cam 1/C0001.MP4","status":"ok","error":"","container":"mov,mp4,m4a,3gp,3g2,mj2",)"
            R"("fileSize":18446744073709551615,"durationUs":12345678,"startTimeUs":0,)"
            R"("creationTime":"2024-05-18T14:30:05.000000Z","timecode":"","streams":[)"
            R"({"index":0,"type":"video","codec":"h264","timeBase":"1/30000","width":1920,"height":1080,)"
            R"("avgFrameRate":"30000/1001","vfr":true,"timecodeRate":"2997/100"},)"
            R"({"index":1,"type":"audio","codec":"aac","timeBase":"1/48000","sampleRate":48000,"channels":2},)"
            R"({"index":2,"type":"data","codec":"tmcd","timeBase":"1/30000","timecodeRate":"2997/100"}]})");
}

TEST(MediaReport, JsonEscapesControlBytesOnly) {
  MediaInfo info("/x/caf\xc3\xa9 \"q\"\\.wav");
  info.status = static_cast<ProbeStatus>(7);
  info.error = "bad\r\x7f";
  StreamInfo odd;
  odd.index = 3;
  odd.type = static_cast<StreamType>(9);
  odd.codec = "a\"b\tc\nd";
  info.streams = {odd};
  EXPECT_EQ(MediaProbe::reportJson(info),
            "{\"path\":\"/x/caf\xc3\xa9 \\\"q\\\"\\\\.wav\",\"status\":\"?\",\"error\":\"bad\\u000d\x7f\","
            "\"container\":\"\",\"fileSize\":0,\"durationUs\":null,\"startTimeUs\":null,\"creationTime\":\"\","
            "\"timecode\":\"\",\"streams\":[{\"index\":3,\"type\":\"unknown\",\"codec\":\"a\\\"b\\u0009c\\nd\","
            "\"timeBase\":\"0/1\"}]}");
  // The text report escapes nothing and, as the status is not ok, omits the stream that the JSON
  // shows.
  EXPECT_EQ(MediaProbe::report(info), "File:      /x/caf\xc3\xa9 \"q\"\\.wav\nStatus:    ? \u2014 bad\r\x7f\n");
}

// Names and codec identifiers come from outside: bytes that are not UTF-8 (a Latin-1 file name, a
// damaged CodecID) become U+FFFD, so the report stays valid JSON.
TEST(MediaReport, JsonReplacesBytesThatAreNotUtf8) {
  // 0xe9 would open a three-byte character, but a full stop follows, so that byte alone is
  // replaced.
  MediaInfo info("/x/caf\xe9.wav");
  StreamInfo audio;
  audio.type = StreamType::audio;
  // 0xff is never valid in UTF-8 and 0xc3 lacks its second byte, so each gets its own U+FFFD, EF
  // BF BD in the output.
  audio.codec = "A_\xff\xc3";
  info.streams = {audio};
  const std::string json = MediaProbe::reportJson(info);
  EXPECT_NE(json.find("\"path\":\"/x/caf\xef\xbf\xbd.wav\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"codec\":\"A_\xef\xbf\xbd\xef\xbf\xbd\""), std::string::npos) << json;
}

}  // namespace
}  // namespace qvl::media
