/*
 * Checks sound from the bytes of a wave file to the end of playback. The click is compared with
 * fixed numbers and then serves as the valid file for the playback tests. Those use a fake
 * platform that records what was started, stopped or handed to the default application, and the
 * test itself decides when playing ends. That end reaches onStop through the event loop, so
 * settle() has to run before it can be seen. The reader is fed files built in memory, each bent in
 * one way.
 */
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "core/sounds.h"
#include "core/wave_file.h"
#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

// Samples start after the 44 header bytes, low byte first: sample 1 is bytes 46 and 47. The cast
// brings back negative values. The index is not checked, so i must stay below (size - 44) / 2.
int16_t sampleAt(const std::vector<uint8_t>& wave, size_t i) {
  return static_cast<int16_t>(wave[44 + 2 * i] | (wave[45 + 2 * i] << 8));
}

// 1440 mono 16-bit samples make 2880 bytes, 30 ms at 48000 Hz, and the header adds 44 for 2924.
// The header's sizes follow: 0x0b64 is 2916, the file without its first 8 bytes, and 0x0b40 is the
// 2880 of data.
TEST(Player, TheClickHasItsHeaderSizeAndSamples) {
  const std::vector<uint8_t>& wave = clickWave();
  ASSERT_EQ(wave.size(), 2924u);
  const uint8_t header[44] = {'R',  'I', 'F', 'F', 0x64, 0x0b, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                              ' ',  16,  0,   0,   0,    1,    0,   1,   0,   0x80, 0xbb, 0,    0,   0x00, 0x77,
                              0x01, 0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x40, 0x0b, 0,   0};
  EXPECT_EQ(std::memcmp(wave.data(), header, 44), 0);
  const int16_t first[10] = {0, 36, 142, 302, 496, 697, 878, 1009, 1065, 1026};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(sampleAt(wave, i), first[i]) << i;
  int16_t lowest = 0, highest = 0;
  // The first ten samples fix the attack; the extremes over the whole click also catch a change of
  // level further on.
  for (size_t i = 0; i < 1440; ++i)
    lowest = std::min(lowest, sampleAt(wave, i)), highest = std::max(highest, sampleAt(wave, i));
  EXPECT_EQ(highest, 5816);
  EXPECT_EQ(lowest, -5599);
}

// Two clicks in a row start two sounds, so the second is not dropped while the first may still
// play. The output gets 2880 bytes: the samples without the header.
TEST(Player, ClicksPlayOnlyWhileEnabled) {
  FakePlatform platform;
  Player player(platform);
  player.setClickEnabled(false);
  player.click();
  EXPECT_TRUE(platform.started.empty());
  player.setClickEnabled(true);
  player.click();
  player.click();
  ASSERT_EQ(platform.started.size(), 2u);
  EXPECT_EQ(platform.started[0].pcm.size(), 2880u);
}

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the path is returned.
QString writeFile(const QTemporaryDir& dir, const char* name, const std::vector<uint8_t>& bytes) {
  const QString path = dir.filePath(name);
  std::ofstream(path.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Text instead of audio, an output that refuses the format and a missing file all end the same
// way: the file goes to the default application and onStop runs exactly once, inside play().
TEST(Player, AFileTheOutputCannotPlayGoesToTheDefaultApplicationAndEndsAtOnce) {
  QTemporaryDir dir;
  const QString notAudio = writeFile(dir, "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  const QString wave = writeFile(dir, "a.wav", clickWave());
  struct Case {
    QString file;
    bool outputCanPlay;
  } cases[] = {{notAudio, true}, {wave, false}, {dir.filePath("missing.wav"), true}};
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.outputsCanPlay = c.outputCanPlay;
    Player player(platform);
    int stops = 0;
    player.onStop = [&] { ++stops; };
    player.play(c.file);
    EXPECT_EQ(stops, 1) << "onStop must run before play returns: " << c.file.toStdString();
    EXPECT_EQ(platform.opened, QStringList{c.file});
  }
}

// Replacing a sound is not an end: onStop would make a listener believe that the new sound had
// finished. The settle() before the zero check gives a wrongly queued call the chance to show
// itself.
TEST(Player, ASecondPlayStopsTheFirstWithoutOnStopAndTheNaturalEndRunsIt) {
  QTemporaryDir dir;
  const QString wave = writeFile(dir, "a.wav", clickWave());
  FakePlatform platform;
  Player player(platform);
  int stops = 0;
  player.onStop = [&] { ++stops; };
  player.play(wave);
  player.play(wave);
  EXPECT_EQ(platform.started.size(), 2u);
  EXPECT_GE(platform.stops, 1);
  settle();
  EXPECT_EQ(stops, 0);
  platform.finishPlaying();
  EXPECT_EQ(stops, 0) << "onStop is queued to the main thread";
  settle();
  EXPECT_EQ(stops, 1);
}

// playing() names the audition as row and k, "3:1" for row 3 and k 1, and becomes empty when the
// output finishes. An empty path in the reply must leave nothing marked.
TEST(Player, TheBridgeMarksTheAuditionUntilItEnds) {
  QTemporaryDir dir;
  const QString wave = writeFile(dir, "clip_2.wav", clickWave());
  Harness h([&](FakeEngine& e) { e.reply("renderCandidate", {{"path", wave.toStdString()}}); });
  h.core->play(3, 1);
  EXPECT_EQ(h.engine->commands().back().args, (nlohmann::json{{"row", 3}, {"k", 1}}));
  EXPECT_EQ(h.core->playing(), "3:1");
  h.platform.finishPlaying();
  settle();
  EXPECT_EQ(h.core->playing(), "");

  h.engine->reply("renderCandidate", {{"path", ""}});  // the engine could not render it
  h.core->play(0, 0);
  EXPECT_EQ(h.core->playing(), "");
}

// Builds a RIFF file from its chunks, in the order given. Tags must be four characters, since
// their length is not checked. A riffSize other than zero replaces the true size in the header.
std::vector<uint8_t> riff(std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks, uint32_t riffSize = 0) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (auto& [tag, body] : chunks) {
    out.insert(out.end(), tag.begin(), tag.end());
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(n >> s));
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start at even offsets, and the padding byte is not counted in the chunk's size: a
    // 3-byte LIST says 3 but takes up 4.
    if (n & 1) out.push_back(0);
  }
  // The size leaves out the first 8 bytes and is known only now, so it is written over the four
  // zeros at offset 4.
  const uint32_t size = riffSize ? riffSize : static_cast<uint32_t>(out.size() - 8);
  for (int s = 0; s < 32; s += 8) out[4 + s / 8] = static_cast<uint8_t>(size >> s);
  return out;
}

