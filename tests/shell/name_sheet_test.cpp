// The session-name sheet: what it shows, what it asks the engine and what OK and Return send.
#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "core/sounds.h"
#include "ui/app_button.h"
#include "ui/name_sheet.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Collects, in the order sent, copies of the recorded commands with this name. An empty result
// means none was sent since the last clearCommands().
std::vector<FakeEngine::Command> named(FakeEngine& engine, const std::string& name) {
  std::vector<FakeEngine::Command> found;
  for (const auto& c : engine.commands())
    if (c.name == name) found.push_back(c);
  return found;
}

// Only the title differs from the standard "done" reply, so the sheet's starting text can be
// traced to the snapshot.
json titled(const std::string& title) {
  json snapshot = FakeEngine::snapshotReply("done", 2);
  snapshot["title"] = title;
  return snapshot;
}

// The session's own title is not checked against the engine; another name is, once trimmed.
// sessionExists is scripted to answer true throughout, so exists() staying false at first shows
// that nothing was asked.
TEST(NameSheet, SaveAsStartsWithTheTitleAndChecksOnlyOtherNames) {
  WindowHarness h([](FakeEngine& e) {
    e.reply("snapshot", titled("Wedding"));
    e.reply("sessionExists", {{"exists", true}});
  });
  // Drops the start-up traffic, so whatever is counted below comes from the sheet.
  h.engine->clearCommands();
  h.ui.setNameSheet(NameSheetMode::SaveAs);
  NameSheet* sheet = h.window->nameSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->field()->text(), "Wedding");
  EXPECT_TRUE(named(*h.engine, "sessionExists").empty());
  EXPECT_FALSE(sheet->exists());

  // One setText makes one check, and the check carries "Concert" without the two spaces and the
  // tab around it.
  sheet->field()->setText("  Concert\t");
  const auto checks = named(*h.engine, "sessionExists");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].args, json({{"title", "Concert"}}));
  EXPECT_TRUE(sheet->exists());

  h.engine->clearCommands();
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  // The name is known to exist, yet Return still saves: exists() informs and does not block. The
  // snapshot and the rows are fetched after the save.
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"saveAs", "snapshot", "rows"}));
  EXPECT_EQ(named(*h.engine, "saveAs")[0].args, json({{"title", "Concert"}}));
  settle();
  EXPECT_EQ(h.window->nameSheet(), nullptr);
  EXPECT_FALSE(h.ui.nameSheet());
}

// A name of spaces alone counts as empty in SaveAs mode. Return in the field has to obey the same
// rule as the disabled button, so it sends nothing and the same sheet stays open.
TEST(NameSheet, BlankNameCannotBeSaved) {
  WindowHarness h([](FakeEngine& e) { e.reply("snapshot", titled("Wedding")); });
  settle();  // the start-up update check
  h.ui.setNameSheet(NameSheetMode::SaveAs);
  NameSheet* sheet = h.window->nameSheet();
  ASSERT_TRUE(sheet);
  sheet->field()->setText("   ");
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  h.engine->clearCommands();
  QTest::keyClick(sheet->field(), Qt::Key_Return);
  EXPECT_TRUE(h.engine->commandNames().empty());
  EXPECT_EQ(h.window->nameSheet(), sheet);

  sheet->cancelButton()->click();  // Cancel sends nothing
  settle();
  EXPECT_TRUE(h.engine->commandNames().empty());
  EXPECT_FALSE(h.ui.nameSheet());
}

TEST(NameSheet, NewSessionStopsTheAuditionFirstEvenWithoutAName) {
  QTemporaryDir dir;
  const QString wave = dir.filePath("take_1.wav");
  {
    // The inner block closes the file, so its bytes are on disk before the engine's reply names
    // it.
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(clickWave().data()), static_cast<qint64>(clickWave().size()));
  }
  WindowHarness h([&](FakeEngine& e) { e.reply("renderCandidate", {{"path", wave.toStdString()}}); });
  h.core->play(0, 0);
  ASSERT_EQ(h.core->playing(), "0:0");
  size_t commandsWhenStopped = 0;
  // Records how many commands had been sent at the moment the audition changed, which turns the
  // order of stop and send into a number.
  QObject::connect(h.core.get(), &Core::playingChanged, [&] { commandsWhenStopped = h.engine->commands().size(); });

  h.ui.setNameSheet(NameSheetMode::New);
  NameSheet* sheet = h.window->nameSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->field()->text(), "");
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  h.engine->clearCommands();
  // 99 cannot come from the handler here, so a later 0 proves that the signal fired after the log
  // was cleared and before newSession was sent.
  commandsWhenStopped = 99;
  sheet->okButton()->click();
  EXPECT_EQ(h.core->playing(), "");
  EXPECT_EQ(commandsWhenStopped, 0u);  // stopped before any command
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"newSession", "snapshot", "rows"}));
  EXPECT_EQ(named(*h.engine, "newSession")[0].args, json({{"title", ""}}));
  EXPECT_TRUE(named(*h.engine, "sessionExists").empty());
}

}  // namespace
}  // namespace qvl::shell::test
