#include "fp/feature_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "foundation/open_file.h"
#include "foundation/replace_file.h"
#include "foundation/utf8_path.h"
#include "fp/feature_repeats.h"

namespace qvl::fp {
namespace {

static_assert(std::endian::native == std::endian::little, "the cache file is little-endian");
static_assert(sizeof(Landmark) == 8, "landmarks are stored as hash then frame, 8 bytes");
static_assert(sizeof(FrameRepeat) == 16, "repeats are stored as first frame then count, 8 bytes each");

constexpr char kMagic[4] = {'Q', 'V', 'F', 'P'};
constexpr uint32_t kMaxParamText = 4096;
constexpr uint64_t kMaxCount = uint64_t{1} << 32;

// Appends values and arrays to the file's bytes.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void bytes(const void* from, size_t n) { out_.append(static_cast<const char*>(from), n); }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  template <typename T>
  void array(const std::vector<T>& v) {
    value(static_cast<uint64_t>(v.size()));
    bytes(v.data(), v.size() * sizeof(T));
  }
  // A per-frame array (`width` values a frame) without the repeated frames.
  template <typename T>
  void frames(const std::vector<T>& v, size_t width, const std::vector<FrameRepeat>& repeats, uint64_t kept) {
    value(kept * width);
    uint64_t from = 0;
    for (const FrameRepeat& r : repeats) {
      bytes(v.data() + from * width, (r.at - from) * width * sizeof(T));
      from = r.at + r.count;
    }
    bytes(v.data() + from * width, (v.size() / width - from) * width * sizeof(T));
  }

 private:
  std::string& out_;
};

// Reads values and arrays while keeping count of the bytes left, so that no stated count is
// believed beyond what the file really holds.
class Reader {
 public:
  Reader(std::istream& in, uint64_t size) : in_(in), left_(size) {}

  bool bytes(void* to, uint64_t n) {
    if (n > left_) return false;
    if (!in_.read(static_cast<char*>(to), static_cast<std::streamsize>(n))) return false;
    left_ -= n;
    return true;
  }
  template <typename T>
  bool value(T& v) {
    return bytes(&v, sizeof v);
  }
  uint64_t left() const { return left_; }
  // The next value without taking it.
  bool peek(uint64_t& v) {
    if (left_ < sizeof v) return false;
    const std::istream::pos_type at = in_.tellg();
    if (!in_.read(reinterpret_cast<char*>(&v), sizeof v)) return false;
    return static_cast<bool>(in_.seekg(at));
  }
  // A count above 2^32 or beyond the bytes left is a damaged file, never an allocation.
  template <typename T>
  bool array(std::vector<T>& v) {
    uint64_t n = 0;
    if (!value(n) || n > kMaxCount || n > left_ / sizeof(T)) return false;
    v.resize(n);
    return bytes(v.data(), n * sizeof(T));
  }
  // A per-frame array stored without its repeated frames, after its count (kept × width): the
  // kept frames of `width` values are read and each repeat copied from the frame before it,
  // `frameCount` frames in all.
  template <typename T>
  bool frames(std::vector<T>& v, size_t width, const std::vector<FrameRepeat>& repeats, uint64_t kept,
              uint64_t frameCount) {
    uint64_t n = 0;
    if (!value(n) || n != kept * width || kept > left_ / (width * sizeof(T))) return false;
    v.resize(frameCount * width);
    uint64_t from = 0;
    for (const FrameRepeat& r : repeats) {
      if (!bytes(v.data() + from * width, (r.at - from) * width * sizeof(T))) return false;
      for (uint64_t t = r.at; t < r.at + r.count; ++t)
        std::copy_n(v.data() + (t - 1) * width, width, v.data() + t * width);
      from = r.at + r.count;
    }
    return bytes(v.data() + from * width, (frameCount - from) * width * sizeof(T));
  }

 private:
  std::istream& in_;
  uint64_t left_;
};

bool allFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

std::string paramString(const FeatureParams& p) {
  const double maskFold = p.maskMode * 1000000.0 + (p.maskThreshold * 1000.0 + p.minReliableBits);
  return fmt::format("v{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", 5, p.sampleRate, p.fftSize,
                     p.longFftSize, p.hop, p.bands, p.minHz, p.maxHz, p.silenceDb, p.bandFloorDb, maskFold,
                     p.peakNeighbourFrames, p.peakNeighbourBins, p.peakThreshold, p.peaksPerFrame, p.fanOut, p.maxDt,
                     p.maxDf);
}

std::string hashKey(std::string_view sourceText) {
  uint64_t h = 0x14650fb0739d0383ull;
  for (unsigned char b : sourceText) h = (h ^ b) * 0x100000001b3ull;
  return fmt::format("{:016x}", h);
}

std::string cacheKey(const std::filesystem::path& file, const audio::AnalysisOptions& channels,
                     const FeatureParams& params) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  const uintmax_t size = std::filesystem::file_size(file, ec);
  const int64_t ticks = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
  return hashKey(fmt::format("{}|{}|{}|{}|{}|{}", u8str(absolute), static_cast<uint64_t>(size), ticks,
                             channels.sampleRate, audio::describeChannels(channels), paramString(params)));
}

