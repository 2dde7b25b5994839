#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/file_access_count.h"
#include "support/test_paths.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

// One prepare (no feature cache) opens a file once for its headers and its audio, not once per
// step: listing, choosing channels and analysing share one parse and one open file.
TEST(PrepareFileAccess, EachContainerIsOpenedAtMostFourTimes) {
  const SyncEngine engine(SyncOptions{});
  for (const char* name : {"wave_s16_stereo.wav", "codec_aac.mp4", "codec_sowt.mov", "codec_aac.mkv", "codec_aac.ts",
                           "codec_lpcm.m2ts", "mxf_op1a.mxf"}) {
    // A private copy: other tests may open the shared fixture meanwhile.
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / name;
    std::filesystem::copy_file(test::fixture(name), file);
    test::FileAccessCount count(file);
    ASSERT_TRUE(count.ok());
    const PrepareResult prepared = engine.prepare(file, nullptr, {});
    ASSERT_TRUE(prepared.ok) << name << ": " << prepared.error;
    EXPECT_LE(count.opens(), 4) << name;
    EXPECT_GE(count.opens(), 1) << name;
  }
}

// A movie followed by a million 8-byte boxes: the top-level walk over them is the costly part of
// the parse, and one prepare makes it once (it used to be made at every step).
TEST(PrepareFileAccess, AMillionSmallBoxesAreWalkedOnce) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "boxes.mov";
  std::filesystem::copy_file(test::fixture("codec_sowt.mov"), file);
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const std::string freeBox(
        "\0\0\0\x08"
        "free",
        8);
    std::string boxes;
    for (int i = 0; i < 1'000'000; ++i) boxes += freeBox;
    out << boxes;
  }
  const double size = static_cast<double>(std::filesystem::file_size(file));
  test::FileAccessCount count(file);
  const PrepareResult prepared = SyncEngine(SyncOptions{}).prepare(file, nullptr, {});
  ASSERT_TRUE(prepared.ok) << prepared.error;
  EXPECT_LE(count.opens(), 4);
  EXPECT_LT(static_cast<double>(count.bytesRead()), 1.5 * size);
}

}  // namespace
}  // namespace qvl::sync
