#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>

namespace qvl::shell::test {

// Whether some pixel of the region is within `tolerance` of the colour in every channel.
inline bool hasColour(const QImage& image, const QRect& region, const QColor& colour, int tolerance = 6) {
  const QRect r = region.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}

inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Saves the image as NAME in the folder QVL_SHOTS_DIR names, when it names one.
inline void keepShot(const QImage& image, const QString& name) {
  const QString shots = qEnvironmentVariable("QVL_SHOTS_DIR");
  if (!shots.isEmpty() && QDir().mkpath(shots)) image.save(QDir(shots).filePath(name));
}

}  // namespace qvl::shell::test
