/*
 * Recognises an export note by matching the whole line against a table of patterns, then says it
 * again through the text table. translateExportNote takes the first rule of topRules that matches;
 * the rule gives a text key and its captures. shown puts the numbers among them in the user's
 * form, and the key's text is filled with the result. The closing reason of an alignment note is
 * itself an English phrase, so translateHow gives it a second pass.
 */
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
  // Bits count captures, not pieces: the three kAny groups of n_overlap_moved are captures 0 to 2,
  // hence 0b111, and the literals between them take no bit.
  unsigned names = 0;  // bit i: capture i is a device label, a file or an angle name, kept as it is
};

// "^(.+) aligned to (.+): ([+-][0-9.]+) s, (.+)$" and the others of the table, in their order. A
// device label may hold spaces (the user renames devices), so labels are matched as any text.
const std::vector<Rule>& topRules() {
  // The pieces only view their text, so lit must be given string literals here, which outlive the
  // table.
  static const std::vector<Rule> rules = {
      {{kAny, lit(" aligned to "), kAny, lit(": "), kNumber, lit(" s ("), kDigits, lit(" of "), kDigits,
        lit(" shared clips agree)")},
       "n_aligned",
       0b11},
      {{kAny, lit(" aligned to "), kAny, lit(": "), kNumber, lit(" s, "), kAny}, "n_aligned_how", 0b11},
      {{kAny, lit(": overlaps the previous clip of '"), kAny, lit("' — not placed (check its synchronisation)")},
       "n_overlap_skip",
       0b11},
      {{kAny, lit(": overlaps another clip of angle '"), kAny, lit("' — moved to '"), kAny, lit("'")},
       "n_overlap_moved",
       0b111},
      {{kAny, lit(" not exported: could not be aligned to "), kAny, lit(" (no shared clips, no recording time)")},
       "n_not_aligned",
       0b11},
      {{kDigits, lit(" unsynchronised clip(s) put at the end and marked")}, "n_parked"},
      {{kAny, lit(": device file "), kAny, lit(" not exported (no placed clip overlaps it)")},
       "n_file_not_exported",
       0b11},
      {{lit("device file "), kAny, lit(" not exported (no placed clip overlaps it)")},
       "n_device_file_not_exported",
       0b1},
      {{kDigits, lit(" clip(s) left out: media file not found")}, "n_left_missing"},
      {{kDigits, lit(" linked audio clip(s) of video files left out (they come with the video)")}, "n_left_linked"},
      {{kDigits, lit(" more channel(s) of an audio file already placed left out (one track per file)")},
       "n_left_channels"},
      {{kAny, lit(": shorter than one frame after alignment")}, "n_shorter_than_frame", 0b1},
      // What reading an editor's timeline left out.
      {{kDigits, lit(" media file(s) not found on this computer")}, "n_media_missing"},
      {{kDigits, lit(" clip(s) without a media file were skipped")}, "n_clips_without_media"},
      {{kDigits, lit(" clip item(s) without a file or position were skipped")}, "n_items_skipped"},
  };
  return rules;
}

const std::vector<Rule>& howRules() {
  static const std::vector<Rule> rules = {
      {{lit("by sound via "), kAny, lit(" ("), kDigits, lit(" of "), kDigits, lit(" shared clips agree)")},
       "how_sound",
       0b1},
      {{lit("by the cameras' clocks via "), kAny, lit(" ("), kDigits, lit(" camera(s) agree)")}, "how_clocks", 0b1},
      {{lit("by recording time via "), kAny}, "how_rectime", 0b1},
  };
  return rules;
}

// The captures of a matched rule as the note shows them: names as they are, numbers as the
// user's language writes them.
std::vector<std::string> shown(const Rule& rule, std::vector<std::string> captures) {
  // A device the user calls 2.5 has its bit set and stays 2.5. The test i < 32 comes first because
  // shifting a 32-bit value by 32 or more is undefined.
  for (size_t i = 0; i < captures.size(); ++i)
    if (!(i < 32 && (rule.names >> i & 1u)) && isNumberText(captures[i])) captures[i] = localDecimals(captures[i]);
  return captures;
}

// Only the beginning is compared, and whatever follows it is dropped from the translated text.
// None of these begins another, so their order does not matter.
constexpr std::pair<std::string_view, const char*> kHowBeginnings[] = {
    {"before the other takes, by the cameras' file order", "how_before"},
    {"after the other takes, by the cameras' file order", "how_after"},
    {"after the other takes: no shared clip", "how_after_check"},
};

// A reason that neither table knows comes back in English, and the note around it is still
// translated.
std::string translateHow(const std::string& how) {
  for (const Rule& rule : howRules())
    if (auto captures = matchLine(how, rule.pieces)) return arg(tr(rule.key), shown(rule, std::move(*captures)));
  for (const auto& [beginning, key] : kHowBeginnings)
    if (std::string_view(how).substr(0, beginning.size()) == beginning) return tr(key);
  return how;
}

}  // namespace

std::string translateExportNote(const std::string& line) {
  for (const Rule& rule : topRules()) {
    std::optional<std::vector<std::string>> captures = matchLine(line, rule.pieces);
    if (!captures) continue;
    std::vector<std::string> parts = shown(rule, std::move(*captures));
    // From "Cam 2 aligned to A1: +1.250 s, by sound via A2 (3 of 4 shared clips agree)" the
    // captures are Cam 2, A1, +1.250 and the reason, which is why the index is 3. translateHow
    // then takes A2, 3 and 4 out of the reason.
    if (std::string_view(rule.key) == "n_aligned_how") parts[3] = translateHow(parts[3]);
    return arg(tr(rule.key), parts);
  }
  return line;
}

}  // namespace qvl::appcore
