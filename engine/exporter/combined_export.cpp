#include "exporter/combined_export.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "exporter/camera_clock_cache.h"
#include "exporter/camera_file_ranges.h"
#include "exporter/park.h"
#include "exporter/placed_clip.h"
#include "exporter/recorder_angles.h"
#include "exporter/run_alignment.h"
#include "foundation/file_stamp.h"
#include "foundation/utf8_path.h"

namespace qvl::session {
namespace {

constexpr double kRecordingTimeBound = 129600.0;  // 36 hours: farther origins are not one shoot
constexpr double kFileOrderGap = 60.0;            // seconds between takes laid out by file order
constexpr double kParkGap = 10.0;                 // after the last synchronised clip
constexpr double kParkSpacing = 1.0;              // between parked clips

constexpr const char* kBeforeByFileOrder =
    "before the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
    "time)";
constexpr const char* kAfterByFileOrder =
    "after the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
    "time)";
constexpr const char* kAfterUndecided =
    "after the other takes: no shared clip and no usable clock (check the order by hand)";

struct Alignment {
  double offset = 0;  // added to the run's device positions
  bool aligned = false;
  std::string how;
};

// The offset of a run on an aligned reference run, with the words that say how it was found.
struct Link {
  double offset = 0;
  std::string how;
};

// The smallest interval holding everything added; empty until something is.
struct Extent {
  double start = std::numeric_limits<double>::infinity();
  double end = -std::numeric_limits<double>::infinity();

  bool empty() const { return start > end; }
  void add(double from, double to) {
    start = std::min(start, from);
    end = std::max(end, to);
  }
};

enum class FileOrder { before, after, undecided };

// Why a clip is parked, in the user's words.
std::string parkReason(const ClipRun& clip) {
  if (clip.noAudio) return "нет звука";
  if (clip.placement.decision == sync::PlacementDecision::notFound || !clip.placement.devicePosition)
    return "не найден на записи рекордера";
  return "низкая уверенность";
}

std::string parkReason(const SessionResult::Skipped& skipped) {
  return skipped.noAudio ? "нет звука" : "звук не прочитан";
}

// The timed recorder files and the placed clips of a run, on its own device timeline.
Extent extentOf(const SessionResult& run) {
  Extent extent;
  for (const ReferenceFile& file : run.references)
    if (file.start) extent.add(*file.start, *file.start + file.duration);
  for (const ClipRun& clip : run.clips)
    if (placedForExport(clip))
      extent.add(*clip.placement.devicePosition, *clip.placement.devicePosition + clip.placement.durationSeconds);
  return extent;
}

// The clip placed by sound with the smallest device position (the first of equals); null for none.
const ClipRun* earliestPlacedBySound(const SessionResult& run) {
  const ClipRun* first = nullptr;
  for (const ClipRun& clip : run.clips)
    if (placedBySound(clip) && (!first || *clip.placement.devicePosition < *first->placement.devicePosition))
      first = &clip;
  return first;
}

class CombinedBuilder {
 public:
  CombinedBuilder(const std::vector<RecorderRun>& runs, size_t mainIndex, bool parkUnsynced,
                  const DescribeOptions& describing)
      : runs_(runs), main_(mainIndex), park_(parkUnsynced), describing_(describing), alignment_(runs.size()) {}

  void build(BuiltExport& out) {
    alignment_[main_].aligned = true;
    alignByLinks();
    alignByFileOrder();
    noteAlignments(out.messages);
    exportOrder();
    describeAll();
    prepareMarkers();
    for (const bool byClock : {false, true})
      for (size_t r : order_) addCameraClips(r, byClock, out);
    const size_t cameraAngles = out.session.angles.size();
    for (size_t r : order_) addRecorderFiles(r, out);
    if (park_ && out.clips > 0) parkUnsynced(cameraAngles, out);
    applyFrameSize(tally_, out.session);
  }

 private:
  bool usable(size_t i) const { return runs_[i].result != nullptr; }
  const SessionResult& result(size_t i) const { return *runs_[i].result; }

