#include "screenshot_scene.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QThread>

#include "ui/theme.h"

namespace qvl::shell {

ScreenshotScene::ScreenshotScene(const SceneOptions& options) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(theme::palette());
  platform_.folders.data = QDir::temp().filePath(QStringLiteral("quorvel-screenshot"));
  auto engine = std::make_unique<FakeEngine>();
  engine->reply("settings", FakeEngine::settingsReply(options.language));  // "texts" follows it
  engine->reply("snapshot", FakeEngine::snapshotReply(options.state, options.devices));
  core_ = std::make_unique<Core>(std::move(engine), platform_);
  for (const auto& [text, ok] : options.log) core_->append(text, ok);
  ui_.setScreen(options.screen);
  window_ = std::make_unique<MainWindow>(*core_, ui_);
  window_->resize(options.size);
}

ScreenshotScene::~ScreenshotScene() = default;

QImage ScreenshotScene::capture() {
  window_->show();
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  return window_->grab().toImage();
}

}  // namespace qvl::shell
