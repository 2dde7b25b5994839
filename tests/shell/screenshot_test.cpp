// Under xvfb-run: the window as an X server draws it.
#include <gtest/gtest.h>
#include <QDate>
#include <QLabel>
#include <QLineEdit>

#include "pixels.h"
#include "tools/screenshot_scene.h"
#include "ui/about_card.h"
#include "ui/device_row.h"
#include "ui/elided_label.h"
#include "ui/markdown_view.h"
#include "ui/progress_block.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/settings_view.h"
#include "ui/sidebar.h"
#include "ui/sources_view.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

// Builds whole windows from SceneOptions, captures each as an image and checks both the pixels and
// the widgets behind them. The options are filled in before the scene is constructed, and the
// capture comes before widgets are looked up and measured. Widget boxes are in logical window
// coordinates while the image may be denser, so pixel checks first bring the two to one scale.
// Each picture goes to keepShot under its own name once the fatal checks have passed.
TEST(Screenshot, SourcesPlaceholderInTheThemeColours) {
  SceneOptions options;
  options.log = {{"Quorvel 0.4.1", true}};
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  // Device pixels per logical pixel, needed because positions in the tests are logical.
  const qreal scale = image.devicePixelRatio();
  // Takes a logical point: at a ratio of 2, (100, 400) is read from pixel (200, 800).
  auto at = [&](int x, int y) { return image.pixelColor(int(x * scale), int(y * scale)); };
  EXPECT_TRUE(sameColour(at(100, 400), theme::sidebar())) << at(100, 400).name().toStdString();
  // This point relies on the layout: the sidebar's edge is at x 200, with sidebar to its left and
  // page background to its right. Changing the sidebar's width means moving these points.
  EXPECT_TRUE(sameColour(at(200, 400), theme::border())) << at(200, 400).name().toStdString();
  EXPECT_TRUE(sameColour(at(500, 150), theme::bg())) << at(500, 150).name().toStdString();

  // The title and version are there, drawn in the text colours inside the sidebar's header.
  QLabel* title = nullptr;
  QLabel* version = nullptr;
  // The labels are found by their exact text, so the version here has to agree with what the
  // sidebar shows.
  for (QLabel* label : scene.window().sidebar()->findChildren<QLabel*>()) {
    if (label->text() == "Quorvel") title = label;
    if (label->text() == "v0.4.1") version = label;
  }
  // Fatal, since both pointers stay null when no label matches and are dereferenced next.
  ASSERT_TRUE(title && version);
  EXPECT_TRUE(title->isVisible() && version->isVisible());
  const QRect titleBox(title->mapTo(&scene.window(), QPoint()), title->size());
  const QRect versionBox(version->mapTo(&scene.window(), QPoint()), version->size());
  // Shrinks the picture to logical size so that widget boxes can be used on it directly: 2200
  // pixels at a ratio of 2 become 1100.
  const QImage logical = image.scaled(image.size() / scale);
  // Searches the whole box instead of one point, because where the glyphs fall depends on the
  // font.
  EXPECT_TRUE(hasColour(logical, titleBox, theme::text(), 30));
  EXPECT_TRUE(hasColour(logical, versionBox, theme::textDim(), 30));

  keepShot(image, "sources_placeholder.png");
}

TEST(Screenshot, SourcesWithThreeDevicesDuringARun) {
  SceneOptions options;
  options.state = "running";
  options.devices = 3;
  options.progress = 0.42;
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  // The cast gives null if another screen is current, so the check after it also proves that the
  // right screen opened.
  auto* sources = qobject_cast<SourcesView*>(scene.window().currentScreen());
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->deviceArea()->rowCount(), 3);
  const qreal scale = image.devicePixelRatio();
  const QImage logical = image.scaled(image.size() / scale);
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(&scene.window(), QPoint()), w->size()); };
  // Camera badges in the accent, the recorder's in the ok colour, the bar's fill in the accent.
  EXPECT_TRUE(hasColour(logical, box(sources->deviceArea()->row(0)->labelField()), theme::accent(), 12));
  // The last of the three devices is the recorder; the two before it are cameras.
  EXPECT_TRUE(hasColour(logical, box(sources->deviceArea()->row(2)->labelField()), theme::ok(), 12));
  ProgressBar* bar = sources->progressBlock()->bar();
  // Pulls the right edge in by half the width, so only the left half is searched. At 0.42 the fill
  // covers most of that half.
  EXPECT_TRUE(hasColour(logical, box(bar).adjusted(0, 0, -bar->width() / 2, 0), theme::accent(), 12));
  // The fraction is shown as a whole percentage, with a space before the sign.
  EXPECT_EQ(sources->progressBlock()->percentLabel()->text(), "42 %");
  keepShot(image, "sources_running.png");
}

