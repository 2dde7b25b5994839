#pragma once

// What the shell needs of the desktop, behind one seam so tests can record instead of sounding,
// alerting or notifying.

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "sounds.h"
#include "wave_file.h"

namespace qvl::shell {

struct Folders {
  QString data;                        // the engine's per-user data folder
  std::optional<QString> documents;    // none when the user has no Documents folder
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

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Folders userFolders() = 0;
  virtual bool applicationActive() = 0;
  virtual void requestAttention() = 0;  // informational, not critical
  virtual void postNotification(const QString& title, const QString& body) = 0;
  virtual void openWithDefaultApplication(const QString& path) = 0;
  virtual void playSystemSound(SystemSound sound) = 0;
  virtual std::unique_ptr<AudioOutput> makeAudioOutput() = 0;
  // Runs the panel modally; the chosen paths in the panel's order, empty when it was cancelled.
  virtual QStringList runOpenPanel(const OpenPanel& panel) = 0;
};

}  // namespace qvl::shell
