// describeMedia of a one-hour camera file: the bytes it reads (headers, metadata and the five
// short windows of the level measurement) against the file's size; and the same given the run's
// measurement of the file, which leaves the headers and metadata only.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "audio/channel_resolution.h"
#include "exporter/media_description.h"
#include "foundation/file_stamp.h"
#include "foundation/logger.h"
#include "media/probe/media_probe.h"
#include "support/process_io.h"

namespace {

// The file lives for the whole run in one folder, removed at exit.
struct HourFile {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qvl-bench-export-" + std::to_string(::getpid()));
  std::filesystem::path path = folder / "hour.mp4";
  bool made = false;
  HourFile() {
    qvl::Logger::instance().setConsoleEnabled(false);
    std::filesystem::create_directories(folder);
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=3600 "
        "-f lavfi -i sine=f=440:r=48000:d=3600 -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-c:a aac -b:a 64k -timecode 01:00:00:00 -f mp4 '" +
        path.string() + "'";
    made = std::system(cmd.c_str()) == 0;
  }
  ~HourFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const HourFile& hourFile() {
  static const HourFile file;
  return file;
}

template <typename Call>
void readBytes(benchmark::State& state, Call call) {
  const HourFile& file = hourFile();
  if (!file.made) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  call(file.path);  // warm the page cache
  uint64_t bytes = 0;
  for (auto _ : state) {
    const uint64_t before = qvl::test::bytesReadByProcess();
    call(file.path);
    bytes = qvl::test::bytesReadByProcess() - before;
  }
  state.counters["bytes_read"] = static_cast<double>(bytes);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file.path));
}

void BM_DescribeMediaHourMp4(benchmark::State& state) {
  readBytes(state, [&](const std::filesystem::path& path) {
    const qvl::exporter::ExportMedia media = qvl::exporter::describeMedia(path);
    if (!media.ok) state.SkipWithError(media.error.c_str());
    benchmark::DoNotOptimize(media);
  });
}
BENCHMARK(BM_DescribeMediaHourMp4)->Unit(benchmark::kMillisecond);

// What a run that prepared the file keeps of its channel measurement.
std::optional<qvl::audio::MeasuredChannels> runMeasurement(const std::filesystem::path& path) {
  const std::optional<qvl::FileStamp> stamp = qvl::fileStamp(path);
  if (!stamp) return std::nullopt;
  const qvl::audio::ChannelSelectionResult resolved =
      qvl::audio::resolveChannels(path, qvl::audio::AnalysisOptions{}, qvl::audio::kChannelMeasureSeconds);
  return qvl::audio::MeasuredChannels{*stamp, qvl::audio::audibleChannels(resolved)};
}

void BM_DescribeMediaHourMp4AfterRun(benchmark::State& state) {
  const std::optional<qvl::audio::MeasuredChannels> measured =
      hourFile().made ? runMeasurement(hourFile().path) : std::nullopt;
  readBytes(state, [&](const std::filesystem::path& path) {
    const qvl::exporter::ExportMedia media = qvl::exporter::describeMedia(path, measured ? &*measured : nullptr);
    if (!media.ok) state.SkipWithError(media.error.c_str());
    benchmark::DoNotOptimize(media);
  });
}
BENCHMARK(BM_DescribeMediaHourMp4AfterRun)->Unit(benchmark::kMillisecond);

// The probe alone, for comparison: what describeMedia adds is the level measurement.
void BM_ProbeHourMp4(benchmark::State& state) {
  readBytes(state,
            [](const std::filesystem::path& path) { benchmark::DoNotOptimize(qvl::media::MediaProbe::probe(path)); });
}
BENCHMARK(BM_ProbeHourMp4)->Unit(benchmark::kMillisecond);

}  // namespace
