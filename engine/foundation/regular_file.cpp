#include "foundation/regular_file.h"

#include "foundation/open_file.h"

namespace qvl {

std::string regularFileError(const std::filesystem::path& path) { return OpenFile::open(path).error; }

}  // namespace qvl
