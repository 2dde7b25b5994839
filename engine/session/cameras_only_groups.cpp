#include "session/cameras_only_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "foundation/utf8_path.h"
#include "session/camera_label.h"
#include "session/clip_sequence.h"

namespace qvl::session {
namespace {

constexpr double kOrderSlackSeconds = 1.0;     // a numbered clip may start this much before its predecessor ends
constexpr double kDisagreementSeconds = 0.1;   // a link inside a group may miss the group's positions by this much
constexpr double kClockToleranceSeconds = 2.0; // timecode values this close agree
constexpr double kUnitGapSeconds = 5.0;        // silence between story units on the time line
constexpr double kOverlapSlackSeconds = 1.0;   // clips of one camera may overlap this much

// One usable link: `second` starts `offsetSeconds` after `first`.
struct Edge {
  int first = 0;
  int second = 0;
  double offsetSeconds = 0;
  double support = 0;
};

// One stretch of the time line laid out as a whole.
struct Info {
  std::vector<int> clips;
  std::map<std::string, std::pair<int64_t, int64_t>> cameraSpans;  // name camera → lowest, highest clip number
  double meanRank = 0;
  bool laidOut = false;
};

// The middle of the largest cluster of values lying within `tolerance` of one of them.
std::optional<double> agreeingMedian(std::vector<double> values, double tolerance, size_t minCount) {
  if (values.size() < minCount) return std::nullopt;
  std::sort(values.begin(), values.end());
  const auto within = [&](double centre) {
    std::vector<double> cluster;
    for (const double v : values)
      if (std::fabs(v - centre) <= tolerance) cluster.push_back(v);
    return cluster;
  };
  size_t best = 0;
  size_t bestCount = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (const size_t count = within(values[i]).size(); count > bestCount) {
      best = i;
      bestCount = count;
    }
  if (bestCount < minCount) return std::nullopt;
  const std::vector<double> cluster = within(values[best]);
  return cluster[cluster.size() / 2];
}

bool isLink(const sync::SyncResult& r) {
  return (r.status == sync::SyncStatus::reliable || r.status == sync::SyncStatus::verified) && r.hasOffset;
}

class Grouping {
 public:
  Grouping(const std::vector<CameraOnlyClip>& clips, const std::vector<int>& order, CameraOnlyStats& stats)
      : clips_(clips), order_(order), stats_(stats), n_(clips.size()), nameCamera_(n_), number_(n_), position_(n_, 0.0),
        groupOf_(n_, -1), anchored_(n_, false), byTimecode_(n_, false), single_(n_, false), storyUnit_(n_, -1) {
    for (size_t i = 0; i < n_; ++i) {
      nameCamera_[i] = cameraLabelFromName(clips[i].path);
      if (const auto parsed = sync::parseClipNumber(u8str(clips[i].path.stem()))) number_[i] = parsed->number;
    }
  }

  void run(const CameraPairResults& pairs, SessionResult& result) {
    std::vector<Edge> edges = links(pairs);
    join(edges);
    renumberGroups();
    checkLinksInside();
    placeByTimecode();
    std::vector<Info> units = storyUnits();
    layOut(units);
    checkOverlaps();
    writeResults(result);
  }

 private:
  std::vector<Edge> links(const CameraPairResults& pairs) {
    std::vector<Edge> edges;
    for (const auto& [key, r] : pairs)
      if (key.first >= 0 && key.first < key.second && static_cast<size_t>(key.second) < n_ && isLink(r) &&
          clips_[key.first].label != clips_[key.second].label)
        edges.push_back({key.first, key.second, r.offsetSeconds, r.support});
    stats_.matches = static_cast<int32_t>(edges.size());
    // Stable, so that links of equal support keep the table's order whatever the thread count.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.support > b.support; });
    return edges;
  }

