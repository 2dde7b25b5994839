#pragma once

// The two dialects of the timeline reader, each filling a timeline whose format is already set.

#include <utility>

#include <pugixml.hpp>

#include "exporter/imported_timeline.h"
#include "exporter/timeline_reader.h"

namespace qvl::session {

void readFcpxml(const pugi::xml_document& doc, const pugi::xml_node& root, ImportedTimeline& timeline);
void readXmeml(const pugi::xml_document& doc, const pugi::xml_node& root, ImportedTimeline& timeline);

// Appends the clip while the timeline is within its limit: one clip beyond it marks the timeline
// as too large for the reader to refuse, and later ones are dropped unread.
inline void appendClip(ImportedTimeline& timeline, ImportedClip clip) {
  if (timeline.clips.size() <= kMaxTimelineClips) timeline.clips.push_back(std::move(clip));
}

// A stated rate outside 1–240 frames per second is not a timeline's rate: the timeline says 0.
inline double usableFps(double fps) { return fps >= 1.0 && fps <= 240.0 ? fps : 0.0; }

}  // namespace qvl::session
