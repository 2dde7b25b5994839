#include "media/wave/bwf_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "foundation/byte_order.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"

namespace qvl::media {
namespace {

// Places at most `length` bytes from file offset `offset` into `out`; returns how many.
using ReadFn = std::function<size_t(uint64_t offset, uint8_t* out, size_t length)>;

constexpr uint64_t kMaxPayloadRead = 16 * 1024 * 1024;
constexpr int kMaxChunks = 9999;
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

std::string chunkId(const uint8_t* p) {
  std::string id(4, '?');
  for (int i = 0; i < 4; ++i)
    if (p[i] >= 0x20 && p[i] <= 0x7E) id[i] = static_cast<char>(p[i]);
  return id;
}

// Up to the first zero byte; control bytes other than TAB, LF and CR become spaces; ASCII
// white space trimmed from both ends. No character-set conversion.
std::string fixedString(const uint8_t* bytes, size_t max) {
  const size_t length = static_cast<size_t>(std::find(bytes, bytes + max, 0) - bytes);
  std::string text(reinterpret_cast<const char*>(bytes), length);
  for (char& c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 && b != 9 && b != 10 && b != 13) c = ' ';
  }
  const auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

std::optional<double> loudness(const uint8_t* p) {
  const auto hundredths = static_cast<int16_t>(loadLe16(p));
  if (hundredths == 0x7FFF) return std::nullopt;
  return hundredths / 100.0;
}

void readFmt(const std::vector<uint8_t>& payload, BwfMetadata& m) {
  if (payload.size() < 16) {
    m.warnings.emplace_back("fmt chunk too short");
    return;
  }
  const uint8_t* p = payload.data();
  m.formatTag = loadLe16(p);
  m.channels = loadLe16(p + 2);
  m.sampleRate = static_cast<int>(loadLe32(p + 4));
  m.blockAlign = loadLe16(p + 12);
  m.bitsPerSample = loadLe16(p + 14);
  int code = m.formatTag;
  if (code == 0xFFFE && payload.size() >= 26) code = loadLe16(p + 24);  // first bytes of the SubFormat GUID
  m.sampleFormat = (code == 1 || code == 3) ? code : 0;
}

void readBext(const std::vector<uint8_t>& payload, BwfMetadata& m) {
  const size_t n = payload.size();
  if (n <= 601) {
    m.warnings.push_back(fmt::format("bext chunk too short ({} bytes, expected >= 602)", n));
    if (n < 356) return;
  }
  const uint8_t* p = payload.data();
  BextChunk b;
  b.description = fixedString(p, 256);
  b.originator = fixedString(p + 256, 32);
  b.originatorReference = fixedString(p + 288, 32);
  b.originationDate = fixedString(p + 320, 10);
  b.originationTime = fixedString(p + 330, 8);
  b.timeReference = loadLe64(p + 338);
  if (n >= 348) b.version = loadLe16(p + 346);
  if (n >= 412 && std::any_of(p + 348, p + 412, [](uint8_t v) { return v != 0; })) {
    b.umid.reserve(128);
    for (const uint8_t* u = p + 348; u < p + 412; ++u) b.umid += fmt::format("{:02x}", *u);
  }
  if (n >= 422 && b.version >= 2) {
    b.loudnessValue = loudness(p + 412);
    b.loudnessRange = loudness(p + 414);
    b.maxTruePeakLevel = loudness(p + 416);
    b.maxMomentaryLoudness = loudness(p + 418);
    b.maxShortTermLoudness = loudness(p + 420);
  }
  if (n >= 603) b.codingHistory = fixedString(p + 602, n - 602);
  m.bext = std::move(b);
}

// timestamp × to / from, rounded half up in extended precision; saturates instead of wrapping.
uint64_t rescaleTimestamp(uint64_t timestamp, int to, int from) {
  const long double scaled = static_cast<long double>(timestamp) * to / from + 0.5L;
  if (scaled >= 18446744073709551616.0L) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(scaled);
}

void finish(BwfMetadata& m) {
  if (m.sampleRate < 1) m.warnings.emplace_back("no valid fmt chunk: sample rate unknown");

  if (m.ixml && m.ixml->ok && !m.ixml->timecodeRate.empty()) {
    m.tcRate = TimecodeRate::parse(m.ixml->timecodeRate, m.ixml->timecodeFlag);
    if (!m.tcRate) m.warnings.push_back("iXML TIMECODE_RATE '" + m.ixml->timecodeRate + "' not understood");
  }

  std::optional<uint64_t> fromIxml;
  if (m.ixml && m.ixml->timestamp) {
    fromIxml = m.ixml->timestamp;
    const auto tsRate = m.ixml->timestampSampleRate;
    if (m.sampleRate > 0 && tsRate && *tsRate > 0 && *tsRate != m.sampleRate)
      fromIxml = rescaleTimestamp(*fromIxml, m.sampleRate, *tsRate);
  }
  if (m.bext) {
    m.timeReference = m.bext->timeReference;
    m.timeReferenceSource = "bext";
    if (fromIxml && *fromIxml != *m.timeReference)
      m.warnings.push_back(
          fmt::format("bext TimeReference {} disagrees with iXML timestamp {}", *m.timeReference, *fromIxml));
  } else if (fromIxml) {
    m.timeReference = fromIxml;
    m.timeReferenceSource = "iXML";
  }

  if (m.timeReference) {
    if (m.sampleRate <= 0)
      m.warnings.emplace_back("time reference present but sample rate unknown");
    else if (*m.timeReference >= static_cast<uint64_t>(m.sampleRate) * 86400)
      m.warnings.emplace_back("time reference exceeds 24 hours: invalid");
    else
      m.timeReferenceValid = true;
  }
  if (m.timeReferenceValid && m.tcRate)
    m.startTimecode = timecodeFromSamples(static_cast<int64_t>(*m.timeReference), m.sampleRate, *m.tcRate);

  std::vector<std::string> parts;
  if (m.bext && !m.bext->originator.empty()) parts.push_back(m.bext->originator);
  if (m.ixml)
    for (const auto& [key, value] : m.ixml->identity)
      if (std::find(parts.begin(), parts.end(), value) == parts.end()) parts.push_back(value);
  if (parts.empty() && m.bext && !m.bext->originatorReference.empty())
    parts.push_back("ref " + m.bext->originatorReference);
  for (const std::string& part : parts) m.recorder += (m.recorder.empty() ? "" : "; ") + part;
}

BwfMetadata parseWith(const ReadFn& readAt, uint64_t fileSize) {
  BwfMetadata m;
  uint8_t head[12];
  if (readAt(0, head, 12) < 12) return m;
  const std::string form(reinterpret_cast<const char*>(head), 4);
  if ((form != "RIFF" && form != "RF64" && form != "BW64") || std::memcmp(head + 8, "WAVE", 4) != 0) return m;
  m.isWave = true;
  m.form = form;

  uint64_t scanEnd = fileSize;
  if (form == "RIFF") {
    const uint64_t end = uint64_t{loadLe32(head + 4)} + 8;
    if (end <= fileSize)
      scanEnd = end;
    else
      m.warnings.push_back(fmt::format("RIFF size {} exceeds file size {}", end, fileSize));
  }

  // The data size a ds64 chunk stated; absent until a usable one is read.
  std::optional<uint64_t> ds64DataSize;
  std::vector<uint8_t> payload;
  // Grows with the bytes that really arrive, so a size claimed beyond them allocates nothing.
  const auto readPayload = [&](uint64_t p, uint64_t size) {
    const uint64_t want = std::min(size, kMaxPayloadRead);
    payload.clear();
    while (payload.size() < want) {
      const size_t have = payload.size();
      const size_t step = static_cast<size_t>(std::min<uint64_t>(want - have, std::max<size_t>(have, 65536)));
      payload.resize(have + step);
      const size_t got = readAt(p + have, payload.data() + have, step);
      payload.resize(have + got);
      if (got < step) break;
    }
  };

  uint64_t h = 12;
  for (int visited = 0; visited < kMaxChunks && scanEnd >= 20 && h + 8 <= scanEnd; ++visited) {
    uint8_t header[8];
    if (readAt(h, header, 8) < 8) break;
    const std::string id = chunkId(header);
    m.chunks.push_back(id);
    uint64_t size = loadLe32(header + 4);
    const uint64_t p = h + 8;
    const uint64_t left = fileSize - p;

    if (id == "data" && size == kSizeInDs64 && form != "RIFF") {
      if (ds64DataSize && *ds64DataSize > 0) {
        size = *ds64DataSize;
      } else {
        // Without a 64-bit size the audio would otherwise be walked as if it were chunks.
        m.warnings.emplace_back("data chunk size unknown (no usable ds64); data runs to end of file");
        size = left;
      }
    }
    if (size > left) {
      m.warnings.push_back(fmt::format("chunk '{}' size {} runs past end of file (truncated file?)", id, size));
      size = left;
    }

    if (id == "data") {
      m.dataOffset = p;
      m.dataSize = size;
    } else if (id == "ds64") {
      readPayload(p, size);
      if (payload.size() < 24) {
        m.warnings.emplace_back("ds64 chunk too short");
      } else {
        const uint64_t riffSize = loadLe64(payload.data());
        ds64DataSize = loadLe64(payload.data() + 8);
        if (riffSize <= std::numeric_limits<uint64_t>::max() - 8 && riffSize + 8 > h)
          scanEnd = std::min(riffSize + 8, fileSize);
        else
          m.warnings.emplace_back("ds64 RIFF size invalid; using file size");
      }
    } else if (id == "fmt ") {
      readPayload(p, size);
      readFmt(payload, m);
    } else if (id == "bext") {
      readPayload(p, size);
      readBext(payload, m);
    } else if (id == "iXML") {
      readPayload(p, size);
      IxmlParse parsed = parseIxml(payload.data(), payload.size());
      m.ixml = std::move(parsed.data);
      for (std::string& w : parsed.warnings) m.warnings.push_back(std::move(w));
    }
    h = p + size + (size & 1);
  }

  finish(m);
  return m;
}

}  // namespace

BwfMetadata BwfReader::read(const std::filesystem::path& path) {
  const OpenFile::Result opened = OpenFile::open(path);
  return opened.file ? read(*opened.file, path) : BwfMetadata{};
}

BwfMetadata BwfReader::read(const OpenFile& file, const std::filesystem::path& path) {
  // Unbuffered: the walk makes a few small reads, and a buffer would fetch far more than it needs.
  const ReadFn readAt = [&file](uint64_t offset, uint8_t* out, size_t length) {
    return file.readAt(offset, out, length);
  };
  BwfMetadata m = parseWith(readAt, file.size());
  if (m.isWave && !m.warnings.empty())
    logWarn("media", "BWF {}: {} warning(s), first: {}", u8str(path.filename()), m.warnings.size(), m.warnings.front());
  return m;
}

BwfMetadata BwfReader::parse(const uint8_t* data, size_t size, uint64_t fileSize) {
  const ReadFn readAt = [data, size](uint64_t offset, uint8_t* out, size_t length) -> size_t {
    if (offset >= size) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size - offset, length));
    std::memcpy(out, data + offset, count);
    return count;
  };
  return parseWith(readAt, fileSize);
}

}  // namespace qvl::media
