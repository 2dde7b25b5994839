#include "session/cameras_only_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "foundation/utf8_path.h"
#include "session/camera_label.h"
#include "session/clip_sequence.h"
#include "sync/statistics.h"

namespace qvl::session {
namespace {

constexpr double kOrderSlackSeconds = 1.0;      // a numbered clip may start this much before its predecessor ends
constexpr double kDisagreementSeconds = 0.1;    // a link inside a group may miss the group's positions by this much
constexpr double kClockToleranceSeconds = 2.0;  // timecode values this close agree
constexpr double kUnitGapSeconds = 5.0;         // silence between story units on the time line
constexpr double kOverlapSlackSeconds = 1.0;    // clips of one camera may overlap this much
constexpr double kCompetingRatio = 0.5;         // a second place with this share of the support competes
constexpr double kRepeatSeconds = 5.0;        // two clips of one camera over each other this long: sound matched twice
constexpr double kNearOffsetSeconds = 0.01;   // measurements this close to a pair's offset belong to it
constexpr size_t kMinRatePoints = 4;          // a clock rate needs this many measurements ...
constexpr double kMinRateSpanSeconds = 20.0;  // ... over this much of the pair
constexpr double kMinRateDifference = 3e-6;   // cameras' clocks closer than this run alike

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
      : clips_(clips),
        order_(order),
        stats_(stats),
        n_(clips.size()),
        nameCamera_(n_),
        number_(n_),
        position_(n_, 0.0),
        groupOf_(n_, -1),
        anchored_(n_, false),
        byTimecode_(n_, false),
        single_(n_, false),
        storyUnit_(n_, -1) {
    for (size_t i = 0; i < n_; ++i) {
      nameCamera_[i] = cameraLabelFromName(clips[i].path);
      if (const auto parsed = sync::parseClipNumber(u8str(clips[i].path.stem()))) number_[i] = parsed->number;
    }
  }

  void run(const CameraPairResults& pairs, SessionResult& result) {
    std::vector<Edge> edges = links(pairs);
    holdBackRepeats(edges);
    join(edges);
    settleRepeats();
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
    std::vector<std::pair<Edge, const sync::SyncResult*>> found;
    for (const auto& [key, r] : pairs)
      if (key.first >= 0 && key.first < key.second && static_cast<size_t>(key.second) < n_ && isLink(r) &&
          clips_[key.first].label != clips_[key.second].label)
        found.push_back({{key.first, key.second, r.offsetSeconds, r.support}, &r});
    const std::map<std::string, double> rates = cameraRates(found);
    std::vector<Edge> edges;
    for (auto& [edge, r] : found) {
      const auto rate = [&](int c) {
        const auto at = rates.find(clips_[c].label);
        return at == rates.end() ? 0.0 : at->second;
      };
      edge.offsetSeconds = startOffset(*r, rate(edge.first), rate(edge.second));
      edges.push_back(edge);
    }
    stats_.matches = static_cast<int32_t>(edges.size());
    // Stable, so that links of equal support keep the table's order whatever the thread count.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.support > b.support; });
    return edges;
  }

  // The pair's measurements of its offset near the offset it asserts, as (time on the first
  // clip, offset): its timing points, else its agreeing waveform windows.
  static std::vector<std::pair<double, double>> measurements(const sync::SyncResult& r) {
    std::vector<std::pair<double, double>> found;
    for (const sync::TimingPoint& p : r.points)
      if (std::fabs(p.offsetSeconds - r.offsetSeconds) <= kNearOffsetSeconds)
        found.emplace_back(p.timeA, p.offsetSeconds);
    if (found.empty())
      for (const sync::RefinedSegment& w : r.windows)
        if (w.inlier) found.emplace_back(w.timeA, w.offsetSeconds);
    return found;
  }

  // How fast the second clip's clock runs against the first's, as the change of their offset per
  // second, when the pair shows it: from its drift model, else from a line through its
  // measurements when they span long enough.
  static std::optional<double> measuredDrift(const sync::SyncResult& r) {
    if (r.timing.kind == sync::TimingKind::drift && !r.timing.sections.empty())
      return r.timing.sections.front().driftPpm * 1e-6;
    const std::vector<std::pair<double, double>> found = measurements(r);
    std::vector<double> times, offsets;
    for (const auto& [time, offset] : found) {
      times.push_back(time);
      offsets.push_back(offset);
    }
    if (times.size() < kMinRatePoints) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    if (*hi - *lo < kMinRateSpanSeconds) return std::nullopt;
    return sync::fitLine(times, offsets).slope;
  }

