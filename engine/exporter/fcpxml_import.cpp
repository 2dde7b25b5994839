// The FCPXML dialect of the timeline reader: assets and compound or multicam media from the
// resources, then a walk of the story elements that keeps every clip's place on the outer
// timeline.

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "exporter/timeline_dialects.h"
#include "exporter/timeline_reader.h"

namespace qvl::session {
namespace {

// Deeper nesting than any editor writes is not walked, so a hostile document cannot exhaust
// the stack.
constexpr int kMaxWalkDepth = 256;

struct FcpAsset {
  std::string name;
  std::filesystem::path path;
  bool hasVideo = false;
};

bool isStoryElement(std::string_view name) {
  return name == "asset-clip" || name == "clip" || name == "gap" || name == "title" || name == "audio" ||
         name == "video" || name == "ref-clip" || name == "mc-clip" || name == "sync-clip";
}

// An attribute as seconds; 0 when missing or not a time.
double fcpAttr(const pugi::xml_node& element, const char* name) {
  double seconds = 0;
  if (const pugi::xml_attribute attribute = element.attribute(name);
      attribute && parseFcpTime(attribute.value(), seconds))
    return seconds;
  return 0;
}

FcpAsset readAsset(const pugi::xml_node& asset) {
  FcpAsset entry;
  entry.name = asset.attribute("name").value();
  std::string location = asset.attribute("src").value();
  for (const pugi::xml_node rep : asset.children("media-rep"))
    if (location.empty() || std::string_view(rep.attribute("kind").value()) == "original-media")
      location = rep.attribute("src").value();
  entry.path = pathFromFileUrl(location);
  entry.hasVideo = std::string_view(asset.attribute("hasVideo").value()) == "1";
  return entry;
}

struct FcpWalk {
  const std::unordered_map<std::string, FcpAsset>& assets;
  std::unordered_map<std::string, pugi::xml_node> media;
  std::unordered_set<std::string> walkedMedia;
  ImportedTimeline& timeline;
  int skipped = 0;

  // Visits the children of `element`, whose own time line starts at `base` seconds of the outer one.
  void walk(const pugi::xml_node& element, double base, const std::string& track, int depth) {
    if (depth > kMaxWalkDepth) return;
    for (const pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = child.name();
      if (name == "mc-angle") {
        const pugi::xml_attribute angle = child.attribute("name");
        walk(child, 0, angle ? angle.value() : "angle", depth + 1);
      } else if (isStoryElement(name)) {
        const double offset = base + fcpAttr(child, "offset");
        const double start = fcpAttr(child, "start");
        std::string childTrack = track;
        if (const pugi::xml_attribute lane = child.attribute("lane"))
          childTrack = fmt::format("lane {}", lane.as_int());
        if (name == "asset-clip" || ((name == "audio" || name == "video") && child.attribute("ref")))
          add(child, offset, start, childTrack);
        if (name == "mc-clip" || name == "ref-clip") walkReferencedMedia(child, childTrack, depth + 1);
        walk(child, offset - start, childTrack, depth + 1);
      } else if (name != "resources" && name != "project" && name != "event") {
        // A project or event met inside another is read on its own, like every other one, so
        // that nesting never reads a clip twice.
        walk(child, base, track, depth + 1);
      }
    }
  }

  // A multicam or compound clip lies on its own time line, read once per import.
  void walkReferencedMedia(const pugi::xml_node& clip, const std::string& track, int depth) {
    const std::string ref = clip.attribute("ref").value();
    if (const auto found = media.find(ref); found != media.end() && walkedMedia.insert(ref).second)
      walk(found->second, 0, track, depth);
  }

  void add(const pugi::xml_node& element, double offset, double start, const std::string& track) {
    const auto asset = assets.find(element.attribute("ref").value());
    // Offsets summed over deep nesting can leave the double range; such a clip has no place.
    if (asset == assets.end() || asset->second.path.empty() || !std::isfinite(offset) || !std::isfinite(start)) {
      ++skipped;
      return;
    }
    ImportedClip clip;
    clip.path = asset->second.path;
    const pugi::xml_attribute name = element.attribute("name");
    clip.name = name ? name.value() : asset->second.name;
    clip.track = track.empty() ? "V1" : track;
    clip.video = asset->second.hasVideo && std::string_view(element.name()) != "audio";
    clip.offset = offset;
    clip.duration = fcpAttr(element, "duration");
    clip.in = start;
    appendClip(timeline, std::move(clip));
  }
};

}  // namespace

void readFcpxml(const pugi::xml_document& doc, const pugi::xml_node& root, ImportedTimeline& timeline) {
  std::unordered_map<std::string, FcpAsset> assets;
  FcpWalk walk{assets, {}, {}, timeline};

  double frameDuration = 0;
  for (const pugi::xml_node resource : root.child("resources").children()) {
    const std::string_view kind = resource.name();
    if (kind == "format") {
      double seconds = 0;
      if (frameDuration == 0 && parseFcpTime(resource.attribute("frameDuration").value(), seconds) && seconds != 0)
        frameDuration = seconds;
    } else if (kind == "asset") {
      assets[resource.attribute("id").value()] = readAsset(resource);
    } else if (kind == "media") {
      walk.media[resource.attribute("id").value()] = resource;
    }
  }
  if (frameDuration > 0) timeline.fps = usableFps(1.0 / frameDuration);

  pugi::xpath_node_set projects = doc.select_nodes("//project");
  projects.sort();
  if (!projects.empty()) {
    timeline.name = projects.first().node().attribute("name").value();
    for (const pugi::xpath_node& project : projects) walk.walk(project.node(), 0, "", 0);
  } else if (const pugi::xml_node sequence = root.child("sequence")) {
    walk.walk(sequence, 0, "", 0);
  } else {
    pugi::xpath_node_set events = doc.select_nodes("//event");
    events.sort();
    timeline.name = events.empty() ? doc.select_node("//media").node().attribute("name").value()
                                   : events.first().node().attribute("name").value();
    for (const pugi::xpath_node& event : events) {
      for (const pugi::xml_node child : event.node().children()) {
        const std::string_view name = child.name();
        // A multicam clip in the browser brings its angles, as it does inside a project.
        if (name == "mc-clip" || name == "ref-clip") walk.walkReferencedMedia(child, "", 0);
        if (name == "clip" || name == "mc-clip" || name == "ref-clip" || name == "sync-clip")
          walk.walk(child, 0, "", 0);
        else if (name == "asset-clip")
          walk.add(child, 0, 0, "");
      }
    }
    // Clips of an event's browser sit on no editor track.
    for (ImportedClip& clip : timeline.clips)
      if (clip.track == "V1") clip.track.clear();
  }

  if (walk.skipped > 0)
    timeline.warnings.push_back(fmt::format("{} clip(s) without a media file were skipped", walk.skipped));
}

}  // namespace qvl::session
