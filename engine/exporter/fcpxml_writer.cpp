/*
 * Turns an export session into one XML text by placing all clips on a frame grid first and writing
 * them afterwards. A Writer fixes the origin, registers the session's format, then puts each
 * angle's clips on lanes, which also registers the assets and formats they refer to. Formats,
 * assets and angle bodies gather in separate strings, since they are met in mixed order but
 * written in blocks. Lanes that hold clips collect in kept_, whose order gives the angle numbers
 * the project's sources use.
 */
#include "exporter/fcpxml_writer.h"

#include <algorithm>
#include <compare>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "exporter/export_time.h"
#include "exporter/file_url.h"
#include "exporter/lane_finder.h"
#include "exporter/writer_grid.h"
#include "exporter/xml_escape.h"
#include "foundation/utf8_path.h"

namespace qvl::exporter {
namespace {

struct Item {
  Rational offset;    // timeline position, on the frame grid
  Rational start;     // in-point in the file's source time
  Rational duration;  // whole frames
  std::string ref;
  std::string name;
  bool unsynced = false;
  std::string marker;
};

// One lane of non-overlapping clips: one mc-angle.
struct Angle {
  std::string name;
  std::vector<Item> items;
  Rational end{0, 1};
  // Set once a clip with picture lands here and never cleared; writeProject picks its picture and
  // sound lanes by it.
  bool hasVideo = false;
};

struct FormatName {
  double rate;
  std::string_view suffix;
};
constexpr FormatName kRates[] = {{23.976, "2398"}, {24, "24"}, {25, "25"},      {29.97, "2997"},
                                 {30, "30"},       {50, "50"}, {59.94, "5994"}, {60, "60"}};

struct FormatSize {
  int width;
  int height;
  std::string_view prefix;
};
constexpr FormatSize kSizes[] = {{1920, 1080, "FFVideoFormat1080p"},
                                 {1280, 720, "FFVideoFormat720p"},
                                 {3840, 2160, "FFVideoFormat3840x2160p"},
                                 {4096, 2160, "FFVideoFormat4096x2160p"}};

// Builds a preset name from rate and size, or gives empty text when either has no row. For
// 1001/24000 at 1920x1080 the rate is about 23.976, so the result is FFVideoFormat1080p2398.
std::string formatName(Rational frameDuration, int width, int height) {
  if (frameDuration.num <= 0 || frameDuration.den <= 0) return {};
  const double fps = static_cast<double>(frameDuration.den) / static_cast<double>(frameDuration.num);
  const auto rate = std::find_if(std::begin(kRates), std::end(kRates),
                                 [&](const FormatName& row) { return std::abs(fps - row.rate) < 0.01; });
  if (rate == std::end(kRates)) return {};
  for (const FormatSize& size : kSizes)
    if (size.width == width && size.height == height) return fmt::format("{}{}", size.prefix, rate->suffix);
  return {};
}

class Writer {
 public:
  Writer(const ExportSession& session, const FcpxmlOptions& options)
      : session_(session), options_(options), grid_(gridOf(session)) {}

  FcpxmlResult run() {
    findOrigin();
    // Registered before any clip is placed, so the session's format takes r1 and files with the
    // same frame duration and size share it.
    sessionFormat_ = registerFormat(grid_.frameDuration, session_.width, session_.height);
    for (const ExportAngle& angle : session_.angles) placeAngle(angle);
    Rational total{0, 1};
    for (const Angle& lane : kept_) total = std::max(total, lane.end);
    result_.duration = total;
    writeAngleBodies();
    const std::string multicam = newId();
    writeDocument(multicam, total);
    // A member is not moved implicitly on return; the explicit move spares a copy of the whole XML
    // and leaves this Writer spent, so run is good for one call.
    return std::move(result_);
  }

 private:
  std::string newId() { return fmt::format("r{}", counter_++); }

