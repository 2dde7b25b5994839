#include "fp/feature_cache.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "largest_allocation.h"
#include "support/byte_writer.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl::fp {
namespace {

using test::ByteWriter;

const char kDefaultText[] = "v5|8000|512|2048|256|33|200|3800|-75|-35|1000353|5|8|0.4|3|5|40|63";

// Two frames and three landmarks, with every field distinct.
FeatureSet smallSet() {
  FeatureSet f;
  f.fingerprints = {0x12345678u, 0xFFFFFFFFu};
  f.masks = {0x0F0F0F0Fu, 1u};
  f.energyDb = {-20.5f, -75.25f};
  f.onset = {0.0f, 1.5f};
  f.envelope = {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6};
  f.landmarks = {{7, 0}, {7, 1}, {0x3FFFFF, 1}};
  f.sourceRate = 48000;
  f.sourceChannels = 2;
  f.samples = 700;
  f.gapSamples = 3;
  return f;
}

// A run of repeated frames, as the layout notes it: first frame, count.
struct Repeat {
  uint64_t at, count;
};

// The documented layout, written independently of saveFeatures: the repeated frames are noted
// once and left out of the per-frame arrays.
ByteWriter layoutOf(const FeatureSet& f, std::string_view text, const std::vector<Repeat>& repeats = {}) {
  ByteWriter w;
  w.str("QVFP").le32(static_cast<uint32_t>(text.size())).str(text);
  w.le32(f.sourceRate).le32(f.sourceChannels).le64(f.samples).le64(f.gapSamples);
  w.le64(repeats.size());
  for (const Repeat& r : repeats) w.le64(r.at).le64(r.count);
  const auto kept = [&](size_t frame) {
    return std::none_of(repeats.begin(), repeats.end(),
                        [&](const Repeat& r) { return frame >= r.at && frame < r.at + r.count; });
  };
  const auto frames = [&](size_t n, size_t width, auto write) {
    size_t count = 0;
    for (size_t t = 0; t < n; ++t) count += kept(t) ? width : 0;
    w.le64(count);
    for (size_t t = 0; t < n; ++t)
      if (kept(t))
        for (size_t i = 0; i < width; ++i) write(t * width + i);
  };
  frames(f.fingerprints.size(), 1, [&](size_t i) { w.le32(f.fingerprints[i]); });
  frames(f.masks.size(), 1, [&](size_t i) { w.le32(f.masks[i]); });
  frames(f.energyDb.size(), 1, [&](size_t i) { w.le32(std::bit_cast<uint32_t>(f.energyDb[i])); });
  frames(f.onset.size(), 1, [&](size_t i) { w.le32(std::bit_cast<uint32_t>(f.onset[i])); });
  frames(f.envelope.size() / 6, 6, [&](size_t i) { w.le32(std::bit_cast<uint32_t>(f.envelope[i])); });
  w.le64(f.landmarks.size());
  for (const Landmark& l : f.landmarks) w.le32(l.hash).le32(static_cast<uint32_t>(l.frame));
  return w;
}

// smallSet with an hour of silent frames after its first frame and two more after its last.
FeatureSet withSilence() {
  FeatureSet f = smallSet();
  const size_t hour = 3600 * 8000 / 256;
  f.fingerprints.insert(f.fingerprints.begin() + 1, hour, f.fingerprints[0]);
  f.masks.insert(f.masks.begin() + 1, hour, f.masks[0]);
  f.energyDb.insert(f.energyDb.begin() + 1, hour, f.energyDb[0]);
  f.onset.insert(f.onset.begin() + 1, hour, f.onset[0]);
  std::vector<float> first(f.envelope.begin(), f.envelope.begin() + 6);
  for (size_t k = 0; k < hour; ++k) f.envelope.insert(f.envelope.begin() + 6, first.begin(), first.end());
  for (int k = 0; k < 2; ++k) {
    f.fingerprints.push_back(f.fingerprints.back());
    f.masks.push_back(f.masks.back());
    f.energyDb.push_back(f.energyDb.back());
    f.onset.push_back(f.onset.back());
    for (int i = 0; i < 6; ++i) f.envelope.push_back(f.envelope[f.envelope.size() - 6]);
  }
  return f;
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FeatureCache, DefaultParameterText) { EXPECT_EQ(paramString(FeatureParams{}), kDefaultText); }

TEST(FeatureCache, KeyIsFnv1aWithItsOwnStartValue) {
  EXPECT_EQ(hashKey(""), "14650fb0739d0383");
  EXPECT_EQ(hashKey("a"), "44bd8ad473cd9906");
}

TEST(FeatureCache, SaveWritesTheDocumentedLayoutAndLoadsItBack) {
  test::TempDir dir;
  const auto file = dir.path() / "new" / "folder" / "k.qvfp";  // the folders do not exist yet
  const FeatureSet f = smallSet();
  ASSERT_TRUE(saveFeatures(file, f));
  EXPECT_EQ(readBytes(file), layoutOf(f, kDefaultText).bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);  // no temporary left

  const auto loaded = loadFeatures(file, FeatureParams{});
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == f);
}

