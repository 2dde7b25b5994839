// The Results screen laid out at the window's smallest size and a large one, in both languages:
// nothing of a row is cut or drawn over another part, and the waiting texts get their full height.
#include <gtest/gtest.h>
#include <QLabel>

#include "tools/screenshot_scene.h"
#include "ui/elided_label.h"
#include "ui/export_bar.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/row_look.h"

namespace qvl::shell::test {
namespace {

TEST(ResultsLayout, StripPlacement) {
  const struct {
    const char* name;
    std::vector<int> widths;
    int inlineRoom, lineWidth;
    bool onMainLine;
    int lines;
    std::vector<QPoint> positions;
  } cases[] = {
      {"fits beside the file name", {100, 40, 80}, 228, 500, true, 0, {{0, 0}, {104, 0}, {148, 0}}},
      {"one short of fitting", {100, 40, 80}, 227, 500, false, 1, {{0, 0}, {104, 0}, {148, 0}}},
      {"wraps at the line's edge", {100, 100, 100}, 50, 250, false, 2, {{0, 0}, {104, 0}, {0, 1}}},
      {"an item wider than a line has one to itself", {300, 100}, 50, 250, false, 2, {{0, 0}, {0, 1}}},
      {"nothing to place", {}, 0, 100, true, 0, {}},
  };
  for (const auto& c : cases) {
    const StripPlacement placement = placeStrip(c.widths, 4, c.inlineRoom, c.lineWidth);
    EXPECT_EQ(placement.onMainLine, c.onMainLine) << c.name;
    EXPECT_EQ(placement.lines, c.lines) << c.name;
    EXPECT_EQ(placement.positions, c.positions) << c.name;
  }
}

// The visible widgets that draw something in a row, in the row's coordinates.
std::vector<std::pair<QWidget*, QRect>> drawnParts(ResultRow* row) {
  std::vector<std::pair<QWidget*, QRect>> parts;
  for (QWidget* part : row->findChildren<QWidget*>()) {
    const bool drawn =
        qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part) || qobject_cast<ElidedLabel*>(part);
    if (!drawn || !part->isVisibleTo(row)) continue;
    parts.emplace_back(part, QRect(part->mapTo(row, QPoint(0, 0)), part->size()));
  }
  return parts;
}

QString describe(QWidget* part) {
  if (auto* label = qobject_cast<QLabel*>(part)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(part)) return button->text();
  if (auto* elided = qobject_cast<ElidedLabel*>(part)) return elided->text();
  return {};
}

// The Results screen as the screenshot tool draws it.
SceneOptions resultsScene(const char* language, QSize size, const char* state = "done") {
  SceneOptions options;
  options.screen = Screen::Results;
  options.state = state;
  options.devices = 3;
  options.language = language;
  options.size = size;
  return options;
}

TEST(ResultsLayout, RowsKeepEveryPartWholeAtEveryWidthAndLanguage) {
  for (const QSize size : {QSize(980, 640), QSize(1240, 760), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      ScreenshotScene scene(resultsScene(language, size));
      scene.capture();
      auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
      ASSERT_TRUE(view);
      const std::string where = std::string(language) + " " + std::to_string(size.width());
      int strips = 0;
      for (ResultRow* row : view->list()->findChildren<ResultRow*>()) {
        if (!row->isVisible() || !row->bound()) continue;
        strips += !row->candidateButtons().empty();
        EXPECT_GE(row->fileLabel()->width(), 60) << where << " " << row->row().fileName.toStdString();
        const auto parts = drawnParts(row);
        for (size_t i = 0; i < parts.size(); ++i) {
          const auto& [part, rect] = parts[i];
          EXPECT_TRUE(row->rect().contains(rect)) << where << ": " << describe(part).toStdString() << " leaves its row";
          const bool elides = qobject_cast<ElidedLabel*>(part);  // shortened in the middle by design
          if (!elides)
            EXPECT_GE(rect.width(), part->sizeHint().width())
                << where << ": " << describe(part).toStdString() << " is cut";
          for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(rect.intersects(parts[j].second))
                << where << ": " << describe(part).toStdString() << " over " << describe(parts[j].first).toStdString();
        }
      }
      EXPECT_GE(strips, 2) << where;
    }
  }
}

// Each row says which clip it is: its file name is drawn whole, open or closed, beside a long note
// or a candidate strip, at the smallest window and a large one.
TEST(ResultsLayout, EveryRowShowsItsFileNameWhole) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      for (const int open : {-1, 2, 6}) {
        SceneOptions options = resultsScene(language, size);
        options.open = open;
        ScreenshotScene scene(options);
        scene.capture();
        auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
        ASSERT_TRUE(view);
        // Every row in turn, scrolled into view.
        for (const Row& shown : scene.core().rows()) {
          view->list()->scrollToRow(shown.index);
          ResultRow* row = view->list()->rowWidget(shown.index);
          ASSERT_TRUE(row);
          EXPECT_EQ(row->fileLabel()->shownLines(), QStringList(shown.fileName))
              << language << " " << size.width() << " open " << open << ": " << shown.fileName.toStdString();
        }
      }
    }
  }
}

