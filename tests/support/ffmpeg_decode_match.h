#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_reader.h"
#include "support/test_paths.h"

namespace qvl::test {

// A whole file read through the reader is one unbroken run of blocks from sample 0, as long as
// the stream says, sample for sample what ffmpeg decodes (`expected`: its f32le output): equal,
// or within `tolerance` where ffmpeg decodes with a decoder of its own.
inline void expectReadAsFfmpegDecodes(const std::filesystem::path& path, const std::filesystem::path& expectedF32,
                                      float tolerance = 0) {
  const std::string bytes = fileBytes(expectedF32);
  ASSERT_FALSE(bytes.empty()) << expectedF32;
  std::vector<float> expected(bytes.size() / sizeof(float));
  std::memcpy(expected.data(), bytes.data(), expected.size() * sizeof(float));

  audio::AudioReader reader;
  ASSERT_TRUE(reader.open(path)) << path << ": " << reader.error;
  const size_t channels = static_cast<size_t>(reader.desc.channels);
  std::vector<float> decoded;
  audio::AudioChunk chunk;
  int32_t status;
  while ((status = reader.read(chunk, nullptr)) == audio::kReadData) {
    if (chunk.start != static_cast<int64_t>(decoded.size() / channels)) {
      ADD_FAILURE() << path << ": a block at " << chunk.start << " after " << decoded.size() / channels << " samples";
      return;
    }
    for (int32_t i = 0; i < chunk.frames; ++i)
      for (const auto& plane : chunk.planes) decoded.push_back(plane[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(status, audio::kReadEnd) << path << ": " << reader.error;
  EXPECT_EQ(reader.discontinuities, 0) << path;
  EXPECT_EQ(reader.desc.length, static_cast<int64_t>(expected.size() / channels)) << path;
  ASSERT_EQ(decoded.size(), expected.size()) << path;
  float worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(decoded[i] - expected[i]));
  EXPECT_LE(worst, tolerance) << path;
}

}  // namespace qvl::test
