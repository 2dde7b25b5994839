/*
 * Turns an export session into the text of one xmeml sequence, in two stages. The first puts the
 * readable clips of an angle on whole sequence frames and sorts them into devices, opening a
 * further device for a clip that overlaps, then builds a table of links with clip ids and track
 * numbers. The second writes the XML from top to bottom and walks the same devices in the same
 * order, so the numbers in the links match the tracks written. Times stay exact rationals until
 * they are turned into frames or ticks.
 */
#include "exporter/premiere_xml_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "exporter/export_time.h"
#include "exporter/file_url.h"
#include "exporter/lane_finder.h"
#include "exporter/writer_grid.h"
#include "exporter/xml_escape.h"

namespace qvl::exporter {
namespace {

// Common frame lengths are whole numbers of ticks: 1/25 s is 10160640000 and 1001/30000 s is
// 8475667200. Tick values can therefore state a cut exactly where a frame number has to round.
constexpr int64_t kTicksPerSecond = 254016000000;

// A frame rate as xmeml states it: a whole timebase and a flag for the slightly slower NTSC
// variant.
struct XRate {
  int64_t timebase = 0;
  bool ntsc = false;
};

// The nearest whole rate, flagged NTSC when the true rate is more than 0.001 away from it.
// 1001/30000 gives 29.97, so timebase 30 with the flag; 1/25 gives 25 without. The numerator must
// not be zero.
XRate rateOf(Rational frameDuration) {
  const double fps = static_cast<double>(frameDuration.den) / static_cast<double>(frameDuration.num);
  XRate rate;
  rate.timebase = std::llround(fps);
  rate.ntsc = std::abs(fps - static_cast<double>(rate.timebase)) > 0.001;
  return rate;
}

// One frame at the rate as an xmeml reader takes it: an NTSC timebase n is n × 1000/1001 exactly.
// 0/1 for a timebase below 1.
Rational frameDurationOf(XRate rate) {
  if (rate.timebase < 1) return Rational(0, 1);
  return rate.ntsc ? Rational(1001, rate.timebase * 1000) : Rational(1, rate.timebase);
}

// The empty string is argument 0, padded to the width in argument 1 or 2, which is how the
// indentation is made.
void rateXml(std::string& out, XRate rate, int indent) {
  fmt::format_to(std::back_inserter(out),
                 "{0:{1}}<rate>\n{0:{2}}<timebase>{3}</timebase>\n{0:{2}}<ntsc>{4}</ntsc>\n{0:{1}}</rate>\n", "",
                 indent, indent + 2, rate.timebase, rate.ntsc ? "TRUE" : "FALSE");
}

// One clip's place on the timeline. The end and out frames are exclusive, and out - in equals end
// - start. The in frame is inOffset rounded down, so inOffset is kept beside it for the exact tick
// values.
struct Placed {
  const ExportClip* clip;
  int64_t start, end, in, out;  // sequence frames
  Rational inOffset;            // seconds into the source
  int fileNumber;
  std::vector<int> channels;  // 1-based channel of each slot; empty without audio
};

// One set of tracks: at most one video track and as many audio tracks as there are slots. An angle
// with overlapping clips yields several of these. The slot count is that of the clip with the most
// channels, so other clips may leave gaps on the later audio tracks.
struct Device {
  std::string name;
  bool hasVideo = false;
  size_t slots = 0;
  std::vector<Placed> clips;  // timeline order
};

// A reference to one clipitem. Track and clipIndex count from 1; track counts within its media
// type over the whole sequence, clipIndex within that track.
struct Link {
  std::string id;
  std::string_view mediaType;
  size_t track;
  size_t clipIndex;
};

// The source channels to lay out, one per slot. Measured channels {1, 3} give two slots that read
// channels 1 and 3; with no measured channels every channel is used, and a file with sound but a
// channel count of 0 still gets channel 1.
std::vector<int> channelList(const ExportMedia& media) {
  if (!media.hasAudio) return {};
  if (!media.audibleChannels.empty()) return media.audibleChannels;
  std::vector<int> all;
  for (int c = 1; c <= std::max(media.channels, 1); ++c) all.push_back(c);
  return all;
}

// C++ division truncates toward zero, so a negative quotient with a remainder needs one less: -1 /
// 25 is 0, but the floor is -1 and floorMod gives 24. The divisor must be positive.
int64_t floorDivInt(int64_t a, int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDivInt(a, b) * b; }

// hh:mm:ss:ff of a frame count, two digits at least, hours wrapping at a day.
std::string timecodeText(int64_t frame, int64_t timebase) {
  const int64_t tb = std::max<int64_t>(timebase, 1);  // a frame of 2 s or more rounds to timebase 0
  // Flooring makes a negative count run back from midnight: frame -1 at timebase 25 is second -1
  // and frame 24, written 23:59:59:24.
  const int64_t total = floorDivInt(frame, tb);
  return fmt::format("{:02}:{:02}:{:02}:{:02}", floorMod(floorDivInt(total, 3600), 24),
                     floorMod(floorDivInt(total, 60), 60), floorMod(total, 60), floorMod(frame, tb));
}

// Holds the state of one export. Placement fills devices_, files_ and duration_, makeLinks derives
// links_ from the devices, and the write methods append to result_.xml.
class Writer {
 public:
  explicit Writer(const ExportSession& session)
      : session_(session), grid_(gridOf(session)), rate_(rateOf(grid_.frameDuration)) {}

