#pragma once

// How engine code reports a failure. Where a type's documented form is already fixed (a probe's
// status, a reader's bool with its `error` member, an exception a caller is told to expect) it
// stays. Everything new uses one form:
//
//   struct ThingResult {
//     bool ok = false;
//     std::string error;  // short English text for the log and the user; empty when ok
//     Thing value;        // meaningful only when ok
//   };
//
// returned by value. A function that yields nothing beyond success returns the same shape without
// a value. No exceptions are thrown inside the engine or across a thread or the C boundary; a
// failure of allocation on outside input is caught where the input is read and becomes `error`.
// Cancellation is not a failure: a result that can be cancelled says so in a `bool cancelled`.
