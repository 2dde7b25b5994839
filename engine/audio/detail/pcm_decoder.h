#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "audio/stream_listing.h"
#include "foundation/open_file.h"
#include "media/mxf/mxf_file.h"
#include "media/wave/bwf_metadata.h"

namespace qvl::audio::detail {

// Opens the one PCM stream (index 0) of a WAVE, RF64 or BW64 file. Returns nothing with `err`
// untouched when the file is not a PCM WAVE file this opener takes; "Cannot open" when it is
// but cannot be read.
std::unique_ptr<AudioDecoder> openWav(const std::filesystem::path& path, AudioStreamDesc& desc, std::string& err);
// The same on a file already open and parsed; nothing is read until the first block.
std::unique_ptr<AudioDecoder> openWav(const std::shared_ptr<const OpenFile>& file, const media::BwfMetadata& meta,
                                      AudioStreamDesc& desc, std::string& err);

// Opens the sound track of an MXF file whose listed index is `index` (the first when negative).
// Errors: "Cannot open: <reader text>", "No audio stream", "Cannot open".
std::unique_ptr<AudioDecoder> openMxf(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                      std::string& err);
// The same on a file already open and parsed.
std::unique_ptr<AudioDecoder> openMxf(const std::shared_ptr<const OpenFile>& opened, const media::mxf::File& file,
                                      int index, AudioStreamDesc& desc, std::string& err);

}  // namespace qvl::audio::detail