// In a large window a row's note is read whole, the longest on two lines; the smallest shows what
// fits and keeps the rest for the tooltip.
TEST(ResultsLayout, NotesReadWholeInALargeWindow) {
  for (const char* language : {"en", "ru"}) {
    for (const int open : {-1, 2, 6}) {
      SceneOptions options = resultsScene(language, QSize(1600, 1000));
      options.open = open;
      ScreenshotScene scene(options);
      scene.capture();
      auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
      ASSERT_TRUE(view);
      int notes = 0;
      for (const Row& shown : scene.core().rows()) {
        ResultRow* row = view->list()->rowWidget(shown.index);
        ASSERT_TRUE(row);
        if (!row->noteLabel()->isVisible()) continue;
        ++notes;
        EXPECT_EQ(row->noteLabel()->shownLines().join(' '), shown.note)
            << language << " open " << open << ": " << shown.fileName.toStdString();
      }
      EXPECT_GE(notes, 1) << language << " open " << open;
    }
  }
}

// A note too long for its two lines leaves out whole words from its middle: each line starts and
// ends on a word of the note, and the note's first and last words stay.
TEST(ResultsLayout, AShortenedNoteLeavesOutWholeWords) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"English",
       "not placed by the camera clock: its clock time (file time) falls on MVI_0413.MOV, which sound "
       "placed on the same camera; no shared sound with this recorder"},
      {"Russian",
       "не поставлен по часам камеры: время по часам (время файла) приходится на MVI_0413.MOV, уже "
       "поставленный по звуку на той же камере; нет общего звука с этим рекордером"},
  };
  for (const auto& c : cases) {
    ElidedLabel label(2);
    label.resize(300, 40);
    label.setText(c.text);
    const QStringList lines = label.shownLines();
    ASSERT_EQ(lines.size(), 2) << c.name;
    const QStringList words = c.text.split(' ');
    const QStringList shown = lines.join(' ').split(' ', Qt::SkipEmptyParts);
    EXPECT_TRUE(shown.contains("…")) << c.name;
    for (const QString& word : shown)
      EXPECT_TRUE(word == "…" || words.contains(word)) << c.name << ": " << word.toStdString();
    EXPECT_EQ(shown.front(), words.front()) << c.name;
    EXPECT_EQ(shown.back(), words.back()) << c.name;
  }
  // One word wider than both lines is shortened in its middle instead.
  ElidedLabel label(2);
  label.resize(60, 40);
  label.setText(QString(200, 'x'));
  const QStringList lines = label.shownLines();
  ASSERT_LE(lines.size(), 2);
  EXPECT_TRUE(lines.join(QString()).contains("…"));
}

// The edit line's closing words read whole in the smallest window, in both languages, on every
// row that has one: beside the undo button too.
TEST(ResultsLayout, TheMoveLineSaysWholeWhatThePlaceIs) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      for (const int open : {0, 6, 7, 8}) {
        SceneOptions options = resultsScene(language, size);
        options.open = open;
        ScreenshotScene scene(options);
        scene.capture();
        auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
        ASSERT_TRUE(view);
        ResultRow* row = view->list()->rowWidget(open);
        ASSERT_TRUE(row);
        const std::string where =
            std::string(language) + " " + std::to_string(size.width()) + " open " + std::to_string(open);
        ASSERT_TRUE(row->editLine()->isVisible()) << where;
        ElidedLabel* hint = row->recorderHint();
        EXPECT_EQ(hint->shownLines().join(' '), scene.core().t(QStringLiteral("position_on_recorder"))) << where;
        const QRect line = row->editLine()->rect();
        EXPECT_TRUE(line.contains(QRect(hint->mapTo(row->editLine(), QPoint(0, 0)), hint->size()))) << where;
        EXPECT_LE(hint->heightForWidth(hint->width()), hint->height()) << where;
      }
    }
  }
}

// The export bar's divider stands clear of the report button and of the label after it.
TEST(ResultsLayout, TheExportBarsDividerHasRoomOnBothSides) {
  for (const QSize size : {QSize(980, 640), QSize(1600, 1000)}) {
    for (const char* language : {"en", "ru"}) {
      ScreenshotScene scene(resultsScene(language, size));
      scene.capture();
      auto* bar = scene.window().findChild<ExportBar*>();
      ASSERT_TRUE(bar);
      const auto at = [bar](QWidget* part) { return QRect(part->mapTo(bar, QPoint(0, 0)), part->size()); };
      const QRect divider = at(bar->divider());
      const QRect label = at(bar->exportToLabel());
      const QRect report = at(bar->reportButton());
      const std::string where = std::string(language) + " " + std::to_string(size.width());
      EXPECT_GE(label.left() - divider.right() - 1, 16) << where;
      const bool sameLine = report.center().y() == divider.center().y();
      if (sameLine) EXPECT_GE(divider.left() - report.right() - 1, 16) << where;
      EXPECT_GE(label.width(), bar->exportToLabel()->sizeHint().width()) << where;
    }
  }
}

TEST(ResultsLayout, WaitingTextsGetTheHeightTheirWidthNeeds) {
  for (const char* language : {"en", "ru"}) {
    for (const char* state : {"running", "idle"}) {
      ScreenshotScene scene(resultsScene(language, QSize(980, 640), state));
      scene.capture();
      auto* view = qobject_cast<ResultsView*>(scene.window().screenWidget(Screen::Results));
      QWidget* block = view->emptyBlock();
      int shown = 0;
      for (QLabel* line : block->findChildren<QLabel*>()) {
        if (!line->isVisible()) continue;
        ++shown;
        const std::string what = std::string(language) + " " + state + ": " + line->text().toStdString();
        EXPECT_LE(line->width(), 480) << what;
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << what;
        EXPECT_TRUE(block->rect().contains(QRect(line->mapTo(block, QPoint(0, 0)), line->size()))) << what;
      }
      EXPECT_EQ(shown, std::string(state) == "running" ? 3 : 1) << language << " " << state;
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