  // Rounds the earliest position down to a whole frame: at 25 frames per second 10.03 s is frame
  // 250.75, which gives an origin of 10 s. With no readable clip the origin is zero and the
  // document is still written.
  void findOrigin() {
    const std::optional<double> earliest = earliestReadablePosition(session_);
    if (!earliest) result_.warnings.emplace_back("no clips to export");
    const Rational v = toRational(earliest ? *earliest : 0.0, grid_.sampleRate);
    origin_ = times(floorDiv(v, grid_.frameDuration), grid_.frameDuration);
  }

  // Writes the format's element at the first request and afterwards returns the same id. Without a
  // preset name the attribute is left out and the numbers alone describe the format.
  std::string registerFormat(Rational frameDuration, int width, int height) {
    const std::string key = fmt::format("{}/{}x{}x{}", frameDuration.num, frameDuration.den, width, height);
    if (const auto known = formats_.find(key); known != formats_.end()) return known->second;
    std::string id = newId();
    const std::string name = formatName(frameDuration, width, height);
    const std::string namePart = name.empty() ? std::string() : fmt::format(" name=\"{}\"", name);
    fmt::format_to(std::back_inserter(formatLines_),
                   "    <format id=\"{}\"{} frameDuration=\"{}\" width=\"{}\" height=\"{}\"/>\n", id, namePart,
                   fcpTime(frameDuration), width, height);
    formats_.emplace(key, id);
    return id;
  }

  // Later clips of the same path reuse the id, so the description met first is the one written.
  std::string assetOf(const ExportMedia& media) {
    const std::string key = u8str(media.path);
    if (const auto known = assets_.find(key); known != assets_.end()) return known->second;
    // The asset takes its number before its format does: a first video file that differs from the
    // session's format becomes r2 and its format r3.
    std::string id = newId();
    std::string attributes = fmt::format(
        "id=\"{}\" name=\"{}\" start=\"{}\" duration=\"{}\" hasVideo=\"{}\" hasAudio=\"{}\"", id, escapeXml(media.name),
        fcpTime(media.start), fcpTime(media.duration), media.hasVideo ? 1 : 0, media.hasAudio ? 1 : 0);
    if (media.hasVideo)
      fmt::format_to(std::back_inserter(attributes), " format=\"{}\" videoSources=\"1\"",
                     registerFormat(media.frameDuration, media.width, media.height));
    if (media.hasAudio)
      fmt::format_to(std::back_inserter(attributes), " audioSources=\"{}\" audioChannels=\"{}\" audioRate=\"{}\"",
                     std::max(media.audioStreams, 1), media.channels, media.sampleRate);
    fmt::format_to(std::back_inserter(assetBlocks_),
                   "    <asset {}>\n"
                   "      <media-rep kind=\"original-media\" src=\"{}\"/>\n"
                   "    </asset>\n",
                   attributes, escapeXml(fileUrl(media.path)));
    assets_.emplace(key, id);
    return id;
  }

