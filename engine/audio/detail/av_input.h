#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct AVFormatContext;

namespace qvl::audio::detail {

struct AvInputCloser {
  void operator()(AVFormatContext* context) const;
};
using AvInput = std::unique_ptr<AVFormatContext, AvInputCloser>;

// The back end's own chatter stays out of standard error; failures reach us as values. Called
// before any libavformat or libavcodec use.
void silenceAvLogging();

// Opens a plain local file with libavformat and reads its stream information. Only regular
// files, only the file protocol and only ordinary container demuxers: no playlists, concat
// lists, image sequences or devices, so a file's content cannot make us open anything else.
// Empty with `err` set on failure.
AvInput openAvInput(const std::filesystem::path& path, std::string& err);

}  // namespace qvl::audio::detail
