/*
 * Checks what a reviewer is offered for a clip: the list of places it may belong to, the range in
 * which a place makes sense, and a short stereo file to judge one place by ear. The tests build a
 * SessionResult and a ClipRun by hand instead of running a session. The clip's results pair up by
 * index with the run's references, and an offset in a file plus that file's start gives a place on
 * the time line. The same start decides which recorder sound renderPreview sets against the clip.
 */
#include "session/review_candidates.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "session/audition_preview.h"
#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"
#include "support/test_recording.h"

namespace qvl::session {
namespace {

using qvl::test::fixture;
using S = sync::SyncStatus;

// Sets hasOffset for every status, including failed ones, so the tests show that a result is
// dropped for its status and not for a missing offset.
sync::SyncResult pair(S status, double offset, std::optional<double> alternative = {}) {
  sync::SyncResult r;
  r.status = status;
  r.hasOffset = true;
  r.offsetSeconds = offset;
  r.alternativeOffset = alternative;
  return r;
}

// The path stays empty in tests of positions, which do not open the recording.
ReferenceFile reference(const std::string& name, std::optional<double> start, double duration,
                        const std::filesystem::path& path = {}) {
  ReferenceFile file;
  file.path = path;
  file.name = name;
  file.start = start;
  file.duration = duration;
  return file;
}

TEST(CandidatePositions, MergesNearPlacesInOrderOfAddition) {
  SessionResult run;
  run.references = {reference("A.WAV", 0, 600), reference("B.WAV", 1000, 600), reference("C.WAV", std::nullopt, 600),
                    reference("D.WAV", 2000, 600)};
  ClipRun clip;
  clip.placement.devicePosition = 100.0;
  clip.placement.alternativePosition = 100.4;        // near the decision: dropped
  clip.results = {pair(S::weakMatch, 100.3, 300.0),  // 100.3 dropped; its alternative listed
                  pair(S::ambiguous, -899.5),        // 100.5: listed
                  pair(S::verified, 5.0),            // file without a start
                  pair(S::failed, 7.0, 9.0)};        // not a usable status
  // Nearness is measured against listed places only. 100.5 lies 0.1 s from the dropped 100.4, but
  // 0.5 s from the listed 100.0, and that is enough to keep it. It comes from the second file:
  // 1000 - 899.5.
  const std::vector<Candidate> list = candidatePositions(run, clip);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].position, 100.0);
  EXPECT_EQ(list[0].source, "decision");
  EXPECT_EQ(list[1].position, 300.0);
  EXPECT_EQ(list[1].source, "A.WAV");
  EXPECT_DOUBLE_EQ(list[2].position, 100.5);
  EXPECT_EQ(list[2].source, "B.WAV");

  // A clip without a decision and without a usable result gives an empty list and no error.
  ClipRun nothing;
  nothing.results = {pair(S::noMatch, 1.0), pair(S::failed, 2.0)};
  EXPECT_TRUE(candidatePositions(run, nothing).empty());
}