  // The order matters: links need the final devices, the reservation needs the links, and the head
  // states the duration that placement found. The result is moved out at the end, so a Writer
  // serves for one run.
  PremiereXmlResult run() {
    const std::optional<double> earliest = earliestReadablePosition(session_);
    const Rational t = toRational(earliest.value_or(0.0), grid_.sampleRate);
    // The origin is rounded down to a whole frame, so the earliest clip starts less than a frame
    // after it. At 25 fps an earliest position of 10.05 s is 251.25 frames, which puts the origin
    // at frame 251, or 10.04 s.
    origin_ = times(floorDiv(t, grid_.frameDuration), grid_.frameDuration);
    for (const ExportAngle& angle : session_.angles) placeAngle(angle);
    makeLinks();
    reserveDocument();
    writeHead();
    // The first clipitem of a file describes it in full: video tracks come before audio tracks
    // and a clip's first channel slot before its others, so that is the first in the document.
    fileWritten_.assign(static_cast<size_t>(files_) + 1, false);
    writeVideoTracks();
    writeOutputs();
    writeAudioTracks();
    // Closes the audio element opened by writeOutputs and the media, sequence and xmeml elements
    // opened by writeHead.
    result_.xml += "      </audio>\n    </media>\n  </sequence>\n</xmeml>\n";
    return std::move(result_);
  }

 private:
  // Whole sequence frames that fit in r seconds, rounded down.
  int64_t frames(Rational r) const { return floorDiv(r, grid_.frameDuration); }

