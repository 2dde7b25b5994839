#include "media/mp4/mp4_reader.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "media/container_format.h"
#include "media/mp4/box.h"
#include "media/mp4/track_box.h"

namespace qvl::media::mp4 {
namespace {

constexpr uint64_t kMaxMoovPayload = 0x40000000;  // 1 GiB
// No camera or editor writes more tracks than this; a movie box of a million tiny track boxes
// would otherwise cost gigabytes of track records and seconds in every reader of them.
constexpr size_t kMaxTracks = 1024;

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
  std::vector<uint8_t> moov;
  bool haveMoov = false;
  std::vector<uint8_t> header;
  uint64_t pos = 0;
  while (pos <= fileSize && fileSize - pos >= 8) {
    // Up to 16 header bytes; a short read at the end of the file is not an error.
    const uint64_t want = std::min<uint64_t>(16, fileSize - pos);
    if (!readAt(in, pos, want, header)) break;
    uint64_t size = loadBe32(header.data());
    uint64_t headerSize = 8;
    if (size == 0) {
      size = fileSize - pos;
    } else if (size == 1) {
      if (header.size() < 16) break;
      size = loadBe64(header.data() + 8);
      headerSize = 16;
    }
    if (size < headerSize) break;
    const std::string type(reinterpret_cast<const char*>(header.data() + 4), 4);
    if (type == "ftyp" && size >= 12) {
      std::vector<uint8_t> brand;
      if (readAt(in, pos + headerSize, 4, brand)) movie.majorBrand.assign(brand.begin(), brand.end());
    } else if (type == "moov") {
      const uint64_t payload = size - headerSize;
      if (payload > kMaxMoovPayload) return refused("moov too large");
      // Checked against the file before allocating: a stated size past the end is a cut box.
      if (payload > fileSize - pos - headerSize || !readAt(in, pos + headerSize, payload, moov))
        return failed("truncated moov");
      haveMoov = true;
    }
    if (size > fileSize - pos) break;
    pos += size;
  }
  if (!haveMoov) return failed("no moov box");
  parseMovieBox(moov, movie);
  return movie;
}

}  // namespace qvl::media::mp4
