#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/generated_media.h"
#include "support/mp4_boxes.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

constexpr int kRate = 48000;

// Sound whose spectrum changes slowly, as a room microphone hears a quiet concert: sustained
// chords of harmonic tones with vibrato and long crossfades, under breathy vowels (noise through
// two formants, smooth envelopes, in phrases), over a faint floor. Few of its fingerprint bits
// are reliable, so a file matched against itself leaves every segment at offset 0 short of
// counted frames: the fingerprints cannot judge that offset, only the waveforms can.
std::vector<float> steadyRecording(double seconds, int rate, uint32_t seed) {
  const auto total = static_cast<size_t>(seconds * rate);
  std::vector<float> out(total, 0.0f);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double twoPi = 2 * std::numbers::pi;

  for (size_t i = 0; i < total;) {
    const auto length = static_cast<size_t>((3 + 3 * unit(random)) * rate);
    const auto fade = static_cast<size_t>(0.8 * rate);
    const double root = 110 * std::pow(2.0, std::floor(unit(random) * 24) / 12);
    const double level = 0.04 + 0.05 * unit(random);
    for (double ratio : {1.0, 1.26, 1.5}) {
      const double hz = root * ratio, phase = twoPi * unit(random);
      for (size_t k = 0; k < length + fade && i + k < total; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double ramp =
            std::min({1.0, static_cast<double>(k) / fade, static_cast<double>(length + fade - k) / fade});
        const double f = hz * (1 + 0.003 * std::sin(twoPi * 5.5 * t));
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(phase + twoPi * f * h * t) / h;
        out[i + k] += static_cast<float>(level * ramp * v);
      }
    }
    i += length;
  }

  test::Resonator f1, f2;
  for (size_t i = static_cast<size_t>(unit(random) * rate); i < total;) {
    const size_t phraseEnd = std::min(total, i + static_cast<size_t>((1.5 + 3 * unit(random)) * rate));
    while (i < phraseEnd) {
      const auto length = static_cast<size_t>((0.2 + 0.4 * unit(random)) * rate);
      f1.tune(300 + 600 * unit(random), 150, rate);
      f2.tune(900 + 1600 * unit(random), 250, rate);
      const double level = 0.3 * (0.5 + 0.5 * unit(random));
      for (size_t k = 0; k < length && i < total; ++k, ++i) {
        const double envelope = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(k) / static_cast<double>(length));
        const double x = gauss(random);
        out[i] += static_cast<float>(level * envelope * (f1.step(x) + 0.6 * f2.step(x)));
      }
    }
    i += static_cast<size_t>((0.5 + 1.5 * unit(random)) * rate);
  }

  for (float& v : out) v = std::clamp(v + static_cast<float>(0.001 * gauss(random)), -1.0f, 1.0f);
  return out;
}

struct SelfCase {
  double seconds;
  uint32_t seed;
};

std::filesystem::path recording(const SelfCase& c) {
  const std::string name =
      "steady_" + std::to_string(static_cast<int>(c.seconds)) + "s_" + std::to_string(c.seed) + "_v1.wav";
  return test::generatedMedia(name, [&](const std::filesystem::path& p) {
    test::writeWave(p, steadyRecording(c.seconds, kRate, c.seed), kRate);
  });
}

// The same recording as a camera stores it: AAC at 44.1 kHz in MP4.
std::filesystem::path reencoded(const SelfCase& c) {
  const std::filesystem::path wav = recording(c);
  return test::generatedMedia(wav.stem().string() + "_44k.mp4", [&](const std::filesystem::path& p) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + wav.string() +
                                "' -ar 44100 -c:a aac -b:a 128k -f mp4 '" + p.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  });
}

bool found(const SyncResult& r) { return r.status == SyncStatus::verified || r.status == SyncStatus::reliable; }

class SameSound : public ::testing::Test {
 protected:
  const SyncEngine engine{SyncOptions{}};

  PreparedMedia prepared(const std::filesystem::path& file) const {
    PrepareResult r = engine.prepare(file, nullptr, {});
    EXPECT_TRUE(r.ok) << file << ": " << r.error;
    return std::move(r.media);
  }

