#pragma once

// One window over the scripted engine, set up to show a given screen and state; shared by the
// screenshot tool and the tests that look at pixels.

#include <memory>
#include <optional>

#include <QImage>
#include <QStringList>

#include "core/core.h"
#include "core/fake_engine.h"
#include "core/fake_platform.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

namespace qvl::shell {

struct SceneOptions {
  Screen screen = Screen::Sources;
  std::string language = "en";
  std::string state = "idle";
  int devices = 0;
  double progress = 0.42;                     // while the state is "running"
  std::vector<std::pair<QString, bool>> log;  // lines with their ok flag
  QSize size{1100, 720};
  int open = -1;                       // on the Results screen, the row to open (scrolled into view)
  double scroll = 0;                   // how far down a scrolling screen is shown, 0 (top) to 1 (bottom)
  std::string sheet;                   // "new", "saveas", "open", "quit" or "replace": drawn over the window
  QString deviceLabel;                 // the first device's name, as the user renamed it
  std::optional<nlohmann::json> rows;  // an engine's "rows" reply in place of the scripted rows
  bool inUse = false;                  // another Quorvel has the data folder
  bool longNames = false;              // long clip and device names, told apart only in their middles
};

class ScreenshotScene {
 public:
  explicit ScreenshotScene(const SceneOptions& options);
  ~ScreenshotScene();

  MainWindow& window() { return *window_; }
  Core& core() { return *core_; }
  // Shows the window, lets it lay out and paint, and returns its image.
  QImage capture();

 private:
  void openRow();

  SceneOptions options_;
  FakePlatform platform_;
  std::unique_ptr<Core> core_;
  UIState ui_;
  std::unique_ptr<MainWindow> window_;
  std::string sheet_;
};

}  // namespace qvl::shell
