/*
 * Checks the translation of English export notes into Russian. translateExportNote is compared
 * with expected texts for known forms, with the input itself for lines that fit no form, and with
 * byRegex, a slower reference built from regular expressions, on 5000 generated lines. Lines of
 * 100 KB have fixed expectations instead, because the reference recurses for each character. The
 * fixture selects Russian before each test and puts English back, since tr, which builds both the
 * expected texts and the reference's results, follows the current language.
 */
#include "appcore/export_notes.h"

#include <random>
// GCC 12 warns inside <regex> itself about a member it cannot see initialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include "appcore/text_table.h"

namespace qvl::appcore {
namespace {

class ExportNotes : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("ru"); }
  void TearDown() override { setLanguage("en"); }
};

TEST_F(ExportNotes, KnownFormsInRussian) {
  const std::string aligned = "A2 aligned to A1: +12.345 s, by sound via C0003 (4 of 5 shared clips agree)";
  // The reason is translated first and then passed as the fourth argument of the outer text. The
  // literal check that follows is needed too: a wrong table entry would give the same wrong text
  // on both sides here.
  EXPECT_EQ(translateExportNote(aligned),
            arg(tr("n_aligned_how"), {"A2", "A1", "+12,345", arg(tr("how_sound"), {"C0003", "4", "5"})}));
  EXPECT_EQ(translateExportNote(aligned),
            "A2 выровнен по A1: +12,345 с, по звуку через C0003 (совпали 4 из 5 общих клипов)");

  // An unknown reason such as "by magic" stays as it is inside the translated line. The before and
  // after reasons are recognised by their beginning, so "and anything" is dropped. The forms for
  // media files not found on this computer, clips without a media file and skipped clip items have
  // no pattern in byRegex, so this table is their check.
  const std::pair<std::string, std::string> cases[] = {
      {"A2 aligned to A1: -0.500 s (3 of 4 shared clips agree)",
       arg(tr("n_aligned"), {"A2", "A1", "-0,500", "3", "4"})},
      {"A2 aligned to A1: +1.000 s, by the cameras' clocks via A1 (2 camera(s) agree)",
       arg(tr("n_aligned_how"), {"A2", "A1", "+1,000", arg(tr("how_clocks"), {"A1", "2"})})},
      {"A2 aligned to A1: +1.000 s, by recording time via A1",
       arg(tr("n_aligned_how"), {"A2", "A1", "+1,000", arg(tr("how_rectime"), {"A1"})})},
      // A renamed device's label may hold spaces.
      {"Cam A aligned to Stage left: +1.000 s, by sound via Stage left (2 of 3 shared clips agree)",
       arg(tr("n_aligned_how"), {"Cam A", "Stage left", "+1,000", arg(tr("how_sound"), {"Stage left", "2", "3"})})},
      {"Cam A not exported: could not be aligned to Stage left (no shared clips, no recording time)",
       arg(tr("n_not_aligned"), {"Cam A", "Stage left"})},
      {"B aligned to A1: -130.000 s, before the other takes, by the cameras' file order: no shared clip and no usable "
       "clock (the gap is not real time)",
       arg(tr("n_aligned_how"), {"B", "A1", "-130,000", tr("how_before")})},
      {"B aligned to A1: +90.000 s, after the other takes, by the cameras' file order: and anything",
       arg(tr("n_aligned_how"), {"B", "A1", "+90,000", tr("how_after")})},
      {"B aligned to A1: +90.000 s, after the other takes: no shared clip and no usable clock (check the order by "
       "hand)",
       arg(tr("n_aligned_how"), {"B", "A1", "+90,000", tr("how_after_check")})},
      {"A2 aligned to A1: +1.000 s, by magic", arg(tr("n_aligned_how"), {"A2", "A1", "+1,000", "by magic"})},
      {"A3 not exported: could not be aligned to A1 (no shared clips, no recording time)",
       "A3 не экспортирован: не удалось выровнять по A1 (мало общих клипов)"},
      {"3 unsynchronised clip(s) put at the end and marked", arg(tr("n_parked"), {"3"})},
      {"A1: device file T 01.wav not exported (no placed clip overlaps it)",
       arg(tr("n_file_not_exported"), {"A1", "T 01.wav"})},
      // Greedy like the patterns: the first group reaches the last place where the rest still fits.
      {"a: b.mov: overlaps another clip of angle 'V1' — moved to 'V1 (2)'",
       arg(tr("n_overlap_moved"), {"a: b.mov", "V1", "V1 (2)"})},
      {"x.mov: overlaps another clip of angle 'it' — moved to 'x' — moved to 'y'",
       arg(tr("n_overlap_moved"), {"x.mov", "it' — moved to 'x", "y"})},
      {"C.mov: overlaps the previous clip of 'V2' — not placed (check its synchronisation)",
       arg(tr("n_overlap_skip"), {"C.mov", "V2"})},
      {"device file T 01.wav not exported (no placed clip overlaps it)",
       arg(tr("n_device_file_not_exported"), {"T 01.wav"})},
      {"2 clip(s) left out: media file not found", arg(tr("n_left_missing"), {"2"})},
      {"1 linked audio clip(s) of video files left out (they come with the video)", arg(tr("n_left_linked"), {"1"})},
      {"3 more channel(s) of an audio file already placed left out (one track per file)",
       arg(tr("n_left_channels"), {"3"})},
      {"C 1.mov: shorter than one frame after alignment", arg(tr("n_shorter_than_frame"), {"C 1.mov"})},
      {"4 media file(s) not found on this computer", "не найдено на этом компьютере медиафайлов: 4"},
      {"2 clip(s) without a media file were skipped", arg(tr("n_clips_without_media"), {"2"})},
      {"5 clip item(s) without a file or position were skipped", arg(tr("n_items_skipped"), {"5"})},
  };
  for (const auto& [line, translated] : cases) EXPECT_EQ(translateExportNote(line), translated) << line;
}

