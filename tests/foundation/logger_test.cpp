/*
 * Checks the logger from its outputs: the text file read back line by line, the callbacks added as
 * sinks, and standard error. Tests that look only at the file or a sink switch the console off
 * first. The file is read while the logger is still open, so a line must have reached it by the
 * time log returns. A last test covers the cancellation token.
 */
#include "foundation/logger.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cancellation_token.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

// Lines come back without their line feed, and a file that can't be opened gives an empty list, so
// callers check the count before they index.
std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One whole line: time with milliseconds, level, a component in lower-case letters, then the
// message. The question mark stands for a level without a name.
const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(DEBUG|INFO|WARN|ERROR|\?)\] [a-z]+: .*$)");

TEST(Logger, WritesUtcWithMillisecondsWhateverTheTimeZone) {
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
  tzset();
  test::TempDir dir;
  Logger logger;
  logger.setConsoleEnabled(false);
  ASSERT_TRUE(logger.openFile(dir.path() / "log.txt"));
  logger.log(LogLevel::INFO, "app", "x");
  const auto lines = readLines(dir.path() / "log.txt");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] app: x$)")))
      << lines[0];

  // strptime stops before the milliseconds and timegm takes the fields as UTC. Had the logger
  // written local time, the result would be 14 hours off.
  std::tm tm{};
  ASSERT_NE(strptime(lines[0].c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
  const auto logged = std::chrono::system_clock::from_time_t(timegm(&tm));
  const auto diff = std::chrono::system_clock::now() - logged;
  // The parsed time has lost its fraction, up to 999 ms, so the limit leaves about a second for
  // the test itself.
  EXPECT_LT(std::chrono::abs(diff), std::chrono::seconds(2));
}

TEST(Logger, LevelsSinksAndUnknownLevel) {
  Logger logger;
  logger.setConsoleEnabled(false);
  std::vector<std::string> seen;
  logger.addSink([&](LogLevel level, std::string_view component, std::string_view message) {
    seen.push_back(std::string(toString(level)) + " " + std::string(component) + " " + std::string(message));
  });
  logger.setMinLevel(LogLevel::WARN);
  logger.log(LogLevel::INFO, "media", "dropped");
  logger.log(LogLevel::WARN, "media", "kept");
  // A value outside the named levels still passes the WARN minimum and is shown as a question
  // mark.
  logger.log(static_cast<LogLevel>(7), "sync", "odd");
  logger.clearSinks();
  logger.log(LogLevel::WARN, "media", "after clear");
  EXPECT_EQ(seen, (std::vector<std::string>{"WARN media kept", "? sync odd"}));
  EXPECT_STREQ(toString(LogLevel::DEBUG), "DEBUG");
  EXPECT_STREQ(toString(LogLevel::ERROR), "ERROR");
}

TEST(Logger, ConcurrentCallsLeaveWholeLines) {
  test::TempDir dir;
  Logger logger;
  logger.setConsoleEnabled(false);
  const auto path = dir.path() / "deep" / "er" / "quorvel.log";
  ASSERT_TRUE(logger.openFile(path));  // creates the missing folders
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 10000; ++i)
        logger.log(LogLevel::INFO, "session", fmt::format("thread {} line {} {}", t, i, std::string(40, 'x')));
    });
  for (auto& thread : threads) thread.join();
  const auto lines = readLines(path);
  // 8 threads of 10000 calls each: a lost line or a split one would change the count, and two
  // lines run together would too.
  ASSERT_EQ(lines.size(), 80000u);
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, kLine)) << line;
}

TEST(Logger, OpenFileFailsWhenParentIsAFileAndLoggingGoesOn) {
  test::TempDir dir;
  std::ofstream(dir.path() / "plain").put('x');
  Logger logger;
  logger.setConsoleEnabled(false);
  // A regular file stands where the parent folder should be, so the folder can't be created and
  // the open must report failure.
  EXPECT_FALSE(logger.openFile(dir.path() / "plain" / "quorvel.log"));
  int delivered = 0;
  logger.addSink([&](LogLevel, std::string_view, std::string_view) { ++delivered; });
  logger.log(LogLevel::INFO, "app", "still logging");
  EXPECT_EQ(delivered, 1);
}

TEST(Logger, APipeInTheLogFilesPlaceIsRefusedAtOnce) {
  test::TempDir dir;
  const auto pipe = dir.path() / "quorvel.log";
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  Logger logger;
  logger.setConsoleEnabled(false);
  // Starts as true, so that the false expected below can only come from openFile having returned
  // it.
  bool opened = true;
  // Opening a pipe for writing normally blocks until a reader appears, which would hang the
  // program at startup or wherever the log is opened.
  EXPECT_TRUE(test::returnsPromptly([&] { opened = logger.openFile(pipe); }, pipe));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(test::isNamedPipe(pipe));
}

TEST(Logger, EmbeddedLineFeedGivesTwoPhysicalLines) {
  test::TempDir dir;
  Logger logger;
  logger.setConsoleEnabled(false);
  ASSERT_TRUE(logger.openFile(dir.path() / "log.txt"));
  logger.log(LogLevel::WARN, "media", "first\nsecond");
  const auto lines = readLines(dir.path() / "log.txt");
  // The message is written as it is, so the second line has no time, level or component, and a
  // reader of the log can't count on every line having them.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("[WARN] media: first"));
  EXPECT_EQ(lines[1], "second");
}

// File names come as the file system spells them: bytes that are not UTF-8 become U+FFFD in the
// file and on standard error, and valid text passes byte for byte.
TEST(Logger, LinesAreValidUtf8) {
  // Each broken sequence is replaced by its maximal invalid parts: the surrogate ED A0 80 gives
  // three replacement characters, while E2 82, a character cut short, gives one.
  const struct {
    std::string message;
    std::string written;
  } cases[] = {
      {"clip caf\xe9.mov", "clip caf\xef\xbf\xbd.mov"},
      {"A_\xff\xc3", "A_\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80 \xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd"},
      {"caf\xc3\xa9 \xd0\x91\xd1\x8b\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd0\xb5 \xf0\x9f\x8e\xac",
       "caf\xc3\xa9 \xd0\x91\xd1\x8b\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd0\xb5 \xf0\x9f\x8e\xac"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    Logger logger;
    ASSERT_TRUE(logger.openFile(dir.path() / "log.txt"));
    // The console is left on here, and only what log writes to standard error is captured, since
    // the file is already open.
    testing::internal::CaptureStderr();
    logger.log(LogLevel::WARN, "media", c.message);
    const std::string console = testing::internal::GetCapturedStderr();
    const auto lines = readLines(dir.path() / "log.txt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[WARN] media: " + c.written)) << lines[0];
    EXPECT_TRUE(console.ends_with("[WARN] media: " + c.written + "\n")) << console;
  }
}

TEST(CancellationToken, NullMeansNotCancellable) {
  EXPECT_FALSE(isCancelled(nullptr));
  CancellationToken token;
  EXPECT_FALSE(isCancelled(&token));
  token.cancelled = true;
  EXPECT_TRUE(isCancelled(&token));
}

}  // namespace
}  // namespace qvl
