#pragma once

// Whether a run or Clear would replace results holding corrections made by hand, and the question
// to ask before it does.

#include <optional>

#include "platform.h"

namespace qvl::shell {

class Core;

enum class Replacing { Run, Clear };

// The question naming how many corrections would be replaced; none when the results hold none.
std::optional<ReplaceQuestion> replaceQuestion(const Core& core, Replacing replacing);

}  // namespace qvl::shell