  // How fast each camera's clock runs against the middle camera's. The drift between two clips is
  // the difference of their cameras' rates; each pair of cameras takes the median of its clips'.
  std::map<std::string, double> cameraRates(const std::vector<std::pair<Edge, const sync::SyncResult*>>& found) const {
    std::map<std::pair<std::string, std::string>, std::vector<double>> measured;  // rate of first − rate of second
    for (const auto& [edge, r] : found)
      if (const auto drift = measuredDrift(*r))
        measured[{clips_[edge.first].label, clips_[edge.second].label}].push_back(*drift);
    std::map<std::string, std::vector<std::pair<std::string, double>>>
        differences;  // other camera, its rate − this one's
    for (auto& [cameras, values] : measured) {
      double difference = sync::median(std::move(values));
      if (std::fabs(difference) < kMinRateDifference) difference = 0;
      differences[cameras.first].emplace_back(cameras.second, -difference);
      differences[cameras.second].emplace_back(cameras.first, difference);
    }
    std::map<std::string, double> rates;
    for (const auto& [root, unused] : differences) {
      if (rates.count(root)) continue;
      std::vector<std::string> linked{root};
      rates[root] = 0;
      for (size_t k = 0; k < linked.size(); ++k)
        for (const auto& [other, difference] : differences[linked[k]])
          if (rates.try_emplace(other, rates[linked[k]] + difference).second) linked.push_back(other);
      std::vector<double> values;
      for (const std::string& camera : linked) values.push_back(rates[camera]);
      const double middle = sync::median(std::move(values));
      for (const std::string& camera : linked) rates[camera] -= middle;
    }
    return rates;
  }

  // Where `second` starts after `first` on the time line. The pair's offset where the later clip
  // starts is a time of the earlier clip's clock; a pair that does not model its drift gets the
  // drift its cameras' rates predict, carried from its measurements to that start.
  static double startOffset(const sync::SyncResult& r, double firstRate, double secondRate) {
    double offset = r.offsetSeconds;
    const double slope = firstRate - secondRate;
    if (r.timing.kind != sync::TimingKind::drift && slope != 0) {
      const double start = std::max(offset, 0.0);
      std::vector<double> atStart;
      for (const auto& [time, measured] : measurements(r)) atStart.push_back(measured - slope * (time - start));
      if (!atStart.empty()) offset = sync::median(std::move(atStart));
    }
    return offset / (1 + (offset >= 0 ? firstRate : secondRate));
  }

  // Where `edge` puts the other clip relative to `clip`, which is one of its ends.
  static double partnerOffset(const Edge& edge, int clip) {
    return edge.first == clip ? edge.offsetSeconds : -edge.offsetSeconds;
  }
  static int partner(const Edge& edge, int clip) { return edge.first == clip ? edge.second : edge.first; }

  enum class Contradiction { none, order, repeat };

  // Two links of one clip at odds over two clips of one camera.
  struct Conflict {
    int clip = 0;
    size_t strong = 0, weak = 0;  // indices of the links, the stronger first
    double twice = 0;             // seconds of the clip's sound that both links match
  };

  // What two links of one clip say of two clips of one camera: nothing at odds; an order their
  // numbers forbid; or the two over each other for long, so that the clip's sound matched in
  // two places (music played twice) and at most one link is true. `twice` receives how much of
  // the clip's sound both links match.
  Contradiction contradiction(int clip, const Edge& a, const Edge& b, double& twice) const {
    const int p = partner(a, clip), q = partner(b, clip);
    if (p == q || clips_[p].label != clips_[q].label) return Contradiction::none;
    double pAt = partnerOffset(a, clip), qAt = partnerOffset(b, clip);
    const double from = std::max(pAt, qAt), to = std::min(pAt + clips_[p].duration, qAt + clips_[q].duration);
    if (to - from > kRepeatSeconds) {
      twice = std::min(to, clips_[clip].duration) - std::max(from, 0.0);
      return Contradiction::repeat;
    }
    if (!number_[p] || !number_[q] || nameCamera_[p] != nameCamera_[q] || *number_[p] == *number_[q])
      return Contradiction::none;
    const bool pFirst = *number_[p] < *number_[q];
    const int early = pFirst ? p : q;
    if (!pFirst) std::swap(pAt, qAt);
    return pAt + clips_[early].duration - kOrderSlackSeconds > qAt ? Contradiction::order : Contradiction::none;
  }

