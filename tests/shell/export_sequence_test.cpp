// The export bar's actions: the commands in order, the panels they open and what follows.
#include <gtest/gtest.h>

#include "shell_harness.h"
#include "ui/export_bar.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// The texts go in through the callback given to the Harness base, which is complete before the bar
// is built on its core. Each test therefore starts with a ready bar, known English labels and an
// empty command list.
struct BarHarness : Harness {
  // As a member of the derived struct the bar is destroyed before the Harness base, so the core it
  // was built on outlives it.
  std::unique_ptr<ExportBar> bar;
  BarHarness()
      : Harness([](FakeEngine& e) {
          e.reply("texts", {{"language", "en"},
                            {"texts",
                             {{"report_saved", "Report saved"},
                              {"report_failed", "Could not save the report"},
                              {"dlg_export_premiere", "Export for Premiere Pro"}}}});
        }) {
    bar = std::make_unique<ExportBar>(*core);
    // Drops what start-up sent, so the exact command lists below begin with the export itself.
    engine->clearCommands();
  }
};

// Follows one export from the suggested name through the save panel to the editor. The replies are
// set before exportAs, which uses them as it runs.
TEST(ExportSequence, PremiereExportOpensTheEditor) {
  BarHarness h;
  h.engine->reply("suggestedExportName", {{"name", "Concert — 2026-12-16.xml"}});
  h.engine->reply("exportFolder", {{"path", "/media/exports"}});
  h.engine->reply("exportTo", {{"written", true}, {"openAfter", "resolve"}});
  h.platform.panelAnswers = {QString("/media/exports/Concert.xml")};
  h.bar->exportAs("premiere");

  // The whole list is compared, so order counts: the chosen path is remembered before the export
  // is attempted, and the settings are read again after it.
  EXPECT_EQ(h.engine->commandNames(),
            std::vector<std::string>({"suggestedExportName", "exportFolder", "rememberFile", "exportTo", "settings"}));
  const auto commands = h.engine->commands();
  // The name is asked for by file type, "xml", while exportTo further down gets the editor's
  // format, "premiere".
  EXPECT_EQ(commands[0].args, json({{"format", "xml"}}));
  EXPECT_EQ(commands[2].args, json({{"kind", "export"}, {"path", "/media/exports/Concert.xml"}}));
  EXPECT_EQ(commands[3].args, json({{"format", "premiere"}, {"path", "/media/exports/Concert.xml"}}));
  // A fatal check, because the lines after it index the first panel.
  ASSERT_EQ(h.platform.filePanels.size(), 1u);
  const FilePanel& panel = h.platform.filePanels[0].second;
  EXPECT_EQ(h.platform.filePanels[0].first, "save");
  EXPECT_EQ(panel.title, "Export for Premiere Pro");
  EXPECT_EQ(panel.fileName, "Concert — 2026-12-16.xml");
  EXPECT_EQ(panel.startFolder, "/media/exports");
  EXPECT_EQ(panel.extensions, QStringList({"xml"}));
  ASSERT_EQ(h.platform.editorOpens.size(), 1u);
  // The file to open is the path the panel returned, not the suggested name; the editor comes from
  // openAfter in the exportTo reply.
  EXPECT_EQ(h.platform.editorOpens[0], std::make_pair(QString("/media/exports/Concert.xml"), QString("resolve")));
}

TEST(ExportSequence, WithoutAnExportFolderThePanelStartsInTheLastOne) {
  BarHarness h;
  // With no folder scripted for exportFolder, the bar goes on to ask for lastFolder. The test
  // above had an export folder, and there that command is absent.
  h.engine->reply("lastFolder", {{"path", "/media/last"}});
  // openAfter still names an editor, so the empty editorOpens below shows that "written" decides.
  h.engine->reply("exportTo", {{"written", false}, {"openAfter", "resolve"}});
  h.platform.panelAnswers = {QString("/media/last/a.fcpxml")};
  h.bar->exportAs("fcpxml");
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"suggestedExportName", "exportFolder", "lastFolder",
                                                                "rememberFile", "exportTo", "settings"}));
  EXPECT_EQ(h.platform.filePanels[0].second.startFolder, "/media/last");
  EXPECT_EQ(h.platform.filePanels[0].second.fileName, "Quorvel.fcpxml");  // the built-in reply has no name
  EXPECT_TRUE(h.platform.editorOpens.empty());                            // not written: nothing to open

  h.engine->clearCommands();
  // The one panel answer went to the first export, so this panel gets none. The commands stop
  // after the folder lookup: nothing is remembered or exported.
  h.bar->exportAs("fcpxml");  // cancelled
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"suggestedExportName", "exportFolder", "lastFolder"}));
}

TEST(ExportSequence, ReportStatus) {
  BarHarness h;
  h.engine->reply("saveTable", {{"written", true}});
  h.platform.panelAnswers = {QString("/media/r/Quorvel.csv")};
  h.bar->saveReport();
  // A report asks for lastFolder at once, without trying exportFolder, and does not read the
  // settings afterwards.
  EXPECT_EQ(h.engine->commandNames(),
            std::vector<std::string>({"suggestedExportName", "lastFolder", "rememberFile", "saveTable"}));
  EXPECT_EQ(h.platform.filePanels[0].second.fileName, "Quorvel.csv");
  EXPECT_EQ(h.engine->commands()[2].args, json({{"kind", "report"}, {"path", "/media/r/Quorvel.csv"}}));
  EXPECT_EQ(h.core->status(), "Report saved: /media/r/Quorvel.csv");
  EXPECT_TRUE(h.core->statusOk());
  ASSERT_FALSE(h.core->log().empty());
  EXPECT_EQ(h.core->log().back().text, "Report saved: /media/r/Quorvel.csv");
  EXPECT_TRUE(h.core->log().back().ok);

  // No reply counts as a failed write. The status then shows the bare message, while the log line
  // adds the path.
  h.engine->replyText("saveTable", std::nullopt);  // an empty reply
  h.platform.panelAnswers = {QString("/media/r/Quorvel.csv")};
  h.bar->saveReport();
  EXPECT_EQ(h.core->status(), "Could not save the report");
  EXPECT_FALSE(h.core->statusOk());
  EXPECT_EQ(h.core->log().back().text, "Could not save the report: /media/r/Quorvel.csv");
  EXPECT_FALSE(h.core->log().back().ok);

  // Refused during a run: that is what the user hears, not a failed write.
  const size_t logged = h.core->log().size();
  // The reason "busy" replaces the failure message, and here status and log carry the same text,
  // without a path.
  h.engine->reply("saveTable", {{"written", false}, {"reason", "busy"}});
  h.platform.panelAnswers = {QString("/media/r/Quorvel.csv")};
  h.bar->saveReport();
  const QString busy = QStringLiteral("m_busy_session");  // a key the fake engine has no text for
  EXPECT_EQ(h.core->status(), busy);
  EXPECT_FALSE(h.core->statusOk());
  ASSERT_EQ(h.core->log().size(), logged + 1);
  EXPECT_EQ(h.core->log().back().text, busy);
}

}  // namespace
}  // namespace qvl::shell::test
