// Under xvfb-run, the application's whole road as a person takes it: drop a camera card and a
// recorder folder on the real window, synchronise, export FCPXML through the save panel; the file
// is valid against the editor's DTD and every clip lies within one frame of where its sound is.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <pugixml.hpp>

#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_dtd.h"
#include "real_engine_harness.h"
#include "ui/device_row.h"
#include "ui/export_bar.h"
#include "ui/name_sheet.h"
#include "ui/open_sheet.h"
#include "ui/progress_block.h"
#include "ui/result_list.h"
#include "ui/result_row.h"
#include "ui/results_view.h"

namespace qvl::shell::test {
namespace {

// The fixture shoot's clips and where their sound starts on the recorder's take (seconds).
struct Truth {
  const char* name;
  double start;
};
constexpr Truth kShoot[] = {{"C0001.MP4", 5}, {"C0002.MP4", 30}, {"C0003.MP4", 70}, {"ZOOM0001.WAV", 0}};
constexpr double kFrame = 1.0 / 25;

TEST(EndToEnd, DropSynchroniseExportFcpxml) {
  RealWindowHarness h;
  const QString shoot = fixturePath("shell_shoot");
  h.drop({shoot + "/CAM_A", shoot + "/ZOOM"});
  ASSERT_TRUE(h.await([&] { return h.sources()->deviceArea()->rowCount() == 2; }));
  ASSERT_EQ(h.core->snap().devices.size(), 2u);
  EXPECT_EQ(h.core->snap().devices[0].label, "V1");
  EXPECT_EQ(h.core->snap().devices[0].fileCount, 3);
  EXPECT_EQ(h.core->snap().devices[1].label, "A1");

  ASSERT_TRUE(h.synchronise()) << "the run did not end";
  EXPECT_EQ(h.core->snap().state, "done");
  ASSERT_EQ(h.core->rows().size(), 3u);
  for (const Row& row : h.core->rows()) EXPECT_EQ(row.category, "ok") << row.fileName.toStdString();

  auto* bar = h.window->screenWidget(Screen::Results)->findChild<ExportBar*>();
  ASSERT_TRUE(bar && bar->isVisible());
  const QString file = h.home.path("Exports/shoot.fcpxml");
  QDir().mkpath(h.home.path("Exports"));
  h.platform.panelAnswers = {file};
  QTest::mouseClick(bar->fcpxmlButton(), Qt::LeftButton);
  ASSERT_FALSE(h.platform.filePanels.empty());
  EXPECT_EQ(h.platform.filePanels.back().first, "save");
  ASSERT_TRUE(h.await([&] { return h.logged("Exported clips: "); }));

  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
  const std::string xml = written.readAll().toStdString();
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(xml.c_str()));
  std::map<std::string, double> offsets;
  for (const pugi::xpath_node& node : document.select_nodes("//mc-angle/asset-clip")) {
    const std::optional<double> offset = exporter::test::fcpxmlSeconds(node.node().attribute("offset").value());
    ASSERT_TRUE(offset) << node.node().attribute("offset").value();
    offsets[node.node().attribute("name").value()] = *offset;
  }
  EXPECT_EQ(offsets.size(), std::size(kShoot));
  for (const Truth& clip : kShoot) {
    ASSERT_TRUE(offsets.count(clip.name)) << clip.name;
    EXPECT_LE(std::abs(offsets[clip.name] - clip.start), kFrame) << clip.name << " at " << offsets[clip.name];
  }

