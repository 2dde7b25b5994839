#include "media/mkv/matroska_file.h"

#include <array>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "foundation/byte_order.h"
#include "media/container_format.h"
#include "media/mkv/ebml_source.h"
#include "media/mkv/matroska_ids.h"

namespace qvl::media::mkv {
namespace {

int32_t signed32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool isTopLevel(uint32_t id) {
  switch (id) {
    case ids::kChapters:
    case ids::kSeekHead:
    case ids::kTags:
    case ids::kInfo:
    case ids::kTracks:
    case ids::kAttachments:
    case ids::kCues:
    case ids::kCluster:
      return true;
    default:
      return false;
  }
}

void readInfo(Src& src, const Elem& info, File& file) {
  walkChildren(src, info.start, childEnd(info, file.segmentEnd), [&](const Elem& e) {
    switch (e.id) {
      case ids::kTimecodeScale:
        file.timecodeScale = std::max<uint64_t>(src.unsignedValue(e), 1);
        break;
      case ids::kDuration:
        file.duration = src.floatValue(e);
        break;
      case ids::kDateUtc:
        if (e.size != 8) break;  // only an 8-byte payload is a date
        if (const std::vector<uint8_t> bytes = src.payload(e); bytes.size() == 8) {
          file.dateUTC = static_cast<int64_t>(loadBe64(bytes.data()));
        }
        break;
    }
    return true;
  });
}

void readAudio(Src& src, const Elem& audio, Track& track) {
  track.samplingFrequency = 8000;
  track.channels = 1;
  walkChildren(src, audio.start, childEnd(audio, src.size), [&](const Elem& e) {
    switch (e.id) {
      case ids::kSamplingFrequency:
        track.samplingFrequency = src.floatValue(e);
        break;
      case ids::kChannels:
        track.channels = signed32(src.unsignedValue(e));
        break;
      case ids::kBitDepth:
        track.bitDepth = signed32(src.unsignedValue(e));
        break;
    }
    return true;
  });
}

void readVideo(Src& src, const Elem& video, Track& track) {
  walkChildren(src, video.start, childEnd(video, src.size), [&](const Elem& e) {
    switch (e.id) {
      case ids::kPixelWidth:
        track.pixelWidth = signed32(src.unsignedValue(e));
        break;
      case ids::kPixelHeight:
        track.pixelHeight = signed32(src.unsignedValue(e));
        break;
    }
    return true;
  });
}

Track readTrack(Src& src, const Elem& entry) {
  Track track;
  walkChildren(src, entry.start, childEnd(entry, src.size), [&](const Elem& e) {
    switch (e.id) {
      case ids::kTrackNumber:
        track.number = src.unsignedValue(e);
        break;
      case ids::kTrackType:
        track.type = signed32(src.unsignedValue(e));
        break;
      case ids::kCodecId:
        track.codecId = src.textValue(e);
        break;
      case ids::kCodecPrivate:
        track.codecPrivate = src.payload(e);
        break;
      case ids::kCodecDelay:
        track.codecDelay = src.unsignedValue(e);
        break;
      case ids::kSeekPreRoll:
        track.seekPreRoll = src.unsignedValue(e);
        break;
      case ids::kDefaultDuration:
        track.defaultDuration = src.unsignedValue(e);
        break;
      case ids::kLanguage:
        track.language = src.textValue(e);
        break;
      case ids::kAudio:
        readAudio(src, e, track);
        break;
      case ids::kVideo:
        readVideo(src, e, track);
        break;
    }
    return true;
  });
  return track;
}

void readTracks(Src& src, const Elem& tracks, File& file) {
  walkChildren(src, tracks.start, childEnd(tracks, file.segmentEnd), [&](const Elem& e) {
    if (e.id == ids::kTrackEntry) file.tracks.push_back(readTrack(src, e));
    return true;
  });
}

// Indexes one cluster found at `offset` and gives the position where the top-level walk goes on.
uint64_t indexCluster(Src& src, const Elem& cluster, uint64_t offset, File& file) {
  File::Cluster entry{offset, 0};
  if (!cluster.unknownSize()) {
    // Only up to the Timecode, which comes first in every muxer's output.
    walkChildren(src, cluster.start, childEnd(cluster, file.segmentEnd), [&](const Elem& e) {
      if (e.id != ids::kTimecode) return true;
      entry.timecode = src.unsignedValue(e);
      return false;
    });
    file.clusters.push_back(entry);
    return std::min(cluster.end(), file.segmentEnd);
  }
  // A live stream's cluster ends where the next top-level element begins, whatever that
  // element's own size: recorders write every cluster with the unknown size.
  uint64_t pos = cluster.start;
  while (pos < file.segmentEnd) {
    Elem e;
    if (!src.elem(pos, e)) break;
    if (isTopLevel(e.id)) {
      file.clusters.push_back(entry);
      return pos;
    }
    if (e.unknownSize()) break;
    if (e.id == ids::kTimecode) entry.timecode = src.unsignedValue(e);
    if (e.end() <= pos) break;
    pos = e.end();
  }
  file.clusters.push_back(entry);
  return file.segmentEnd;
}

std::optional<Elem> findSegment(Src& src, const Elem& ebmlHeader) {
  uint64_t pos = ebmlHeader.unknownSize() ? src.size : std::min(ebmlHeader.end(), src.size);
  while (pos < src.size) {
    Elem e;
    if (!src.elem(pos, e)) break;
    if (e.id == ids::kSegment) return e;
    if (e.unknownSize()) break;
    pos = e.end();
  }
  return std::nullopt;
}

void walkSegment(Src& src, const Elem& segment, File& file) {
  uint64_t pos = segment.start;
  while (pos < file.segmentEnd) {
    Elem e;
    if (!src.elem(pos, e)) break;
    uint64_t next = e.unknownSize() ? file.segmentEnd : e.end();
    switch (e.id) {
      case ids::kInfo:
        readInfo(src, e, file);
        break;
      case ids::kTracks:
        readTracks(src, e, file);
        break;
      case ids::kCluster:
        next = indexCluster(src, e, pos, file);
        break;
    }
    if (next <= pos) break;
    pos = next;
  }
}

}  // namespace

bool looksLikeMatroska(const std::filesystem::path& path) { return detectFormat(path) == ContainerFormat::matroska; }

File read(const std::filesystem::path& path) {
  const OpenFile::Result opened = OpenFile::open(path);
  if (!opened.file) {
    File file;
    file.error = "cannot open";
    return file;
  }
  return read(opened.file);
}

File read(const std::shared_ptr<const OpenFile>& opened) {
  File file;
  // Unbuffered, with a small window: the walk jumps from cluster header to cluster header, so
  // what it reads is bounded by the number of clusters, not by the size of the file.
  FileStream in(opened, 0);
  Src src{&in, Src::measure(in), Src::kHeaderWindow};
  Elem header;
  if (!src.elem(0, header) || header.id != ids::kEbml) {
    file.error = "not Matroska";
    return file;
  }
  const std::optional<Elem> segment = findSegment(src, header);
  if (!segment) {
    file.error = "no segment";
    return file;
  }
  file.segmentEnd = childEnd(*segment, src.size);
  walkSegment(src, *segment, file);
  file.ok = !file.tracks.empty();
  if (!file.ok) file.error = "no tracks";
  return file;
}

std::string isoDate(const File& file) {
  if (!file.dateUTC) return {};
  using namespace std::chrono;
  constexpr int64_t kUnixTimeOf2001 = 978307200;
  const sys_seconds time{seconds{*file.dateUTC / 1000000000 + kUnixTimeOf2001}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.000000Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

}  // namespace qvl::media::mkv
