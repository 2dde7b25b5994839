#include "media/wave/bwf_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/logger.h"
#include "support/process_io.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::media {
namespace {

using test::bextPayload;
using test::bytesOf;
using test::fmtPayload;
using test::WaveChunk;
using test::waveFile;

const std::vector<uint8_t> kFmt48k = fmtPayload(1, 2, 48000, 16, 4);

BwfMetadata parseAll(const test::ByteWriter& w) { return BwfReader::parse(w.bytes.data(), w.size(), w.size()); }

std::vector<uint8_t> ixml(const std::string& speed, const std::string& extra = "") {
  return bytesOf("<BWFXML><SPEED>" + speed + "</SPEED>" + extra + "</BWFXML>");
}
std::string stamp(uint64_t samples, int rate) {
  return "<TIMESTAMP_SAMPLE_RATE>" + std::to_string(rate) + "</TIMESTAMP_SAMPLE_RATE>" +
         "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" + std::to_string(samples >> 32) +
         "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" +
         std::to_string(samples & 0xFFFFFFFF) + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>";
}

TEST(BwfReader, CanonicalPcmFile) {
  const auto w = test::pcmWave(2, 48000, 16, std::vector<uint8_t>(4800, 0));
  const BwfMetadata m = parseAll(w);
  ASSERT_TRUE(m.isWave);
  EXPECT_EQ(m.form, "RIFF");
  EXPECT_EQ(m.chunks, (std::vector<std::string>{"fmt ", "data"}));
  EXPECT_EQ(m.formatTag, 1);
  EXPECT_EQ(m.sampleFormat, 1);
  EXPECT_EQ(m.channels, 2);
  EXPECT_EQ(m.sampleRate, 48000);
  EXPECT_EQ(m.bitsPerSample, 16);
  EXPECT_EQ(m.blockAlign, 4);
  EXPECT_EQ(m.dataOffset, 44u);
  EXPECT_EQ(m.dataSize, 4800u);
  EXPECT_TRUE(m.warnings.empty());
  EXPECT_FALSE(m.bext || m.ixml || m.timeReference);
  EXPECT_EQ(m.recorder, "");
}

TEST(BwfReader, FfmpegBroadcastWave) {
  const BwfMetadata m = BwfReader::read(test::fixture("wave_bext_48k.wav"));
  ASSERT_TRUE(m.isWave);
  ASSERT_GE(m.chunks.size(), 3u);
  EXPECT_EQ(m.chunks[0], "fmt ");
  EXPECT_EQ(m.chunks[1], "bext");
  EXPECT_EQ(m.chunks.back(), "data");
  ASSERT_TRUE(m.bext);
  EXPECT_EQ(m.bext->originator, "REC-1");
  EXPECT_EQ(m.timeReference, 172800000u);
  EXPECT_EQ(m.timeReferenceSource, "bext");
  EXPECT_TRUE(m.timeReferenceValid);
  EXPECT_NE(m.recorder.find("REC-1"), std::string::npos);
  EXPECT_EQ(m.sampleRate, 48000);
  EXPECT_EQ(m.bitsPerSample, 24);
  EXPECT_EQ(m.dataSize, 24000u * 3);
  EXPECT_TRUE(m.warnings.empty());
}

TEST(BwfReader, NotWave) {
  test::ByteWriter avi;
  avi.str("RIFF").le32(4).str("AVI ");
  test::ByteWriter mp4;
  mp4.be32(24).str("ftypisom").zeros(12);
  test::ByteWriter tiny;
  tiny.str("RIFF").le32(3).str("WAV");
  for (const auto* w : {&avi, &mp4, &tiny}) {
    const BwfMetadata m = parseAll(*w);
    EXPECT_FALSE(m.isWave);
    EXPECT_TRUE(m.chunks.empty() && m.warnings.empty() && m.form.empty());
  }
  EXPECT_FALSE(BwfReader::read("/nonexistent/file.wav").isWave);
}

// Every warning the reader can give, each from a small damaged file.
TEST(BwfReader, WarningTable) {
  const auto pcm = std::vector<uint8_t>(400, 0);
  test::ByteWriter ds64;
  ds64.le64(0).le64(400).le64(100);  // RIFF size 0 cannot be right
  const struct {
    const char* name;
    test::ByteWriter file;
    std::vector<std::string> warnings;
  } cases[] = {
      {"riff size",
       waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, {}}}, "RIFF", 436 + 1000),
       {"RIFF size 1444 exceeds file size 444"}},
      {"truncated data",
       waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, 1000}}),
       {"chunk 'data' size 1000 runs past end of file (truncated file?)"}},
      {"short ds64",
       waveFile({{"ds64", std::vector<uint8_t>(16, 0), {}}, {"fmt ", kFmt48k, {}}}, "RF64"),
       {"ds64 chunk too short"}},
      {"ds64 riff size",
       waveFile({{"ds64", ds64.bytes, {}}, {"fmt ", kFmt48k, {}}}, "RF64"),
       {"ds64 RIFF size invalid; using file size"}},
      {"short fmt",
       waveFile({{"fmt ", std::vector<uint8_t>(14, 0), {}}}),
       {"fmt chunk too short", "no valid fmt chunk: sample rate unknown"}},
      {"short bext",
       waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("", 0, 1, 400), {}}}),
       {"bext chunk too short (400 bytes, expected >= 602)"}},
      {"bad ixml",
       waveFile({{"fmt ", kFmt48k, {}}, {"iXML", bytesOf("<BWFXML><SCENE>"), {}}}),
       {"iXML parse error: Start-end tags mismatch at offset 14"}},
      {"not bwfxml",
       waveFile({{"fmt ", kFmt48k, {}}, {"iXML", bytesOf("<XML/>"), {}}}),
       {"iXML root element BWFXML not found"}},
      {"hi/lo",
       waveFile({{"fmt ", kFmt48k, {}},
                 {"iXML", ixml("<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"), {}}}),
       {"iXML timestamp HI/LO incomplete or out of range"}},
      {"tc rate",
       waveFile({{"fmt ", kFmt48k, {}}, {"iXML", ixml("<TIMECODE_RATE>abc</TIMECODE_RATE>"), {}}}),
       {"iXML TIMECODE_RATE 'abc' not understood"}},
      {"disagree",
       waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("", 100), {}}, {"iXML", ixml(stamp(200, 48000)), {}}}),
       {"bext TimeReference 100 disagrees with iXML timestamp 200"}},
      {"24 hours",
       waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("", 48000ull * 86400), {}}}),
       {"time reference exceeds 24 hours: invalid"}},
      {"no rate",
       waveFile({{"bext", bextPayload("", 5), {}}}),
       {"no valid fmt chunk: sample rate unknown", "time reference present but sample rate unknown"}},
      {"rf64 data without ds64",
       waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, 0xFFFFFFFF}}, "RF64"),
       {"data chunk size unknown (no usable ds64); data runs to end of file"}},
  };
  for (const auto& c : cases) {
    const BwfMetadata m = parseAll(c.file);
    EXPECT_TRUE(m.isWave) << c.name;
    EXPECT_EQ(m.warnings, c.warnings) << c.name;
  }
}

