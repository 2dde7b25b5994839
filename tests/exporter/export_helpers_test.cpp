/*
 * Tables of inputs and exact results for the small conversions behind the export: seconds to
 * fractions, fractions to FCPXML time text and frame counts, paths to file URLs, and raw bytes to
 * XML text. The functions are tested one by one and share no state. Most rows sit on an edge, such
 * as a half sample, a negative time or a broken UTF-8 sequence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "exporter/export_time.h"
#include "exporter/file_url.h"
#include "exporter/xml_escape.h"

namespace qvl::exporter {
namespace {

TEST(ExportTime, ToRational) {
  struct Case {
    double seconds;
    int rate;
    Rational expected;
  };
  // The time is rounded to a whole number of samples and then reduced: 10.01 s at 48000 is 480480
  // samples, or 1001/100. Without the rounding, binary fractions would leak into the document as
  // huge denominators.
  const Case cases[] = {
      {0.5, 48000, Rational(1, 2)},
      {1.00001, 48000, Rational(1, 1)},  // 48000.48 samples
      {10.01, 48000, Rational(1001, 100)},
      {-0.25, 48000, Rational(-1, 4)},
      {0.5 / 48000, 48000, Rational(1, 48000)},  // half a sample rounds away from zero
      {-0.5 / 48000, 48000, Rational(-1, 48000)},
      {0.0, 25, Rational(0, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(toRational(c.seconds, c.rate), c.expected) << c.seconds << " @ " << c.rate;
}

TEST(ExportTime, FcpTime) {
  EXPECT_EQ(fcpTime(Rational(0, 1)), "0s");
  EXPECT_EQ(fcpTime(Rational(3600, 1)), "3600s");
  EXPECT_EQ(fcpTime(Rational(1, 25)), "1/25s");
  EXPECT_EQ(fcpTime(Rational(1001, 30000)), "1001/30000s");
  EXPECT_EQ(fcpTime(Rational(-2, 1)), "-2s");
  EXPECT_EQ(fcpTime(Rational(INT64_MAX, 1)), "9223372036854775807s");
}

// A hundredth of a second is a quarter of a frame, so the quotients are 0.25 and -0.25. Floor must
// go down to -1 for the negative one, where plain integer division would give 0; an exact multiple
// gives the same count both ways.
TEST(ExportTime, FloorAndCeilingOfQuotients) {
  const Rational fd(1, 25);
  EXPECT_EQ(floorDiv(Rational(1, 100), fd), 0);
  EXPECT_EQ(ceilDiv(Rational(1, 100), fd), 1);
  EXPECT_EQ(floorDiv(Rational(-1, 100), fd), -1);
  EXPECT_EQ(ceilDiv(Rational(-1, 100), fd), 0);
  EXPECT_EQ(floorDiv(Rational(2, 25), fd), 2);
  EXPECT_EQ(ceilDiv(Rational(2, 25), fd), 2);
  // Products beyond 64 bits stay exact.
  EXPECT_EQ(floorDiv(Rational(INT64_MAX, 3), Rational(INT64_MAX, 7)), 2);
}

TEST(FileUrl, PercentEncodesEverythingButTheUnreservedBytes) {
  EXPECT_EQ(fileUrl("/Volumes/Card 1/Clip#1.mov"), "file:///Volumes/Card%201/Clip%231.mov");
  EXPECT_EQ(fileUrl("/media/100%?/Caf\xC3\xA9 \xD0\x96.wav"), "file:///media/100%25%3F/Caf%C3%A9%20%D0%96.wav");
  // The slash and the colon stay as they are too. A percent sign in a name is always encoded, so a
  // path must not be passed in already encoded.
  EXPECT_EQ(fileUrl("/a/b&c=d+e'f(g)~h_i-j.k:l"), "file:///a/b%26c%3Dd%2Be%27f%28g%29~h_i-j.k:l");
  // Relative paths are taken against the current directory, dots left as they are.
  const std::string cwd = fileUrl(std::filesystem::current_path());
  EXPECT_EQ(fileUrl("./x.mov"), cwd + "/./x.mov");
}

TEST(XmlEscape, MakesAnyBytesSafeForXml) {
  struct Case {
    std::string in;
    std::string expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // Broken UTF-8 costs one U+FFFD per maximal valid beginning, and decoding resumes at the next
  // byte, so the A after a cut sequence survives. The row with a NUL passes its length, 7, because
  // a plain literal would end there.
  const Case cases[] = {
      {"Tom & Jerry <\"live\"> it's", "Tom &amp; Jerry &lt;&quot;live&quot;&gt; it's"},
      {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
      {std::string("x\x01y\x1Fz\0w", 7), "x" + fffd + "y" + fffd + "z" + fffd + "w"},
      {"\x7F\xC2\x80", "\x7F\xC2\x80"},  // DEL and C1 controls are XML characters
      {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAC", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAC"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},  // U+FFFE, U+FFFF
      {"a\xFF"
       "b",
       "a" + fffd + "b"},  // not a lead byte
      {"\xC3", fffd},      // truncated at the end
      {"\xE2\x80"
       "A",
       fffd + "A"},                                     // one maximal subpart
      {"\xC0\xAF", fffd + fffd},                        // overlong '/'
      {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong, rejected at the second byte
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x8E", fffd},                           // truncated four-byte sequence
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeXml(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace qvl::exporter
