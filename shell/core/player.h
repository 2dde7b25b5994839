#pragma once

// Plays the audition files the engine renders (camera left, recorder right) and the button click.
// A file the output cannot play is handed to the desktop's default application instead, and the
// audition then counts as ended at once.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "platform.h"

namespace qvl::shell {

class Player : public QObject {
  Q_OBJECT
 public:
  explicit Player(Platform& platform, QObject* parent = nullptr);
  ~Player() override;

  // Called when an audition ends (its natural end or the fallback), always on the main thread.
  std::function<void()> onStop;

  // Replaces the current audition without calling onStop for it; false when neither the output
  // nor the default application could play the file.
  bool play(const QString& file);
  // Stops and drops the current audition; onStop is not called.
  void stop();

  // The click restarts from its beginning on every call; quick clicks do not overlap.
  void click();
  bool clickEnabled() const { return clickEnabled_; }
  void setClickEnabled(bool on) { clickEnabled_ = on; }

 private:
  void finished();

  Platform& platform_;
  std::unique_ptr<AudioOutput> audition_;
  std::unique_ptr<AudioOutput> tick_;  // made at the first enabled click
  bool clickEnabled_ = true;
};

}  // namespace qvl::shell
