/*
 * Decides where one clip sits on a device's time line. It tries its sources in turn: the position
 * the arbiter found, then a candidate confirmed by the clip order, then the best weak pair result,
 * and otherwise asks for a check by hand. The pair result behind the choice is copied into the
 * placement, and its text, which calls the recorder file "A", is rewritten with the file's name.
 * Results, roles, reference names and starts are parallel lists: index i means the same reference
 * file in each. No state is kept between calls.
 */
#include "session/clip_placement.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qvl::sync {
namespace {

// Start plus offset is computed anew here, so positions are compared with a tolerance, not for
// exact equality.
constexpr double kSamePositionSeconds = 1e-6;

// Empty when there are no starts or the list is too short, so callers can leave a position unset
// instead of reading past the end.
std::optional<double> startOf(const SessionClipInput& input, size_t i) {
  if (input.referenceStarts == nullptr || i >= input.referenceStarts->size()) return std::nullopt;
  return (*input.referenceStarts)[i];
}

// Copies what the pair result knows. `decision` and `devicePosition` stay with the caller, since
// they may come from another source.
void takeIn(ClipPlacement& placement, const SessionClipInput& input, size_t i) {
  const SyncResult& result = (*input.results)[i];
  placement.referenceFile =
      input.referenceNames != nullptr && i < input.referenceNames->size() ? (*input.referenceNames)[i] : std::string();
  placement.offsetInFile = result.offsetSeconds;
  placement.pairStatus = result.status;
  placement.precision = result.precision;
  placement.uncertaintyMs = result.uncertaintyMs;
  placement.confidence = result.confidence;
  placement.timing = result.timing.kind;
  placement.timingChangeMs = result.timingVariationMs;
  const std::optional<double> start = startOf(input, i);
  // The alternative is counted within its file: a file starting at 100 s with an alternative of 25
  // s gives 125 s on the device.
  if (result.alternativeOffset && start) placement.alternativePosition = *start + *result.alternativeOffset;
  if (!result.warning.empty())
    placement.note =
        placement.referenceFile.empty() ? result.warning : namePairFile(result.warning, placement.referenceFile);
}

// The end of the seconds written from `from` on: a number, or two joined by an en dash.
size_t endOfSeconds(std::string_view text, size_t from) {
  // Returns `from` itself when no number stands there, which callers read as no match. The en dash
  // takes three bytes in UTF-8, hence the step of 3; "0–310 s" ends at the space, seven bytes on.
  // Any run of these characters passes, well-formed or not.
  size_t end = from;
  while (end < text.size()) {
    const char c = text[end];
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')
      ++end;
    else if (text.substr(end, 3) == "–")
      end += 3;
    else
      break;
  }
  return end;
}

// Where a pair's text counts seconds of its recorder file: [from, to) becomes `seconds`, then
// " of " and the file's name.
struct NameEdit {
  size_t from = 0;
  size_t to = 0;
  // A view into the searched text, so an edit is valid only while that text lives.
  std::string_view seconds;
};

// "at A 600 s" and "for A 0–310 s", in text order.
std::vector<NameEdit> recorderFileEdits(std::string_view warning) {
  std::vector<NameEdit> edits;
  for (size_t at = warning.find(" A "); at != std::string_view::npos; at = warning.find(" A ", at + 1)) {
    // Keeps the space before the A, so that " at " and " for " can be matched as whole words.
    const std::string_view before = warning.substr(0, at + 1);
    if (!before.ends_with(" at ") && !before.ends_with(" for ")) continue;
    const size_t seconds = at + 3;
    const size_t end = endOfSeconds(warning, seconds);
    if (end == seconds || warning.substr(end, 2) != " s") continue;
    // Covers "A 600 s" but keeps "600 s": with the name rec.wav, "at A 600 s" becomes "at 600 s of
    // rec.wav".
    edits.push_back({at + 1, end + 2, warning.substr(seconds, end - seconds + 2)});
  }
  return edits;
}

// The edits, which never overlap, made in one pass: a name is never read again.
std::string named(std::string_view text, std::string_view name, const std::vector<NameEdit>& edits) {
  std::string out;
  // End of the text already copied. The edits must come sorted by `from`, or the unsigned
  // difference below would wrap.
  size_t copied = 0;
  for (const NameEdit& edit : edits) {
    out.append(text.substr(copied, edit.from - copied));
    out.append(edit.seconds);
    out.append(" of ");
    out.append(name);
    copied = edit.to;
  }
  out.append(text.substr(copied));
  return out;
}

// `text`, then "; " and the previous note when there was one.
std::string prepend(const std::string& text, const std::string& previous) {
  return previous.empty() ? text : text + "; " + previous;
}

}  // namespace

std::string nameRecorderFile(std::string_view warning, std::string_view name) {
  return named(warning, name, recorderFileEdits(warning));
}

