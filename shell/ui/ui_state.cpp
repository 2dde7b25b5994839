/*
 * Stores each new value before emitting its signal, so connected slots read the new state; setting
 * an unchanged value still emits.
 */
#include "ui_state.h"

namespace qvl::shell {

void UIState::setScreen(Screen screen) {
  screen_ = screen;
  emit screenChanged();
}

void UIState::setNameSheet(std::optional<NameSheetMode> mode) {
  nameSheet_ = mode;
  emit nameSheetChanged();
}

void UIState::setOpenSheet(bool open) {
  openSheet_ = open;
  emit openSheetChanged();
}

void UIState::nameBeforeLeaving(std::function<void()> leave) {
  // Stored first, so it is in place when nameSheetChanged fires.
  leaveAfterNaming_ = std::move(leave);
  setNameSheet(NameSheetMode::SaveAs);
}

}  // namespace qvl::shell
