// Shortened names stay told apart: the extension and the end before it stay, "…" marks the cut.
#include <gtest/gtest.h>

#include "ui/name_elision.h"

namespace qvl::shell::test {
namespace {

// Every character one unit wide, so widths are character counts.
double characters(const QString& text) { return static_cast<double>(text.size()); }

const QString kEllipsis = QStringLiteral("\u2026");

TEST(NameElision, Table) {
  struct Case {
    const char* name;
    double width;
    const char* expected;
  };
  const Case cases[] = {
      {"C0001.MP4", 20, "C0001.MP4"},  // fits: whole, no "…"
      {"2024-05-18_wedding_ceremony_take_012.MP4", 24, "2024-05…ony_take_012.MP4"},
      {"2024-05-18_wedding_ceremony_take_012.MP4", 12, "…ake_012.MP4"},
      {"Sony FX3 main stage left", 12, "… stage left"},
      {"Sony FX3 main stage left", 18, "Sony …n stage left"},
      {"archive.tar.gz", 8, "….tar.gz"},
      {"A.MP4", 1, "\u2026"},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    const QString shown = elideName(name, c.width, characters);
    EXPECT_LE(shown.size(), std::max<qsizetype>(1, static_cast<qsizetype>(c.width))) << c.name;
    if (name.size() > c.width) {
      EXPECT_TRUE(shown.contains(kEllipsis)) << c.name << " → " << shown.toStdString();
    } else {
      EXPECT_EQ(shown, name);
    }
    EXPECT_EQ(shown.toStdString(), std::string(c.expected)) << c.name << " at " << c.width;
  }
}

// Each name shortened to each width: cut, with its extension, within the width, and no two alike.
// `points` gives each name's tell-apart index; none: not known.
void expectShortenedApart(const QStringList& names, std::initializer_list<double> widths,
                          const std::vector<qsizetype>& points = {}) {
  for (const double width : widths) {
    QStringList shown;
    for (qsizetype i = 0; i < names.size(); ++i) {
      const qsizetype point = points.empty() ? -1 : points[static_cast<size_t>(i)];
      const QString s = elideName(names[i], width, characters, point);
      EXPECT_TRUE(s.contains(kEllipsis)) << s.toStdString();
      EXPECT_TRUE(s.endsWith(QStringLiteral(".MP4"))) << s.toStdString();
      EXPECT_LE(s.size(), width);
      shown << s;
    }
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), names.size()) << "at " << width << ": " << shown.join(QStringLiteral(" | ")).toStdString();
  }
}

TEST(NameElision, NamesDifferingNearTheEndStayDistinct) {
  QStringList names;
  for (int take = 1; take <= 6; ++take)
    names << QStringLiteral("2024-05-18_wedding_ceremony_main_camera_long_file_name_take_%1.MP4")
                 .arg(take, 3, 10, QLatin1Char('0'));
  expectShortenedApart(names, {12.0, 16.0, 22.0, 30.0});
}

TEST(NameElision, NamesDifferingInTheMiddleStayDistinctWithTheirPoints) {
  QStringList names;
  for (int take = 1; take <= 6; ++take)
    names << QStringLiteral("2024-05-18_ceremony_take_%1_main_camera_very_long_file_name.MP4").arg(take);
  const std::vector<qsizetype> points = tellApartPoints(names);
  ASSERT_EQ(points.size(), 6u);
  for (const qsizetype point : points) EXPECT_EQ(point, 25);
  expectShortenedApart(names, {14.0, 20.0, 30.0}, points);
}

TEST(NameElision, TellApartPoints) {
  const QStringList names = {"C0001.MP4", "C0002.MP4", "C0002.MP4", "MVI_0412.MOV", "C0001.MP4.bak", "X"};
  const std::vector<qsizetype> points = tellApartPoints(names);
  const std::vector<qsizetype> expected = {4, 4, 4, 0, 9, 0};
  EXPECT_EQ(points, expected);
  EXPECT_TRUE(tellApartPoints({}).empty());
}

// Names shown together: where the usual shortening would make different names look the same,
// each keeps what differs in view; names that stay apart keep the usual look.
TEST(NameElision, NamesShownTogetherStayApart) {
  struct Case {
    std::vector<const char*> names;
    double width;
    std::vector<const char*> expected;
  };
  const char* r5 = "Canon R5 balcony close left";
  const char* r6 = "Canon R6 balcony close left";
  const Case cases[] = {
      // The width of the Results column and of a badge, in characters.
      {{r5, r6}, 10, {"Ca…R5…left", "Ca…R6…left"}},
      {{r5, r6}, 19, {"Canon R5…close left", "Canon R6…close left"}},
      // Differing at the start, or at the end where the usual shortening already keeps them apart.
      {{"A cam balcony close left", "B cam balcony close left"}, 10, {"A…ose left", "B…ose left"}},
      {{"Camera balcony close 1", "Camera balcony close 2"}, 10, {"…y close 1", "…y close 2"}},
      // Three alike; the same name twice.
      {{r5, r6, "Canon R7 balcony close left"}, 12, {"Can…R5… left", "Can…R6… left", "Can…R7… left"}},
      {{r5, r5}, 10, {"…lose left", "…lose left"}},
      // One name the beginning of the other; a word put in.
      {{"Sony FX3 balcony", "Sony FX3 balcony close left"}, 10, {"…3 balcony", "…lose left"}},
      {{"Cam A close stage left", "Cam AB close stage left"}, 10, {"Cam A…left", "Ca…AB…left"}},
      // Not alike after shortening: the usual look, however much they differ.
      {{r5, "Canon R6 stage right"}, 19, {"Canon …y close left", "Canon … stage right"}},
      // Very narrow: the differing character alone, then not even that.
      {{r5, r6}, 3, {"…5…", "…6…"}},
      {{r5, r6}, 2, {"…t", "…t"}},
      {{"Камера Анны на балконе слева", "Камера Марка на балконе слева"}, 10, {"Ка…Анны…ва", "К…Марка…ва"}},
      {{"Камера Анны на балконе слева", "Камера Марка на балконе слева"},
       19,
       {"Камер…Анны…не слева", "Каме…Марка…не слева"}},
  };
  for (const Case& c : cases) {
    QStringList names;
    for (const char* name : c.names) names << QString::fromUtf8(name);
    const QStringList shown = elideApart(names, c.width, characters);
    const std::string at = names.join(QStringLiteral(" | ")).toStdString() + " at " + std::to_string(c.width);
    QStringList expected;
    for (const char* text : c.expected) expected << QString::fromUtf8(text);
    EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString())
        << at;
    for (const QString& s : shown) EXPECT_LE(s.size(), c.width) << at << ": " << s.toStdString();
  }
}

TEST(NameElision, KeepsSurrogatePairsWhole) {
  const QString name = QString::fromUtf8("\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC.MOV");
  for (double width = 1; width < name.size(); ++width) {
    const QString s = elideName(name, width, characters);
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i].isHighSurrogate()) {
        ASSERT_TRUE(i + 1 < s.size() && s[i + 1].isLowSurrogate()) << width;
        ++i;
      } else {
        ASSERT_FALSE(s[i].isLowSurrogate()) << width;
      }
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
