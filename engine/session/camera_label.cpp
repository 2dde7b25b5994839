/*
 * Derives a camera label from a file name by trimming the clip-number prefix at both ends; a
 * prefix of '100_' is used up by the leading trim and gives plain "Camera".
 */
#include "session/camera_label.h"

#include "foundation/utf8_path.h"
#include "session/clip_sequence.h"

namespace qvl::session {

std::string cameraLabelFromName(const std::filesystem::path& path) {
  const auto number = sync::parseClipNumber(u8str(path.stem()));
  if (!number) return "Camera";
  const std::string& prefix = number->prefix;
  size_t first = 0;
  while (first < prefix.size() && ((prefix[first] >= '0' && prefix[first] <= '9') || prefix[first] == '_')) ++first;
  size_t end = prefix.size();
  while (end > first && prefix[end - 1] == '_') --end;
  return first < end ? "Camera " + prefix.substr(first, end - first) : "Camera";
}

}  // namespace qvl::session
