// Long clip and device names on the Results and Sources screens, at the window's smallest size and
// a large one, in both languages: a shortened name keeps "…", the rows stay told apart, and the
// whole name is the tooltip.
#include <gtest/gtest.h>

#include <map>

#include <QAbstractButton>
#include <QLabel>

#include "appcore/text_table.h"
#include "results_harness.h"
#include "tools/screenshot_scene.h"
#include "ui/device_row.h"
#include "ui/elided_label.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/screen_texts.h"
#include "ui/sources_view.h"

namespace qvl::shell::test {
namespace {

// A single character, not three dots; a label shortened with "..." would fail the checks that look
// for it.
const QString kEllipsis = QStringLiteral("\u2026");

// The settings shared by the scenes below. The state starts as "done", which suits Results; the
// tests of Sources replace it with "idle" before they build the scene.
SceneOptions longNames(Screen screen, const char* language, QSize size) {
  SceneOptions options;
  options.screen = screen;
  options.state = "done";
  options.devices = 3;
  options.language = language;
  options.size = size;
  options.longNames = true;
  return options;
}

// A label shows its text whole, or shortened with "…" and the whole text as its tooltip.
void expectWholeOrMarked(const ElidedLabel* label, const std::string& where) {
  const QStringList lines = label->shownLines();
  // In a helper, ASSERT leaves only the helper, and the calling test goes on. Here it guards
  // lines[0] against an empty list.
  ASSERT_EQ(lines.size(), 1) << where;
  // A name shown whole passes at once, so no tooltip is demanded of it.
  if (lines[0] == label->text()) return;
  EXPECT_TRUE(lines[0].contains(kEllipsis)) << where << ": " << lines[0].toStdString();
  EXPECT_EQ(label->shownToolTip(), label->text()) << where;
}

// Words for a failure message only. The casts run in turn and the last that fits sets the text; a
// part of another kind gives an empty one. The position is the left edge in the window plus the
// width.
std::string describe(QWidget* part) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(part)) text = label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(part)) text = button->text();
  if (auto* elided = qobject_cast<ElidedLabel*>(part)) text = elided->text();
  const QRect r(part->mapTo(part->window(), QPoint()), part->size());
  return "'" + text.toStdString() + "' at " + std::to_string(r.x()) + "+" + std::to_string(r.width());
}

// No part of the row is drawn over another.
void expectApart(ResultRow* row, const std::string& where) {
  std::vector<std::pair<QWidget*, QRect>> parts;
  // The search goes down through nested widgets too, so a label placed inside a button would be
  // reported as lying over it.
  for (QWidget* part : row->findChildren<QWidget*>()) {
    // Plain containers are left out: they cover their own children and would collide with them.
    const bool drawn =
        qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part) || qobject_cast<ElidedLabel*>(part);
    // Hidden parts keep a rectangle and would give false overlaps. Mapping to the row puts parts
    // from different parents into one coordinate system.
    if (drawn && part->isVisibleTo(row)) parts.emplace_back(part, QRect(part->mapTo(row, QPoint()), part->size()));
  }
  // Compares each pair once. Touching edges are allowed: with one part at x 0 and 40 wide, a
  // neighbour at 40 passes, while one at 39 shares a pixel column and fails.
  for (size_t i = 0; i < parts.size(); ++i)
    for (size_t j = i + 1; j < parts.size(); ++j)
      EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
          << where << ": " << describe(parts[i].first) << " over " << describe(parts[j].first);
}

// Builds 8 scenes: two sizes, two languages, and open at -1 or 5. Within a scene it gathers the
// shown file names of all rows to compare them at the end.
TEST(ResultsNames, LongNamesStayToldApartAndMarked) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      for (const int open : {-1, 5}) {
        SceneOptions options = longNames(Screen::Results, language, size);
        options.open = open;
        ScreenshotScene scene(options);
        scene.capture();
        auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
        ASSERT_TRUE(view);
        const std::string at =
            std::string(language) + " " + std::to_string(size.width()) + " open " + std::to_string(open);
        QStringList shown;
        for (const Row& listed : scene.core().rows()) {
          // The row is scrolled to before its widget is asked for, since a list may have no widget
          // for a row out of view.
          view->list()->scrollToRow(listed.index);
          ResultRow* row = view->list()->rowWidget(listed.index);
          ASSERT_TRUE(row);
          const std::string where = at + " " + listed.fileName.toStdString();
          expectWholeOrMarked(row->fileLabel(), where);
          expectApart(row, where);
          expectWholeOrMarked(row->cameraLabel(), where + " camera");
          // value(0) gives an empty string when there are no lines, so a label that already failed
          // the helper does not crash the loop.
          shown << row->fileLabel()->shownLines().value(0);
          // The decision is read whole, on two lines when it needs them.
          EXPECT_EQ(row->decisionLabel()->shownLines().join(QLatin1Char(' ')), row->decisionLabel()->text()) << where;
          if (size.width() >= 1600)
            EXPECT_EQ(row->fileLabel()->shownLines(), QStringList(listed.fileName)) << where << ": shortened at 1600";
        }
        // The count is taken first because removeDuplicates changes the list in place. If two of 8
        // names were shortened to the same text, 7 would remain and the check would fail.
        const qsizetype rows = shown.size();
        shown.removeDuplicates();
        EXPECT_EQ(shown.size(), rows) << at << ": " << shown.join(QStringLiteral(" | ")).toStdString();
      }
    }
  }
}

