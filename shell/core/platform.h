#pragma once

// What the shell needs of the desktop, behind one seam so tests can record instead of sounding,
// alerting or notifying.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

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
};

}  // namespace qvl::shell
