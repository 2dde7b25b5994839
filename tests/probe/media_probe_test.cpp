/*
 * Probes media fixtures and small files written at run time, then checks the returned MediaInfo:
 * status, error text, container, streams and times. Files with chosen defects or sample durations
 * are assembled from MP4 boxes in a temporary directory first. The failure cases also listen on
 * the shared logger, so their sink has to go before the next case starts. Towards the end, ffprobe
 * readings stored beside the fixtures are parsed into key-value maps and serve as the reference
 * for streams, durations and start times.
 */
#include "media/probe/media_probe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_reader.h"
#include "foundation/logger.h"
#include "support/allocation_watch.h"
#include "support/mp4_boxes.h"
#include "support/test_paths.h"

namespace qvl::media {
namespace {

using test::mp4::box;
using test::mp4::Bytes;
using test::mp4::cat;
using test::mp4::table;

// The stream is a temporary, so it is flushed and closed when the statement ends, and the file is
// complete before a caller probes it. Opening truncates, so a second write to the same path
// replaces the first.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<StreamType> typesOf(const MediaInfo& info) {
  std::vector<StreamType> types;
  for (const StreamInfo& s : info.streams) types.push_back(s.type);
  return types;
}

TEST(MediaProbe, GeneratedFiles) {
  const auto V = StreamType::video;
  const auto A = StreamType::audio;
  const auto D = StreamType::data;
  struct Case {
    const char* file;
    const char* container;
    std::vector<StreamType> types;
  };
  // The container is not simply the extension: the .m2ts file reports mpegts, and the .webm file
  // the name list shared with Matroska.
  const Case cases[] = {
      {"mp4_h264_sowt_tc.mov", "mov,mp4,m4a,3gp,3g2,mj2", {V, A, D}},
      {"mxf_op1a.mxf", "mxf", {V, A, A}},
      {"probe_bext_dated.wav", "wav", {A}},
      {"mkv_opus.webm", "matroska,webm", {A}},
      {"ts_ac3_m2ts.m2ts", "mpegts", {A}},
      {"probe_tone.aiff", "aiff", {A}},
      {"probe_video_only.avi", "avi", {V}},
      {"probe_video_only.mpg", "mpg", {V}},
      {"probe_av.avi", "avi", {V, A}},
      {"probe_cover.mp3", "mp3", {A}},  // the cover picture is not a video stream
  };
  for (const Case& c : cases) {
    const MediaInfo info = MediaProbe::probe(test::fixture(c.file));
    ASSERT_EQ(info.status, ProbeStatus::ok) << c.file << ": " << info.error;
    EXPECT_EQ(info.error, "") << c.file;
    EXPECT_EQ(info.container, c.container) << c.file;
    EXPECT_EQ(typesOf(info), c.types) << c.file;
    EXPECT_EQ(info.fileSize, std::filesystem::file_size(test::fixture(c.file))) << c.file;
    // The index is the position in this list, so a picture left out, as in probe_cover.mp3, leaves
    // no gap in the numbering.
    for (size_t i = 0; i < info.streams.size(); ++i) EXPECT_EQ(info.streams[i].index, static_cast<int>(i)) << c.file;
  }
}

TEST(MediaProbe, MovTimecodeAndRates) {
  const MediaInfo info = MediaProbe::probe(test::fixture("mp4_h264_sowt_tc.mov"));
  ASSERT_EQ(info.status, ProbeStatus::ok) << info.error;
  const StreamInfo* video = info.firstVideo();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->timecode, "01:00:00;00");
  EXPECT_EQ(video->baseFrameRate, Rational(30000, 1001));
  EXPECT_FALSE(video->vfr);
  EXPECT_EQ(video->width, 160);
  EXPECT_EQ(video->height, 120);
  EXPECT_EQ(info.streams[2].timecode, "01:00:00;00");  // the tmcd track itself
  const StreamInfo* audio = info.firstAudio();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->sampleRate, 48000);
  EXPECT_EQ(audio->channels, 2);
  EXPECT_EQ(audio->channelLayout, "stereo");
  EXPECT_EQ(info.startTimeUs, 0);
}