// Every decision is read whole in the smallest window, the longest on two lines.
TEST(ResultsNames, DecisionsReadWhole) {
  for (const char* language : {"en", "ru"}) {
    appcore::setLanguage(language);
    nlohmann::json texts = nlohmann::json::object();
    // A key may occur more than once in the table; the first text is kept.
    for (const auto& [key, text] : appcore::allTexts())
      if (!texts.contains(key)) texts[key] = text;
    // The language is shared state, so it is put back as soon as the texts are copied.
    appcore::setLanguage("en");
    std::vector<RowSpec> rows;
    for (const char* decision : {"placed", "order", "conflict", "review", "notfound", "chosen", "manual", "bytime",
                                 "best", "single", "group:12"}) {
      RowSpec spec;
      spec.decision = decision;
      rows.push_back(spec);
    }
    ResultsHarness h(rows, [&](FakeEngine& e) { e.reply("texts", {{"language", language}, {"texts", texts}}); });
    h.core->reloadTexts();
    // The view is sized directly, not through a window: 980, the smallest width tested, less 200
    // and 36 leaves 744.
    h.view->resize(980 - 200 - 36, 900);
    settle();
    for (const Row& listed : h.core->rows()) {
      ResultRow* row = h.view->list()->rowWidget(listed.index);
      ASSERT_TRUE(row);
      const ElidedLabel* decision = row->decisionLabel();
      // A wrapped text breaks at a space, so joining the lines with one must give back the full
      // text; a shortened text would differ.
      EXPECT_EQ(decision->shownLines().join(QLatin1Char(' ')), decision->text()) << language;
      // Being whole is not enough: the wrapped text must also fit the height the row gives a line.
      EXPECT_LE(decision->heightForWidth(decision->width()), ResultRow::kLineHeight) << language;
    }
  }
}

TEST(ResultsNames, LongDeviceNamesOnTheirBadges) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      SceneOptions options = longNames(Screen::Sources, language, size);
      options.state = "idle";
      ScreenshotScene scene(options);
      scene.capture();
      const std::string at = std::string(language) + " " + std::to_string(size.width());
      const auto rows = scene.window().findChildren<DeviceRow*>();
      // Without this, a scene with no device rows would pass, as the loop would check nothing.
      ASSERT_FALSE(rows.isEmpty()) << at;
      for (const DeviceRow* row : rows) {
        const BadgeField* badge = row->labelField();
        const QString shown = badge->shownText();
        if (shown != badge->text()) EXPECT_TRUE(shown.contains(kEllipsis)) << at << " " << shown.toStdString();
        // Measured in the badge's own font, so a text that carries the mark but is still too wide
        // is caught.
        EXPECT_LE(badge->fontMetrics().horizontalAdvance(shown), badge->width()) << at << " " << shown.toStdString();
        // Unlike the labels in Results, the tooltip is expected even when the name is shown whole,
        // and in the escaped form plainTooltip gives.
        EXPECT_EQ(badge->toolTip(), plainTooltip(row->device().label)) << at;
      }
    }
  }
}

// Two cameras named alike but for a word in the middle read differently on their badges and in
// the Results column, each shortened text within its room.
TEST(ResultsNames, AlikeDeviceNamesReadDifferently) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      const std::string at = std::string(language) + " " + std::to_string(size.width());
      std::map<QString, QString> badges;  // shown text → name
      {
        SceneOptions options = longNames(Screen::Sources, language, size);
        options.state = "idle";
        // This scene lives in its own block, so it is gone before the Results scene is built.
        ScreenshotScene scene(options);
        scene.capture();
        for (const DeviceRow* row : scene.window().findChildren<DeviceRow*>()) {
          const BadgeField* badge = row->labelField();
          const QString shown = badge->shownText();
          EXPECT_LE(badge->fontMetrics().horizontalAdvance(shown), badge->width()) << at << " " << shown.toStdString();
          // emplace reports false when the text is already a key. Each device has one badge, so
          // any repeat means two devices look the same.
          EXPECT_TRUE(badges.emplace(shown, badge->text()).second) << at << ": two badges read " << shown.toStdString();
        }
        // Matches the 3 devices that longNames asks for.
        EXPECT_EQ(badges.size(), 3u) << at;
      }
      std::map<QString, QString> cameras;  // shown text → name
      SceneOptions options = longNames(Screen::Results, language, size);
      ScreenshotScene scene(options);
      scene.capture();
      auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
      ASSERT_TRUE(view);
      for (const Row& listed : scene.core().rows()) {
        view->list()->scrollToRow(listed.index);
        ResultRow* row = view->list()->rowWidget(listed.index);
        ASSERT_TRUE(row);
        const ElidedLabel* camera = row->cameraLabel();
        const QString shown = camera->shownLines().value(0);
        EXPECT_LE(camera->fontMetrics().horizontalAdvance(shown), camera->width()) << at << " " << shown.toStdString();
        // Several clips can share a camera, so a repeated text is fine if the name behind it is
        // the same. When the key exists, emplace returns the earlier entry; a different camera
        // shortened to that text finds the first camera's name there and fails.
        EXPECT_EQ(cameras.emplace(shown, listed.camera).first->second.toStdString(), listed.camera.toStdString())
            << at << ": two cameras read " << shown.toStdString();
      }
      // Also catches one camera being shortened in two ways, which would make 3 entries without
      // any clash.
      EXPECT_EQ(cameras.size(), 2u) << at;
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
