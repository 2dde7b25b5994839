#pragma once

// A window over the scripted engine, for tests that drive menus and watch screens.

#include "shell_harness.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

namespace qvl::shell::test {

struct WindowHarness : Harness {
  UIState ui;
  std::unique_ptr<MainWindow> window;

  explicit WindowHarness(const std::function<void(FakeEngine&)>& script = {}) : Harness(script) {
    window = std::make_unique<MainWindow>(*core, ui);
    window->resize(1000, 700);
  }
  // The engine's snapshot changes and an event tells the bridge.
  void engineState(const std::string& state, int devices = 1) {
    engine->reply("snapshot", FakeEngine::snapshotReply(state, devices));
    engine->raise({{QVL_EVENT_STATE_CHANGED}});
    engine->settle();
    settle();
  }
};

}  // namespace qvl::shell::test
