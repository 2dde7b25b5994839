/*
 * Turns what the MP4, Matroska and transport-stream readers parsed into codec parameters and into
 * lists of audio streams. The mp4Params, mkvParams and tsParams functions map a track's codec name
 * and private data to CodecParams, and listMp4 and listMkv filter and describe tracks through
 * them, while listTs reads the stream's own fields. The two-argument choice of container happens
 * in listContainer, which also decides whether the engine keeps the file. A listed index is the
 * position in the reader's full track or stream array, so skipped entries leave gaps in the
 * numbering. A length of -1 means that none is known.
 */
#include "audio/detail/container_streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <opus/opus.h>

#include "audio/ac3/ac3_tables.h"
#include "foundation/byte_order.h"
#include "foundation/channel_layout.h"
#include "media/mkv/matroska_file.h"
#include "media/mkv/packet_reader.h"
#include "media/mp4/mp4_reader.h"
#include "media/mp4/sample_tables.h"
#include "media/mp4/track_values.h"
#include "media/ts/ts_file.h"

namespace qvl::audio::detail {
namespace {

// The MPEG-4 samplingFrequencyIndex table.
constexpr int32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

// Rounds to nearest because a fractional rate such as 44099.9999 would lose a whole hertz by
// truncation.
int32_t roundRate(double rate) { return static_cast<int32_t>(std::llround(rate)); }

// Channels of an AC-3 audio coding mode and its LFE flag.
int32_t ac3Channels(int acmod, int lfeon) { return ac3::kNfChans[acmod & 7] + (lfeon & 1); }

bool isOneOf(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}

// The rules run from general to specific: the codec code sets a first guess, then the lpcm flags,
// the enda box and the 8-bit case each override what came before. Changing their order changes the
// result.
void applyPcmRules(const media::mp4::Track& track, CodecParams& params) {
  const std::string& code = track.codec;
  params.codec = Codec::pcm;
  params.bigEndian = isOneOf(code, {"twos", "in24", "in32", "fl32", "fl64"});
  params.isFloat = isOneOf(code, {"fl32", "fl64"});
  if (code == "in24")
    params.bits = 24;
  else if (code == "in32" || code == "fl32")
    params.bits = 32;
  else if (code == "fl64")
    params.bits = 64;
  else
    params.bits = track.bitsPerSample > 0 ? static_cast<int32_t>(track.bitsPerSample) : 16;
  if (code == "lpcm") {
    params.isFloat = (track.formatFlags & 1) != 0;
    params.bigEndian = (track.formatFlags & 2) != 0;
  }
  // Read after the code and the flags so that an explicit enda box wins over both. A box shorter
  // than two bytes is ignored.
  if (const auto enda = media::mp4::sampleEntryBox(track, "enda"); enda.size() >= 2)
    params.bigEndian = enda[0] == 0 && enda[1] == 0;  // an enda value of 0 means big-endian
  // Comes last because a single byte has no byte order, so whatever was derived above no longer
  // applies.
  if (code == "raw " || params.bits == 8) {
    params.bits = 8;
    params.bigEndian = false;
    // QuickTime "twos"/"sowt" bytes are two's complement; "raw " bytes are offset binary.
    params.signedBytes = code == "twos" || code == "sowt";
  }
}

}  // namespace

std::optional<std::pair<CodecParams, bool>> mp4Params(const media::mp4::Track& track) {
  CodecParams params;
  // The sample entry's rate and channel count are only starting values; the branches below replace
  // them where the codec's own configuration says more.
  params.sampleRate = roundRate(track.sampleRate);
  params.channels = static_cast<int32_t>(track.channels);
  bool merge = false;
  const std::string& code = track.codec;
  if (code == "mp4a") {
    params.codec = Codec::aac;
    params.extradata = media::mp4::aacConfig(track);
    // The rate index and the channel configuration lie within the first two bytes of the
    // AudioSpecificConfig, so a shorter one cannot be described.
    if (params.extradata.size() < 2) return std::nullopt;
    const uint8_t b0 = params.extradata[0];
    const uint8_t b1 = params.extradata[1];
    // The four-bit index straddles both bytes: three low bits of the first, top bit of the second.
    // For 0x12 0x10 it is (2 << 1) | 0 = 4, which gives 44100. Indexes 13 to 15 lie outside the
    // table and leave the sample entry's rate in place.
    const int frequencyIndex = ((b0 & 7) << 1) | (b1 >> 7);
    if (frequencyIndex <= 12) params.sampleRate = kRates[frequencyIndex];
    const int channelConfig = (b1 >> 3) & 15;
    // Configurations 1 to 6 equal their channel count, but 7 means 7.1, hence eight channels.
    // Other values, including 0, keep the sample entry's count. In the 0x12 0x10 example, (0x10 >>
    // 3) & 15 = 2, so stereo.
    if (channelConfig >= 1 && channelConfig <= 6) params.channels = channelConfig;
    if (channelConfig == 7) params.channels = 8;
  } else if (code == "ac-3") {
    params.codec = Codec::ac3;
    // MP4 writers put 2 in the sample entry for AC-3; the dac3 box has the real layout.
    const auto dac3 = media::mp4::sampleEntryBox(track, "dac3");
    // The second byte holds acmod in bits 5 to 3 and the LFE flag in bit 2. For 0x3C these are 7
    // and 1: five full channels plus LFE, so six. A box that is too short leaves the sample
    // entry's count.
    if (dac3.size() >= 3) params.channels = ac3Channels((dac3[1] >> 3) & 7, (dac3[1] >> 2) & 1);
  } else if (code == "ec-3") {
    params.codec = Codec::eac3;
    // The first independent substream's layout (dec3); dependent substreams only extend it.
    const auto dec3 = media::mp4::sampleEntryBox(track, "dec3");
    // Here acmod sits in bits 3 to 1 of the fourth byte and the LFE flag in bit 0, one position
    // group lower than in dac3.
    if (dec3.size() >= 4) params.channels = ac3Channels((dec3[3] >> 1) & 7, dec3[3] & 1);
  } else if (code == ".mp3") {
    params.codec = Codec::mp3;
  } else if (code == "alac") {
    const auto box = media::mp4::sampleEntryBox(track, "alac");
    // Four version and flag bytes precede the 24-byte ALAC configuration, so 28 is the least that
    // covers the rate read at offset 24. The decoder gets the configuration without those four
    // bytes.
    if (box.size() < 28) return std::nullopt;
    params.codec = Codec::alac;
    params.extradata.assign(box.begin() + 4, box.end());
    params.channels = box[13];
    // A stored rate above the int32_t range turns negative here and is rejected by the check at
    // the end.
    params.sampleRate = static_cast<int32_t>(loadBe32(box.data() + 24));
  } else if (code == "Opus") {
    const auto dops = media::mp4::sampleEntryBox(track, "dOps");
    // Eleven bytes reach up to the channel mapping family at offset 10, the last field that must
    // be present. The multi-byte fields are swapped one by one below: a pre-skip of 312 is stored
    // as 01 38 and becomes 38 01 in the header.
    if (dops.size() < 11) return std::nullopt;
    params.codec = Codec::opus;
    params.sampleRate = 48000;
    params.channels = dops[1];
    // OpusHead: the dOps fields, big-endian there, little-endian here.
    params.extradata = {'O',     'p',     'u',     's',     'H',     'e',     'a',     'd',     1,       dops[1],
                        dops[3], dops[2], dops[7], dops[6], dops[5], dops[4], dops[9], dops[8], dops[10]};
    // Only a mapping family other than 0 is followed by stream counts and a channel map; these are
    // single bytes and need no swapping.
    if (dops[10] != 0) params.extradata.insert(params.extradata.end(), dops.begin() + 11, dops.end());
  } else if (isOneOf(code, {"sowt", "twos", "in24", "in32", "fl32", "fl64", "lpcm", "raw ", "NONE"})) {
    applyPcmRules(track, params);
    merge = true;
  } else {
    return std::nullopt;
  }
  // Later code divides by the rate, for instance in Rational(1, sampleRate), so a zero or negative
  // value must not get past this point.
  if (params.sampleRate < 1 || params.channels < 1) return std::nullopt;
  return std::make_pair(std::move(params), merge);
}

CodecParams mkvParams(const media::mkv::Track& track) {
  CodecParams params;
  params.extradata = track.codecPrivate;
  params.sampleRate = roundRate(track.samplingFrequency);
  params.channels = track.channels;
  const std::string& id = track.codecId;
  if (id == "A_OPUS") {
    params.codec = Codec::opus;
    // Opus is decoded on a 48 kHz clock here, whatever rate the track header states; opusLength
    // counts in the same unit.
    params.sampleRate = 48000;
  } else if (id.starts_with("A_AAC")) {
    params.codec = Codec::aac;
  } else if (id == "A_AC3") {
    params.codec = Codec::ac3;
  } else if (id == "A_EAC3") {
    params.codec = Codec::eac3;
  } else if (id == "A_MPEG/L3") {
    params.codec = Codec::mp3;
  } else if (id == "A_MPEG/L2") {
    params.codec = Codec::mp2;
  } else if (id == "A_PCM/INT/LIT" || id == "A_PCM/INT/BIG" || id == "A_PCM/FLOAT/IEEE") {
    params.codec = Codec::pcm;
    params.bits = track.bitDepth > 0 ? track.bitDepth : 16;
    // Matroska's IEEE float PCM is little-endian, so the integer BIG variant is the one case that
    // sets this flag.
    params.bigEndian = id == "A_PCM/INT/BIG";
    params.isFloat = id == "A_PCM/FLOAT/IEEE";
  }
  return params;
}

CodecParams tsParams(const media::ts::Stream& stream) {
  CodecParams params;
  params.sampleRate = stream.sampleRate;
  params.channels = stream.channels;
  const std::string& codec = stream.codec;
  if (codec == "aac") {
    params.codec = Codec::aac;
    params.extradata = stream.config;
  } else if (codec == "ac3") {
    params.codec = Codec::ac3;
  } else if (codec == "eac3") {
    params.codec = Codec::eac3;
  } else if (codec == "mp2") {
    params.codec = Codec::mp2;
  } else if (codec == "mp3") {
    params.codec = Codec::mp3;
  } else if (codec == "pcm_bluray") {
    params.codec = Codec::pcm;
    // Blu-ray stores 20-bit samples in three bytes each, so the reader of the packets has to step
    // by 24 bits.
    params.bits = stream.bitsPerSample == 20 ? 24 : stream.bitsPerSample;
    params.bigEndian = true;
    // Rounds odd counts up: 1 becomes 2, 5 becomes 6, and 6 stays 6. The listing in listTs still
    // reports the stream's own count.
    params.channels = (stream.channels + 1) / 2 * 2;  // Blu-ray PCM carries an even channel count
  }
  return params;
}

}  // namespace qvl::audio::detail

