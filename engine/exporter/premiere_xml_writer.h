#pragma once

#include <string>
#include <vector>

#include "exporter/export_session.h"

namespace qvl::exporter {

struct PremiereXmlResult {
  std::string xml;                    // UTF-8, lines ended by one line feed
  std::vector<std::string> warnings;  // English, in the order met
  int clips = 0;                      // clips placed, each once however many clipitems it gives
  int skipped = 0;                    // unreadable or shorter than one frame
};

// An xmeml version 4 document: one sequence in which every device has one video track (when it
// has video) and one mono audio track per channel, clips on the session's frame grid with the
// origin at the earliest readable clip, each clip's items linked. Clips of a device that overlap
// get a further set of tracks of that device. Never fails.
PremiereXmlResult writePremiereXml(const ExportSession& session);

}  // namespace qvl::exporter
