/*
 * Checks how settings are loaded, corrected, saved and used to name files and folders. Creating a
 * Settings object loads settings.json from the data folder, and changes made through its methods
 * are saved at once, so several tests create a second object on the same folder to see what
 * reached the disk. Bad values in the file give defaults or limits and never stop the load. The
 * program's language is shared outside the object and follows the settings, so the fixture puts it
 * back to English after each test.
 */
#include "appcore/settings.h"

#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "appcore/text_table.h"
#include "support/file_size_limit.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// Bytes are read unchanged, as the golden file is compared down to its last brace. A missing file
// gives an empty string.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder is made first, since some tests place a file before any Settings object has created
// the data folder.
void writeAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Uses local time, as the date in export names is expected to be the user's own. The text takes 10
// characters and a terminator, which fit the buffer of 16.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return buffer;
}

// hardware_concurrency returns 0 when the number is not known. That case gives 1, so the upper
// limit for threads is at least one.
int hardwareMax() {
  const unsigned h = std::thread::hardware_concurrency();
  return h < 2 ? 1 : static_cast<int>(h);
}

class SettingsTest : public ::testing::Test {
 protected:
  // The language outlives the Settings object that set it, and would otherwise leak into the next
  // test.
  void TearDown() override { setLanguage("en"); }
  test::TempDir temp;
  // A folder below the temporary one, not the temporary one itself, so that tests can see it being
  // created.
  fs::path data() const { return temp.path() / "data"; }
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndWritesNothing) {
  // Starting from Russian shows that loading sets the language even when there is no file;
  // otherwise "en" could just be what was there before.
  setLanguage("ru");
  Settings settings(data(), {});
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_EQ(settings.values.language, "en");
  EXPECT_EQ(language(), "en");
  EXPECT_EQ(settings.values.positionFormat, "time");
  EXPECT_EQ(settings.values.defaultFps, 25.0);
  EXPECT_TRUE(settings.dialogs.empty());
  // Loading creates the folder but not the file, which appears with the first save.
  EXPECT_FALSE(fs::exists(data() / "settings.json"));
}

// Default values and one remembered folder: keys in byte order, "25.0", Cyrillic unescaped, no
// line end after the closing brace.
TEST_F(SettingsTest, SavesTheGoldenFile) {
  Settings settings(data(), {});
  // No call to save is needed, as remembering a folder writes the file itself.
  settings.rememberFolder("media", "/Видео/День 1/Камера А");
  EXPECT_EQ(readAll(data() / "settings.json"), readAll(fs::path(QVL_APPCORE_TEST_DATA) / "settings.json"));
}

