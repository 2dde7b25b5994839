// An editor timeline's tracks as devices: one camera per picture track, one recorder per sound
// track, each file present on this computer taken once.

#include "appcore/app_core.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "appcore/text_table.h"
#include "exporter/timeline_reader.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

namespace fs = std::filesystem;

// Far more cameras and recorders than any shoot has: a timeline whose clips would make more
// devices (each clip on a lane of its own, say) is refused whole, not half taken.
constexpr size_t kMaxTimelineDevices = 256;

// The clips of one editor track (or, for clips on no track, of one folder) that show picture, or
// that do not: one device.
struct Track {
  std::string key;
  bool video = false;
  std::vector<fs::path> files;
};

std::vector<Track> tracksOf(const session::ImportedTimeline& timeline, int& missing) {
  std::set<fs::path> pictures;
  for (const session::ImportedClip& clip : timeline.clips)
    if (clip.video && clip.exists) pictures.insert(clip.path);

  std::vector<Track> tracks;
  std::map<std::pair<std::string, bool>, size_t> trackAt;  // (key, video) -> index in tracks
  std::set<fs::path> given;
  for (const session::ImportedClip& clip : timeline.clips) {
    if (!clip.exists) {
      ++missing;
      continue;
    }
    // The sound of a camera file comes with the camera; one file goes to one device.
    if ((!clip.video && pictures.contains(clip.path)) || given.contains(clip.path)) continue;
    const std::string key = clip.track.empty() ? "folder:" + utf8(clip.path.parent_path()) : clip.track;
    const auto [at, added] = trackAt.try_emplace({key, clip.video}, tracks.size());
    if (added) tracks.push_back(Track{key, clip.video, {}});
    tracks[at->second].files.push_back(clip.path);
    given.insert(clip.path);
  }
  return tracks;
}

}  // namespace

void AppCore::importXmlAsDevices(const fs::path& xml) {
  const session::ImportedTimeline timeline = session::importTimelineXml(xml);
  if (!timeline.error.empty()) {
    emitEvent(Event::finished, false, timeline.error, -1);
    return;
  }
  int missing = 0;
  const std::vector<Track> tracks = tracksOf(timeline, missing);
  if (tracks.size() > kMaxTimelineDevices) {
    emitEvent(Event::finished, false,
              fmt::format("the timeline has more than {} tracks to take as devices", kMaxTimelineDevices), -1);
    return;
  }

  // A bundle folder passed with a trailing "/" is still named by its last component.
  const std::string xmlName = utf8(xml.has_filename() ? xml.filename() : xml.parent_path().filename());
  int cameras = 0, cameraFiles = 0, recorders = 0, recorderFiles = 0;
  {
    Lock lock(mutex);
    for (const bool video : {true, false}) {
      for (const Track& track : tracks) {
        if (track.video != video) continue;
        std::string source = xmlName + " · " + utf8(track.files.front().stem());
        if (track.files.size() > 1) source += " …";
        devices.addDevice(video, track.files, source);
        const int files = static_cast<int>(track.files.size());
        if (video)
          ++cameras, cameraFiles += files;
        else
          ++recorders, recorderFiles += files;
      }
    }
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
  const std::string missingPart = missing > 0 ? arg(tr("m_xml_missing"), {std::to_string(missing)}) : std::string();
  emitEvent(Event::finished, true,
            arg(tr("m_xml_devices"), {std::to_string(cameras), std::to_string(cameraFiles), std::to_string(recorders),
                                      std::to_string(recorderFiles), missingPart}),
            -1);
}

}  // namespace qvl::appcore
