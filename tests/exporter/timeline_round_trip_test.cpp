// What our own writers export must read back as the same files at the same places.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/premiere_xml_writer.h"
#include "exporter/timeline_reader.h"

namespace qvl::session {
namespace {

using exporter::ExportSession;
using namespace exporter::test;

// Four devices: two clips of camera A, an NTSC camera, a camera with an awkward path, a recorder.
ExportSession fourAngles() {
  ExportSession session;
  session.name = "Fest & <Friends>";
  exporter::ExportMedia ntsc = camera("/v/B/ntsc clip.mov", Rational(300300, 30000));
  ntsc.frameDuration = Rational(1001, 30000);
  session.angles.push_back(
      {"Cam A",
       {clip(camera("/v/A/a1.mov", Rational(10, 1)), 1.0), clip(camera("/v/A/a2.mov", Rational(10, 1)), 12.0)}});
  session.angles.push_back({"Cam B", {clip(ntsc, 3.3)}});
  session.angles.push_back({"Cam C", {clip(camera("/v/C/%20 & é #1.mov", Rational(4, 1)), 30.0)}});
  session.angles.push_back({"Zoom", {clip(recorder("/a/ZOOM0001.WAV", Rational(60, 1)), 0.5)}});
  return session;
}

TEST(TimelineRoundTrip, OwnExportsReadBack) {
  const ExportSession session = fourAngles();
  const double frame = session.frameDuration.toDouble();
  const double origin = 0.5;  // the earliest clip starts the exported timeline
  const struct {
    const char* what;
    std::string xml;
  } documents[] = {
      {"fcpxml with a project", exporter::writeFcpxml(session, {"Event", true, ""}).xml},
      {"fcpxml without a project", exporter::writeFcpxml(session, {"Event", false, ""}).xml},
      {"xmeml", exporter::writePremiereXml(session).xml},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.what);
    const ImportedTimeline t = readTimelineXml(d.xml, "export");
    ASSERT_EQ(t.error, "") << d.xml;
    for (const exporter::ExportAngle& angle : session.angles)
      for (const exporter::ExportClip& exported : angle.clips) {
        SCOPED_TRACE(exported.media.path.native());
        bool found = false;
        for (const ImportedClip& read : t.clips)
          // The file's own start on the timeline: the clip's offset less its in-point.
          found = found || (read.path == exported.media.path &&
                            std::fabs(read.offset - read.in - (exported.position - origin)) <= frame + 1e-9);
        EXPECT_TRUE(found) << d.xml;
      }
    for (const ImportedClip& read : t.clips) {
      bool known = false;
      for (const exporter::ExportAngle& angle : session.angles)
        for (const exporter::ExportClip& exported : angle.clips) known = known || read.path == exported.media.path;
      EXPECT_TRUE(known) << read.path;
    }
  }
}

}  // namespace
}  // namespace qvl::session