TEST_F(SettingsTest, LoadTakesWhatIsUsable) {
  struct Case {
    std::string file;
    std::function<void(const Settings&)> check;
  };
  // The limit depends on the machine, so rows that may hit it compare with this value instead of a
  // fixed number.
  const int max = hardwareMax();
  // Numbers out of range are treated in two ways. Threads move to the nearest limit: -1e30 gives 0
  // and 1e30 gives the maximum. A frame rate outside 1 to 240 gives the default 25. Threads also
  // accept true as 1 and lose their fraction, so 2.9 gives 2, or 1 on a machine with a single
  // thread. The largest unsigned 64-bit number must give the maximum, not the -1 of a plain cast.
  const Case cases[] = {
      {"not json", [](const Settings& s) { EXPECT_EQ(s.values.threads, 0); }},
      {"[1, 2]", [](const Settings& s) { EXPECT_EQ(s.values.lastExport, "fcpxml"); }},
      {R"({"language": "de"})", [](const Settings& s) { EXPECT_EQ(s.values.language, "en"); }},
      {R"({"language": "ru"})",
       [](const Settings& s) {
         EXPECT_EQ(s.values.language, "ru");
         EXPECT_EQ(language(), "ru");
       }},
      {R"({"threads": 2.9})", [&](const Settings& s) { EXPECT_EQ(s.values.threads, std::min(2, max)); }},
      {R"({"threads": true})", [](const Settings& s) { EXPECT_EQ(s.values.threads, 1); }},
      {R"({"threads": 1e30})", [&](const Settings& s) { EXPECT_EQ(s.values.threads, max); }},
      {R"({"threads": -1e30})", [](const Settings& s) { EXPECT_EQ(s.values.threads, 0); }},
      {R"({"threads": 18446744073709551615})", [&](const Settings& s) { EXPECT_EQ(s.values.threads, max); }},
      {R"({"threads": 100000})", [&](const Settings& s) { EXPECT_EQ(s.values.threads, max); }},
      {R"({"defaultFps": 0.5})", [](const Settings& s) { EXPECT_EQ(s.values.defaultFps, 25.0); }},
      {R"({"defaultFps": 1e30})", [](const Settings& s) { EXPECT_EQ(s.values.defaultFps, 25.0); }},
      {R"({"defaultFps": 240})", [](const Settings& s) { EXPECT_EQ(s.values.defaultFps, 240.0); }},
      {R"({"defaultFps": 29.97})", [](const Settings& s) { EXPECT_EQ(s.values.defaultFps, 29.97); }},
      {R"({"soundOnFinish": "no", "autoSave": false, "exportFolder": "/Видео"})",
       [](const Settings& s) {
         // The text "no" is not a boolean and leaves the default, but the other keys in the same
         // file are still taken.
         EXPECT_TRUE(s.values.soundOnFinish);
         EXPECT_FALSE(s.values.autoSave);
         EXPECT_EQ(s.values.exportFolder, "/Видео");
       }},
      {R"({"positionFormat": null, "openAfterExport": 3})",
       [](const Settings& s) {
         EXPECT_EQ(s.values.positionFormat, "time");
         EXPECT_EQ(s.values.openAfterExport, "none");
       }},
      {R"({"dialogs": {"media": "/Media", "xml": 7, "export": null}})",
       [](const Settings& s) {
         // Entries that are not texts are left out one by one. If dialogs is not an object at all,
         // as in the next row, nothing is remembered.
         EXPECT_EQ(s.dialogs, (std::map<std::string, std::string>{{"media", "/Media"}}));
       }},
      {R"({"dialogs": ["/Media"]})", [](const Settings& s) { EXPECT_TRUE(s.dialogs.empty()); }},
  };
  for (const Case& c : cases) {
    writeAll(data() / "settings.json", c.file);
    // The file has to be in place before this line, because it is read when the object is created.
    Settings settings(data(), {});
    SCOPED_TRACE(c.file);
    c.check(settings);
  }
}

