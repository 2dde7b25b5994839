/*
 * Checks that streams over one opened file read and seek as std::ifstream does, that opening
 * refuses paths that are not regular files, and that holes are told from data. The comparison
 * writes a known byte pattern, runs the same steps on both kinds of stream and compares a text of
 * each one's state after each step. Position and error bits carry over from step to step, so the
 * order of the steps matters.
 */
#include "foundation/open_file.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace qvl {
namespace {

// The i / 256 term keeps the 256-byte blocks apart. 131 * 256 is a multiple of 256, so without it
// the pattern would repeat every 256 bytes and a read from a wrong block would go unseen; with it
// byte 0 is 0 and byte 256 is 1.
std::filesystem::path writeNumbered(const std::filesystem::path& dir, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  const auto path = dir / "bytes.bin";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// What one stream reports after one step, to compare with the standard file stream.
std::string step(std::istream& in, int op) {
  // Zeroed, so that what a short read leaves untouched compares equal for both streams; 6000 is
  // the largest read below.
  char buffer[6000] = {};
  switch (op) {
    case 0:
      in.read(buffer, 10);
      break;
    case 1:
      in.read(buffer, 5000);
      break;
    case 2:
      in.seekg(19990);
      in.read(buffer, 20);
      break;  // short at the end
    case 3:
      // Clearing must come first: with the failbit of a short read still set, the seek would do
      // nothing.
      in.clear();
      in.seekg(0, std::ios::end);
      break;
    case 4:
      in.seekg(3);
      buffer[0] = static_cast<char>(in.get());
      buffer[1] = static_cast<char>(in.peek());
      break;
    case 5:
      in.seekg(8190);
      in.read(buffer, 4);
      break;  // across a buffer's end
    case 6:
      in.seekg(-2, std::ios::cur);
      in.read(buffer, 3);
      break;  // back inside what is buffered
    case 7:
      in.seekg(4096);
      in.read(buffer, 6000);
      break;
  }
  // At least two characters are kept because peek() in step 4 extracts nothing and leaves gcount()
  // at 0, which would drop both of them. tellg() gives -1 while failbit is set, as after step 2.
  return std::to_string(in.gcount()) + "/" + std::to_string(static_cast<long long>(in.tellg())) + "/" +
         std::to_string(in.rdstate()) + "/" +
         std::string(buffer, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 2)));
}

TEST(FileStream, ReadsAndSeeksAsTheStandardFileStreamDoes) {
  test::TempDir dir;
  const auto path = writeNumbered(dir.path(), 20000);
  const OpenFile::Result opened = OpenFile::open(path);
  ASSERT_TRUE(opened.file) << opened.error;
  EXPECT_EQ(opened.file->size(), 20000u);
  for (const size_t buffer : {size_t{0}, size_t{1}, size_t{7}, size_t{8192}}) {
    FileStream ours(opened.file, buffer);
    std::ifstream theirs(path, std::ios::binary);
    // Step 3 comes right after step 2 to clear its error bits; otherwise the later steps would
    // compare only failed reads.
    for (const int op : {0, 1, 5, 6, 4, 7, 0, 2, 3, 4, 1, 6}) {
      const std::string expected = step(theirs, op);
      EXPECT_EQ(step(ours, op), expected) << "buffer " << buffer << " step " << op;
    }
  }
}

TEST(FileStream, StreamsOfOneFileKeepTheirOwnPositions) {
  test::TempDir dir;
  const auto path = writeNumbered(dir.path(), 1000);
  const auto file = OpenFile::open(path).file;
  ASSERT_TRUE(file);
  FileStream a(file), b(file, 0);
  // Byte 500 of the pattern is 221 and byte 0 is 0, so a position shared by the two streams would
  // show.
  a.seekg(500);
  char x = 0, y = 0;
  a.get(x);
  b.get(y);
  const std::string bytes = test::fileBytes(path);
  EXPECT_EQ(x, bytes[500]);
  EXPECT_EQ(y, bytes[0]);
}

TEST(FileStream, WithoutAFileReadsAsAnEmptyFile) {
  FileStream in(nullptr);
  char c;
  EXPECT_FALSE(in.read(&c, 1));
  EXPECT_EQ(in.gcount(), 0);
}

TEST(OpenFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  test::TempDir dir;
  EXPECT_EQ(OpenFile::open(dir.path() / "missing.wav").error, "File does not exist or is not a regular file");
  EXPECT_EQ(OpenFile::open(dir.path()).error, "File does not exist or is not a regular file");
  const auto fifo = dir.path() / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const OpenFile::Result opened = OpenFile::open(fifo);  // would block for ever without a writer if opened plainly
  EXPECT_FALSE(opened.file);
  EXPECT_EQ(opened.error, "File does not exist or is not a regular file");
}

// A sparse file tells its holes from its data without a byte read: 64 KiB of data, 1 MiB of
// hole, 64 KiB of data. Where the system cannot tell, all of it is data, which is also right.
TEST(OpenFile, StretchesOfHoleAndData) {
  test::TempDir dir;
  const auto path = dir.path() / "sparse.bin";
  constexpr uint64_t kData = 64 << 10, kHole = 1 << 20;
  {
    std::ofstream out(path, std::ios::binary);
    const std::string data(kData, 'x');
    out << data;
    // Seeking past the end and writing there leaves the gap unwritten, which a file system with
    // sparse files stores as a hole.
    out.seekp(static_cast<std::streamoff>(kData + kHole));
    out << data;
  }
  const auto opened = OpenFile::open(path).file;
  ASSERT_TRUE(opened);
  const OpenFile::Stretch first = opened->stretchAt(0);
  EXPECT_FALSE(first.hole);
  const OpenFile::Stretch middle = opened->stretchAt(kData + kHole / 2);
  // Where no hole is reported, the data stretch runs on to the full size, 65536 + 1048576 + 65536
  // = 1179648 bytes.
  if (middle.hole) {
    EXPECT_EQ(first.end, kData);
    EXPECT_EQ(middle.end, kData + kHole);
  } else {
    EXPECT_EQ(middle.end, opened->size());
  }
  const OpenFile::Stretch last = opened->stretchAt(kData + kHole);
  EXPECT_FALSE(last.hole);
  EXPECT_EQ(last.end, opened->size());
  EXPECT_EQ(opened->stretchAt(opened->size()).end, opened->size());
}

}  // namespace
}  // namespace qvl
