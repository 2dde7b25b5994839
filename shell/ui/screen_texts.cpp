#include "screen_texts.h"

#include <QStringList>

namespace qvl::shell {

QString menuLabel(QString text) { return text.remove(QStringLiteral(" \u25BE")); }

int wholePercent(double fraction) { return static_cast<int>(fraction * 100); }

QString percentText(double fraction) { return QString::number(wholePercent(fraction)) + QStringLiteral(" %"); }

QString firstLine(const QString& text) {
  const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? QString() : pieces.first();
}

QString plainTooltip(const QString& text) {
  // A leading tag makes Qt read the tooltip as rich text, so the escaped markup shows as typed.
  return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString readinessKey(int64_t cameraCount, int64_t recorderCount) {
  if (cameraCount == 0) return QStringLiteral("need_camera");
  if (recorderCount == 0)
    return cameraCount >= 2 ? QStringLiteral("cameras_only_ready") : QStringLiteral("need_recorder_or_camera");
  return QStringLiteral("ready_to_sync");
}

}  // namespace qvl::shell
