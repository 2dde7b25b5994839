#include "appcore/text_table.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace qvl::appcore {
namespace {

// The language is process-wide: each test starts in English and leaves it so.
class TextTable : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }
};

TEST_F(TextTable, LookupInEitherLanguage) {
  struct Case {
    const char* language;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"en", "cancel", "Cancel"},
      {"ru", "cancel", "Отмена"},
      {"ru", "m_done", "Готово"},
      {"en", "m_name_taken", "The name \"%1\" is already taken"},
      {"ru", "files_count", "%1 %2 · %3"},
      {"en", "no_such_key", "no_such_key"},
      {"en", "M_DONE", "M_DONE"},  // case counts
      {"en", "m_don", "m_don"},    // no prefix matching
  };
  for (const Case& c : cases) {
    setLanguage(c.language);
    EXPECT_EQ(tr(c.key), c.text) << c.language << " " << c.key;
  }
}

TEST_F(TextTable, OtherLanguageCodesAreIgnored) {
  for (const char* code : {"EN", "en-US", "de", ""}) {
    setLanguage("ru");
    setLanguage(code);
    EXPECT_EQ(language(), "ru") << code;
    setLanguage("en");
    setLanguage(code);
    EXPECT_EQ(language(), "en") << code;
  }
}

TEST_F(TextTable, ArgFillsHighestNumberFirst) {
  struct Case {
    std::string text;
    std::initializer_list<std::string> args;
    std::string filled;
  };
  const Case cases[] = {
      {"%1 of %2", {"3"}, "3 of %2"},
      {"%10", {"x"}, "x0"},
      {"%1: %2", {"A", "x%1"}, "A: xA"},
      {"%1", {"%1"}, "%1"},
      {"%1 and %1", {"z"}, "z and z"},
      {"no placeholders %", {}, "no placeholders %"},
      {"%12 %1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"}, "L a"},
  };
  for (const Case& c : cases) EXPECT_EQ(arg(c.text, c.args), c.filled) << c.text;
}

TEST_F(TextTable, CountsTakeTheirNounsPluralForm) {
  struct Case {
    const char* language;
    int64_t n;
    const char* stem;
    const char* text;
  };
  const Case cases[] = {
      {"ru", 0, "byte", "0 байт"},        {"ru", 1, "byte", "1 байт"},
      {"ru", 2, "byte", "2 байта"},       {"ru", 5, "byte", "5 байт"},
      {"ru", 1, "clip", "1 клип"},        {"ru", 3, "clip", "3 клипа"},
      {"ru", 11, "clip", "11 клипов"},    {"ru", 21, "file", "21 файл"},
      {"ru", 112, "file", "112 файлов"},  {"ru", 104, "device", "104 устройства"},
      {"ru", 5, "device", "5 устройств"}, {"en", 1, "clip", "1 clip"},
      {"en", 0, "clip", "0 clips"},       {"en", 21, "device", "21 devices"},
      {"en", 1, "byte", "1 byte"},
  };
  for (const Case& c : cases) {
    setLanguage(c.language);
    EXPECT_EQ(countText(c.n, c.stem), c.text) << c.language << " " << c.n << " " << c.stem;
  }
}

TEST_F(TextTable, NumKeepsSignAndPoint) {
  EXPECT_EQ(num(16.7, 3), "16.700");
  EXPECT_EQ(num(-0.0004, 3), "-0.000");
  EXPECT_EQ(num(2.5, 0), "2");
  EXPECT_EQ(num(1e300, 2).size(), 63u);  // cut at the buffer, never beyond
}

// Over the whole table: the row count, the duplicated "cancel", key spelling, and that both
// languages of each row are non-empty and carry the same placeholders.
TEST_F(TextTable, EveryRowIsComplete) {
  setLanguage("en");
  const auto english = allTexts();
  setLanguage("ru");
  const auto russian = allTexts();
  ASSERT_EQ(english.size(), 379u);
  ASSERT_EQ(russian.size(), english.size());

  // Lower-case ASCII words joined by single underscores.
  auto wellFormedKey = [](const std::string& key) {
    if (key.empty() || key.front() == '_' || key.back() == '_' || key.find("__") != std::string::npos) return false;
    return key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
  };
  auto placeholders = [](const std::string& text) {
    std::multiset<std::string> found;
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
      if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') found.insert(text.substr(at, 2));
    }
    return found;
  };
  std::map<std::string, int> rowsPerKey;
  for (size_t i = 0; i < english.size(); ++i) {
    const auto& [key, en] = english[i];
    const std::string& ru = russian[i].second;
    ASSERT_EQ(russian[i].first, key);
    ++rowsPerKey[key];
    EXPECT_TRUE(wellFormedKey(key)) << key;
    EXPECT_FALSE(en.empty()) << key;
    EXPECT_FALSE(ru.empty()) << key;
    EXPECT_EQ(placeholders(en), placeholders(ru)) << key;
  }
  for (const auto& [key, rows] : rowsPerKey) EXPECT_EQ(rows, key == "cancel" ? 2 : 1) << key;
  EXPECT_EQ(rowsPerKey.size(), 378u);
}

