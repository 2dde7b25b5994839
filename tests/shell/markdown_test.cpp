// The guide's Markdown blocks, its inline markup and where shipped documents are found.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/markdown.h"
#include "core/resources.h"

namespace qvl::shell::test {
namespace {

using Kind = MarkdownBlock::Kind;

// These builders fill the fields in the order kind, level, indent, marker, text, rows. Fields a
// kind does not use stay zero or empty, because the tests compare whole blocks.
MarkdownBlock heading(int level, const QString& text) { return {Kind::Heading, level, 0, {}, text, {}}; }
MarkdownBlock para(const QString& text) { return {Kind::Paragraph, 0, 0, {}, text, {}}; }
// The indent is a nesting level, not a number of spaces, and the marker is the text shown before
// the item: a bullet or the number with its dot.
MarkdownBlock item(int indent, const QString& marker, const QString& text) {
  return {Kind::Item, 0, indent, marker, text, {}};
}
MarkdownBlock table(std::vector<QStringList> rows) { return {Kind::Table, 0, 0, {}, {}, std::move(rows)}; }

// The name serves only to tell which row failed.
struct Case {
  const char* name;
  QString text;
  std::vector<MarkdownBlock> blocks;
};

// Pins down the line rules of the parser. Three leading spaces make one item level, so 2 give 0, 3
// give 1 and 6 give 2, while a tab adds none. A heading's level is its number of hashes, with
// seven still accepted.
TEST(Markdown, BlocksOfTheSubset) {
  const QString bullet = QStringLiteral("•");
  // An item needs a space after its marker, and only that one space is removed, so "1.  two" keeps
  // a leading blank in its text. An indented line joins the open item or paragraph, even across a
  // blank line; an unindented one after an item starts a paragraph. In tables the dashed row
  // disappears, cells are trimmed and short rows are not padded.
  const std::vector<Case> cases = {
      {"heading without space", "#Title", {heading(1, "Title")}},
      {"heading with space", "# Title", {heading(1, "Title")}},
      {"level three", "### A", {heading(3, "A")}},
      {"level seven", "####### x", {heading(7, "x")}},
      {"indented heading", "   ## Indented", {heading(2, "Indented")}},
      {"lone hash", "#", {heading(1, "")}},
      {"dash item", "- a", {item(0, bullet, "a")}},
      {"star item", "* a", {item(0, bullet, "a")}},
      {"dash without space", "-a", {para("-a")}},
      {"star without space", "*a", {para("*a")}},
      {"lone dash", "-", {para("-")}},
      {"three spaces", "   - b", {item(1, bullet, "b")}},
      {"six spaces", "      - c", {item(2, bullet, "c")}},
      {"two spaces", "  - d", {item(0, bullet, "d")}},
      {"tab", "\t- e", {item(0, bullet, "e")}},
      {"numbered", "12. Twelve", {item(0, "12.", "Twelve")}},
      {"decimal number", "1.5 litres", {para("1.5 litres")}},
      {"number and dot only", "1.", {para("1.")}},
      {"letter", "a. b", {para("a. b")}},
      {"dot first", ". x", {para(". x")}},
      {"mixed", "ab1.2 x", {para("ab1.2 x")}},
      {"two spaces after dot", "1.  two", {item(0, "1.", " two")}},
      {"continuation", "- a\n more", {item(0, bullet, "a more")}},
      {"no continuation without space", "- a\nmore", {item(0, bullet, "a"), para("more")}},
      {"continuation after blank line", "- a\n\n more", {item(0, bullet, "a more")}},
      {"pending paragraph takes indented lines", "- a\nb\n c", {item(0, bullet, "a"), para("b c")}},
      {"table", "| A | B |\n|---|:---:|\n| 1 | 2 |", {table({{"A", "B"}, {"1", "2"}})}},
      {"empty row dropped", "||", {}},
      {"empty middle cell", "| a | | b |", {table({{"a", "", "b"}})}},
      {"uneven rows", "| a | b |\n| c |", {table({{"a", "b"}, {"c"}})}},
      {"table then paragraph", "| a |\nb", {table({{"a"}}), para("b")}},
      {"paragraph then table", "b\n| a |", {para("b"), table({{"a"}})}},
      {"paragraph lines join", "a\nb", {para("a b")}},
      {"one line", "just text", {para("just text")}},
      {"empty", "", {}},
      {"carriage returns", "# T\r\n- a\r\n", {heading(1, "T"), item(0, bullet, "a")}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMarkdown(c.text), c.blocks) << c.name;
}

// Raw HTML is escaped, so tags in the output come only from the markup listed here. Underscores
// inside a word, stars with spaces around them, unclosed marks and link targets containing a space
// stay as typed, and a backslash keeps a star literal.
TEST(Markdown, InlineMarkupIsTheOnlyMarkup) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"*em* and _em_", "<i>em</i> and <i>em</i>"},
      {"**strong** and __strong__", "<b>strong</b> and <b>strong</b>"},
      {"`a <b> c`", "<code>a &lt;b&gt; c</code>"},
      {"[site](https://example.org/?a=1&b=2)", "<a href=\"https://example.org/?a=1&amp;b=2\">site</a>"},
      {"<b>bold</b> & \"q\"", "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;"},
      {"**a *b* c**", "<b>a <i>b</i> c</b>"},
      {"file_name_here", "file_name_here"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"unclosed *star", "unclosed *star"},
      {"\\*not em\\*", "*not em*"},
      {"[text](two words)", "[text](two words)"},
      {"[unclosed](x", "[unclosed](x"},
  };
  for (const auto& [markdown, html] : cases) EXPECT_EQ(inlineMarkdownHtml(markdown), html) << markdown.toStdString();
}

