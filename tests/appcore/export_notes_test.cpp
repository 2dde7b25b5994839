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
  EXPECT_EQ(translateExportNote(aligned),
            arg(tr("n_aligned_how"), {"A2", "A1", "+12.345", arg(tr("how_sound"), {"C0003", "4", "5"})}));
  EXPECT_EQ(translateExportNote(aligned), "A2 выровнен по A1: +12.345 с, по звуку через C0003 (совпали 4 из 5 общих клипов)");

  const std::pair<std::string, std::string> cases[] = {
      {"A2 aligned to A1: -0.500 s (3 of 4 shared clips agree)", arg(tr("n_aligned"), {"A2", "A1", "-0.500", "3", "4"})},
      {"A2 aligned to A1: +1.000 s, by the cameras' clocks via A1 (2 camera(s) agree)",
       arg(tr("n_aligned_how"), {"A2", "A1", "+1.000", arg(tr("how_clocks"), {"A1", "2"})})},
      {"A2 aligned to A1: +1.000 s, by recording time via A1",
       arg(tr("n_aligned_how"), {"A2", "A1", "+1.000", arg(tr("how_rectime"), {"A1"})})},
      {"B aligned to A1: -130.000 s, before the other takes, by the cameras' file order: no shared clip and no usable "
       "clock (the gap is not real time)",
       arg(tr("n_aligned_how"), {"B", "A1", "-130.000", tr("how_before")})},
      {"B aligned to A1: +90.000 s, after the other takes, by the cameras' file order: and anything",
       arg(tr("n_aligned_how"), {"B", "A1", "+90.000", tr("how_after")})},
      {"B aligned to A1: +90.000 s, after the other takes: no shared clip and no usable clock (check the order by "
       "hand)",
       arg(tr("n_aligned_how"), {"B", "A1", "+90.000", tr("how_after_check")})},
      {"A2 aligned to A1: +1.000 s, by magic", arg(tr("n_aligned_how"), {"A2", "A1", "+1.000", "by magic"})},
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
  };
  for (const auto& [line, translated] : cases) EXPECT_EQ(translateExportNote(line), translated) << line;
}

TEST_F(ExportNotes, OtherLinesStayAsTheyCame) {
  const std::string lines[] = {
      "Cam A aligned to A1: +1.000 s, by recording time via A1",  // a label with a space
      "A2 aligned to A1: 1.000 s, by recording time via A1",      // no sign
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
  std::string many;
  while (many.size() < 100000) many += "x: overlaps another clip of angle 'a' — moved to 'b";
  EXPECT_EQ(translateExportNote(many), many);
  const std::string label(100000, 'L');
  EXPECT_EQ(translateExportNote(label + " aligned to A1: +1.000 s, by sound via " + label + " (1 of 2 shared clips agree)"),
            arg(tr("n_aligned_how"), {label, "A1", "+1.000", arg(tr("how_sound"), {label, "1", "2"})}));
}

// The translation as the patterns define it, with the standard library's regular expressions:
// right for the short lines below, though they recurse once per character on long ones.
std::string byRegex(const std::string& line) {
  static const std::pair<std::regex, const char*> top[] = {
      {std::regex(R"(^(\S+) aligned to (\S+): ([+-][0-9.]+) s \((\d+) of (\d+) shared clips agree\)$)"), "n_aligned"},
      {std::regex(R"(^(\S+) aligned to (\S+): ([+-][0-9.]+) s, (.+)$)"), "n_aligned_how"},
      {std::regex(R"(^(.+): overlaps the previous clip of '(.+)' — not placed \(check its synchronisation\)$)"),
       "n_overlap_skip"},
      {std::regex(R"(^(.+): overlaps another clip of angle '(.+)' — moved to '(.+)'$)"), "n_overlap_moved"},
      {std::regex(R"(^(\S+) not exported: could not be aligned to (\S+) .*$)"), "n_not_aligned"},
      {std::regex(R"(^(\d+) unsynchronised clip\(s\) put at the end and marked$)"), "n_parked"},
      {std::regex(R"(^(\S+): device file (.+) not exported \(no placed clip overlaps it\)$)"), "n_file_not_exported"},
  };
  static const std::pair<std::regex, const char*> how[] = {
      {std::regex(R"(^by sound via (\S+) \((\d+) of (\d+) shared clips agree\)$)"), "how_sound"},
      {std::regex(R"(^by the cameras' clocks via (\S+) \((\d+) camera\(s\) agree\)$)"), "how_clocks"},
      {std::regex(R"(^by recording time via (\S+)$)"), "how_rectime"},
  };
  const auto fill = [](const char* key, const std::smatch& m, std::string fourth) {
    std::vector<std::string> v;
    for (size_t i = 1; i < 6; ++i) v.push_back(i < m.size() ? m[i].str() : "");
    if (!fourth.empty()) v[3] = fourth;
    return arg(tr(key), {v[0], v[1], v[2], v[3], v[4]});
  };
  std::smatch m;
  for (const auto& [pattern, key] : top) {
    if (!std::regex_match(line, m, pattern)) continue;
    std::string fourth;
    if (std::string_view(key) == "n_aligned_how") {
      const std::string part = m[4].str();
      std::smatch h;
      fourth = part;
      bool done = false;
      for (const auto& [hp, hk] : how)
        if (!done && std::regex_match(part, h, hp)) {
          fourth = fill(hk, h, "");
          done = true;
        }
      for (const auto& [begin, hk] : {std::pair{"before the other takes, by the cameras' file order", "how_before"},
                                      std::pair{"after the other takes, by the cameras' file order", "how_after"},
                                      std::pair{"after the other takes: no shared clip", "how_after_check"}})
        if (!done && part.rfind(begin, 0) == 0) {
          fourth = tr(hk);
          done = true;
        }
    }
    return fill(key, m, fourth);
  }
  return line;
}

TEST_F(ExportNotes, SameAsThePatternsOnManyShortLines) {
  const char* fragments[] = {
      "A2", "A 2", "x", ":", "'", "-", ".", "7", " ", "\n", " aligned to ", ": ", "+1.50", "-0.5", " s, ", " s (",
      " of ", " shared clips agree)", "by sound via ", " (", " camera(s) agree)", "by the cameras' clocks via ",
      "by recording time via ", ": overlaps the previous clip of '", "' — not placed (check its synchronisation)",
      ": overlaps another clip of angle '", "' — moved to '", " not exported: could not be aligned to ",
      " unsynchronised clip(s) put at the end and marked", ": device file ", " not exported (no placed clip overlaps it)",
      "after the other takes: no shared clip", "before the other takes, by the cameras' file order"};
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
  };
  std::mt19937 random(20261216);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> parts;
    for (const char* part : templates[random() % templates.size()]) parts.emplace_back(part);
    for (int change = static_cast<int>(random() % 4); change > 0; --change) {
      const size_t at = random() % (parts.size() + 1);
      const std::string fragment = fragments[random() % std::size(fragments)];
      if (random() % 2 == 0 || at == parts.size())
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), fragment);
      else
        parts[at] = fragment;
    }
    std::string line;
    for (const std::string& part : parts) line += part;
    ASSERT_EQ(translateExportNote(line), byRegex(line)) << line;
  }
}

}  // namespace
}  // namespace qvl::appcore
