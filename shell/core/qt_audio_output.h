#pragma once

// AudioOutput over QAudioSink on the default output device, fed from memory.

#include <memory>

#include <QAudioSink>
#include <QBuffer>
#include <QObject>

#include "platform.h"

namespace qvl::shell {

class QtAudioOutput : public QObject, public AudioOutput {
  Q_OBJECT
 public:
  QtAudioOutput();
  ~QtAudioOutput() override;
  bool start(const WaveAudio& audio, std::function<void()> finished) override;
  void stop() override;

 private:
  std::unique_ptr<QAudioSink> sink_;
  QBuffer buffer_;
  std::function<void()> finished_;
};

}  // namespace qvl::shell
