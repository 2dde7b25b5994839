// Export sessions come back from session files and imported timelines: names, notes and markers
// with any bytes, positions and times of any value. Both writers must still produce well-formed
// XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "../fuzz_bytes.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/premiere_xml_writer.h"

namespace {

std::string text(qvl::fuzz::Bytes& bytes) {
  const size_t length = bytes.take<uint8_t>() % 24;
  std::string out;
  for (size_t i = 0; i < length && bytes.size > 0; ++i) out += static_cast<char>(bytes.take<uint8_t>());
  return out;
}

qvl::Rational rational(qvl::fuzz::Bytes& bytes) {
  const int64_t num = bytes.take<int32_t>();
  const int64_t den = bytes.take<int16_t>();
  return qvl::Rational(num, den);
}

void requireWellFormed(const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvl::exporter;
  qvl::fuzz::Bytes bytes{data, size};
  ExportSession session;
  session.name = text(bytes);
  session.frameDuration = rational(bytes);
  session.sampleRate = bytes.take<int32_t>();
  const int angles = bytes.take<uint8_t>() % 5;
  for (int a = 0; a < angles; ++a) {
    ExportAngle angle;
    angle.name = text(bytes);
    const int clips = bytes.take<uint8_t>() % 8;
    for (int c = 0; c < clips; ++c) {
      ExportClip clip;
      const uint8_t flags = bytes.take<uint8_t>();
      ExportMedia& media = clip.media;
      media.name = text(bytes);
      media.path = "/m/" + text(bytes);
      media.ok = flags & 1;
      media.hasVideo = flags & 2;
      media.hasAudio = flags & 4;
      clip.unsynced = flags & 8;
      media.frameDuration = rational(bytes);
      media.width = bytes.take<int16_t>();
      media.height = bytes.take<int16_t>();
      media.sampleRate = bytes.take<int32_t>();
      media.channels = bytes.take<int8_t>();
      media.audioStreams = bytes.take<int8_t>();
      for (int k = bytes.take<uint8_t>() % 4; k > 0; --k) media.audibleChannels.push_back(bytes.take<int8_t>());
      media.duration = rational(bytes);
      media.start = rational(bytes);
      clip.position = bytes.take<double>();
      clip.marker = text(bytes);
      clip.note = text(bytes);
      angle.clips.push_back(std::move(clip));
    }
    session.angles.push_back(std::move(angle));
  }
  requireWellFormed(writeFcpxml(session, {text(bytes), true, text(bytes)}).xml);
  requireWellFormed(writePremiereXml(session).xml);
  return 0;
}
