#pragma once

// An editor's timeline read back from its XML, as plain values the rest of the engine works on.

#include <filesystem>
#include <string>
#include <vector>

namespace qvl::session {

// One clip of an imported timeline.
struct ImportedClip {
  std::filesystem::path path;  // the media file the clip plays
  std::string name;            // the clip's name in the editor, else the media's name
  std::string track;           // "V1", "A2", "lane 1", an angle name, or "" for none
  bool video = false;          // shows picture (false for the sound of a video file)
  double offset = 0;           // seconds: where the clip starts on the timeline
  double duration = 0;         // seconds on the timeline
  double in = 0;               // seconds: source time at which the clip starts playing
  bool exists = false;         // the media file was found when the timeline was read
};

// One imported editor timeline. A non-empty error means the import failed, and then there are
// no clips; otherwise there is at least one.
struct ImportedTimeline {
  std::string format;  // "fcpxml", "xmeml", or "" when neither could be read
  std::string name;
  double fps = 0;  // 0 when the timeline states no usable rate
  std::vector<ImportedClip> clips;
  std::vector<std::string> warnings;  // English, in the order they arose
  std::string error;                  // English
};

}  // namespace qvl::session
