// Positions are typed by the user; what is accepted must be a finite time within the limit, and
// showing any number in any format must stay defined.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appcore/position_text.h"
#include "foundation/logger.h"

namespace {

qvl::appcore::Settings& settings() {
  static qvl::appcore::Settings instance = [] {
    qvl::Logger::instance().setConsoleEnabled(false);
    return qvl::appcore::Settings({}, {});  // no data folder: nothing is read or written
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double seconds = 0.0;
  if (qvl::appcore::parsePosition(text, seconds) &&
      !(std::isfinite(seconds) && std::fabs(seconds) <= qvl::appcore::kMaxPositionSeconds)) {
    std::abort();
  }
  double shown = 0.0;
  if (size > 0) std::memcpy(&shown, data, size < sizeof shown ? size : sizeof shown);
  double fps = 0.0;
  if (size >= 2 * sizeof fps) std::memcpy(&fps, data + sizeof shown, sizeof fps);
  qvl::appcore::Settings& s = settings();
  s.values.defaultFps = fps;
  for (const char* format : {"time", "timecode", "seconds"}) {
    s.values.positionFormat = format;
    (void)qvl::appcore::positionText(shown, s);
  }
  return 0;
}