// An hour of silent frames is stored as one note, not as an hour of frames, and comes back
// whole; a run of two stays as it is.
TEST(FeatureCache, RepeatedFramesAreStoredOnce) {
  test::TempDir dir;
  const auto file = dir.path() / "k.qvfp";
  const FeatureSet f = withSilence();
  const size_t hour = 3600 * 8000 / 256;
  ASSERT_TRUE(saveFeatures(file, f));
  EXPECT_EQ(readBytes(file), layoutOf(f, kDefaultText, {{1, hour}}).bytes);
  EXPECT_LT(std::filesystem::file_size(file), 512u);
  const auto loaded = loadFeatures(file, FeatureParams{});
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == f);
}

TEST(FeatureCache, DamagedFilesAreMisses) {
  test::TempDir dir;
  const FeatureSet f = smallSet();
  const std::vector<uint8_t> good = layoutOf(f, kDefaultText).bytes;
  const size_t header = 8 + sizeof kDefaultText - 1 + 24 + 8;  // through the repeat count
  const size_t landmarksAt = good.size() - 8 - 8 * f.landmarks.size();

  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto patched = [&](size_t at, uint64_t value, int bytes) {
    auto v = good;
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return v;
  };
  std::string otherGeneration = kDefaultText;
  otherGeneration[1] = '3';
  ByteWriter shortMasks = layoutOf(f, kDefaultText);
  FeatureSet fewerMasks = f;
  fewerMasks.masks.pop_back();
  FeatureSet shortEnvelope = f;
  shortEnvelope.envelope.pop_back();
  FeatureSet nanEnergy = f;
  nanEnergy.energyDb[1] = std::numeric_limits<float>::quiet_NaN();
  FeatureSet infiniteOnset = f;
  infiniteOnset.onset[0] = std::numeric_limits<float>::infinity();
  FeatureSet nanEnvelope = f;
  nanEnvelope.envelope[11] = -std::numeric_limits<float>::quiet_NaN();

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"three bytes", cut(3)},
      {"magic", patched(0, 'X', 1)},
      {"text length unreadable", cut(6)},
      {"text length 4097", patched(4, 4097, 4)},
      {"text length one more", patched(4, sizeof kDefaultText, 4)},
      {"text cut", cut(20)},
      {"other generation", layoutOf(f, otherGeneration).bytes},
      {"header cut", cut(header - 1)},
      {"masks one short", layoutOf(fewerMasks, kDefaultText).bytes},
      {"envelope not six per frame", layoutOf(shortEnvelope, kDefaultText).bytes},
      {"an energy that is not a number", layoutOf(nanEnergy, kDefaultText).bytes},
      {"an infinite onset", layoutOf(infiniteOnset, kDefaultText).bytes},
      {"an envelope level that is not a number", layoutOf(nanEnvelope, kDefaultText).bytes},
      {"count above 2^32", patched(header, (uint64_t{1} << 32) + 1, 8)},
      {"count 2^32 beyond the file", patched(landmarksAt, uint64_t{1} << 32, 8)},
      {"count just beyond the file", patched(landmarksAt, f.landmarks.size() + 1, 8)},
      {"cut inside the landmarks", cut(good.size() - 1)},
      {"cut before the landmark count", cut(landmarksAt + 7)},
      {"a repeat of no frame before it", layoutOf(f, kDefaultText, {{0, 1}}).bytes},
      {"a repeat past the frames", layoutOf(f, kDefaultText, {{3, 1}}).bytes},
      {"an empty repeat", layoutOf(f, kDefaultText, {{1, 0}}).bytes},
      {"repeats out of order", layoutOf(f, kDefaultText, {{1, 1}, {1, 1}}).bytes},
      {"repeats of more than a day", layoutOf(f, kDefaultText, {{1, 24 * 3600 * 8000 / 256 + 2}}).bytes},
      {"a repeat at 2^63", layoutOf(f, kDefaultText, {{uint64_t{1} << 63, 1}}).bytes},
      {"repeat count beyond the file", patched(header - 8, 1000, 8)},
  };
  for (const auto& c : cases) {
    const auto file = dir.path() / "damaged.qvfp";
    ByteWriter{c.bytes}.writeTo(file);
    test::resetLargestAllocation();
    EXPECT_FALSE(loadFeatures(file, FeatureParams{})) << c.name;
    EXPECT_LE(test::largestAllocation(), 64 * 1024u) << c.name;
  }

  // Bytes after the last array are ignored.
  auto longer = good;
  longer.insert(longer.end(), {1, 2, 3});
  ByteWriter{longer}.writeTo(dir.path() / "longer.qvfp");
  EXPECT_TRUE(loadFeatures(dir.path() / "longer.qvfp", FeatureParams{}));
}

