#include "audio/channel_resolution.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "audio/audio_reader.h"

namespace qvl::audio {
namespace {

constexpr double kSilentDb = -70.0;
constexpr double kBelowLoudestDb = 35.0;
constexpr double kInvertBelow = -0.2;
// No recording needs more channels than this to be matched by its sound; the rest of a file's
// channels are not decoded, so a file declaring thousands costs no more than one with 64.
constexpr int32_t kMaxMeasuredChannels = 64;
// Samples over all of a stream's channels read at once: a window is read in pieces of this size.
constexpr int64_t kPieceSamples = int64_t{1} << 20;
// Channels a description names before it counts the rest: a file of a thousand channels must
// not make a report line of tens of kilobytes.
constexpr size_t kNamedChannels = 8;
// The levels pass sums the products of every pair among this many channels at the reference
// rate, so that the correlations with the loudest need no second reading of the file; a file
// with more channels than that is read a second time for them.
constexpr size_t kMaxPairedChannels = 16;

struct Acc {
  double sumSq = 0.0;
  double sum = 0.0;
  int64_t count = 0;
};

// The parts of a correlation with the loudest channel, over the samples both have.
struct Cross {
  double ab = 0.0;
  double aa = 0.0;
  double bb = 0.0;
};

// Five windows at 10, 30, 50, 70 and 90 % of the span, or one at 0 for a short or unknown length.
std::vector<int64_t> windowStarts(int64_t length, int64_t window) {
  if (length <= 6 * window) return {0};
  std::vector<int64_t> starts;
  for (int64_t k = 1; k <= 9; k += 2)
    starts.push_back(static_cast<int64_t>(static_cast<__int128>(length - window) * k / 10));
  return starts;
}

// Samples per channel of a window piece when `channels` are read together.
int64_t pieceFrames(int64_t channels) { return std::max<int64_t>(kPieceSamples / std::max<int64_t>(channels, 1), 1); }

// Reads the selected channels of one stream's windows piece by piece; `visit` gets each piece's
// planes (empty for the channels not selected) and how many samples per channel came before it.
// False with the reader's text when the stream cannot be opened; a read that fails ends the
// windows.
template <typename Visit>
bool readWindows(const std::shared_ptr<const ParsedMedia>& media, const AudioStreamDesc& stream,
                 const ChannelSelection& selection, int32_t referenceRate, int64_t window,
                 const std::vector<int64_t>& starts, std::string& err, Visit&& visit) {
  AudioReader reader;
  if (!reader.open(media, AudioReader::Options{stream.index})) {
    err = reader.error;
    return false;
  }
  reader.selectChannels(selection);
  const int64_t r = stream.sampleRate;
  const bool atReference = r == referenceRate;
  const int64_t piece = pieceFrames(std::count(selection.taken.begin(), selection.taken.end(), true));
  std::vector<std::vector<float>> planes;
  int64_t before = 0;
  for (const int64_t s : starts) {
    // Another rate reads the same instants; 128 bits keep hostile lengths and rates from overflowing.
    const int64_t start = atReference ? s : static_cast<int64_t>(static_cast<__int128>(s) * r / referenceRate);
    const int64_t length =
        atReference ? window : static_cast<int64_t>(static_cast<__int128>(window) * r / referenceRate);
    for (int64_t done = 0; done < length; done += piece) {
      const int64_t frames = std::min(piece, length - done);
      if (reader.readSegment(start + done, frames, planes, nullptr) != kReadData) return true;
      visit(planes, before);
      before += frames;
    }
  }
  return true;
}

double mean(const Acc& acc) { return acc.count > 0 ? acc.sum / static_cast<double>(acc.count) : 0.0; }

void addLevels(const std::vector<float>& plane, Acc& acc) {
  for (const float x : plane) {
    acc.sumSq += static_cast<double>(x) * x;
    acc.sum += x;
  }
  acc.count += static_cast<int64_t>(plane.size());
}

// Sums over the samples two channels both have.
struct PairSums {
  double ab = 0.0, a = 0.0, b = 0.0, aa = 0.0, bb = 0.0;
  int64_t n = 0;
};

// The products of every pair among the first kMaxPairedChannels records at the reference rate.
struct PairTable {
  std::vector<size_t> records;  // paired records, ascending
  std::vector<PairSums> sums;   // [p * records.size() + q] for p <= q

