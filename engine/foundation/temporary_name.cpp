#include "foundation/temporary_name.h"

#include <charconv>
#include <climits>

namespace qvl {
namespace {

constexpr size_t kMaxStemBytes = 200;
constexpr std::string_view kSuffix = ".tmp";

// The decimal number `digits` spells as temporaryFileName writes it, or none.
template <typename Number>
std::optional<Number> plainNumber(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string temporaryFileName(const std::filesystem::path& file, int64_t pid, uint64_t n) {
  return file.filename().native().substr(0, kMaxStemBytes) + "." + std::to_string(pid) + "-" + std::to_string(n) +
         std::string(kSuffix);
}

std::optional<int64_t> temporaryFileWriter(std::string_view name) {
  // A folder entry's name never holds a separator.
  if (!name.ends_with(kSuffix) || name.find('/') != std::string_view::npos) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const size_t dot = name.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0 || dot > kMaxStemBytes) return std::nullopt;
  const auto pid = plainNumber<int64_t>(name.substr(dot + 1, dash - dot - 1));
  const auto n = plainNumber<uint64_t>(name.substr(dash + 1));
  // No process has the id 0 or one beyond what pid_t holds.
  if (!pid || !n || *pid <= 0 || *pid > INT_MAX) return std::nullopt;
  return pid;
}

}  // namespace qvl
