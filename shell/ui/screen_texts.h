#pragma once

// Small pure rules behind the screens' texts, kept out of the widgets so tests can read them.

#include <cstdint>

#include <QString>

namespace qvl::shell {

// A menu button draws its own indicator, so its label loses every " ▾".
QString menuLabel(QString text);

// The fraction as a whole percentage, truncated toward zero: 0.999 → "99 %".
int wholePercent(double fraction);
QString percentText(double fraction);

// The first non-empty line of a text; empty when there is none.
QString firstLine(const QString& text);

// A tooltip that shows outside text (file names, engine messages) as it is, markup included.
QString plainTooltip(const QString& text);

// The key of the readiness line before a run, from the device counts by kind.
QString readinessKey(int64_t cameraCount, int64_t recorderCount);

}  // namespace qvl::shell