  void placeAngle(const ExportAngle& angle) {
    const std::vector<const ExportClip*> clips = readableByPosition(angle, result_.warnings, result_.skipped);
    std::vector<Angle> lanes(1);
    lanes[0].name = angle.name;
    LaneFinder finder(clips.size() + 1);  // each clip opens at most one lane
    const Rational fd = grid_.frameDuration;
    for (const ExportClip* clip : clips) {
      const ExportMedia& media = clip->media;
      const int rate = media.sampleRate > 0 ? media.sampleRate : grid_.sampleRate;
      const Rational p = toRational(clip->position, rate) - origin_;
      std::string ref = assetOf(media);

      Rational offset, trim;
      // Picture snaps to the nearest frame, halves upward, and its in-point stays put, so its own
      // sound shifts with it. At 1/25 s a start at 0.05 s gives floor(1.25 + 0.5) = 1, an offset
      // of 0.04 s. A frame number below zero is clamped, and the frames cut off go into trim.
      if (media.hasVideo) {
        const int64_t k = floorDiv(p + fd / Rational(2, 1), fd);
        offset = times(std::max<int64_t>(k, 0), fd);
        trim = k < 0 ? Rational(0, 1) - times(k, fd) : Rational(0, 1);
      } else {
        // Sound alone rounds up, so trim is never negative and the in-point cannot fall before the
        // file begins. A start at 0.05 s goes to frame 2, 0.08 s, and 0.03 s of source is trimmed.
        const int64_t k = ceilDiv(p, fd);
        offset = times(std::max<int64_t>(k, 0), fd);
        trim = offset - p;  // the in-point moves as far as the clip did: its sound keeps its place
      }
      // Whole frames left after the trim, the partial last one dropped: 1 s of sound less 0.03 s
      // is 24.25 frames at 1/25 s, so 24 are kept.
      const int64_t n = floorDiv(media.duration - trim, fd);
      if (n <= 0) {
        ++result_.skipped;
        result_.warnings.push_back(media.name + ": shorter than one frame after alignment");
        continue;
      }
      Item item{offset, media.start + trim, times(n, fd), std::move(ref), media.name, clip->unsynced, clip->marker};

      // An empty first lane is passed on explicitly because the finder has no end for it yet and
      // would report no free lane. The pointer is taken after this call, which may grow the vector
      // and move its elements.
      const size_t index = laneFor(lanes, lanes[0].items.empty(), finder, offset, media.name, result_.warnings);
      Angle* const lane = &lanes[index];
      lane->end = item.offset + item.duration;
      finder.setEnd(index, lane->end);
      lane->hasVideo = lane->hasVideo || media.hasVideo;
      lane->items.push_back(std::move(item));
      ++result_.clips;
    }
    for (Angle& lane : lanes)
      if (!lane.items.empty()) kept_.push_back(std::move(lane));
  }

  // Within a lane each clip starts at or after the end of the one before, which lets a single
  // cursor find the gaps. A lane whose first clip starts at 2 s opens with a 2 s gap.
  void writeAngleBodies() {
    auto out = std::back_inserter(angleBodies_);
    const std::string frame = fcpTime(grid_.frameDuration);
    for (size_t number = 1; number <= kept_.size(); ++number) {
      const Angle& lane = kept_[number - 1];
      fmt::format_to(out, "        <mc-angle name=\"{}\" angleID=\"{}\">\n", escapeXml(lane.name), number);
      Rational cursor{0, 1};
      for (const Item& item : lane.items) {
        if (cursor < item.offset)
          fmt::format_to(out, "          <gap name=\"Gap\" offset=\"{}\" start=\"3600s\" duration=\"{}\"/>\n",
                         fcpTime(cursor), fcpTime(item.offset - cursor));
        fmt::format_to(out, "          <asset-clip ref=\"{}\" name=\"{}\" offset=\"{}\" start=\"{}\" duration=\"{}\"",
                       item.ref, escapeXml(item.name), fcpTime(item.offset), fcpTime(item.start),
                       fcpTime(item.duration));
        // The start tag is still open here, and each branch closes it. The keyword spans the whole
        // clip and wins over a marker, which is then not written; a marker lasts one frame at the
        // in-point.
        if (item.unsynced) {
          fmt::format_to(out,
                         ">\n            <keyword start=\"{}\" duration=\"{}\" value=\"{}\"/>\n"
                         "          </asset-clip>\n",
                         fcpTime(item.start), fcpTime(item.duration), escapeXml(options_.unsyncedKeyword));
        } else if (!item.marker.empty()) {
          fmt::format_to(out,
                         ">\n            <marker start=\"{}\" duration=\"{}\" value=\"{}\"/>\n"
                         "          </asset-clip>\n",
                         fcpTime(item.start), frame, escapeXml(item.marker));
        } else {
          angleBodies_ += "/>\n";
        }
        cursor = item.offset + item.duration;
      }
      angleBodies_ += "        </mc-angle>\n";
    }
  }