  // Of two contradicting links of a clip the weaker joins nothing: one that breaks a camera's
  // clip order counts as a refused join. When both rest on sound matching twice with comparable
  // support, a link at odds at both its ends is the false one and is held back, and the clip
  // whose sound it matched longest goes in doubt; otherwise both are held back and their clip
  // goes in doubt (settleRepeats).
  void holdBackRepeats(std::vector<Edge>& edges) {
    std::vector<std::vector<size_t>> byClip(n_);
    for (size_t k = 0; k < edges.size(); ++k) {
      byClip[edges[k].first].push_back(k);
      byClip[edges[k].second].push_back(k);
    }
    std::vector<bool> held(edges.size(), false);
    std::vector<Conflict> competing;
    for (size_t c = 0; c < n_; ++c) {
      const int clip = static_cast<int>(c);
      for (size_t i = 0; i < byClip[c].size(); ++i)
        for (size_t j = i + 1; j < byClip[c].size(); ++j) {
          // Edges are sorted strongest first, so i is the stronger.
          const Conflict conflict{clip, byClip[c][i], byClip[c][j]};
          double twice = 0;
          const Contradiction kind = contradiction(clip, edges[conflict.strong], edges[conflict.weak], twice);
          if (kind == Contradiction::repeat &&
              edges[conflict.weak].support >= kCompetingRatio * edges[conflict.strong].support) {
            competing.push_back(conflict);
            competing.back().twice = twice;
            continue;
          }
          if (kind == Contradiction::order && !held[conflict.weak]) ++stats_.mergesRefused;
          if (kind != Contradiction::none) held[conflict.weak] = true;
        }
    }
    while (!competing.empty()) {
      std::map<size_t, int> count;
      for (const Conflict& conflict : competing) {
        ++count[conflict.strong];
        ++count[conflict.weak];
      }
      const auto most = std::max_element(count.begin(), count.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
      const bool alone = most->second >= 2 && std::count_if(count.begin(), count.end(), [&](const auto& e) {
                                                return e.second == most->second;
                                              }) == 1;
      std::vector<Conflict> open;
      const Conflict* doubted = nullptr;
      for (const Conflict& conflict : competing) {
        if (alone && conflict.strong != most->first && conflict.weak != most->first) {
          open.push_back(conflict);
          continue;
        }
        if (!alone) {
          held[conflict.strong] = held[conflict.weak] = true;
          repeats_.try_emplace(conflict.clip, edges[conflict.strong], edges[conflict.weak]);
        } else if (!doubted || conflict.twice > doubted->twice) {
          doubted = &conflict;
        }
      }
      if (doubted) {
        held[most->first] = true;
        const size_t kept = doubted->strong == most->first ? doubted->weak : doubted->strong;
        repeats_.try_emplace(doubted->clip, edges[kept], edges[most->first]);
      }
      competing = std::move(open);
    }
    std::vector<Edge> kept;
    for (size_t k = 0; k < edges.size(); ++k)
      if (!held[k]) kept.push_back(edges[k]);
    edges = std::move(kept);
  }

  // A clip whose sound matched in two places goes in doubt. When its links left it alone, it is
  // joined as a clip of its own that merges nothing, at the place that keeps its camera's clip
  // order (the stronger when both do), with the other place as alternative.
  void settleRepeats() {
    // Named copies: the lambdas below may not capture structured bindings on every compiler.
    for (auto& entry : repeats_) {
      const int clip = entry.first;
      auto& places = entry.second;
      review_.insert(clip);
      if (groups_[groupOf_[clip]].size() >= 2) continue;
      const auto placeAt = [&](const Edge& e) {
        const int p = partner(e, clip);
        std::vector<std::pair<int, double>> trial;
        for (const int c : groups_[groupOf_[p]]) trial.emplace_back(c, position_[c]);
        trial.emplace_back(clip, position_[p] - partnerOffset(e, clip));
        return trial;
      };
      if (!keepsCameraOrder(placeAt(places.first)) && keepsCameraOrder(placeAt(places.second)))
        std::swap(places.first, places.second);
      const int p = partner(places.first, clip);
      groups_[groupOf_[clip]].clear();
      position_[clip] = position_[p] - partnerOffset(places.first, clip);
      groupOf_[clip] = groupOf_[p];
      groups_[groupOf_[p]].push_back(clip);
    }
  }

  // A camera's numbered clips must follow each other, each starting at most 1 s before the
  // previous one ends.
  bool keepsCameraOrder(const std::vector<std::pair<int, double>>& trial) const {
    std::map<std::string, std::vector<std::pair<int64_t, size_t>>> byCamera;
    for (size_t k = 0; k < trial.size(); ++k)
      if (const auto& number = number_[trial[k].first]) byCamera[nameCamera_[trial[k].first]].emplace_back(*number, k);
    for (auto& [camera, numbered] : byCamera) {
      std::stable_sort(numbered.begin(), numbered.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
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
    stats_.soundGroups = static_cast<int32_t>(
        std::count_if(groups_.begin(), groups_.end(), [](const auto& g) { return g.size() >= 2; }));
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
        const auto agreeing = std::count_if(list.begin(), list.end(),
                                            [&](double v) { return std::fabs(v - *m) <= kClockToleranceSeconds; });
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
      if (const auto covered = overlapsAnchored(groups_[g], *d)) {
        for (const int c : groups_[g]) clockRefused_[c] = *covered;
        continue;
      }
      for (const int c : groups_[g]) {
        position_[c] += *d;
        anchored_[c] = true;
        byTimecode_[c] = true;
      }
    }
  }

  // An anchored clip of the same camera that the group's members would overlap by more than the
  // slack once moved by `shift`: one camera does not record two clips at once.
  std::optional<int> overlapsAnchored(const std::vector<int>& members, double shift) const {
    for (const int c : members)
      for (const int other : order_)
        if (anchored_[other] && clips_[other].label == clips_[c].label) {
          const double from = position_[c] + shift;
          const double overlap = std::min(from + clips_[c].duration, position_[other] + clips_[other].duration) -
                                 std::max(from, position_[other]);
          if (overlap > kOverlapSlackSeconds) return other;
        }
    return std::nullopt;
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
      if (const auto other = v.cameraSpans.find(camera);
          other != v.cameraSpans.end() && other->second.second < span.first)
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
        if (position_[p] + clips_[p].duration > position_[q] + kOverlapSlackSeconds)
          doubt_.insert(byTimecode_[p] ? p : q);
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
        result.skipped.push_back(
            {clip.path, clip.label, clip.error.find("No audio stream") != std::string::npos, clip.unreadable});
        continue;
      }
      const bool inGroup = groups_[groupOf_[i]].size() >= 2;
      ClipRun run;
      run.path = clip.path;
      run.label = clip.label;
      run.duration = clip.duration;
      run.measuredChannels = clip.measuredChannels;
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
      } else if (review_.count(static_cast<int>(i))) {
        const auto& [taken, alternative] = repeats_.at(static_cast<int>(i));
        const int other = partner(alternative, static_cast<int>(i));
        placement.decision = sync::PlacementDecision::needsReview;
        placement.alternativePosition = position_[other] - partnerOffset(alternative, static_cast<int>(i)) - origin;
        placement.note = fmt::format(
            "2 places in the other cameras' sound with comparable support ({:.2f} vs {:.2f}; repeated content?)",
            taken.support, alternative.support);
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
      if (const auto covered = clockRefused_.find(static_cast<int>(i)); covered != clockRefused_.end()) {
        const std::string text =
            fmt::format("not placed by recording time: it falls on {}, which sound placed on the same camera",
                        u8str(clips_[covered->second].path.filename()));
        placement.note = placement.note.empty() ? text : placement.note + "; " + text;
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
  std::map<int, std::pair<Edge, Edge>> repeats_;  // clip → its two competing links, the one taken first
  std::map<int, int> clockRefused_;               // clip → the sound-placed clip its timecode falls on
  std::set<int> review_;                          // clips placed by one of two comparable places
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
