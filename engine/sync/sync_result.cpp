/*
 * Turns the two result enums into fixed English words; each call returns a pointer to a string
 * literal, so the caller has nothing to free.
 */
#include "sync/sync_result.h"

namespace qvl::sync {

const char* toString(SyncStatus status) {
  switch (status) {
    case SyncStatus::noMatch:
      return "no match";
    case SyncStatus::ambiguous:
      return "ambiguous";
    case SyncStatus::weakMatch:
      return "weak match";
    case SyncStatus::reliable:
      return "reliable";
    case SyncStatus::verified:
      return "verified";
    case SyncStatus::failed:
      return "failed";
    case SyncStatus::cancelled:
      return "cancelled";
  }
  // Reached when an integer that matches no enumerator was cast to the enum, for example 7.
  return "?";
}

const char* toString(OffsetPrecision precision) {
  switch (precision) {
    case OffsetPrecision::none:
      return "none";
    case OffsetPrecision::frame:
      return "frame";
    case OffsetPrecision::sample:
      return "sample";
  }
  return "?";
}

}  // namespace qvl::sync
