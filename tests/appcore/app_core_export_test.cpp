/*
 * Checks how the core turns the results of its runs into files: timeline exports through exportTo,
 * the CSV report through saveTable, and the names and settings that go with them. A test usually
 * shapes the prepared result, puts it into the core with install(), makes the call with the core's
 * lock released, and then compares the returned outcome, the recorded events and the bytes on
 * disk. Tests that watch the media describer build a core of their own, because the describer is
 * handed over at construction. The language is set outside any one core, so it has to be reset
 * between tests.
 */
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "exporter/combined_export.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/run_builder.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The prepared result has two placed clips, at 10 s and 100 s, one clip that was not found, and
// one recorder file. Members are built in the order they are declared: temp and files have to come
// before core, whose initialiser uses both, and they outlive it.
class AppCoreExport : public ::testing::Test {
 protected:
  void SetUp() override {
    setLanguage("en");
    events.attach(core);
    main.clip("/cam/Day1/C0001.MP4", "V1", 10);
    main.clip("/cam/Day1/C0002.MP4", "V1", 100);
    main.clip("/cam/Day1/C0003.MP4", "V1", std::nullopt, session::test::D::notFound);
    main.reference("/rec/A1_01.wav", 0, 300);
  }
  void TearDown() override { setLanguage("en"); }

  // Changes to main.result have to be made before this call, which hands the core the result as it
  // is then. The rows are derived from the runs, so they are rebuilt under the same lock.
  void install(double frameRate = 25) {
    Lock lock(core);
    core.data->runs = {{"A1", main.result}};
    core.data->frameRate = frameRate;
    core.rebuildRows();
  }
  // Needs at least one recorded event: back() on an empty list is undefined. After events.clear(),
  // call it only once a count has shown that something arrived.
  test::RecordedEvent lastEvent() const { return events.events().back(); }

  test::TempDir temp;
  session::test::FakeFiles files;
  AppCore core{temp.path() / "data", temp.path() / "docs", RunServices{.describeMedia = files.describer()}};
  test::EventLog events;
  session::test::RunBuilder main;
};

