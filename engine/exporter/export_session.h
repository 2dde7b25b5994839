#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/rational.h"

namespace qvl::exporter {

// What the export writers need to know of one media file (filled by describeMedia).
struct ExportMedia {
  std::filesystem::path path;
  std::string name;   // file name as UTF-8 text
  bool ok = false;    // the probe identified the file
  std::string error;  // the probe's text when not ok
  bool hasVideo = false;
  bool hasAudio = false;
  Rational frameDuration{0, 1};  // seconds per video frame
  int width = 0;                 // of the first video stream
  int height = 0;
  int sampleRate = 0;  // of the first audio stream that states one
  int channels = 0;    // over all audio streams
  int audioStreams = 0;
  std::vector<int> audibleChannels;  // 1-based across all audio streams, ascending; empty = all
  Rational duration{0, 1};           // whole frames with video, whole samples without
  Rational start{0, 1};              // source start, seconds since midnight
  std::string startSource;           // "timecode", "bwf" or empty
};

// One media file placed on the timeline.
struct ExportClip {
  ExportMedia media;
  double position = 0.0;  // timeline seconds of the file's first frame or sample; any real number
  std::string note;       // placement note (xmeml log note)
  bool unsynced = false;  // placed by recording order or parked, not by sound
  std::string marker;     // empty = no marker
};

// One device track.
struct ExportAngle {
  std::string name;
  std::vector<ExportClip> clips;  // any order; the writers sort by position
};

// The timeline the writers turn into interchange files.
struct ExportSession {
  std::string name = "Quorvel";
  Rational frameDuration{1, 25};  // the writers' time grid
  int width = 1920;
  int height = 1080;
  int sampleRate = 48000;           // grid for positions of files without a rate of their own
  std::vector<ExportAngle> angles;  // output order
};

}  // namespace qvl::exporter
