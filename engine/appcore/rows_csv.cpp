#include "appcore/rows_csv.h"

#include "appcore/text_edit.h"
#include "foundation/csv_field.h"
#include "foundation/utf8.h"

namespace qvl::appcore {
namespace {

// The report is UTF-8 text, whatever bytes a file name holds: a broken sequence, and a NUL byte no
// text tool takes, become U+FFFD.
std::string quoted(const std::string& text) {
  std::string field = validUtf8(text);
  replaceAll(field, std::string(1, '\0'), "\xEF\xBF\xBD");
  return csvQuoted(field);
}

}  // namespace

std::string rowsCsv(const std::vector<ResultRow>& rows) {
  std::string text = "file,track,decision,position,duration,alternative,precision,note\n";
  for (const ResultRow& row : rows) {
    for (const std::string* field :
         {&row.fileName, &row.camera, &row.decision, &row.position, &row.duration, &row.alternative, &row.precision}) {
      text += quoted(*field);
      text += ',';
    }
    text += quoted(row.note);
    text += '\n';
  }
  return text;
}

}  // namespace qvl::appcore