namespace qvl::audio {
using namespace detail;

namespace {

// Compares run lists through a projection to the fields that matter. The four-iterator form of
// std::equal also returns false when the lengths differ, so neither list is read past its end.
template <typename Run, typename Fields>
bool sameRuns(const std::vector<Run>& a, const std::vector<Run>& b, Fields fields) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const Run& x, const Run& y) { return fields(x) == fields(y); });
}

// Whether two tracks read the same bytes at the same times with the same sample entry: then they
// hold the same sound, and listing both would only analyse it twice.
bool sameSamples(const media::mp4::Track& a, const media::mp4::Track& b) {
  using media::mp4::Track;
  // The scalar fields come first, so tracks that differ there are told apart without walking the
  // sample tables.
  return a.timescale == b.timescale && a.sampleCount == b.sampleCount && a.fixedSampleSize == b.fixedSampleSize &&
         a.sampleEntry == b.sampleEntry && a.chunkOffsets == b.chunkOffsets && a.sampleSizes == b.sampleSizes &&
         sameRuns(a.chunkRuns, b.chunkRuns,
                  [](const Track::ChunkRun& r) { return std::pair(r.firstChunk, r.samplesPerChunk); }) &&
         sameRuns(a.sttsRuns, b.sttsRuns, [](const Track::SttsRun& r) { return std::pair(r.count, r.delta); }) &&
         sameRuns(a.cttsRuns, b.cttsRuns, [](const Track::CttsRun& r) { return std::pair(r.count, r.offset); }) &&
         sameRuns(a.edits, b.edits,
                  [](const media::mp4::EditEntry& e) { return std::pair(e.segmentDuration, e.mediaTime); });
}

}  // namespace