// The screens' fixed wording is kept beside the table (key, English, optionally Russian, tab
// separated); any drift of a text from it fails here, in either language.
TEST_F(TextTable, TextsMatchTheFixedWording) {
  std::ifstream file(QVL_TEXT_WORDING);
  ASSERT_TRUE(file) << QVL_TEXT_WORDING;
  std::set<std::string> keys;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string key, english, russian;
    std::getline(fields, key, '\t');
    std::getline(fields, english, '\t');
    std::getline(fields, russian, '\t');
    ASSERT_FALSE(english.empty()) << line;
    EXPECT_TRUE(keys.insert(key).second) << "listed twice: " << key;
    setLanguage("en");
    EXPECT_EQ(tr(key), english) << key;
    if (russian.empty()) continue;
    setLanguage("ru");
    EXPECT_EQ(tr(key), russian) << key;
  }
  EXPECT_FALSE(keys.empty());
}

// The guide names buttons, menus and screens in bold; each must read as the window shows it: a
// text of the table, a menu button's text without its " ▾", or a counter's text before its number.
TEST_F(TextTable, GuideNamesOnlyWhatTheWindowShows) {
  for (const char* code : {"en", "ru"}) {
    setLanguage(code);
    std::set<std::string> shown;
    for (const auto& [key, text] : allTexts()) {
      shown.insert(text);
      if (text.size() > 4 && text.ends_with(" ▾")) shown.insert(text.substr(0, text.size() - std::string(" ▾").size()));
      if (text.size() > 3 && text.ends_with(" %1")) shown.insert(text.substr(0, text.size() - 3));
    }
    std::ifstream file(std::string(QVL_DOCS_DIR) + "/help/guide." + code + ".md");
    ASSERT_TRUE(file) << code;
    std::stringstream guide;
    guide << file.rdbuf();
    const std::string text = guide.str();
    int names = 0;
    for (size_t open = text.find("**"); open != std::string::npos; open = text.find("**", open)) {
      const size_t close = text.find("**", open + 2);
      ASSERT_NE(close, std::string::npos) << code << ": unclosed bold at " << open;
      const std::string name = text.substr(open + 2, close - open - 2);
      EXPECT_TRUE(shown.count(name)) << code << ": the guide names \"" << name << "\", which the window does not show";
      ++names;
      open = close + 2;
    }
    EXPECT_GT(names, 0) << code;
  }
}

// The About card's note names every component of the notices document with its licence.
TEST_F(TextTable, LicenceNoteNamesTheNoticedComponents) {
  std::ifstream file(std::string(QVL_DOCS_DIR) + "/licenses/THIRD_PARTY_NOTICES.md");
  ASSERT_TRUE(file);
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::pair<std::string, std::string>> components;  // name, licence, both lower case
  std::string line;
  while (std::getline(file, line)) {
    // "| Opus (libopus) | BSD 3-clause | decoding Opus audio |"
    if (line.rfind("| ", 0) != 0 || line.rfind("| Component", 0) == 0) continue;
    const size_t nameEnd = line.find_first_of(" |", 2);
    const size_t licence = line.find("| ", 2);
    if (licence == std::string::npos) continue;
    components.emplace_back(lower(line.substr(2, nameEnd - 2)),
                            lower(line.substr(licence + 2, line.find(' ', licence + 2) - licence - 2)));
  }
  ASSERT_GE(components.size(), 6u);
  for (const char* code : {"en", "ru"}) {
    setLanguage(code);
    const std::string note = lower(tr("about_licences_native"));
    for (const auto& [name, licence] : components) {
      EXPECT_NE(note.find(name), std::string::npos) << code << ": " << name;
      EXPECT_NE(note.find(licence), std::string::npos) << code << ": " << name << " " << licence;
    }
  }
}

// The program runs on a Linux desktop: no text may send the user to another system's tools.
TEST_F(TextTable, TextsSpeakOfTheLinuxDesktop) {
  for (const char* code : {"en", "ru"}) {
    setLanguage(code);
    for (const auto& [key, text] : allTexts())
      for (const char* foreign : {"Finder", "macOS", "Mac ", "⌘", "Cmd", "System Preferences"})
        EXPECT_EQ(text.find(foreign), std::string::npos) << code << " " << key << ": " << text;
  }
  setLanguage("en");
  EXPECT_EQ(tr("set_logs_show"), "Show in file manager");
  setLanguage("ru");
  EXPECT_EQ(tr("set_logs_show"), "Показать в файловом менеджере");
}

}  // namespace
}  // namespace qvl::appcore
