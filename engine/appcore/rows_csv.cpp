#include "appcore/rows_csv.h"

#include "appcore/text_edit.h"

namespace qvl::appcore {
namespace {

std::string quoted(std::string field) {
  replaceAll(field, "\"", "\"\"");
  return "\"" + field + "\"";
}

}  // namespace

std::string rowsCsv(const std::vector<ResultRow>& rows) {
  std::string text = "file,track,decision,position,duration,alternative,precision,note\n";
  for (const ResultRow& row : rows) {
    for (const std::string* field : {&row.fileName, &row.camera, &row.decision, &row.position, &row.duration,
                                     &row.alternative, &row.precision}) {
      text += quoted(*field);
      text += ',';
    }
    text += quoted(row.note);
    text += '\n';
  }
  return text;
}

}  // namespace qvl::appcore
