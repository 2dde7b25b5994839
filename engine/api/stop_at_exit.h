#pragma once

// The process's exit waits for the engines that were destroyed from their own listener and are
// still stopping, so that a front end may end as soon as such a destroy has returned.

namespace qvl::api {

// An engine was destroyed from its listener: exit waits from now on until stopOwedEnded says it is
// freed. Exit calls its handlers and the destructors of statics newest first, so the wait comes
// before the destructor of every static built before this call (the log, the transform tables,
// the command table...); a static that an engine's threads may build first while the engine stops
// must therefore never be destroyed.
void stopOwed() noexcept;
void stopOwedEnded() noexcept;

// This thread entered and left a call of an engine (a command, or an event handed to the
// listener). An exit from a thread inside such a call does not wait: the engine it is inside
// cannot stop before this thread has left it.
void enteredEngine() noexcept;
void leftEngine() noexcept;

}  // namespace qvl::api
