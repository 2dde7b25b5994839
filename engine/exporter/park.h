#pragma once

#include <filesystem>
#include <string>

namespace qvl::session {

// A clip laid out unsynchronised at the end of the export timeline.
struct Park {
  std::filesystem::path path;
  std::string label;   // camera label of its device
  std::string reason;  // why it is not synchronised, in the user's words
};

// By label in byte order (V10 before V2), then by file name in path order (C0002.MP4 before
// c0001.mp4). A strict test for std::stable_sort.
bool parkOrder(const Park& a, const Park& b);

}  // namespace qvl::session
