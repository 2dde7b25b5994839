#pragma once

#include <filesystem>

#include "audio/channel_resolution.h"
#include "exporter/export_session.h"

namespace qvl::exporter {

// Probes one file for the writers: streams, frame grid, length, source start (timecode for video
// files, broadcast-wave time reference for audio-only files) and the channels that carry sound
// (from a 30-second level measurement). `measured`, when given, is that measurement made earlier
// (by the run that prepared the file) and is taken instead of decoding while the file's stamp is
// unchanged. Never throws for a bad file: it comes back with ok false and the probe's text in
// error. Shares nothing between calls, so it may run on several threads.
ExportMedia describeMedia(const std::filesystem::path& file, const audio::MeasuredChannels* measured = nullptr);

}  // namespace qvl::exporter
