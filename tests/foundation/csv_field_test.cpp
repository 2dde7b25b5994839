#include "foundation/csv_field.h"

#include <string>

#include <gtest/gtest.h>

namespace qvl {
namespace {

// A field is quoted wherever a spreadsheet would otherwise split it: at a comma, a quote, a line
// feed or a bare carriage return. The always-quoted form only doubles the quotes inside.
TEST(CsvField, QuotedOnlyWhereARowWouldBreak) {
  const struct {
    std::string text, field, quoted;
  } cases[] = {
      {"plain", "plain", "\"plain\""},
      {"", "", "\"\""},
      {"a, b", "\"a, b\"", "\"a, b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\"", "\"carriage\rreturn\""},
      {"tab\there", "tab\there", "\"tab\there\""},
      {"caf\xc3\xa9", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csvField(c.text), c.field) << c.text;
    EXPECT_EQ(csvQuoted(c.text), c.quoted) << c.text;
  }
}

}  // namespace
}  // namespace qvl
