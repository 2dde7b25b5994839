// Under xvfb-run: the window as an X server draws it.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "pixels.h"
#include "tools/screenshot_scene.h"
#include "ui/device_row.h"
#include "ui/progress_block.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/sidebar.h"
#include "ui/sources_view.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

TEST(Screenshot, SourcesPlaceholderInTheThemeColours) {
  SceneOptions options;
  options.log = {{"Quorvel 0.4.1", true}};
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  const qreal scale = image.devicePixelRatio();
  auto at = [&](int x, int y) { return image.pixelColor(int(x * scale), int(y * scale)); };
  EXPECT_TRUE(sameColour(at(100, 400), theme::sidebar())) << at(100, 400).name().toStdString();
  EXPECT_TRUE(sameColour(at(200, 400), theme::border())) << at(200, 400).name().toStdString();
  EXPECT_TRUE(sameColour(at(500, 150), theme::bg())) << at(500, 150).name().toStdString();

  // The title and version are there, drawn in the text colours inside the sidebar's header.
  QLabel* title = nullptr;
  QLabel* version = nullptr;
  for (QLabel* label : scene.window().sidebar()->findChildren<QLabel*>()) {
    if (label->text() == "Quorvel") title = label;
    if (label->text() == "v0.4.1") version = label;
  }
  ASSERT_TRUE(title && version);
  EXPECT_TRUE(title->isVisible() && version->isVisible());
  const QRect titleBox(title->mapTo(&scene.window(), QPoint()), title->size());
  const QRect versionBox(version->mapTo(&scene.window(), QPoint()), version->size());
  const QImage logical = image.scaled(image.size() / scale);
  EXPECT_TRUE(hasColour(logical, titleBox, theme::text(), 30));
  EXPECT_TRUE(hasColour(logical, versionBox, theme::textDim(), 30));

  const QString shots = qEnvironmentVariable("QVL_SHOTS_DIR");
  if (!shots.isEmpty() && QDir().mkpath(shots)) image.save(QDir(shots).filePath("sources_placeholder.png"));
}

void keep(const QImage& image, const QString& name) {
  const QString shots = qEnvironmentVariable("QVL_SHOTS_DIR");
  if (!shots.isEmpty() && QDir().mkpath(shots)) image.save(QDir(shots).filePath(name));
}

TEST(Screenshot, SourcesWithThreeDevicesDuringARun) {
  SceneOptions options;
  options.state = "running";
  options.devices = 3;
  options.progress = 0.42;
  ScreenshotScene scene(options);
  const QImage image = scene.capture();
  ASSERT_FALSE(image.isNull());
  auto* sources = qobject_cast<SourcesView*>(scene.window().currentScreen());
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->deviceArea()->rowCount(), 3);
  const qreal scale = image.devicePixelRatio();
  const QImage logical = image.scaled(image.size() / scale);
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(&scene.window(), QPoint()), w->size()); };
  // Camera badges in the accent, the recorder's in the ok colour, the bar's fill in the accent.
  EXPECT_TRUE(hasColour(logical, box(sources->deviceArea()->row(0)->labelField()), theme::accent(), 12));
  EXPECT_TRUE(hasColour(logical, box(sources->deviceArea()->row(2)->labelField()), theme::ok(), 12));
  ProgressBar* bar = sources->progressBlock()->bar();
  EXPECT_TRUE(hasColour(logical, box(bar).adjusted(0, 0, -bar->width() / 2, 0), theme::accent(), 12));
  EXPECT_EQ(sources->progressBlock()->percentLabel()->text(), "42 %");
  keep(image, "sources_running.png");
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
  ResultRow* review = results->list()->rowWidget(2);
  ASSERT_TRUE(placed && review);
  EXPECT_EQ(placed->decisionLabel()->text(), "placed");
  const qreal scale = image.devicePixelRatio();
  const QImage logical = image.scaled(image.size() / scale);
  const auto box = [&](QWidget* w) { return QRect(w->mapTo(&scene.window(), QPoint()), w->size()); };
  EXPECT_TRUE(hasColour(logical, box(placed->decisionLabel()), theme::ok(), 40));
  EXPECT_FALSE(hasColour(logical, box(placed->decisionLabel()), theme::warn(), 20));
  EXPECT_TRUE(hasColour(logical, box(review->decisionLabel()), theme::warn(), 40));
  EXPECT_EQ(review->candidateButtons().size(), 3u);
  keep(image, "results_done.png");
}

}  // namespace
}  // namespace qvl::shell::test
