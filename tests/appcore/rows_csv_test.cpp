/*
 * Compares the whole text that rowsCsv returns with literals, so a change in column order,
 * quoting, line ends or the repair of bytes fails here.
 */
#include "appcore/rows_csv.h"

#include <gtest/gtest.h>

namespace qvl::appcore {
namespace {

constexpr const char* kHeader = "file,track,decision,position,duration,alternative,precision,note\n";

TEST(RowsCsv, HeaderAloneWithoutRows) { EXPECT_EQ(rowsCsv({}), kHeader); }

TEST(RowsCsv, EveryFieldQuotedQuotesDoubled) {
  ResultRow row;
  row.fileName = "C0001.MP4";
  row.camera = "V1";
  row.decision = "placed";
  row.position = "00:01:02:03";
  row.duration = "00:00:30:00";
  row.note = "said \"hello\", then left";
  // Neither the path nor the category has a column; they are filled so that their text leaking
  // into the output would break the comparison.
  row.path = "/not/written";
  row.category = "ok";
  ResultRow other;
  other.fileName = "two\nlines\r.mov";
  other.decision = "group:2";
  other.alternative = "00:00:01:00";
  EXPECT_EQ(rowsCsv({row, other}), std::string(kHeader) +
                                       "\"C0001.MP4\",\"V1\",\"placed\",\"00:01:02:03\",\"00:00:30:00\",\"\",\"\","
                                       "\"said \"\"hello\"\", then left\"\n"
                                       "\"two\nlines\r.mov\",\"\",\"group:2\",\"\",\"\",\"00:00:01:00\",\"\",\"\"\n");
}

TEST(RowsCsv, BrokenBytesAndNulBecomeReplacementCharacters) {
  ResultRow row;
  // The NUL is added as a char because a literal would end there; FF, FE and NUL give one U+FFFD
  // apiece, three in a row.
  row.fileName = std::string("bad\xFF\xFE") + '\0' + "name \xD0\x9A.mov";  // a valid Cyrillic letter stays
  row.camera = std::string("V\xC3", 2);                                    // cut short
  EXPECT_EQ(rowsCsv({row}), std::string(kHeader) +
                                "\"bad\uFFFD\uFFFD\uFFFDname \u041A.mov\",\"V\uFFFD\",\"\",\"\",\"\",\"\",\"\",\"\"\n");
}

}  // namespace
}  // namespace qvl::appcore
