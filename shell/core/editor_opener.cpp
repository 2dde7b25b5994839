/*
 * Gets from an editor key and a file path to a running program. The key gives desktop-file ids,
 * the ids are looked up in the XDG data folders, and the Exec value of the entry found is split
 * into a program and its arguments with the file filled in. If that yields no started program, the
 * platform's default application gets the file, and should that fail too, the result tells whether
 * an entry had been found. Escapes are undone in two separate passes, string escapes while parsing
 * the entry and quoting while splitting Exec, and their order matters.
 */
#include "editor_opener.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "path_text.h"
#include "platform.h"
#include "user_folders.h"

namespace qvl::shell {
namespace {

// Desktop-file ids per editor key, as the editors' Linux installers name them.
const std::map<QString, QStringList>& editorIds() {
  // Built once, on the first call. Returning the same map each time is what lets editorDesktopIds
  // compare an iterator from one call with end() from another.
  static const std::map<QString, QStringList> ids = {
      {QStringLiteral("fcp"), {}},
      {QStringLiteral("premiere"), {}},
      {QStringLiteral("resolve"),
       {QStringLiteral("com.blackmagicdesign.resolve.desktop"), QStringLiteral("DaVinciResolve.desktop")}},
  };
  return ids;
}

// The general escapes of a desktop entry's string values.
QString unescapeValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays as it is.
    if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // The step past the escaped character keeps it from being read again as the start of another
    // escape. Two backslashes and a $ in the file become one backslash and a $ here, and
    // execArguments then turns those into a plain $ inside quotes.
    const QChar next = value[++i];
    if (next == QLatin1Char('s'))
      out += QLatin1Char(' ');
    else if (next == QLatin1Char('n'))
      out += QLatin1Char('\n');
    else if (next == QLatin1Char('t'))
      out += QLatin1Char('\t');
    else if (next == QLatin1Char('r'))
      out += QLatin1Char('\r');
    else if (next == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    else
      out += QLatin1Char('\\') + QString(next);  // left for the Exec quoting rules
  }
  return out;
}

QStringList dataFolders() {
  QStringList folders;
  // The user's own folder comes first, so an entry there wins over a system one with the same id.
  if (const auto home = dataHome(processEnvironment)) folders << pathText(*home);
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  // Unset and empty are treated alike. Empty parts are dropped below, so "/a::/b" gives two
  // folders.
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << dir;
  return folders;
}

bool programExists(const QString& program) {
  // A name with a slash is taken as a path; a bare one is looked up in PATH.
  if (program.contains(QLatin1Char('/'))) return QFileInfo(program).isExecutable();
  return !QStandardPaths::findExecutable(program).isEmpty();
}

// One argument with its field codes expanded; none when it was only codes that expand to nothing.
std::optional<QString> expandFieldCodes(const QString& arg, const QString& file) {
  QString out;
  // Tells an argument that vanished from one that was written empty: "%i" alone is removed, while
  // a quoted empty string stays an argument.
  bool dropped = false;
  for (qsizetype i = 0; i < arg.size(); ++i) {
    // A lone percent sign at the end is kept as text.
    if (arg[i] != QLatin1Char('%') || i + 1 == arg.size()) {
      out += arg[i];
      continue;
    }
    const QChar code = arg[++i];
    if (code == QLatin1Char('%'))
      out += QLatin1Char('%');
    else if (QStringLiteral("fFuU").contains(code))
      out += file;
    else
      dropped = true;
  }
  if (out.isEmpty() && dropped) return std::nullopt;
  return out;
}

}  // namespace

QStringList editorDesktopIds(const QString& editor) {
  const auto it = editorIds().find(editor);
  return it == editorIds().end() ? QStringList() : it->second;
}

