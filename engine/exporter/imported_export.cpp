/*
 * Converts an imported timeline to an export session in two passes: the first notes which files
 * appear as video, the second filters the clips and places the rest on one angle per track. Clips
 * left out are counted by reason and reported after the loop.
 */
#include "exporter/imported_export.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "exporter/frame_duration.h"

namespace qvl::session {

ImportedExport toExportSession(const ImportedTimeline& timeline, double fps, const MediaDescriber& describe) {
  ImportedExport out;
  if (!timeline.name.empty()) out.session.name = timeline.name;
  out.session.frameDuration = frameDurationForFps(fps > 0 ? fps : timeline.fps);

  // Collected beforehand because a file's sound may be listed ahead of its picture.
  std::set<std::filesystem::path> videoFiles;
  for (const ImportedClip& clip : timeline.clips)
    if (clip.video) videoFiles.insert(clip.path);

  std::set<std::pair<std::filesystem::path, int64_t>> placedAudio;  // (file, offset in ms)
  MediaCache described;
  std::map<std::string, size_t> trackAngles;
  FrameSizeTally tally;
  int32_t missing = 0, linkedAudio = 0, moreChannels = 0;
  for (const ImportedClip& clip : timeline.clips) {
    if (!clip.exists) {
      ++missing;
      continue;
    }
    if (!clip.video) {
      if (videoFiles.count(clip.path)) {
        ++linkedAudio;
        continue;
      }
      // A repeated file counts as a further channel if its offset rounds to the same millisecond:
      // 12.3401 s and 12.3404 s both give 12340. At another offset the file is placed again.
      if (!placedAudio.emplace(clip.path, std::llround(clip.offset * 1000)).second) {
        ++moreChannels;
        continue;
      }
    }
    auto media = described.find(clip.path);
    if (media == described.end()) media = described.emplace(clip.path, describe(clip.path, nullptr)).first;
    // The map keeps an index, not a pointer, since adding angles can move them in memory.
    const auto [angle, added] = trackAngles.try_emplace(clip.track, out.session.angles.size());
    if (added) out.session.angles.push_back({clip.track, {}});
    tallyFrameSize(tally, media->second);
    exporter::ExportClip placed;
    placed.media = media->second;
    placed.position = clip.offset;
    out.session.angles[angle->second].clips.push_back(std::move(placed));
    ++out.clips;
  }
  if (missing > 0) out.messages.push_back(fmt::format("{} clip(s) left out: media file not found", missing));
  if (linkedAudio > 0)
    out.messages.push_back(
        fmt::format("{} linked audio clip(s) of video files left out (they come with the video)", linkedAudio));
  if (moreChannels > 0)
    out.messages.push_back(
        fmt::format("{} more channel(s) of an audio file already placed left out (one track per file)", moreChannels));
  applyFrameSize(tally, out.session);
  return out;
}

}  // namespace qvl::session