  // A clip that overlaps one placed before it goes to the first further track set of its device
  // that is free there, as the FCPXML writer moves it to another angle: no clip is lost.
  void placeAngle(const ExportAngle& angle) {
    const std::vector<const ExportClip*> clips = readableByPosition(angle, result_.warnings, result_.skipped);
    const Rational fd = grid_.frameDuration;
    std::vector<Device> lanes(1);
    lanes[0].name = angle.name;
    LaneFinder finder(clips.size() + 1);  // each clip opens at most one lane
    for (const ExportClip* clip : clips) {
      const ExportMedia& media = clip->media;
      // A clip without a usable sample rate has its position converted at the session's rate.
      const int rate = media.sampleRate >= 1 ? media.sampleRate : grid_.sampleRate;
      const Rational rel = toRational(clip->position, rate) - origin_;
      int64_t start = 0;
      Rational inOffset{0, 1};
      // Picture can't be cut between frames, so a clip with video moves to the nearest sequence
      // frame. A start before the origin is held at 0 and the same number of frames is cut from
      // the head of the source.
      if (media.hasVideo) {
        const int64_t s = floorDiv(rel + fd / Rational(2, 1), fd);
        start = std::max<int64_t>(s, 0);
        if (s < 0) inOffset = Rational(0, 1) - times(s, fd);
      } else {
        // Audio-only clips keep their exact sync: they start at the next frame boundary and the
        // source is cut by the gap. At 25 fps a clip at 0.05 s is 1.25 frames in, so it starts at
        // frame 2 (0.08 s) with 0.03 s trimmed.
        const int64_t s = ceilDiv(rel, fd);
        start = std::max<int64_t>(s, 0);
        inOffset = times(start, fd) - rel;  // the sound before the frame boundary is trimmed
      }
      // Counts whole frames of what is left after the trim. A clip with none is dropped here,
      // before a lane is chosen, so it takes up neither a lane nor a file number.
      const int64_t n = frames(media.duration - inOffset);
      if (n <= 0) {
        ++result_.skipped;
        result_.warnings.push_back(media.name + ": shorter than one frame after alignment");
        continue;
      }
      const size_t index =
          laneFor(lanes, lanes[0].clips.empty(), finder, Rational(start, 1), media.name, result_.warnings);
      // The file number comes from the incremented counter, so ids run from 1 and entry 0 of
      // fileWritten_ stays unused.
      Placed placed{clip, start, start + n, frames(inOffset), 0, inOffset, ++files_, channelList(media)};
      placed.out = placed.in + n;
      // Marks the lane as taken up to this clip's end, which the search for the next clip relies
      // on.
      finder.setEnd(index, Rational(placed.end, 1));
      ++result_.clips;
      // The reference is taken after laneFor, which may add a lane and so move the vector's
      // elements. The clip's channels and end are read before the move into the device leaves its
      // channel list empty.
      Device& device = lanes[index];
      device.hasVideo = device.hasVideo || media.hasVideo;
      device.slots = std::max(device.slots, placed.channels.size());
      duration_ = std::max(duration_, placed.end);
      device.clips.push_back(std::move(placed));
    }
    // The first lane exists from the start, so it is still empty when no clip of the angle could
    // be placed; no tracks are written for it.
    for (Device& lane : lanes)
      if (!lane.clips.empty()) devices_.push_back(std::move(lane));
  }

  // Every clipitem of a clip lists the links of all its clipitems, its own included.
  void makeLinks() {
    // These counters must advance just as the write methods emit tracks: one video track per
    // device that has video, one audio track per slot. If device 0 has video and two slots, the
    // first slot of device 1 is audio track 3.
    size_t videoTrack = 0;
    size_t audioTracksBefore = 0;
    links_.resize(devices_.size());
    for (size_t d = 0; d < devices_.size(); ++d) {
      const Device& device = devices_[d];
      if (device.hasVideo) ++videoTrack;
      links_[d].resize(device.clips.size());
      size_t videoIndex = 0;
      // Clips are counted per track, so a clip that lacks a slot does not advance that slot's
      // count. After a mono clip, a stereo clip has clipindex 2 on the first track but 1 on the
      // second.
      std::vector<size_t> audioIndex(device.slots, 0);
      for (size_t j = 0; j < device.clips.size(); ++j) {
        const Placed& placed = device.clips[j];
        // The video link goes first and the audio links follow in slot order; both track writers
        // find a clipitem's id by this position.
        std::vector<Link>& links = links_[d][j];
        if (placed.clip->media.hasVideo)
          links.push_back({fmt::format("clip-d{}-v-{}", d, j), "video", videoTrack, ++videoIndex});
        for (size_t k = 0; k < placed.channels.size(); ++k)
          links.push_back(
              {fmt::format("clip-d{}-a{}-{}", d, k, j), "audio", audioTracksBefore + 1 + k, ++audioIndex[k]});
      }
      audioTracksBefore += device.slots;
    }
  }

  void writeVideoTracks() {
    for (size_t d = 0; d < devices_.size(); ++d) {
      const Device& device = devices_[d];
      // A device without video gets no track at all, in step with the video track count in
      // makeLinks.
      if (!device.hasVideo) continue;
      result_.xml += "        <track>\n";
      for (size_t j = 0; j < device.clips.size(); ++j)
        if (device.clips[j].clip->media.hasVideo)
          clipitem(result_.xml, device.clips[j], links_[d][j].front().id, "video", 1, links_[d][j]);
      result_.xml += "        </track>\n";
    }
  }