std::vector<AudioStreamDesc> listMp4(const media::mp4::Movie& movie) {
  std::vector<AudioStreamDesc> list;
  for (size_t i = 0; i < movie.tracks.size(); ++i) {
    const media::mp4::Track& track = movie.tracks[i];
    if (track.handler != "soun" || track.sampleCount == 0) continue;
    // A copy of a listed track adds no sound: a movie of hundreds of copies of one recording is
    // analysed as that one recording.
    if (std::any_of(list.begin(), list.end(), [&](const AudioStreamDesc& listed) {
          // Works because each entry is described with its position in movie.tracks, not its
          // position in the list.
          return sameSamples(track, movie.tracks[static_cast<size_t>(listed.index)]);
        }))
      continue;
    const auto params = mp4Params(track);
    // One sound track that cannot be described empties the whole listing, not just its own entry.
    // listContainer then leaves `handled` false, so the file stays open to another opener.
    if (!params) return {};
    const CodecParams& p = params->first;
    // For PCM the shared codec name would hide the sample format, so the name is taken from the
    // track's own code.
    const std::string codec = p.codec == Codec::pcm ? media::mp4::codecName(track.codec) : codecName(p.codec);
    const Rational timeBase = track.timescale > 0 ? Rational(1, track.timescale) : Rational(1, p.sampleRate);
    // Rescales from track ticks to samples, dropping any fraction: 1 tick at timescale 1000 is
    // 44.1 samples at 44100 Hz and gives 44. Without a timescale the ticks have no duration, hence
    // -1.
    const int64_t length = track.timescale > 0
                               ? Rational::rescale(media::mp4::totalDuration(track), Rational(1, track.timescale),
                                                   Rational(1, p.sampleRate), Rounding::down)
                               : -1;
    list.push_back(describeStream(static_cast<int>(i), codec, p.sampleRate, p.channels, timeBase, length));
  }
  return list;
}

