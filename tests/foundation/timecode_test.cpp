#include "foundation/timecode.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvl {
namespace {

struct FormatCase {
  int64_t frames;
  int fps;
  bool drop;
  const char* expected;
};

TEST(Timecode, FormatTimecode) {
  const int64_t tenDropMinutes = 30 * 600 - 9 * 2;
  const FormatCase cases[] = {
      {1800, 30, true, "00:01:00;02"},
      {1799, 30, true, "00:00:59;29"},
      {tenDropMinutes, 30, true, "00:10:00;00"},
      {60 * 600 - 9 * 4, 60, true, "00:10:00;00"},
      {3600, 60, true, "00:01:00;04"},
      {90000, 25, false, "01:00:00:00"},
      {100, 25, true, "00:00:04;00"},  // drop flag at 25: separator only
      {24 * 3600 * 25, 25, false, "00:00:00:00"},
      {-1, 25, false, ""},
      {10, 0, false, ""},
      {INT64_MAX, 30, true, "22:22:15;29"},  // no overflow near the top of the range
  };
  for (const FormatCase& c : cases) EXPECT_EQ(formatTimecode(c.frames, c.fps, c.drop), c.expected) << c.frames;
}

TEST(Timecode, FramesFromSamples) {
  EXPECT_EQ(framesFromSamples(48000, 48000, Rational(30000, 1001)), 29);
  EXPECT_EQ(framesFromSamples(int64_t{1000} * 48000 * 1001 / 30000, 48000, Rational(30000, 1001)), 1000);
  EXPECT_EQ(framesFromSamples(-1, 48000, Rational(25, 1)), 0);
  EXPECT_EQ(framesFromSamples(100, 0, Rational(25, 1)), 0);
  EXPECT_EQ(framesFromSamples(100, 48000, Rational(25, 0)), 0);
}

TEST(Timecode, TimecodeFromSamples) {
  EXPECT_EQ(timecodeFromSamples(int64_t{3600} * 48000, 48000, {Rational(25, 1), false}), "01:00:00:00");
  EXPECT_EQ(timecodeFromSamples(int64_t{3600} * 48000, 48000, {Rational(0, 1), false}), "");
  EXPECT_EQ(timecodeFromSamples(int64_t{3600} * 48000, 48000, {Rational(25, 1), true}), "");
  EXPECT_EQ(timecodeFromSamples(int64_t{3600} * 48000, 48000, {Rational(4294967321, 1), false}), "");
  // The frame count is taken at the exact rate, the label at the nominal one.
  EXPECT_EQ(timecodeFromSamples(int64_t{3600} * 48000, 48000, {Rational(30000, 1001), true}), "01:00:00;00");
}

struct ParseCase {
  const char* rate;
  const char* drop;
  bool ok;
  Rational expectedRate;
  bool expectedDrop;
};

TEST(Timecode, ParseRate) {
  const ParseCase cases[] = {
      {" 29.97 ", "DF", true, {30000, 1001}, true},
      {"30000/1001", "", true, {30000, 1001}, false},
      {"30 / 1", "1", true, {30, 1}, true},
      {"30", "DROP", true, {30, 1}, false},
      {"23.976", "", true, {24000, 1001}, false},
      {"23.98", "", true, {24000, 1001}, false},
      {"59.94", "df", true, {60000, 1001}, true},
      {"119.88", "", true, {120000, 1001}, false},
      {"\t25\r\n", " ", true, {25, 1}, false},
      {"25", "drop", false, {}, false},
      {"24.5", "", false, {}, false},
      {"25.1", "", false, {}, false},
      {"0", "", false, {}, false},
      {"150", "", false, {}, false},
      {"", "", false, {}, false},
      {"abc", "", false, {}, false},
      {"/1001", "", false, {}, false},
      {"30000/", "", false, {}, false},
      {"30000/1001/2", "", false, {}, false},
      {"-25/1", "", false, {}, false},
      {"+25/1", "", false, {}, false},
      {"99999999999999999999/1", "", false, {}, false},
      {"4294967321/1", "", false, {}, false},  // 2^32 + 25 fps: no frame rate, not 25
  };
  for (const ParseCase& c : cases) {
    const auto parsed = TimecodeRate::parse(c.rate, c.drop);
    ASSERT_EQ(parsed.has_value(), c.ok) << "'" << c.rate << "' '" << c.drop << "'";
    if (!c.ok) continue;
    EXPECT_EQ(parsed->rate, c.expectedRate) << c.rate;
    EXPECT_EQ(parsed->drop, c.expectedDrop) << c.rate;
  }
}

TEST(Timecode, NominalFpsAndValidity) {
  EXPECT_EQ((TimecodeRate{Rational(30000, 1001), false}).nominalFps(), 30);
  EXPECT_EQ((TimecodeRate{Rational(24000, 1001), false}).nominalFps(), 24);
  EXPECT_EQ((TimecodeRate{Rational(-25, 1), false}).nominalFps(), 0);
  EXPECT_EQ((TimecodeRate{Rational(4294967321, 1), false}).nominalFps(), 0);
  EXPECT_TRUE((TimecodeRate{Rational(60000, 1001), true}).valid());
  EXPECT_FALSE((TimecodeRate{Rational(24, 1), true}).valid());
  EXPECT_FALSE((TimecodeRate{Rational(121, 1), false}).valid());
}

struct SecondsCase {
  const char* text;
  Rational fps;
  std::optional<Rational> expected;
};

TEST(Timecode, TimecodeToSeconds) {
  const Rational ntsc30(30000, 1001), ntsc60(60000, 1001), pal(25, 1);
  const SecondsCase cases[] = {
      {"01:00:00;00", ntsc30, Rational(8999991, 2500)},  // 107892 frames
      {"00:10:00;00", ntsc30, Rational(2999997, 5000)},  // 17982 frames: no drop in a tenth minute
      {"00:01:00;02", ntsc30, Rational(3003, 50)},       // 1800 frames: the first label after the drop
      {"00:10:00.00", ntsc60, Rational(2999997, 5000)},  // 35964 frames, '.' drops as ';'
      {"01:00:00:00", ntsc30, Rational(3603600, 1000)},  // ':' counts plainly at a drop rate
      {"10:00:00:00", pal, Rational(36000, 1)},
      {"10:00:00,00", pal, Rational(36000, 1)},
      // Drop-frame labels exist only at the NTSC rates: elsewhere ';' and '.' read plainly.
      {"10:00:00;00", pal, Rational(36000, 1)},
      {"00:01:00;00", pal, Rational(60, 1)},
      {"00:01:00.00", Rational(24000, 1001), Rational(3003, 50)},
      {" 01:00:00:10 trailing text", pal, Rational(18002, 5)},
      {"01:00:00 05", pal, Rational(18001, 5)},  // any one character separates the frames
      {"00:00:-1:00", pal, Rational(-1, 1)},     // out-of-range fields enter the arithmetic
      {"00:00:00:30", pal, Rational(6, 5)},
      {"01:00:00", pal, std::nullopt},
      {"01:00:00:", pal, std::nullopt},
      {"01 :00:00:00", pal, std::nullopt},
      {"", pal, std::nullopt},
      {"01:00:00:00", Rational(0, 1), std::nullopt},
      {"01:00:00:00", Rational(25, 0), std::nullopt},
      {"01:00:00:00", Rational(-25, 1), std::nullopt},
      {"99999999999:00:00:00", pal, std::nullopt},                    // beyond the int range of a field
      {"2147483647:00:00:00", Rational(1, INT64_MAX), std::nullopt},  // seconds beyond 64 bits
  };
  for (const SecondsCase& c : cases) {
    const auto seconds = timecodeToSeconds(c.text, c.fps);
    ASSERT_EQ(seconds.has_value(), c.expected.has_value()) << "'" << c.text << "' " << c.fps.toString();
    if (c.expected) EXPECT_EQ(*seconds, *c.expected) << "'" << c.text << "' " << c.fps.toString();
  }
}

// 14:00:00 is 1512000 frames at a nominal 30; drop-frame skips 2 labels in each of its 840
// minutes but the 84 tenth ones, 1510488 frames of 1001/30000 s: 50399.9496 s. A drop-frame
// label keeps that meaning at a rate a time scale rounds (2997/100), a rate measured over a
// file with a frame missing (4250/143) and a plain 30; a non-drop label counts frames of the
// given rate; at 25 ';' is only a separator.
TEST(Timecode, TimecodeToSecondsByRateAndSeparator) {
  const Rational dropFrame(int64_t{1510488} * 1001, 30000);
  const struct {
    Rational fps;
    Rational drop;     // 14:00:00;00
    Rational nonDrop;  // 14:00:00:00
  } cases[] = {
      {Rational(30000, 1001), dropFrame, Rational(int64_t{1512000} * 1001, 30000)},
      {Rational(2997, 100), dropFrame, Rational(int64_t{1512000} * 100, 2997)},
      {Rational(4250, 143), dropFrame, Rational(int64_t{1512000} * 143, 4250)},
      {Rational(30, 1), dropFrame, Rational(50400, 1)},
      {Rational(25, 1), Rational(50400, 1), Rational(50400, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timecodeToSeconds("14:00:00;00", c.fps), c.drop) << c.fps.toString();
    EXPECT_EQ(timecodeToSeconds("14:00:00:00", c.fps), c.nonDrop) << c.fps.toString();
  }
}

}  // namespace
}  // namespace qvl