  void writeAudioTracks() {
    for (size_t d = 0; d < devices_.size(); ++d) {
      const Device& device = devices_[d];
      for (size_t k = 0; k < device.slots; ++k) {
        result_.xml +=
            "        <track currentExplodedTrackIndex=\"0\" totalExplodedTrackCount=\"1\" "
            "premiereTrackType=\"Mono\">\n";
        for (size_t j = 0; j < device.clips.size(); ++j) {
          const Placed& placed = device.clips[j];
          // The clip has no channel for this slot and leaves a gap on the track.
          if (k >= placed.channels.size()) continue;
          const std::vector<Link>& links = links_[d][j];
          // Index of this clipitem's own link: slot k sits at k, or at k + 1 when a video link
          // comes before it.
          const size_t own = (placed.clip->media.hasVideo ? 1 : 0) + k;
          // The source track is the channel number in the file, not the slot: with channels {1, 3}
          // slot 1 reads track 3.
          clipitem(result_.xml, placed, links[own].id, "audio", placed.channels[k], links);
        }
        result_.xml += "        </track>\n";
      }
    }
  }

  // Writes one clipitem. Start, end, in, out and duration all count sequence frames, even when the
  // file has another frame rate.
  void clipitem(std::string& buffer, const Placed& placed, const std::string& id, std::string_view mediaType,
                int sourceTrack, const std::vector<Link>& links) {
    auto out = std::back_inserter(buffer);
    const ExportMedia& media = placed.clip->media;
    // Escaped once here and handed on to fileElement, which must not escape it again.
    const std::string name = escapeXml(media.name);
    fmt::format_to(out,
                   "          <clipitem id=\"{}\"{}>\n"
                   "            <masterclipid>master-file-{}</masterclipid>\n"
                   "            <name>{}</name>\n"
                   "            <enabled>TRUE</enabled>\n"
                   "            <duration>{}</duration>\n",
                   id, mediaType == "audio" ? " premiereChannelType=\"mono\"" : "", placed.fileNumber, name,
                   frames(media.duration));
    rateXml(buffer, rate_, 12);
    // The exact end of the cut is the exact start plus the whole frames used. With 0.03 s trimmed
    // at 25 fps, the in frame is 0 while pproTicksIn is 7620480000, so the ticks carry what the
    // frame number drops.
    const Rational outOffset = placed.inOffset + times(placed.out - placed.in, grid_.frameDuration);
    fmt::format_to(out,
                   "            <start>{}</start>\n"
                   "            <end>{}</end>\n"
                   "            <in>{}</in>\n"
                   "            <out>{}</out>\n"
                   "            <pproTicksIn>{}</pproTicksIn>\n"
                   "            <pproTicksOut>{}</pproTicksOut>\n",
                   placed.start, placed.end, placed.in, placed.out, floorDiv(placed.inOffset, kTickLength),
                   floorDiv(outOffset, kTickLength));
    // The full file element goes out once per file number; later clipitems of the same clip refer
    // to it by id.
    if (!fileWritten_[placed.fileNumber]) {
      fileElement(buffer, placed, name);
      fileWritten_[placed.fileNumber] = true;
    } else {
      fmt::format_to(out, "            <file id=\"file-{}\"/>\n", placed.fileNumber);
    }
    fmt::format_to(out,
                   "            <sourcetrack>\n"
                   "              <mediatype>{}</mediatype>\n"
                   "              <trackindex>{}</trackindex>\n"
                   "            </sourcetrack>\n",
                   mediaType, sourceTrack);
    for (const Link& link : links) {
      fmt::format_to(out,
                     "            <link>\n"
                     "              <linkclipref>{}</linkclipref>\n"
                     "              <mediatype>{}</mediatype>\n"
                     "              <trackindex>{}</trackindex>\n"
                     "              <clipindex>{}</clipindex>\n",
                     link.id, link.mediaType, link.track, link.clipIndex);
      if (link.mediaType == "audio") buffer += "              <groupindex>1</groupindex>\n";
      buffer += "            </link>\n";
    }
    const ExportClip& clip = *placed.clip;
    // The marker sits at the clip's first used source frame, and an out of -1 makes it a point
    // without length.
    if (!clip.marker.empty())
      fmt::format_to(out,
                     "            <marker>\n"
                     "              <name>{}</name>\n"
                     "              <in>{}</in>\n"
                     "              <out>-1</out>\n"
                     "            </marker>\n",
                     escapeXml(clip.marker), placed.in);
    // The label colour sets unsynchronised clips apart on the timeline.
    if (clip.unsynced) buffer += "            <labels>\n              <label2>Rose</label2>\n            </labels>\n";
    if (!clip.note.empty())
      fmt::format_to(out,
                     "            <logginginfo>\n"
                     "              <lognote>{}</lognote>\n"
                     "            </logginginfo>\n",
                     escapeXml(clip.note));
    buffer += "          </clipitem>\n";
  }