// A drop-frame label counts at the timecode track's own rate, not at the video's average.
TEST(MediaProbe, DropFrameTimecodeAtTheTimecodeTracksRate) {
  // The second file's average is 4250/143, about 29.72, well under its timecode rate of
  // 30000/1001; dividing the frame number by the average would put the start minutes too late.
  const struct {
    const char* file;
    Rational average;
    Rational timecodeRate;
  } cases[] = {{"mp4_df_2997.mov", Rational(2997, 100), Rational(2997, 100)},
               {"mp4_df_frame_missing.mov", Rational(4250, 143), Rational(30000, 1001)}};
  for (const auto& c : cases) {
    const MediaInfo info = MediaProbe::probe(test::fixture(c.file));
    ASSERT_EQ(info.status, ProbeStatus::ok) << c.file << ": " << info.error;
    const StreamInfo* video = info.firstVideo();
    ASSERT_NE(video, nullptr) << c.file;
    EXPECT_EQ(video->timecode, "14:00:00;00") << c.file;
    EXPECT_EQ(video->avgFrameRate, c.average) << c.file;
    EXPECT_EQ(video->timecodeRate, c.timecodeRate) << c.file;
    // 14 h at 30 labels a second are 1512000; two are skipped in each minute except every tenth,
    // so 756 of the 840 minutes skip 1512 in all and frame 1510488 remains. At 1001/30000 s a
    // frame that is 50399.9496 s. The 2997/100 row expects the same value, so its rate has to
    // count as 30000/1001; taken literally it would give exactly 50400 s.
    EXPECT_EQ(info.videoTimecode(), Rational(int64_t{1510488} * 1001, 30000)) << c.file;  // 50399.9496 s
  }
}

TEST(MediaProbe, MxfTimecodeAndCreation) {
  const MediaInfo info = MediaProbe::probe(test::fixture("mxf_op1a.mxf"));
  ASSERT_EQ(info.status, ProbeStatus::ok) << info.error;
  EXPECT_EQ(info.timecode, "10:00:00:00");
  EXPECT_EQ(info.streams[0].timecode, "10:00:00:00");
  EXPECT_EQ(info.streams[0].avgFrameRate, Rational(25, 1));
  EXPECT_EQ(info.streams[0].timeBase, Rational(1, 25));
  EXPECT_EQ(info.streams[1].index, 1);
  EXPECT_EQ(info.streams[2].index, 2);
  EXPECT_EQ(info.durationUs, 2000000);
  // The first 19 characters reach to the seconds; a fraction or zone after them is left open.
  EXPECT_EQ(info.creationTime.substr(0, 19), "2024-05-01T12:34:56");
}

TEST(MediaProbe, WaveCreationTimeIsTheBextOriginationTime) {
  const MediaInfo dated = MediaProbe::probe(test::fixture("probe_bext_dated.wav"));
  ASSERT_EQ(dated.status, ProbeStatus::ok) << dated.error;
  EXPECT_EQ(dated.creationTime, "12:34:56");
  // The file has no start time, although its stream starts at 0: the optional is empty rather than
  // zero.
  EXPECT_FALSE(dated.startTimeUs);
  EXPECT_EQ(dated.durationUs, 500000);
  EXPECT_EQ(dated.streams[0].startPts, 0);
  EXPECT_EQ(dated.streams[0].durationTs, 24000);
  // A bext chunk without an origination time gives no creation time.
  EXPECT_EQ(MediaProbe::probe(test::fixture("wave_bext_48k.wav")).creationTime, "");
}

TEST(MediaProbe, TransportStreamStartsAtItsFirstPts) {
  const MediaInfo info = MediaProbe::probe(test::fixture("ts_ac3_m2ts.m2ts"));
  ASSERT_EQ(info.status, ProbeStatus::ok) << info.error;
  // 1.4 s, or 126000 ticks of the 90 kHz clock that transport stream time stamps count in.
  EXPECT_EQ(info.startTimeUs, 1400000);  // ffprobe's start_time
}