std::optional<DesktopEntry> parseDesktopEntry(const QString& text) {
  DesktopEntry entry;
  bool inGroup = false;
  bool hasExec = false;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    // Trimming also removes the carriage return of files with Windows line ends.
    const QString line = rawLine.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header, such as "[Desktop Action new]", switches reading off, so the Exec
      // of an action cannot replace the main one.
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines with no equals sign or no key before it. Only the first sign splits: "Exec=app
    // --x=1" has the value "app --x=1".
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // Trimmed before unescaping, so a blank written as an escape at either end survives.
    const QString value = unescapeValue(line.mid(eq + 1).trimmed());
    if (key == QLatin1String("Exec")) {
      entry.exec = value;
      hasExec = true;
    } else if (key == QLatin1String("TryExec")) {
      entry.tryExec = value;
    } else if (key == QLatin1String("Hidden")) {
      entry.hidden = value == QLatin1String("true");
    }
  }
  // A hidden entry is returned even without Exec, because findDesktopEntry needs it to stop
  // looking for that id.
  if (!hasExec && !entry.hidden) return std::nullopt;
  return entry;
}

std::optional<DesktopEntry> findDesktopEntry(const QStringList& ids) {
  // Ids are the outer loop: the first id is tried in every folder before the second one is
  // considered.
  for (const QString& id : ids) {
    for (const QString& folder : dataFolders()) {
      QFile file(QDir(folder).filePath(QStringLiteral("applications/") + id));
      if (!file.open(QIODevice::ReadOnly)) continue;
      // Reads at most 1 << 20 = 1048576 bytes, which bounds the work on an oversized file.
      const auto entry = parseDesktopEntry(QString::fromUtf8(file.read(1 << 20)));
      if (!entry) continue;
      if (entry->hidden) break;  // the first entry with an id decides: this one deletes it
      if (!entry->tryExec.isEmpty() && !programExists(entry->tryExec)) continue;
      return entry;
    }
  }
  return std::nullopt;
}

QStringList execArguments(const QString& exec, const QString& file) {
  QStringList args;
  QString current;
  // Kept apart from current being empty, so that a pair of quotes with nothing between them still
  // makes an argument.
  bool inArg = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // Inside quotes a backslash escapes only these four characters; before any other it is
        // kept.
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
        current += exec[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inArg) {
        // Field codes are expanded after the split, so a path with blanks stays one argument: app
        // "a b"c %f with the file /x y gives app, a bc and /x y.
        if (auto arg = expandFieldCodes(current, file)) args << *arg;
        current.clear();
        inArg = false;
      }
      continue;
    }
    inArg = true;
    if (c == QLatin1Char('"'))
      quoted = true;
    else
      current += c;
  }
  if (quoted) return {};  // an unclosed quote: the value does not parse
  // The last argument has no blank after it to close it.
  if (inArg)
    if (auto arg = expandFieldCodes(current, file)) args << *arg;
  return args;
}

QString editorTitle(const QString& editor) {
  static const std::map<QString, QString> titles = {
      {QStringLiteral("fcp"), QStringLiteral("Final Cut Pro")},
      {QStringLiteral("premiere"), QStringLiteral("Premiere Pro")},
      {QStringLiteral("resolve"), QStringLiteral("DaVinci Resolve")},
  };
  const auto it = titles.find(editor);
  return it == titles.end() ? editor : it->second;
}

EditorOpening openFileInEditor(Platform& platform, const QString& path, const QString& editor) {
  if (editor.isEmpty() || editor == QLatin1String("none")) return EditorOpening::Opened;
  const auto entry = findDesktopEntry(editorDesktopIds(editor));
  if (entry) {
    QStringList args = execArguments(entry->exec, path);
    // Empty when Exec has an unclosed quote or nothing but dropped codes; takeFirst must not run
    // on an empty list.
    if (!args.isEmpty()) {
      const QString program = args.takeFirst();
      if (QProcess::startDetached(program, args)) return EditorOpening::Opened;
    }
  }
  if (platform.openWithDefaultApplication(path)) return EditorOpening::Opened;
  // Reached only when the default application failed too; a found entry means the editor is there
  // but did not start.
  return entry ? EditorOpening::NotStarted : EditorOpening::NotInstalled;
}

}  // namespace qvl::shell