  // One pass over the runs that are not aligned, each tried against every aligned run in index
  // order; a run aligned here serves the runs after it. Returns whether it aligned any.
  bool alignPass(const std::function<std::optional<Link>(size_t reference, size_t run)>& link, bool stopAtFirst) {
    bool any = false;
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (alignment_[i].aligned || !usable(i)) continue;
      for (size_t j = 0; j < runs_.size() && !alignment_[i].aligned; ++j) {
        if (!alignment_[j].aligned || !usable(j)) continue;
        if (std::optional<Link> found = link(j, i)) {
          alignment_[i] = {alignment_[j].offset + found->offset, true, std::move(found->how)};
          any = true;
        }
      }
      if (any && stopAtFirst) return true;
    }
    return any;
  }

  // Sound as long as it finds more; a camera clock or a recording time one run at a time, each
  // followed by sound again.
  void alignByLinks() {
    const auto bySound = [this](size_t j, size_t i) -> std::optional<Link> {
      int agree = 0, shared = 0;
      const std::optional<double> offset = recorderOffset(result(j), result(i), &agree, &shared);
      if (!offset) return std::nullopt;
      return Link{*offset, fmt::format("by sound via {} ({} of {} shared clips agree)", runs_[j].name, agree, shared)};
    };
    const auto clock = [this](const std::filesystem::path& file, double duration) {
      return cachedCameraClock(clocks_, file, duration);
    };
    const auto byClocks = [&](size_t j, size_t i) -> std::optional<Link> {
      int agree = 0;
      const std::optional<double> offset = recorderCameraOffset(result(j), result(i), clock, &agree);
      if (!offset) return std::nullopt;
      return Link{*offset, fmt::format("by the cameras' clocks via {} ({} camera(s) agree)", runs_[j].name, agree)};
    };
    const auto byRecordingTime = [this](size_t j, size_t i) -> std::optional<Link> {
      const std::optional<double> offset = recorderClockOffset(result(j), result(i));
      if (!offset || std::abs(*offset) > kRecordingTimeBound) return std::nullopt;
      return Link{*offset, fmt::format("by recording time via {}", runs_[j].name)};
    };
    while (alignPass(bySound, false) || alignPass(byClocks, true) || alignPass(byRecordingTime, true)) {}
  }

  // Whether run i's cameras' file names come before or after those of the first aligned run they
  // tell apart from.
  FileOrder fileOrderOf(size_t i) const {
    CameraFileRanges own;
    cameraFileRanges(result(i), own);
    for (size_t j = 0; j < runs_.size(); ++j) {
      if (!alignment_[j].aligned || !usable(j)) continue;
      CameraFileRanges other;
      cameraFileRanges(result(j), other);
      int before = 0, after = 0;
      for (const auto& [label, names] : own) {
        const auto found = other.find(label);
        if (found == other.end()) continue;
        if (names.second < found->second.first)
          ++before;
        else if (names.first > found->second.second)
          ++after;
      }
      if (before != after) return before > after ? FileOrder::before : FileOrder::after;
    }
    return FileOrder::undecided;
  }

  // The last resort: a run that nothing links goes 60 s before or after the aligned material.
  void alignByFileOrder() {
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (alignment_[i].aligned || !usable(i)) continue;
      Extent aligned;
      for (size_t j = 0; j < runs_.size(); ++j) {
        if (!alignment_[j].aligned || !usable(j)) continue;
        const Extent extent = extentOf(result(j));
        if (!extent.empty()) aligned.add(extent.start + alignment_[j].offset, extent.end + alignment_[j].offset);
      }
      const Extent own = extentOf(result(i));
      if (aligned.empty() || own.empty()) continue;
      const FileOrder order = fileOrderOf(i);
      if (order == FileOrder::before)
        alignment_[i] = {aligned.start - kFileOrderGap - own.end, true, kBeforeByFileOrder};
      else
        alignment_[i] = {aligned.end + kFileOrderGap - own.start, true,
                         order == FileOrder::after ? kAfterByFileOrder : kAfterUndecided};
      byFileOrder_.insert(i);
    }
  }

