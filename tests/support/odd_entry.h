#pragma once

// Entries of every kind but a plain file, put where the engine expects one of its files.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvl::test {

enum class OddEntry { linkToFile, danglingLink, folder, pipe, socket };

constexpr OddEntry kOddEntries[] = {OddEntry::linkToFile, OddEntry::danglingLink, OddEntry::folder, OddEntry::pipe,
                                    OddEntry::socket};

inline const char* oddEntryName(OddEntry kind) {
  switch (kind) {
    case OddEntry::linkToFile:
      return "a link to a file";
    case OddEntry::danglingLink:
      return "a link to nothing";
    case OddEntry::folder:
      return "a folder";
    case OddEntry::pipe:
      return "a named pipe";
    case OddEntry::socket:
      return "a socket";
  }
  return "";
}

// Makes `kind` at `path`. A link points at `target`, which is a user's file holding "the user's"
// for a link to a file and is left missing for a link to nothing. False when the system refuses.
inline bool makeOddEntry(OddEntry kind, const std::filesystem::path& path, const std::filesystem::path& target) {
  std::error_code ec;
  switch (kind) {
    case OddEntry::linkToFile:
      std::ofstream(target) << "the user's";
      [[fallthrough]];
    case OddEntry::danglingLink:
      std::filesystem::create_symlink(target, path, ec);
      return !ec;
    case OddEntry::folder:
      return std::filesystem::create_directory(path, ec);
    case OddEntry::pipe:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case OddEntry::socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.native().size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.c_str(), path.native().size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
  }
  return false;
}

// The entry is still what makeOddEntry made, and a link's target as it was.
inline bool oddEntryUnchanged(OddEntry kind, const std::filesystem::path& path, const std::filesystem::path& target) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  switch (kind) {
    case OddEntry::linkToFile:
    case OddEntry::danglingLink: {
      if (!std::filesystem::is_symlink(status) || std::filesystem::read_symlink(path, ec) != target) return false;
      if (kind == OddEntry::danglingLink) return !std::filesystem::exists(std::filesystem::symlink_status(target, ec));
      std::ifstream in(target);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      return bytes == "the user's";
    }
    case OddEntry::folder:
      return std::filesystem::is_directory(status);
    case OddEntry::pipe:
      return std::filesystem::is_fifo(status);
    case OddEntry::socket:
      return std::filesystem::is_socket(status);
  }
  return false;
}

}  // namespace qvl::test