// Each key of the stored file reaches its own value and no other, and saving writes it back
// under the same key.
TEST_F(SettingsTest, EachStoredKeyReachesItsOwnValue) {
  struct Case {
    std::string file;
    // Applied to a default SettingsValues, so that the row names the one member that may differ
    // after loading.
    std::function<void(SettingsValues&)> expect;
  };
  const Case cases[] = {
      {R"({"language": "ru"})", [](SettingsValues& v) { v.language = "ru"; }},
      {R"({"soundOnFinish": false})", [](SettingsValues& v) { v.soundOnFinish = false; }},
      {R"({"soundOnClick": false})", [](SettingsValues& v) { v.soundOnClick = false; }},
      {R"({"notifyOnFinish": false})", [](SettingsValues& v) { v.notifyOnFinish = false; }},
      {R"({"threads": 1})", [](SettingsValues& v) { v.threads = 1; }},
      {R"({"positionFormat": "seconds"})", [](SettingsValues& v) { v.positionFormat = "seconds"; }},
      {R"({"defaultFps": 29.97})", [](SettingsValues& v) { v.defaultFps = 29.97; }},
      {R"({"exportFolder": "/Видео"})", [](SettingsValues& v) { v.exportFolder = "/Видео"; }},
      {R"({"exportName": "{date}"})", [](SettingsValues& v) { v.exportName = "{date}"; }},
      {R"({"openAfterExport": "resolve"})", [](SettingsValues& v) { v.openAfterExport = "resolve"; }},
      {R"({"parkUnsynced": false})", [](SettingsValues& v) { v.parkUnsynced = false; }},
      {R"({"autoSave": false})", [](SettingsValues& v) { v.autoSave = false; }},
      {R"({"lastExport": "premiere"})", [](SettingsValues& v) { v.lastExport = "premiere"; }},
      {R"({"checkUpdates": false})", [](SettingsValues& v) { v.checkUpdates = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SettingsValues expected;
    c.expect(expected);
    // Guards the table itself: a row whose value equals the default would pass even if the key
    // were never read.
    ASSERT_NE(expected, SettingsValues{});
    writeAll(data() / "settings.json", c.file);
    Settings settings(data(), {});
    EXPECT_EQ(settings.values, expected);
    ASSERT_TRUE(settings.save());
    // Drops the outer braces of the row, so {"threads": 1} becomes "threads": 1, and looks for
    // that in the saved text. The rows must therefore be spaced as the writer does it, with one
    // space after the colon.
    EXPECT_NE(readAll(data() / "settings.json").find(c.file.substr(1, c.file.size() - 2)), std::string::npos);
  }
}

TEST_F(SettingsTest, SetValuesNormalises) {
  Settings settings(data(), {});
  const int max = hardwareMax();
  struct Case {
    int32_t threads;
    double fps;
    std::string language;
    int32_t storedThreads;
    double storedFps;
    std::string storedLanguage;
  };
  // The same rules hold for values set in the program as for those loaded. Both ends of the rate,
  // 1.0 and 240.0, are allowed, 240.5 gives 25, and a language other than the known ones gives
  // "en". The sum max + 92 is above the limit on any machine.
  const Case cases[] = {
      {-3, 0.5, "de", 0, 25.0, "en"},
      {max + 92, 240.5, "ru", max, 25.0, "ru"},
      {1, 240.0, "en", 1, 240.0, "en"},
      {0, 1.0, "ru", 0, 1.0, "ru"},
  };
  for (const Case& c : cases) {
    SettingsValues next;
    next.threads = c.threads;
    next.defaultFps = c.fps;
    next.language = c.language;
    settings.setValues(next);
    EXPECT_EQ(settings.values.threads, c.storedThreads);
    EXPECT_EQ(settings.values.defaultFps, c.storedFps);
    EXPECT_EQ(settings.values.language, c.storedLanguage);
    EXPECT_EQ(language(), c.storedLanguage);
    // What was stored is what the next start reads.
    Settings reread(data(), {});
    EXPECT_EQ(reread.values.threads, c.storedThreads);
    EXPECT_EQ(reread.values.defaultFps, c.storedFps);
  }
}

TEST_F(SettingsTest, ResetKeepsRememberedFolders) {
  Settings settings(data(), {});
  SettingsValues next;
  next.language = "ru";
  next.autoSave = false;
  settings.setValues(next);
  settings.rememberFolder("media", "/Media/Day1/CamA");
  settings.resetAll();
  EXPECT_EQ(settings.values.language, "en");
  EXPECT_TRUE(settings.values.autoSave);
  EXPECT_EQ(language(), "en");
  // A new object reads the file, which shows that the reset was saved and that the folders were
  // saved with it. The stored path is the parent of the chosen one.
  EXPECT_EQ(Settings(data(), {}).dialogs.at("media"), "/Media/Day1");
}

TEST_F(SettingsTest, ExportFileNames) {
  Settings settings(data(), {});
  const std::string date = today();
  struct Case {
    std::string language;
    std::string exportName;
    std::string session;
    std::string fileName;
  };
  // An empty pattern uses the default one, while a pattern of spaces leaves just the program's
  // name. Slashes, colons, backslashes and control bytes become hyphens, and outer spaces are
  // removed. The session's title is put in before the date, so a {date} within the title is filled
  // in too. Russian placeholders work in English as well. The last title is built from pieces
  // because "\x01b" in one literal would read the b as a hex digit.
  const Case cases[] = {
      {"en", "", "Concert / Day 1", "Quorvel — Concert - Day 1.fcpxml"},
      {"ru", "", "Концерт", "Quorvel — Концерт.fcpxml"},
      {"en", "   ", "x", "Quorvel.fcpxml"},
      {"en", "{date}_{format}", "x", date + "_fcpxml.fcpxml"},
      {"en", "{session}", "at {date}", "at " + date + ".fcpxml"},
      {"en", "{сессия} {формат}", "a:b\\c", "a-b-c fcpxml.fcpxml"},
      {"en", "  {session}  ", std::string("a\x01") + '\0' + "b\x7f", "a--b-.fcpxml"},
  };
  for (const Case& c : cases) {
    SettingsValues next;
    next.language = c.language;
    next.exportName = c.exportName;
    settings.setValues(next);
    // The second argument fills {format} and is also the ending of the file name.
    EXPECT_EQ(settings.exportFileName(c.session, "fcpxml"), c.fileName) << c.exportName;
  }
}

TEST_F(SettingsTest, RememberedFolders) {
  Settings settings(data(), {});
  struct Case {
    bool folder;
    fs::path chosen;
    std::string stored;
  };
  // The folder that holds the choice is stored. A slash at the end has to go first: the standard
  // parent_path of "/Media/Day1/" is "/Media/Day1", but "/Media" is expected. A folder with no
  // parent, "Media" or "/", is stored as itself, while a file without one stores an empty text.
  const Case cases[] = {
      {true, "/Media/Day1/CamA", "/Media/Day1"},
      {true, "/Media/Day1/", "/Media"},
      {true, "Media", "Media"},
      {true, "/", "/"},
      {false, "/Media/Day1/clip.mov", "/Media/Day1"},
      {false, "clip.mov", ""},
  };
  for (const Case& c : cases) {
    if (c.folder)
      settings.rememberFolder("kind", c.chosen);
    else
      settings.rememberFile("kind", c.chosen);
    // Reading through a new object shows that each call saved its own result.
    EXPECT_EQ(Settings(data(), {}).dialogs.at("kind"), c.stored) << c.chosen;
  }
  // An empty choice changes nothing and saves nothing.
  fs::remove(data() / "settings.json");
  settings.rememberFolder("kind", {});
  settings.rememberFile("kind", {});
  EXPECT_FALSE(fs::exists(data() / "settings.json"));

  const fs::path day = temp.path() / "Day1";
  fs::create_directories(day / "CamA");
  settings.rememberFolder("media", day / "CamA");
  // The folder must exist on the disk here, since lastFolder answers only with folders that are
  // still there.
  EXPECT_EQ(settings.lastFolder("media"), day);
  fs::remove_all(day);
  // The entry is still remembered, but its folder is gone. The result is the same empty path as
  // for a kind never used.
  EXPECT_EQ(settings.lastFolder("media"), fs::path());
  EXPECT_EQ(settings.lastFolder("never"), fs::path());
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFileAndTheChangeForThisRun) {
  Settings settings(data(), {});
  // Puts a complete file in place, which the failed writes below have to leave as it is.
  settings.save();
  const std::string before = readAll(data() / "settings.json");
  // The limit lasts until the end of the test, so the later calls to rememberFolder and resetAll
  // fail to save in the same way.
  const test::FileSizeLimit full(16);  // the new file finds no room
  SettingsValues next;
  next.autoSave = false;
  next.language = "ru";
  EXPECT_FALSE(settings.setValues(next));
  EXPECT_EQ(readAll(data() / "settings.json"), before);
  // The file could not take them, yet they hold until the program ends.
  EXPECT_FALSE(settings.values.autoSave);
  EXPECT_EQ(language(), "ru");
  EXPECT_FALSE(settings.rememberFolder("media", "/Media/Day1/CamA"));
  EXPECT_EQ(settings.dialogs.at("media"), "/Media/Day1");
  EXPECT_FALSE(settings.resetAll());
  // A reset that cannot be saved still takes effect in memory, as the other changes do.
  EXPECT_TRUE(settings.values.autoSave);
  EXPECT_EQ(language(), "en");
  EXPECT_EQ(readAll(data() / "settings.json"), before);
}

TEST_F(SettingsTest, LoadLeavesOversizedTextsAtTheirDefaults) {
  // Exactly the allowed length; the folder below gets one more byte and is expected to be dropped
  // whole.
  const std::string longest(Settings::kMaxTextBytes, 'x');
  std::string dialogs;
  // More kinds than may be kept, each with a usable path, so that the limit on their number is
  // what decides.
  for (int kind = 0; kind < 70; ++kind) dialogs += "\"" + std::to_string(kind) + "\": \"/Media\", ";
  writeAll(data() / "settings.json", "{\"exportName\": \"" + longest + "\", \"exportFolder\": \"" + longest +
                                         "y\", \"dialogs\": {\"0long\": \"/" + longest + "\", " + dialogs +
                                         "\"z\": \"/Media\"}, \"autoSave\": false}");
  const Settings settings(data(), {});
  EXPECT_EQ(settings.values.exportName, longest);
  EXPECT_EQ(settings.values.exportFolder, "");
  EXPECT_FALSE(settings.values.autoSave);
  EXPECT_EQ(settings.dialogs.size(), Settings::kMaxPanelKinds);
  // This key comes early both in the file and in sorted order, before the limit on kinds is
  // reached. It is missing because of its long path.
  EXPECT_FALSE(settings.dialogs.contains("0long"));

  // A file far larger than any settings file is not read at all.
  writeAll(data() / "settings.json", "{\"autoSave\": false}" + std::string(5 << 20, ' '));
  // Spaces after the closing brace are valid JSON, so the size alone makes the reader pass the
  // file over. autoSave keeps its default of true instead of the stored false.
  EXPECT_TRUE(Settings(data(), {}).values.autoSave);
}

TEST_F(SettingsTest, FolderNameNotUtf8DoesNotStopSaving) {
  Settings settings(data(), {});
  // These bytes are not UTF-8 and cannot go into JSON as they are. The entry must be left out of
  // the file without making the save fail.
  settings.rememberFolder("media", "/Media/bad\xff\xfe/CamA");
  settings.rememberFolder("xml", "/Media/Good/Timeline");
  SettingsValues next;
  next.language = "ru";
  settings.setValues(next);
  const Settings reread(data(), {});
  EXPECT_EQ(reread.values.language, "ru");
  // The unusable entry is missing after a new start, while the good folder and the language saved
  // later are there.
  EXPECT_EQ(reread.dialogs, (std::map<std::string, std::string>{{"xml", "/Media/Good"}}));
  // The folder is still known for the rest of this run.
  EXPECT_EQ(settings.dialogs.at("media"), "/Media/bad\xff\xfe");
}

TEST_F(SettingsTest, SessionsFolder) {
  const fs::path docs = temp.path() / "docs";
  struct Case {
    std::vector<std::string> existing;
    std::string language;
    std::string chosen;
  };
  // A folder that exists wins over the language, so changing the language does not hide sessions
  // already saved. With both there, the Russian name comes first; with neither, the language names
  // the new folder.
  const Case cases[] = {
      {{"Сессии", "Sessions"}, "en", "Сессии"},
      {{"Sessions"}, "ru", "Sessions"},
      {{}, "ru", "Сессии"},
      {{}, "en", "Sessions"},
  };
  for (const Case& c : cases) {
    // Folders made for one row would count as existing in the next, so each row starts without
    // any.
    fs::remove_all(docs);
    for (const std::string& name : c.existing) fs::create_directories(docs / "Quorvel" / name);
    Settings settings(data(), docs);
    SettingsValues next;
    next.language = c.language;
    settings.setValues(next);
    EXPECT_EQ(settings.sessionsDir(), docs / "Quorvel" / c.chosen);
    // Asking for the path also creates the folder.
    EXPECT_TRUE(fs::is_directory(docs / "Quorvel" / c.chosen));
  }
}

// Without a Documents folder, named sessions live in the data folder.
TEST_F(SettingsTest, NamedSessionsWithoutDocuments) {
  const fs::path data = temp.path() / "share" / "Vantrel" / "Quorvel";
  Settings settings(data, {});
  // This folder is separate from the one for the automatic session below, so the two kinds of file
  // do not mix.
  EXPECT_EQ(settings.sessionsDir(), data / "named-sessions");
  EXPECT_TRUE(fs::is_directory(data / "named-sessions"));
  EXPECT_EQ(settings.autoSavePath(), data / "sessions" / "last.qvl");
  // The folder is created with the path, ready for a file to be written into it.
  EXPECT_TRUE(fs::is_directory(data / "sessions"));
}

TEST_F(SettingsTest, ClearCacheReportsWhatItRemoved) {
  Settings settings(data(), {});
  writeAll(settings.cacheDir() / "0123456789abcdef.qvfp", std::string(100, 'x'));
  // The file in a subfolder shows that counting and clearing go down the whole tree: 100 + 23 =
  // 123 bytes in 2 files.
  writeAll(settings.cacheDir() / "sub" / "fedcba9876543210.qvfp", std::string(23, 'y'));
  EXPECT_EQ(settings.cacheInfo(), (std::pair<int64_t, uint32_t>{123, 2}));
  // Returns what was there before the removal, in the same order as cacheInfo: bytes, then files.
  EXPECT_EQ(settings.clearCache(), (std::pair<int64_t, uint32_t>{123, 2}));
  EXPECT_EQ(settings.cacheInfo(), (std::pair<int64_t, uint32_t>{0, 0}));
  // The cache folder itself remains after clearing.
  EXPECT_TRUE(fs::is_directory(data() / "cache"));
}

}  // namespace
}  // namespace qvl::appcore
