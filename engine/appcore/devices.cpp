/*
 * Turns dropped folders and loose files into a list of cameras and recorders, and edits that list
 * afterwards. The work has two halves: planPaths and planGroup read the disk, probe for video and
 * build a DropPlan without touching the list, then install filters the plan against the list,
 * labels the devices, appends them and sends the messages. addPaths and addGroup join the halves,
 * while addDevice skips the planning and the filter. Nothing here takes a lock, and AppCore's
 * session code changes the same list under its own mutex.
 */
#include "appcore/devices.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "appcore/folder_walk.h"
#include "appcore/text_edit.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"
#include "session/clip_sequence.h"
#include "session/device_timeline.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, as isMediaFile compares them. The size must equal the number of
// entries: a spare slot would be an empty view, which matches a file with no extension.
constexpr std::array<std::string_view, 21> kMediaExt = {"mp4", "mov",  "mxf", "mts",  "m2ts", "avi",  "mkv",
                                                        "mpg", "mpeg", "m4v", "wav",  "bwf",  "mp3",  "aac",
                                                        "m4a", "flac", "aif", "aiff", "ogg",  "opus", "webm"};

// The source text of loose files, stored as this one word whatever the language.
constexpr std::string_view kLooseFilesSource = "файлы";

// Takes the bytes of UTF-8 text as they come, where std::isdigit is undefined for a negative char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A file that cannot be probed counts as one without video.
bool hasVideo(const fs::path& file) { return media::MediaProbe::probe(file).hasVideo(); }

// Natural order first; paths it finds equal (C0001.MP4 and c0001.mp4) by their bytes, so the
// order never depends on the sort's luck.
void sortNaturally(std::vector<fs::path>& paths) {
  std::vector<std::pair<std::string, fs::path>> keyed;
  keyed.reserve(paths.size());
  // std::move is only a cast here, so utf8 still reads the whole path: the path is emptied when
  // the pair is built, after both arguments are evaluated.
  for (fs::path& path : paths) keyed.emplace_back(utf8(path), std::move(path));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (Devices::naturalLess(a.first, b.first)) return true;
    if (Devices::naturalLess(b.first, a.first)) return false;
    return a.first < b.first;
  });
  paths.clear();
  for (auto& entry : keyed) paths.push_back(std::move(entry.second));
}

// Makes the path absolute without resolving links. If the system refuses, the path stays as given,
// so no input is lost.
fs::path absoluteForm(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// A path that cannot be examined counts as no folder, so planPaths passes it on to unreadableFile,
// which words the reason.
bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool isRegularFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec);
}

// Why a path given as a file is no file to read, in the user's words; empty for a regular file.
// A pipe or a device would stall or never end a run; a name the system cannot take cannot be read.
std::string unreadableFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before the general failure, which would otherwise take this case too, since ec is set
  // for both.
  if (ec == std::errc::filename_too_long) return arg(tr("m_path_too_long"), {utf8(path)});
  if (ec || !fs::exists(status)) return arg(tr("m_open_failed"), {utf8(path)});
  if (!fs::is_regular_file(status)) return arg(tr("m_not_a_file"), {utf8(path)});
  return {};
}

// The last component, or the one before it when the path ends in a separator.
std::string folderName(const fs::path& folder) {
  return utf8(folder.has_filename() ? folder.filename() : folder.parent_path().filename());
}

// The dropped folder's name, "/", and the sub-folder's path relative to it, both resolved on disk.
std::string subfolderSource(const std::string& rootName, const fs::path& root, const fs::path& folder) {
  // lexically_relative only compares components, so both paths need the same resolved form first.
  // With the root "/shoot/card" and the folder "/shoot/card/A/B" the result is "card/A/B"; if
  // either cannot be resolved it is "card/".
  std::error_code rootError, folderError;
  const fs::path resolvedRoot = fs::weakly_canonical(root, rootError);
  const fs::path resolvedFolder = fs::weakly_canonical(folder, folderError);
  if (rootError || folderError) return rootName + "/";
  return rootName + "/" + utf8(resolvedFolder.lexically_relative(resolvedRoot).generic_string());
}

