#pragma once

// The device list: cameras ("V1", "V2", …) and sound recorders ("A1", "A2", …) with their media
// files in playing order, made from what the user drops. No lock of its own: the application
// core's lock guards it. Finding and probing files (planning) touches no list and takes no lock,
// so the core can do it before it locks and only install the plan under its lock.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvl::appcore {

struct Device {
  std::string label;                         // unique in the list
  bool camera = true;                        // false for a sound recorder
  std::vector<std::filesystem::path> files;  // absolute, in playing order
  std::string source;                        // the folder text shown for the device
  bool enabled = true;
};

// A device's source as the user reads it. Loose files are stored under one Russian word in both
// languages, so sessions read alike whichever language wrote them; it is shown in the current
// language, with any key after it. Every other source is shown as stored.
std::string shownSource(const std::string& source);

// Devices a drop will add, in order, and the messages it raises, in order; built without the list.
struct DropPlan {
  struct NewDevice {
    bool camera = true;
    std::vector<std::filesystem::path> files;
    std::string source;
  };
  std::vector<NewDevice> devices;
  std::vector<std::string> messages;
};

struct Devices {
  std::vector<Device> list;
  std::function<void(const std::string&)> onMessage;  // finished texts; empty = dropped

  // Natural order of UTF-8 texts: digit runs by value, ASCII letters without case.
  static bool naturalLess(const std::string& a, const std::string& b);
  // By the name alone: a known media extension and not a hidden file.
  static bool isMediaFile(const std::filesystem::path& path);
  // The media files among and beneath the paths: absolute, in natural order, each once.
  static std::vector<std::filesystem::path> collectMediaFiles(const std::vector<std::filesystem::path>& paths);

  // What addPaths / addGroup would add and say. Walks and probes; touches no list.
  static DropPlan planPaths(const std::string& kind, const std::vector<std::filesystem::path>& paths);
  static DropPlan planGroup(const std::string& kind, std::vector<std::filesystem::path> files,
                            const std::string& source);
  // Adds the planned devices with fresh labels, then sends the plan's messages.
  void install(DropPlan plan);

  int cameraCount() const;
  int recorderCount() const;
  int totalFiles() const;
  // "12 files · Card/DCIM/100MEDIA"; empty for an index out of range.
  std::string summary(size_t index) const;
  std::string nextLabel(bool camera) const;

  void addDevice(bool camera, std::vector<std::filesystem::path> files, const std::string& source);
  // kind "camera", "auto", anything else = "recorder".
  void addGroup(const std::string& kind, std::vector<std::filesystem::path> files, const std::string& source);
  void addPaths(const std::string& kind, const std::vector<std::filesystem::path>& paths);
  void removeAt(size_t index);
  void setEnabled(size_t index, bool on);
  // False for an index out of range, an empty name or a label another device has.
  bool rename(size_t index, const std::string& name);

 private:
  void send(const std::string& text) const;
};

}  // namespace qvl::appcore