// Every place a run gives, up to a clip that only touches a recorder file at either end, lies in
// the clip's reach, and there are never more than mostCandidates of them.
TEST(CandidatePositions, StayWithinTheClipsReach) {
  SessionResult run;
  run.references = {reference("A.WAV", 0, 600), reference("B.WAV", 5000, 600), reference("C.WAV", std::nullopt, 60)};
  ClipRun clip;
  clip.duration = 60;
  // With a length of 60 s the clip ends exactly where B.WAV begins. The alternative at -60 ends
  // where A.WAV begins in the same way.
  clip.placement.devicePosition = 4940.0;
  clip.placement.alternativePosition = -60.0;
  // A.WAV gives -60 and 600, B.WAV gives 5600 and 4940, and C.WAV has no start to add to. Two of
  // these repeat the decision and its alternative, so four places remain. The upper limit of 8
  // matches two for the decision and two for each of the three files.
  clip.results = {pair(S::verified, -60, 600), pair(S::weakMatch, 600, -60), pair(S::verified, 7)};
  const std::vector<Candidate> list = candidatePositions(run, clip);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(mostCandidates(run), 8u);
  const RecorderReach reach = recorderReach(run);
  for (const Candidate& candidate : list)
    EXPECT_TRUE(reach.holds(candidate.position, clip.duration)) << candidate.position;
  EXPECT_FALSE(reach.holds(-1e6, clip.duration));
  EXPECT_FALSE(reach.holds(1e6, clip.duration));

  // Between files far apart, a clip overlaps none of them.
  SessionResult far;
  // The reach belongs to each file and is not one span from first to last. It extends an hour
  // before B.WAV: a clip of 60 s starting 3659 s ahead still gets one second into it, and one
  // starting 3661 s ahead ends a second short.
  far.references = {reference("A.WAV", 0, 600), reference("B.WAV", 1e9, 600)};
  EXPECT_FALSE(recorderReach(far).holds(5e8, clip.duration));
  EXPECT_FALSE(recorderReach(far).holds(7e6, clip.duration));
  EXPECT_TRUE(recorderReach(far).holds(1e9 - 3600 - 59, clip.duration));
  EXPECT_FALSE(recorderReach(far).holds(1e9 - 3600 - 61, clip.duration));

  SessionResult unplaced;
  // A file without a start has no place on the time line, so nothing is within reach, not even 0.
  unplaced.references = {reference("C.WAV", std::nullopt, 60)};
  EXPECT_FALSE(recorderReach(unplaced).holds(0, clip.duration));
}

TEST(RenderPreview, Window) {
  const SessionResult empty;
  struct Case {
    double duration, clipStart, length;
  };
  // The window is taken from the middle of the clip: (120 - 20) / 2 = 50. A clip shorter than 20 s
  // is taken whole, and the length does not fall below 1 s.
  for (const Case& c : {Case{120, 50, 20}, Case{12, 0, 12}, Case{0.4, 0, 1}}) {
    ClipRun clip;
    clip.duration = c.duration;
    // A run without recorder files fails with the message that the recorder has no recording at
    // this place. The window is filled in even so.
    const PreviewResult r = renderPreview(empty, clip, 0.0, "unused.wav", 20.0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "в этом месте у рекордера нет записи");
    EXPECT_DOUBLE_EQ(r.clipStart, c.clipStart);
    EXPECT_DOUBLE_EQ(r.length, c.length);
  }
}

