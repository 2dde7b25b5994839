/*
 * Reads and writes RIFF/WAVE bytes held in memory. The reader walks the chunks once, parsing the
 * format chunk and keeping a view of the data chunk in whichever order they come, then checks the
 * format and copies the samples out, so the result does not refer to the input. The little-endian
 * helpers do no bounds checks; their callers compare sizes first. The writer appends the header
 * fields in file order, then the samples.
 */
#include "wave_file.h"

#include <cstring>

namespace qvl::shell {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
bool tagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

struct Format {
  int tag = 0;
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bits = 0;
};

constexpr int kPcm = 1;
constexpr int kFloat = 3;
constexpr int kExtensible = 0xFFFE;

WaveRead failure(std::string text) { return {std::nullopt, std::move(text)}; }

std::optional<Format> parseFormat(std::span<const uint8_t> body) {
  if (body.size() < 16) return std::nullopt;
  Format f;
  f.tag = le16(&body[0]);
  f.channels = le16(&body[2]);
  // Capped at the largest int so that the cast cannot turn a huge rate negative; readWave then
  // refuses it as above 768000.
  f.sampleRate = static_cast<int>(std::min<uint32_t>(le32(&body[4]), 0x7fffffff));
  f.blockAlign = le16(&body[12]);
  f.bits = le16(&body[14]);
  // The extensible form names the real format in the first two bytes of its sub-format GUID.
  if (f.tag == kExtensible) {
    // The sub-format starts at byte 24, so its first two bytes need a body of at least 26.
    if (body.size() < 26) return std::nullopt;
    f.tag = le16(&body[24]);
  }
  return f;
}

}  // namespace

WaveRead readWave(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || !tagIs(&bytes[0], "RIFF") || !tagIs(&bytes[8], "WAVE"))
    return failure("not a RIFF/WAVE file");
  std::optional<Format> format;
  std::span<const uint8_t> data;
  bool haveData = false;
  size_t pos = 12;
  // Eight bytes hold a chunk's tag and length. The walk stops once both chunks are found, so later
  // chunks are not looked at.
  while (pos + 8 <= bytes.size() && !(format && haveData)) {
    const uint8_t* header = &bytes[pos];
    const uint64_t declared = le32(header + 4);
    const size_t start = pos + 8;
    const size_t available = bytes.size() - start;
    // The length is compared with what is left before it is added to start, so a huge declared
    // length cannot overflow the position.
    const size_t size = declared > available ? available : static_cast<size_t>(declared);
    const auto body = bytes.subspan(start, size);
    if (tagIs(header, "fmt ")) {
      format = parseFormat(body);
      if (!format) return failure("format chunk too short");
    } else if (tagIs(header, "data")) {
      data = body;
      haveData = true;
    }
    // Chunks are padded to an even length; a size past the end ends the walk.
    pos = start + size + (size & 1);
  }
  if (!format) return failure("no format chunk");
  if (!haveData) return failure("no data chunk");

  const Format& f = *format;
  if (f.channels < 1 || f.channels > 32) return failure("unsupported channel count");
  if (f.sampleRate < 1000 || f.sampleRate > 768000) return failure("unsupported sample rate");
  WaveAudio audio;
  audio.sampleRate = f.sampleRate;
  audio.channels = f.channels;
  int inBytes = 0;
  if (f.tag == kPcm && f.bits == 8)
    audio.format = SampleFormat::UInt8, inBytes = 1;
  else if (f.tag == kPcm && f.bits == 16)
    audio.format = SampleFormat::Int16, inBytes = 2;
  else if (f.tag == kPcm && f.bits == 24)
    audio.format = SampleFormat::Int32, inBytes = 3;
  else if (f.tag == kPcm && f.bits == 32)
    audio.format = SampleFormat::Int32, inBytes = 4;
  else if (f.tag == kFloat && f.bits == 32)
    audio.format = SampleFormat::Float32, inBytes = 4;
  else
    return failure("unsupported sample format");
  const size_t frameBytes = static_cast<size_t>(inBytes) * static_cast<size_t>(f.channels);
  // A trailing partial frame is dropped: 16-bit stereo has 4-byte frames, so 4099 bytes give 1024
  // frames and 3 bytes are left out.
  const size_t frames = data.size() / frameBytes;
  if (frames == 0) return failure("no samples");

  if (inBytes == 3) {
    audio.pcm.resize(frames * static_cast<size_t>(f.channels) * 4);
    uint8_t* out = audio.pcm.data();
    for (size_t i = 0; i < frames * static_cast<size_t>(f.channels); ++i, out += 4) {
      // The three little-endian bytes become the upper three of the 32-bit sample, which keeps
      // sign and full scale: 00 00 80 turns into 00 00 00 80, the most negative Int32.
      out[0] = 0;
      std::memcpy(out + 1, &data[i * 3], 3);
    }
  } else {
    audio.pcm.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
  }
  return {std::move(audio), {}};
}

std::vector<uint8_t> monoWave16(int sampleRate, const std::vector<int16_t>& samples) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // The RIFF length leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
  // for the data header make 36. With 100 samples there are 200 data bytes, so 236 is written and
  // the file has 244.
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<uint32_t>(sampleRate));
  put32(out, static_cast<uint32_t>(sampleRate) * 2);
  put16(out, 2);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace qvl::shell
