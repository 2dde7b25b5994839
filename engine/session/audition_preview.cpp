/*
 * Renders a short stereo WAV for comparing a clip by ear with the recorder at a proposed position.
 * The window is fixed first, so its start and length are reported even when a later step fails.
 * The first recorder file covering the window's middle is then read beside the clip, and both
 * sounds go through the same steps: mono, 48 kHz, common peak, 16-bit samples.
 */
#include "session/audition_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/channel_resolution.h"
#include "audio/mixed_segment_reader.h"
#include "foundation/replace_file.h"
#include "foundation/utf8_path.h"

namespace qvl::session {
namespace {

constexpr int kRate = 48000;
constexpr float kPeakTarget = 0.7f;
constexpr float kSilentPeak = 1e-6f;
constexpr double kChannelSpanSeconds = 30.0;
// A window is seconds long; this bound keeps a wild length request from asking for gigabytes.
constexpr double kLongestWindowSeconds = 3600.0;

// A window of one file's sound as mono samples at the stream's own rate.
bool readMono(const std::filesystem::path& path, double start, double length, std::vector<float>& out, int& rate,
              std::string& error) {
  audio::AnalysisOptions automatic;
  automatic.sampleRate = 8000;
  automatic.mode = audio::ChannelMode::automatic;
  const audio::ChannelSelectionResult channels = audio::resolveChannels(path, automatic, kChannelSpanSeconds);
  if (!channels.ok) {
    error = channels.error;
    return false;
  }
  audio::MixedSegmentReader reader;
  if (!reader.open(path, channels.options)) {
    error = reader.error;
    return false;
  }
  rate = reader.sampleRate;
  // This can be negative for the recorder: its file is chosen by the window's middle, so the
  // window may begin before the file does.
  const int64_t first = std::llround(start * rate);
  const int64_t count = std::max<int64_t>(0, std::llround(length * rate));
  if (reader.readMixed(first, count, out, nullptr) == audio::kReadError) {
    error = reader.error;
    return false;
  }
  // A short read still succeeds; silence fills the rest, so the buffer holds exactly the requested
  // count.
  out.resize(static_cast<size_t>(count), 0.0f);
  return true;
}

// Linear interpolation to `target`, no filtering: an audition, not an analysis.
std::vector<float> toRate(const std::vector<float>& in, int fromRate, int target) {
  if (fromRate == target || fromRate <= 0) return in;
  const size_t n = in.size();
  const auto outCount = static_cast<size_t>(static_cast<double>(n) * target / fromRate);
  std::vector<float> out(outCount);
  for (size_t i = 0; i < outCount; ++i) {
    // From 24000 Hz to 48000 Hz, output 3 gives p = 1.5, halfway between inputs 1 and 2. Inputs
    // past the end count as zero.
    const double p = static_cast<double>(i) * fromRate / target;
    const auto k = static_cast<size_t>(std::floor(p));
    const double a = k < n ? in[k] : 0.0;
    const double b = k + 1 < n ? in[k + 1] : 0.0;
    out[i] = static_cast<float>(a + (b - a) * (p - static_cast<double>(k)));
  }
  return out;
}

// Scales the loudest sample to 0.7: a peak of 0.35 gives a gain of 2. Near silence stays as it is,
// which also avoids dividing by zero.
void level(std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  if (peak < kSilentPeak) return;
  const float gain = kPeakTarget / peak;
  for (float& s : samples) s *= gain;
}

int16_t toPcm16(float x) {
  const float clipped = x < -1.0f ? -1.0f : std::min(x, 1.0f);
  return static_cast<int16_t>(std::lround(32767.0f * clipped));
}

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}

std::string waveHeader(uint32_t frames) {
  std::string h = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8, plus 4 bytes per
  // frame. An hour at 48 kHz is 691200000 data bytes, which fits in 32 bits.
  put32(h, 36 + 4 * frames);
  h += "WAVEfmt ";
  put32(h, 16);
  put16(h, 1);
  put16(h, 2);
  put32(h, kRate);
  put32(h, kRate * 4);
  put16(h, 4);
  put16(h, 16);
  h += "data";
  put32(h, 4 * frames);
  return h;
}

}  // namespace

PreviewResult renderPreview(const SessionResult& run, const ClipRun& clip, double position,
                            const std::filesystem::path& output, double longestWindow) {
  PreviewResult result;
  const double d = clip.duration;
  // A 100 s clip with a 20 s limit gives a window from 40 s to 60 s; a 0.4 s clip gets 1 s from
  // its start.
  result.length = std::min(std::max(d, 1.0), std::min(longestWindow, kLongestWindowSeconds));
  result.clipStart = std::max(d / 2 - result.length / 2, 0.0);

  const double a = position + result.clipStart;
  const double m = a + result.length / 2;
  const ReferenceFile* recorder = nullptr;
  for (const ReferenceFile& file : run.references) {
    // The end is exclusive, so where two files adjoin the later one is taken; files without a
    // start time cannot match.
    if (file.start && *file.start <= m && m < *file.start + file.duration) {
      recorder = &file;
      break;
    }
  }
  if (recorder == nullptr) {
    result.error = kPreviewNoRecording;
    return result;
  }

  std::vector<float> camera, sound;
  int cameraRate = 0, soundRate = 0;
  if (!readMono(clip.path, result.clipStart, result.length, camera, cameraRate, result.error) ||
      !readMono(recorder->path, a - *recorder->start, result.length, sound, soundRate, result.error)) {
    return result;
  }
  camera = toRate(camera, cameraRate, kRate);
  sound = toRate(sound, soundRate, kRate);
  // Each length is rounded at its own rate, so the two may differ slightly; the shorter one sets
  // the frame count.
  const size_t n = std::min(camera.size(), sound.size());
  level(camera);
  level(sound);

  std::string bytes = waveHeader(static_cast<uint32_t>(n));
  bytes.reserve(44 + 4 * n);
  for (size_t i = 0; i < n; ++i) {
    put16(bytes, static_cast<uint16_t>(toPcm16(camera[i])));
    put16(bytes, static_cast<uint16_t>(toPcm16(sound[i])));
  }
  // Written aside and renamed into place: a pipe or folder under the name is refused without
  // waiting, and a player never meets half a file.
  ReplaceFailure failure = ReplaceFailure::none;
  if (!replaceFileContents(output, bytes, &failure)) {
    result.error =
        std::string(failure == ReplaceFailure::write ? kPreviewWriteError : kPreviewNotWritten) + u8str(output);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace qvl::session
