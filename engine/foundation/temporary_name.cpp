#include "foundation/temporary_name.h"

#include <charconv>
#include <climits>

namespace qvl {
namespace {

constexpr size_t kMaxFileBytes = 200;
constexpr std::string_view kMark = ".quorvel-tmp-";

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
  return file.filename().native().substr(0, kMaxFileBytes) + std::string(kMark) + std::to_string(pid) + "-" +
         std::to_string(n);
}

std::optional<TemporaryNameParts> readTemporaryFileName(std::string_view name) {
  // A folder entry's name never holds a separator.
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  const size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0 || mark > kMaxFileBytes) return std::nullopt;
  const std::string_view numbers = name.substr(mark + kMark.size());
  const size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto pid = plainNumber<int64_t>(numbers.substr(0, dash));
  const auto n = plainNumber<uint64_t>(numbers.substr(dash + 1));
  // No process has the id 0 or one beyond what pid_t holds.
  if (!pid || !n || *pid <= 0 || *pid > INT_MAX) return std::nullopt;
  return TemporaryNameParts{name.substr(0, mark), *pid, *n};
}

}  // namespace qvl
