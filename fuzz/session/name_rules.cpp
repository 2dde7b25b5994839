// File names come from the user's folders: the name rules must take any bytes, and whatever
// they find must be consistent with the name it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/camera_label.h"
#include "session/clip_sequence.h"
#include "session/device_timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (const auto stamp = qvl::sync::parseNameTimestamp(name)) {
    if (stamp->part < 0 || stamp->base.size() > name.size() || stamp->seconds < 0) std::abort();
  }
  const std::string tag = qvl::sync::recorderTrackSeries(name);
  if (tag.size() > name.size() || name.compare(name.size() - tag.size(), tag.size(), tag) != 0) std::abort();
  if (const auto number = qvl::sync::parseClipNumber(name)) {
    if (number->number < 0 || name.compare(0, number->prefix.size(), number->prefix) != 0) std::abort();
  }
  if (name.find('\0') == std::string::npos) qvl::session::cameraLabelFromName(name);
  return 0;
}