TEST_F(ExportNotes, OtherLinesStayAsTheyCame) {
  // A form has to fit the whole line. It fails when the offset lacks its sign, the reason after
  // the comma is empty, a word follows the ending, the file name holds a line break or the ending
  // is cut short. Such a line must come back unchanged, not half translated.
  const std::string lines[] = {
      "A2 aligned to A1: 1.000 s, by recording time via A1",  // no sign
      "A2 aligned to A1: +1.000 s, ",
      "2 unsynchronised clip(s) put at the end and marked today",
      "A1: device file \n not exported (no placed clip overlaps it)",
      "Группа 2: синхронна внутри",
      "clip.mov: shorter than one frame",
      "",
  };
  for (const std::string& line : lines) EXPECT_EQ(translateExportNote(line), line) << line;
}

TEST_F(ExportNotes, HundredKilobyteLines) {
  const std::string path(100000, 'p');
  EXPECT_EQ(translateExportNote(path + ": overlaps the previous clip of 'V2' — not placed (check its synchronisation)"),
            arg(tr("n_overlap_skip"), {path, "V2"}));
  // Each repeat offers another place to split the line, but the closing quote is missing at the
  // end, so nothing fits. A matcher that tried every pair of splits would slow down sharply as the
  // line grows.
  std::string many;
  while (many.size() < 100000) many += "x: overlaps another clip of angle 'a' — moved to 'b";
  EXPECT_EQ(translateExportNote(many), many);
  // The label stands both at the start and inside the reason, so the long text goes through the
  // outer form and the nested one.
  const std::string label(100000, 'L');
  EXPECT_EQ(
      translateExportNote(label + " aligned to A1: +1.000 s, by sound via " + label + " (1 of 2 shared clips agree)"),
      arg(tr("n_aligned_how"), {label, "A1", "+1,000", arg(tr("how_sound"), {label, "1", "2"})}));
}

