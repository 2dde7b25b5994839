/*
 * Follows engine events through the bridge: the scripted engine raises them, Core handles them
 * later on the GUI thread, and the tests look at the signals, the commands sent back, the log and
 * the status. After raising, the tests first settle the engine, so that its events have reached
 * the bridge, and then settle the event loop, so that the queued handling runs. Swapping the two
 * could check the results too early. Startup sends commands too, so tests that compare command
 * lists clear them beforehand.
 */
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
  // Notes the order of handling and, once any call came from another thread, keeps onGuiThread
  // false for the rest of the test.
  auto note = [&](const char* what) {
    handled.push_back(what);
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
  };
  // Connected without a receiver object, the lambda runs directly in the thread that emits, so
  // note sees the thread Core really works on.
  QObject::connect(h.core.get(), &Core::logChanged, [&] { note("log"); });
  QObject::connect(h.core.get(), &Core::snapChanged, [&] { note("snap"); });
  // The first list is raised while the command is still running, the second after it.
  h.engine->raiseOn("start", {{QVL_EVENT_MESSAGE, true, "Starting"}},
                    {{QVL_EVENT_DEVICES_CHANGED}, {QVL_EVENT_PROGRESS}});
  h.engine->clearCommands();

  h.core->command("start");
  // Has to come before any settling: it shows that command() returned without handling the event
  // raised inside it.
  EXPECT_TRUE(handled.empty()) << "an event was handled before its command returned";

  h.engine->settle();
  settle();
  // The message gives the log entry, and the other two events give one snap signal apiece, in the
  // order raised.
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
  h.engine->raise({{QVL_EVENT_PROGRESS}});
  h.engine->settle();
  settle();
  // Starts from a default Snapshot, although the reply above was built with "done" and 2. Anything
  // besides the three progress fields that got through would break the equality.
  Snapshot expected;
  expected.progress = 0.5;
  expected.progressText = "Reading A1";
  expected.timeText = "ends 14:05";
  EXPECT_EQ(h.core->snap(), expected);

  // This is valid JSON with a new progress of 0.9 but without the rest of a snapshot. It must be
  // dropped as a whole, so progress stays 0.5.
  h.engine->replyText("snapshot", R"({"progress":0.9,"ok":true})");
  h.engine->raise({{QVL_EVENT_PROGRESS}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.core->snap(), expected) << "an undecodable snapshot changed the state";
}

TEST(CoreEvents, RowChangeReloadsRowsAndOtherCodesRefresh) {
  Harness h;
  settle();
  h.engine->clearCommands();
  // The row event reloads the rows alone; the other three, among them the code 42, read the
  // snapshot and then the rows. That makes 1 + 3 × 2 = 7 commands.
  h.engine->raise({{QVL_EVENT_ROW_CHANGED, true, "", 3}, {QVL_EVENT_STATE_CHANGED}, {QVL_EVENT_SESSION_CHANGED}, {42}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.engine->commandNames(), (Names{"rows", "snapshot", "rows", "snapshot", "rows", "snapshot", "rows"}));
}

TEST(CoreEvents, EventsWaitWhileAModalGuardIsActiveAndThenRunInOrder) {
  Harness h;
  settle();
  {
    Core::ModalGuard guard(*h.core);
    // The save is raised as failed because a successful one would add no log line and could not
    // show its place in the order.
    h.engine->raise({{QVL_EVENT_MESSAGE, true, "one"},
                     {QVL_EVENT_EXPORTED, false, "two"},
                     {QVL_EVENT_SESSION_SAVED, false, "three"}});
    h.engine->settle();
    settle();
    // Both queues have been settled by now, so an empty log means the events are being held back,
    // not that they are still on their way.
    EXPECT_TRUE(h.core->log().empty());
  }
  // Raised once the guard is gone, this must still line up behind the three that waited.
  h.engine->raise({{QVL_EVENT_MESSAGE, true, "four"}});
  h.engine->settle();
  settle();
  QStringList texts;
  for (const LogLine& line : h.core->log()) texts << line.text;
  EXPECT_EQ(texts, (QStringList{"one", "two", "three", "four"}));
  EXPECT_EQ(h.core->status(), "four");
}

// A save raises its outcome and, unless it is the autosave, the same text as a message:
// the log holds each save once, and the autosave, written after every run and edit, only when it fails.
TEST(CoreEvents, EachSaveIsLoggedOnce) {
  struct Case {
    const char* label;
    std::vector<FakeEngine::Event> events;
    QStringList logged;
  } cases[] = {
      {"the user's save",
       {{QVL_EVENT_SESSION_SAVED, true, "Session saved: /s/Concert.qvl"},
        {QVL_EVENT_MESSAGE, true, "Session saved: /s/Concert.qvl"}},
       {"Session saved: /s/Concert.qvl"}},
      {"the autosave", {{QVL_EVENT_SESSION_SAVED, true, "Session saved: /d/last.qvl"}}, {}},
      {"a failed save",
       {{QVL_EVENT_SESSION_SAVED, false, "Cannot write /s/Concert.qvl"},
        {QVL_EVENT_MESSAGE, false, "Cannot write /s/Concert.qvl"}},
       {"Cannot write /s/Concert.qvl"}},
      {"a failed autosave, then a message",
       {{QVL_EVENT_SESSION_SAVED, false, "Cannot write /d/last.qvl"}, {QVL_EVENT_MESSAGE, true, "Added V1"}},
       {"Cannot write /d/last.qvl", "Added V1"}},
      {"a run's end",
       {{QVL_EVENT_SESSION_SAVED, true, "Session saved: /d/last.qvl"},
        {QVL_EVENT_SESSION_SAVED, true, "Session saved: /s/C.qvl"},
        {QVL_EVENT_MESSAGE, true, "Session saved: /s/C.qvl"},
        {QVL_EVENT_FINISHED, true, "Finished"}},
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
    // A failed save by the user brings the same text in two events but one line, while a failed
    // autosave has only its own event to be logged from.
    EXPECT_EQ(texts, c.logged) << c.label;
    // The status follows the last event even when the log leaves it out, as with the successful
    // autosave.
    EXPECT_EQ(h.core->status(), QString::fromStdString(c.events.back().text)) << c.label;
  }
}

TEST(CoreEvents, DestroyingTheBridgeWhileEventsKeepComingIsClean) {
  for (int round = 0; round < 5; ++round) {
    Harness h;
    // Declared after h, this is destroyed before it. Resetting the core inside the loop body ends
    // the signals while the counter they touch still exists.
    std::atomic<int> seen = 0;
    QObject::connect(h.core.get(), &Core::logChanged, [&] { ++seen; });
    h.engine->raiseContinuously({QVL_EVENT_MESSAGE, true, "tick"});
    // Makes sure events are really flowing before the bridge is torn down.
    ASSERT_TRUE(waitUntil([&] { return seen > 20; }));
    h.core.reset();  // closes the gate, then the engine joins its thread
    settle();        // tasks queued for the gone bridge must not run
  }
}

}  // namespace
}  // namespace qvl::shell::test