  void expectAtZero(const PreparedMedia& a, const PreparedMedia& b, double toleranceSeconds) const {
    const SyncResult r = engine.syncPair(a, b, nullptr);
    EXPECT_TRUE(found(r)) << SyncEngine::report(r, a.path.filename().string(), b.path.filename().string());
    EXPECT_TRUE(r.hasOffset);
    EXPECT_EQ(r.precision, OffsetPrecision::sample);
    EXPECT_NEAR(r.offsetSeconds, 0.0, toleranceSeconds);
  }
};

class SameSoundAtLength : public SameSound, public ::testing::WithParamInterface<SelfCase> {};

TEST_P(SameSoundAtLength, FileAgainstItselfAndItsReencodingIsFoundAtZero) {
  const PreparedMedia a = prepared(recording(GetParam()));
  expectAtZero(a, a, 1e-6);
  const PreparedMedia b = prepared(reencoded(GetParam()));
  expectAtZero(a, b, 0.1e-3);
  expectAtZero(b, a, 0.1e-3);
}

// The seeds are ones the fingerprints alone could not place: 11 s and 15 s gave no match,
// 60 s no match as the offset never reached the waveforms.
INSTANTIATE_TEST_SUITE_P(Lengths, SameSoundAtLength,
                         ::testing::Values(SelfCase{11, 1}, SelfCase{15, 1}, SelfCase{60, 2}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.seconds)) + "s"; });

// Short real recordings against themselves: steady room sound, and a take of a few claps in
// silence.
TEST_F(SameSound, ShortRealRecordingsAgainstThemselves) {
  const std::filesystem::path wave = test::realdata("wave");
  if (wave.empty()) GTEST_SKIP() << "no real recordings beside the project";
  for (const char* name :
       {"zoom_F8/Scene_1_2AG-T001_Tr1.WAV", "zoom_F8/Scene_1_2AG-T001_TrL_R.WAV", "sounddevices/A101_2.WAV"}) {
    SCOPED_TRACE(name);
    const PreparedMedia a = prepared(wave / name);
    expectAtZero(a, a, 1e-6);
  }
}

// Movies of 20 s of PCM whose edit list starts at media time 0x80000000, against themselves. In a
// 32-bit list that is a negative time, no time at all: the list is ignored and the sound found at
// 0 to the sample, not read from where the waveforms hear silence. In a 64-bit list it lies
// beyond the samples: nothing of the track is shown, and the file is refused.
TEST_F(SameSound, MovieWhoseEditListStartsAtMediaTime2To31) {
  constexpr uint32_t kMovieRate = 16000;
  const std::vector<int16_t> samples = test::pcm16(test::makeRecording(20, kMovieRate, 3));
  test::ByteWriter wide;
  wide.be32(0x01000000).be32(1).be64(20 * kMovieRate).be64(0x80000000u).be32(0x10000);
  const std::filesystem::path narrowFile =
      test::generatedMedia("edit_start_2p31_v1.mov", [&](const std::filesystem::path& p) {
        const test::mp4::Bytes edits = test::mp4::edts({{20 * kMovieRate, std::numeric_limits<int32_t>::min()}});
        test::ByteWriter{test::mp4::pcmMovie(samples, kMovieRate, 1, edits)}.writeTo(p);
      });
  const std::filesystem::path wideFile =
      test::generatedMedia("edit_start_2p31_wide_v1.mov", [&](const std::filesystem::path& p) {
        const test::mp4::Bytes edits = test::mp4::box("edts", test::mp4::box("elst", wide.bytes));
        test::ByteWriter{test::mp4::pcmMovie(samples, kMovieRate, 1, edits)}.writeTo(p);
      });

  const PreparedMedia narrow = prepared(narrowFile);
  const SyncResult self = engine.syncPair(narrow, narrow, nullptr);
  EXPECT_EQ(self.status, SyncStatus::verified) << SyncEngine::report(self, "A", "A");
  EXPECT_EQ(self.precision, OffsetPrecision::sample);
  EXPECT_EQ(self.offsetSamples, 0);

  const PrepareResult refused = engine.prepare(wideFile, nullptr, {});
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
}

}  // namespace
}  // namespace qvl::sync
