#pragma once

#include <filesystem>
#include <string>

namespace qvl::session {

// "Camera " and the clip-number prefix of the file's stem without its leading digits and
// underscores and its trailing underscores ('MVI_0042' gives "Camera MVI"); "Camera" when
// nothing is left or the stem has no clip number.
std::string cameraLabelFromName(const std::filesystem::path& path);

}  // namespace qvl::session