std::string namePairFile(std::string_view text, std::string_view name) {
  std::vector<NameEdit> edits = recorderFileEdits(text);
  for (std::string_view offset : {std::string_view("alternative offset "), std::string_view("competing offset ")}) {
    for (size_t at = text.find(offset); at != std::string_view::npos; at = text.find(offset, at + 1)) {
      const size_t seconds = at + offset.size();
      const size_t end = endOfSeconds(text, seconds);
      // A zero-width edit behind the seconds: nothing is replaced, and "alternative offset 12.5 s"
      // just gains " of " and the name.
      if (end > seconds && text.substr(end, 2) == " s") edits.push_back({end + 2, end + 2, {}});
    }
  }
  // The searches above append phrase by phrase, not in text order, which `named` needs.
  std::sort(edits.begin(), edits.end(), [](const NameEdit& a, const NameEdit& b) { return a.from < b.from; });
  return named(text, name, edits);
}

const char* toString(PlacementDecision decision) {
  switch (decision) {
    case PlacementDecision::placed:
      return "placed";
    case PlacementDecision::placedByOrder:
      return "placed by order";
    case PlacementDecision::orderConflict:
      return "order conflict";
    case PlacementDecision::needsReview:
      return "needs review";
    case PlacementDecision::notFound:
      return "not found";
  }
  return "?";
}

ClipPlacement decidePlacement(const SessionClipInput& input) {
  ClipPlacement placement;
  placement.clip = input.clip;
  placement.durationSeconds = input.durationSeconds;
  // `arbiter` and `results` must not be null; a null `sequence` counts as not checked.
  const ArbiterOutcome& arbiter = *input.arbiter;
  const std::vector<SyncResult>& results = *input.results;
  const SequenceVerdict verdict = input.sequence != nullptr ? input.sequence->verdict : SequenceVerdict::notChecked;

  if (arbiter.found) {
    for (size_t i = 0; i < results.size() && i < arbiter.roles.size(); ++i) {
      if (arbiter.roles[i] == ArbiterRole::winner) takeIn(placement, input, i);
    }
    placement.devicePosition = arbiter.position;
    // A conflict keeps the arbiter's position and pair data, so there is a place to check; only
    // decision and note change.
    if (verdict == SequenceVerdict::orderConflict) {
      placement.decision = PlacementDecision::orderConflict;
      placement.note =
          prepend("contradicts the camera clip order (repeated music elsewhere?) — check by hand", placement.note);
    } else {
      placement.decision = PlacementDecision::placed;
    }
    return placement;
  }

  // A missing clip or an index outside its candidates falls through to the weaker cases below.
  if (verdict == SequenceVerdict::confirmedByOrder && input.sequenceClip != nullptr &&
      input.sequence->candidateIndex >= 0 &&
      static_cast<size_t>(input.sequence->candidateIndex) < input.sequenceClip->candidates.size()) {
    const double p = input.sequenceClip->candidates[static_cast<size_t>(input.sequence->candidateIndex)].position;
    // The sequence names only a position, so the pair result behind it is looked up: start 100 s
    // plus offset 20 s fits a candidate at 120 s. If none fits, the position is still set, without
    // pair data.
    for (size_t i = 0; i < results.size(); ++i) {
      const std::optional<double> start = startOf(input, i);
      if (results[i].hasOffset && start && std::abs(*start + results[i].offsetSeconds - p) < kSamePositionSeconds) {
        takeIn(placement, input, i);
      }
    }
    placement.devicePosition = p;
    placement.decision = PlacementDecision::placedByOrder;
    placement.note = prepend("single / partial match, confirmed by the neighbouring clips", placement.note);
    return placement;
  }

  // With competing places or several fitting candidates, picking the best supported result would
  // hide an open choice, so those go to the end.
  if (verdict != SequenceVerdict::severalCandidatesFit && !arbiter.competing) {
    const SyncResult* best = nullptr;
    size_t bestIndex = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      const SyncResult& result = results[i];
      const bool weak = result.status == SyncStatus::ambiguous || result.status == SyncStatus::weakMatch;
      // Only ambiguous or weak results with an offset qualify; on equal support the earlier file
      // stays.
      if (result.hasOffset && weak && (best == nullptr || result.support > best->support)) {
        best = &result;
        bestIndex = i;
      }
    }
    if (best == nullptr) {
      placement.decision = PlacementDecision::notFound;
      placement.note = "no shared audio with this device";
      return placement;
    }
    takeIn(placement, input, bestIndex);
    // Without a known start the device position stays unset, though the offset in the file is
    // still given.
    if (const std::optional<double> start = startOf(input, bestIndex))
      placement.devicePosition = *start + best->offsetSeconds;
    placement.decision = PlacementDecision::needsReview;
    const std::string explanation =
        placement.referenceFile.empty() ? best->explanation : namePairFile(best->explanation, placement.referenceFile);
    // Replaces the note `takeIn` drew from the warning.
    placement.note = fmt::format("only a {} result: {}", toString(best->status), explanation);
    return placement;
  }

  // No position or file is filled in here. The arbiter's explanation goes first when both reasons
  // hold.
  placement.decision = PlacementDecision::needsReview;
  placement.note =
      arbiter.competing ? arbiter.explanation : "several candidate places fit between the neighbouring clips";
  return placement;
}

}  // namespace qvl::sync