TEST(Screenshot, ResultsAfterARun) {
  SceneOptions options;
  options.screen = Screen::Results;
  options.state = "done";
  options.devices = 3;
  options.size = {1440, 800};
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  auto* results = qobject_cast<ResultsView*>(scene.window().currentScreen());
  ASSERT_TRUE(results);
  ResultRow* placed = results->list()->rowWidget(0);
  // Row 2 of the scene is one that needs review; row 0 is placed. The colour checks below depend
  // on that order.
  ResultRow* review = results->list()->rowWidget(2);
  ASSERT_TRUE(placed && review);
  EXPECT_EQ(placed->decisionLabel()->text(), "placed");
  const qreal scale = image.devicePixelRatio();
  const QImage logical = image.scaled(image.size() / scale);
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(&scene.window(), QPoint()), w->size()); };
  EXPECT_TRUE(hasColour(logical, box(placed->decisionLabel()), theme::ok(), 40));
  // The opposite check: finding the ok colour alone wouldn't show that the two kinds of row are
  // told apart.
  EXPECT_FALSE(hasColour(logical, box(placed->decisionLabel()), theme::warn(), 20));
  EXPECT_TRUE(hasColour(logical, box(review->decisionLabel()), theme::warn(), 40));
  EXPECT_EQ(review->candidateButtons().size(), 3u);
  keepShot(image, "results_done.png");
}

bool showsLabel(QWidget* root, const QString& text) {
  // Searches all descendants and wants the whole text to match. In Qt isVisible() means shown
  // along with its parents, so a label scrolled out of sight still counts.
  for (QLabel* label : root->findChildren<QLabel*>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

TEST(Screenshot, SettingsScreenWithTheEngineTexts) {
  SceneOptions options;
  options.screen = Screen::Settings;
  options.size = {1100, 1400};  // tall enough for every card
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  QWidget* screen = scene.window().currentScreen();
  ASSERT_TRUE(qobject_cast<SettingsView*>(screen));
  for (const char* key :
       {"settings", "set_interface", "set_work", "set_updates", "set_results", "sec_session", "set_threads"})
    EXPECT_TRUE(showsLabel(screen, scene.core().t(key))) << key;
  // The argument fills the text's placeholder, so the label must show 7 threads.
  EXPECT_TRUE(showsLabel(screen, scene.core().t("set_threads_auto", {"7"})));
  keepShot(image, "settings.png");
}

TEST(Screenshot, HelpScreenWithGuideAndAboutCard) {
  // A fresh scene for each language, so nothing carries over from the first to the second.
  for (const char* language : {"en", "ru"}) {
    SceneOptions options;
    options.screen = Screen::Help;
    options.language = language;
    options.size = {1100, 2600};
    ScreenshotScene scene(options);
    const QImage image = scene.capture();
    ASSERT_FALSE(image.isNull());
    QWidget* screen = scene.window().currentScreen();
    auto* guide = screen->findChild<MarkdownView*>();
    ASSERT_TRUE(guide);
    // Gathered over all blocks: the guide needs at least one of each kind, in whatever order.
    bool heading = false, item = false, table = false;
    for (const MarkdownBlock& block : guide->blocks()) {
      heading = heading || block.kind == MarkdownBlock::Kind::Heading;
      item = item || block.kind == MarkdownBlock::Kind::Item;
      table = table || block.kind == MarkdownBlock::Kind::Table;
    }
    EXPECT_TRUE(heading && item && table) << language;
    auto* about = screen->findChild<AboutCard*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(showsLabel(about, "0.4.1"));
    bool media = false, year = false;
    // The media line is an ElidedLabel, so it is looked for separately from the plain labels.
    for (ElidedLabel* label : about->findChildren<ElidedLabel*>()) media = media || label->text().contains("FFmpeg");
    // The year comes from the clock, so the card has to follow the current date, not a fixed text.
    for (QLabel* label : about->findChildren<QLabel*>())
      year = year || label->text().contains(QString::number(QDate::currentDate().year()));
    EXPECT_TRUE(media && year) << language;
    // Wrapped in std::string because language is a char pointer, and == on two pointers would
    // compare addresses. Separate names keep the second picture from replacing the first.
    keepShot(image, language == std::string("en") ? "help_en.png" : "help_ru.png");
  }
}

}  // namespace
}  // namespace qvl::shell::test