// Joined recordings whose time stamps restart last as long as the first of them, not zero, and
// their stream's length is not negative.
TEST(MediaProbe, TransportStreamWhoseTimeStampsRestart) {
  const MediaInfo joined = MediaProbe::probe(test::fixture("ts_restart.ts"));
  const MediaInfo first = MediaProbe::probe(test::fixture("ts_restart_first.ts"));
  ASSERT_EQ(joined.status, ProbeStatus::ok) << joined.error;
  ASSERT_EQ(first.status, ProbeStatus::ok) << first.error;
  ASSERT_TRUE(first.durationUs);
  EXPECT_GT(*first.durationUs, 5'000'000);
  EXPECT_EQ(joined.durationUs, first.durationUs);

  // The same two files seen through AudioReader, with the length in samples: 5 * 44100 is 220500,
  // five seconds at 44.1 kHz. The lower bound keeps the equality from passing with two lengths
  // that are both too short.
  std::string error;
  const auto joinedStreams = audio::AudioReader::listAudioStreams(test::fixture("ts_restart.ts"), &error);
  const auto firstStreams = audio::AudioReader::listAudioStreams(test::fixture("ts_restart_first.ts"), &error);
  ASSERT_EQ(joinedStreams.size(), 1u) << error;
  ASSERT_EQ(firstStreams.size(), 1u) << error;
  EXPECT_GT(firstStreams[0].length, 5 * 44100);
  EXPECT_EQ(joinedStreams[0].length, firstStreams[0].length);
}

TEST(MediaProbe, PlatformVideoStreams) {
  struct Case {
    const char* file;
    const char* codec;
  };
  for (const Case& c : {Case{"probe_video_only.avi", "mpeg4"}, Case{"probe_video_only.mpg", "mpeg2video"},
                        Case{"probe_av.avi", "mpeg4"}}) {
    const MediaInfo info = MediaProbe::probe(test::fixture(c.file));
    ASSERT_EQ(info.status, ProbeStatus::ok) << c.file << ": " << info.error;
    const StreamInfo* video = info.firstVideo();
    ASSERT_NE(video, nullptr) << c.file;
    EXPECT_EQ(video->codec, c.codec) << c.file;
    EXPECT_EQ(video->width, 160) << c.file;
    EXPECT_EQ(video->height, 120) << c.file;
    EXPECT_EQ(video->avgFrameRate, Rational(25, 1)) << c.file;
    // Only presence is checked: the optional converts to true even when it holds zero.
    EXPECT_TRUE(info.durationUs) << c.file;
  }
  const MediaInfo av = MediaProbe::probe(test::fixture("probe_av.avi"));
  EXPECT_EQ(av.streams[0].frameCount, 25);
  EXPECT_EQ(av.streams[1].sampleRate, 48000);
  EXPECT_EQ(av.streams[1].channelLayout, "stereo");
}

TEST(MediaProbe, PlatformContainerIsTheLowerCaseExtension) {
  test::TempDir dir;
  // Both copies hold the same bytes, so a difference in container can only come from the name.
  std::filesystem::copy_file(test::fixture("probe_tone.aiff"), dir.path() / "CLIP.AIF");
  std::filesystem::copy_file(test::fixture("probe_tone.aiff"), dir.path() / "noextension");
  EXPECT_EQ(MediaProbe::probe(dir.path() / "CLIP.AIF").container, "aif");
  const MediaInfo bare = MediaProbe::probe(dir.path() / "noextension");
  // Without an extension the file still opens, so recognising the format does not depend on the
  // name; only the container text stays empty.
  EXPECT_EQ(bare.status, ProbeStatus::ok) << bare.error;
  EXPECT_EQ(bare.container, "");
  EXPECT_EQ(bare.durationUs, 1500000);
}

