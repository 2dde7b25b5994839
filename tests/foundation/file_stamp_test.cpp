/*
 * Checks that a file's stamp stays equal while the file is untouched and differs once its size or
 * modification time changes. One of the two is changed at a time, so each must count by itself.
 */
#include "foundation/file_stamp.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace qvl {
namespace {

namespace fs = std::filesystem;

TEST(FileStamp, ChangesWithTheSizeAndTheModificationTime) {
  test::TempDir dir;
  const fs::path file = dir.path() / "take.wav";
  std::ofstream(file, std::ios::binary) << "RIFF";
  const std::optional<FileStamp> first = fileStamp(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 4u);
  EXPECT_EQ(fileStamp(file), first);

  // Same size, written later.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
  const std::optional<FileStamp> touched = fileStamp(file);
  ASSERT_TRUE(touched);
  EXPECT_NE(touched, first);

  // Same time, longer.
  const fs::file_time_type written = fs::last_write_time(file);
  std::ofstream(file, std::ios::binary | std::ios::app) << "x";
  // Appending may move the time, so it is put back: only the size, 5 bytes against 4, differs.
  fs::last_write_time(file, written);
  EXPECT_NE(fileStamp(file), touched);
}

TEST(FileStamp, NoneForAMissingFile) { EXPECT_FALSE(fileStamp("/nonexistent/folder/take.wav")); }

}  // namespace
}  // namespace qvl
