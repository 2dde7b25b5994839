/*
 * Turns short row descriptions into the engine's JSON replies and shows a results view fed by
 * them. A test lists its RowSpecs; the same list yields both the rows and the snapshot counts, so
 * the two agree at the start. Later changes go through engineChange, which swaps the replies and
 * raises an event that makes the shell read them.
 */
#pragma once

// The Results screen alone over the scripted engine, with rows made to order.

#include "shell_harness.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"
#include "ui/ui_state.h"

namespace qvl::shell::test {

struct RowSpec {
  std::string category = "ok";
  std::string decision = "placed";
  std::string position = "0:01:00.000";
  std::vector<std::string> candidates;
  bool chosen = false;
  bool edited = false;
  int autoIndex = -1;
  std::string note;
};

// The index makes the names distinct: row 3 is C1003.MP4 in both fileName and path. An empty
// position also blanks the precision.
inline nlohmann::json rowJson(int i, const RowSpec& spec) {
  return {{"fileName", "C" + std::to_string(1000 + i) + ".MP4"},
          {"path", "/media/day1/CAM_A/C" + std::to_string(1000 + i) + ".MP4"},
          {"camera", "V1"},
          {"decision", spec.decision},
          {"category", spec.category},
          {"position", spec.position},
          {"duration", "0:00:42"},
          {"note", spec.note},
          {"alternative", ""},
          {"precision", spec.position.empty() ? "" : "sample"},
          {"drift", ""},
          {"candidates", spec.candidates},
          {"chosen", spec.chosen},
          {"edited", spec.edited},
          {"autoIndex", spec.autoIndex}};
}

inline nlohmann::json rowsReply(const std::vector<RowSpec>& specs) {
  nlohmann::json rows = nlohmann::json::array();
  for (size_t i = 0; i < specs.size(); ++i) rows.push_back(rowJson(static_cast<int>(i), specs[i]));
  return {{"rows", rows}};
}

// A snapshot after a run, with counts that match the rows.
inline nlohmann::json doneSnapshot(const std::vector<RowSpec>& specs, const std::string& state = "done") {
  nlohmann::json snap = FakeEngine::snapshotReply(state, 2);
  int placed = 0, review = 0, none = 0;
  for (const RowSpec& s : specs) {
    // "info" counts as placed, and a category not named here falls through to notFound.
    if (s.category == "ok" || s.category == "info")
      ++placed;
    else if (s.category == "review")
      ++review;
    else
      ++none;
  }
  snap["counts"] = {{"total", specs.size()}, {"placed", placed}, {"review", review}, {"notFound", none}};
  snap["recorders"] = {"A1"};
  return snap;
}

struct ResultsHarness : Harness {
  UIState ui;
  // Declared after ui, so it is destroyed first, while ui and the base's core still exist.
  std::unique_ptr<ResultsView> view;

  explicit ResultsHarness(const std::vector<RowSpec>& rows, const std::function<void(FakeEngine&)>& script = {})
      : Harness([&](FakeEngine& e) {
          e.reply("snapshot", doneSnapshot(rows));
          e.reply("rows", rowsReply(rows));
          // Runs last, so a test can replace the default replies before the view is built.
          if (script) script(e);
        }) {
    view = std::make_unique<ResultsView>(*core, ui);
    view->resize(1000, 700);
    view->show();
    settle();
  }
  // The engine's state changes and an event tells the bridge.
  void engineChange(const nlohmann::json& snapshot, const nlohmann::json& rows) {
    engine->reply("snapshot", snapshot);
    engine->reply("rows", rows);
    engine->raise({{QVL_EVENT_STATE_CHANGED}});
    engine->settle();
    settle();
  }
  // Rows without a widget are left out, so in a long list those scrolled out of view can be
  // missing.
  std::vector<int64_t> listed() const {
    std::vector<int64_t> indices;
    for (const Row& row : core->rows())
      if (view->list()->rowWidget(row.index)) indices.push_back(row.index);
    return indices;
  }
};

}  // namespace qvl::shell::test
