/*
 * Plays audio from memory through a new QAudioSink for each start. The samples go into a buffer
 * that the sink reads, and the sink's state change reports the natural end. Replacement, failure,
 * natural end and destruction all go through stop, which drops the sink and the callback.
 */
#include "qt_audio_output.h"

#include <QMediaDevices>

namespace qvl::shell {
namespace {

QAudioFormat::SampleFormat qtFormat(SampleFormat format) {
  switch (format) {
    case SampleFormat::UInt8:
      return QAudioFormat::UInt8;
    case SampleFormat::Int16:
      return QAudioFormat::Int16;
    case SampleFormat::Int32:
      return QAudioFormat::Int32;
    case SampleFormat::Float32:
      return QAudioFormat::Float;
  }
  return QAudioFormat::Unknown;
}

}  // namespace

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput() { stop(); }

bool QtAudioOutput::start(const WaveAudio& audio, std::function<void()> finished) {
  stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(audio.sampleRate);
  format.setChannelCount(audio.channels);
  format.setSampleFormat(qtFormat(audio.format));
  if (!device.isFormatSupported(format)) return false;

  // setData has no effect on an open buffer, so the stop() above must have closed it. The samples
  // are copied here.
  buffer_.setData(
      QByteArray(reinterpret_cast<const char*>(audio.pcm.data()), static_cast<qsizetype>(audio.pcm.size())));
  buffer_.open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  finished_ = std::move(finished);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    // Idle with the buffer drained is the natural end; idle mid-buffer is an underrun.
    if (state == QAudio::IdleState && buffer_.atEnd()) {
      // Taken out first because stop() clears finished_; called last, so the callback finds this
      // output already stopped and may start it again.
      auto finished = std::exchange(finished_, {});
      stop();
      if (finished) finished();
    }
  });
  sink_->start(&buffer_);
  if (sink_->error() != QAudio::NoError) {
    stop();
    return false;
  }
  return true;
}

void QtAudioOutput::stop() {
  finished_ = {};
  if (sink_) {
    // Disconnected before stopping, so the state change that stopping causes cannot reach the
    // lambda in start.
    sink_->disconnect(this);
    sink_->stop();
    sink_.reset();
  }
  buffer_.close();
}

}  // namespace qvl::shell