TEST(BwfReader, ClampsAndSubstitutesDataSizes) {
  const auto pcm = std::vector<uint8_t>(400, 7);
  // Truncated: the data runs to the file's end.
  BwfMetadata m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, 1000}}));
  EXPECT_EQ(m.dataOffset, 44u);
  EXPECT_EQ(m.dataSize, 400u);
  // RF64 without ds64: the audio must not be walked as chunks.
  m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, 0xFFFFFFFF}}, "RF64"));
  EXPECT_EQ(m.chunks, (std::vector<std::string>{"fmt ", "data"}));
  EXPECT_EQ(m.dataSize, 400u);
  // RIFF keeps 0xFFFFFFFF and clamps it with the truncation warning.
  m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"data", pcm, 0xFFFFFFFF}}));
  EXPECT_EQ(m.dataSize, 400u);
  EXPECT_EQ(m.warnings,
            std::vector<std::string>{"chunk 'data' size 4294967295 runs past end of file (truncated file?)"});
}

TEST(BwfReader, IxmlTimestampGivesStartTimecode) {
  const std::string speed =
      "<TIMECODE_RATE>25</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG>" + stamp(172800000, 48000);
  for (const auto& [rate, expected] : {std::pair{48000, 172800000ull}, std::pair{96000, 345600000ull}}) {
    const BwfMetadata m = parseAll(waveFile({{"fmt ", fmtPayload(1, 2, rate, 24, 6), {}}, {"iXML", ixml(speed), {}}}));
    EXPECT_TRUE(m.warnings.empty());
    EXPECT_EQ(m.timeReference, expected);
    EXPECT_EQ(m.timeReferenceSource, "iXML");
    EXPECT_TRUE(m.timeReferenceValid);
    EXPECT_EQ(m.startTimecode, "01:00:00:00");
  }
  // Without a timestamp rate the timestamp is taken as it stands.
  const BwfMetadata m =
      parseAll(waveFile({{"fmt ", fmtPayload(1, 2, 96000, 24, 6), {}},
                         {"iXML",
                          ixml("<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
                               "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"),
                          {}}}));
  EXPECT_EQ(m.timeReference, 1000u);
  EXPECT_EQ(m.startTimecode, "");  // no rate
}

