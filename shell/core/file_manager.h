#pragma once

#include <functional>

#include <QString>

namespace qvl::shell {

// Asks the desktop's file manager (org.freedesktop.FileManager1.ShowItems on the session bus) to
// show the file or folder selected in its parent folder. `fallback` runs instead when there is
// no bus or the call fails.
void showItemInFileManager(const QString& path, std::function<void()> fallback);

}  // namespace qvl::shell
