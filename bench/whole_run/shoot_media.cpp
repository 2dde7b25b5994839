#include "shoot_media.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include <fmt/format.h>

namespace qvl::bench {
namespace {

namespace fs = std::filesystem;

struct Container {
  const char* extension;
  const char* codecs;  // ffmpeg's video and audio codec arguments and the output format
};

// One camera per container, as a shoot mixes them.
constexpr Container kContainers[] = {
    {"mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4"},
    {"mov", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -f mov"},
    {"m2ts", "-c:v mpeg2video -b:v 200k -c:a ac3 -b:a 192k -f mpegts -mpegts_m2ts_mode 1"},
};

struct ShootPlan {
  const char* folder;
  int eventSeconds;
  int recorderFiles;
  int clipsPerCamera;
  int clipStep;       // a camera's clips start this far apart
  int cameraStagger;  // camera c starts c times this late
  int shortestClip;
  int clipSpread;  // clips are up to this much longer than the shortest
};

constexpr ShootPlan kTwentyMinutes{"qvl-bench-shoot-20min-v1", 1200, 2, 5, 230, 45, 60, 91};
constexpr ShootPlan kTwoHours{"qvl-bench-shoot-2h-v1", 7200, 4, 20, 355, 40, 90, 91};

// 10:00:00 at 48 kHz: the recorder's first file's broadcast-wave time reference.
constexpr long long kRecorderStartSamples = 36000LL * 48000;

// Runs one ffmpeg command whose "{}" is the output, writing a temporary file renamed into place,
// so an interrupted set-up resumes where it stopped.
void make(const fs::path& out, const std::string& command) {
  if (fs::exists(out)) return;
  const fs::path tmp = out.parent_path() / ("tmp." + out.filename().string());
  const std::string line =
      "ffmpeg -nostdin -loglevel error -y " + fmt::format(fmt::runtime(command), "'" + tmp.string() + "'");
  if (std::system(line.c_str()) != 0) {
    std::fprintf(stderr, "shoot set-up failed: %s\n", line.c_str());
    std::abort();
  }
  fs::rename(tmp, out);
}

Shoot makeShoot(const ShootPlan& plan) {
  const fs::path dir = fs::temp_directory_path() / plan.folder;
  fs::create_directories(dir);
  const fs::path event = dir / "event.wav";
  // Pink noise gated like speech and music: loud stretches and pauses of changing length.
  make(event, fmt::format("-f lavfi -i \"anoisesrc=color=pink:seed=11:sample_rate=48000:duration={}\" -af "
                          "\"volume='0.05+0.95*gt(sin(2.1*t)*sin(0.77*t+1)+0.3*sin(5.3*t),0)':eval=frame\" "
                          "-c:a pcm_s16le -f wav {{}}",
                          plan.eventSeconds));

  Shoot shoot;
  const int fileSeconds = plan.eventSeconds / plan.recorderFiles;
  for (int i = 0; i < plan.recorderFiles; ++i) {
    const fs::path file = dir / fmt::format("REC{:04}.WAV", i + 1);
    make(file,
         fmt::format("-ss {} -t {} -i '{}' -af \"pan=stereo|c0=c0|c1=0.5*c0\" -c:a pcm_s24le -write_bext 1 "
                     "-metadata time_reference={} -f wav {{}}",
                     i * fileSeconds, fileSeconds, event.string(), kRecorderStartSamples + 48000LL * i * fileSeconds));
    shoot.recorder.push_back(file);
  }

  std::vector<std::pair<int, fs::path>> byStart;
  for (int c = 0; c < 3; ++c) {
    const Container& container = kContainers[c];
    Camera camera{std::string(1, static_cast<char>('A' + c)), {}};
    for (int k = 0; k < plan.clipsPerCamera; ++k) {
      const int start = 20 + k * plan.clipStep + c * plan.cameraStagger;
      const int length = plan.shortestClip + ((k * 3 + c) * 37) % plan.clipSpread;
      const fs::path file = dir / fmt::format("{}_{:04}.{}", camera.label, k + 1, container.extension);
      // The camera hears the event through its own microphone: narrower band, lower level.
      make(file, fmt::format("-f lavfi -i color=c=gray:s=160x90:r=25 -ss {} -t {} -i '{}' -map 0:v -map 1:a -t {} "
                             "-af \"highpass=f=150,lowpass=f=7000,volume=0.6,pan=stereo|c0=c0|c1=c0\" {} {{}}",
                             start, length, event.string(), length, container.codecs));
      camera.files.push_back(file);
      byStart.emplace_back(start, file);
    }
    shoot.cameras.push_back(std::move(camera));
  }
  std::sort(byStart.begin(), byStart.end());
  for (auto& [start, file] : byStart) shoot.clipsByTime.push_back(std::move(file));
  return shoot;
}

}  // namespace

const Shoot& twentyMinuteShoot() {
  static const Shoot shoot = makeShoot(kTwentyMinutes);
  return shoot;
}

const Shoot& twoHourShoot() {
  static const Shoot shoot = makeShoot(kTwoHours);
  return shoot;
}

std::vector<Camera> firstClips(const Shoot& shoot, size_t clips) {
  const auto first = shoot.clipsByTime.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(std::min(clips, shoot.clipsByTime.size()));
  std::vector<Camera> cameras;
  for (const Camera& camera : shoot.cameras) {
    Camera kept{camera.label, {}};
    for (const fs::path& file : camera.files)
      if (std::find(first, last, file) != last) kept.files.push_back(file);
    if (!kept.files.empty()) cameras.push_back(std::move(kept));
  }
  return cameras;
}

double ffmpegDecodeSeconds(const std::vector<fs::path>& files) {
  const auto childSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = childSeconds();
  for (const fs::path& file : files) {
    const std::string line = fmt::format(
        "ffmpeg -nostdin -loglevel error -threads 1 -i '{}' -map 0:a:0 -ac 1 -ar 8000 -f null -", file.string());
    if (std::system(line.c_str()) != 0) std::abort();
  }
  return childSeconds() - before;
}

double loadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace qvl::bench