// Camera groups split by clip-name prefix, recorder groups by track series.
std::string groupKey(bool camera, const fs::path& file) {
  // Camera files whose names give no clip number share the empty key, and so end up in one group.
  const std::string stem = utf8(file.stem());
  if (camera) {
    const auto clip = sync::parseClipNumber(stem);
    return clip ? clip->prefix : std::string();
  }
  return sync::recorderTrackSeries(stem);
}

// The labels new devices get: for each kind the smallest "V<n>" or "A<n>" no device holds. The
// list only grows while a picker is in use, so each kind's search goes on from its last label and
// a drop of thousands of folders costs one pass over the list.
class LabelPicker {
 public:
  explicit LabelPicker(const std::vector<Device>& list) {
    taken_.reserve(list.size());
    for (const Device& device : list) taken_.insert(device.label);
  }

  // The insert both tests a label and reserves it. With V1 and V3 held, the first call gives V2;
  // the next starts at V2 again, finds V2 and V3 taken and gives V4.
  std::string next(bool camera) {
    size_t& n = camera ? nextCamera_ : nextRecorder_;
    for (;; ++n) {
      std::string candidate = (camera ? "V" : "A") + std::to_string(n);
      if (taken_.insert(candidate).second) return candidate;
    }
  }

 private:
  std::unordered_set<std::string> taken_;
  size_t nextCamera_ = 1;
  size_t nextRecorder_ = 1;
};

}  // namespace

// Swaps the stored word for the one in the user's language and keeps a group key behind it. It
// relies on planGroup joining source and key with the same " · ". Other sources come back
// unchanged.
std::string shownSource(const std::string& source) {
  const std::string_view text(source);
  if (text.substr(0, kLooseFilesSource.size()) != kLooseFilesSource) return source;
  const std::string_view rest = text.substr(kLooseFilesSource.size());
  constexpr std::string_view kKeySeparator = " · ";
  if (!rest.empty() && rest.substr(0, kKeySeparator.size()) != kKeySeparator) return source;  // "файлы2", a folder
  return tr("loose_files") + std::string(rest);
}

// Compares digit runs by value and other bytes with ASCII case folded: "C2" comes before "C10",
// and "C001" equals "C1" in both directions. The numbers are never converted, so a run of any
// length cannot overflow.
bool Devices::naturalLess(const std::string& a, const std::string& b) {
  if (a.empty()) return !b.empty();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t endA = i, endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      while (i < endA && a[i] == '0') ++i;
      while (j < endB && b[j] == '0') ++j;
      const std::string_view runA(a.data() + i, endA - i), runB(b.data() + j, endB - j);
      // With leading zeros gone, the longer run is the larger number; runs of equal length compare
      // correctly as text.
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    // Unsigned, so the bytes of non-ASCII characters sort after ASCII also where char is signed.
    const auto x = static_cast<unsigned char>(foldAscii(a[i]));
    const auto y = static_cast<unsigned char>(foldAscii(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // At least one string is used up here, so the one with nothing left comes first.
  return a.size() - i < b.size() - j;
}

// Judges by name alone, without opening the file. Names starting with a dot are refused, which
// also keeps out the "._" companions macOS leaves beside real clips.
bool Devices::isMediaFile(const fs::path& path) {
  const std::string name = utf8(path.filename());
  if (name.empty() || name.front() == '.') return false;
  std::string extension = utf8(path.extension());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), foldAscii);
  return std::find(kMediaExt.begin(), kMediaExt.end(), extension) != kMediaExt.end();
}

