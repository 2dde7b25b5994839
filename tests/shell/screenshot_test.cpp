// Under xvfb-run: the window as an X server draws it.
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include "pixels.h"
#include "tools/screenshot_scene.h"
#include "ui/sidebar.h"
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

}  // namespace
}  // namespace qvl::shell::test
