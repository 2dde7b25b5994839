#pragma once

// The recorder files of a run as its notes name them ("at 286 s of ZOOM0001.WAV"): gathered once
// per run, then found in each note at a cost that grows with the note, not with the run's files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::appcore {

struct NoteFiles {
  std::vector<std::string> names;  // distinct, none empty or holding a NUL; in byte order
  std::vector<size_t> listed;      // per name: where the run first lists it
};

NoteFiles noteFiles(const std::vector<std::string>& recorderFiles);

struct FileMention {
  size_t at = 0;    // where the name starts in the note
  size_t file = 0;  // index into NoteFiles::names
};

// The names that follow " s of " in the note, in note order. Where two could be read, the
// longer name wins, then the one the run lists first, then the earlier; the " s of " before a
// name may stand inside another name, but no two names share a byte.
std::vector<FileMention> fileMentions(std::string_view note, const NoteFiles& files);

}  // namespace qvl::appcore