std::vector<fs::path> Devices::collectMediaFiles(const std::vector<fs::path>& paths) {
  std::vector<fs::path> found;
  for (const fs::path& input : paths) {
    if (isFolder(input)) {
      walkFolder(absoluteForm(input), [&found](const fs::directory_entry& entry) {
        if (isRegularFile(entry) && isMediaFile(entry.path())) found.push_back(absoluteForm(entry.path()));
      });
    } else if (isMediaFile(input)) {
      found.push_back(absoluteForm(input));
    }
  }
  sortNaturally(found);
  // unique drops only neighbours. The sort's byte tie-break puts identical paths side by side, so
  // a file given both by itself and through its folder stays once.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// Decides camera or recorder for the whole group, then splits it by key. The requested kind yields
// to the content: "camera" needs at least one file with video, "auto" asks only the first file,
// and any other kind means recorder unless every file has video. Each override adds a message.
DropPlan Devices::planGroup(const std::string& kind, std::vector<fs::path> files, const std::string& source) {
  DropPlan plan;
  // Must come before the choice below: front() needs a file, and all_of is true for an empty list.
  if (files.empty()) return plan;

  bool camera = false;
  if (kind == "camera") {
    camera = std::any_of(files.begin(), files.end(), hasVideo);
    if (!camera) plan.messages.push_back(arg(tr("m_sound_only_recorder"), {shownSource(source)}));
  } else if (kind == "auto") {
    camera = hasVideo(files.front());
  } else {
    camera = std::all_of(files.begin(), files.end(), hasVideo);
    if (camera) plan.messages.push_back(arg(tr("m_video_camera"), {shownSource(source)}));
  }

  // Keys in ascending byte order; the empty key first.
  std::map<std::string, std::vector<fs::path>> byKey;
  // Copied, not moved: with a single key the whole list is still handed on below in its original
  // order.
  for (const fs::path& file : files) byKey[groupKey(camera, file)].push_back(file);
  if (byKey.size() < 2) {
    plan.devices.push_back({camera, std::move(files), source});
    return plan;
  }
  for (auto& [key, keyFiles] : byKey) {
    // With the source "card" and the keys "" and "A", the devices read "card" and "card · A".
    plan.devices.push_back({camera, std::move(keyFiles), key.empty() ? source : source + " · " + key});
  }
  return plan;
}

// Gives each folder that directly holds media a group of its own, in input order with the root
// before its sub-folders. Loose files from all inputs are pooled into one last group.
DropPlan Devices::planPaths(const std::string& kind, const std::vector<fs::path>& paths) {
  DropPlan plan;
  auto take = [&plan](DropPlan part) {
    for (auto& device : part.devices) plan.devices.push_back(std::move(device));
    for (auto& message : part.messages) plan.messages.push_back(std::move(message));
  };

  std::vector<fs::path> looseFiles;
  for (const fs::path& input : paths) {
    if (!isFolder(input)) {
      if (std::string refusal = unreadableFile(input); !refusal.empty())
        plan.messages.push_back(std::move(refusal));
      else
        looseFiles.push_back(input);
      continue;
    }
    const fs::path root = absoluteForm(input);
    std::vector<fs::path> subfolders;
    walkFolder(root, [&subfolders](const fs::directory_entry& entry) {
      std::error_code ec;
      if (entry.is_directory(ec)) subfolders.push_back(entry.path());
    });
    sortNaturally(subfolders);
    // Put in front after the sort, since the loop recognises the root by its being the first
    // element.
    subfolders.insert(subfolders.begin(), root);

    const std::string rootName = folderName(root);
    bool producedGroup = false;
    for (const fs::path& folder : subfolders) {
      const bool isRoot = &folder == &subfolders.front();
      const std::string name = utf8(folder.filename());
      if (!name.empty() && name.front() == '.') continue;  // hidden; its sub-folders still count
      std::vector<fs::path> direct;
      // Only the folder's direct entries, so a file deeper down is not also counted in its
      // parent's group.
      listFolder(folder, [&direct](const fs::directory_entry& entry) {
        if (isRegularFile(entry) && isMediaFile(entry.path())) direct.push_back(entry.path());
      });
      if (direct.empty()) continue;
      take(planGroup(kind, collectMediaFiles(direct), isRoot ? rootName : subfolderSource(rootName, root, folder)));
      producedGroup = true;
    }
    if (!producedGroup) plan.messages.push_back(arg(tr("m_no_media_in"), {utf8(input)}));
  }

  if (!looseFiles.empty()) {
    std::vector<fs::path> media = collectMediaFiles(looseFiles);
    // Sent only when none of the loose files is media; the empty list then yields an empty plan.
    if (media.empty()) plan.messages.push_back(tr("m_not_media"));
    take(planGroup(kind, std::move(media), std::string(kLooseFilesSource)));
  }
  return plan;
}

// Paths are compared as written, which works for planPaths because collectMediaFiles has made them
// absolute. A device with only some files listed keeps the rest.
void Devices::install(DropPlan plan) {
  // A file already in the list is not added a second time: a device whose files are all listed
  // is left out, and the message names it.
  std::set<fs::path> listed;
  for (const Device& device : list) listed.insert(device.files.begin(), device.files.end());
  LabelPicker labels(list);
  for (auto& device : plan.devices) {
    std::erase_if(device.files, [&listed](const fs::path& file) { return listed.count(file) > 0; });
    if (device.files.empty()) {
      plan.messages.push_back(arg(tr("m_already_listed"), {shownSource(device.source)}));
      continue;
    }
    // Lets later devices of the same plan be checked too: if "card" and "card/A" are dropped
    // together, the second finds its files already taken.
    listed.insert(device.files.begin(), device.files.end());
    list.push_back({labels.next(device.camera), device.camera, std::move(device.files), device.source, true});
  }
  // Sent after the list is complete, so a receiver that reads it sees the whole drop.
  for (const std::string& message : plan.messages) send(message);
}

int Devices::cameraCount() const {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const Device& d) { return d.camera; }));
}