namespace {

// Block times in samples, as the Matroska decoder places them: the codec delay precedes sample 0.
int64_t mkvSamples(int64_t ns, const media::mkv::Track& track, int32_t rate) {
  // With a codec delay of 6500000 ns at 48000 Hz, which is 312 samples, a block at time 0 lands on
  // -312. The delay is unsigned in the file and is capped before the conversion to a signed type.
  const Rational nanosecond(1, 1000000000);
  const int64_t delay = static_cast<int64_t>(std::min<uint64_t>(track.codecDelay, INT64_MAX));
  return Rational::rescale(ns, nanosecond, Rational(1, rate), Rounding::nearest) -
         Rational::rescale(delay, nanosecond, Rational(1, rate), Rounding::nearest);
}

// An Opus stream's length to the sample, from its first and last blocks: encoders give every
// packet of a stream the duration of its first, so the last block sits on that grid (block times
// are rounded to the timecode tick), and its discard padding ends the audio. None when the blocks
// cannot be read or do not fit that pattern.
std::optional<int64_t> opusLength(const std::shared_ptr<const OpenFile>& opened, const media::mkv::File& file,
                                  const media::mkv::Track& track) {
  constexpr int32_t kRate = 48000;
  constexpr size_t kClustersFromEnd = 4;  // the last block of the track lies in one of these
  const auto samplesOf = [](const std::vector<uint8_t>& packet) {
    // Both an empty packet and a libopus error code come out negative, so callers need only test
    // for values of 0 or less.
    return packet.empty() ? -1
                          : opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), kRate);
  };
  media::mkv::PacketReader reader(opened, file, track.number);
  media::mkv::PacketReader::Frame frame;
  if (!reader.next(frame) || !frame.pts) return std::nullopt;
  const int64_t first = mkvSamples(*frame.pts, track, kRate);
  // The first packet's duration, for example 960 samples for 20 ms, is the spacing of the grid
  // used at the end.
  const int64_t grid = samplesOf(frame.data);
  if (grid <= 0) return std::nullopt;

  std::optional<int64_t> lastStart;  // of the last block
  int64_t lastSamples = 0;
  int64_t padding = 0;
  const size_t clusters = file.clusters.size();
  // Starts at the last cluster and steps back one at a time, because the final clusters may hold
  // no timed block of this track. It stops at the first cluster that yields one.
  for (size_t back = 1; back <= std::min(kClustersFromEnd, clusters) && !lastStart; ++back) {
    // Timecode times scale can exceed 64 bits, so the product is formed in 128 bits and capped
    // before the seek.
    const __int128 ns = static_cast<__int128>(file.clusters[clusters - back].timecode) * file.timecodeScale;
    reader.seek(static_cast<int64_t>(std::min<__int128>(ns, INT64_MAX)));
    while (reader.next(frame)) {
      const int64_t samples = samplesOf(frame.data);
      if (samples <= 0) return std::nullopt;
      // Reads on to the end, so the last timed block wins. Frames without a time of their own
      // follow that block, and their samples are added to its total; the padding kept is that of
      // the final frame.
      if (frame.pts) {
        lastStart = mkvSamples(*frame.pts, track, kRate);
        lastSamples = 0;
      }
      lastSamples += samples;
      padding = Rational::rescale(frame.discardPadding, Rational(1, 1000000000), Rational(1, kRate), Rounding::nearest);
    }
  }
  // A last block before the first, negative padding, or padding larger than the block does not fit
  // the pattern, and the caller falls back to the header's duration.
  if (!lastStart || *lastStart < first || padding < 0 || padding > lastSamples) return std::nullopt;
  // Rounds to the nearest grid point. With first = 0 and grid = 120, a block due at 360 (7.5 ms)
  // but stored as 8 ms reads as 384: (384 + 60) / 120 * 120 = 360. One packet of 120 without
  // padding then makes the length 480.
  const int64_t onGrid = first + (*lastStart - first + grid / 2) / grid * grid;
  return std::max<int64_t>(onGrid + lastSamples - padding, 0);
}

}  // namespace