  // A camera's numbered clips must follow each other, each starting at most 1 s before the
  // previous one ends.
  bool keepsCameraOrder(const std::vector<std::pair<int, double>>& trial) const {
    std::map<std::string, std::vector<std::pair<int64_t, size_t>>> byCamera;
    for (size_t k = 0; k < trial.size(); ++k)
      if (const auto& number = number_[trial[k].first]) byCamera[nameCamera_[trial[k].first]].emplace_back(*number, k);
    for (auto& [camera, numbered] : byCamera) {
      std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 1; i < numbered.size(); ++i) {
        const auto& [p, pPosition] = trial[numbered[i - 1].second];
        const double qPosition = trial[numbered[i].second].second;
        if (pPosition + clips_[p].duration - kOrderSlackSeconds > qPosition) return false;
      }
    }
    return true;
  }

  void join(const std::vector<Edge>& edges) {
    for (size_t k = 0; k < order_.size(); ++k) {
      groupOf_[order_[k]] = static_cast<int>(k);
      groups_.push_back({order_[k]});
    }
    for (const Edge& edge : edges) {
      const int ga = groupOf_[edge.first];
      const int gb = groupOf_[edge.second];
      if (ga < 0 || gb < 0) continue;  // a link to a clip that was not prepared
      if (ga == gb) {
        linksInside_.push_back(edge);
        continue;
      }
      const double shift = position_[edge.first] + edge.offsetSeconds - position_[edge.second];
      std::vector<std::pair<int, double>> trial;
      for (const int c : groups_[ga]) trial.emplace_back(c, position_[c]);
      for (const int c : groups_[gb]) trial.emplace_back(c, position_[c] + shift);
      if (!keepsCameraOrder(trial)) {
        ++stats_.mergesRefused;
        continue;
      }
      for (const int c : groups_[gb]) {
        position_[c] += shift;
        groupOf_[c] = ga;
        groups_[ga].push_back(c);
      }
      groups_[gb].clear();
    }
  }

  void renumberGroups() {
    std::vector<std::vector<int>> kept;
    for (auto& members : groups_)
      if (!members.empty()) {
        for (const int c : members) groupOf_[c] = static_cast<int>(kept.size());
        kept.push_back(std::move(members));
      }
    groups_ = std::move(kept);
    stats_.soundGroups = static_cast<int32_t>(std::count_if(groups_.begin(), groups_.end(), [](const auto& g) { return g.size() >= 2; }));
  }

  void checkLinksInside() {
    for (const Edge& edge : linksInside_)
      if (std::fabs(position_[edge.second] - position_[edge.first] - edge.offsetSeconds) > kDisagreementSeconds) {
        doubt_.insert(edge.first);
        doubt_.insert(edge.second);
        ++stats_.disagreeing;
      }
  }

  void placeByTimecode() {
    if (groups_.empty()) return;
    size_t main = 0;
    for (size_t g = 1; g < groups_.size(); ++g)
      if (groups_[g].size() > groups_[main].size()) main = g;
    const bool mainLinked = groups_[main].size() >= 2;

    std::map<std::string, double> cameraOffset;
    if (mainLinked) {
      std::map<std::string, std::vector<double>> values;
      for (const int c : groups_[main]) {
        anchored_[c] = true;
        if (clips_[c].timecode) values[clips_[c].label].push_back(position_[c] - *clips_[c].timecode);
      }
      for (const auto& [label, list] : values) {
        const auto m = agreeingMedian(list, kClockToleranceSeconds, 3);
        if (!m) continue;
        const auto agreeing = std::count_if(list.begin(), list.end(), [&](double v) { return std::fabs(v - *m) <= kClockToleranceSeconds; });
        if (agreeing * 10 >= static_cast<std::ptrdiff_t>(6 * list.size())) cameraOffset[label] = *m;
      }
    }
    stats_.timecodeUsed = !cameraOffset.empty();
    if (cameraOffset.empty()) return;

    for (size_t g = 0; g < groups_.size(); ++g) {
      if (g == main && mainLinked) continue;
      std::vector<double> deltas;
      for (const int c : groups_[g])
        if (const auto offset = cameraOffset.find(clips_[c].label); offset != cameraOffset.end() && clips_[c].timecode)
          deltas.push_back(*clips_[c].timecode + offset->second - position_[c]);
      const auto d = agreeingMedian(deltas, kClockToleranceSeconds, 1);
      if (!d) continue;
      for (const int c : groups_[g]) {
        position_[c] += *d;
        anchored_[c] = true;
        byTimecode_[c] = true;
      }
    }
  }