  // Describes the source file at its own frame rate when it has a valid one, otherwise at the
  // sequence's, as for audio-only files.
  void fileElement(std::string& buffer, const Placed& placed, const std::string& name) {
    auto out = std::back_inserter(buffer);
    const ExportMedia& media = placed.clip->media;
    const bool ownGrid = media.hasVideo && media.frameDuration.num > 0 && media.frameDuration.den > 0;
    const Rational ffd = ownGrid ? media.frameDuration : grid_.frameDuration;
    const XRate rate = ownGrid ? rateOf(ffd) : rate_;
    // The source start in frames of the rate the file states, which a file's own grid may only
    // round (100/2997 for 29.97, or an average over a file with a frame missing).
    const Rational stated = frameDurationOf(rate);
    // A rate that rounds to timebase 0 has no stated frame length, so the file's own is used and
    // the division below keeps a positive divisor.
    const Rational tcd = stated.num > 0 ? stated : ffd;
    // Rounded to the nearest frame. A start of 36036 s at NTSC 30 is frame 1080000, or
    // 10:00:00:00; counted in frames of 100/2997 s it would be 1079999, or 09:59:59:29.
    const int64_t t = floorDiv(media.start + tcd / Rational(2, 1), tcd);
    const std::string url = fileUrl(media.path);
    fmt::format_to(out,
                   "            <file id=\"file-{}\">\n"
                   "              <name>{}</name>\n"
                   "              <pathurl>{}</pathurl>\n",
                   placed.fileNumber, name,
                   escapeXml("file://localhost" + url.substr(std::string_view("file://").size())));
    rateXml(buffer, rate, 14);
    // The length counts frames on the file's own grid, while the timecode counts at the stated
    // rate. NDF matches timecodeText, which skips no frame numbers.
    fmt::format_to(out,
                   "              <duration>{}</duration>\n"
                   "              <timecode>\n"
                   "                <string>{}</string>\n"
                   "                <displayformat>NDF</displayformat>\n"
                   "                <frame>{}</frame>\n",
                   floorDiv(media.duration, ffd), timecodeText(t, rate.timebase), t);
    rateXml(buffer, rate, 16);
    buffer += "              </timecode>\n              <media>\n";
    if (media.hasVideo) {
      buffer += "                <video>\n                  <samplecharacteristics>\n";
      rateXml(buffer, rate, 20);
      fmt::format_to(out,
                     "                    <width>{}</width>\n"
                     "                    <height>{}</height>\n"
                     "                    <anamorphic>FALSE</anamorphic>\n"
                     "                    <pixelaspectratio>square</pixelaspectratio>\n"
                     "                    <fielddominance>none</fielddominance>\n"
                     "                  </samplecharacteristics>\n"
                     "                </video>\n",
                     media.width, media.height);
    }
    // The channel count covers the whole file, including channels that got no slot, because
    // sourcetrack numbers refer to the file's channels.
    if (media.hasAudio)
      fmt::format_to(out,
                     "                <audio>\n"
                     "                  <samplecharacteristics>\n"
                     "                    <depth>16</depth>\n"
                     "                    <samplerate>{}</samplerate>\n"
                     "                  </samplecharacteristics>\n"
                     "                  <channelcount>{}</channelcount>\n"
                     "                </audio>\n",
                     media.sampleRate, std::max(media.channels, 1));
    buffer += "              </media>\n            </file>\n";
  }

