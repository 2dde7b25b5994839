#include "media/mp4/mp4_reader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <utility>

#include "media/container_format.h"
#include "media/mp4/box.h"
#include "media/mp4/track_box.h"

namespace qvl::media::mp4 {
namespace {

constexpr uint64_t kMaxMoovPayload = 0x40000000;  // 1 GiB
// No camera or editor writes more tracks than this; a movie box of a million tiny track boxes
// would otherwise cost gigabytes of track records and seconds in every reader of them.
constexpr size_t kMaxTracks = 1024;
// Real files hold a handful of top-level boxes, fragmented ones two per fragment; a file of
// millions of tiny boxes would otherwise hold its reader, and a cancel, for seconds.
constexpr size_t kMaxTopLevelBoxes = size_t{1} << 20;

// The bytes of top-level box headers. A header is read alone (16 bytes) and large boxes are
// seeked over unread; while headers follow each other closely, the reads grow up to 64 KiB, so a
// run of small boxes costs a few reads instead of a seek and a read per box.
class HeaderReader {
 public:
  HeaderReader(std::istream& in, uint64_t fileSize) : in_(in), fileSize_(fileSize) {}

  // The `count` bytes at `pos` (at most 16, all within the file), or null when they cannot be read.
  const uint8_t* at(uint64_t pos, uint64_t count) {
    const bool after = !block_.empty() && pos >= start_ && pos - start_ <= block_.size();
    if (after && count <= block_.size() - (pos - start_)) return block_.data() + (pos - start_);
    span_ = after ? std::min(2 * span_, kLargest) : kSmallest;
    start_ = pos;
    // Read past the end of the file only as far as it goes.
    if (!readAt(in_, pos, std::max(count, std::min(span_, fileSize_ - pos)), block_) &&
        !readAt(in_, pos, count, block_)) {
      block_.clear();
      return nullptr;
    }
    return block_.data();
  }

 private:
  static constexpr uint64_t kSmallest = 16, kLargest = 65536;
  std::istream& in_;
  uint64_t fileSize_;
  uint64_t start_ = 0;
  uint64_t span_ = kSmallest;
  std::vector<uint8_t> block_;
};

void readMvhd(const Box& box, Movie& movie) {
  FieldReader r(box.data, box.size);
  const uint8_t version = r.u8();
  r.skip(3);
  const uint64_t created = version == 1 ? r.u64() : r.u32();
  r.skip(version == 1 ? 8 : 4);
  movie.timescale = r.u32();
  movie.duration = version == 1 ? r.u64() : r.u32();
  if (created != 0) movie.creationTime = created;
}

void parseMovieBox(const std::vector<uint8_t>& payload, Movie& movie) {
  const std::vector<Box> boxes = children(payload.data(), payload.data() + payload.size());
  if (std::count_if(boxes.begin(), boxes.end(), [](const Box& box) { return box.type == "trak"; }) >
      static_cast<std::ptrdiff_t>(kMaxTracks)) {
    movie.error = "too many tracks";
    movie.refused = true;
    return;
  }
  if (const auto mvhd = firstChild(boxes, "mvhd")) readMvhd(*mvhd, movie);
  for (const Box& box : boxes)
    if (box.type == "trak") movie.tracks.push_back(parseTrack(box));
  movie.ok = movie.timescale != 0;
  if (!movie.ok) movie.error = "no movie header";
}

Movie failed(const char* error) {
  Movie movie;
  movie.error = error;
  return movie;
}

// A movie larger than any real one.
Movie refused(const char* error) {
  Movie movie = failed(error);
  movie.refused = true;
  return movie;
}

}  // namespace

bool looksLikeMp4(const std::filesystem::path& path) { return detectFormat(path) == ContainerFormat::mp4; }

Movie parse(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed("cannot open");
  return parse(in);
}

Movie parse(std::istream& in) {
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return failed("cannot open");
  const uint64_t fileSize = static_cast<uint64_t>(end);

  Movie movie;
  HeaderReader headers(in, fileSize);
  // The last movie box found; read once the walk is over.
  std::optional<std::pair<uint64_t, uint64_t>> moovAt;  // payload offset and size
  size_t boxes = 0;
  uint64_t pos = 0;
  while (pos <= fileSize && fileSize - pos >= 8) {
    if (++boxes > kMaxTopLevelBoxes) return refused("too many top-level boxes");
    // Up to 16 header bytes; a short read at the end of the file is not an error.
    const uint64_t have = std::min<uint64_t>(16, fileSize - pos);
    const uint8_t* header = headers.at(pos, have);
    if (!header) break;
    uint64_t size = loadBe32(header);
    uint64_t headerSize = 8;
    if (size == 0) {
      size = fileSize - pos;
    } else if (size == 1) {
      if (have < 16) break;
      size = loadBe64(header + 8);
      headerSize = 16;
    }
    if (size < headerSize) break;
    const std::string type(reinterpret_cast<const char*>(header + 4), 4);
    if (type == "ftyp" && size >= 12) {
      if (fileSize - pos - headerSize >= 4) {
        if (const uint8_t* brand = headers.at(pos + headerSize, 4)) movie.majorBrand.assign(brand, brand + 4);
      }
    } else if (type == "moov") {
      const uint64_t payload = size - headerSize;
      if (payload > kMaxMoovPayload) return refused("moov too large");
      // Checked against the file before allocating: a stated size past the end is a cut box.
      if (payload > fileSize - pos - headerSize) return failed("truncated moov");
      moovAt = {pos + headerSize, payload};
    }
    if (size > fileSize - pos) break;
    pos += size;
  }
  if (!moovAt) return failed("no moov box");
  std::vector<uint8_t> moov;
  if (!readAt(in, moovAt->first, moovAt->second, moov)) return failed("truncated moov");
  parseMovieBox(moov, movie);
  return movie;
}

}  // namespace qvl::media::mp4
