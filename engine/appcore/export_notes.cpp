#include "appcore/export_notes.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "appcore/line_pattern.h"
#include "appcore/text_table.h"

namespace qvl::appcore {
namespace {

struct Rule {
  std::vector<Piece> pieces;
  const char* key;
};

// "^(\S+) aligned to (\S+): ([+-][0-9.]+) s, (.+)$" and the others of the table, in their order.
const std::vector<Rule>& topRules() {
  static const std::vector<Rule> rules = {
      {{kWord, lit(" aligned to "), kWord, lit(": "), kNumber, lit(" s ("), kDigits, lit(" of "), kDigits,
        lit(" shared clips agree)")},
       "n_aligned"},
      {{kWord, lit(" aligned to "), kWord, lit(": "), kNumber, lit(" s, "), kAny}, "n_aligned_how"},
      {{kAny, lit(": overlaps the previous clip of '"), kAny, lit("' — not placed (check its synchronisation)")},
       "n_overlap_skip"},
      {{kAny, lit(": overlaps another clip of angle '"), kAny, lit("' — moved to '"), kAny, lit("'")},
       "n_overlap_moved"},
      {{kWord, lit(" not exported: could not be aligned to "), kWord, lit(" "), kRest}, "n_not_aligned"},
      {{kDigits, lit(" unsynchronised clip(s) put at the end and marked")}, "n_parked"},
      {{kWord, lit(": device file "), kAny, lit(" not exported (no placed clip overlaps it)")}, "n_file_not_exported"},
  };
  return rules;
}

const std::vector<Rule>& howRules() {
  static const std::vector<Rule> rules = {
      {{lit("by sound via "), kWord, lit(" ("), kDigits, lit(" of "), kDigits, lit(" shared clips agree)")}, "how_sound"},
      {{lit("by the cameras' clocks via "), kWord, lit(" ("), kDigits, lit(" camera(s) agree)")}, "how_clocks"},
      {{lit("by recording time via "), kWord}, "how_rectime"},
  };
  return rules;
}

constexpr std::pair<std::string_view, const char*> kHowBeginnings[] = {
    {"before the other takes, by the cameras' file order", "how_before"},
    {"after the other takes, by the cameras' file order", "how_after"},
    {"after the other takes: no shared clip", "how_after_check"},
};

std::string translateHow(const std::string& how) {
  for (const Rule& rule : howRules())
    if (auto captures = matchLine(how, rule.pieces)) return arg(tr(rule.key), *captures);
  for (const auto& [beginning, key] : kHowBeginnings)
    if (std::string_view(how).substr(0, beginning.size()) == beginning) return tr(key);
  return how;
}

}  // namespace

std::string translateExportNote(const std::string& line) {
  for (const Rule& rule : topRules()) {
    std::optional<std::vector<std::string>> captures = matchLine(line, rule.pieces);
    if (!captures) continue;
    if (std::string_view(rule.key) == "n_aligned_how") (*captures)[3] = translateHow((*captures)[3]);
    return arg(tr(rule.key), *captures);
  }
  return line;
}

}  // namespace qvl::appcore
