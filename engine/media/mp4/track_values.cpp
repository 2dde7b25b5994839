#include "media/mp4/track_values.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "media/mp4/box.h"

namespace qvl::media::mp4 {
namespace {

constexpr uint64_t kUnixEpochSince1904 = 2082844800;

// Days since 1970-01-01 to a proleptic Gregorian date (era arithmetic, exact for any day count
// a 64-bit seconds value gives).
struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const uint64_t doe = static_cast<uint64_t>(days - era * 146097);
  const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Converts a drop-frame count to the label's frame number (30 and 60 fps only).
uint32_t dropFrameLabel(uint32_t n, uint32_t fps) {
  const uint32_t d = fps / 15;
  const uint32_t per10 = fps * 600 - 9 * d;
  const uint32_t perMin = fps * 60 - d;
  const uint32_t r = n % per10;
  n += 9 * d * (n / per10);
  if (r > d) n += d * ((r - d) / perMin);
  return n;
}

}  // namespace

std::string startTimecode(const std::filesystem::path& path, const Movie&, const Track& track) {
  if (track.chunkOffsets.empty() || track.tcFrames == 0) return "";
  std::vector<uint8_t> bytes;
  if (!readAll(path, track.chunkOffsets[0], 4, bytes)) return "";
  uint32_t n = loadBe32(bytes.data());
  const uint32_t fps = track.tcFrames;
  const bool drop = track.tcFlags & 1;
  if (drop && (fps == 30 || fps == 60)) n = dropFrameLabel(n, fps);
  const uint32_t secs = n / fps;
  uint32_t hours = secs / 3600;
  if (track.tcFlags & 2) hours %= 24;
  return fmt::format("{}{:02}:{:02}:{:02}{}{:02}", (track.tcFlags & 4) ? "-" : "", hours, (secs / 60) % 60, secs % 60,
                     drop ? ";" : ":", n % fps);
}

Rational timecodeRate(const Track& track) {
  if (track.tcTimescale == 0 || track.tcFrameDuration == 0) return Rational(0, 1);
  const uint64_t whole = (uint64_t{track.tcTimescale} + track.tcFrameDuration - 1) / track.tcFrameDuration;
  if (whole != track.tcFrames) return Rational(0, 1);
  return Rational(track.tcTimescale, track.tcFrameDuration);
}

std::string isoCreationTime(const Movie& movie) {
  if (!movie.creationTime || *movie.creationTime < kUnixEpochSince1904) return "";
  const uint64_t seconds = *movie.creationTime - kUnixEpochSince1904;
  const CivilDate date = civilFromDays(static_cast<int64_t>(seconds / 86400));
  const uint64_t inDay = seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.000000Z", date.year, date.month, date.day, inDay / 3600,
                     (inDay / 60) % 60, inDay % 60);
}

std::vector<uint8_t> sampleEntryBox(const Track& track, const char* code) {
  const std::vector<uint8_t>& e = track.sampleEntry;
  if (e.size() < 36) return {};
  const uint32_t version = (uint32_t{e[16]} << 8) | e[17];
  uint64_t pos = version == 1 ? 52 : version == 2 ? 72 : 36;
  while (pos <= e.size() && e.size() - pos >= 8) {
    const uint64_t size = loadBe32(e.data() + pos);
    if (size < 8 || size > e.size() - pos) return {};
    const std::string_view type(reinterpret_cast<const char*>(e.data() + pos + 4), 4);
    if (type == code)
      return std::vector<uint8_t>(e.begin() + static_cast<ptrdiff_t>(pos + 8),
                                  e.begin() + static_cast<ptrdiff_t>(pos + size));
    pos += type == "wave" ? 8 : size;  // a wave box is entered
  }
  return {};
}

std::vector<uint8_t> aacConfig(const Track& track) {
  const std::vector<uint8_t> esds = sampleEntryBox(track, "esds");
  const size_t end = esds.size();
  size_t pos = 4;
  while (pos < end) {
    const uint8_t tag = esds[pos++];
    uint64_t size = 0;
    for (int i = 0; i < 4 && pos < end; ++i) {
      const uint8_t b = esds[pos++];
      size = (size << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    const size_t at = pos;
    if (tag == 3) {
      if (at + 3 > end) return {};
      const uint8_t flags = esds[at + 2];
      pos = at + 3;
      if (flags & 0x80) pos += 2;
      if ((flags & 0x40) && pos < end) pos += esds[pos] + 1;
      if (flags & 0x20) pos += 2;
    } else if (tag == 4) {
      pos = at + 13;
    } else if (tag == 5) {
      if (size == 0 || size > end - at) return {};
      return std::vector<uint8_t>(esds.begin() + static_cast<ptrdiff_t>(at),
                                  esds.begin() + static_cast<ptrdiff_t>(at + size));
    } else {
      if (size > end - at) return {};
      pos = at + size;
    }
  }
  return {};
}

std::string codecName(const std::string& code) {
  static constexpr std::array<std::pair<const char*, const char*>, 33> kNames{{
      {"avc1", "h264"},      {"avc3", "h264"},    {"hvc1", "hevc"},    {"hev1", "hevc"},    {"mp4v", "mpeg4"},
      {"mp4a", "aac"},       {"apch", "prores"},  {"apcn", "prores"},  {"apcs", "prores"},  {"apco", "prores"},
      {"ap4h", "prores"},    {"ap4x", "prores"},  {"jpeg", "mjpeg"},   {"mjpa", "mjpeg"},   {"mjpb", "mjpeg"},
      {"av01", "av1"},       {"vp09", "vp9"},     {"dvh1", "hevc"},    {"lpcm", "pcm"},     {"sowt", "pcm_s16le"},
      {"twos", "pcm_s16be"}, {"in24", "pcm_s24"}, {"in32", "pcm_s32"}, {"fl32", "pcm_f32"}, {"fl64", "pcm_f64"},
      {"ipcm", "pcm"},       {"fpcm", "pcm"},     {"ac-3", "ac3"},     {"ec-3", "eac3"},    {"alac", "alac"},
      {".mp3", "mp3"},       {"Opus", "opus"},    {"fLaC", "flac"},
  }};
  for (const auto& [fourcc, name] : kNames)
    if (code == fourcc) return name;
  if (code.size() == 4 && code[0] == 'x' && code[1] == 'd') return "mpeg2video";
  return code;
}

}  // namespace qvl::media::mp4
