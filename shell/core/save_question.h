#pragma once

// Whether leaving the session now would leave unsaved work behind, and the question to ask.

#include <optional>

#include "platform.h"
#include "wire_models.h"

namespace qvl::shell {

class Core;

enum class Leaving { Quit, OtherSession };

// What leaving would drop. A named session loses the review edits and renames made since its
// last save; an untitled session's results live in the autosave, except where another window
// has the data folder and this one keeps none: there they live nowhere else. With the autosave
// turned off in the settings the user chose not to keep them, and leaving asks nothing.
enum class Unsaved { Nothing, NamedEdits, UntitledResults };
Unsaved unsavedWork(const Snapshot& snap);

// The question for unsaved work; none when nothing would be dropped. A named session left with no
// device and no result would be saved as an empty session over its file: the question says so,
// and Return keeps the file. An untitled session is saved under a name, which Return asks for.
std::optional<SaveQuestion> saveQuestion(const Core& core, Leaving leaving);

}  // namespace qvl::shell
