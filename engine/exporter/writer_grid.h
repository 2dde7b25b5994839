#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exporter/export_session.h"
#include "foundation/rational.h"

namespace qvl::exporter {

// The time grid both writers place clips on.
struct WriterGrid {
  Rational frameDuration{1, 25};
  int sampleRate = 48000;
};

// The session's frame duration and sample rate; a value that is not positive (no builder makes
// one) falls back to 1/25 s or 48000 Hz, so no division by zero can follow.
WriterGrid gridOf(const ExportSession& session);

// A total order of positions (IEEE total order), so that a NaN from a damaged session cannot
// break a sort; for ordinary numbers it is plain "earlier".
bool earlierPosition(double a, double b);

// The smallest position of all readable clips of the session; nothing when none is readable.
std::optional<double> earliestReadablePosition(const ExportSession& session);

// The angle's readable clips sorted by position. Each unreadable clip, in stored order, adds
// "{name}: {error}" to warnings and one to skipped.
std::vector<const ExportClip*> readableByPosition(const ExportAngle& angle, std::vector<std::string>& warnings,
                                                  int& skipped);

}  // namespace qvl::exporter
