#pragma once

// Generated shoots for the whole-run benchmarks: one event's sound, a sound recorder in 24-bit
// broadcast-wave files and cameras in three containers, made once by ffmpeg into a folder kept
// between runs.

#include <filesystem>
#include <string>
#include <vector>

namespace qvl::bench {

struct Camera {
  std::string label;
  std::vector<std::filesystem::path> files;  // in recording order
};

struct Shoot {
  std::vector<std::filesystem::path> recorder;
  std::vector<Camera> cameras;
  std::vector<std::filesystem::path> clipsByTime;  // every camera file, by start on the event
};

// 20 minutes: a recorder in two files and 15 clips (MP4/AAC, MOV/PCM, M2TS/AC-3), 1 to 2.5 min.
const Shoot& twentyMinuteShoot();

// 2 hours: a recorder in four files and 60 clips in the same three containers, 1.5 to 3 min.
const Shoot& twoHourShoot();

// The cameras of `shoot` holding only its first `clips` clips by time.
std::vector<Camera> firstClips(const Shoot& shoot, size_t clips);

// Seconds of CPU (user + system) that `ffmpeg -threads 1` takes to decode the first audio stream
// of every file to 8 kHz mono: the floor a run is measured against.
double ffmpegDecodeSeconds(const std::vector<std::filesystem::path>& files);

// The load average over the last minute.
double loadAverage();

}  // namespace qvl::bench
