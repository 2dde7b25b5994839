// The xmeml dialect of the timeline reader: one sequence's video and audio tracks, positions
// counted in frames of the sequence's rate.

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "exporter/decimal_prefix.h"
#include "exporter/timeline_dialects.h"
#include "exporter/timeline_reader.h"

namespace qvl::session {
namespace {

struct XmemlFile {
  std::filesystem::path path;
  std::string name;
};

using FileTable = std::unordered_map<std::string, XmemlFile>;

DecimalPrefix childNumber(const pugi::xml_node& parent, const char* name) {
  const pugi::xml_node child = parent.child(name);
  return child ? readDecimalPrefix(child.text().get()) : DecimalPrefix{};
}

XmemlFile readFile(const pugi::xml_node& file) {
  return {pathFromFileUrl(file.child("pathurl").text().get()), file.child("name").text().get()};
}

// Appends the clip of one clip item; false when the item has no usable position or file.
bool readClipItem(const pugi::xml_node& item, double sequenceRate, const std::string& track, bool video,
                  FileTable& files, ImportedTimeline& timeline) {
  const DecimalPrefix startRead = childNumber(item, "start");
  const DecimalPrefix endRead = childNumber(item, "end");
  const DecimalPrefix inRead = childNumber(item, "in");
  const DecimalPrefix timebaseRead = childNumber(item.child("rate"), "timebase");
  for (const DecimalPrefix& read : {startRead, endRead, inRead, timebaseRead})
    if (read.kind == DecimalPrefix::Kind::nonFinite) return false;
  // −1 stands beside transitions; an end before the start would give a negative length.
  const double start = startRead.kind == DecimalPrefix::Kind::finite ? startRead.value : -1;
  const double end = endRead.kind == DecimalPrefix::Kind::finite ? endRead.value : -1;
  if (start < 0 || end < 0 || end < start) return false;

  const pugi::xml_node file = item.child("file");
  const std::string id = file.attribute("id").value();
  if (const pugi::xml_node url = file.child("pathurl"); url && *url.text().get() != '\0') files[id] = readFile(file);
  const auto entry = files.find(id);
  if (entry == files.end()) return false;

  const double rate = sequenceRate > 0 ? sequenceRate : rateOf(item.child("rate"), 25);
  const double itemRate = rateOf(item.child("rate"), rate);
  ImportedClip clip;
  clip.offset = start / rate;
  clip.duration = (end - start) / rate;
  clip.in = (inRead.kind == DecimalPrefix::Kind::finite ? inRead.value : 0) / itemRate;
  if (!std::isfinite(clip.offset) || !std::isfinite(clip.duration) || !std::isfinite(clip.in)) return false;
  clip.path = entry->second.path;
  const std::string_view name = item.child("name").text().get();
  clip.name = name.empty() ? entry->second.name : std::string(name);
  clip.track = track;
  clip.video = video;
  appendClip(timeline, std::move(clip));
  return true;
}

}  // namespace

void readXmeml(const pugi::xml_document& doc, const pugi::xml_node& root, ImportedTimeline& timeline) {
  pugi::xml_node sequence = root.child("sequence");
  if (!sequence) sequence = doc.select_node("//sequence").node();
  if (!sequence) {
    timeline.error = "no <sequence> in this xmeml file (a project with bins only?)";
    return;
  }
  timeline.name = sequence.child("name").text().get();
  // Positions are counted in the rate the sequence states; only a plausible one is the timeline's.
  const double sequenceRate = rateOf(sequence.child("rate"), 0);
  timeline.fps = usableFps(sequenceRate);

  FileTable files;
  pugi::xpath_node_set described = doc.select_nodes("//file[pathurl]");
  described.sort();
  for (const pugi::xpath_node& file : described)
    files.emplace(file.node().attribute("id").value(), readFile(file.node()));

  int skipped = 0;
  for (const char* kind : {"video", "audio"}) {
    const bool video = std::string_view(kind) == "video";
    int number = 0;
    for (const pugi::xml_node track : sequence.child("media").child(kind).children("track")) {
      const std::string name = fmt::format("{}{}", video ? 'V' : 'A', ++number);
      for (const pugi::xml_node item : track.children("clipitem"))
        if (!readClipItem(item, sequenceRate, name, video, files, timeline)) ++skipped;
    }
  }
  if (skipped > 0)
    timeline.warnings.push_back(fmt::format("{} clip item(s) without a file or position were skipped", skipped));
}

}  // namespace qvl::session
