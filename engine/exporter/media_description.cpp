/*
 * Probes a media file and condenses the result into the facts an export needs: streams, audible
 * channels, duration and source start. Stream totals are gathered first, because the channel check
 * and the sound-only duration build on them. Files with picture then measure time in frames, files
 * without it in samples, both as exact fractions. A failed probe returns early with path, name and
 * error.
 */
#include "exporter/media_description.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/channel_resolution.h"
#include "foundation/file_stamp.h"
#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"
#include "media/wave/bwf_reader.h"

namespace qvl::exporter {
namespace {

// The channels above the silent level: the run's measurement while the file is still as it was
// measured, else a measurement of its own.
std::vector<audio::ChannelRef> audibleRefs(const std::filesystem::path& file, const audio::MeasuredChannels* measured) {
  // The stamp ties a measurement to the file's state; after a change the old channel list might no
  // longer fit, so the file is measured again.
  if (measured && fileStamp(file) == measured->stamp) return measured->audible;
  const audio::AnalysisOptions automatic{8000, audio::ChannelMode::automatic, 0, {}};
  return audio::audibleChannels(audio::resolveChannels(file, automatic, audio::kChannelMeasureSeconds));
}

// 1-based channel numbers across all audio streams that measure above the silent level; empty
// when the measurement fails, finds none, or finds every channel audible.
std::vector<int> audibleChannels(const std::filesystem::path& file, const audio::MeasuredChannels* measured,
                                 const media::MediaInfo& info, int channels) {
  struct StreamOffset {
    int index;
    int offset;  // channels of the audio streams before it
  };
  std::vector<StreamOffset> offsets;
  int before = 0;
  for (const media::StreamInfo& stream : info.streams) {
    if (stream.type != media::StreamType::audio) continue;
    // Channel numbers run on across streams: after a stereo stream, channel 0 of the next audio
    // stream becomes 2 + 0 + 1 = 3. The stream's own index is kept because video streams take up
    // indexes too.
    offsets.push_back({stream.index, before});
    before += stream.channels;
  }

  std::vector<int> audible;
  for (const audio::ChannelRef& ref : audibleRefs(file, measured)) {
    for (const StreamOffset& entry : offsets)
      if (entry.index == ref.stream) audible.push_back(entry.offset + ref.channel + 1);
  }
  std::sort(audible.begin(), audible.end());
  if (static_cast<int>(audible.size()) == channels) audible.clear();
  return audible;
}

// Needs a video stream, as firstVideo is dereferenced unchecked; describeMedia calls this when
// hasVideo is set.
void describeVideo(const media::MediaInfo& info, double containerSeconds, ExportMedia& media) {
  const media::StreamInfo& video = *info.firstVideo();
  const Rational rate = video.frameRate();
  const bool rateKnown = rate.num > 0 && rate.den > 0;
  media.frameDuration = rateKnown ? Rational(rate.den, rate.num) : Rational(1, 25);
  media.width = video.width;
  media.height = video.height;
  // A positive frame count from the file wins; otherwise the container's length is rounded to
  // whole frames. At 1001/30000 s per frame, 10.01 s gives 300 frames.
  const int64_t frames = video.frameCount && *video.frameCount > 0
                             ? *video.frameCount
                             : std::llround(containerSeconds / media.frameDuration.toDouble());
  media.duration = Rational(frames, 1) * media.frameDuration;

  if (const std::optional<Rational> start = info.videoTimecode()) {
    media.start = *start;
    media.startSource = "timecode";
  }
}

void describeAudioOnly(const std::filesystem::path& file, double containerSeconds, ExportMedia& media) {
  const int rate = media.sampleRate > 0 ? media.sampleRate : 48000;
  media.duration = Rational(std::llround(containerSeconds * rate), rate);

  const media::BwfMetadata wave = media::BwfReader::read(file);
  // The time reference counts samples, so it is divided by the wave's own rate: 172800000 at 48000
  // is 3600 s. If a condition fails, the start keeps its default.
  if (wave.isWave && wave.timeReference && wave.timeReferenceValid && wave.sampleRate > 0) {
    media.start = Rational(static_cast<int64_t>(*wave.timeReference), wave.sampleRate);
    media.startSource = "bwf";
  }
}

}  // namespace

ExportMedia describeMedia(const std::filesystem::path& file, const audio::MeasuredChannels* measured) {
  ExportMedia media;
  media.path = file;
  media.name = u8str(file.filename());

  const media::MediaInfo info = media::MediaProbe::probe(file);
  if (info.status != media::ProbeStatus::ok) {
    media.error = info.error;
    return media;
  }
  media.ok = true;
  media.hasVideo = info.hasVideo();
  media.hasAudio = info.hasAudio();
  for (const media::StreamInfo& stream : info.streams) {
    if (stream.type != media::StreamType::audio) continue;
    ++media.audioStreams;
    media.channels += stream.channels;
    // The first stream that states a rate sets it for the whole file, while channels add up over
    // all audio streams.
    if (media.sampleRate == 0) media.sampleRate = stream.sampleRate;
  }
  if (media.hasAudio) media.audibleChannels = audibleChannels(file, measured, info, media.channels);

  // An unknown length counts as zero, so a file with neither length nor frame count gets a zero
  // duration.
  const double containerSeconds = info.durationUs ? static_cast<double>(*info.durationUs) / 1'000'000.0 : 0.0;
  if (media.hasVideo)
    describeVideo(info, containerSeconds, media);
  else
    describeAudioOnly(file, containerSeconds, media);
  return media;
}

}  // namespace qvl::exporter
