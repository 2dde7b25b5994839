/*
 * Checks the sidebar's status line and the log strip by their texts, geometry and pixels. The
 * sidebar tests script a FakeEngine through WindowHarness, so the snapshot and events decide what
 * the label says. The strip tests render a ScreenshotScene, append to the core's log and capture
 * again before they measure. Strip labels are looked up by the id of their log line, so a test
 * reads the core's log first and then asks the strip for the matching label.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QScrollBar>

#include "pixels.h"
#include "tools/screenshot_scene.h"
#include "ui/log_strip.h"
#include "ui/sidebar.h"
#include "ui/theme.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

// Each case builds its own window from a snapshot. The percentage is cut, not rounded: 0.999 gives
// 99 %, so a run still going does not claim 100 %. The idle line picks singular or plural by
// count, as in "1 device" against "3 devices".
TEST(Sidebar, StatusLine) {
  struct Case {
    const char* state;
    double progress;
    int devices;
    QString expected;
  } cases[] = {
      {"running", 0.999, 2, "Synchronising… 99 %"}, {"running", 0.5, 2, "Synchronising… 50 %"},
      {"done", 1.0, 2, "Synchronisation finished"}, {"imported", 0.0, 0, "XML timeline loaded"},
      {"idle", 0.0, 0, "0 devices · 0 files"},      {"idle", 0.0, 1, "1 device · 3 files"},
      {"idle", 0.0, 3, "3 devices · 9 files"},
  };
  for (const Case& c : cases) {
    nlohmann::json snapshot = FakeEngine::snapshotReply(c.state, c.devices);
    // The canned reply fixes state and devices; the progress is overwritten here so that it can
    // vary by case.
    snapshot["progress"] = c.progress;
    WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", snapshot); });
    // The function and the label are compared separately: the first proves the wording, the second
    // that the window really shows it.
    EXPECT_EQ(sidebarStatusLine(*h.core), c.expected) << c.state << " " << c.progress;
    EXPECT_EQ(h.window->sidebar()->statusLabel()->text(), c.expected);
  }
}

// A cancelled run that leaves earlier results in place is not a finished one; the next change
// of state ends the cancelled line.
TEST(Sidebar, ACancelledRunSaysSo) {
  WindowHarness h([](FakeEngine& e) {
    e.reply("snapshot", FakeEngine::snapshotReply("done", 2));
    // The table holds just these four keys. A key missing from it is shown as the key itself,
    // which the last expectation of this test relies on.
    e.reply("texts", {{"language", "en"},
                      {"texts",
                       {{"sync_done", "Synchronisation finished"},
                        {"sync_cancelled", "Synchronisation cancelled"},
                        {"m_cancelled", "Cancelled"},
                        {"m_finished", "Finished"}}}});
  });
  const auto line = [&] { return h.window->sidebar()->statusLabel()->text(); };
  // Both outcomes end in the same "done" snapshot, so the ok flag and text of the finished event
  // are what tell a cancelled run from a finished one. The new snapshot must be in place before
  // the events are raised, because they are what makes the shell read it.
  const auto runEnds = [&](const char* outcome, bool ok) {
    h.engineState("running", 2);
    h.engine->reply("snapshot", FakeEngine::snapshotReply("done", 2));
    h.engine->raise({{QVL_EVENT_STATE_CHANGED}, {QVL_EVENT_FINISHED, ok, outcome}});
    h.engine->settle();
    settle();
  };
  runEnds("Cancelled", false);
  EXPECT_EQ(line(), "Synchronisation cancelled");
  EXPECT_EQ(sidebarStatusLine(*h.core), "Synchronisation cancelled");
  // A finished run after a cancelled one must replace the cancelled line, not leave it standing.
  runEnds("Finished", true);
  EXPECT_EQ(line(), "Synchronisation finished");
  runEnds("Cancelled", false);
  h.engineState("idle", 0);
  // With no run to speak of, the line falls back to the device and file counts, whose key has no
  // text in this table.
  EXPECT_EQ(line(), "devices_files");
}

TEST(Sidebar, TitleAndVersionAreShownAsPlainText) {
  WindowHarness h;
  QStringList texts;
  for (QLabel* label : h.window->sidebar()->findChildren<QLabel*>()) {
    texts << label->text();
    // QLabel's default format guesses whether a text is rich text, so plain text has to be set on
    // each label.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  EXPECT_TRUE(texts.contains("Quorvel"));
  EXPECT_TRUE(texts.contains("v0.4.1"));
}

TEST(LogStrip, FailuresInTheErrorColourAndScrolledToTheNewestLine) {
  SceneOptions options;
  // The failure carries markup on purpose: its tags must appear as typed and not turn into bold
  // text.
  options.log = {{"Added V1 (3 files)", true}, {"<b>cannot read</b> clip.mov", false}};
  ScreenshotScene scene(options);
  scene.capture();
  LogStrip* strip = scene.window().logStrip();
  // This is a live reference to the core's log. After the appends below, front() and log[1] mean
  // the lines that are in the log by then.
  const auto& log = scene.core().log();
  QLabel* failure = strip->lineLabel(log[1].id);
  QLabel* fine = strip->lineLabel(log[0].id);
  ASSERT_TRUE(failure && fine);
  EXPECT_EQ(failure->textFormat(), Qt::PlainText);
  EXPECT_EQ(failure->text(), "<b>cannot read</b> clip.mov");

  const QImage failureImage = failure->grab().toImage();
  const QImage fineImage = fine->grab().toImage();
  EXPECT_TRUE(hasColour(failureImage, failureImage.rect(), theme::error(), 40));
  EXPECT_FALSE(hasColour(fineImage, fineImage.rect(), theme::error(), 40));
  // Shows that the fine line was drawn at all; an empty image would also pass the check that it
  // has no error colour.
  EXPECT_TRUE(hasColour(fineImage, fineImage.rect(), theme::textDim(), 20));

  for (int i = 0; i < 450; ++i) scene.core().append(QString("line %1").arg(i), i % 7 != 0);
  scene.capture();
  QScrollBar* bar = strip->verticalScrollBar();
  // Without a range to scroll, value and maximum would both be 0 and the next check would prove
  // nothing.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(strip->lineLabel(log.front().id)->text(), "line 50");
  EXPECT_EQ(strip->lineLabel(log[1].id)->text(), "line 51") << "colours and texts stay with their lines";
  // One label per kept line: a label left behind for a dropped line would be counted here.
  EXPECT_EQ(strip->findChildren<QLabel*>().size(), 400);
}

// At the narrowest window every line can be read: the newest sits wholly inside the strip, a long
// message wraps, and a line that cannot wrap (a long path) is whole in its tooltip.
TEST(LogStrip, EveryLineCanBeReadAtTheNarrowestWindow) {
  SceneOptions options;
  options.size = QSize(980, 640);
  ScreenshotScene scene(options);
  scene.capture();
  LogStrip* strip = scene.window().logStrip();
  // The path has no spaces, so word wrap finds no place to break it.
  const QString path = "/media/day1/" + QString("very_long_folder_name_").repeated(8) + "C0001.MP4";
  const QString message =
      QString("The recorder file has a gap here and the clip was placed by its sound. ").repeated(3);
  for (int i = 0; i < 6; ++i) scene.core().append(QString("line %1").arg(i), true);
  scene.core().append(message.trimmed(), true);
  scene.core().append("Cannot read " + path, false);
  scene.capture();
  const auto& log = scene.core().log();
  QLabel* newest = strip->lineLabel(log.back().id);
  QLabel* wrapped = strip->lineLabel(log[log.size() - 2].id);
  ASSERT_TRUE(newest && wrapped);
  // The label's rectangle in viewport coordinates, where 0 is the visible top whatever the scroll
  // position.
  const QRect inView(newest->mapTo(strip->viewport(), QPoint(0, 0)), newest->size());
  EXPECT_GE(inView.top(), 0);
  // QRect's bottom() is top + height - 1, hence the last visible row is the viewport's height less
  // one.
  EXPECT_LE(inView.bottom(), strip->viewport()->height() - 1) << "the newest line is cut at the bottom";
  EXPECT_LE(wrapped->width(), strip->viewport()->width());
  EXPECT_GE(wrapped->height(), 2 * wrapped->fontMetrics().lineSpacing()) << "the long message wraps";
  // The tooltip holds the message HTML-escaped, so the comparison escapes it too.
  EXPECT_TRUE(newest->toolTip().contains(("Cannot read " + path).toHtmlEscaped()));
  EXPECT_LE(newest->width(), strip->viewport()->width());
}

TEST(LogStrip, AnEmptyLogIsAnEmptyDarkBand) {
  ScreenshotScene scene({});
  scene.capture();
  LogStrip* strip = scene.window().logStrip();
  EXPECT_EQ(strip->height(), 84);
  const QImage image = strip->grab().toImage();
  // With no lines there is no text at the centre, so this pixel is the band's own fill.
  const QColor band = image.pixelColor(image.width() / 2, image.height() / 2);
  EXPECT_TRUE(sameColour(band, QColor(21, 21, 22), 2)) << band.name().toStdString();
}

}  // namespace
}  // namespace qvl::shell::test
