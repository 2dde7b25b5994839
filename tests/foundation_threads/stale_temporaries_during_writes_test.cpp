#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/replace_file.h"
#include "foundation/stale_temporaries.h"
#include "foundation/temporary_name.h"
#include "support/ended_process.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file) { ASSERT_TRUE(replaceFileContents(file, "bytes")); }

// A second engine of the same program starts, and sweeps, while the first one's writers replace
// their files: a sweep never takes a temporary file a live writer is about to rename, and still
// takes what ended writers left.
TEST(StaleTemporaries, ASweepDuringWritesTakesOnlyWhatEndedWritersLeft) {
  const pid_t ended = test::endedProcessId();
  ASSERT_GT(ended, 0);
  test::TempDir dir;
  const fs::path data = dir.path();
  fs::create_directories(data / "sessions");
  const fs::path gone[] = {data / temporaryFileName(data / "settings.json", ended, 0),
                           data / "sessions" / temporaryFileName(data / "sessions" / "last.qvl", ended, 1)};
  for (const fs::path& file : gone) write(file);
  const fs::path kept[] = {data / ("Thesis final.docx." + std::to_string(ended) + "-2.tmp"),
                           data / temporaryFileName(data / "notes.txt", ended, 3)};
  for (const fs::path& file : kept) write(file);

  constexpr int kWrites = 200;
  const fs::path targets[] = {data / "settings.json", data / "sessions" / "last.qvl", data / "sessions" / "Gig.qvl"};
  std::atomic<int> written{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (const fs::path& target : targets) {
    writers.emplace_back([&written, target] {
      for (int i = 0; i < kWrites; ++i) {
        if (replaceFileContents(target, std::to_string(i))) ++written;
      }
    });
  }
  std::thread sweeper([&writing, &data] {
    do {
      removeStaleTemporaries(data, {"settings.json"}, {"sessions"});
    } while (writing);
  });
  for (std::thread& writer : writers) writer.join();
  writing = false;
  sweeper.join();

  EXPECT_EQ(written, kWrites * static_cast<int>(std::size(targets)));
  for (const fs::path& target : targets) EXPECT_EQ(test::fileBytes(target), std::to_string(kWrites - 1)) << target;
  for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_EQ(test::fileBytes(file), "bytes") << file;
}

}  // namespace
}  // namespace qvl
