/*
 * Matches a line by recursing once per piece: from places the piece at an index at a position and
 * asks itself to match the rest. A literal has one way to fit, while a group tries its possible
 * ends from the longest down, so the first success holds the greedy captures. Those are kept as
 * offsets in captures_ and become strings only after the whole line has matched.
 */
#include "appcore/line_pattern.h"

#include <algorithm>
#include <map>
#include <utility>

namespace qvl::appcore {
namespace {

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
  std::pair<size_t, size_t> extent(PatternKind kind, size_t pos) const {
    size_t end = pos;
    switch (kind) {
      case PatternKind::any:
      case PatternKind::anyOrNone:
        while (end < line_.size() && !isLineBreak(line_[end])) ++end;
        return {end, kind == PatternKind::any ? 1 : 0};
      case PatternKind::word:
        while (end < line_.size() && !isSpace(line_[end])) ++end;
        return {end, 1};
      case PatternKind::digits:
        while (end < line_.size() && isDigit(line_[end])) ++end;
        return {end, 1};
      case PatternKind::signedNumber:
        // Without a sign the run is empty yet must be at least 2 long, so from rejects it; a sign
        // alone fails the same way.
        if (end == line_.size() || (line_[end] != '+' && line_[end] != '-')) return {pos, 2};
        ++end;
        while (end < line_.size() && (isDigit(line_[end]) || line_[end] == '.')) ++end;
        return {end, 2};
      case PatternKind::literal:
        break;
    }
    return {pos, 1};
  }

  bool from(size_t index, size_t pos) {
    if (index == pieces_.size()) return pos == line_.size();
    std::vector<bool>& tried = tried_[index];
    if (tried.empty()) tried.resize(line_.size() + 1);
    // A success ends the whole search at once, so coming back to the same piece and position means
    // it failed before. This bounds the work to one try per piece and position, the end of the
    // line included.
    if (tried[pos]) return false;  // the rest of the line cannot match from here
    tried[pos] = true;
    const Piece& piece = pieces_[index];
    if (piece.kind == PatternKind::literal)
      return line_.substr(pos, piece.text.size()) == piece.text && from(index + 1, pos + piece.text.size());

    const auto [longest, shortest] = extent(piece.kind, pos);
    if (longest < pos + shortest) return false;
    const bool captured = piece.kind != PatternKind::anyOrNone;
    const size_t slot = captures_.size();
    if (captured) captures_.emplace_back();
    const auto tryEnd = [&](size_t end) {
      // Written through the slot number, not a reference, because deeper groups append to
      // captures_ and may move its storage.
      if (captured) captures_[slot] = {pos, end};
      return from(index + 1, end);
    };
    if (index + 1 == pieces_.size()) {
      // The last group has to reach the end of the line, so no shorter end is worth trying.
      if (longest == line_.size() && tryEnd(longest)) return true;
    } else if (index + 2 == pieces_.size()) {
      // Only a last literal follows: it must close the line.
      const size_t end = line_.size() - std::min(line_.size(), pieces_[index + 1].text.size());
      if (end >= pos + shortest && end <= longest && tryEnd(end)) return true;
    } else {
      // A group is always followed by a literal: its ends are where that literal begins.
      const std::vector<size_t>& starts = occurrences(index + 1);
      // For "a: b: c" and the pieces kAny, ": ", kAny, the literal starts at 1 and 4 and the first
      // group may run to 7. The walk begins at 4, the last start not beyond 7, and gives "a: b"
      // and "c".
      for (auto it = std::upper_bound(starts.begin(), starts.end(), longest); it != starts.begin();) {
        const size_t end = *--it;
        if (end < pos + shortest) break;
        if (tryEnd(end)) return true;
      }
    }
    // Takes the slot back, so the next attempt of an earlier group numbers its captures from the
    // same place.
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
  // from holds a reference to one list while deeper calls add others; a map leaves its existing
  // entries where they are.
  std::map<size_t, std::vector<size_t>> occurrences_;
  std::vector<std::pair<size_t, size_t>> captures_;
  std::vector<std::vector<bool>> tried_;  // per piece, the line positions already tried in vain
};

}  // namespace

std::optional<std::vector<std::string>> matchLine(std::string_view line, const std::vector<Piece>& pieces) {
  return Matcher(line, pieces).match();
}

}  // namespace qvl::appcore
