#pragma once

// The window over the real engine, in a private home: HOME and the XDG folders point into a
// temporary tree before anything reads them, so the engine's settings, logs, cache, previews and
// sessions stay there. The desktop is the recording fake, with the folders the real desktop
// would give; the network is closed, so the start-up update check fails at once.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "core/c_engine_api.h"
#include "core/core.h"
#include "core/desktop_platform.h"
#include "core/fake_engine.h"
#include "core/fake_platform.h"
#include "shell_harness.h"
#include "support/test_paths.h"
#include "ui/app_button.h"
#include "ui/main_window.h"
#include "ui/progress_block.h"
#include "ui/sources_view.h"
#include "ui/ui_state.h"

namespace qvl::shell::test {

// The real engine, with a record of every command the shell sent it.
class RecordingEngine : public EngineApi {
 public:
  bool create(const std::string& dataDir, const std::optional<std::string>& docsDir) override {
    return engine_.create(dataDir, docsDir);
  }
  void destroy() override { engine_.destroy(); }
  void setListener(qvl_listener callback, void* user) override { engine_.setListener(callback, user); }
  std::optional<std::string> command(const std::string& name, const std::string& argsJson) override {
    sent.push_back({name, nlohmann::json::parse(argsJson, nullptr, false)});
    return engine_.command(name, argsJson);
  }
  std::string version() override { return engine_.version(); }

  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const FakeEngine::Command& c : sent) list.push_back(c.name);
    return list;
  }
  bool sentCommand(const std::string& name) const {
    for (const FakeEngine::Command& c : sent)
      if (c.name == name) return true;
    return false;
  }

  std::vector<FakeEngine::Command> sent;  // main thread only, as every command

 private:
  CEngineApi engine_;
};

// HOME, the XDG base folders and a Documents folder in a temporary tree, set in the environment.
struct PrivateHome {
  QTemporaryDir dir;

  PrivateHome() {
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());
    // Nothing in a test may reach the network: every request goes to a port that refuses it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
  }
  QString path(const QString& relative) const { return dir.filePath(QStringLiteral("home/") + relative); }
};

// A media file that the fixture step made.
inline QString fixturePath(const char* name) { return QString::fromStdString(qvl::test::fixture(name).string()); }

struct RealWindowHarness {
  PrivateHome home;  // first: the environment is set before the engine starts
  FakePlatform platform;
  RecordingEngine* engine = nullptr;  // owned by core
  std::unique_ptr<Core> core;
  UIState ui;
  std::unique_ptr<MainWindow> window;

  RealWindowHarness() { start(); }
  // Quits as the user does, closing the window, and starts the application again in the same
  // home; false when the window stayed open.
  bool restart() {
    window->close();
    settle();
    if (window->isVisible()) return false;
    window.reset();
    core.reset();
    ui.setScreen(Screen::Sources);
    start();
    return true;
  }
  ~RealWindowHarness() {
    window.reset();
    core.reset();
  }

  void start() {
    platform.folders = DesktopPlatform().userFolders();
    auto real = std::make_unique<RecordingEngine>();
    engine = real.get();
    core = std::make_unique<Core>(std::move(real), platform);
    window = std::make_unique<MainWindow>(*core, ui);
    window->resize(1280, 800);
    window->show();
    settle();
  }

  const QString& dataFolder() const { return platform.folders.data; }
  // Runs the event loop until `done` holds; real runs under the sanitizers take their time.
  static bool await(const std::function<bool()>& done, int seconds = 120) { return waitUntil(done, seconds * 1000); }
  SourcesView* sources() const { return qobject_cast<SourcesView*>(window->screenWidget(Screen::Sources)); }
  // Drags the locations over the device area and drops them there, as the desktop delivers a drop.
  void drop(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    DeviceArea* area = sources()->deviceArea();
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    settle();
  }
  // Presses Synchronise once the engine allows it and waits for the window to turn to Results.
  bool synchronise(int seconds = 300) {
    AppButton* start = sources()->progressBlock()->startButton();
    if (!await([&] { return start->isEnabled(); })) return false;
    QTest::mouseClick(start, Qt::LeftButton);
    return await([&] { return ui.screen() == Screen::Results; }, seconds);
  }
  // The camera clip whose sound is seconds 3 to 13 of a recorder file, dropped one at a time
  // (loose files dropped together make one device) and synchronised.
  bool runCameraInRecorder() {
    drop({fixturePath("api_camera.mov")});
    drop({fixturePath("api_speech_noise.wav")});
    return await([&] { return sources()->deviceArea()->rowCount() == 2; }) && synchronise();
  }
  // Whether some line of the log strip's text holds `text`.
  bool logged(const QString& text) const {
    for (const LogLine& line : core->log())
      if (line.text.contains(text)) return true;
    return false;
  }
};

}  // namespace qvl::shell::test