// Without a result there is nothing to export; during a run the result is being replaced, which is
// no lack of one: refused as busy, silently.
TEST_F(AppCoreExport, NothingToExportWithoutResultAndNothingDoneWhileBusy) {
  const fs::path target = temp.path() / "Wedding.fcpxml";
  EXPECT_EQ(core.exportTo("fcpxml", target), WriteOutcome::failed);
  ASSERT_EQ(events.count(Event::exported), 1);
  EXPECT_FALSE(lastEvent().ok);
  EXPECT_EQ(lastEvent().text, "Nothing to export: run the synchronisation first");
  EXPECT_EQ(lastEvent().index, -1);
  install();
  {
    Lock lock(core);
    // The result stays installed, so the refusal below can only come from the busy flag and not
    // from a lack of anything to export.
    core.data->busy = true;
  }
  // Drops the failure recorded above, so that the empty list below speaks for the busy call alone.
  events.clear();
  EXPECT_EQ(core.exportTo("fcpxml", target), WriteOutcome::busy);
  EXPECT_TRUE(events.events().empty());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(AppCoreExport, NoPlacedClipLeavesTheTargetAlone) {
  // Cuts off the clip that was not found. The two left keep their positions but are marked for
  // review, which shows that a position alone does not make a clip count as placed.
  main.result.clips.resize(2);
  for (session::ClipRun& clip : main.result.clips) clip.placement.decision = session::test::D::needsReview;
  install();
  const fs::path target = temp.path() / "Wedding.fcpxml";
  // Existing content shows that the refusal comes before the target is opened for writing; a
  // truncated file would fail the last check.
  std::ofstream(target) << "earlier";
  EXPECT_EQ(core.exportTo("fcpxml", target), WriteOutcome::failed);
  EXPECT_EQ(lastEvent().text, "No placed clips to export");
  EXPECT_EQ(test::fileBytes(target), "earlier");
}

TEST_F(AppCoreExport, WriteFailures) {
  install();
  // The parent folder does not exist, and the export must not create it: a mistyped path is
  // reported, not turned into new folders.
  const fs::path missing = temp.path() / "no such folder" / "Wedding.fcpxml";
  EXPECT_EQ(core.exportTo("fcpxml", missing), WriteOutcome::failed);
  EXPECT_FALSE(lastEvent().ok);
  EXPECT_EQ(lastEvent().text, "Could not write the file: " + missing.string());
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // On Linux /dev/full can be opened but refuses the data with "no space left", so this covers a
  // failure while writing, where the missing folder covers one while opening.
  EXPECT_EQ(core.exportTo("premiere", "/dev/full"), WriteOutcome::failed);
  EXPECT_EQ(lastEvent().text, "Could not write the file: /dev/full");
  // The failed export asked for "premiere"; the default stays, since only a written file changes
  // the remembered format.
  EXPECT_EQ(core.settings.values.lastExport, "fcpxml");
}

TEST_F(AppCoreExport, WritesTheWritersBytesNamedAfterTheTarget) {
  install(29.97);
  const fs::path target = temp.path() / "Wedding.fcpxml";
  ASSERT_EQ(core.exportTo("fcpxml", target), WriteOutcome::written);

  // The expected file comes from the same builder and writer, called directly. The comparison
  // therefore pins what the core adds between them: the name, the frame duration, the library
  // texts and the parking choice.
  session::BuiltExport expected =
      session::buildCombinedExport({{"A1", &main.result}}, 0, 30, "", core.parkUnsynced(), {files.describer(), 0});
  expected.session.name = "Wedding";
  // 29.97 is the rounded form of 30000/1001, so one frame lasts 1001/30000 s. The core has to turn
  // the rounded rate into this exact fraction, or the bytes differ.
  expected.session.frameDuration = Rational(1001, 30000);
  const exporter::FcpxmlResult written =
      exporter::writeFcpxml(expected.session, {"Quorvel", true, "", "Quorvel: not synchronised"});
  EXPECT_EQ(test::fileBytes(target), written.xml);
  EXPECT_THAT(test::fileBytes(target), HasSubstr("frameDuration=\"1001/30000s\""));
  EXPECT_THAT(test::fileBytes(target), HasSubstr("name=\"Wedding\""));

  const test::RecordedEvent done = lastEvent();
  EXPECT_EQ(done.event, Event::exported);
  EXPECT_TRUE(done.ok);
  // Only the start is compared, because notes may follow on further lines, as in the Premiere test
  // below.
  EXPECT_THAT(done.text, StartsWith("Exported clips: " + std::to_string(written.clips) + " → " + target.string()));
  EXPECT_EQ(core.settings.values.lastExport, "fcpxml");
  EXPECT_FALSE(fs::exists(temp.path() / "data" / "settings.json"));  // nothing changed, nothing stored
}

TEST_F(AppCoreExport, DescribesTheMediaOnAsManyThreadsAsTheSettingAllows) {
  std::mutex mutex;
  std::set<std::thread::id> describers;
  const session::MediaDescriber fake = files.describer();
  const auto describe = [&](const fs::path& path, const audio::MeasuredChannels* measured) {
    {
      // With more than one worker the describer would be called concurrently, so the set is
      // guarded. The sleep stays outside this lock, otherwise the workers would wait for each
      // other.
      const std::lock_guard lock(mutex);
      describers.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // long enough for other workers to take files
    return fake(path, measured);
  };
  AppCore counted{temp.path() / "counted", temp.path() / "docs", RunServices{.describeMedia = describe}};
  SettingsValues oneThread = counted.settings.values;
  // One thread means the caller's own: the final check expects the describer to have run on the
  // test's thread and on no extra worker.
  oneThread.threads = 1;
  counted.settings.setValues(oneThread);
  {
    Lock lock(counted);
    counted.data->runs = {{"A1", main.result}};
    counted.data->frameRate = 25;
    counted.rebuildRows();
  }
  ASSERT_EQ(counted.exportTo("fcpxml", temp.path() / "Wedding.fcpxml"), WriteOutcome::written);
  EXPECT_EQ(describers, std::set<std::thread::id>{std::this_thread::get_id()});
}

// The runs' channel measurements reach the describer with their files, so that the export need
// not measure them again; a file its run did not measure (here C0002) comes without.
TEST_F(AppCoreExport, HandsTheDescriberTheRunsChannelMeasurements) {
  // The audible lists differ, {1, 0} for the clip and {0, 1} for the recording, so measurements
  // handed over with the wrong file would show.
  const audio::MeasuredChannels clip{{1000, 7}, {{1, 0}}}, recording{{2000, 9}, {{0, 1}}};
  main.result.clips[0].measuredChannels = clip;
  main.result.references[0].measuredChannels = recording;
  std::mutex mutex;
  // Keeps two cases apart: a path that was never described is absent, and at() throws for it,
  // while a path described without measurements is present with nullopt.
  std::map<fs::path, std::optional<std::vector<audio::ChannelRef>>> given;
  const session::MediaDescriber fake = files.describer();
  const auto describe = [&](const fs::path& path, const audio::MeasuredChannels* measured) {
    {
      const std::lock_guard lock(mutex);
      given[path] = measured ? std::optional(measured->audible) : std::nullopt;
    }
    return fake(path, measured);
  };
  AppCore described{temp.path() / "described", temp.path() / "docs", RunServices{.describeMedia = describe}};
  {
    Lock lock(described);
    described.data->runs = {{"A1", main.result}};
    described.data->frameRate = 25;
    described.rebuildRows();
  }
  ASSERT_EQ(described.exportTo("fcpxml", temp.path() / "Wedding.fcpxml"), WriteOutcome::written);
  EXPECT_EQ(given.at("/cam/Day1/C0001.MP4"), clip.audible);
  EXPECT_EQ(given.at("/rec/A1_01.wav"), recording.audible);
  EXPECT_EQ(given.at("/cam/Day1/C0002.MP4"), std::nullopt);
}

TEST_F(AppCoreExport, RemembersTheFormatOnceAndTranslatesTheNotes) {
  session::test::RunBuilder second;
  // Both clips sit 5 s earlier than in the first run (10 − 5 and 100 − 95). The two shared clips
  // agree, which gives the "+5,000" with a decimal comma and the "2", "2" in the note expected
  // below.
  second.clip("/cam/Day1/C0001.MP4", "V1", 5);
  second.clip("/cam/Day1/C0002.MP4", "V1", 95);
  install();
  {
    Lock lock(core);
    core.data->runs.push_back({"A2", second.result});
    core.data->parkUnsynced = true;
    SettingsValues russian = core.settings.values;
    russian.language = "ru";
    core.settings.setValues(russian);
  }
  const fs::path target = temp.path() / "Wedding.xml";
  ASSERT_EQ(core.exportTo("premiere", target), WriteOutcome::written);
  // C0001, C0002, the parked C0003 and the recorder file.
  EXPECT_EQ(lastEvent().text,
            arg(tr("m_exported"), {"4", target.string()}) + "\n" +
                arg(tr("n_aligned_how"), {"A2", "A1", "+5,000", arg(tr("how_sound"), {"A1", "2", "2"})}) + "\n" +
                arg(tr("n_parked"), {"1"}));
  EXPECT_EQ(core.settings.values.lastExport, "premiere");
  const fs::path settingsFile = temp.path() / "data" / "settings.json";
  ASSERT_TRUE(fs::exists(settingsFile));
  // With the file removed, its absence after the next export proves that the same format is not
  // stored a second time.
  fs::remove(settingsFile);
  ASSERT_EQ(core.exportTo("premiere", target), WriteOutcome::written);
  EXPECT_FALSE(fs::exists(settingsFile));  // already remembered
  // The name "avid" still produces an XML file, but it does not replace the remembered "premiere".
  ASSERT_EQ(core.exportTo("avid", temp.path() / "Other.fcpxml"), WriteOutcome::written);
  EXPECT_THAT(test::fileBytes(temp.path() / "Other.fcpxml"), StartsWith("<?xml"));
  EXPECT_EQ(core.settings.values.lastExport, "premiere");
}

// The export stands when the settings file cannot take its format; the user is told, as for every
// other settings change, and the format is remembered for this run of the program.
TEST_F(AppCoreExport, SettingsThatCannotBeWrittenAreTold) {
  install();
  const fs::path settingsFile = temp.path() / "data" / "settings.json";
  // A folder with a child of its own stands where settings.json belongs, so a file can neither be
  // opened there nor renamed over it.
  fs::create_directories(settingsFile / "in the way");
  const fs::path target = temp.path() / "Wedding.xml";
  events.clear();
  ASSERT_EQ(core.exportTo("premiere", target), WriteOutcome::written);
  const std::vector<test::RecordedEvent> seen = events.events();
  // The order matters: the settings failure is told first, so the export's success is the last
  // thing the user hears.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, Event::message);
  EXPECT_FALSE(seen[0].ok);
  EXPECT_EQ(seen[0].text, "Could not write the file: " + settingsFile.string());
  EXPECT_EQ(seen[1].event, Event::exported);
  EXPECT_TRUE(seen[1].ok);
  EXPECT_EQ(core.settings.values.lastExport, "premiere");
}

TEST_F(AppCoreExport, CsvReportOfTheRows) {
  const fs::path report = temp.path() / "report.csv";
  // Without any result the report is still written, with its header alone, whereas exportTo fails
  // in that state.
  ASSERT_EQ(core.saveTable(report), WriteOutcome::written);
  EXPECT_EQ(test::fileBytes(report), "file,track,decision,position,duration,alternative,precision,note\n");

  install();
  // The header and the decision words stay English under a Russian interface, so whatever reads
  // the report does not depend on the user's language.
  setLanguage("ru");
  core.settingsChanged();
  ASSERT_EQ(core.saveTable(report), WriteOutcome::written);
  std::istringstream lines(test::fileBytes(report));
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header, "file,track,decision,position,duration,alternative,precision,note");
  EXPECT_THAT(first, StartsWith("\"C0001.MP4\",\"V1\",\"placed\","));
  EXPECT_EQ(core.saveTable("/dev/full"), WriteOutcome::failed);
}

// A report is written only from rows that are there, and a failed one is told with its file.
TEST_F(AppCoreExport, CsvReportIsNeverAFailureToldAsSuccess) {
  install();
  const fs::path report = temp.path() / "report.csv";
  ASSERT_EQ(core.saveTable(report), WriteOutcome::written);
  const std::string earlier = test::fileBytes(report);
  {
    Lock lock(core);
    core.data->rows.clear();  // as a run that has started
    core.data->busy = true;
  }
  events.clear();
  // An empty table is otherwise written as a bare header, so without the busy check this call
  // would wipe the earlier report.
  EXPECT_EQ(core.saveTable(report), WriteOutcome::busy);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(test::fileBytes(report), earlier);
  {
    Lock lock(core);
    core.data->busy = false;
  }
  events.clear();
  const struct {
    fs::path file;
    std::string text;
  } failures[] = {
      {"/dev/full", "Could not write the file: /dev/full"},
      {temp.path() / "no such folder" / "r.csv",
       "Could not write the file: " + (temp.path() / "no such folder" / "r.csv").native()},
      {{}, "No file was named to write to"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(core.saveTable(f.file), WriteOutcome::failed);
    // Failures of saveTable arrive as a message, those of exportTo as an exported event with ok
    // false. The list is cleared after each pass, so the count covers one file.
    ASSERT_EQ(events.count(Event::message), 1) << f.file;
    EXPECT_FALSE(lastEvent().ok);
    EXPECT_EQ(lastEvent().text, f.text);
    events.clear();
  }
}

// The keyword of a parked clip is written in the user's language.
TEST_F(AppCoreExport, TheUnsynchronisedKeywordSpeaksTheUsersLanguage) {
  install();
  const fs::path target = temp.path() / "Wedding.fcpxml";
  for (const auto& [language, keyword, other] :
       {std::tuple{"en", "Quorvel: not synchronised", "Quorvel: не синхронизирован"},
        std::tuple{"ru", "Quorvel: не синхронизирован", "Quorvel: not synchronised"}}) {
    // Only the language changes; the run is not installed again. The keyword is therefore chosen
    // at export time and not kept with the result.
    setLanguage(language);
    ASSERT_EQ(core.exportTo("fcpxml", target), WriteOutcome::written) << language;
    const std::string text = test::fileBytes(target);
    EXPECT_THAT(text, HasSubstr(std::string("<keyword ")));
    EXPECT_THAT(text, HasSubstr(std::string("value=\"") + keyword + "\"/>")) << language;
    EXPECT_THAT(text, Not(HasSubstr(other))) << language;
  }
}

// A device renamed after its run: the rows, the run list, both exports and the autosave all use
// the name the device list shows.
TEST_F(AppCoreExport, ARenamedDeviceNamesItsRowsAnglesAndRun) {
  install();
  {
    Lock lock(core);
    // The labels tie the devices to the results: V1 is on all three clips and A1 names the run,
    // while V2 occurs in neither. renameDevice below takes positions in this list.
    core.devices.list = {
        {"V1", true, {"/cam/Day1/C0001.MP4", "/cam/Day1/C0002.MP4", "/cam/Day1/C0003.MP4"}, "Day1", true},
        {"A1", false, {"/rec/A1_01.wav"}, "rec", true},
        {"V2", true, {"/cam/Day2/C0001.MP4"}, "Day2", true}};
  }
  ASSERT_TRUE(core.renameDevice(0, "Stage left"));
  ASSERT_TRUE(core.renameDevice(1, "Zoom"));
  ASSERT_TRUE(core.renameDevice(2, "V9"));  // no clip of its own: the results stay as they are
  for (const ResultRow& row : core.rows()) EXPECT_EQ(row.camera, "Stage left");
  EXPECT_EQ(core.recorders(), std::vector<std::string>{"Zoom"});

  // The FCPXML names its angles; the xmeml has tracks without names.
  const fs::path fcpxml = temp.path() / "Wedding.fcpxml";
  ASSERT_EQ(core.exportTo("fcpxml", fcpxml), WriteOutcome::written);
  const std::string text = test::fileBytes(fcpxml);
  EXPECT_THAT(text, HasSubstr("<mc-angle name=\"Stage left\""));
  // The closing quote is left out on purpose in these checks: an angle name may continue after
  // "Zoom", and no name may even begin with an old label.
  EXPECT_THAT(text, HasSubstr("<mc-angle name=\"Zoom"));
  EXPECT_THAT(text, Not(HasSubstr("<mc-angle name=\"V1")));
  EXPECT_THAT(text, Not(HasSubstr("<mc-angle name=\"A1")));

  // The autosave is written by another thread, so it has to be flushed before the file is read
  // back.
  core.flushAutoSave();
  std::string error;
  const std::optional<SessionFileData> saved = readSessionFile(core.settings.autoSavePath(), &error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->devices[0].label, "Stage left");
  ASSERT_EQ(saved->runs.size(), 1u);
  EXPECT_EQ(saved->runs[0].label, "Zoom");
  for (const session::ClipRun& clip : saved->runs[0].result.clips) EXPECT_EQ(clip.label, "Stage left");
}

TEST_F(AppCoreExport, SuggestedNameAndFolder) {
  EXPECT_TRUE(core.exportFolder().empty());
  EXPECT_EQ(core.suggestedExportName("fcpxml"), core.settings.exportFileName("Quorvel", "fcpxml"));
  install();
  // With a result the suggested name comes from the clips' folder, /cam/Day1, instead of the fixed
  // name used before. The second argument is only the extension.
  EXPECT_EQ(core.suggestedExportName("xml"), core.settings.exportFileName("Day1", "xml"));
  {
    Lock lock(core);
    core.settings.values.exportFolder = "/media/exports";
  }
  EXPECT_EQ(core.exportFolder(), fs::path("/media/exports"));
}

}  // namespace
}  // namespace qvl::appcore
