#include "foundation/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "foundation/utf8.h"

namespace qvl {

const char* toString(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::INFO:
      return "INFO";
    case LogLevel::WARN:
      return "WARN";
    case LogLevel::ERROR:
      return "ERROR";
  }
  return "?";
}

namespace {

// The log is a regular file, made when missing; a pipe in its place is refused without waiting
// for a reader, which would stall the application's start.
bool appendableFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

bool Logger::openFile(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);  // a failure shows in the open below
  if (!file_.is_open() && appendableFile(path)) file_.open(path, std::ios::out | std::ios::app);
  return file_.is_open();
}

void Logger::log(LogLevel level, std::string_view component, std::string_view message) {
  std::lock_guard lock(mutex_);
  if (static_cast<int>(level) < static_cast<int>(minLevel_)) return;
  // File names reach the log as the file system spells them; the log stays UTF-8 text all the same.
  std::string repaired;
  if (!isValidUtf8(message)) {
    repaired = validUtf8(message);
    message = repaired;
  }

  // UTC to the millisecond, floored toward the past (also before the epoch).
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto secs = floor<seconds>(now);
  const auto millis = (now - secs).count();
  const std::time_t t = secs.time_since_epoch().count();
  std::tm utc{};
  gmtime_r(&t, &utc);

  fmt::basic_memory_buffer<char, 500> line;
  fmt::format_to(std::back_inserter(line), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} [{}] {}: {}\n",
                 utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis,
                 toString(level), component, message);

  if (console_) std::fwrite(line.data(), 1, line.size(), stderr);
  if (file_.is_open()) {
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_.flush();
  }
  for (const Sink& sink : sinks_) sink(level, component, message);
}

void Logger::setMinLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  minLevel_ = level;
}

void Logger::setConsoleEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  console_ = enabled;
}

void Logger::addSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void Logger::clearSinks() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

}  // namespace qvl