// The translation as the patterns define it, with the standard library's regular expressions:
// right for the short lines below, though they recurse once per character on long ones.
std::string byRegex(const std::string& line) {
  struct Pattern {
    std::regex regex;
    const char* key;
    // Bit i - 1 stands for group i. With 0b11 groups 1 and 2 are kept, so a device called 1.50
    // keeps its point, while group 3, the offset, turns from +1.50 into +1,50.
    unsigned names;  // groups that are labels or file names, shown as they are
  };
  // The first match decides, so order matters where a line fits two patterns: "device file a:
  // device file b not exported (no placed clip overlaps it)" is read as file b of a device
  // labelled "device file a". The table is static because building a std::regex is costly and this
  // function runs thousands of times.
  static const Pattern top[] = {
      {std::regex(R"(^(.+) aligned to (.+): ([+-][0-9.]+) s \((\d+) of (\d+) shared clips agree\)$)"), "n_aligned",
       0b11},
      {std::regex(R"(^(.+) aligned to (.+): ([+-][0-9.]+) s, (.+)$)"), "n_aligned_how", 0b11},
      {std::regex(R"(^(.+): overlaps the previous clip of '(.+)' — not placed \(check its synchronisation\)$)"),
       "n_overlap_skip", 0b11},
      {std::regex(R"(^(.+): overlaps another clip of angle '(.+)' — moved to '(.+)'$)"), "n_overlap_moved", 0b111},
      {std::regex(R"(^(.+) not exported: could not be aligned to (.+) \(no shared clips, no recording time\)$)"),
       "n_not_aligned", 0b11},
      {std::regex(R"(^(\d+) unsynchronised clip\(s\) put at the end and marked$)"), "n_parked", 0},
      {std::regex(R"(^(.+): device file (.+) not exported \(no placed clip overlaps it\)$)"), "n_file_not_exported",
       0b11},
      {std::regex(R"(^device file (.+) not exported \(no placed clip overlaps it\)$)"), "n_device_file_not_exported",
       0b1},
      {std::regex(R"(^(\d+) clip\(s\) left out: media file not found$)"), "n_left_missing", 0},
      {std::regex(R"(^(\d+) linked audio clip\(s\) of video files left out \(they come with the video\)$)"),
       "n_left_linked", 0},
      {std::regex(R"(^(\d+) more channel\(s\) of an audio file already placed left out \(one track per file\)$)"),
       "n_left_channels", 0},
      {std::regex(R"(^(.+): shorter than one frame after alignment$)"), "n_shorter_than_frame", 0b1},
  };
  static const Pattern how[] = {
      {std::regex(R"(^by sound via (.+) \((\d+) of (\d+) shared clips agree\)$)"), "how_sound", 0b1},
      {std::regex(R"(^by the cameras' clocks via (.+) \((\d+) camera\(s\) agree\)$)"), "how_clocks", 0b1},
      {std::regex(R"(^by recording time via (.+)$)"), "how_rectime", 0b1},
  };
  const auto fill = [](const Pattern& p, const std::smatch& m, std::string fourth) {
    std::vector<std::string> v;
    // Groups that a pattern lacks become empty strings, so v has five entries for arg and v[3]
    // exists for the replacement below.
    for (size_t i = 1; i < 6; ++i) {
      std::string group = i < m.size() ? m[i].str() : "";
      if (!(p.names >> (i - 1) & 1u) && isNumberText(group)) group = localDecimals(group);
      v.push_back(group);
    }
    // In n_aligned_how group 4 is the untranslated reason, which gives way to its translation.
    // Other patterns pass an empty fourth and keep their own group, such as the first count of
    // n_aligned.
    if (!fourth.empty()) v[3] = fourth;
    return arg(tr(p.key), {v[0], v[1], v[2], v[3], v[4]});
  };
  std::smatch m;
  for (const Pattern& pattern : top) {
    if (!std::regex_match(line, m, pattern.regex)) continue;
    std::string fourth;
    if (std::string_view(pattern.key) == "n_aligned_how") {
      // A named copy is needed: h keeps iterators into the string it matched, and fill reads them
      // after the match.
      const std::string part = m[4].str();
      std::smatch h;
      // The default for a reason that none of the entries below knows, so "by magic" stays in
      // English.
      fourth = part;
      bool done = false;
      for (const Pattern& hp : how)
        if (!done && std::regex_match(part, h, hp.regex)) {
          fourth = fill(hp, h, "");
          done = true;
        }
      // These are beginnings, not whole reasons: rfind with position 0 looks at the start alone,
      // and the text after it is dropped. The last two differ right after "takes", so no reason
      // can fit both.
      for (const auto& [begin, hk] : {std::pair{"before the other takes, by the cameras' file order", "how_before"},
                                      std::pair{"after the other takes, by the cameras' file order", "how_after"},
                                      std::pair{"after the other takes: no shared clip", "how_after_check"}})
        if (!done && part.rfind(begin, 0) == 0) {
          fourth = tr(hk);
          done = true;
        }
    }
    return fill(pattern, m, fourth);
  }
  return line;
}