  std::vector<Info> storyUnits() {
    std::vector<Info> units;
    Info anchoredUnit;
    for (const int c : order_)
      if (anchored_[c]) anchoredUnit.clips.push_back(c);
    if (!anchoredUnit.clips.empty()) units.push_back(std::move(anchoredUnit));
    for (const auto& members : groups_) {
      if (anchored_[members.front()]) continue;
      if (members.size() == 1) single_[members.front()] = true;
      units.push_back(Info{members, {}, 0, false});
    }
    stats_.storyUnits = static_cast<int32_t>(units.size());

    // A clip's rank: where its number stands among its name camera's numbers, 0 to 1.
    std::map<std::string, std::vector<int64_t>> numbers;
    for (const int c : order_)
      if (number_[c]) numbers[nameCamera_[c]].push_back(*number_[c]);
    for (auto& [camera, list] : numbers) std::sort(list.begin(), list.end());
    for (Info& unit : units) {
      double rankSum = 0;
      for (const int c : unit.clips) {
        const auto list = numbers.find(nameCamera_[c]);
        if (!number_[c] || list->second.size() < 2) {
          rankSum += 0.5;
        } else {
          const auto& sorted = list->second;
          const auto at = std::lower_bound(sorted.begin(), sorted.end(), *number_[c]) - sorted.begin();
          rankSum += static_cast<double>(at) / static_cast<double>(sorted.size() - 1);
          auto [span, added] = unit.cameraSpans.try_emplace(nameCamera_[c], *number_[c], *number_[c]);
          span->second.first = std::min(span->second.first, *number_[c]);
          span->second.second = std::max(span->second.second, *number_[c]);
        }
      }
      unit.meanRank = rankSum / static_cast<double>(unit.clips.size());
    }
    return units;
  }

  // v was recorded before u on a camera both hold.
  static bool recordedBefore(const Info& v, const Info& u) {
    for (const auto& [camera, span] : u.cameraSpans)
      if (const auto other = v.cameraSpans.find(camera); other != v.cameraSpans.end() && other->second.second < span.first)
        return true;
    return false;
  }

  void layOut(std::vector<Info>& units) {
    double cursor = 0;
    int nextNumber = 1;
    for (size_t round = 0; round < units.size(); ++round) {
      std::optional<size_t> eligible;
      std::optional<size_t> any;
      for (size_t u = 0; u < units.size(); ++u) {
        if (units[u].laidOut) continue;
        if (!any || units[u].meanRank < units[*any].meanRank) any = u;
        bool blocked = false;
        for (size_t v = 0; v < units.size() && !blocked; ++v)
          blocked = v != u && !units[v].laidOut && recordedBefore(units[v], units[u]);
        if (!blocked && (!eligible || units[u].meanRank < units[*eligible].meanRank)) eligible = u;
      }
      Info& unit = units[eligible ? *eligible : *any];
      double lo = position_[unit.clips.front()];
      double hi = lo + clips_[unit.clips.front()].duration;
      for (const int c : unit.clips) {
        lo = std::min(lo, position_[c]);
        hi = std::max(hi, position_[c] + clips_[c].duration);
      }
      const int storyNumber = unit.clips.size() >= 2 ? nextNumber++ : -1;
      for (const int c : unit.clips) {
        position_[c] += cursor - lo;
        storyUnit_[c] = storyNumber;
      }
      unit.laidOut = true;
      cursor += (hi - lo) + kUnitGapSeconds;
    }
  }

