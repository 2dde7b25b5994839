#include "screenshot_scene.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QThread>

#include "appcore/text_table.h"
#include "media/probe/media_probe.h"
#include "ui/theme.h"

namespace qvl::shell {
namespace {

// The engine's own words, so the pictures read as the application does.
nlohmann::json engineTexts(const std::string& language) {
  appcore::setLanguage(language);
  nlohmann::json texts = nlohmann::json::object();
  for (const auto& [key, text] : appcore::allTexts())
    if (!texts.contains(key)) texts[key] = text;  // the first row of a key wins, as in the engine
  return {{"language", appcore::language()}, {"texts", texts}};
}

nlohmann::json sceneSnapshot(const SceneOptions& options) {
  nlohmann::json snap = FakeEngine::snapshotReply(options.state, options.devices);
  int cameras = 0;
  int recorders = 0;
  for (auto& device : snap["devices"]) {
    const bool camera = device["kind"] == "camera";
    const int number = camera ? ++cameras : ++recorders;
    device["label"] = (camera ? "V" : "A") + std::to_string(number);
    device["source"] = std::string(camera ? "/media/day1/CAM_" : "/media/day1/ZOOM_") + std::to_string(number);
    device["summary"] = appcore::arg(appcore::tr("files_count"), {"3", appcore::tr("file_few"), device["source"].get<std::string>()});
  }
  if (options.state == "running") {
    snap["progress"] = options.progress;
    snap["progressText"] = appcore::arg(appcore::tr("m_prepare_clips"), {"14", "33"});
    snap["timeText"] = appcore::arg(appcore::tr("m_start_end"), {"14:02", "14:09", appcore::arg(appcore::tr("m_left_min"), {"5"})});
  }
  return snap;
}

}  // namespace

ScreenshotScene::ScreenshotScene(const SceneOptions& options) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(theme::palette());
  platform_.folders.data = QDir::temp().filePath(QStringLiteral("quorvel-screenshot"));
  auto engine = std::make_unique<FakeEngine>();
  engine->reply("settings", FakeEngine::settingsReply(options.language));
  engine->reply("texts", engineTexts(options.language));
  engine->reply("snapshot", sceneSnapshot(options));
  engine->reply("mediaBackend", {{"name", media::MediaProbe::ffmpegVersion()}});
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
