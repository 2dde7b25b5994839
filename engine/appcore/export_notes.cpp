#include "appcore/export_notes.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "appcore/text_table.h"

namespace qvl::appcore {
namespace {

// Whole-line patterns of literal text and greedy groups, matched with the captures a backtracking
// regular-expression engine gives them, without recursing once per character: a group's candidate
// ends are only the places where the literal after it occurs, tried from the longest.
enum class Kind {
  literal,
  any,        // .+ (no line break)
  anyOrNone,  // .* (no line break), not captured
  word,       // \S+
  digits,     // \d+
  signedNumber,  // [+-][0-9.]+
};

struct Piece {
  Kind kind;
  std::string_view text;  // literal pieces only
};

Piece lit(std::string_view text) { return {Kind::literal, text}; }
constexpr Piece kAny{Kind::any, {}};
constexpr Piece kRest{Kind::anyOrNone, {}};
constexpr Piece kWord{Kind::word, {}};
constexpr Piece kDigits{Kind::digits, {}};
constexpr Piece kNumber{Kind::signedNumber, {}};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

class Matcher {
 public:
  Matcher(std::string_view line, const std::vector<Piece>& pieces)
      : line_(line), pieces_(pieces), tried_(pieces.size()) {}

  std::optional<std::vector<std::string>> match() {
    if (!from(0, 0)) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& [start, end] : captures_) out.emplace_back(line_.substr(start, end - start));
    return out;
  }

 private:
  // The end of the longest run of the group's characters from `pos`, and the shortest it may be.
  std::pair<size_t, size_t> extent(Kind kind, size_t pos) const {
    size_t end = pos;
    switch (kind) {
      case Kind::any:
      case Kind::anyOrNone:
        while (end < line_.size() && !isLineBreak(line_[end])) ++end;
        return {end, kind == Kind::any ? 1 : 0};
      case Kind::word:
        while (end < line_.size() && !isSpace(line_[end])) ++end;
        return {end, 1};
      case Kind::digits:
        while (end < line_.size() && isDigit(line_[end])) ++end;
        return {end, 1};
      case Kind::signedNumber:
        if (end == line_.size() || (line_[end] != '+' && line_[end] != '-')) return {pos, 2};
        ++end;
        while (end < line_.size() && (isDigit(line_[end]) || line_[end] == '.')) ++end;
        return {end, 2};
      case Kind::literal:
        break;
    }
    return {pos, 1};
  }

  bool from(size_t index, size_t pos) {
    if (index == pieces_.size()) return pos == line_.size();
    std::vector<bool>& tried = tried_[index];
    if (tried.empty()) tried.resize(line_.size() + 1);
    if (tried[pos]) return false;  // the rest of the line cannot match from here
    tried[pos] = true;
    const Piece& piece = pieces_[index];
    if (piece.kind == Kind::literal)
      return line_.substr(pos, piece.text.size()) == piece.text && from(index + 1, pos + piece.text.size());

    const auto [longest, shortest] = extent(piece.kind, pos);
    if (longest < pos + shortest) return false;
    const bool captured = piece.kind != Kind::anyOrNone;
    const size_t slot = captures_.size();
    if (captured) captures_.emplace_back();
    const auto tryEnd = [&](size_t end) {
      if (captured) captures_[slot] = {pos, end};
      return from(index + 1, end);
    };
    if (index + 1 == pieces_.size()) {
      if (longest == line_.size() && tryEnd(longest)) return true;
    } else if (index + 2 == pieces_.size()) {
      // Only a last literal follows: it must close the line.
      const size_t end = line_.size() - std::min(line_.size(), pieces_[index + 1].text.size());
      if (end >= pos + shortest && end <= longest && tryEnd(end)) return true;
    } else {
      // A group is always followed by a literal: its ends are where that literal begins.
      const std::vector<size_t>& starts = occurrences(index + 1);
      for (auto it = std::upper_bound(starts.begin(), starts.end(), longest); it != starts.begin();) {
        const size_t end = *--it;
        if (end < pos + shortest) break;
        if (tryEnd(end)) return true;
      }
    }
    if (captured) captures_.pop_back();
    return false;
  }

  // Where the literal piece occurs in the line, ascending; found once per match.
  const std::vector<size_t>& occurrences(size_t index) {
    auto [entry, added] = occurrences_.try_emplace(index);
    if (added) {
      const std::string_view text = pieces_[index].text;
      for (size_t at = line_.find(text); at != std::string_view::npos; at = line_.find(text, at + 1))
        entry->second.push_back(at);
    }
    return entry->second;
  }

  std::string_view line_;
  const std::vector<Piece>& pieces_;
  std::map<size_t, std::vector<size_t>> occurrences_;
  std::vector<std::pair<size_t, size_t>> captures_;
  std::vector<std::vector<bool>> tried_;  // per piece, the line positions already tried in vain
};

std::optional<std::vector<std::string>> matchLine(std::string_view line, const std::vector<Piece>& pieces) {
  return Matcher(line, pieces).match();
}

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

std::string filled(const char* key, std::vector<std::string> values) {
  std::string text = tr(key);
  // arg takes a list; the longest rule has five values.
  while (values.size() < 5) values.emplace_back();
  return arg(std::move(text), {values[0], values[1], values[2], values[3], values[4]});
}

std::string translateHow(const std::string& how) {
  for (const Rule& rule : howRules())
    if (auto captures = matchLine(how, rule.pieces)) return filled(rule.key, std::move(*captures));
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
    return filled(rule.key, std::move(*captures));
  }
  return line;
}

}  // namespace qvl::appcore
