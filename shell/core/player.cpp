/*
 * Plays an audition by reading the wave file whole into memory and starting an output on it; when
 * reading, decoding or starting fails, the default application gets the file. Auditions and clicks
 * have separate outputs, each made on first use, so a click does not replace a running audition.
 */
#include "player.h"

#include <QFile>

namespace qvl::shell {
namespace {

// Auditions are 20 s of 48 kHz stereo; anything far larger goes to the default application.
constexpr qint64 kMaxAuditionBytes = 256LL << 20;

std::optional<WaveAudio> readWaveFile(const QString& path) {
  QFile file(path);
  // The size is checked before readAll, so an oversized file is never loaded.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAuditionBytes) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return readWave({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())}).audio;
}

}  // namespace

Player::Player(Platform& platform, QObject* parent) : QObject(parent), platform_(platform) {}

Player::~Player() { stop(); }

bool Player::play(const QString& file) {
  stop();
  if (!audition_) audition_ = platform_.makeAudioOutput();
  const auto audio = readWaveFile(file);
  if (audio && audition_ && audition_->start(*audio, [this] { finished(); })) return true;
  const bool opened = platform_.openWithDefaultApplication(file);
  // Runs before play returns, and also when the default application failed, so a caller hears of
  // the end before it has the result.
  if (onStop) onStop();
  return opened;
}

void Player::stop() {
  if (audition_) audition_->stop();
}

void Player::finished() {
  // Queued, so onStop never runs inside the output's own notification.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (onStop) onStop();
      },
      Qt::QueuedConnection);
}

void Player::click() {
  if (!clickEnabled_) return;
  if (!tick_) tick_ = platform_.makeAudioOutput();
  static const std::optional<WaveAudio> sound = readWave({clickWave().data(), clickWave().size()}).audio;
  if (tick_ && sound) tick_->start(*sound, [] {});
}

}  // namespace qvl::shell
