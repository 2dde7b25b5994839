#pragma once

// The engine's half of the update check: where the release manifest lives, and the verdict on the
// manifest the front end fetched. The engine itself never touches the network.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvl::api {

// Both live on the maker's web site, the one host the build names (QVL_SITE_HOST).
inline constexpr char kLatestUrl[] = "https://releases." QVL_SITE_HOST "/latest.json";
// Where the download is offered when the manifest names no address of its own.
inline constexpr char kDownloadPage[] = "https://" QVL_SITE_HOST "/download";

// The dotted decimal numbers at the start of a version text: "0.5-beta" is [0, 5], "1." is [1, 0],
// "v0.5" is []. A number too large for 64 bits stays at the largest value.
std::vector<int64_t> versionNumbers(std::string_view version);

// Negative, 0 or positive as a is older than, equal to or newer than b; missing numbers count as 0.
int compareVersions(std::string_view a, std::string_view b);

// Whether the address is an http or https address with a host (the scheme in any case): the only
// kind of download address the verdict offers.
bool isWebAddress(std::string_view address);

// {"url", "current", "enabled"}.
nlohmann::json updateRequestReply();

// The verdict on a fetched manifest: {"current", "available", "message"} and, as the manifest
// allows, "version", "url" and "notes"; a newer version whose download address is not a web
// address is not offered (and the log says so). Throws the JSON library's type error for a "mac", "page"
// or notes entry that is present but not a string.
nlohmann::json updateResponseReply(int status, const std::string& body);

}  // namespace qvl::api
