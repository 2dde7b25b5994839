#pragma once

#include <string>
#include <vector>

#include "exporter/export_session.h"
#include "foundation/rational.h"

namespace qvl::exporter {

struct FcpxmlOptions {
  std::string eventName;
  bool makeProject = false;  // also a project whose sequence plays the multicam clip
  std::string projectName;   // empty: the session's name
  // The keyword that marks a clip parked unsynchronised, in the user's language.
  std::string unsyncedKeyword = "Quorvel: не синхронизирован";
};

struct FcpxmlResult {
  std::string xml;                    // UTF-8, lines ended by one line feed
  std::vector<std::string> warnings;  // English, in the order met
  int clips = 0;                      // asset-clips written
  int skipped = 0;                    // unreadable or shorter than one frame
  Rational duration{0, 1};            // end of the longest angle
};

// An FCPXML 1.10 document: one multicam clip whose angles are the session's devices (clips that
// overlap inside a device go to further angles), on the session's frame grid with the origin at
// the earliest readable clip, in an event, and on request in a project. Never fails.
FcpxmlResult writeFcpxml(const ExportSession& session, const FcpxmlOptions& options);

}  // namespace qvl::exporter
