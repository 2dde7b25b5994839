#include "appcore/text_table.h"

#include <map>
#include <set>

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
  ASSERT_EQ(english.size(), 282u);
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
  EXPECT_EQ(rowsPerKey.size(), 281u);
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
