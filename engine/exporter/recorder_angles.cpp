/*
 * Spreads one recorder's files over angles so that files recorded at the same time lie side by
 * side. The clips are sorted first, since the packing fills angles from the earliest position on,
 * and names are given last because a letter depends on all clips of an angle.
 */
#include "exporter/recorder_angles.h"

#include <algorithm>

#include <fmt/format.h>

#include "exporter/writer_grid.h"
#include "foundation/utf8_path.h"

namespace qvl::session {
namespace {

constexpr double kOverlapTolerance = 0.01;  // seconds a file may start before the previous one ends

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool recorderFileOrder(const exporter::ExportClip& a, const exporter::ExportClip& b) {
  if (a.position != b.position) return exporter::earlierPosition(a.position, b.position);
  return a.media.name < b.media.name;
}

std::string angleLetter(const exporter::ExportAngle& angle) {
  std::string letter;
  for (const exporter::ExportClip& clip : angle.clips) {
    const std::string stem = u8str(u8path(clip.media.name).stem());
    if (stem.empty() || !isAsciiLetter(static_cast<unsigned char>(stem.back()))) return {};
    // Case counts: stems ending in A and a have no common letter.
    if (!letter.empty() && letter.back() != stem.back()) return {};
    letter.assign(1, stem.back());
  }
  return letter;
}

std::vector<exporter::ExportAngle> recorderAngles(const std::string& name, std::vector<exporter::ExportClip> clips) {
  std::stable_sort(clips.begin(), clips.end(), recorderFileOrder);
  std::vector<exporter::ExportAngle> angles;
  std::vector<double> ends;
  for (exporter::ExportClip& clip : clips) {
    // An angle that ends at 10 s takes a clip at 9.995 s but not one at 9.98 s.
    size_t i = 0;
    while (i < angles.size() && !(ends[i] - kOverlapTolerance <= clip.position)) ++i;
    if (i == angles.size()) {
      angles.push_back({name, {}});
      // Far below any real time, so the first clip's end replaces it.
      ends.push_back(-1e300);
    }
    // The maximum keeps the later end when a short clip finishes inside the tolerance.
    ends[i] = std::max(ends[i], clip.position + clip.media.duration.toDouble());
    angles[i].clips.push_back(std::move(clip));
  }
  if (angles.empty()) return angles;
  const std::string firstLetter = angleLetter(angles[0]);
  // If the first angle's letter is A, an angle with B becomes "name B"; another A, or no letter,
  // gives "name (2)" for the second.
  for (size_t i = 1; i < angles.size(); ++i) {
    const std::string letter = angleLetter(angles[i]);
    angles[i].name =
        !letter.empty() && letter != firstLetter ? name + " " + letter : fmt::format("{} ({})", name, i + 1);
  }
  return angles;
}

}  // namespace qvl::session
