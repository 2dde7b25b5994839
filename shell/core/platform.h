#pragma once

// What the shell needs of the desktop, behind one seam so tests can record instead of sounding,
// alerting or notifying.

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "sounds.h"
#include "wave_file.h"

namespace qvl::shell {

struct Folders {
  QString data;                      // the engine's per-user data folder
  std::optional<QString> documents;  // none when the user has no Documents folder
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing from the beginning, replacing what plays; false when this output cannot play
  // the audio. `finished` runs on the main thread when the audio has played to its end.
  virtual bool start(const WaveAudio& audio, std::function<void()> finished) = 0;
  // Stops without calling `finished`.
  virtual void stop() = 0;
};

// An open panel: what it lets the user choose, its title and the folder it starts in.
enum class PanelMode {
  Folders,   // several folders
  Files,     // several files of any type
  Timeline,  // one editor timeline: an .xml or .fcpxml file, or an .fcpxmld bundle (a folder) as one item
};
struct OpenPanel {
  PanelMode mode = PanelMode::Files;
  QString title;
  QString startFolder;  // empty: where the toolkit chooses
};

// A modal file panel: title, the folder it opens in (none: the panel's own choice), the proposed
// file name (save panels) and the file extensions it offers (none: every file).
struct FilePanel {
  QString title;
  QString startFolder;
  QString fileName;
  QStringList extensions;
};

enum class SaveChoice { Save, DontSave, Cancel };

// Asked before edits not yet saved would be left behind: the window title, the question, what
// is lost without saving, the three buttons' texts, and the answer Return gives.
struct SaveQuestion {
  QString title;
  QString text;
  QString detail;
  QString save;
  QString dontSave;
  QString cancel;
  SaveChoice byDefault = SaveChoice::Save;
  bool operator==(const SaveQuestion&) const = default;
};

// Asked before a run or Clear replaces results that hold corrections made by hand: the window
// title, the question naming how many, what Cancel keeps, and the two buttons' texts.
struct ReplaceQuestion {
  QString title;
  QString text;
  QString detail;
  QString replace;
  QString cancel;
  bool operator==(const ReplaceQuestion&) const = default;
};

// How opening an export in an editor ended. An editor that cannot take the file hands it to the
// default application, so a failure means that did not open it either.
enum class EditorOpening {
  Opened,        // in the editor or in the default application; also when none was asked for
  NotInstalled,  // the editor is not installed
  NotStarted,    // the editor is installed but did not start
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Folders userFolders() = 0;
  virtual bool applicationActive() = 0;
  virtual void requestAttention() = 0;  // informational, not critical
  virtual void postNotification(const QString& title, const QString& body) = 0;
  // These return false when the desktop could not do it (no handler, no launcher).
  virtual bool openWithDefaultApplication(const QString& path) = 0;
  // False when no sound device could play it.
  virtual bool playSystemSound(SystemSound sound) = 0;
  virtual std::unique_ptr<AudioOutput> makeAudioOutput() = 0;
  // Runs the panel modally; the chosen paths in the panel's order, empty when it was cancelled.
  virtual QStringList runOpenPanel(const OpenPanel& panel) = 0;
  // The system's handler for a web page, a mail link or a file.
  virtual bool openUrl(const QUrl& url) = 0;
  // Shows the file or folder selected in the desktop's file manager; `failed` runs, perhaps
  // later, when neither the file manager nor the default application could show it.
  virtual void showInFileManager(const QString& path, std::function<void()> failed) = 0;
  // Opens an exported file in the editor named by the "openAfterExport" key.
  virtual EditorOpening openInEditor(const QString& path, const QString& editor) = 0;
  // Modal panels; none when the user cancels.
  virtual std::optional<QString> chooseFolder(const FilePanel& panel) = 0;
  virtual std::optional<QString> chooseSaveFile(const FilePanel& panel) = 0;
  virtual std::optional<QString> chooseOpenFile(const FilePanel& panel) = 0;
  // A modal question; closing it without a choice is Cancel.
  virtual SaveChoice askToSave(const SaveQuestion& question) = 0;
  // A modal question; true only when the user chose to replace. Closing it is Cancel.
  virtual bool askToReplace(const ReplaceQuestion& question) = 0;
};

}  // namespace qvl::shell