int Devices::recorderCount() const { return static_cast<int>(list.size()) - cameraCount(); }

int Devices::totalFiles() const {
  size_t total = 0;
  for (const Device& device : list) total += device.files.size();
  return static_cast<int>(total);
}

std::string Devices::summary(size_t index) const {
  if (index >= list.size()) return {};
  const auto n = static_cast<int64_t>(list[index].files.size());
  return arg(tr("files_count"), {std::to_string(n), tr(pluralKey(n, "file")), shownSource(list[index].source)});
}

// Reserves nothing: until a device with this label is added, a second call gives the same answer.
std::string Devices::nextLabel(bool camera) const { return LabelPicker(list).next(camera); }

// Takes the caller's word for the kind and the files: nothing is probed, split or compared with
// the list.
void Devices::addDevice(bool camera, std::vector<fs::path> files, const std::string& source) {
  if (files.empty()) return;
  list.push_back({nextLabel(camera), camera, std::move(files), source, true});
}

void Devices::addGroup(const std::string& kind, std::vector<fs::path> files, const std::string& source) {
  install(planGroup(kind, std::move(files), source));
}

void Devices::addPaths(const std::string& kind, const std::vector<fs::path>& paths) { install(planPaths(kind, paths)); }

// Later devices move down by one index, and the removed label becomes free for a new device.
void Devices::removeAt(size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void Devices::setEnabled(size_t index, bool on) {
  if (index < list.size()) list[index].enabled = on;
}

bool Devices::rename(size_t index, const std::string& name) {
  const std::string trimmed = trimSpaces(name);
  if (index >= list.size() || trimmed.empty()) return false;
  // Checked before the search below, which would find the device's own label and report it as
  // taken.
  if (list[index].label == trimmed) return true;
  if (std::any_of(list.begin(), list.end(), [&](const Device& d) { return d.label == trimmed; })) {
    send(arg(tr("m_name_taken"), {trimmed}));
    return false;
  }
  list[index].label = trimmed;
  return true;
}

void Devices::send(const std::string& text) const {
  if (onMessage) onMessage(text);
}

}  // namespace qvl::appcore
