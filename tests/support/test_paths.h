#pragma once

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace qvl::test {

// A media file made by tests/fixtures/make_fixtures.sh for this build (QVL_FIXTURES overrides).
inline std::filesystem::path fixture(const std::string& name) {
  const char* dir = std::getenv("QVL_FIXTURES");
  return std::filesystem::path(dir ? dir : QVL_FIXTURE_DIR) / name;
}

// The folder of real recordings beside the project (QVL_REALDATA overrides); empty when absent.
inline std::filesystem::path realdata(const std::string& sub = {}) {
  const char* env = std::getenv("QVL_REALDATA");
  const char* dir = env ? env : QVL_REALDATA_DIR;
  if (!std::filesystem::is_directory(dir)) return {};
  return sub.empty() ? std::filesystem::path(dir) : std::filesystem::path(dir) / sub;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("qvl-" + std::string(info ? info->name() : "test") + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qvl::test

// Skips the test, saying why, when the real recordings are absent.
#define QVL_REQUIRE_REALDATA(sub)                                                                   \
  do {                                                                                              \
    if (::qvl::test::realdata(sub).empty() || !std::filesystem::exists(::qvl::test::realdata(sub))) \
      GTEST_SKIP() << "real recordings not present (../shared/realdata/" << (sub) << ")";           \
  } while (0)