TEST(BwfReader, ReferenceAtMidnightAndAtTwentyFourHours) {
  const auto speed = ixml("<TIMECODE_RATE>25</TIMECODE_RATE>");
  BwfMetadata m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("", 0), {}}, {"iXML", speed, {}}}));
  EXPECT_TRUE(m.timeReferenceValid);
  EXPECT_EQ(m.startTimecode, "00:00:00:00");
  m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("", 48000ull * 86400), {}}, {"iXML", speed, {}}}));
  EXPECT_FALSE(m.timeReferenceValid);
  EXPECT_EQ(m.timeReference, 48000ull * 86400);
  EXPECT_EQ(m.startTimecode, "");
}

TEST(BwfReader, RecorderIdentity) {
  auto reference = bextPayload("", 0);
  const std::string ref = "XYZ123";
  std::copy(ref.begin(), ref.end(), reference.begin() + 288);
  const struct {
    std::vector<WaveChunk> chunks;
    std::string recorder;
  } cases[] = {
      {{{"bext", bextPayload("REC-1", 0), {}},
        {"iXML", ixml("", "<MANUFACTURER>Acme</MANUFACTURER><MODEL>REC-1</MODEL>"), {}}},
       "REC-1; Acme"},
      {{{"bext", reference, {}}}, "ref XYZ123"},
      {{{"bext", bextPayload("", 0), {}}}, ""},
  };
  for (const auto& c : cases) {
    std::vector<WaveChunk> chunks{{"fmt ", kFmt48k, {}}};
    chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
    EXPECT_EQ(parseAll(waveFile(chunks)).recorder, c.recorder);
  }
}

TEST(BwfReader, BextFields) {
  auto v2 = bextPayload("REC", 12345, 2, 700);
  const std::string desc = "  Take 1";
  std::copy(desc.begin(), desc.end(), v2.begin());
  v2[288] = 'A', v2[289] = 0x07, v2[290] = 'B';
  v2[320] = 0xC3, v2[321] = 0xA9;  // UTF-8 passes unchanged
  v2[348] = 0xAB;
  v2[412] = 0x04, v2[413] = 0xF7;  // -2300
  v2[414] = 0xFF, v2[415] = 0x7F;  // 0x7FFF: absent
  const std::string history = "A=PCM,F=48000\r\n";
  std::copy(history.begin(), history.end(), v2.begin() + 602);

  const BwfMetadata m = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", v2, {}}}));
  ASSERT_TRUE(m.bext);
  EXPECT_TRUE(m.warnings.empty());
  EXPECT_EQ(m.bext->description, "Take 1");
  EXPECT_EQ(m.bext->originator, "REC");
  EXPECT_EQ(m.bext->originatorReference, "A B");
  EXPECT_EQ(m.bext->originationDate, "\xC3\xA9");
  EXPECT_EQ(m.bext->timeReference, 12345u);
  EXPECT_EQ(m.bext->version, 2);
  EXPECT_EQ(m.bext->umid, "ab" + std::string(126, '0'));
  EXPECT_EQ(m.bext->loudnessValue, -23.0);
  EXPECT_FALSE(m.bext->loudnessRange);
  EXPECT_EQ(m.bext->maxTruePeakLevel, 0.0);
  EXPECT_EQ(m.bext->codingHistory, "A=PCM,F=48000");

  // Version 1 at 602 bytes: no loudness, no history; 400 bytes: read without the UMID.
  const BwfMetadata v1 = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("X", 1, 1, 602), {}}}));
  ASSERT_TRUE(v1.bext);
  EXPECT_TRUE(v1.warnings.empty());
  EXPECT_FALSE(v1.bext->loudnessValue);
  EXPECT_EQ(v1.bext->umid, "");
  const BwfMetadata shortOne = parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("X", 9, 1, 400), {}}}));
  ASSERT_TRUE(shortOne.bext);
  EXPECT_EQ(shortOne.bext->timeReference, 9u);
  EXPECT_FALSE(parseAll(waveFile({{"fmt ", kFmt48k, {}}, {"bext", bextPayload("X", 9, 1, 300), {}}})).bext);
}

