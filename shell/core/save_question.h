#pragma once

// Whether leaving the session now would leave unsaved edits behind, and the question to ask.

#include <optional>

#include "platform.h"

namespace qvl::shell {

class Core;

enum class Leaving { Quit, OtherSession };

// The question when a named session holds review edits or renames not yet saved; none
// otherwise (an untitled session's edits live in the autosave). A session left with no device
// and no result would be saved as an empty session over its file: the question says so, and
// Return keeps the file.
std::optional<SaveQuestion> saveQuestion(const Core& core, Leaving leaving);

}  // namespace qvl::shell