  void writeDocument(const std::string& multicam, Rational total) {
    std::string& xml = result_.xml;
    xml.reserve(formatLines_.size() + assetBlocks_.size() + angleBodies_.size() + 2048);
    auto out = std::back_inserter(xml);
    // Escaped once here and handed to writeProject in this form; escaping it again there would
    // garble names that contain an ampersand.
    const std::string name = escapeXml(session_.name);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n  <resources>\n";
    xml += formatLines_;
    xml += assetBlocks_;
    fmt::format_to(out,
                   "    <media id=\"{}\" name=\"{}\">\n"
                   "      <multicam format=\"{}\" tcStart=\"0s\" tcFormat=\"NDF\">\n",
                   multicam, name, sessionFormat_);
    xml += angleBodies_;
    xml += "      </multicam>\n    </media>\n  </resources>\n";
    fmt::format_to(out,
                   "  <library>\n"
                   "    <event name=\"{}\">\n"
                   "      <mc-clip ref=\"{}\" offset=\"0s\" name=\"{}\" duration=\"{}\"/>\n",
                   escapeXml(options_.eventName), multicam, name, fcpTime(total));
    if (options_.makeProject && !kept_.empty()) writeProject(multicam, name, total);
    xml += "    </event>\n  </library>\n</fcpxml>\n";
  }

  void writeProject(const std::string& multicam, const std::string& name, Rational total) {
    std::string& xml = result_.xml;
    auto out = std::back_inserter(xml);
    const std::string& projectName = options_.projectName.empty() ? session_.name : options_.projectName;
    fmt::format_to(out,
                   "      <project name=\"{}\">\n"
                   "        <sequence format=\"{}\" duration=\"{}\" tcStart=\"0s\" tcFormat=\"NDF\" "
                   "audioLayout=\"stereo\" audioRate=\"48k\">\n"
                   "          <spine>\n"
                   "            <mc-clip ref=\"{}\" offset=\"0s\" name=\"{}\" duration=\"{}\">\n",
                   escapeXml(projectName), sessionFormat_, fcpTime(total), multicam, name, fcpTime(total));
    // Picture from the first lane with video, sound from the first lane without.
    const auto videoLane = std::find_if(kept_.begin(), kept_.end(), [](const Angle& l) { return l.hasVideo; });
    const auto audioLane = std::find_if(kept_.begin(), kept_.end(), [](const Angle& l) { return !l.hasVideo; });
    // Positions in kept_ plus one equal the angleID values from writeAngleBodies. With no picture
    // anywhere both numbers are 1, and with picture in every lane sound follows the video angle;
    // either way one source serves both. A camera lane followed by a recorder lane gives video 1
    // and audio 2.
    const size_t video = videoLane == kept_.end() ? 1 : static_cast<size_t>(videoLane - kept_.begin()) + 1;
    const size_t audio = audioLane == kept_.end() ? video : static_cast<size_t>(audioLane - kept_.begin()) + 1;
    if (video == audio) {
      fmt::format_to(out, "              <mc-source angleID=\"{}\" srcEnable=\"all\"/>\n", video);
    } else {
      fmt::format_to(out, "              <mc-source angleID=\"{}\" srcEnable=\"video\"/>\n", video);
      fmt::format_to(out, "              <mc-source angleID=\"{}\" srcEnable=\"audio\"/>\n", audio);
    }
    xml += "            </mc-clip>\n          </spine>\n        </sequence>\n      </project>\n";
  }

  // References, not copies: the session and options must outlive the Writer.
  const ExportSession& session_;
  const FcpxmlOptions& options_;
  const WriterGrid grid_;
  FcpxmlResult result_;
  Rational origin_{0, 1};
  int counter_ = 1;
  std::string sessionFormat_;
  std::map<std::string, std::string> formats_;  // key -> id
  std::map<std::string, std::string> assets_;   // path text -> id
  std::string formatLines_;
  std::string assetBlocks_;
  std::string angleBodies_;
  std::vector<Angle> kept_;
};

}  // namespace

FcpxmlResult writeFcpxml(const ExportSession& session, const FcpxmlOptions& options) {
  return Writer(session, options).run();
}

}  // namespace qvl::exporter
