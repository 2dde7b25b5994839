/*
 * A switch turns a codec into a string literal, which callers never free; `unsupported` and values
 * outside the enum both end at the final return.
 */
#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

const char* codecName(Codec codec) {
  switch (codec) {
    case Codec::pcm:
      return "pcm";
    case Codec::aac:
      return "aac";
    case Codec::ac3:
      return "ac3";
    case Codec::eac3:
      return "eac3";
    case Codec::mp2:
      return "mp2";
    case Codec::mp3:
      return "mp3";
    case Codec::opus:
      return "opus";
    case Codec::alac:
      return "alac";
    case Codec::unsupported:
      break;
  }
  return "unknown";
}

}  // namespace qvl::audio::detail