TEST(BwfReader, ChunkWalk) {
  // Odd sizes are padded; ids show unprintable bytes as "?"; extensible float resolves to 3.
  const BwfMetadata m = parseAll(waveFile({{"fmt ", fmtPayload(0xFFFE, 2, 48000, 32, 8, 3), {}},
                                           {std::string("ab\x01"
                                                        "c",
                                                        4),
                                            {1, 2, 3},
                                            {}},
                                           {"data", std::vector<uint8_t>(8, 0), {}}}));
  EXPECT_EQ(m.chunks, (std::vector<std::string>{"fmt ", "ab?c", "data"}));
  EXPECT_EQ(m.formatTag, 0xFFFE);
  EXPECT_EQ(m.sampleFormat, 3);
  EXPECT_EQ(m.dataOffset, 12u + 48 + 12 + 8);

  std::vector<WaveChunk> many(10000, WaveChunk{"junk", {0}, {}});
  EXPECT_EQ(parseAll(waveFile(many)).chunks.size(), 9999u);
}

TEST(BwfReader, HeadOfLongerFile) {
  auto w = waveFile({{"fmt ", kFmt48k, {}},
                     {"LIST", std::vector<uint8_t>(100, 1), {}},
                     {"data", std::vector<uint8_t>(200000, 0), {}}});
  const BwfMetadata whole = parseAll(w);
  const BwfMetadata head = BwfReader::parse(w.bytes.data(), 65536, w.size());
  EXPECT_EQ(head.chunks, whole.chunks);
  EXPECT_TRUE(head.warnings.empty());
  EXPECT_EQ(head.dataSize, 200000u);
}

TEST(BwfReader, SparseRf64ReadsOnlyItsHeaders) {
  test::TempDir dir;
  const auto path = dir.path() / "long.wav";
  const uint64_t dataBytes = 6'000'000'000;
  test::ByteWriter ds64;
  ds64.le64(dataBytes + 72).le64(dataBytes).le64(dataBytes / 6).le32(0);
  test::ByteWriter w =
      waveFile({{"ds64", ds64.bytes, {}}, {"fmt ", fmtPayload(1, 2, 48000, 24, 6), {}}}, "RF64", 0xFFFFFFFF);
  w.str("data").le32(0xFFFFFFFF);
  w.writeTo(path);
  std::filesystem::resize_file(path, w.size() + dataBytes);  // sparse: no disk blocks

  const uint64_t before = test::bytesReadByProcess();
  const BwfMetadata m = BwfReader::read(path);
  const uint64_t read = test::bytesReadByProcess() - before;
  EXPECT_EQ(m.form, "RF64");
  EXPECT_EQ(m.dataSize, dataBytes);
  EXPECT_EQ(m.dataOffset, w.size());
  EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
  EXPECT_LT(read, 4096u);

  // BW64 is the same layout under another name.
  std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
  patch.write("BW64", 4);
  patch.close();
  EXPECT_EQ(BwfReader::read(path).dataSize, dataBytes);
}

