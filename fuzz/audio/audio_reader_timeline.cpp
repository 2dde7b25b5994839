// Drives the audio reader, its segment reads and an analysis pipe with decoder blocks of any
// placement, size and plane count, as damaged files can make a decoder deliver them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../../tests/support/scripted_decoder.h"
#include "audio/analysis_stream.h"
#include "audio/audio_reader.h"

namespace {

using qvl::audio::AudioChunk;
using qvl::audio::AudioReader;
using qvl::audio::AudioStreamDesc;
using qvl::audio::detail::DecodedBlock;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint64_t take(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(at < size ? data[at++] : 0) << (8 * i);
    return v;
  }
};

struct Script {
  AudioStreamDesc desc;
  std::vector<DecodedBlock> blocks;
  int32_t finalStatus = qvl::audio::kReadEnd;
};

Script parse(Input& in) {
  Script s;
  s.desc.sampleRate = static_cast<int32_t>(in.take(1) % 4 == 0 ? 8000 : 48000);
  s.desc.channels = static_cast<int32_t>(in.take(1) % 6 + 1);
  const int64_t offsets[] = {0, 1000, 48000, INT64_MAX / 2};
  s.desc.startOffset = offsets[in.take(1) % 4];
  s.finalStatus = static_cast<int32_t>(in.take(1) % 4 == 0 ? qvl::audio::kReadError : qvl::audio::kReadEnd);
  int64_t cursor = 0;
  while (in.at < in.size && s.blocks.size() < 256) {
    const uint64_t kind = in.take(1);
    DecodedBlock b;
    b.frames = static_cast<int32_t>(in.take(2) % 4097);
    const int32_t planes = static_cast<int32_t>(in.take(1) % 5);
    const int64_t delta = static_cast<int64_t>(static_cast<int32_t>(in.take(4)));
    switch (kind % 5) {
      case 0:
        b.start = qvl::audio::kUnknownPosition;
        break;
      case 1:
        b.start = cursor;
        break;
      case 2:
        b.start = cursor + delta % 3 - 1;
        break;  // jitter
      case 3:
        b.start = cursor + delta;
        break;  // jumps either way
      default:
        b.start = static_cast<int64_t>(in.take(8));
        break;  // anything at all
    }
    const int32_t held = kind & 0x80 ? b.frames / 2 : b.frames;  // planes shorter than claimed
    b.planes.assign(static_cast<size_t>(planes), std::vector<float>(static_cast<size_t>(held), 0.25f));
    if (b.start != qvl::audio::kUnknownPosition && b.start < INT64_MAX - 4096) cursor = b.start + b.frames;
    s.blocks.push_back(std::move(b));
  }
  return s;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const Script script = parse(in);

  AudioReader reader;
  check(reader.adopt(std::make_unique<qvl::test::ScriptedDecoder>(script.blocks, script.finalStatus), script.desc));
  AudioChunk chunk;
  int32_t status;
  while ((status = reader.read(chunk, nullptr)) == qvl::audio::kReadData) {
    check(chunk.start >= 0 && chunk.frames >= 1);
    check(chunk.planes.size() == static_cast<size_t>(script.desc.channels));
    for (const auto& plane : chunk.planes) check(plane.size() == static_cast<size_t>(chunk.frames));
  }
  check(status == script.finalStatus);
  check(status != qvl::audio::kReadError || !reader.error.empty());

  AudioReader segments;
  segments.adopt(std::make_unique<qvl::test::ScriptedDecoder>(script.blocks, script.finalStatus), script.desc);
  std::vector<std::vector<float>> planes;
  const int64_t start = static_cast<int64_t>(static_cast<int32_t>(in.take(4)));
  const int64_t length = static_cast<int64_t>(in.take(2) % 20000);
  status = segments.readSegment(start, length, planes, nullptr);
  check(planes.size() == static_cast<size_t>(script.desc.channels));
  for (const auto& plane : planes) check(plane.size() == static_cast<size_t>(length));
  if (status == qvl::audio::kReadData) {
    // Planes left from an earlier read are written over: nothing of theirs may show through.
    AudioReader again;
    again.adopt(std::make_unique<qvl::test::ScriptedDecoder>(script.blocks, script.finalStatus), script.desc);
    std::vector<std::vector<float>> reused(planes.size(), std::vector<float>(static_cast<size_t>(length), 1e30f));
    check(again.readSegment(start, length, reused, nullptr) == qvl::audio::kReadData);
    for (size_t c = 0; c < planes.size(); ++c)
      check(reused[c].size() == planes[c].size() &&
            (planes[c].empty() ||
             std::memcmp(reused[c].data(), planes[c].data(), planes[c].size() * sizeof(float)) == 0));
  }

  qvl::audio::AnalysisStream stream;
  auto pipe = std::make_unique<qvl::audio::AnalysisStream::Pipe>();
  pipe->reader.adopt(std::make_unique<qvl::test::ScriptedDecoder>(script.blocks, script.finalStatus), script.desc);
  pipe->gains = {{0, 0.5f}, {script.desc.channels - 1, -0.5f}, {7, 1.0f}};
  pipe->resampler.emplace(script.desc.sampleRate, 8000, 0.92, 64);
  stream.pipes.push_back(std::move(pipe));
  std::vector<float> out;
  for (int i = 0; i < 4 && stream.read(out, nullptr) == qvl::audio::kReadData; ++i) {
    check(!out.empty());
    check(stream.pipes[0]->resampler->input.size() < (3u << 20));
  }
  return 0;
}
