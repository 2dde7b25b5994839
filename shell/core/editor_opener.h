#pragma once

// Opens an exported file in an editor through the editor's desktop entry: its Exec line, with the
// arguments handed straight to the program, never to a shell.
// Editors without a Linux application, or without an installed entry, get the file through the
// default application.

#include <optional>

#include <QString>
#include <QStringList>

#include "platform.h"

namespace qvl::shell {

struct DesktopEntry {
  QString exec;     // the Exec value, string escapes already undone
  QString tryExec;  // empty when absent
  bool hidden = false;
};

// The desktop-file ids that stand for an editor key ("resolve"); empty for editors with no
// Linux application ("fcp", "premiere").
QStringList editorDesktopIds(const QString& editor);

// The [Desktop Entry] group's Exec, TryExec and Hidden keys; none when the text has no Exec.
std::optional<DesktopEntry> parseDesktopEntry(const QString& text);

// The first entry with one of the ids under $XDG_DATA_HOME/applications, then under each
// $XDG_DATA_DIRS/applications; a hidden entry hides the id, one whose TryExec is missing is
// skipped.
std::optional<DesktopEntry> findDesktopEntry(const QStringList& ids);

// The program and its arguments from an Exec value, with %f, %F, %u and %U replaced by the file,
// "%%" by "%" and every other field code dropped; empty when the value does not parse.
QStringList execArguments(const QString& exec, const QString& file);

// The editor's own name, the same in every language ("DaVinci Resolve"); an unknown key as it is.
QString editorTitle(const QString& editor);

// "none" and "" open nothing.
EditorOpening openFileInEditor(Platform& platform, const QString& path, const QString& editor);

}  // namespace qvl::shell
