#include "audio/detail/av_input.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace qvl::audio::detail {
namespace {

// Demuxers of single media files. Anything that reads other files or URLs named inside a file
// (concat, hls, dash, image2, tee, ...) is left out.
constexpr const char* kDemuxers =
    "mp3,aac,flac,aiff,ogg,avi,mpeg,mpegvideo,mpegts,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,wav,w64,"
    "mxf,caf,ac3,eac3,mp2,asf,amr,au,wv,ape,tta,dts,truehd,mlp,gsm,rm,flv,mpegps,vob,dv,nut";

}  // namespace

void AvInputCloser::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

void silenceAvLogging() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

AvInput openAvInput(const std::filesystem::path& path, std::string& err) {
  silenceAvLogging();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err = "Cannot open: unsupported or damaged file";
    return nullptr;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kDemuxers, 0);
  // MP3 timestamps after a seek must be exact, not estimated from the table of contents.
  av_dict_set(&options, "usetoc", "0", 0);
  AVFormatContext* raw = nullptr;
  // "file:" keeps a name with a colon from being taken for another protocol.
  const std::string url = "file:" + path.string();
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    err = "Cannot open: unsupported or damaged file";
    return nullptr;
  }
  AvInput input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0 || input->nb_streams == 0) {
    err = "Cannot open: unsupported or damaged file";
    return nullptr;
  }
  return input;
}

}  // namespace qvl::audio::detail
