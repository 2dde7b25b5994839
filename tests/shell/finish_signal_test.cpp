/*
 * Plays the end of a run through the fake engine and checks the sound, attention request,
 * notification, status and log line that follow. Tests call finish(), then read what the fake
 * platform and the core recorded. The clock is the harness's now, moved by hand, so the one-second
 * limit is tested without waiting.
 */
#include <gtest/gtest.h>

#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

using namespace std::chrono_literals;

// Settles the engine first and the shell second, so callers can check the results as soon as it
// returns.
void finish(Harness& h, bool ok, const std::string& text) {
  h.engine->raise({{QVL_EVENT_FINISHED, ok, text}});
  h.engine->settle();
  settle();
}

TEST(FinishSignal, SuccessToneOnlyForARunThatEndedWellAndWasNotCancelled) {
  struct Case {
    bool ok;
    const char* text;
    SystemSound sound;
  } cases[] = {
      {true, "Done: 3 of 3 placed", SystemSound::Glass},
      {true, "Cancelled", SystemSound::Basso},
      {false, "Done: 3 of 3 placed", SystemSound::Basso},
      {false, "No sources", SystemSound::Basso},
  };
  for (const Case& c : cases) {
    // A new harness for each case, since a second end at the same clock time would be skipped and
    // leave no sound.
    Harness h;
    finish(h, c.ok, c.text);
    ASSERT_EQ(h.platform.sounds.size(), 1u) << c.text;
    // The tone depends on both the flag and the text: "Cancelled" with ok true sounds Basso,
    // though statusOk stays true.
    EXPECT_EQ(h.platform.sounds[0], c.sound) << c.text << " ok=" << c.ok;
    EXPECT_EQ(h.core->log().back().text, c.text);
    EXPECT_EQ(h.core->statusOk(), c.ok);
  }
}

TEST(FinishSignal, CancelledIsRecognisedInTheCurrentLanguage) {
  // The event is raised with ok true, so Basso can only come from matching the Russian text.
  Harness h([](FakeEngine& e) { e.command("setSettings", R"({"language":"ru"})"); });
  finish(h, true, "Отменено");
  EXPECT_EQ(h.platform.sounds, std::vector{SystemSound::Basso});
}

TEST(FinishSignal, ASecondEndWithinOneSecondInclusiveIsSkipped) {
  Harness h;
  finish(h, true, "first");
  h.now += 1s;
  finish(h, true, "exactly one second later");
  EXPECT_EQ(h.platform.sounds.size(), 1u);
  h.now += 1ms;  // 1.001 s after the first: the skipped one did not move the mark
  finish(h, false, "later");
  EXPECT_EQ(h.platform.sounds, (std::vector{SystemSound::Glass, SystemSound::Basso}));
  EXPECT_EQ(h.core->log().size(), 3u) << "every end is logged";
}

TEST(FinishSignal, NoSignalWhileTheRefreshedStateIsStillRunning) {
  Harness h;
  // The snapshot still says "running" when the end arrives, which holds back the sound but not the
  // status text.
  h.engine->reply("snapshot", FakeEngine::snapshotReply("running", 2));
  finish(h, true, "A1 done");
  EXPECT_TRUE(h.platform.sounds.empty());
  EXPECT_EQ(h.core->status(), "A1 done");
}

// The attention request and the notification go together: notifyOnFinish off drops both,
// soundOnFinish off drops neither. The sound does not depend on the window being active.
TEST(FinishSignal, AttentionAndNotificationOnlyWhileInactiveAndAsSettingsAllow) {
  struct Case {
    bool active;
    bool soundOnFinish;
    bool notifyOnFinish;
    size_t sounds;
    int attention;
    size_t notifications;
  } cases[] = {
      {true, true, true, 1, 0, 0},
      {false, true, true, 1, 1, 1},
      {false, false, true, 0, 1, 1},
      {false, true, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Harness h([&](FakeEngine& e) {
      auto settings = FakeEngine::settingsReply();
      settings["soundOnFinish"] = c.soundOnFinish;
      settings["notifyOnFinish"] = c.notifyOnFinish;
      e.reply("settings", settings);
    });
    h.platform.active = c.active;
    finish(h, true, "Done: <2> of 3 placed");
    EXPECT_EQ(h.platform.sounds.size(), c.sounds);
    EXPECT_EQ(h.platform.attentionRequests, c.attention);
    ASSERT_EQ(h.platform.notifications.size(), c.notifications);
    if (c.notifications) {
      EXPECT_EQ(h.platform.notifications[0].first, "Quorvel");
      EXPECT_EQ(h.platform.notifications[0].second, "Done: <2> of 3 placed");
    }
  }
}

TEST(FinishSignal, TheLogKeepsItsLast400Lines) {
  Harness h;
  for (int i = 0; i < 450; ++i) h.core->append(QString("line %1").arg(i), true);
  finish(h, true, "end");
  ASSERT_EQ(h.core->log().size(), Core::kMaxLogLines);
  EXPECT_EQ(h.core->log().front().text, "line 51");
  EXPECT_EQ(h.core->log().back().text, "end");
}

}  // namespace
}  // namespace qvl::shell::test