TEST_F(ExportNotes, SameAsThePatternsOnManyShortLines) {
  // Besides whole phrases there are lone quotes, colons, digits and a line break. They add places
  // where a line could be split, or a character that the dot in a pattern does not match.
  const char* fragments[] = {"A2",
                             "A 2",
                             "x",
                             ":",
                             "'",
                             "-",
                             ".",
                             "7",
                             " ",
                             "\n",
                             " aligned to ",
                             ": ",
                             "+1.50",
                             "-0.5",
                             " s, ",
                             " s (",
                             " of ",
                             " shared clips agree)",
                             "by sound via ",
                             " (",
                             " camera(s) agree)",
                             "by the cameras' clocks via ",
                             "by recording time via ",
                             ": overlaps the previous clip of '",
                             "' — not placed (check its synchronisation)",
                             ": overlaps another clip of angle '",
                             "' — moved to '",
                             " not exported: could not be aligned to ",
                             " unsynchronised clip(s) put at the end and marked",
                             ": device file ",
                             " not exported (no placed clip overlaps it)",
                             "after the other takes: no shared clip",
                             "before the other takes, by the cameras' file order",
                             "device file ",
                             " clip(s) left out: media file not found",
                             ": shorter than one frame after alignment",
                             " (no shared clips, no recording time)"};
  // Templates keep many lines close to a pattern; random fragments bend them.
  const std::vector<std::vector<const char*>> templates = {
      {"A2", " aligned to ", "A1", ": ", "+1.50", " s (", "3", " of ", "4", " shared clips agree)"},
      {"A2", " aligned to ", "A1", ": ", "-0.5", " s, ", "by sound via ", "A1", " (", "2", " of ", "2",
       " shared clips agree)"},
      {"A2", " aligned to ", "A1", ": ", "+1.50", " s, ", "by the cameras' clocks via ", "A1", " (", "2",
       " camera(s) agree)"},
      {"A2", " aligned to ", "A1", ": ", "+1.50", " s, ", "by recording time via ", "A1"},
      {"c.mov", ": overlaps the previous clip of '", "V1", "' — not placed (check its synchronisation)"},
      {"c.mov", ": overlaps another clip of angle '", "V1", "' — moved to '", "V1 (2)", "'"},
      {"A3", " not exported: could not be aligned to ", "A1", " (no shared clips, no recording time)"},
      {"12", " unsynchronised clip(s) put at the end and marked"},
      {"A1", ": device file ", "T01.wav", " not exported (no placed clip overlaps it)"},
      {"device file ", "T01.wav", " not exported (no placed clip overlaps it)"},
      {"4", " clip(s) left out: media file not found"},
      {"c.mov", ": shorter than one frame after alignment"},
  };
  // The fixed seed gives the same lines on each run, as the standard defines the output of
  // mt19937. Taking remainders keeps that, while the standard distributions may differ between
  // libraries.
  std::mt19937 random(20261216);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> parts;
    for (const char* part : templates[random() % templates.size()]) parts.emplace_back(part);
    // Zero to three changes, so about a quarter of the lines are whole templates that do reach a
    // translation.
    for (int change = static_cast<int>(random() % 4); change > 0; --change) {
      const size_t at = random() % (parts.size() + 1);
      const std::string fragment = fragments[random() % std::size(fragments)];
      // at can equal parts.size(), the place behind the last part. Inserting there is valid but
      // replacing is not, so that case always inserts.
      if (random() % 2 == 0 || at == parts.size())
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), fragment);
      else
        parts[at] = fragment;
    }
    std::string line;
    for (const std::string& part : parts) line += part;
    // ASSERT stops at the first difference and prints its line, where EXPECT could report
    // thousands.
    ASSERT_EQ(translateExportNote(line), byRegex(line)) << line;
  }
}

}  // namespace
}  // namespace qvl::appcore
