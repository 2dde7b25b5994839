// Session files are opened from anywhere the user points the open panel at. Whatever the reader
// accepts must be writable again, and reading that written file must give the same file once more.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "appcore/session_file.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvl-fuzz-session-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return made;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path input = folder() / "input.qvl";
  const std::filesystem::path first = folder() / "first.qvl";
  const std::filesystem::path second = folder() / "second.qvl";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  const auto read = qvl::appcore::readSessionFile(input, &error);
  if (!read) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!qvl::appcore::writeSessionFile(first, *read, nullptr)) std::abort();
  const auto reread = qvl::appcore::readSessionFile(first, nullptr);
  if (!reread || !qvl::appcore::writeSessionFile(second, *reread, nullptr)) std::abort();
  if (readAll(first) != readAll(second)) std::abort();
  return 0;
}
