#include "sessions.h"

#include "core/core.h"
#include "ui_state.h"

namespace qvl::shell {

void saveSession(Core& core, UIState& ui) {
  const nlohmann::json reply = core.command("save");
  const auto saved = reply.find("saved");
  if (saved != reply.end() && saved->is_boolean() && saved->get<bool>()) return;
  ui.setNameSheet(NameSheetMode::SaveAs);
}

}  // namespace qvl::shell
