#pragma once

#include <string>
#include <vector>

#include "exporter/export_session.h"

namespace qvl::session {

// A recorder's files laid out before they are packed into angles: earlier position first, equal
// positions by file name in byte order (a prefix first). A strict test for std::stable_sort.
bool recorderFileOrder(const exporter::ExportClip& a, const exporter::ExportClip& b);

// The ASCII letter that ends the stem of every clip's file name in the angle (T01A.WAV, T02A.WAV
// give "A"); empty when the stems end differently, in anything but A-Z or a-z, or there is no clip.
std::string angleLetter(const exporter::ExportAngle& angle);

// A recorder's clips on as few angles as possible: sorted by recorderFileOrder, each clip to the
// first angle it starts no more than 10 ms before the end of. The first angle is named `name`;
// a further one `name` and its letter when that tells it from the first, else "name (i)".
std::vector<exporter::ExportAngle> recorderAngles(const std::string& name, std::vector<exporter::ExportClip> clips);

}  // namespace qvl::session
