#include <atomic>

#include <gtest/gtest.h>

#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

TEST(CoreEvents, EventsRaisedDuringAndAfterACommandAreHandledLaterOnTheGuiThreadInOrder) {
  Harness h;
  settle();
  std::vector<std::string> handled;
  bool onGuiThread = true;
  auto note = [&](const char* what) {
    handled.push_back(what);
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
  };
  QObject::connect(h.core.get(), &Core::logChanged, [&] { note("log"); });
  QObject::connect(h.core.get(), &Core::snapChanged, [&] { note("snap"); });
  h.engine->raiseOn("start", {{4, true, "Starting"}}, {{2}, {1}});
  h.engine->clearCommands();

  h.core->command("start");
  EXPECT_TRUE(handled.empty()) << "an event was handled before its command returned";

  h.engine->settle();
  settle();
  EXPECT_EQ(handled, (std::vector<std::string>{"log", "snap", "snap"}));
  EXPECT_TRUE(onGuiThread);
  // 4 logs; 2 refreshes (snapshot, rows); 1 reads the snapshot only.
  EXPECT_EQ(h.engine->commandNames(), (Names{"start", "snapshot", "rows", "snapshot"}));
  EXPECT_EQ(h.core->status(), "Starting");
}

TEST(CoreEvents, ProgressTakesOnlyTheProgressFields) {
  Harness h;
  json snapshot = FakeEngine::snapshotReply("done", 2);
  snapshot["progress"] = 0.5;
  snapshot["progressText"] = "Reading A1";
  snapshot["timeText"] = "ends 14:05";
  h.engine->reply("snapshot", snapshot);
  h.engine->raise({{1}});
  h.engine->settle();
  settle();
  Snapshot expected;
  expected.progress = 0.5;
  expected.progressText = "Reading A1";
  expected.timeText = "ends 14:05";
  EXPECT_EQ(h.core->snap(), expected);

  h.engine->replyText("snapshot", R"({"progress":0.9,"ok":true})");
  h.engine->raise({{1}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.core->snap(), expected) << "an undecodable snapshot changed the state";
}

TEST(CoreEvents, RowChangeReloadsRowsAndOtherCodesRefresh) {
  Harness h;
  settle();
  h.engine->clearCommands();
  h.engine->raise({{8, true, "", 3}, {0}, {3}, {42}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.engine->commandNames(), (Names{"rows", "snapshot", "rows", "snapshot", "rows", "snapshot", "rows"}));
}

TEST(CoreEvents, EventsWaitWhileAModalGuardIsActiveAndThenRunInOrder) {
  Harness h;
  settle();
  {
    Core::ModalGuard guard(*h.core);
    h.engine->raise({{4, true, "one"}, {6, false, "two"}, {7, false, "three"}});
    h.engine->settle();
    settle();
    EXPECT_TRUE(h.core->log().empty());
  }
  h.engine->raise({{4, true, "four"}});
  h.engine->settle();
  settle();
  QStringList texts;
  for (const LogLine& line : h.core->log()) texts << line.text;
  EXPECT_EQ(texts, (QStringList{"one", "two", "three", "four"}));
  EXPECT_EQ(h.core->status(), "four");
}

// A save raises its outcome (7) and, unless it is the autosave, the same text as a message (4):
// the log holds each save once, and the autosave, written after every run and edit, only when it fails.
TEST(CoreEvents, EachSaveIsLoggedOnce) {
  struct Case {
    const char* label;
    std::vector<FakeEngine::Event> events;
    QStringList logged;
  } cases[] = {
      {"the user's save",
       {{7, true, "Session saved: /s/Concert.qvl"}, {4, true, "Session saved: /s/Concert.qvl"}},
       {"Session saved: /s/Concert.qvl"}},
      {"the autosave", {{7, true, "Session saved: /d/last.qvl"}}, {}},
      {"a failed save",
       {{7, false, "Cannot write /s/Concert.qvl"}, {4, false, "Cannot write /s/Concert.qvl"}},
       {"Cannot write /s/Concert.qvl"}},
      {"a failed autosave, then a message",
       {{7, false, "Cannot write /d/last.qvl"}, {4, true, "Added V1"}},
       {"Cannot write /d/last.qvl", "Added V1"}},
      {"a run's end",
       {{7, true, "Session saved: /d/last.qvl"},
        {7, true, "Session saved: /s/C.qvl"},
        {4, true, "Session saved: /s/C.qvl"},
        {5, true, "Finished"}},
       {"Session saved: /s/C.qvl", "Finished"}},
  };
  for (const Case& c : cases) {
    Harness h;
    settle();
    h.engine->raise(c.events);
    h.engine->settle();
    settle();
    QStringList texts;
    for (const LogLine& line : h.core->log()) texts << line.text;
    EXPECT_EQ(texts, c.logged) << c.label;
    EXPECT_EQ(h.core->status(), QString::fromStdString(c.events.back().text)) << c.label;
  }
}

TEST(CoreEvents, DestroyingTheBridgeWhileEventsKeepComingIsClean) {
  for (int round = 0; round < 5; ++round) {
    Harness h;
    std::atomic<int> seen = 0;
    QObject::connect(h.core.get(), &Core::logChanged, [&] { ++seen; });
    h.engine->raiseContinuously({4, true, "tick"});
    ASSERT_TRUE(waitUntil([&] { return seen > 20; }));
    h.core.reset();  // closes the gate, then the engine joins its thread
    settle();        // tasks queued for the gone bridge must not run
  }
}

}  // namespace
}  // namespace qvl::shell::test