// Creates an empty file along with its missing folders. It returns void because a fatal gtest
// assertion needs that; such a failure ends this helper, not the test that called it.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The search starts in the program's folder and climbs. At each level checked here, both the
// folder itself and its docs subfolder can supply the file.
TEST(Resources, DocsFolderFirstThenUpToFiveParents) {
  QTemporaryDir root;
  // The depth is chosen for the limit: from bin, "a" is the fifth parent and the temporary root
  // the sixth.
  const QString program = root.filePath("a/b/c/d/e/bin");
  QDir().mkpath(program);
  // The same name exists in both places, so the result shows that docs wins over the folder
  // itself.
  touch(program + "/help/both.md");
  touch(program + "/docs/help/both.md");
  EXPECT_EQ(findResource("help/both.md", program), QDir::cleanPath(program + "/docs/help/both.md"));

  touch(root.filePath("a/fifth.md"));  // bin → e, d, c, b, a: the fifth parent
  EXPECT_EQ(findResource("fifth.md", program), QDir::cleanPath(root.filePath("a/fifth.md")));
  // One level beyond the limit: the file exists, yet the search must come back empty.
  touch(root.filePath("sixth.md"));
  EXPECT_FALSE(findResource("sixth.md", program));
  // Folder b is the fourth parent, and the file is found through its docs subfolder.
  touch(root.filePath("a/b/docs/licenses/N.md"));
  EXPECT_EQ(findResource("licenses/N.md", program), QDir::cleanPath(root.filePath("a/b/docs/licenses/N.md")));
}

// Covers the installed layout, where bin and share are siblings: from the bin folder the search
// must reach share/quorvel/docs under the common prefix.
TEST(Resources, AnInstalledProgramFindsItsDocsUnderShare) {
  QTemporaryDir prefix;
  // bin stays empty, so a match can only come from the share tree.
  QDir().mkpath(prefix.filePath("bin"));
  touch(prefix.filePath("share/quorvel/docs/help/guide.en.md"));
  touch(prefix.filePath("share/quorvel/docs/licenses/THIRD_PARTY_NOTICES.md"));
  for (const char* name : {"help/guide.en.md", "licenses/THIRD_PARTY_NOTICES.md"})
    EXPECT_EQ(findResource(name, prefix.filePath("bin")),
              QDir::cleanPath(prefix.filePath(QString("share/quorvel/docs/") + name)));
}

}  // namespace
}  // namespace qvl::shell::test