bool saveFeatures(const std::filesystem::path& file, const FeatureSet& f) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const std::string text = paramString(f.params);
  const std::vector<FrameRepeat> repeats = frameRepeats(f, mostRepeatedFrames(f.params));
  uint64_t kept = f.frameCount();
  for (const FrameRepeat& r : repeats) kept -= r.count;
  std::string bytes;
  bytes.reserve(sizeof kMagic + 4 + text.size() + 72 + repeats.size() * sizeof(FrameRepeat) +
                kept * (2 * sizeof(uint32_t) + 8 * sizeof(float)) + f.landmarks.size() * sizeof(Landmark));
  Writer w(bytes);
  w.bytes(kMagic, sizeof kMagic);
  w.value(static_cast<uint32_t>(text.size()));
  w.bytes(text.data(), text.size());
  w.value(f.sourceRate);
  w.value(f.sourceChannels);
  w.value(f.samples);
  w.value(f.gapSamples);
  w.array(repeats);
  w.frames(f.fingerprints, 1, repeats, kept);
  w.frames(f.masks, 1, repeats, kept);
  w.frames(f.energyDb, 1, repeats, kept);
  w.frames(f.onset, 1, repeats, kept);
  w.frames(f.envelope, 6, repeats, kept);
  w.array(f.landmarks);
  return replaceFileContents(file, bytes);
}

namespace {

std::optional<FeatureSet> readFeatures(const std::filesystem::path& file, const FeatureParams& params) {
  // Only a regular file is read: a pipe in a cache file's place would stall the run for good.
  const OpenFile::Result opened = OpenFile::open(file);
  if (!opened.file) return std::nullopt;
  FileStream in(opened.file);
  Reader r(in, opened.file->size());

  char magic[4];
  if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return std::nullopt;
  uint32_t length = 0;
  if (!r.value(length) || length > kMaxParamText) return std::nullopt;
  std::string text(length, '\0');
  if (!r.bytes(text.data(), length) || text != paramString(params)) return std::nullopt;

  FeatureSet f;
  f.params = params;
  if (!r.value(f.sourceRate) || !r.value(f.sourceChannels) || !r.value(f.samples) || !r.value(f.gapSamples))
    return std::nullopt;
  // Repeats in order, each after a stored frame, all together within what gaps can fill.
  std::vector<FrameRepeat> repeats;
  if (!r.array(repeats)) return std::nullopt;
  uint64_t repeated = 0, end = 0;
  for (const FrameRepeat& rep : repeats) {
    if (rep.at <= end || rep.at > kMaxCount || rep.count == 0 || rep.count > mostRepeatedFrames(params) - repeated)
      return std::nullopt;
    repeated += rep.count;
    end = rep.at + rep.count;
  }
  // The stored frames are all there before anything is allocated for them.
  constexpr uint64_t kFrameBytes = 2 * sizeof(uint32_t) + 8 * sizeof(float), kCountBytes = 5 * sizeof(uint64_t);
  uint64_t kept = 0;
  if (!r.peek(kept) || kept > kMaxCount || kept * kFrameBytes + kCountBytes > r.left() || end > kept + repeated)
    return std::nullopt;
  const uint64_t frames = kept + repeated;
  // Counts are compared as soon as they are known: a disagreeing file is a miss either way.
  if (!r.frames(f.fingerprints, 1, repeats, kept, frames)) return std::nullopt;
  if (!r.frames(f.masks, 1, repeats, kept, frames)) return std::nullopt;
  if (!r.frames(f.energyDb, 1, repeats, kept, frames)) return std::nullopt;
  if (!r.frames(f.onset, 1, repeats, kept, frames)) return std::nullopt;
  if (!r.frames(f.envelope, 6, repeats, kept, frames)) return std::nullopt;
  if (!r.array(f.landmarks)) return std::nullopt;
  // Extraction never makes a value that is not finite: such a file is damaged, and its NaNs would
  // quietly change every comparison made with it.
  if (!allFinite(f.energyDb) || !allFinite(f.onset) || !allFinite(f.envelope)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<FeatureSet> loadFeatures(const std::filesystem::path& file, const FeatureParams& params) {
  // Runs on worker threads: an allocation that fails is a miss, never an escaping exception.
  try {
    return readFeatures(file, params);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace qvl::fp
