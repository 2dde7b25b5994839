// What the desktop cannot do reaches the log: a link, a file, a folder or an audition that no
// application on this system handles leaves a line in the error colour instead of nothing.
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTemporaryDir>

#include "shell_harness.h"
#include "ui/about_card.h"

namespace qvl::shell::test {
namespace {

// Scripted answer to the texts command. The expected lines below repeat these sentences with %1
// already filled in, so a change of wording here has to be made there too.
const nlohmann::json kTexts = {
    {"language", "en"},
    {"texts",
     {{"m_no_handler", "Could not open %1: no application on this system handles it"},
      {"m_show_failed", "Could not show %1 in the file manager"},
      {"m_play_failed", "Could not play %1: no sound device, and no application opens the file"}}}};

// Searches the card's children at every depth and matches the whole label exactly. The result is
// null when nothing matches, and the e-mail case clicks it unchecked, so the card must carry a
// button with that very text.
QPushButton* buttonLabelled(QWidget& card, const QString& text) {
  for (QPushButton* button : card.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

TEST(DesktopFailures, EachActionTheDesktopCannotDoLeavesALogLine) {
  QTemporaryDir dir;
  const QString audition = dir.filePath("audition.wav");
  // Each action takes its harness as a parameter because the loop runs it twice, first on a
  // desktop that refuses and then on one that does not. The expected text is only a beginning,
  // which lets the licence case leave out its path.
  const struct {
    const char* name;
    std::function<void(Harness&)> act;
    QString expected;
  } cases[] = {
      {"audition without a sound device", [](Harness& h) { h.core->play(2, 1); },
       "Could not play " + audition + ": no sound device, and no application opens the file"},
      {"the e-mail link",
       [](Harness& h) {
         // The card is gone when the action returns; the line is read from the core, which
         // outlives it.
         AboutCard card(*h.core);
         buttonLabelled(card, AboutCard::supportAddress())->click();
       },
       "Could not open mailto:" + AboutCard::supportAddress() + ": no application on this system handles it"},
      {"the licence notices", [](Harness& h) { AboutCard::openNotices(*h.core); }, "Could not open "},
      {"a folder in the file manager", [](Harness& h) { h.core->showInFileManager("/tmp/logs"); },
       "Could not show /tmp/logs in the file manager"},
      {"a folder in its application", [](Harness& h) { h.core->openPath("/tmp/sessions"); },
       "Could not open /tmp/sessions: no application on this system handles it"},
      {"an export in the editor", [](Harness& h) { h.core->openInEditor("/tmp/x.fcpxml", "resolve"); },
       "Could not open /tmp/x.fcpxml: no application on this system handles it"},
  };
  for (const auto& c : cases) {
    Harness h([&](FakeEngine& e) {
      e.reply("texts", kTexts);
      e.reply("renderCandidate", {{"path", audition.toStdString()}});
    });
    // The audition message reports both failures, so sound output and application handlers are
    // switched off together, before the action runs.
    h.platform.outputsCanPlay = false;
    h.platform.handlers = false;
    c.act(h);
    // back() needs a line to exist, so an empty log stops the test here.
    ASSERT_FALSE(h.core->log().empty()) << c.name;
    EXPECT_FALSE(h.core->log().back().ok) << c.name;
    EXPECT_TRUE(h.core->log().back().text.startsWith(c.expected))
        << c.name << ": " << h.core->log().back().text.toStdString();

    // With a desktop that handles it, nothing is logged.
    Harness fine([&](FakeEngine& e) { e.reply("texts", kTexts); });
    c.act(fine);
    EXPECT_TRUE(fine.core->log().empty()) << c.name;
  }
}

}  // namespace
}  // namespace qvl::shell::test
