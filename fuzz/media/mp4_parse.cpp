// MP4 and QuickTime files come from cameras, phones and editors; every value here is derived
// from one, as the probe and the decoders derive them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "media/mp4/mp4_reader.h"
#include "media/mp4/packet_iterator.h"
#include "media/mp4/sample_tables.h"
#include "media/mp4/track_values.h"

using namespace qvl::media::mp4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const Movie movie = parse(in);
  (void)isoCreationTime(movie);
  for (const Track& track : movie.tracks) {
    (void)presentationStart(movie, track);
    (void)sampleDts(movie, track);
    (void)samplePts(movie, track);
    (void)sampleLocations(track);
    (void)totalDuration(track);
    (void)averageRate(track);
    (void)baseRate(track);
    (void)aacConfig(track);
    (void)sampleEntryBox(track, "enda");
    (void)codecName(track.codec);
    // Bounded: a hostile sample count can ask for billions of packets, each a safe step.
    for (bool join : {false, true}) {
      PacketIterator it(movie, track, join);
      Packet packet;
      for (int i = 0; i < 100000 && it.next(packet); ++i) {}
    }
  }
  return 0;
}