// Picks one channel out of 16-bit stereo: a header of 44 bytes, then frames of 4 bytes with left
// first. The low byte comes first, and each goes through uint8_t, because a negative char would
// spread its sign over the other byte.
std::vector<int16_t> channel(const std::string& bytes, int which) {
  std::vector<int16_t> out;
  for (size_t i = 44 + 2 * which; i + 1 < bytes.size(); i += 4) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

TEST(RenderPreview, CameraLeftRecorderRightInStep) {
  qvl::test::TempDir temp;
  SessionResult run;
  // The recorder's first file holds soundtrack 0-480 s, its split take 600-900 s.
  run.references = {reference("shoot_rec_0001.wav", 0, 480, fixture("shoot_rec_0001.wav")),
                    reference("20240518_150000-0001.wav", 600, 150, fixture("20240518_150000-0001.wav"))};
  ClipRun clip;
  clip.path = fixture("shoot_V2_D0001.wav");  // soundtrack 50-90 s
  clip.duration = 40;
  const auto out = temp.path() / "preview.wav";
  const PreviewResult r = renderPreview(run, clip, 50.0, out, 20.0);
  ASSERT_TRUE(r.ok) << r.error;
  // The middle 20 s of a 40 s clip begin at (40 - 20) / 2 = 10. With the clip placed at 50, the
  // recorder is heard from 60 to 80.
  EXPECT_EQ(r.clipStart, 10.0);
  EXPECT_EQ(r.length, 20.0);

  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 20 s at 48000 Hz are 960000 frames of 4 bytes. The check must stop the test, as the loops
  // below index into the samples.
  ASSERT_EQ(bytes.size(), 44u + 4u * 960000u);
  // The length 44 is given because the header holds zero bytes, at which a plain C string would
  // end. "data" stands in its own literal, since its first letters would otherwise be read as part
  // of the hex escape before it. The data size is 3840000 bytes and the RIFF size 36 more.
  const std::string header(
      "RIFF\x24\x98\x3a\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00"
      "\x04\x00\x10\x00"
      "data\x00\x98\x3a\x00",
      44);
  EXPECT_EQ(bytes.substr(0, 44), header);

  // The two channels agree best at lag 0 (a sample either way allowed).
  const std::vector<int16_t> left = channel(bytes, 0), right = channel(bytes, 1);
  // A value no lag can take. If no sum beats the start value, it stays and the final check fails.
  int bestLag = 99;
  double best = -1;
  for (int lag = -8; lag <= 8; ++lag) {
    double sum = 0;
    // The sum covers two seconds, starting one second in, so that i + lag stays inside the samples
    // for lags from -8 to 8. The largest product sum marks the shift at which the channels agree
    // best.
    for (size_t i = 48000; i < 48000 * 3; ++i)
      sum += double(left[i]) * right[static_cast<size_t>(static_cast<long>(i) + lag)];
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  EXPECT_LE(std::abs(bestLag), 1);

  // The middle of the window in the recorder's gap (480-600 s) has nothing to play.
  const PreviewResult gap = renderPreview(run, clip, 520.0, out, 20.0);
  EXPECT_FALSE(gap.ok);
  EXPECT_EQ(gap.error, "в этом месте у рекордера нет записи");

  // The folder does not exist and is not created; the message names the full target path.
  const PreviewResult unwritable = renderPreview(run, clip, 50.0, temp.path() / "missing" / "p.wav", 20.0);
  EXPECT_FALSE(unwritable.ok);
  EXPECT_EQ(unwritable.error, "не удалось записать " + (temp.path() / "missing" / "p.wav").string());
}

// The audition goes in place whole or not at all: a pipe or folder under its name is refused at
// once (a pipe without a reader used to hold the caller), a full disk leaves the earlier file.
TEST(RenderPreview, WritesAsideAndRefusesWhatIsNoFile) {
  qvl::test::TempDir temp;
  const auto sound = temp.path() / "sound.wav";
  // The source has 16000 samples a second, while the preview is written at 48000: 2 s of clip
  // become the 96000 frames checked below.
  qvl::test::writeWave(sound, qvl::test::makeRecording(3.0, 16000, 5), 16000);
  SessionResult run;
  run.references = {reference("sound.wav", 0, 3, sound)};
  ClipRun clip;
  clip.path = sound;
  clip.duration = 2;
  const auto out = temp.path() / "preview.wav";
  ASSERT_TRUE(renderPreview(run, clip, 0.0, out, 20.0).ok);
  const auto written = std::filesystem::file_size(out);
  EXPECT_EQ(written, 44u + 4u * 96000u);

  {
    // The limit of 4096 bytes is far below the 384044 the preview needs, so writing begins and
    // then fails. The object lives in this block only, which lifts the limit before the next
    // checks.
    const qvl::test::FileSizeLimit full(4096);
    const PreviewResult r = renderPreview(run, clip, 0.5, out, 20.0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "ошибка записи " + out.string());
  }
  // The size is unchanged, so the failed attempt did not cut or replace the earlier preview.
  EXPECT_EQ(std::filesystem::file_size(out), written);

  const auto pipe = temp.path() / "pipe.wav";
  ASSERT_TRUE(qvl::test::makeNamedPipe(pipe));
  const auto folder = temp.path() / "folder.wav";
  std::filesystem::create_directory(folder);
  for (const auto& target : {pipe, folder}) {
    PreviewResult r;
    EXPECT_TRUE(qvl::test::returnsPromptly([&] { r = renderPreview(run, clip, 0.0, target, 20.0); }, pipe));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "не удалось записать " + target.string());
  }
  // Both targets keep their kind, so neither was replaced by a file, and no temporary file named
  // after them with ".tmp" is left behind.
  EXPECT_TRUE(qvl::test::isNamedPipe(pipe));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "pipe.wav.tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "folder.wav.tmp"));
}

}  // namespace
}  // namespace qvl::session