// Every failure has its status and text and one warning line naming the path, memory running out
// too.
TEST(MediaProbe, Failures) {
  test::TempDir dir;
  const auto text = dir.path() / "notes.mp3";
  std::ofstream(text) << "just some words, no media at all\n";
  const auto noMoov = dir.path() / "nomoov.mp4";
  writeFile(noMoov, test::mp4::ftyp());
  const auto tmcdOnly = dir.path() / "tmcd.mov";
  // The only track is a timecode one with a single sample of 1001 ticks, so the boxes can be read
  // and the probe fails afterwards, for want of audio or video.
  writeFile(tmcdOnly, cat({test::mp4::ftyp("qt  "),
                           box("moov", cat({test::mp4::mvhd(600, 600),
                                            test::mp4::trak(1, "tmcd", 30000, table("stts", 1, {1, 1001}))}))}));
  // A movie box of 64 KiB: reading it takes a block that the test refuses.
  const auto largeMoov = dir.path() / "large.mov";
  writeFile(largeMoov, cat({test::mp4::ftyp("qt  "),
                            box("moov", cat({test::mp4::mvhd(600, 600), box("free", Bytes(64 * 1024, 0))}))}));
  struct Case {
    std::filesystem::path path;
    ProbeStatus status;
    const char* error;
    bool outOfMemory = false;
  };
  const Case cases[] = {
      {dir.path() / "missing.mov", ProbeStatus::file_not_found, "File does not exist or is not a regular file"},
      {dir.path(), ProbeStatus::file_not_found, "File does not exist or is not a regular file"},
      {text, ProbeStatus::open_failed, "Cannot open: unsupported or damaged file"},
      {noMoov, ProbeStatus::no_stream_info, "Cannot read stream info: no moov box"},
      {tmcdOnly, ProbeStatus::no_media_streams, "No audio or video streams found"},
      {largeMoov, ProbeStatus::open_failed, "not enough memory", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    // The sink holds a reference to this round's warnings, so clearSinks() must run before the
    // vector goes out of scope; a sink left behind would write into a destroyed vector at the next
    // warning.
    Logger::instance().addSink([&](LogLevel level, std::string_view component, std::string_view message) {
      if (level == LogLevel::WARN && component == "media") warnings.emplace_back(message);
    });
    MediaInfo info;
    {
      // The inner block confines the limit to the probe: the object is destroyed before the
      // checks, which allocate strings of their own. Its 16 KiB lie well under the 64 KiB box.
      std::optional<test::FailingAllocations> full;
      if (c.outOfMemory) full.emplace(16 * 1024);
      info = MediaProbe::probe(c.path);
    }
    Logger::instance().clearSinks();
    EXPECT_EQ(info.status, c.status) << c.path;
    EXPECT_EQ(info.error, c.error) << c.path;
    EXPECT_EQ(info.path, c.path);
    // Comparing whole vectors demands exactly one warning; none or a second one fails just as a
    // wrong text does.
    EXPECT_EQ(warnings, std::vector<std::string>{"probe: " + c.path.string() + " \u2014 " + c.error}) << c.path;
  }
  EXPECT_EQ(MediaProbe::probe(dir.path()).fileSize, 0u);
  // A late failure keeps what the mapping found.
  const MediaInfo tmcd = MediaProbe::probe(tmcdOnly);
  EXPECT_EQ(tmcd.container, "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(typesOf(tmcd), std::vector<StreamType>{StreamType::data});
}

TEST(MediaProbe, PlaylistNamedMp3OpensNothingElse) {
  test::TempDir dir;
  // A copy of real audio, so following the playlist entry could succeed and give ok, which the
  // status check below would catch.
  const auto sentinel = dir.path() / "sentinel.flac";
  std::filesystem::copy_file(test::fixture("probe_tone.aiff"), sentinel);
  std::ofstream(dir.path() / "x.mp3") << "#EXTM3U\n#EXTINF:10,\n"
                                      << sentinel.string() << "\n#EXTINF:10,\nhttp://127.0.0.1:9/x.ts\n";
  const auto before = std::filesystem::last_write_time(sentinel);
  const MediaInfo info = MediaProbe::probe(dir.path() / "x.mp3");
  EXPECT_NE(info.status, ProbeStatus::ok);
  EXPECT_FALSE(info.error.empty());
  EXPECT_EQ(std::filesystem::last_write_time(sentinel), before);
}

// An MP4 file holding one video track whose sample durations are the given stts runs.
MediaInfo probeVideoRuns(const test::TempDir& dir, uint32_t timescale, std::initializer_list<uint32_t> runs) {
  // The name is the same on each call and writeFile replaces the content, so a test can build
  // several files in one directory, one at a time.
  const auto path = dir.path() / "runs.mp4";
  // A run is a pair, sample count then duration in ticks, so the table has half as many entries as
  // the list has numbers: {48, 40, 1, 80} makes 2. The list therefore needs an even length.
  writeFile(path,
            cat({test::mp4::ftyp(),
                 box("moov", cat({test::mp4::mvhd(600, 600),
                                  test::mp4::trak(1, "vide", timescale,
                                                  table("stts", static_cast<uint32_t>(runs.size() / 2), runs))}))}));
  return MediaProbe::probe(path);
}

TEST(MediaProbe, VariableFrameRateBeyondOneThousandth) {
  test::TempDir dir;
  struct Case {
    uint32_t timescale;
    std::initializer_list<uint32_t> runs;
    Rational average, base;
    bool vfr;
  };
  // The base is the timescale over the duration of the long run: 30000 / 1000 = 30 and 1000 / 40 =
  // 25. Distances are relative to it. In the second row 48 * 40 + 80 = 2000 ticks hold 49 samples,
  // an average of 24.5, and 0.5 / 25 = 0.02 is far beyond the limit that the first row just keeps.
  // The last row has a single duration, so average and base coincide.
  const Case cases[] = {
      // 1001 samples over 1001² ticks of 1/30000 s: 30000/1001 against a base of 30, 0.000999 apart
      {30000, {1000, 1000, 1, 2001}, {30000, 1001}, {30, 1}, false},
      // 49 samples over 2 s against a base of 25: 0.02 apart
      {1000, {48, 40, 1, 80}, {49, 2}, {25, 1}, true},
      {1000, {10, 40}, {25, 1}, {25, 1}, false},
  };
  for (const Case& c : cases) {
    const MediaInfo info = probeVideoRuns(dir, c.timescale, c.runs);
    ASSERT_EQ(info.status, ProbeStatus::ok) << info.error;
    const StreamInfo& video = info.streams.at(0);
    EXPECT_EQ(video.avgFrameRate, c.average);
    EXPECT_EQ(video.baseFrameRate, c.base);
    EXPECT_EQ(video.vfr, c.vfr) << c.average.toString();
  }
}

// ffprobe's reading of a fixture (tests/fixtures/make_fixtures.sh, probe section).
struct FfprobeStreams {
  std::vector<std::map<std::string, std::string>> streams;
  std::map<std::string, std::string> format;
  std::map<std::string, std::string> decoded;  // samples of the first audio stream
};

// Reads lines such as stream|codec_type=audio|channels=2: the text before the first bar picks the
// section, the rest are key=value fields. A file that cannot be opened yields empty members, which
// the caller catches by requiring a stream.
FfprobeStreams readFfprobe(const std::filesystem::path& path) {
  FfprobeStreams out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string section;
    std::getline(fields, section, '|');
    std::map<std::string, std::string> values;
    for (std::string field; std::getline(fields, field, '|');) {
      // Splits at the first equals sign, so a value may contain further ones; a field without any
      // is skipped.
      const size_t eq = field.find('=');
      if (eq != std::string::npos) values[field.substr(0, eq)] = field.substr(eq + 1);
    }
    // Stream lines add up, while a later format or decoded line replaces the earlier one. Other
    // sections are ignored.
    if (section == "stream")
      out.streams.push_back(values);
    else if (section == "format")
      out.format = values;
    else if (section == "decoded")
      out.decoded = values;
  }
  return out;
}

TEST(MediaProbe, AgreesWithFfprobe) {
  const char* files[] = {
      "probe_tone.aiff",      "probe_video_only.avi", "probe_video_only.mpg",     "probe_av.avi",
      "probe_cover.mp3",      "probe_bext_dated.wav", "mp4_h264_sowt_tc.mov",     "mp4_aac.mp4",
      "mxf_op1a.mxf",         "wave_bext_48k.wav",    "wave_s16_stereo_rf64.wav", "mkv_opus.webm",
      "mkv_av.mkv",           "ts_ac3_m2ts.m2ts",     "ts_h264_1080p25.ts",       "platform_click_44k.mp3",
      "codec_aac_stereo.aac", "timeline.mpg"};
  for (const char* file : files) {
    const FfprobeStreams expected = readFfprobe(test::fixture(std::string(file) + ".ffprobe"));
    ASSERT_FALSE(expected.streams.empty()) << file;
    const MediaInfo info = MediaProbe::probe(test::fixture(file));
    ASSERT_EQ(info.status, ProbeStatus::ok) << file << ": " << info.error;

    std::vector<std::pair<int, int>> expectedAudio, probedAudio;
    int expectedVideo = 0;
    for (const auto& s : expected.streams) {
      if (s.at("codec_type") == "audio")
        expectedAudio.emplace_back(std::stoi(s.at("sample_rate")), std::stoi(s.at("channels")));
      // ffprobe lists a cover picture as a video stream with attached_pic set, while the probe
      // leaves it out, so it must not be counted here.
      if (s.at("codec_type") == "video" && s.at("disposition:attached_pic") == "0") ++expectedVideo;
    }
    int probedVideo = 0;
    for (const StreamInfo& s : info.streams) {
      if (s.type == StreamType::audio) probedAudio.emplace_back(s.sampleRate, s.channels);
      if (s.type == StreamType::video) ++probedVideo;
    }
    EXPECT_EQ(probedAudio, expectedAudio) << file;
    EXPECT_EQ(probedVideo, expectedVideo) << file;

    // Within one audio frame (the longest of these codecs: 1536 samples of AC-3), or one video
    // frame at 25 fps for files without sound, of ffprobe's container duration or, with sound,
    // of the decoded length: the container duration of an MP3 counts its encoder delay and
    // padding, the decoded length of an AC-3 stream the encoder's priming frame.
    ASSERT_TRUE(info.durationUs) << file;
    const double probed = static_cast<double>(*info.durationUs) / 1e6;
    double off = std::fabs(probed - std::stod(expected.format.at("duration")));
    double tolerance = 0.04;
    if (!expectedAudio.empty()) {
      const double rate = expectedAudio.front().first;
      // The nearer of the two references counts. At 48 kHz the tolerance is 1536 / 48000 = 0.032
      // s, plus a microsecond because durationUs holds whole microseconds.
      off = std::min(off, std::fabs(probed - std::stod(expected.decoded.at("samples")) / rate));
      tolerance = 1536.0 / rate + 1e-6;
    }
    EXPECT_LE(off, tolerance) << file << ": " << probed << " s" << file;
    // A camera file starts where its earliest stream does, to the microsecond.
    if (expectedVideo > 0) {
      // Files without video are exempt: probe_bext_dated.wav, for one, has no start time at all.
      ASSERT_TRUE(info.startTimeUs) << file;
      EXPECT_NEAR(static_cast<double>(*info.startTimeUs) / 1e6, std::stod(expected.format.at("start_time")), 1e-6)
          << file;
    }
  }
}

// regex_match needs the whole string to fit, so each version must be exactly two numbers joined by
// a dot, with nothing after the second.
TEST(MediaProbe, VersionNamesTheBackEnd) {
  EXPECT_TRUE(std::regex_match(MediaProbe::ffmpegVersion(), std::regex(R"(FFmpeg \d+\.\d+, Linux \d+\.\d+)")))
      << MediaProbe::ffmpegVersion();
}

}  // namespace
}  // namespace qvl::media
