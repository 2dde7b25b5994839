#include "media/probe/media_probe.h"
#include "media/container_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "audio/audio_stream_desc.h"
#include "audio/stream_listing.h"
#include "foundation/channel_layout.h"
#include "foundation/logger.h"
#include "foundation/regular_file.h"
#include "foundation/utf8_path.h"
#include "media/mkv/matroska_file.h"
#include "media/mp4/mp4_reader.h"
#include "media/mp4/sample_tables.h"
#include "media/mp4/track_values.h"
#include "media/mxf/mxf_reader.h"
#include "media/ts/ts_file.h"
#include "media/wave/bwf_reader.h"

namespace qvl::media {
namespace {

using audio::AudioStreamDesc;

// A whole double as a 64-bit count; values a damaged file makes unrepresentable are held at the
// ends of the range, NaN gives 0.
int64_t clamped(double whole) {
  if (std::isnan(whole)) return 0;
  constexpr double kLimit = 9.2233720368547758e18;  // 2^63
  if (whole >= kLimit) return std::numeric_limits<int64_t>::max();
  if (whole <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(whole);
}

// To the nearest integer, halves away from zero.
int64_t rounded(double value) { return clamped(std::round(value)); }

// The fraction dropped toward zero.
int64_t truncated(double value) { return clamped(std::trunc(value)); }

const Rational kMicrosecond(1, 1000000);
const Rational kMpegTick(1, 90000);

// Samples in microseconds, to the nearest; 0 without a usable rate.
int64_t samplesToUs(int64_t samples, int64_t sampleRate) {
  return sampleRate < 1 ? 0 : Rational::rescale(samples, Rational(1, sampleRate), kMicrosecond, Rounding::nearest);
}

// Ticks of 90 kHz in microseconds, truncated.
int64_t ptsToUs(int64_t ticks) { return Rational::rescale(ticks, kMpegTick, kMicrosecond, Rounding::towardZero); }

void fail(MediaInfo& info, ProbeStatus status, std::string text) {
  info.status = status;
  info.error = std::move(text);
  logWarn("media", "probe: {} \u2014 {}", u8str(info.path), info.error);
}

bool readerFailed(MediaInfo& info, const std::string& readerError) {
  fail(info, ProbeStatus::no_stream_info, "Cannot read stream info: " + readerError);
  return false;
}

// An audio stream from the audio layer's description, with only what every container shares.
StreamInfo audioStream(const AudioStreamDesc& d) {
  StreamInfo s;
  s.index = d.index;
  s.type = StreamType::audio;
  s.codec = d.codec;
  s.timeBase = d.timeBase;
  s.sampleRate = d.sampleRate;
  s.channels = d.channels;
  s.channelLayout = d.layout;
  return s;
}

void sortByIndex(std::vector<StreamInfo>& streams) {
  std::stable_sort(streams.begin(), streams.end(),
                   [](const StreamInfo& a, const StreamInfo& b) { return a.index < b.index; });
}

StreamType mp4StreamType(const std::string& handler) {
  if (handler == "vide") return StreamType::video;
  if (handler == "soun") return StreamType::audio;
  if (handler == "sbtl" || handler == "text" || handler == "subt") return StreamType::subtitle;
  return StreamType::data;
}

// Variable frame rate: the average rate departs from the most frequent one by more than 0.1 %.
bool variableRate(Rational average, Rational base) {
  if (average.num == 0 || average.den == 0 || base.num == 0 || base.den == 0 || average == base) return false;
  const double b = base.toDouble();
  return std::fabs(average.toDouble() - b) / b > 0.001;
}

bool probeMp4(const std::filesystem::path& path, MediaInfo& info) {
  const mp4::Movie movie = mp4::parse(path);
  if (!movie.ok) return readerFailed(info, movie.error);
  info.container = "mov,mp4,m4a,3gp,3g2,mj2";
  info.durationUs = movie.timescale == 0
                        ? 0
                        : Rational::rescale(static_cast<int64_t>(std::min<uint64_t>(movie.duration, INT64_MAX)),
                                            Rational(1, movie.timescale), kMicrosecond, Rounding::nearest);
  info.creationTime = mp4::isoCreationTime(movie);

  // The audio layer's own descriptions (what listContainer gives, without parsing again); the
  // platform's when the engine decodes none of the tracks.
  std::vector<AudioStreamDesc> described = audio::listMp4(movie);
  if (described.empty()) described = audio::listPlatform(path, nullptr);

  std::optional<int64_t> startUs;
  for (size_t j = 0; j < movie.tracks.size(); ++j) {
    const mp4::Track& track = movie.tracks[j];
    StreamInfo s;
    s.index = static_cast<int>(j);
    s.type = mp4StreamType(track.handler);
    s.codec = mp4::codecName(track.codec);
    s.timeBase = track.timescale == 0 ? Rational(1, 1) : Rational(1, track.timescale);
    s.durationTs = mp4::totalDuration(track);
    if (track.sampleCount != 0) s.frameCount = static_cast<int64_t>(track.sampleCount);
    s.language = track.language;
    if (s.type == StreamType::video) {
      s.width = static_cast<int>(track.width);
      s.height = static_cast<int>(track.height);
      s.avgFrameRate = mp4::averageRate(track);
      s.baseFrameRate = mp4::baseRate(track);
      s.vfr = variableRate(s.avgFrameRate, s.baseFrameRate);
    } else if (s.type == StreamType::audio) {
      s.sampleRate = static_cast<int>(std::clamp<int64_t>(rounded(track.sampleRate), 0, INT32_MAX));
      s.channels = static_cast<int>(track.channels);
      for (const AudioStreamDesc& d : described) {
        if (d.index != s.index) continue;
        s.sampleRate = d.sampleRate;
        s.channels = d.channels;
        if (d.codec != "pcm") s.codec = d.codec;
      }
      s.channelLayout = channelLayoutText(s.channels);
    }
    if (track.handler == "tmcd") {
      s.timecode = mp4::startTimecode(path, movie, track);
      s.timecodeRate = mp4::timecodeRate(track);
    }
    if (track.sampleCount != 0) {
      s.startPts = mp4::presentationStart(movie, track);
      if (s.type == StreamType::video || s.type == StreamType::audio) {
        const int64_t us = samplesToUs(*s.startPts, track.timescale);
        startUs = startUs ? std::min(*startUs, us) : us;
      }
    }
    info.streams.push_back(std::move(s));
  }

  // A video track takes the timecode of the first timecode track it refers to (any, when it
  // names none).
  for (size_t i = 0; i < info.streams.size(); ++i) {
    if (info.streams[i].type != StreamType::video) continue;
    const std::vector<uint32_t>& refs = movie.tracks[i].timecodeRefs;
    for (size_t j = 0; j < info.streams.size(); ++j) {
      if (movie.tracks[j].handler != "tmcd" || info.streams[j].timecode.empty()) continue;
      if (!refs.empty() && std::find(refs.begin(), refs.end(), movie.tracks[j].id) == refs.end()) continue;
      if (j != i) {
        info.streams[i].timecode = info.streams[j].timecode;
        info.streams[i].timecodeRate = info.streams[j].timecodeRate;
      }
      break;
    }
  }
  if (startUs) info.startTimeUs = std::max<int64_t>(*startUs, 0);
  return true;
}

// The file's one stream as `openWav` described it; the metadata from the broadcast-wave chunks.
bool probeWave(const std::filesystem::path& path, const AudioStreamDesc& d, MediaInfo& info) {
  const BwfMetadata metadata = BwfReader::read(path);
  info.container = "wav";
  if (d.length >= 0) info.durationUs = samplesToUs(d.length, d.sampleRate);
  // The recorder's time of day; its date stays in the broadcast-wave metadata.
  if (metadata.bext) info.creationTime = metadata.bext->originationTime;
  StreamInfo s = audioStream(d);
  s.index = 0;
  s.startPts = 0;
  if (d.length >= 0) s.durationTs = d.length;
  info.streams.push_back(std::move(s));
  return true;
}

bool probeMxf(const std::filesystem::path& path, MediaInfo& info) {
  const mxf::File file = mxf::read(path);
  if (!file.ok) return readerFailed(info, file.error);
  info.container = "mxf";
  info.creationTime = file.creationTime;
  info.timecode = file.timecode;
  info.startTimeUs = 0;
  if (file.hasVideo) {
    StreamInfo s;
    s.index = 0;
    s.type = StreamType::video;
    s.codec = file.videoCodec;
    s.width = static_cast<int>(file.width);
    s.height = static_cast<int>(file.height);
    s.avgFrameRate = s.baseFrameRate = file.editRate;
    s.timecode = file.timecode;
    if (file.editRate.den != 0 && file.editRate.num > 0) {
      s.timeBase = Rational(file.editRate.den, file.editRate.num);
      s.startPts = 0;
      if (file.duration > 0) {
        s.frameCount = s.durationTs = file.duration;
        info.durationUs = Rational::rescale(file.duration, s.timeBase, kMicrosecond, Rounding::nearest);
      }
    }
    info.streams.push_back(std::move(s));
  }
  for (const AudioStreamDesc& d : audio::listMxf(file)) {
    StreamInfo s = audioStream(d);
    s.startPts = 0;
    s.durationTs = d.length;
    if (!info.durationUs && d.length > 0) info.durationUs = samplesToUs(d.length, d.sampleRate);
    info.streams.push_back(std::move(s));
  }
  return true;
}

std::string mkvVideoCodec(const std::string& codecId) {
  static const std::pair<const char*, const char*> kCodecs[] = {
      {"V_MPEG4/ISO/AVC", "h264"},
      {"V_MPEGH/ISO/HEVC", "hevc"},
      {"V_VP9", "vp9"},
      {"V_VP8", "vp8"},
      {"V_AV1", "av1"},
      {"V_MPEG2", "mpeg2video"},
      {"V_PRORES", "prores"},
      {"V_MJPEG", "mjpeg"},
  };
  for (const auto& [id, codec] : kCodecs)
    if (codecId == id) return codec;
  return codecId;
}

bool probeMkv(const std::filesystem::path& path, MediaInfo& info) {
  const mkv::File file = mkv::read(path);
  if (!file.ok) return readerFailed(info, file.error);
  info.container = "matroska,webm";
  info.creationTime = mkv::isoDate(file);
  if (file.duration > 0) info.durationUs = truncated(file.duration * static_cast<double>(file.timecodeScale) / 1000);
  info.startTimeUs = 0;
  for (size_t j = 0; j < file.tracks.size(); ++j) {
    const mkv::Track& track = file.tracks[j];
    if (track.type != 1) continue;
    StreamInfo s;
    s.index = static_cast<int>(j);
    s.type = StreamType::video;
    s.timeBase = Rational(1, 1000);
    s.width = track.pixelWidth;
    s.height = track.pixelHeight;
    s.codec = mkvVideoCodec(track.codecId);
    const uint64_t frameNs = track.defaultDuration;
    if (frameNs != 0 && frameNs <= static_cast<uint64_t>(INT64_MAX)) {
      s.avgFrameRate = s.baseFrameRate = Rational(1000000000, static_cast<int64_t>(frameNs));
      if (info.durationUs)
        s.frameCount = Rational::rescale(*info.durationUs, kMicrosecond,
                                         Rational(static_cast<int64_t>(frameNs), 1000000000), Rounding::nearest);
    }
    info.streams.push_back(std::move(s));
  }
  for (const AudioStreamDesc& d : audio::listMkv(file)) info.streams.push_back(audioStream(d));
  sortByIndex(info.streams);
  return true;
}

bool probeTs(const std::filesystem::path& path, MediaInfo& info) {
  const ts::File file = ts::read(path);
  if (!file.ok || !file.firstPts) return readerFailed(info, file.ok ? "no timestamps" : file.error);
  const int64_t firstPts = *file.firstPts;
  info.container = "mpegts";
  info.startTimeUs = ptsToUs(firstPts);
  int64_t end = firstPts;
  for (const ts::Stream& stream : file.streams)
    if (stream.lastPts) end = std::max(end, *stream.lastPts);

  for (size_t i = 0; i < file.streams.size(); ++i) {
    const ts::Stream& stream = file.streams[i];
    if (stream.kind != 0) continue;
    StreamInfo s;
    s.index = static_cast<int>(i);
    s.type = StreamType::video;
    s.codec = stream.codec;
    s.timeBase = Rational(1, 90000);
    s.width = stream.width;
    s.height = stream.height;
    s.avgFrameRate = s.baseFrameRate = stream.frameRate;
    s.startPts = stream.firstPts;
    if (stream.firstPts && stream.lastPts && stream.frameRate.num > 0 && stream.frameRate.den > 0) {
      const Rational frame(stream.frameRate.den, stream.frameRate.num);
      const int64_t frames =
          Rational::rescale(*stream.lastPts - *stream.firstPts, kMpegTick, frame, Rounding::nearest) + 1;
      s.frameCount = frames;
      s.durationTs = Rational::rescale(frames, frame, kMpegTick, Rounding::nearest);
    }
    info.streams.push_back(std::move(s));
  }
  for (const AudioStreamDesc& d : audio::listTs(file)) info.streams.push_back(audioStream(d));
  sortByIndex(info.streams);

  int64_t span = end - firstPts;
  if (const StreamInfo* video = info.firstVideo(); video && video->durationTs)
    span = std::max(span, *video->durationTs);
  // No time stamp past the first tells no length; zero would be a wrong one.
  if (span > 0) info.durationUs = ptsToUs(span);
  return true;
}

// The extension without its dot, ASCII letters lower-cased: "CLIP.AIF" gives "aif".
std::string extensionWord(const std::filesystem::path& path) {
  std::string ext = u8str(path.extension());
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Files no own reader recognised. Their video streams are reported too, so a camera file the
// platform reads (AVI, MPEG-PS, ...) is not taken for a recorder.
bool probePlatform(const std::filesystem::path& path, MediaInfo& info) {
  std::string err;
  const audio::PlatformStreams listed = audio::listPlatformStreams(path, &err);
  if (listed.audio.empty() && listed.video.empty()) {
    if (!err.empty())
      fail(info, ProbeStatus::open_failed, err);
    else
      fail(info, ProbeStatus::no_media_streams, "No audio or video streams found");
    return false;
  }
  info.container = extensionWord(path);
  // Durations count from the file's start, the earliest stream's, as ffprobe's do.
  const int64_t startUs =
      Rational::rescale(listed.start.num, Rational(1, listed.start.den), kMicrosecond, Rounding::nearest);
  int64_t longestUs = 0;
  for (const audio::PlatformAudioDesc& a : listed.audio) {
    StreamInfo s = audioStream(a.desc);
    s.startPts = a.startTs.value_or(0);
    if (a.desc.length > 0) longestUs = std::max(longestUs, samplesToUs(a.desc.length, a.desc.sampleRate));
    info.streams.push_back(std::move(s));
  }
  for (const audio::PlatformVideoDesc& v : listed.video) {
    StreamInfo s;
    s.index = v.index;
    s.type = StreamType::video;
    s.codec = v.codec;
    s.timeBase = v.timeBase;
    s.startPts = v.startTs;
    s.durationTs = v.durationTs;
    s.frameCount = v.frameCount;
    s.width = v.width;
    s.height = v.height;
    s.avgFrameRate = s.baseFrameRate = v.frameRate;
    if (v.durationTs && v.timeBase.den > 0) {
      const int64_t endTs =
          v.startTs.value_or(0) + std::min(*v.durationTs, INT64_MAX - std::max<int64_t>(v.startTs.value_or(0), 0));
      longestUs = std::max(longestUs, Rational::rescale(endTs, v.timeBase, kMicrosecond, Rounding::nearest) - startUs);
    }
    info.streams.push_back(std::move(s));
  }
  sortByIndex(info.streams);
  if (longestUs > 0) info.durationUs = longestUs;
  info.startTimeUs = startUs;
  return true;
}

// The engine's reader of the detected container describes the file; a WAVE file that is not
// PCM and every other file go to the platform.
bool probeContent(const std::filesystem::path& path, MediaInfo& info) {
  switch (detectFormat(path)) {
    case ContainerFormat::mp4:
      return probeMp4(path, info);
    case ContainerFormat::wave:
      if (const auto wave = audio::listWav(path, nullptr); !wave.empty()) return probeWave(path, wave.front(), info);
      break;
    case ContainerFormat::mxf:
      return probeMxf(path, info);
    case ContainerFormat::matroska:
      return probeMkv(path, info);
    case ContainerFormat::transportStream:
      return probeTs(path, info);
    case ContainerFormat::other:
      break;
  }
  return probePlatform(path, info);
}

}  // namespace

MediaInfo MediaProbe::probe(const std::filesystem::path& path) {
  MediaInfo info(path);
  if (std::string refused = regularFileError(path); !refused.empty()) {
    const bool missing = refused == "File does not exist or is not a regular file";
    fail(info, missing ? ProbeStatus::file_not_found : ProbeStatus::open_failed, std::move(refused));
    return info;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  info.fileSize = ec ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(size);

  try {
    if (!probeContent(path, info)) return info;
  } catch (const std::bad_alloc&) {
    // A file whose description needs more memory than there is fails alone, told like any other.
    info.streams = {};
    fail(info, ProbeStatus::open_failed, "not enough memory");
    return info;
  }
  if (!info.hasAudio() && !info.hasVideo()) {
    fail(info, ProbeStatus::no_media_streams, "No audio or video streams found");
    return info;
  }
  info.status = ProbeStatus::ok;
  logInfo("media", "probed {} ({}, {} streams)", u8str(path.filename()), info.container, info.streams.size());
  return info;
}

std::string MediaProbe::ffmpegVersion() { return audio::platformName(); }

}  // namespace qvl::media
