// The text rendering of broadcast-wave metadata.
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "media/wave/bwf_reader.h"

namespace qvl::media {

std::string BwfReader::report(const BwfMetadata& m) {
  if (!m.isWave) return "Not a RIFF/RF64/BW64 WAVE file \u2014 no BWF metadata\n";
  std::ostringstream out;
  out << "BWF / WAVE metadata (" << m.form << ")\n";
  out << "  Format:       tag " << m.formatTag << " , " << m.channels << " ch, " << m.sampleRate << " Hz, "
      << m.bitsPerSample << " bit; data " << m.dataSize << " bytes\n";
  out << "  Chunks:       ";
  for (const std::string& id : m.chunks) out << "'" << id << "' ";
  out << "\n";

  if (!m.bext) {
    out << "  bext:         absent\n";
  } else {
    const BextChunk& b = *m.bext;
    out << "  bext v" << b.version << ": originator='" << b.originator << "' ref='" << b.originatorReference << "'\n";
    out << "    date/time:  " << b.originationDate << " " << b.originationTime << "\n";
    out << "    TimeReference: " << b.timeReference << " samples\n";
    if (!b.description.empty()) out << "    description: " << b.description << "\n";
    if (b.loudnessValue) out << fmt::format("    loudness:   {:.2f} LUFS\n", *b.loudnessValue);
    if (!b.codingHistory.empty()) out << "    history:    " << b.codingHistory << "\n";
  }

  if (!m.ixml) {
    out << "  iXML:         absent\n";
  } else if (!m.ixml->ok) {
    out << "  iXML:         present but unusable (" << m.ixml->error << ")\n";
  } else {
    const IxmlData& x = *m.ixml;
    out << "  iXML " << x.version << ": project='" << x.project << "' scene='" << x.scene << "' take='" << x.take
        << "' tape='" << x.tape << "'\n";
    out << "    TC rate:    '" << x.timecodeRate << "' " << x.timecodeFlag << "; speed " << x.masterSpeed << "\n";
    if (x.timestamp) out << "    timestamp:  " << *x.timestamp << " samples\n";
    for (const IxmlTrack& t : x.tracks) out << "    track " << t.channelIndex << ": " << t.name << "\n";
  }

  out << "  Start time ref: ";
  if (m.timeReferenceValid && m.timeReference)
    out << *m.timeReference << " samples (" << m.timeReferenceSource << ")\n";
  else
    out << "none / invalid\n";
  out << "  Start timecode: " << (m.startTimecode.empty() ? "unknown (rate or reference missing)" : m.startTimecode)
      << "\n";
  out << "  Recorder:       " << (m.recorder.empty() ? "unknown" : m.recorder) << "\n";
  for (const std::string& warning : m.warnings) out << "  WARNING: " << warning << "\n";
  return out.str();
}

}  // namespace qvl::media
