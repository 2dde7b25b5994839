#pragma once

// Whole-line patterns of literal text and greedy groups, matched with the captures a backtracking
// regular-expression engine gives them, without recursing once per character: a group's candidate
// ends are only the places where the literal after it occurs, tried from the longest. The engine's
// English notes are recognised with them, so their parts can be said in the user's language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::appcore {

enum class PatternKind {
  literal,
  any,           // .+ (no line break)
  anyOrNone,     // .* (no line break), not captured
  word,          // \S+
  digits,        // \d+
  signedNumber,  // [+-][0-9.]+
};

struct Piece {
  PatternKind kind;
  std::string_view text;  // literal pieces only
};

inline Piece lit(std::string_view text) { return {PatternKind::literal, text}; }
inline constexpr Piece kAny{PatternKind::any, {}};
inline constexpr Piece kRest{PatternKind::anyOrNone, {}};
inline constexpr Piece kWord{PatternKind::word, {}};
inline constexpr Piece kDigits{PatternKind::digits, {}};
inline constexpr Piece kNumber{PatternKind::signedNumber, {}};

// The captures of every group but kRest when the whole line matches; a group is always followed
// by a literal unless it ends the pattern.
std::optional<std::vector<std::string>> matchLine(std::string_view line, const std::vector<Piece>& pieces);

}  // namespace qvl::appcore
