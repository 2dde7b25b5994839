/*
 * Checks how userFolders derives the data folder and the documents folder from environment
 * variables and the user-dirs.dirs file. Each test hands it a lookup built from a map in place of
 * the process environment. The data cases compare paths only, while the documents cases work in a
 * temporary folder, because the result depends on which folders and files exist there.
 */
#include "core/user_folders.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qvl::shell {
namespace {

namespace fs = std::filesystem;

// The returned lookup owns the map, so it may outlive the argument. A missing name gives nullopt
// and a name set to "" gives an empty string, which lets the cases tell unset from empty.
EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// An output stream does not create folders, so the parents come first. Opening replaces the old
// contents, and the temporary stream closes at the end of the statement, so the text is complete
// before userFolders reads it.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(UserFolders, DataFolderFollowsXdgDataHome) {
  struct Case {
    std::map<std::string, std::string> environment;
    fs::path data;
  };
  // XDG_DATA_HOME counts only as an absolute path; empty or relative, it gives way to .local/share
  // under HOME. With neither usable the result is an empty path, not a relative one.
  const Case cases[] = {
      {{{"HOME", "/users/u"}, {"XDG_DATA_HOME", "/data"}}, "/data/Vantrel/Quorvel"},
      {{{"HOME", "/users/u"}}, "/users/u/.local/share/Vantrel/Quorvel"},
      {{{"HOME", "/users/u"}, {"XDG_DATA_HOME", ""}}, "/users/u/.local/share/Vantrel/Quorvel"},
      {{{"HOME", "/users/u"}, {"XDG_DATA_HOME", "relative/share"}}, "/users/u/.local/share/Vantrel/Quorvel"},
      {{{"XDG_DATA_HOME", "/data"}}, "/data/Vantrel/Quorvel"},
      {{{"HOME", "not/absolute"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(userFolders(environmentOf(c.environment)).data, c.data);
}

TEST(UserFolders, DocumentsFromUserDirsFile) {
  QTemporaryDir temp;
  const fs::path home = fs::path(temp.path().toStdString()) / "home";
  const fs::path config = fs::path(temp.path().toStdString()) / "config";
  fs::create_directories(home / "Documents");  // present, yet the file's choice wins
  struct Case {
    std::string file;
    std::optional<fs::path> documents;
  };
  // In the escaping case the file holds `$HOME/My \"Docs\\"`, and undoing the backslashes gives
  // the folder name `My "Docs\`.
  const Case cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", home / "Документы"},
      {"  XDG_DOCUMENTS_DIR = \"/srv/docs\"\n", fs::path("/srv/docs")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\\\"\n", home / "My \"Docs\\"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", home / "b"},  // last line wins
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", std::nullopt},                                 // home = none
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"" + home.native() + "/\"\n", std::nullopt},
      // Unusable lines fall back to the Documents folder in the home folder.
      {"XDG_DOCUMENTS_DIR=relative\nXDG_DOCUMENTS_DIR=\"$HOMEX/a\"\nXDG_DOCUMENTS_DIR=\"/unclosed\n",
       home / "Documents"},
      {"", home / "Documents"},
  };
  for (const Case& c : cases) {
    writeFile(config / "user-dirs.dirs", c.file);
    const UserFolders folders =
        userFolders(environmentOf({{"HOME", home.native()}, {"XDG_CONFIG_HOME", config.native()}}));
    EXPECT_EQ(folders.documents, c.documents) << c.file;
  }
}

TEST(UserFolders, DocumentsWithoutUserDirsFile) {
  QTemporaryDir temp;
  const fs::path home = fs::path(temp.path().toStdString()) / "home";
  fs::create_directories(home);
  // The lookup stays the same for all three calls, so the differing results come from the disk
  // alone: no Documents folder gives nullopt, an existing one is used, and then the file overrides
  // it.
  const auto environment = environmentOf({{"HOME", home.native()}});
  EXPECT_EQ(userFolders(environment).documents, std::nullopt);

  fs::create_directories(home / "Documents");
  EXPECT_EQ(userFolders(environment).documents, home / "Documents");

  // The default configuration folder is ~/.config.
  writeFile(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(userFolders(environment).documents, home / "Docs");
}

}  // namespace
}  // namespace qvl::shell