  void noteAlignments(std::vector<std::string>& messages) const {
    const std::string& mainName = runs_[main_].name;
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (i == main_ || !usable(i)) continue;
      const Alignment& a = alignment_[i];
      messages.push_back(a.aligned
                             ? fmt::format("{} aligned to {}: {:+.3f} s, {}", runs_[i].name, mainName, a.offset, a.how)
                             : fmt::format("{} not exported: could not be aligned to {} (no shared clips, no "
                                           "recording time)",
                                           runs_[i].name, mainName));
    }
  }

  void exportOrder() {
    order_.push_back(main_);
    for (size_t i = 0; i < runs_.size(); ++i)
      if (i != main_ && usable(i) && alignment_[i].aligned) order_.push_back(i);
  }

  // Parking candidates of the main run: its unplaced clips, then its skipped clips.
  bool parkable(const ClipRun& clip) const { return !placedForExport(clip); }

  void describeAll() {
    // Every file a run prepared comes with the run's channel measurement. Of a file that several
    // runs prepared the first found serves: the description takes it only while it still holds.
    KnownChannels known;
    const auto add = [&](const std::filesystem::path& file, const std::optional<audio::MeasuredChannels>& measured) {
      media_[file];
      if (measured) known.try_emplace(file, &*measured);
    };
    for (size_t r : order_) {
      for (const ClipRun& clip : result(r).clips)
        if (placedForExport(clip)) add(clip.path, clip.measuredChannels);
      for (const ReferenceFile& file : result(r).references) add(file.path, file.measuredChannels);
    }
    if (park_) {
      for (const ClipRun& clip : result(main_).clips)
        if (parkable(clip)) add(clip.path, clip.measuredChannels);
      // A clip the run's probe could not read, still as it was then, would fail again: it is
      // neither described nor parked.
      for (const SessionResult::Skipped& skipped : result(main_).skipped) {
        if (skipped.unreadable && fileStamp(skipped.path) == skipped.unreadable)
          unreadable_.insert(skipped.path);
        else
          media_[skipped.path];
      }
    }
    describeInParallel(media_, describing_, known);
  }

  exporter::ExportMedia media(const std::filesystem::path& file) const {
    return cachedMedia(media_, file, describing_.describe);
  }

  void prepareMarkers() {
    std::map<int, const ClipRun*> unitFirst;
    for (const ClipRun& clip : result(main_).clips) {
      if (clip.storyUnit <= 0 || !clip.placement.devicePosition) continue;
      const ClipRun*& first = unitFirst[clip.storyUnit];
      if (!first || *clip.placement.devicePosition < *first->placement.devicePosition) first = &clip;
    }
    for (const auto& [unit, clip] : unitFirst) unitMarkerPath_[unit] = clip->path;
    for (size_t r : byFileOrder_)
      if (const ClipRun* first = earliestPlacedBySound(result(r))) fileOrderMarkerPath_[r] = first->path;
  }

  size_t cameraAngle(const std::string& label, exporter::ExportSession& session) {
    const auto [entry, added] = labelAngles_.try_emplace(label, session.angles.size());
    if (added) session.angles.push_back({label, {}});
    return entry->second;
  }

  std::string markerOf(size_t r, const ClipRun& clip) const {
    if (const auto found = fileOrderMarkerPath_.find(r);
        found != fileOrderMarkerPath_.end() && found->second == clip.path)
      return fmt::format(
          "Запись {}: стоит по порядку съёмки — общего времени с остальными нет (часы рекордера сбиты), расстояние "
          "до соседней записи не реальное",
          runs_[r].name);
    if (clip.storyUnit > 0 && !clip.single) {
      const auto found = unitMarkerPath_.find(clip.storyUnit);
      if (found != unitMarkerPath_.end() && found->second == clip.path)
        return fmt::format(
            "Группа {}: синхронна внутри; расстояние до соседних групп — по порядку съёмки, не по времени",
            clip.storyUnit);
    }
    return {};
  }

  void addCameraClips(size_t r, bool byClock, BuiltExport& out) {
    for (const ClipRun& clip : result(r).clips) {
      if (!placedForExport(clip) || clip.placement.byTime != byClock) continue;
      if (!exported_.insert(clip.path).second) continue;  // another run or pass exported it
      exporter::ExportClip placed;
      placed.media = media(clip.path);
      placed.position = *clip.placement.devicePosition + alignment_[r].offset;
      tallyFrameSize(tally_, placed.media);
      spans_.push_back({placed.position, placed.position + clip.placement.durationSeconds});
      latestEnd_ = std::max(latestEnd_, spans_.back().end);
      placed.note = reviewNote(clip).value_or(clip.single             ? "no shared audio: placed in recording order"
                                              : clip.placement.byTime ? "placed by the camera clock"
                                                                      : sync::toString(clip.placement.decision));
      if (r != main_) placed.note += " (via " + runs_[r].name + ")";
      placed.unsynced = clip.single;
      placed.marker = markerOf(r, clip);
      out.session.angles[cameraAngle(clip.label, out.session)].clips.push_back(std::move(placed));
      ++out.clips;
    }
  }

  void addRecorderFiles(size_t r, BuiltExport& out) {
    std::vector<std::string> unused;
    std::vector<exporter::ExportClip> kept = overlappingRecorderFiles(
        result(r), alignment_[r].offset, spans_,
        [this](const std::filesystem::path& file, const audio::MeasuredChannels*) { return media(file); }, unused);
    for (const std::string& name : unused)
      out.messages.push_back(
          fmt::format("{}: device file {} not exported (no placed clip overlaps it)", runs_[r].name, name));
    for (exporter::ExportAngle& angle : recorderAngles(runs_[r].name, std::move(kept)))
      out.session.angles.push_back(std::move(angle));
  }

  // The main run's unsynchronised clips after the last exported clip, by label and file name; a
  // label without an angle gets one after the camera angles, before the recorder angles.
  void parkUnsynced(size_t cameraAngles, BuiltExport& out) {
    std::vector<Park> parks;
    std::set<std::filesystem::path> taken = exported_;
    for (const ClipRun& clip : result(main_).clips)
      if (parkable(clip) && taken.insert(clip.path).second) parks.push_back({clip.path, clip.label, parkReason(clip)});
    for (const SessionResult::Skipped& skipped : result(main_).skipped)
      if (!unreadable_.contains(skipped.path) && taken.insert(skipped.path).second)
        parks.push_back({skipped.path, skipped.label, parkReason(skipped)});
    std::stable_sort(parks.begin(), parks.end(), parkOrder);

    double cursor = latestEnd_ + kParkGap;
    size_t inserted = 0;
    int parked = 0;
    for (const Park& park : parks) {
      exporter::ExportMedia description = media(park.path);
      if (!description.ok) continue;
      auto angle = labelAngles_.find(park.label);
      if (angle == labelAngles_.end()) {
        const size_t index = cameraAngles + inserted++;
        out.session.angles.insert(out.session.angles.begin() + static_cast<std::ptrdiff_t>(index), {park.label, {}});
        for (auto& entry : labelAngles_)
          if (entry.second >= index) ++entry.second;
        angle = labelAngles_.emplace(park.label, index).first;
      }
      exporter::ExportClip clip;
      clip.position = cursor;
      cursor += description.duration.toDouble() + kParkSpacing;
      clip.media = std::move(description);
      clip.unsynced = true;
      out.session.angles[angle->second].clips.push_back(std::move(clip));
      ++parked;
    }
    if (parked > 0) out.messages.push_back(fmt::format("{} unsynchronised clip(s) put at the end and marked", parked));
  }

  const std::vector<RecorderRun>& runs_;
  const size_t main_;
  const bool park_;
  const DescribeOptions& describing_;
  std::vector<Alignment> alignment_;
  std::set<size_t> byFileOrder_;
  std::vector<size_t> order_;  // the main run, then the other aligned runs in index order
  ClockCache clocks_;
  MediaCache media_;
  std::set<std::filesystem::path> unreadable_;                   // skipped clips known unreadable, not described
  std::map<int, std::filesystem::path> unitMarkerPath_;          // story unit -> its first clip
  std::map<size_t, std::filesystem::path> fileOrderMarkerPath_;  // run -> its first clip
  std::set<std::filesystem::path> exported_;
  std::map<std::string, size_t> labelAngles_;  // camera label -> index in the session's angles
  std::vector<PlacedSpan> spans_;
  double latestEnd_ = -std::numeric_limits<double>::infinity();
  FrameSizeTally tally_;
};

}  // namespace

BuiltExport buildCombinedExport(const std::vector<RecorderRun>& runs, size_t mainIndex, int fps,
                                const std::string& title, bool parkUnsynced, const DescribeOptions& describing) {
  BuiltExport out;
  out.session = startingSession(title, fps);
  if (mainIndex >= runs.size() || runs[mainIndex].result == nullptr) return out;
  CombinedBuilder(runs, mainIndex, parkUnsynced, describing).build(out);
  return out;
}

}  // namespace qvl::session