  const std::filesystem::path dtd = exporter::test::fcpxmlDtd();
  if (!std::filesystem::exists(dtd)) GTEST_SKIP() << "no FCPXML DTD at " << dtd;
  const exporter::test::XmlCheck check = exporter::test::xmllint(xml, dtd);
  if (!check.ran) GTEST_SKIP() << "xmllint missing";
  EXPECT_TRUE(check.ok) << check.output;
}

// Where each clip of an export starts on its timeline, in seconds, by file name.
std::map<std::string, double> fcpxmlStarts(const std::string& xml) {
  pugi::xml_document document;
  std::map<std::string, double> starts;
  if (!document.load_string(xml.c_str())) return starts;
  for (const pugi::xpath_node& node : document.select_nodes("//mc-angle/asset-clip"))
    if (const auto offset = exporter::test::fcpxmlSeconds(node.node().attribute("offset").value()))
      starts[node.node().attribute("name").value()] = *offset;
  return starts;
}

std::map<std::string, double> xmemlStarts(const std::string& xml) {
  pugi::xml_document document;
  std::map<std::string, double> starts;
  if (!document.load_string(xml.c_str())) return starts;
  const double timebase = document.select_node("/xmeml/sequence/rate/timebase").node().text().as_double(25);
  for (const pugi::xpath_node& node : document.select_nodes("//clipitem"))
    starts.emplace(node.node().child("name").text().as_string(),
                   node.node().child("start").text().as_double() / timebase);
  return starts;
}

std::set<std::string> fcpxmlAngles(const std::string& xml) {
  pugi::xml_document document;
  std::set<std::string> names;
  if (document.load_string(xml.c_str()))
    for (const pugi::xpath_node& node : document.select_nodes("//mc-angle"))
      names.insert(node.node().attribute("name").value());
  return names;
}

std::string readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The CSV line of a clip, empty when the report has none.
std::string reportLine(const std::string& report, const std::string& file) {
  const size_t at = report.find("\"" + file + "\"");
  return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
}

// The whole road as a user walks it, in each language, over a shoot whose recorder heard one
// stretch twice: add the camera and recorder folders, synchronise, review (choose the other place
// of the clip heard twice, nudge, type a time, undo), rename the camera, export FCPXML, xmeml and
// CSV, save, edit once more, quit (the window asks, the user saves), start again and reopen the
// session: every edit is in the rows, both exports and the report, and the camera keeps its new
// name. Reviewed again and saved, a second run asks before it replaces the corrections: Cancel
// keeps them everywhere, agreeing replaces them, in the named file too.
TEST(EndToEnd, TheWholeRoadKeepsEveryEditInBothLanguages) {
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    const bool ru = std::string(language) == "ru";
    RealWindowHarness h;
    h.core->setSetting(&AppSettings::language, QString::fromUtf8(language));
    const QString shoot = fixturePath("road_shoot");

    // Sources: a camera folder and a recorder folder through the add menu's panels.
    h.platform.choices = {{shoot + "/CAM_A"}};
    h.sources()->cameraFolderAction()->trigger();
    h.platform.choices = {{shoot + "/ZOOM"}};
    h.sources()->recorderFolderAction()->trigger();
    ASSERT_TRUE(h.await([&] { return h.sources()->deviceArea()->rowCount() == 2; }));
    ASSERT_TRUE(h.synchronise()) << "the run did not end";
    ASSERT_EQ(h.core->rows().size(), 4u);
    std::map<QString, QString> programPlaces;  // where the program put each clip
    for (const Row& row : h.core->rows()) programPlaces[row.fileName] = row.position;

    auto* results = qobject_cast<ResultsView*>(h.window->screenWidget(Screen::Results));
    const auto rowData = [&](const char* file) -> const Row* {
      for (const Row& row : h.core->rows())
        if (row.fileName == file) return &row;
      return nullptr;
    };
    const auto rowOf = [&](const char* file) -> ResultRow* {
      const Row* row = rowData(file);
      return row ? results->list()->rowWidget(row->index) : nullptr;
    };
    const auto position = [&](const char* file) {
      const Row* row = rowData(file);
      return row ? row->position : QString();
    };
    const auto open = [&](ResultRow* row) {
      if (!row->editLine()->isVisible()) QTest::mouseClick(row->expandButton(), Qt::LeftButton);
      return h.await([&] { return row->editLine()->isVisible(); }, 10);
    };

    // Review. The clip heard twice offers both places; the user takes the one the program did not.
    ResultRow* twice = rowOf("D0002.MP4");
    ASSERT_TRUE(twice);
    ASSERT_TRUE(twice->look().strip) << "the clip heard twice shows its places";
    const std::vector<CandidateButton*> places = twice->candidateButtons();
    ASSERT_GE(places.size(), 2u);
    const int64_t programs = rowData("D0002.MP4")->autoIndex;
    const QString automaticTwice = position("D0002.MP4");
    QTest::mouseClick(places[programs == 0 ? 1 : 0], Qt::LeftButton);
    QTest::mouseClick(twice->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return rowData("D0002.MP4")->chosen; }, 10));
    const QString chosen = position("D0002.MP4");
    EXPECT_NE(chosen, automaticTwice);

    ResultRow* first = rowOf("D0001.MP4");
    ASSERT_TRUE(first && open(first));
    QTest::mouseClick(first->nudgeButton(3), Qt::LeftButton);  // +1 s
    const QString nudged = position("D0001.MP4");

    ResultRow* third = rowOf("D0003.MP4");
    ASSERT_TRUE(third && open(third));
    third->exactField()->selectAll();
    QTest::keyClicks(third->exactField(), "0:52.5");  // clear of its neighbours
    QTest::keyClick(third->exactField(), Qt::Key_Return);
    const QString typed = position("D0003.MP4");

    ResultRow* fourth = rowOf("D0004.MP4");
    ASSERT_TRUE(fourth && open(fourth));
    const QString automatic = position("D0004.MP4");
    QTest::mouseClick(fourth->nudgeButton(2), Qt::LeftButton);  // +1 frame
    EXPECT_NE(position("D0004.MP4"), automatic);
    // Back to the program's place: Undo on the move line, or Auto where the row shows its places.
    ASSERT_TRUE(
        h.await([&] { return fourth->undoButton()->isVisible() || fourth->autoChoiceButton()->isVisible(); }, 10));
    QTest::mouseClick(fourth->undoButton()->isVisible() ? fourth->undoButton() : fourth->autoChoiceButton(),
                      Qt::LeftButton);
    EXPECT_EQ(position("D0004.MP4"), automatic);

    // The camera gets the name the user gives it.
    const QString stage = ru ? QString::fromUtf8("Сцена слева") : QStringLiteral("Stage left");
    h.ui.setScreen(Screen::Sources);
    QLineEdit* label = nullptr;
    for (int i = 0; i < h.sources()->deviceArea()->rowCount(); ++i)
      if (h.sources()->deviceArea()->row(i)->labelField()->text() == "V1")
        label = h.sources()->deviceArea()->row(i)->labelField();
    ASSERT_TRUE(label);
    label->selectAll();
    label->insert(stage);  // typed: the test's key clicks cover ASCII only
    QTest::keyClick(label, Qt::Key_Return);
    ASSERT_TRUE(h.await([&] { return h.core->snap().devices[0].label == stage; }, 10));

    // Exports, through their save panels.
    h.ui.setScreen(Screen::Results);
    auto* bar = results->findChild<ExportBar*>();
    ASSERT_TRUE(bar);
    QDir().mkpath(h.home.path("Exports"));
    const QString fcpxml = h.home.path("Exports/shoot.fcpxml"), xmeml = h.home.path("Exports/shoot.xml"),
                  csv = h.home.path("Exports/shoot.csv");
    h.platform.panelAnswers = {fcpxml};
    QTest::mouseClick(bar->fcpxmlButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return QFile::exists(fcpxml); }));
    h.platform.panelAnswers = {xmeml};
    QTest::mouseClick(bar->premiereButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return QFile::exists(xmeml); }));
    h.platform.panelAnswers = {csv};
    bar->saveReport();
    ASSERT_TRUE(h.await([&] { return QFile::exists(csv); }));

    // The other place of the clip heard twice is where its sound starts the first time, at 30 s.
    const std::map<std::string, double> expected = {
        {"D0001.MP4", 3}, {"D0002.MP4", 30}, {"D0003.MP4", 52.5}, {"D0004.MP4", 95}, {"ZOOM0001.WAV", 0}};
    for (const auto& [name, start] : expected) {
      EXPECT_NEAR(fcpxmlStarts(readAll(fcpxml))[name], start, kFrame) << "FCPXML " << name;
      EXPECT_NEAR(xmemlStarts(readAll(xmeml))[name], start, kFrame) << "xmeml " << name;
    }
    EXPECT_TRUE(fcpxmlAngles(readAll(fcpxml)).count(stage.toStdString()))
        << "the export names the camera as the user did";
    const std::string report = readAll(csv);
    for (const char* file : {"D0001.MP4", "D0002.MP4", "D0003.MP4", "D0004.MP4"}) {
      const std::string line = reportLine(report, file);
      EXPECT_NE(line.find(position(file).toStdString()), std::string::npos) << line;
      EXPECT_NE(line.find(stage.toStdString()), std::string::npos) << line;
    }

    // Save under a name, edit once more, and quit: the window asks and the user saves.
    h.window->saveAction()->trigger();
    NameSheet* name = h.window->nameSheet();
    ASSERT_TRUE(name);
    name->field()->clear();
    name->field()->insert(ru ? QString::fromUtf8("Свадьба") : QStringLiteral("Wedding"));
    QTest::mouseClick(name->okButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return h.core->snap().named; }, 30));
    ASSERT_TRUE(open(first));
    QTest::mouseClick(first->nudgeButton(3), Qt::LeftButton);  // to 4 s
    const QString last = position("D0001.MP4");
    EXPECT_NE(last, nudged);
    const std::vector<Row> beforeQuit = h.core->rows();
    h.platform.saveChoices = {SaveChoice::Save};
    ASSERT_TRUE(h.restart()) << "quitting did not close the window";
    EXPECT_EQ(h.platform.saveQuestions.size(), 1u) << "quitting with an unsaved nudge asks first";

    // Started again: the session reopens with every edit and the camera's name.
    h.core->setSetting(&AppSettings::language, QString::fromUtf8(language));
    h.window->openAction()->trigger();
    OpenSheet* sheet = h.window->openSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 1u);
    QTest::mouseClick(sheet->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return h.core->rows().size() == 4; }, 30));
    EXPECT_EQ(position("D0001.MP4"), last);
    EXPECT_EQ(position("D0002.MP4"), chosen);
    EXPECT_EQ(position("D0003.MP4"), typed);
    EXPECT_EQ(position("D0004.MP4"), automatic);
    // The reopened rows still say which places the user gave (the undo does not outlive the session).
    EXPECT_EQ(rowData("D0001.MP4")->decision, "manual");
    EXPECT_EQ(rowData("D0002.MP4")->decision, "chosen");
    EXPECT_EQ(rowData("D0003.MP4")->decision, "manual");
    EXPECT_EQ(rowData("D0004.MP4")->decision, "placed");
    for (const Row& row : h.core->rows()) EXPECT_EQ(row.camera, stage) << row.fileName.toStdString();
    // Each reopened row looks and acts as before quitting: its places, the program's mark, its undo.
    EXPECT_EQ(h.core->rows(), beforeQuit);
    ASSERT_FALSE(h.core->snap().devices.empty());
    EXPECT_EQ(h.core->snap().devices[0].label, stage);

    // And the exports and the report made now hold them too.
    auto* reopenedBar = h.window->screenWidget(Screen::Results)->findChild<ExportBar*>();
    const QString again = h.home.path("Exports/again.fcpxml"), againXml = h.home.path("Exports/again.xml"),
                  againCsv = h.home.path("Exports/again.csv");
    h.platform.panelAnswers = {again};
    QTest::mouseClick(reopenedBar->fcpxmlButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return QFile::exists(again); }));
    h.platform.panelAnswers = {againXml};
    QTest::mouseClick(reopenedBar->premiereButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return QFile::exists(againXml); }));
    h.platform.panelAnswers = {againCsv};
    reopenedBar->saveReport();
    ASSERT_TRUE(h.await([&] { return QFile::exists(againCsv); }));
    for (const auto& [file, start] :
         std::map<std::string, double>{{"D0001.MP4", 4}, {"D0002.MP4", 30}, {"D0003.MP4", 52.5}, {"D0004.MP4", 95}}) {
      EXPECT_NEAR(fcpxmlStarts(readAll(again))[file], start, kFrame) << "reopened FCPXML " << file;
      EXPECT_NEAR(xmemlStarts(readAll(againXml))[file], start, kFrame) << "reopened xmeml " << file;
      const std::string line = reportLine(readAll(againCsv), file);
      EXPECT_NE(line.find(position(file.c_str()).toStdString()), std::string::npos) << line;
    }
    EXPECT_TRUE(fcpxmlAngles(readAll(again)).count(stage.toStdString()));

    // Reviewed again after reopening, on the row with two places: back to the program's place,
    // confirmed there by ear, then the other place chosen, then nudged off it. The strip keeps
    // showing where the clip sits.
    results = qobject_cast<ResultsView*>(h.window->screenWidget(Screen::Results));
    h.ui.setScreen(Screen::Results);
    twice = rowOf("D0002.MP4");
    ASSERT_TRUE(twice && twice->look().strip);
    ASSERT_TRUE(twice->autoChoiceButton()->isVisible()) << "the reopened row can go back to the program's place";
    QTest::mouseClick(twice->autoChoiceButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return position("D0002.MP4") == automaticTwice; }, 10));
    twice = rowOf("D0002.MP4");
    QTest::mouseClick(twice->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return rowData("D0002.MP4")->chosen; }, 10));
    EXPECT_EQ(position("D0002.MP4"), automaticTwice);
    twice = rowOf("D0002.MP4");
    EXPECT_TRUE(twice->confirmedLabel()->isVisible());
    const int other = rowData("D0002.MP4")->autoIndex == 0 ? 1 : 0;
    QTest::mouseClick(twice->candidateButtons()[static_cast<size_t>(other)], Qt::LeftButton);
    QTest::mouseClick(twice->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return position("D0002.MP4") == chosen; }, 10));
    twice = rowOf("D0002.MP4");
    ASSERT_TRUE(open(twice));
    QTest::mouseClick(twice->nudgeButton(3), Qt::LeftButton);  // +1 s, to 31 s
    ASSERT_TRUE(h.await([&] { return position("D0002.MP4") != chosen; }, 10));
    const QString chosenNudged = position("D0002.MP4");
    EXPECT_TRUE(rowData("D0002.MP4")->candidates.contains(chosenNudged)) << "the strip holds the clip's place";
    EXPECT_EQ(h.core->snap().handEdits, 3);
    h.window->saveAction()->trigger();
    ASSERT_TRUE(h.await([&] { return !h.core->snap().unsavedEdits; }, 30));

    const std::vector<SavedSession> saved = h.core->savedSessions();
    ASSERT_EQ(saved.size(), 1u);
    const QString namedFile = saved[0].path;
    const QString autoSaveFile = h.dataFolder() + "/sessions/last.qvl";
    ASSERT_TRUE(QFile::exists(namedFile));
    const std::string namedBefore = readAll(namedFile);
    const std::vector<Row> reviewed = h.core->rows();
    const std::map<std::string, double> corrected = {
        {"D0001.MP4", 4}, {"D0002.MP4", 31}, {"D0003.MP4", 52.5}, {"D0004.MP4", 95}};
    // Where each clip stands in the exports made now, the named file and the autosave.
    const auto expectEverywhere = [&](const std::map<std::string, double>& starts, const char* when) {
      const QString fcp = h.home.path(QStringLiteral("Exports/%1.fcpxml").arg(when));
      const QString prem = h.home.path(QStringLiteral("Exports/%1.xml").arg(when));
      auto* exportBar = h.window->screenWidget(Screen::Results)->findChild<ExportBar*>();
      h.platform.panelAnswers = {fcp};
      QTest::mouseClick(exportBar->fcpxmlButton(), Qt::LeftButton);
      ASSERT_TRUE(h.await([&] { return QFile::exists(fcp); })) << when;
      h.platform.panelAnswers = {prem};
      QTest::mouseClick(exportBar->premiereButton(), Qt::LeftButton);
      ASSERT_TRUE(h.await([&] { return QFile::exists(prem); })) << when;
      const auto stored = [](const QString& file) {
        std::map<std::string, double> places;
        const nlohmann::json doc = nlohmann::json::parse(readAll(file), nullptr, false);
        if (!doc.is_object()) return places;
        for (const nlohmann::json& clip : doc["runs"][0]["clips"]) {
          const std::string path = clip["path"].get<std::string>();
          places[path.substr(path.rfind('/') + 1)] = clip["placement"]["position"].get<double>();
        }
        return places;
      };
      // The autosave is written beside the commands, by a thread of its own: wait until it holds
      // the last edit.
      const auto autoSaveHolds = [&] {
        const std::map<std::string, double> places = stored(autoSaveFile);
        return std::all_of(starts.begin(), starts.end(), [&](const auto& start) {
          return places.contains(start.first) && std::fabs(places.at(start.first) - start.second) < kFrame;
        });
      };
      EXPECT_TRUE(h.await(autoSaveHolds, 30)) << when;
      const std::map<std::string, double> inNamed = stored(namedFile), inAutoSave = stored(autoSaveFile);
      for (const auto& [file, start] : starts) {
        EXPECT_NEAR(fcpxmlStarts(readAll(fcp))[file], start, kFrame) << when << " FCPXML " << file;
        EXPECT_NEAR(xmemlStarts(readAll(prem))[file], start, kFrame) << when << " xmeml " << file;
        EXPECT_NEAR(inNamed.at(file), start, kFrame) << when << " named session " << file;
        EXPECT_NEAR(inAutoSave.at(file), start, kFrame) << when << " autosave " << file;
      }
    };

    // Synchronise again: the window asks first, naming the corrections. Cancel keeps everything.
    h.ui.setScreen(Screen::Sources);
    AppButton* start = h.sources()->progressBlock()->startButton();
    ASSERT_TRUE(h.await([&] { return start->isEnabled(); }));
    h.platform.replaceAnswers = {false};
    QTest::mouseClick(start, Qt::LeftButton);
    settle();
    ASSERT_EQ(h.platform.replaceQuestions.size(), 1u);
    const ReplaceQuestion asked = h.platform.replaceQuestions[0];
    EXPECT_TRUE(asked.text.contains(ru ? QString::fromUtf8("3 исправления") : QStringLiteral("3 corrections")))
        << asked.text.toStdString();
    EXPECT_EQ(asked.replace, ru ? QString::fromUtf8("Синхронизировать") : QStringLiteral("Synchronise"));
    EXPECT_EQ(asked.cancel, ru ? QString::fromUtf8("Отмена") : QStringLiteral("Cancel"));
    EXPECT_EQ(h.core->snap().state, kStateDone);
    EXPECT_EQ(h.core->rows(), reviewed);
    EXPECT_EQ(readAll(namedFile), namedBefore);
    h.ui.setScreen(Screen::Results);
    expectEverywhere(corrected, "kept");

    // Asked again and agreed: the run replaces them, and the named file then holds the new run.
    h.ui.setScreen(Screen::Sources);
    h.platform.replaceAnswers = {true};
    ASSERT_TRUE(h.synchronise()) << "the agreed run did not end";
    ASSERT_TRUE(h.await([&] { return h.core->rows().size() == 4 && h.core->snap().state == kStateDone; }, 30));
    EXPECT_EQ(h.platform.replaceQuestions.size(), 2u);
    EXPECT_EQ(h.core->snap().handEdits, 0);
    for (const Row& row : h.core->rows()) {
      EXPECT_EQ(row.position, programPlaces[row.fileName]) << row.fileName.toStdString();
      EXPECT_FALSE(row.chosen || row.edited) << row.fileName.toStdString();
    }
    ASSERT_TRUE(h.await([&] { return readAll(namedFile) != namedBefore; }, 30));
    std::map<std::string, double> replaced;
    for (const auto& [file, start] : corrected) {
      // A position text of the "time" form, "m:ss.mmm".
      double seconds = 0;
      for (const QString& part : programPlaces[QString::fromStdString(file)].split(':'))
        seconds = seconds * 60 + part.toDouble();
      replaced[file] = seconds;
    }
    expectEverywhere(replaced, "replaced");
    const std::string named = readAll(namedFile);
    EXPECT_EQ(named.find("moved by hand"), std::string::npos);
    EXPECT_EQ(named.find("chosen by ear"), std::string::npos);
  }
}

}  // namespace
}  // namespace qvl::shell::test