  void checkOverlaps() {
    std::map<std::string, std::vector<int>> byLabel;
    for (size_t c = 0; c < n_; ++c)
      if (clips_[c].prepared) byLabel[clips_[c].label].push_back(static_cast<int>(c));
    for (auto& [label, list] : byLabel) {
      std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return position_[a] < position_[b]; });
      for (size_t i = 1; i < list.size(); ++i) {
        const int p = list[i - 1];
        const int q = list[i];
        if (position_[p] + clips_[p].duration > position_[q] + kOverlapSlackSeconds) doubt_.insert(byTimecode_[p] ? p : q);
      }
    }
  }

  void writeResults(SessionResult& result) const {
    double origin = 0;
    bool first = true;
    for (const int c : order_) {
      origin = first ? position_[c] : std::min(origin, position_[c]);
      first = false;
    }
    for (size_t i = 0; i < n_; ++i) {
      const CameraOnlyClip& clip = clips_[i];
      if (!clip.prepared) {
        result.warnings.push_back(fmt::format("{}: {}", u8str(clip.path), clip.error));
        result.skipped.push_back({clip.path, clip.label, clip.error.find("No audio stream") != std::string::npos});
        continue;
      }
      const bool inGroup = groups_[groupOf_[i]].size() >= 2;
      ClipRun run;
      run.path = clip.path;
      run.label = clip.label;
      run.duration = clip.duration;
      if (inGroup) {
        run.soundGroup = groupOf_[i];
        run.groupPosition = position_[i];
      }
      run.storyUnit = storyUnit_[i];
      run.single = single_[i];
      sync::ClipPlacement& placement = run.placement;
      placement.clip = u8str(clip.path.filename());
      placement.durationSeconds = clip.duration;
      placement.devicePosition = position_[i] - origin;
      placement.byTime = byTimecode_[i];
      if (doubt_.count(static_cast<int>(i))) {
        placement.decision = sync::PlacementDecision::orderConflict;
        placement.note = "matches of this clip disagree or it overlaps another clip of its camera — check by hand";
      } else if (single_[i]) {
        placement.decision = sync::PlacementDecision::placedByOrder;
        placement.note = "no shared audio with the other cameras: placed in recording order";
      } else {
        placement.decision = sync::PlacementDecision::placed;
        if (byTimecode_[i])
          placement.note = inGroup ? "group placed by recording time (no shared audio with the main group)"
                                   : "placed by recording time (no shared audio)";
        else
          placement.precision = sync::OffsetPrecision::sample;
      }
      result.clips.push_back(std::move(run));
    }
  }

  const std::vector<CameraOnlyClip>& clips_;
  const std::vector<int>& order_;
  CameraOnlyStats& stats_;
  size_t n_;
  std::vector<std::string> nameCamera_;
  std::vector<std::optional<int64_t>> number_;
  std::vector<double> position_;
  std::vector<int> groupOf_;
  std::vector<std::vector<int>> groups_;  // members in join order
  std::vector<Edge> linksInside_;
  std::set<int> doubt_;
  std::vector<bool> anchored_;
  std::vector<bool> byTimecode_;
  std::vector<bool> single_;
  std::vector<int> storyUnit_;
};

}  // namespace

std::vector<int> cameraLabelOrder(const std::vector<CameraOnlyClip>& clips) {
  std::map<std::string, std::vector<int>> byCamera;
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].prepared) byCamera[clips[i].label].push_back(static_cast<int>(i));
  std::vector<int> order;
  for (const auto& [label, members] : byCamera) order.insert(order.end(), members.begin(), members.end());
  return order;
}

void groupCameraClips(const std::vector<CameraOnlyClip>& clips, const std::vector<int>& order,
                      const CameraPairResults& pairs, SessionResult& result, CameraOnlyStats& stats) {
  Grouping(clips, order, stats).run(pairs, result);
}

}  // namespace qvl::session
