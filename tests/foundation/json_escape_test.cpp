#include "foundation/json_escape.h"
#include "foundation/utf8.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvl {
namespace {

// Every ASCII byte, control characters included, comes back unchanged through a JSON parser.
TEST(JsonEscape, EveryAsciiByteRoundTripsThroughAJsonParser) {
  for (const TabAndReturn form : {TabAndReturn::letters, TabAndReturn::hex}) {
    for (int byte = 0; byte < 0x80; ++byte) {
      const std::string text = std::string("a") + static_cast<char>(byte) + "b";
      const std::string escaped = jsonEscape(text, form);
      for (const char c : escaped) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << byte;
      EXPECT_EQ(nlohmann::json::parse("\"" + escaped + "\"").get<std::string>(), text) << byte;
    }
  }
}

TEST(JsonEscape, ShortFormsForTheCommonControls) {
  EXPECT_EQ(jsonEscape("a\tb\"c\\d\x01"
                       "e\n\r"),
            "a\\tb\\\"c\\\\d\\u0001e\\n\\r");
  EXPECT_EQ(jsonEscape(std::string("\x1f\x7f\0", 3)), std::string("\\u001f\x7f\\u0000"));
  // The hexadecimal form keeps only the line feed's short form.
  EXPECT_EQ(jsonEscape("a\tb\"c\\d\001e\n\r", TabAndReturn::hex), "a\\u0009b\\\"c\\\\d\\u0001e\\n\\u000d");
}

// Valid UTF-8 passes; every maximal invalid part becomes one U+FFFD (the standard's own
// example is the first row). None of these needs a JSON escape, so the plain repair agrees.
TEST(JsonEscape, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"Kamera \xc3\xa9t\xc3\xa9 \xE2\x82\xAC \xF0\x9F\x8E\xA5",
       "Kamera \xc3\xa9t\xc3\xa9 \xE2\x82\xAC \xF0\x9F\x8E\xA5"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xE0\x80\xAF", r + r + r},          // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\xFF", r + r},                  // never a lead byte
      {"x\xE2\x82", "x" + r},               // cut at the end
      {"\xC3", r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonEscape(c.in), c.out) << c.in;
    EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
    EXPECT_TRUE(nlohmann::json::accept("\"" + jsonEscape(c.in) + "\"")) << c.in;
  }
}

}  // namespace
}  // namespace qvl
