#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "session/session_result.h"

namespace qvl::session {

// The render's own failure texts (a read failure gives the reader's error instead); the
// application core says them in the user's language.
inline constexpr std::string_view kPreviewNoRecording = "в этом месте у рекордера нет записи";
inline constexpr std::string_view kPreviewWriteError = "ошибка записи ";        // then the file's path
inline constexpr std::string_view kPreviewNotWritten = "не удалось записать ";  // then the file's path

struct PreviewResult {
  bool ok = false;       // the WAV file was written completely
  std::string error;     // empty on success
  double clipStart = 0;  // start of the window within the clip, seconds; set even on failure
  double length = 0;     // length of the window, seconds; set even on failure
};

// A 48 kHz 16-bit stereo WAV of the clip (left) against the recorder (right) with the clip
// placed at `position`: at most `longestWindow` seconds around the clip's middle.
PreviewResult renderPreview(const SessionResult& run, const ClipRun& clip, double position,
                            const std::filesystem::path& output, double longestWindow);

}  // namespace qvl::session
