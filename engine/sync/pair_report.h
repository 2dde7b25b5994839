#pragma once

#include <string>

#include "sync/sync_result.h"

namespace qvl::sync {

// A short text report, one line per aspect, each ending in a line feed.
std::string toText(const SyncResult& result, const std::string& referenceName, const std::string& otherName);

// One JSON object on one line with everything the result holds.
std::string toJson(const SyncResult& result, const std::string& referenceName, const std::string& otherName);

// The CSV header and one row under it, both without a line end.
std::string csvHeader();
std::string toCsvRow(const SyncResult& result, const std::string& referenceName, const std::string& otherName);

}  // namespace qvl::sync