// Makes the 16-byte body of a "fmt " chunk, low bytes first. Sample sizes round up to whole bytes:
// 16-bit stereo has a frame of 4 bytes and 192000 bytes per second at 48000 Hz, while 12-bit mono
// takes 2 bytes per frame.
std::vector<uint8_t> fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  std::vector<uint8_t> b;
  auto p16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto p32 = [&](uint32_t v) { p16(static_cast<uint16_t>(v)), p16(static_cast<uint16_t>(v >> 16)); };
  p16(tag), p16(channels), p32(rate), p32(rate * align), p16(align), p16(bits);
  return b;
}

// Each case states the size of the samples after reading, not in the file: six bytes of 24-bit
// audio are two samples, which widen to eight. A rejected file must come with an error text.
TEST(WaveReader, ReadsWhatTheOutputCanPlayAndRejectsTheRest) {
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t pcmBytes;
  } cases[] = {
      {"stereo 16-bit after an odd-sized chunk",
       riff({{"LIST", {1, 2, 3}}, {"fmt ", fmt(1, 2, 48000, 16)}, {"data", std::vector<uint8_t>(8)}}), true, 8},
      {"24-bit widened to 32", riff({{"fmt ", fmt(1, 1, 48000, 24)}, {"data", {1, 2, 3, 4, 5, 6}}}), true, 8},
      {"float", riff({{"fmt ", fmt(3, 1, 44100, 32)}, {"data", std::vector<uint8_t>(8)}}), true, 8},
      {"data cut short and a partial frame",
       [] {
         auto b = riff({{"fmt ", fmt(1, 2, 48000, 16)}, {"data", std::vector<uint8_t>(12)}});
         // Six of the 12 data bytes remain although the chunk still claims 12. With 4-byte frames
         // that is one whole frame; the two bytes left over are dropped.
         b.resize(b.size() - 6);
         return b;
       }(),
       true, 4},
      {"data before fmt", riff({{"data", std::vector<uint8_t>(4)}, {"fmt ", fmt(1, 1, 48000, 16)}}), true, 4},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
      {"no data", riff({{"fmt ", fmt(1, 1, 48000, 16)}}), false, 0},
      {"no fmt", riff({{"data", std::vector<uint8_t>(4)}}), false, 0},
      {"short fmt", riff({{"fmt ", std::vector<uint8_t>(10)}, {"data", std::vector<uint8_t>(4)}}), false, 0},
      {"zero channels", riff({{"fmt ", fmt(1, 0, 48000, 16)}, {"data", std::vector<uint8_t>(4)}}), false, 0},
      {"12-bit", riff({{"fmt ", fmt(1, 1, 48000, 12)}, {"data", std::vector<uint8_t>(4)}}), false, 0},
      {"empty data", riff({{"fmt ", fmt(1, 1, 48000, 16)}, {"data", {}}}), false, 0},
  };
  for (const Case& c : cases) {
    const WaveRead r = readWave(c.bytes);
    // Stops the test on a mismatch, because the next check reads r.audio.
    ASSERT_EQ(r.audio.has_value(), c.ok) << c.label << ": " << r.error;
    if (c.ok)
      EXPECT_EQ(r.audio->pcm.size(), c.pcmBytes) << c.label;
    else
      EXPECT_FALSE(r.error.empty()) << c.label;
  }
  const WaveRead wide = readWave(riff({{"fmt ", fmt(1, 1, 48000, 24)}, {"data", {1, 2, 3}}}));
  ASSERT_TRUE(wide.audio);
  // The added zero is the lowest byte, so 0x030201 becomes 0x03020100: sign and relative loudness
  // are kept.
  EXPECT_EQ(wide.audio->pcm, (std::vector<uint8_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace qvl::shell::test
