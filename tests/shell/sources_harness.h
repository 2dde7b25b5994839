#pragma once

// The Sources screen alone over the scripted engine.

#include "shell_harness.h"
#include "ui/sources_view.h"
#include "ui/ui_state.h"

namespace qvl::shell::test {

struct SourcesHarness : Harness {
  UIState ui;
  std::unique_ptr<SourcesView> view;

  explicit SourcesHarness(const std::function<void(FakeEngine&)>& script = {}) : Harness(script) {
    view = std::make_unique<SourcesView>(*core, ui);
    view->resize(900, 600);
    view->show();
    settle();
  }
  // The engine's snapshot changes and an event tells the bridge.
  void engineSnapshot(const nlohmann::json& snapshot) {
    engine->reply("snapshot", snapshot);
    engine->raise({{QVL_EVENT_DEVICES_CHANGED}});
    engine->settle();
    settle();
  }
  // Names of the commands sent since the last call.
  std::vector<std::string> sent() {
    auto names = engine->commandNames();
    engine->clearCommands();
    return names;
  }
};

}  // namespace qvl::shell::test