  size_t slot(size_t record) const {
    return static_cast<size_t>(std::lower_bound(records.begin(), records.end(), record) - records.begin());
  }
  bool has(size_t record) const {
    const size_t p = slot(record);
    return p < records.size() && records[p] == record;
  }
  const PairSums& of(size_t r1, size_t r2) const {
    const size_t p = std::min(slot(r1), slot(r2)), q = std::max(slot(r1), slot(r2));
    return sums[p * records.size() + q];
  }
};

// Pearson correlation from the pair's sums, each channel centred on its own measured mean:
// Σ(a - ma)(b - mb) expanded, so that one reading of the samples suffices.
double pairCorrelation(const PairSums& s, bool aFirst, double ma, double mb) {
  const double n = static_cast<double>(s.n);
  const double sa = aFirst ? s.a : s.b, sb = aFirst ? s.b : s.a;
  const double saa = aFirst ? s.aa : s.bb, sbb = aFirst ? s.bb : s.aa;
  const double ab = s.ab - ma * sb - mb * sa + n * ma * mb;
  const double aa = saa - 2.0 * ma * sa + n * ma * ma;
  const double bb = sbb - 2.0 * mb * sb + n * mb * mb;
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(bb * aa) : 0.0;
}

// One stream at the reference rate in the levels pass.
struct Measured {
  size_t stream = 0;     // in the listing
  int32_t channels = 0;  // measured
  AudioReader reader;
  bool live = true;  // a failed read ends the stream's windows
  std::vector<std::vector<float>> planes;
};

// One measured channel's sums over a piece: its levels, carried on from the pieces before, and
// the piece's own sums for the pair table.
struct PlaneSums {
  const float* x = nullptr;
  size_t count = 0;
  double sumSq = 0.0, sum = 0.0;
  double pieceSumSq = 0.0, pieceSum = 0.0;
};

// Adds samples [from, to) of a plane to its four sums, each in sample order.
void addSamples(PlaneSums& p, size_t from, size_t to) {
  double sumSq = p.sumSq, sum = p.sum, pieceSumSq = p.pieceSumSq, pieceSum = p.pieceSum;
  for (size_t i = from; i < to; ++i) {
    const double v = p.x[i];
    const double square = v * v;
    sumSq += square;
    sum += v;
    pieceSumSq += square;
    pieceSum += v;
  }
  p.sumSq = sumSq, p.sum = sum, p.pieceSumSq = pieceSumSq, p.pieceSum = pieceSum;
}

// Two planes' sums and, with Cross, the sum of their products over the samples both have, side by
// side: each sum still adds its terms in sample order, as a loop of its own would, but none waits
// on another's additions.
template <bool Cross>
void addTwoPlanes(PlaneSums& a, PlaneSums& b, double& cross) {
  const size_t common = std::min(a.count, b.count);
  double aSq = a.sumSq, aSum = a.sum, aPieceSq = a.pieceSumSq, aPiece = a.pieceSum;
  double bSq = b.sumSq, bSum = b.sum, bPieceSq = b.pieceSumSq, bPiece = b.pieceSum;
  double ab = 0.0;
  for (size_t i = 0; i < common; ++i) {
    const double u = a.x[i], v = b.x[i];
    const double uu = u * u, vv = v * v;
    aSq += uu, aSum += u, aPieceSq += uu, aPiece += u;
    bSq += vv, bSum += v, bPieceSq += vv, bPiece += v;
    if constexpr (Cross) ab += u * v;
  }
  a.sumSq = aSq, a.sum = aSum, a.pieceSumSq = aPieceSq, a.pieceSum = aPiece;
  b.sumSq = bSq, b.sum = bSum, b.pieceSumSq = bPieceSq, b.pieceSum = bPiece;
  addSamples(a, common, a.count);
  addSamples(b, common, b.count);
  if constexpr (Cross) cross = ab;
}

// Levels of the streams at the reference rate, read together window piece by window piece, and
// the pair sums of the paired channels among them. A piece's planes are summed two at a time.
void measureTogether(std::vector<Measured>& group, const std::vector<size_t>& firstRecord, int64_t window,
                     const std::vector<int64_t>& starts, std::vector<Acc>& accs, PairTable& pairs) {
  int64_t measured = 0;
  for (const Measured& m : group) measured += m.channels;
  const int64_t piece = pieceFrames(measured);
  const size_t paired = pairs.records.size();
  std::vector<PlaneSums> planes;
  std::vector<size_t> planeRecords;         // of each entry of `planes`
  std::vector<size_t> pairedPlane(paired);  // the entry of a paired channel, or none
  std::vector<double> products(paired * paired);
  std::vector<bool> productMade(paired * paired);
  constexpr size_t kNone = ~size_t{0};
  for (const int64_t s : starts) {
    for (int64_t done = 0; done < window; done += piece) {
      const int64_t length = std::min(piece, window - done);
      planes.clear();
      planeRecords.clear();
      for (Measured& m : group) {
        if (!m.live) continue;
        if (m.reader.readSegment(s + done, length, m.planes, nullptr) != kReadData) {
          m.live = false;
          continue;
        }
        const size_t n = std::min(static_cast<size_t>(m.channels), m.planes.size());
        for (size_t j = 0; j < n; ++j) {
          Acc& acc = accs[firstRecord[m.stream] + j];
          planes.push_back({m.planes[j].data(), m.planes[j].size(), acc.sumSq, acc.sum});
          planeRecords.push_back(firstRecord[m.stream] + j);
          acc.count += static_cast<int64_t>(m.planes[j].size());
        }
      }
      for (size_t p = 0; p < paired; ++p) {
        const auto at = std::find(planeRecords.begin(), planeRecords.end(), pairs.records[p]);
        pairedPlane[p] = at == planeRecords.end() ? kNone : static_cast<size_t>(at - planeRecords.begin());
      }
      std::fill(productMade.begin(), productMade.end(), false);
      double unused = 0.0;
      for (size_t k = 0; k < planes.size(); k += 2) {
        if (k + 1 == planes.size()) {
          addSamples(planes[k], 0, planes[k].count);
          break;
        }
        const size_t p = pairs.has(planeRecords[k]) ? pairs.slot(planeRecords[k]) : kNone;
        const size_t q = pairs.has(planeRecords[k + 1]) ? pairs.slot(planeRecords[k + 1]) : kNone;
        if (p != kNone && q != kNone && p < q) {
          addTwoPlanes<true>(planes[k], planes[k + 1], products[p * paired + q]);
          productMade[p * paired + q] = true;
        } else {
          addTwoPlanes<false>(planes[k], planes[k + 1], unused);
        }
      }
      for (size_t k = 0; k < planes.size(); ++k) {
        accs[planeRecords[k]].sumSq = planes[k].sumSq;
        accs[planeRecords[k]].sum = planes[k].sum;
      }

      for (size_t p = 0; p < paired; ++p) {
        if (pairedPlane[p] == kNone) continue;
        const PlaneSums& a = planes[pairedPlane[p]];
        for (size_t q = p; q < paired; ++q) {
          if (pairedPlane[q] == kNone) continue;
          const PlaneSums& b = planes[pairedPlane[q]];
          const size_t count = std::min(a.count, b.count);
          double ab = a.pieceSumSq;  // a channel's products with itself are its squares
          if (q != p && productMade[p * paired + q]) {
            ab = products[p * paired + q];
          } else if (q != p) {
            ab = 0.0;
            for (size_t i = 0; i < count; ++i) ab += static_cast<double>(a.x[i]) * b.x[i];
          }
          PairSums& sums = pairs.sums[p * paired + q];
          sums.ab += ab;
          sums.a += a.pieceSum;
          sums.b += b.pieceSum;
          sums.aa += a.pieceSumSq;
          sums.bb += b.pieceSumSq;
          sums.n += static_cast<int64_t>(count);
        }
      }
    }
  }
}

// Pearson correlation of every used channel with the loudest, over the samples both have, each
// centred on its own measured mean. Only the loudest channel's samples are kept (the windows'
// length at the reference rate); the other used channels are read again and summed as they come.
void correlateWithLoudest(const std::shared_ptr<const ParsedMedia>& media, const std::vector<AudioStreamDesc>& streams,
                          const std::vector<size_t>& firstRecord, size_t loudest, int32_t referenceRate, int64_t window,
                          const std::vector<int64_t>& starts, const std::vector<Acc>& accs,
                          std::vector<ChannelStats>& stats) {
  const size_t home =
      static_cast<size_t>(std::upper_bound(firstRecord.begin(), firstRecord.end(), loudest) - firstRecord.begin()) - 1;
  const size_t loudestChannel = loudest - firstRecord[home];
  const double ma = mean(accs[loudest]);
  std::vector<float> reference;
  std::vector<Cross> cross(stats.size());
  const auto recordsEnd = [&](size_t stream) {
    return stream + 1 < firstRecord.size() ? firstRecord[stream + 1] : stats.size();
  };
  const auto sum = [&](size_t stream, const std::vector<std::vector<float>>& planes, int64_t before) {
    const size_t at = static_cast<size_t>(before);
    if (at >= reference.size()) return;
    for (size_t j = 0; j < planes.size() && firstRecord[stream] + j < recordsEnd(stream); ++j) {
      const size_t k = firstRecord[stream] + j;
      if (!stats[k].used) continue;
      const double mb = mean(accs[k]);
      const std::vector<float>& b = planes[j];
      const size_t n = std::min(b.size(), reference.size() - at);
      Cross& c = cross[k];
      for (size_t i = 0; i < n; ++i) {
        const double x = reference[at + i] - ma;
        const double y = b[i] - mb;
        c.ab += x * y;
        c.aa += x * x;
        c.bb += y * y;
      }
    }
  };
  // The used channels of a stream, and the loudest one in its own.
  const auto usedOf = [&](size_t stream) {
    ChannelSelection selection;
    for (size_t k = firstRecord[stream]; k < recordsEnd(stream); ++k)
      selection.taken.push_back(stats[k].used || k == loudest);
    return selection;
  };
  std::string err;
  readWindows(media, streams[home], usedOf(home), referenceRate, window, starts, err,
              [&](const std::vector<std::vector<float>>& planes, int64_t before) {
                if (loudestChannel < planes.size())
                  reference.insert(reference.end(), planes[loudestChannel].begin(), planes[loudestChannel].end());
                sum(home, planes, before);
              });
  for (size_t stream = 0; stream < streams.size(); ++stream) {
    const bool used = std::any_of(stats.begin() + static_cast<std::ptrdiff_t>(firstRecord[stream]),
                                  stats.begin() + static_cast<std::ptrdiff_t>(recordsEnd(stream)),
                                  [](const ChannelStats& record) { return record.used; });
    if (stream == home || !used) continue;
    readWindows(media, streams[stream], usedOf(stream), referenceRate, window, starts, err,
                [&](const std::vector<std::vector<float>>& planes, int64_t before) { sum(stream, planes, before); });
  }
  for (size_t k = 0; k < stats.size(); ++k)
    if (stats[k].used)
      stats[k].correlation =
          cross[k].aa > 0.0 && cross[k].bb > 0.0 ? cross[k].ab / std::sqrt(cross[k].bb * cross[k].aa) : 0.0;
}

// describeChannels, with the sources past the named ones counted.
std::string readableDescription(const AnalysisOptions& options) {
  if (options.mode != ChannelMode::sources || options.sources.size() <= kNamedChannels)
    return describeChannels(options);
  AnalysisOptions named = options;
  named.sources.resize(kNamedChannels);
  return fmt::format("{} and {} more", describeChannels(named), options.sources.size() - kNamedChannels);
}

// What the levels pass found in one file: a record per channel of every listed stream, with its
// level or why it has none, and the sums the correlations are taken from.
struct ChannelLevels {
  std::vector<AudioStreamDesc> streams;
  int32_t referenceRate = 0;  // the default stream's
  int64_t window = 0;         // samples at the reference rate
  std::vector<int64_t> starts;
  std::vector<ChannelStats> stats;
  std::vector<Acc> accs;            // by record
  std::vector<size_t> firstRecord;  // of each stream
  PairTable pairs;
  int loudest = -1;  // the loudest record at the reference rate, if any was measured
  // The mix of a silent file whose default stream has channels left unmeasured.
  std::vector<ChannelSource> measuredOfDefault;
};

// Adds a record for every channel of a stream; those past the first `measured` say why they have
// no level.
void addRecords(const AudioStreamDesc& stream, int32_t measured, ChannelLevels& levels) {
  levels.firstRecord.push_back(levels.stats.size());
  for (int32_t c = 0; c < std::max(stream.channels, 0); ++c) {
    ChannelStats record;
    record.stream = stream.index;
    record.channel = c;
    record.sampleRate = stream.sampleRate;
    if (c >= measured) record.reason = fmt::format("not measured: more than {} channels", kMaxMeasuredChannels);
    levels.stats.push_back(record);
    levels.accs.emplace_back();
  }
}

// Starts measuring the first `channels` of stream `index`: at the reference rate the stream joins
// the group read together (its first channels into the pair table), at another rate it is
// measured on its own now. Channels of a stream that cannot be decoded say so.
void startMeasuring(const std::shared_ptr<const ParsedMedia>& media, size_t index, int32_t channels,
                    ChannelLevels& levels, std::vector<Measured>& group) {
  const AudioStreamDesc& stream = levels.streams[index];
  const size_t first = levels.firstRecord[index];
  std::string err;
  bool opened;
  if (stream.sampleRate == levels.referenceRate) {
    Measured& m = group.emplace_back();
    m.stream = index;
    m.channels = channels;
    opened = m.reader.open(media, AudioReader::Options{stream.index});
    err = m.reader.error;
    if (opened)
      m.reader.selectChannels(firstChannels(channels));
    else
      group.pop_back();
    for (int32_t c = 0; opened && c < channels && levels.pairs.records.size() < kMaxPairedChannels; ++c)
      levels.pairs.records.push_back(first + static_cast<size_t>(c));
  } else {
    // Never correlated: measured on its own.
    opened = readWindows(media, stream, firstChannels(channels), levels.referenceRate, levels.window, levels.starts,
                         err, [&](const std::vector<std::vector<float>>& planes, int64_t) {
                           const size_t n = std::min(static_cast<size_t>(channels), planes.size());
                           for (size_t j = 0; j < n; ++j) addLevels(planes[j], levels.accs[first + j]);
                         });
  }
  if (!opened)
    for (size_t i = first; i < first + static_cast<size_t>(channels); ++i)
      levels.stats[i].reason = "cannot decode: " + err;
}

// Each record's level from its sums, and the loudest record at the reference rate.
void setLevels(ChannelLevels& levels) {
  for (size_t k = 0; k < levels.stats.size(); ++k) {
    ChannelStats& record = levels.stats[k];
    const Acc& acc = levels.accs[k];
    if (acc.count > 0) {
      const double m = mean(acc);
      const double variance = acc.sumSq / static_cast<double>(acc.count) - m * m;
      record.levelDb = variance > 0.0 ? 10.0 * std::log10(variance) : -200.0;
      if (record.sampleRate == levels.referenceRate &&
          (levels.loudest < 0 || record.levelDb > levels.stats[levels.loudest].levelDb))
        levels.loudest = static_cast<int>(k);
    } else if (record.reason.empty()) {
      record.reason = "no samples";
    }
  }
}

// Measures the level of every channel, up to the measured limit, over the windows of `seconds`;
// false with the error text when the file has no audio stream that opens.
bool measureLevels(const std::shared_ptr<const ParsedMedia>& media, double seconds, ChannelLevels& levels,
                   std::string& error) {
  std::string listError;
  levels.streams = AudioReader::listAudioStreams(*media, &listError);
  if (levels.streams.empty()) {
    error = listError.empty() ? "No audio stream" : listError;
    return false;
  }
  int64_t length = -1;
  int32_t defaultStream = -1;
  {
    AudioReader reader;
    if (!reader.open(media, AudioReader::Options{})) {
      error = reader.error;
      return false;
    }
    levels.referenceRate = reader.desc.sampleRate;
    length = reader.desc.length;
    defaultStream = reader.desc.index;
  }
  levels.window = static_cast<int64_t>(levels.referenceRate * (seconds / 5.0));
  levels.starts = windowStarts(length, levels.window);

  std::vector<Measured> group;  // the streams at the reference rate, read together
  int32_t measured = 0;
  for (size_t index = 0; index < levels.streams.size(); ++index) {
    const AudioStreamDesc& stream = levels.streams[index];
    const int32_t channels = std::clamp(kMaxMeasuredChannels - measured, 0, std::max(stream.channels, 0));
    measured += channels;
    if (stream.index == defaultStream && channels < stream.channels)
      for (int32_t c = 0; c < channels; ++c) levels.measuredOfDefault.push_back({stream.index, c, 1.0f});
    addRecords(stream, channels, levels);
    if (channels > 0) startMeasuring(media, index, channels, levels, group);
  }
  levels.pairs.sums.resize(levels.pairs.records.size() * levels.pairs.records.size());
  measureTogether(group, levels.firstRecord, levels.window, levels.starts, levels.accs, levels.pairs);
  group.clear();  // every reader closed before the correlations
  setLevels(levels);
  return true;
}

// The mix a file gets when its loudest channel is silent (or none was measured). Mixing all of
// the default stream would decode the channels left unmeasured too: the mix keeps to the measured
// ones, as a choice among loud channels would.
AnalysisOptions silentMix(const AnalysisOptions& options, ChannelLevels& levels) {
  AnalysisOptions mix = options;
  mix.mode = ChannelMode::mix;
  if (!levels.measuredOfDefault.empty()) {
    mix.mode = ChannelMode::sources;
    mix.sources = std::move(levels.measuredOfDefault);
  }
  return mix;
}

// Keeps the channels at the reference rate that are neither silent nor far below the loudest,
// inverting those that correlate negatively with it; every record left out gets its reason.
AnalysisOptions chooseChannels(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& options,
                               ChannelLevels& levels) {
  std::vector<ChannelStats>& stats = levels.stats;
  const size_t loudest = static_cast<size_t>(levels.loudest);
  const double top = stats[loudest].levelDb;
  for (ChannelStats& record : stats) {
    if (!record.reason.empty()) continue;
    if (record.sampleRate != levels.referenceRate) {
      record.reason = fmt::format("sample rate {} differs from {}", record.sampleRate, levels.referenceRate);
    } else if (record.levelDb <= kSilentDb) {
      record.reason = "silent";
    } else if (record.levelDb < top - kBelowLoudestDb) {
      record.reason = fmt::format("{:.0f} dB below the loudest channel", top - record.levelDb);
    } else {
      record.used = true;
    }
  }
  const bool allPaired = std::all_of(stats.begin(), stats.end(), [&](const ChannelStats& record) {
    return !record.used || levels.pairs.has(static_cast<size_t>(&record - stats.data()));
  });
  if (allPaired && levels.pairs.has(loudest)) {
    const double ma = mean(levels.accs[loudest]);
    for (size_t k = 0; k < stats.size(); ++k)
      if (stats[k].used)
        stats[k].correlation = pairCorrelation(levels.pairs.of(loudest, k), loudest <= k, ma, mean(levels.accs[k]));
  } else {
    correlateWithLoudest(media, levels.streams, levels.firstRecord, loudest, levels.referenceRate, levels.window,
                         levels.starts, levels.accs, stats);
  }

  AnalysisOptions chosen;
  chosen.sampleRate = options.sampleRate;
  chosen.mode = ChannelMode::sources;
  chosen.channel = options.channel;
  for (ChannelStats& record : stats) {
    if (!record.used) continue;
    record.inverted = record.correlation < kInvertBelow && &record != &stats[loudest];
    chosen.sources.push_back({record.stream, record.channel, record.inverted ? -1.0f : 1.0f});
  }
  return chosen;
}

// The chosen sources, then the channels left out with their reasons.
std::string describeChoice(const AnalysisOptions& chosen, const std::vector<ChannelStats>& stats) {
  std::string excluded;
  size_t named = 0, unnamed = 0;
  for (const ChannelStats& record : stats) {
    if (record.used) continue;
    if (named == kNamedChannels) {
      ++unnamed;
      continue;
    }
    excluded +=
        fmt::format("{}s{}c{} ({})", excluded.empty() ? "" : ", ", record.stream, record.channel, record.reason);
    ++named;
  }
  if (unnamed > 0) excluded += fmt::format(" and {} more", unnamed);
  std::string description = readableDescription(chosen);
  if (!excluded.empty()) description += "; excluded: " + excluded;
  return description;
}

}  // namespace

ChannelSelectionResult resolveChannels(const std::filesystem::path& path, const AnalysisOptions& options,
                                       double seconds) {
  return resolveChannels(parseMedia(path), options, seconds);
}

ChannelSelectionResult resolveChannels(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& options,
                                       double seconds) {
  ChannelSelectionResult result;
  result.options = options;
  if (options.mode != ChannelMode::automatic) {
    result.ok = true;
    result.description = readableDescription(options);
    return result;
  }
  ChannelLevels levels;
  if (!measureLevels(media, seconds, levels, result.error)) return result;
  const bool audible = levels.loudest >= 0 && levels.stats[static_cast<size_t>(levels.loudest)].levelDb > kSilentDb;
  if (audible) {
    result.options = chooseChannels(media, options, levels);
    result.description = describeChoice(result.options, levels.stats);
  } else {
    result.options = silentMix(options, levels);
    result.description = "mix (all channels silent)";
  }
  result.stats = std::move(levels.stats);
  result.ok = true;
  return result;
}

std::vector<ChannelRef> audibleChannels(const ChannelSelectionResult& measured) {
  std::vector<ChannelRef> audible;
  if (!measured.ok) return audible;
  for (const ChannelStats& record : measured.stats)
    if (record.levelDb > kSilentDb) audible.push_back({record.stream, record.channel});
  return audible;
}

}  // namespace qvl::audio