TEST(BwfReader, LogsOneLinePerFileWithWarnings) {
  test::TempDir dir;
  const auto path = dir.path() / "short.wav";
  waveFile({{"fmt ", std::vector<uint8_t>(10, 0), {}}}).writeTo(path);
  std::vector<std::string> lines;
  Logger::instance().addSink([&](LogLevel level, std::string_view component, std::string_view message) {
    if (level == LogLevel::WARN && component == "media") lines.emplace_back(message);
  });
  (void)BwfReader::read(path);
  Logger::instance().clearSinks();
  EXPECT_EQ(lines, std::vector<std::string>{"BWF short.wav: 2 warning(s), first: fmt chunk too short"});
}

// "File Name" → "Start TC" from the recorder maker's sound report (CR line ends, quoted fields).
std::map<std::string, std::string> soundReportStartTimecodes(const std::filesystem::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, std::string> result;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(text, line, '\r')) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
      if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        fields.emplace_back();
      else if (c != '\n')
        fields.back() += c;
    }
    if (fields[0] == "File Name")
      header = fields;
    else if (!header.empty())
      for (size_t i = 0; i < std::min(header.size(), fields.size()); ++i)
        if (header[i] == "Start TC") result[fields[0]] = fields[i];
  }
  return result;
}

TEST(BwfReader, RealRecordingsAgreeWithTheSoundReport) {
  QVL_REQUIRE_REALDATA("wave");
  const auto dir = test::realdata("wave");
  const auto expected = soundReportStartTimecodes(dir / "WaveAgentSoundReport.csv");
  ASSERT_FALSE(expected.empty());
  int files = 0, compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".wav") continue;
    ++files;
    const BwfMetadata m = BwfReader::read(entry.path());
    EXPECT_TRUE(m.isWave) << entry.path();
    EXPECT_EQ(m.sampleFormat, 1) << entry.path();
    EXPECT_TRUE(m.timeReferenceValid) << entry.path();
    EXPECT_GT(m.dataSize, 0u) << entry.path();
    const auto listed = expected.find(entry.path().filename().string());
    if (listed == expected.end()) continue;
    ++compared;
    EXPECT_EQ(m.startTimecode, listed->second) << entry.path();
  }
  EXPECT_GE(files, 6);
  EXPECT_GE(compared, 2);
}

// The RF64 recording is kept compressed; its first 64 KiB are walked against its real size.
TEST(BwfReader, RealRf64Head) {
  QVL_REQUIRE_REALDATA("wave");
  const auto gz = test::realdata("wave") / "rf64" / "Testfile_SEQ_RF64_Big.wav.gz";
  if (!std::filesystem::exists(gz)) GTEST_SKIP() << "no RF64 recording";
  std::ifstream trailer(gz, std::ios::binary | std::ios::ate);
  trailer.seekg(-4, std::ios::end);
  uint8_t isize[4] = {};
  trailer.read(reinterpret_cast<char*>(isize), 4);  // gzip: uncompressed size mod 2^32
  const uint64_t fileSize = isize[0] | isize[1] << 8 | isize[2] << 16 | uint64_t{isize[3]} << 24;

  std::vector<uint8_t> head(65536);
  FILE* pipe = popen(("gzip -dc '" + gz.string() + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  const size_t got = std::fread(head.data(), 1, head.size(), pipe);
  pclose(pipe);
  ASSERT_EQ(got, head.size());

  const BwfMetadata m = BwfReader::parse(head.data(), head.size(), fileSize);
  EXPECT_TRUE(m.isWave);
  EXPECT_EQ(m.form, "RF64");
  EXPECT_EQ(m.chunks, (std::vector<std::string>{"ds64", "fmt ", "data"}));
  EXPECT_EQ(m.dataOffset, 80u);
  EXPECT_EQ(m.dataSize, 0x8F05435Eu);  // the ds64 data size
  EXPECT_EQ(m.sampleRate, 96000);
  EXPECT_TRUE(m.warnings.empty());
}

}  // namespace
}  // namespace qvl::media