std::vector<AudioStreamDesc> listMkv(const media::mkv::File& file, const std::filesystem::path& path) {
  // An empty path yields no open file, and Opus lengths then come from the header's duration.
  return listMkv(file, path.empty() ? nullptr : OpenFile::open(path).file);
}

std::vector<AudioStreamDesc> listMkv(const media::mkv::File& file, const std::shared_ptr<const OpenFile>& opened) {
  std::vector<AudioStreamDesc> list;
  for (size_t i = 0; i < file.tracks.size(); ++i) {
    const media::mkv::Track& track = file.tracks[i];
    if (track.type != 2) continue;
    const CodecParams p = mkvParams(track);
    if (p.codec == Codec::unsupported || p.sampleRate <= 0 || p.channels <= 0) continue;
    // The duration counts ticks of timecodeScale nanoseconds: 60000 ticks of 1000000 ns at 48000
    // Hz are 2880000 samples. The bound below sits just under 2^63, since converting a larger
    // double to int64_t is undefined.
    const double samples = p.sampleRate * (file.duration * static_cast<double>(file.timecodeScale)) / 1e9;
    // A duration beyond any real recording (a damaged header) is no length at all.
    int64_t length = file.duration > 0 && samples < 9.2e18 ? static_cast<int64_t>(samples) : -1;
    // Measuring reads packets from the file, so it needs the open file; a failed measurement keeps
    // the header's value.
    if (p.codec == Codec::opus && opened) length = opusLength(opened, file, track).value_or(length);
    list.push_back(
        describeStream(static_cast<int>(i), codecName(p.codec), p.sampleRate, p.channels, Rational(1, 1000), length));
  }
  return list;
}

std::vector<AudioStreamDesc> listTs(const media::ts::File& file) {
  std::vector<AudioStreamDesc> list;
  for (size_t i = 0; i < file.streams.size(); ++i) {
    const media::ts::Stream& stream = file.streams[i];
    if (stream.kind != 1 || stream.sampleRate <= 0 || stream.channels <= 0) continue;
    // Counts from the file's first timestamp rather than the stream's, so a late start is included
    // in the length. Timestamps tick at 90 kHz: a span of 900000 is 480000 samples at 48000 Hz.
    const int64_t length = stream.firstPts && stream.lastPts && file.firstPts
                               ? Rational::rescale(*stream.lastPts - *file.firstPts, Rational(1, 90000),
                                                   Rational(1, stream.sampleRate), Rounding::towardZero)
                               : -1;
    list.push_back(describeStream(static_cast<int>(i), stream.codec, stream.sampleRate, stream.channels,
                                  Rational(1, 90000), length));
  }
  return list;
}

}  // namespace qvl::audio

namespace qvl::audio::detail {

std::vector<AudioStreamDesc> listContainer(const std::filesystem::path& path, std::string* err, bool& handled) {
  return listContainer(*parseMedia(path), err, handled);
}

std::vector<AudioStreamDesc> listContainer(const ParsedMedia& media, std::string* err, bool& handled) {
  handled = false;
  if (media.movie) {
    // Tested ahead of `ok` so that a refusal is reported and keeps the file with the engine,
    // whereas a movie that merely failed to parse is left unhandled and without an error text.
    if (media.movie->refused) {
      handled = true;
      if (err) *err = "Cannot open: " + media.movie->error;
      return {};
    }
    if (!media.movie->ok) return {};
    auto list = listMp4(*media.movie);
    handled = !list.empty();
    return list;
  }
  // Matroska and transport streams are the engine's whatever their content.
  const auto listReadable = [err](const auto& file, auto list) -> std::vector<AudioStreamDesc> {
    if (file.ok) return list(file);
    if (err) *err = "Cannot open: " + file.error;
    return {};
  };
  if (media.matroska) {
    handled = true;
    // Passes on the file that is already open, so Opus lengths can be measured without opening the
    // path again.
    return listReadable(*media.matroska, [&media](const media::mkv::File& file) { return listMkv(file, media.file); });
  }
  if (media.transport) {
    handled = true;
    return listReadable(*media.transport, listTs);
  }
  return {};
}

}  // namespace qvl::audio::detail