  // Room for the whole document at once: a long session's text is then written once into memory
  // touched once, never copied as it grows (an estimate on the high side costs only address space).
  void reserveDocument() {
    // Each clipitem repeats all links of its clip, so the link text grows with the square of their
    // number. A clip with video and two channels has 3 links: 1600 + 3 * (1400 + 3 * 250) = 8050
    // bytes.
    constexpr size_t kClipitemBytes = 1400, kLinkBytes = 250, kFileBytes = 1600;
    size_t bytes = 4096;
    for (const auto& device : links_)
      for (const std::vector<Link>& links : device)
        bytes += kFileBytes + links.size() * (kClipitemBytes + links.size() * kLinkBytes);
    result_.xml.reserve(bytes);
  }

  // The lines before the video tracks, which go straight into the document.
  void writeHead() {
    // Leaves the sequence, media and video elements open for the tracks that follow.
    std::string& xml = result_.xml;
    auto out = std::back_inserter(xml);
    fmt::format_to(out,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE xmeml>\n"
                   "<xmeml version=\"4\">\n"
                   "  <sequence id=\"sequence-1\">\n"
                   "    <name>{}</name>\n"
                   "    <duration>{}</duration>\n",
                   escapeXml(session_.name), duration_);
    rateXml(xml, rate_, 4);
    xml += "    <media>\n      <video>\n        <format>\n          <samplecharacteristics>\n";
    rateXml(xml, rate_, 12);
    fmt::format_to(out,
                   "            <width>{}</width>\n"
                   "            <height>{}</height>\n"
                   "            <anamorphic>FALSE</anamorphic>\n"
                   "            <pixelaspectratio>square</pixelaspectratio>\n"
                   "            <fielddominance>none</fielddominance>\n"
                   "          </samplecharacteristics>\n"
                   "        </format>\n",
                   session_.width, session_.height);
  }

  // The lines between the video and the audio tracks.
  void writeOutputs() {
    std::string& xml = result_.xml;
    auto out = std::back_inserter(xml);
    fmt::format_to(out,
                   "      </video>\n"
                   "      <audio>\n"
                   "        <numOutputChannels>2</numOutputChannels>\n"
                   "        <format>\n"
                   "          <samplecharacteristics>\n"
                   "            <depth>16</depth>\n"
                   "            <samplerate>{}</samplerate>\n"
                   "          </samplecharacteristics>\n"
                   "        </format>\n"
                   "        <outputs>\n",
                   session_.sampleRate);
    // Two mono output groups, numbered 1 and 2, to match the numOutputChannels above.
    for (int output = 1; output <= 2; ++output)
      fmt::format_to(out,
                     "          <group>\n"
                     "            <index>{0}</index>\n"
                     "            <numchannels>1</numchannels>\n"
                     "            <downmix>0</downmix>\n"
                     "            <channel>\n"
                     "              <index>{0}</index>\n"
                     "            </channel>\n"
                     "          </group>\n",
                     output);
    xml += "        </outputs>\n";
  }

  // Dividing seconds by this length and rounding down gives a tick count.
  static inline const Rational kTickLength{1, kTicksPerSecond};

  const ExportSession& session_;
  // Must stay declared before rate_: members are initialised in declaration order and rate_ is
  // computed from the grid.
  const WriterGrid grid_;
  const XRate rate_;
  PremiereXmlResult result_;
  // Timeline zero in seconds, a whole number of sequence frames.
  Rational origin_{0, 1};
  int files_ = 0;  // file ids handed out, one per placed clip
  // The largest clip end so far, in sequence frames.
  int64_t duration_ = 0;
  std::vector<Device> devices_;
  std::vector<bool> fileWritten_;                      // by file number
  std::vector<std::vector<std::vector<Link>>> links_;  // by device, then placed clip
};

}  // namespace

PremiereXmlResult writePremiereXml(const ExportSession& session) { return Writer(session).run(); }

}  // namespace qvl::exporter