// Something other than a file in a cache file's place is a miss, found without waiting on it; a
// save neither opens nor replaces it.
TEST(FeatureCache, APipeOrFolderInAFilesPlaceIsAMiss) {
  test::TempDir dir;
  const auto pipe = dir.path() / "pipe.qvfp";
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  std::optional<FeatureSet> loaded;
  EXPECT_TRUE(test::returnsPromptly([&] { loaded = loadFeatures(pipe, FeatureParams{}); }, pipe));
  EXPECT_FALSE(loaded);
  bool saved = true;
  EXPECT_TRUE(test::returnsPromptly([&] { saved = saveFeatures(pipe, smallSet()); }, pipe));
  EXPECT_FALSE(saved);
  EXPECT_TRUE(test::isNamedPipe(pipe));

  const auto folder = dir.path() / "folder.qvfp";
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(loadFeatures(folder, FeatureParams{}));
}

TEST(FeatureCache, OtherParametersMissAndTheNextSaveReplacesTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "k.qvfp";
  FeatureSet f = smallSet();
  f.params.hop = 128;
  ASSERT_TRUE(saveFeatures(file, f));
  EXPECT_FALSE(loadFeatures(file, FeatureParams{}));
  EXPECT_TRUE(loadFeatures(file, f.params));

  f.params = {};
  ASSERT_TRUE(saveFeatures(file, f));
  EXPECT_TRUE(loadFeatures(file, FeatureParams{}));
}

TEST(FeatureCache, KeyFollowsFileTimePathChannelsAndParameters) {
  test::TempDir dir;
  const auto file = dir.path() / "take.wav";
  ByteWriter{}.str("not really audio").writeTo(file);
  const audio::AnalysisOptions channels;
  const FeatureParams params;
  const std::string key = cacheKey(file, channels, params);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(cacheKey(file, channels, params), key);

  audio::AnalysisOptions left = channels;
  left.mode = audio::ChannelMode::oneChannel;
  EXPECT_NE(cacheKey(file, left, params), key);
  FeatureParams other = params;
  other.peakThreshold = 0.5;
  EXPECT_NE(cacheKey(file, channels, other), key);

  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  const std::string touched = cacheKey(file, channels, params);
  EXPECT_NE(touched, key);
  std::filesystem::rename(file, dir.path() / "take2.wav");
  EXPECT_NE(cacheKey(dir.path() / "take2.wav", channels, params), touched);
}

}  // namespace
}  // namespace qvl::fp
