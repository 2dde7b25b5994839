/*
 * Merges the ranked offset proposals of three feature measures into one list of distinct offsets.
 * Each measure's result goes through add, which opens a new entry in three parallel vectors or
 * strengthens the entry it lies next to. The token is polled after each measure, so a stopped run
 * returns false with the list partly filled.
 */
#include "sync/candidate_list.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fp/envelope_correlation.h"
#include "fp/landmark_vote.h"
#include "fp/onset_correlation.h"

namespace qvl::sync {

void CandidateList::add(const std::vector<fp::OffsetCandidate>& found, const char* source) {
  for (size_t k = 0; k < found.size(); ++k) {
    const int64_t d = found[k].offsetFrames;
    // Scores of 8 and 6 give 1 and 0.75; the floor avoids a division by zero when the best score
    // is 0.
    const double relative = found[k].score / std::max(found[0].score, 1e-12);
    // The first listed offset in reach is taken, not the nearest: with 100 and 103 listed, 102
    // joins 100.
    const auto near = std::find_if(offsets.begin(), offsets.end(), [d](int64_t e) { return std::llabs(e - d) <= 2; });
    if (near != offsets.end()) {
      const auto at = static_cast<size_t>(near - offsets.begin());
      infos[at].source += std::string("+") + source;
      proposal[at] += relative;
      continue;
    }
    offsets.push_back(d);
    proposal.push_back(relative);
    CandidateInfo info;
    info.offsetFrames = d;
    info.source = source;
    info.score = found[k].score;
    info.peakRatio = k == 0 ? found[k].peakRatio : relative;
    infos.push_back(std::move(info));
  }
}

bool gatherCandidates(const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                      const CancellationToken* token, CandidateList& list, fp::KeptTransforms* keptA) {
  const std::vector<fp::OffsetCandidate> votes = fp::landmarkVote(a, b, options.landmarkTopN, 50);
  if (!votes.empty()) list.landmarkPeak = votes.front().score;
  list.add(votes, "landmarks");
  if (isCancelled(token)) return false;
  list.add(fp::onsetCorrelation(a, b, options.onsetTopN, true, keptA, token), "onset-phat");
  if (isCancelled(token)) return false;
  list.add(fp::multibandEnvelopeCorrelation(a, b, options.envelopeTopN, keptA, token), "envelope");
  return !isCancelled(token);
}

}  // namespace qvl::sync
