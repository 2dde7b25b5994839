#include "appcore/note_files.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qvl::appcore {
namespace {

constexpr std::string_view kOf = " s of ";

unsigned char byteAt(const std::string& text, size_t at) { return static_cast<unsigned char>(text[at]); }

// The names that begin `text`: the names of the range that share its first `depth` bytes narrow
// by one byte per step, and the shortest of the range, when it is that long, begins it.
void namesBeginning(std::string_view text, const NoteFiles& files, std::vector<size_t>& found) {
  const std::vector<std::string>& names = files.names;
  size_t from = 0, to = names.size();
  for (size_t depth = 0; from < to; ++depth) {
    if (names[from].size() == depth) found.push_back(from++);
    if (depth == text.size() || from == to) return;
    const unsigned char next = static_cast<unsigned char>(text[depth]);
    const auto first = names.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = names.begin() + static_cast<std::ptrdiff_t>(to);
    const auto low = std::partition_point(first, last, [&](const std::string& n) { return byteAt(n, depth) < next; });
    const auto high = std::partition_point(low, last, [&](const std::string& n) { return byteAt(n, depth) == next; });
    from = static_cast<size_t>(low - names.begin());
    to = static_cast<size_t>(high - names.begin());
  }
}

}  // namespace

NoteFiles noteFiles(const std::vector<std::string>& recorderFiles) {
  std::vector<std::pair<std::string_view, size_t>> listed;
  listed.reserve(recorderFiles.size());
  for (size_t i = 0; i < recorderFiles.size(); ++i) {
    const std::string& name = recorderFiles[i];
    if (!name.empty() && name.find('\0') == std::string::npos) listed.emplace_back(name, i);
  }
  // Byte order, as std::string compares; of a name listed twice the first listing stays.
  std::sort(listed.begin(), listed.end());
  NoteFiles files;
  for (const auto& [name, index] : listed) {
    if (!files.names.empty() && files.names.back() == name) continue;
    files.names.emplace_back(name);
    files.listed.push_back(index);
  }
  return files;
}

std::vector<FileMention> fileMentions(std::string_view note, const NoteFiles& files) {
  std::vector<FileMention> readings;
  std::vector<size_t> found;
  for (size_t at = note.find(kOf); at != std::string_view::npos; at = note.find(kOf, at + 1)) {
    found.clear();
    namesBeginning(note.substr(at + kOf.size()), files, found);
    for (size_t file : found) readings.push_back({at + kOf.size(), file});
  }
  if (readings.empty()) return readings;
  const auto priority = [&](const FileMention& m) {
    return std::make_tuple(-static_cast<std::ptrdiff_t>(files.names[m.file].size()), files.listed[m.file], m.at);
  };
  std::sort(readings.begin(), readings.end(),
            [&](const FileMention& a, const FileMention& b) { return priority(a) < priority(b); });
  // A reading stands unless its " s of " or name falls on a name that won before it.
  std::vector<bool> taken(note.size(), false);
  std::vector<FileMention> mentions;
  for (const FileMention& reading : readings) {
    const size_t from = reading.at - kOf.size(), to = reading.at + files.names[reading.file].size();
    if (std::find(taken.begin() + static_cast<std::ptrdiff_t>(from), taken.begin() + static_cast<std::ptrdiff_t>(to),
                  true) != taken.begin() + static_cast<std::ptrdiff_t>(to))
      continue;
    std::fill(taken.begin() + static_cast<std::ptrdiff_t>(reading.at), taken.begin() + static_cast<std::ptrdiff_t>(to),
              true);
    mentions.push_back(reading);
  }
  std::sort(mentions.begin(), mentions.end(), [](const FileMention& a, const FileMention& b) { return a.at < b.at; });
  return mentions;
}

}  // namespace qvl::appcore
