/*
 * Walks folders with an explicit stack instead of recursion, so deep trees do not use up the call
 * stack; visitEntries lists one folder, pushes its subfolders and reports whether the walk may go
 * on.
 */
#include "appcore/folder_walk.h"

#include <system_error>
#include <vector>

#include "foundation/logger.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

namespace fs = std::filesystem;

namespace {

// False when the walk must end.
bool visitEntries(const fs::path& folder, const EntryVisitor& visit, std::vector<fs::path>* subfolders) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::permission_denied) {
    logWarn("session", "folder skipped, no permission to read it: {}", u8str(folder));
    return true;
  }
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    visit(*it);
    std::error_code typeError;
    // is_directory follows symbolic links, hence the second test. The separate error code keeps an
    // entry whose type cannot be read from ending the loop.
    if (subfolders && it->is_directory(typeError) && !it->is_symlink(typeError)) subfolders->push_back(it->path());
  }
  return !ec;
}

}  // namespace

void walkFolder(const fs::path& root, const EntryVisitor& visit) {
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    // Taken out before the visit, because visitEntries pushes onto this same vector.
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    if (!visitEntries(folder, visit, &pending)) return;
  }
}

void listFolder(const fs::path& folder, const EntryVisitor& visit) { visitEntries(folder, visit, nullptr); }

}  // namespace qvl::appcore
