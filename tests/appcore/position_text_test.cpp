/*
 * Checks both directions between a position in seconds and the text shown for it. Exact tables fix
 * what each of the three formats shows and which typed texts are accepted, and a last test sends
 * shown texts back through the parser. The format and frame rate come from settings that a small
 * helper changes before each call, so every case states its own.
 */
#include "appcore/position_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

// The helper text() writes format and rate into the shared settings and then formats, so a call
// leaves its values behind for the next one; passing both each time keeps cases independent.
class PositionTextTest : public ::testing::Test {
 protected:
  void TearDown() override { setLanguage("en"); }
  test::TempDir temp;
  // Must stay below temp: members are initialised in the order they are declared, and this one
  // reads temp's path.
  Settings settings{temp.path(), {}};

  std::string text(double seconds, const std::string& format, double fps = 25.0) {
    settings.values.positionFormat = format;
    settings.values.defaultFps = fps;
    return positionText(seconds, settings);
  }
};

TEST_F(PositionTextTest, Formats) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    std::string format;
    double fps;
    std::string text;
  };
  // Time and seconds round to the millisecond, and the carry runs through: 3599.9996 becomes
  // 1:00:00.000. Timecode cuts instead: 1.5 s at 25 fps is 37.5 frames, shown as 1 s and 12
  // frames, and 0.5 s at 29.97 is 14.985, shown as 14. A rate of 0 gives the same text as 25. The
  // limit is 1e9 s, which is 277777:46:40. The minus is the typographic sign, kept for −0.0004 but
  // not for −0.0.
  const Case cases[] = {
      {5.25, "time", 25, "0:05.250"},
      {3723.004, "time", 25, "1:02:03.004"},
      {3599.9996, "time", 25, "1:00:00.000"},
      {59.9994, "time", 25, "0:59.999"},
      {-1.5, "time", 25, "−0:01.500"},
      {-0.0004, "time", 25, "−0:00.000"},
      {-0.0, "time", 25, "0:00.000"},
      {1.5, "no such format", 25, "0:01.500"},
      {1.5, "timecode", 25, "00:00:01:12"},
      {1.5, "timecode", 0, "00:00:01:12"},
      {0.5, "timecode", 29.97, "00:00:00:14"},
      {-1.5, "timecode", 25, "−00:00:01:12"},
      {90000.0, "timecode", 25, "25:00:00:00"},  // hours do not wrap at 24
      {12.3456, "seconds", 25, "+12.346"},
      {-0.5, "seconds", 25, "−0.500"},
      {0.0, "seconds", 25, "+0.000"},
      // Values no clip has are clamped, never undefined.
      {std::nan(""), "time", 25, "0:00.000"},
      {inf, "time", 25, "277777:46:40.000"},
      {-1e300, "seconds", 25, "−1000000000.000"},
      {inf, "timecode", std::numeric_limits<double>::quiet_NaN(), "277777:46:40:00"},
      {0.5, "timecode", 3e54, "00:00:00:12"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.seconds, c.format, c.fps), c.text) << c.seconds << " " << c.format;
  EXPECT_EQ(absSecondsText(59.9996), "1:00.000");
  EXPECT_EQ(absSecondsText(-3723.004), "1:02:03.004");
}

TEST_F(PositionTextTest, Parsing) {
  // A comma serves as decimal point, both minus signs work, and blanks around the text are
  // ignored. The last field may pass 59: "1:75" is 60 + 75 = 135. It may also have an exponent:
  // "1:1e+1" is 60 + 10 = 70.
  const std::pair<std::string, double> accepted[] = {
      {"12.5", 12.5},     {"+12,5", 12.5},     {"1:02:03.456", 3723.456}, {"−0:05.250", -5.25},
      {" \t90 \n", 90.0}, {"1:75", 135.0},     {"-1:00", -60.0},          {"5.", 5.0},
      {".5", 0.5},        {"1000000000", 1e9}, {"1e3", 1000.0},           {"1.5E1", 15.0},
      {"2e-1", 0.2},      {"1:1e+1", 70.0},
  };
  for (const auto& [typed, value] : accepted) {
    double seconds = -7.0;
    EXPECT_TRUE(parsePosition(typed, seconds)) << typed;
    EXPECT_DOUBLE_EQ(seconds, value) << typed;
  }
  // The limit itself, 1000000000, is accepted above, and half a second more is refused here.
  // Hexadecimal, "nan", "inf", doubled signs, empty fields and non-ASCII digits are refused as
  // well.
  const std::string rejected[] = {"",      "   ", "1:2:3:4", "1::2",         "1:-2", "12s",
                                  "1.2.3", "nan", "inf",     "1e400",        "0x10", "1e",
                                  "--5",   "-",   "e3",      "1e+",          "INF",  "0x1p3",
                                  "+-5",   ":",   "1:",      "1000000000.5", "٣",    std::string(400, '9')};
  for (const std::string& typed : rejected) {
    // The odd start value shows that a refused text leaves the caller's number untouched.
    double seconds = -7.0;
    EXPECT_FALSE(parsePosition(typed, seconds)) << typed;
    EXPECT_EQ(seconds, -7.0) << typed;
  }
}

// What the time and seconds forms show reads back to the millisecond; the timecode form does not.
TEST_F(PositionTextTest, ShownTextsReadBack) {
  for (double value : {0.0, 5.25, -1.5, 59.9994, 3723.004, 86399.999, -4000.123}) {
    for (const char* format : {"time", "seconds"}) {
      double seconds = 0.0;
      ASSERT_TRUE(parsePosition(text(value, format), seconds)) << text(value, format);
      // Half a millisecond is the most that rounding to three decimals can lose: 59.9994 is shown
      // as 0:59.999 and comes back 0.0004 lower.
      EXPECT_NEAR(seconds, value, 0.0005) << text(value, format);
    }
    double unchanged = 0.0;
    // Timecode has four fields, and the parser refuses more than three, just as it refuses
    // "1:2:3:4".
    EXPECT_FALSE(parsePosition(text(value, "timecode"), unchanged)) << text(value, "timecode");
  }
}

}  // namespace
}  // namespace qvl::appcore
