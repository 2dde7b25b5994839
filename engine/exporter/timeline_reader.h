#pragma once

// Reads the timeline an editing application wrote: FCPXML (a file, or a bundle folder holding
// "Info.fcpxml") and xmeml (Premiere Pro, Final Cut 7). Only the XML is read; the media files are
// asked for their existence, never opened. Never throws for bad input: failures become the
// timeline's error, partial losses its warnings. Keeps no state; any thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "exporter/imported_timeline.h"

namespace qvl::session {

// The largest timeline read, as its XML's bytes and as its clips; beyond either the read fails
// with its error, so time and memory stay bounded by what an editor's timeline holds.
inline constexpr size_t kMaxTimelineBytes = size_t{128} << 20;
inline constexpr size_t kMaxTimelineClips = 100000;

// Reads an XML file, or a bundle folder through its "Info.fcpxml".
ImportedTimeline importTimelineXml(const std::filesystem::path& file);

// The same read over XML already in memory; `source` names it in the cannot-read error.
ImportedTimeline readTimelineXml(std::string_view xml, const std::string& source);

// One FCPXML time ("3600s", "1001/30000s") to seconds; `seconds` is written only on success.
// Not a time: no trailing "s", a part that does not begin with a decimal number, a zero
// denominator, or a value that is not finite.
bool parseFcpTime(const std::string& text, double& seconds);

// A media location as either dialect writes it ("file://localhost/…", "file:///…", or a plain
// path) to a path: percent escapes decoded, a Windows drive's leading "/" dropped.
std::filesystem::path pathFromFileUrl(const std::string& url);

// An xmeml rate block (timebase, ntsc) to frames per second; `fallback` when the block is
// missing or its timebase is not a finite number above 0.
double rateOf(const pugi::xml_node& rate, double fallback);

}  // namespace qvl::session
