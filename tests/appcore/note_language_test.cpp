// Every note the engine writes, composed as the runs, the export builder, the audition and the
// device list compose them, in both languages: a Russian note holds no English word and no decimal
// point, an English one no Cyrillic letter. File names, device labels and units are set aside.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/devices.h"
#include "appcore/export_notes.h"
#include "appcore/result_rows.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "session/audition_preview.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// Names the samples below use: they stay as they are in either language.
const std::vector<std::string> kNames = {"C0001.MP4", "C0003.MP4", "T 01.wav", "Stage left",
                                         "A1",        "A2",        "V1",       "V1 (2)"};

// Symbols and units that Russian writes in Latin letters too.
bool latinInRussian(std::string_view word) {
  // The whole word must match, case included, so "a" or "R" is reported although "A" and "r" pass.
  // "p" is here because foreign() cuts words at digits: the "25p" of the drift warnings reaches
  // this list as "p".
  for (std::string_view allowed : {"A", "B", "r", "p", "ppm", "BER", "XML", "Quorvel"})
    if (word == allowed) return true;
  return false;
}

// Plain ASCII ranges, independent of the locale. The bytes of a Cyrillic letter or a long dash in
// UTF-8 lie outside them, so such a character ends a word and is not taken for a Latin letter.
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// What is out of place in the text for its language; empty when it reads as one language.
std::string foreign(std::string text, bool russian, const std::vector<std::string>& names = kNames) {
  // Names go first, since a file name such as C0001.MP4 would count as an English word in a
  // Russian note. "#" is neither letter nor digit, so it adds nothing to the checks below. A
  // shorter name earlier in the list wins: "V1" turns "V1 (2)" into "# (2)", which still passes in
  // both languages.
  for (const std::string& name : names) {
    // The search goes on from the "#" just written, so a name must be neither empty nor "#"
    // itself: either would be found again at the same place and the loop would not end.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), "#");
  }
  // Stays empty to the end; each finding returns at once, so a failure names the first thing out
  // of place and not all of them.
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    // The text is walked byte by byte, so the places reported are byte offsets in the text after
    // the names were replaced, not character counts in the note as shown.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!russian) {
      // In UTF-8 the letters of the Russian alphabet start with byte 0xD0 or 0xD1. Bytes that
      // continue a character lie between 0x80 and 0xBF, so a dash or another sign cannot be
      // mistaken for Cyrillic here.
      if (c == 0xD0 || c == 0xD1) return "a Cyrillic letter at " + std::to_string(i);
      continue;
    }
    // A point counts as decimal when digits stand on both sides: "0.45" is reported, while a full
    // stop after a word, or one that begins or ends the text, passes. The bounds are tested before
    // the neighbours are read.
    if (text[i] == '.' && i > 0 && i + 1 < text.size() && digit(text[i - 1]) && digit(text[i + 1]))
      return "a decimal point at " + std::to_string(i);
    // Goes on at the first letter of a word and skips the rest, so each word is judged once and as
    // a whole. Without the look back, an allowed "ppm" would be tested again as "pm" and reported.
    if (!asciiLetter(text[i]) || (i > 0 && asciiLetter(text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && asciiLetter(text[end])) ++end;
    // For "12.5 ms" left untranslated the word would be "ms", which is not in the allowed list and
    // so ends the check with a message that quotes it.
    const std::string word = text.substr(i, end - i);
    if (!latinInRussian(word)) return "the word '" + word + "'";
  }
  return found;
}

// The sync engine's warnings about a pair's timing and alternatives.
const std::vector<std::string> kWarnings = {
    "clock drift +12.50 ppm: offset 1.234567 s at B start, 1.235000 s at A 300 s; total change 3.7 ms over the overlap "
    "(below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or cut into "
    "sections) to stay in sync",
    "offset changes inside the recording (3 sections; offset jumps: +40.0 ms at A 120.5 s, -12.5 ms at A 300.0 s); "
    "total change 52.5 ms over the overlap (picture may slip by a frame or more); offset 1.234567 s is valid for A "
    "0–120 s — B must be cut into sections",
    "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: +0.4 "
    "-1.2 – +3.0 ms relative to 1.234567 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, audible "
    "when mixing); dominant offset verified for A 10–200 s",
    "alternative offset 61.250 s has 34 % of the support (repeated music?) — check by ear on speech / transients",
    "offset is not constant: 5 of 24 windows deviate, spanning 3.5 ms (possible causes: clock drift, dropped/inserted "
    "audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset verified for A 12–240 "
    "s",
    "clock drift -3.10 ppm: offset 0.500000 s at B start, 0.499000 s at A 120 s; total change 0.4 ms over the overlap "
    "(below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or cut into "
    "sections) to stay in sync; alternative offset 61.250 s has 34 % of the support (repeated music?) — check by ear "
    "on speech / transients",
};

// The timing and alternative warnings as a clip's note has them: naming the recorder file where the
// pair engine says "A" and after the offsets it counts in that file.
const std::vector<std::string> kNamedWarnings = {
    "clock drift +12.50 ppm: offset 1.234567 s at B start, 1.235000 s at 300 s of T 01.wav; total change 3.7 ms over "
    "the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or "
    "cut into sections) to stay in sync",
    "offset changes inside the recording (3 sections; offset jumps: +40.0 ms at 120.5 s of T 01.wav, -12.5 ms at "
    "300.0 s of T 01.wav); total change 52.5 ms over the overlap (picture may slip by a frame or more); offset "
    "1.234567 s is valid for 0–120 s of T 01.wav — B must be cut into sections",
    "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: +0.4 "
    "-1.2 – +3.0 ms relative to 1.234567 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, audible "
    "when mixing); dominant offset verified for 10–200 s of T 01.wav",
    "offset is not constant: 5 of 24 windows deviate, spanning 3.5 ms (possible causes: clock drift, dropped/inserted "
    "audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset verified for 12–240 "
    "s of T 01.wav; alternative offset 61.250 s has 34 % of the support (repeated music?) — check by ear on speech / "
    "transients",
    "alternative offset 61.250 s of T 01.wav has 34 % of the support (repeated music?) — check by ear on speech / "
    "transients",
    "clock drift -3.10 ppm: offset 0.500000 s at B start, 0.499000 s at 120 s of T 01.wav; total change 0.4 ms over "
    "the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or "
    "cut into sections) to stay in sync; alternative offset 61.250 s of T 01.wav has 34 % of the support (repeated "
    "music?) — check by ear on speech / transients",
};

// A pair's explanation, as "only a … result: …" quotes it.
const std::vector<std::string> kExplanations = {
    "competing offset 61.250 s: support 3.10 (4 segment(s)) vs 2.95 (5) (repetitive content?)",
    "competing offset 61.250 s of T 01.wav: support 3.10 (4 segment(s)) vs 2.95 (5) (repetitive content?)",
    "single evidence segment: 1 evidence segment(s) of 12 evaluated (1 fingerprint, 0 waveform windows r>=0.40); 3 "
    "consistent windows",
    "partial match: only 14 % of the overlap matches (shared music only?): 2 evidence segment(s) of 14 evaluated (2 "
    "fingerprint, 1 waveform windows r>=0.40); 5 consistent windows",
    "4 evidence segment(s) of 9 evaluated (4 fingerprint, 3 waveform windows r>=0.40); 8 consistent windows",
    "no candidates could be verified",
    "no offset candidates (no landmarks / no onsets)",
    "no fingerprint segment (BER < 0.30) and no waveform window (r >= 0.40) matched at 12 candidate offsets",
    "empty feature set",
    "not enough memory",
};

// Each status is paired with each explanation in baseNotes(), 7 by 10, so a phrase that translates
// after one status and not after another shows up.
const std::vector<std::string> kStatuses = {"no match", "ambiguous", "weak match", "reliable",
                                            "verified", "failed",    "cancelled"};
// The last name has brackets of its own, and notes put the name inside brackets again: "(file time
// (end), calibrated on …)". A translation that stops at the first closing bracket would cut such a
// note in two.
const std::vector<std::string> kClockNames = {"timecode", "file time", "file time (end)"};

// Whole notes of a recorder run and of a cameras-only run, before anything is put in front.
std::vector<std::string> baseNotes() {
  // Gives 96 notes: 12 warnings, 70 pairs of status and explanation, 3 camera clocks and 11 fixed
  // sentences.
  std::vector<std::string> notes = kWarnings;
  notes.insert(notes.end(), kNamedWarnings.begin(), kNamedWarnings.end());
  // The article stays "a" before each status, which gives "only a ambiguous result". The engine's
  // notes in the result row tests have the same form, so the translation has to accept it, and the
  // shown text has to lose it.
  for (const std::string& status : kStatuses)
    for (const std::string& explanation : kExplanations)
      notes.push_back("only a " + status + " result: " + explanation);
  // The number of clips sits in the middle of the sentence, and the Russian form moves it to the
  // end, so the clock's name and the number have to be picked out separately.
  for (const std::string& clock : kClockNames)
    notes.push_back("placed by the camera clock (" + clock + ", calibrated on 7 clips placed by sound)");
  for (const char* note : {
           "no shared audio with this device",
           "several candidate places fit between the neighbouring clips",
           "2 device positions with comparable support (3.10 vs 2.95; repeated content?)",
           "no audio stream",
           "best guess by sound",
           "matches of this clip disagree or it overlaps another clip of its camera — check by hand",
           "2 places in the other cameras' sound with comparable support (0.45 vs 0.40; repeated content?)",
           "no shared audio with the other cameras: placed in recording order",
           "no shared audio with the other cameras (and no time-of-day timecode)",
           "group placed by recording time (no shared audio with the main group)",
           "placed by recording time (no shared audio)",
       })
    notes.emplace_back(note);
  return notes;
}

// Every note as the runs leave it: a base note, what the later steps put in front of it or after
// it, and the best guess that may take it over.
std::vector<std::string> composedNotes() {
  // The order of this list matters: the longest combination below takes its parts by place,
  // fronts[0], fronts[2] and the last clock refusal added by the loop.
  std::vector<std::string> fronts = {
      "contradicts the camera clip order (repeated music elsewhere?) — check by hand",
      "single / partial match, confirmed by the neighbouring clips",
      "reference file has no time reference: position is within the file",
  };
  // One refusal for each clock name, which brings the fronts to six. They hold a file name in
  // mid-sentence, so the translation must carry C0001.MP4 over unchanged.
  for (const std::string& clock : kClockNames)
    fronts.push_back("not placed by the camera clock: its clock time (" + clock +
                     ") falls on C0001.MP4, which sound placed on the same camera");
  const std::string byRecordingTime =
      "not placed by recording time: it falls on C0001.MP4, which sound placed on the same camera";

  std::vector<std::string> notes;
  // Each base note takes 18 forms: alone, with the recording time refusal after it, behind each of
  // the six fronts, behind three fronts at once, and then all nine again as a best guess. With the
  // one note added after the loop, 96 bases make 1729 notes.
  for (const std::string& base : baseNotes()) {
    std::vector<std::string> forms = {base, base + "; " + byRecordingTime};
    for (const std::string& front : fronts) forms.push_back(front + "; " + base);
    // Three steps in front of one base: the notes are joined by "; ", the same mark that some
    // warnings use inside themselves, so this form tests that each part is still recognised in a
    // long chain.
    forms.push_back(fronts.back() + "; " + fronts[2] + "; " + fronts[0] + "; " + base);
    // Walks over a copy because the loop appends to forms; growing the vector under its own
    // iterators would invalidate them. The copy also keeps the new "best guess" forms from being
    // prefixed a second time.
    for (const std::string& form : std::vector<std::string>(forms)) forms.push_back("best guess by sound: " + form);
    notes.insert(notes.end(), forms.begin(), forms.end());
  }
  // The refusal also stands alone, without a base note in front of it. It is added once, outside
  // the loop, as it does not depend on the base.
  notes.push_back(byRecordingTime);
  return notes;
}

// Runs each parameterised test once per language code. The language is state shared by the whole
// process, not by the fixture, so it is set before each test and put back to English after it;
// otherwise a Russian run would leak into later tests that expect English.
class NoteLanguage : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { setLanguage(GetParam()); }
  void TearDown() override { setLanguage("en"); }
  // The parameter is a C string, so it is compared through a string_view: a bare == would compare
  // addresses, not letters.
  bool russian() const { return std::string_view(GetParam()) == "ru"; }
};

// Sends each composed note through the translation and accepts any wording that stays within one
// language; the exact sentences are pinned elsewhere. The failure text holds both the engine's
// note and the shown one, as 1729 notes share this one check.
TEST_P(NoteLanguage, EveryRowNoteReadsInOneLanguage) {
  for (const std::string& note : composedNotes()) {
    // The translation receives the same names that foreign() sets aside by default, so the two
    // must be kept in step: a file name used in a new sample note belongs in kNames.
    const std::string shown = translateNote(note, kNames);
    EXPECT_EQ(foreign(shown, russian()), "") << note << "\n→ " << shown;
  }
}

// Export notes go through translateExportNote, which is given no list of names, so labels such as
// "Stage left" must come through by their place in the sentence. Twenty lines are checked:
// fourteen fixed ones and six built from the ways a device can be aligned.
TEST_P(NoteLanguage, EveryExportNoteReadsInOneLanguage) {
  // The ends of an alignment line. Two hold a colon and a bracketed remark of their own, so the
  // line cannot simply be cut at its first colon or bracket.
  const std::vector<std::string> hows = {
      "by sound via A1 (4 of 5 shared clips agree)",
      "by the cameras' clocks via Stage left (2 camera(s) agree)",
      "by recording time via A1",
      "before the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
      "time)",
      "after the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
      "time)",
      "after the other takes: no shared clip and no usable clock (check the order by hand)",
  };
  std::vector<std::string> lines = {
      "A2 aligned to A1: -0.500 s (3 of 4 shared clips agree)",
      "Stage left not exported: could not be aligned to A1 (no shared clips, no recording time)",
      "3 unsynchronised clip(s) put at the end and marked",
      "A1: device file T 01.wav not exported (no placed clip overlaps it)",
      "device file T 01.wav not exported (no placed clip overlaps it)",
      "C0003.MP4: overlaps another clip of angle 'V1' — moved to 'V1 (2)'",
      "C0003.MP4: overlaps the previous clip of 'V1' — not placed (check its synchronisation)",
      "C0003.MP4: shorter than one frame after alignment",
      "2 clip(s) left out: media file not found",
      "1 linked audio clip(s) of video files left out (they come with the video)",
      "3 more channel(s) of an audio file already placed left out (one track per file)",
      "4 media file(s) not found on this computer",
      "2 clip(s) without a media file were skipped",
      "5 clip item(s) without a file or position were skipped",
  };
  // The offset in front, "+12.345 s", makes each of these lines test the decimal comma and the
  // unit along with its ending.
  for (const std::string& how : hows) lines.push_back("Stage left aligned to A1: +12.345 s, " + how);
  for (const std::string& line : lines) {
    const std::string shown = translateExportNote(line);
    EXPECT_EQ(foreign(shown, russian()), "") << line << "\n→ " << shown;
  }
}

// Checks the message a failed audition sends to the user. The renderer is replaced by a function
// that returns a prepared answer, so each error text can be tried without media, travelling
// through the core and out as an event.
TEST_P(NoteLanguage, AuditionFailuresReadInOneLanguage) {
  test::TempDir temp;
  session::PreviewResult answer;
  RunServices services;
  // The answer is captured by reference: the loop below changes it between calls and the renderer
  // returns the new value. It is declared before the core, so it outlives the core that may still
  // hold the function.
  services.renderPreview = [&answer](const session::SessionResult&, const session::ClipRun&, double, const fs::path&,
                                     double) { return answer; };
  AppCore core(temp.path() / "data", temp.path() / "docs", services);
  setLanguage(GetParam());  // the core took the language of its settings
  {
    // Run data is written and the rows rebuilt under the core's lock, and the inner block releases
    // it before the audition is asked for.
    test::CoreLock lock(core);
    AppCore::Run run{"A1", {}};
    run.result.ok = true;
    // The recorder file is needed: a run without one offers no candidates, so there would be
    // nothing to audition.
    session::ReferenceFile reference;
    reference.start = 0.0;
    reference.duration = 600;
    run.result.references.push_back(reference);
    session::ClipRun clip;
    clip.path = "/media/C0001.MP4";
    clip.label = "V1";
    clip.duration = 30;
    // A clip left for review, with its position at 10 s and one ambiguous pair at the same offset,
    // gives row 0 a candidate 0 to render.
    clip.placement.decision = sync::PlacementDecision::needsReview;
    clip.placement.devicePosition = 10.0;
    sync::SyncResult pair;
    pair.status = sync::SyncStatus::ambiguous;
    pair.hasOffset = true;
    pair.offsetSeconds = 10.0;
    clip.results.push_back(pair);
    run.result.clips.push_back(clip);
    core.data->runs = {run};
    // The rows are derived from the runs, so they are rebuilt after the runs are replaced; without
    // this, row 0 would not describe the clip just added.
    core.rebuildRows();
  }
  test::EventLog log;
  log.attach(core);
  const std::string output = "/data/preview/C0001_1.wav";
  // Three failures: one is a fixed sentence, and the other two are a fixed beginning with the
  // output path attached. The path has to survive while the beginning is translated.
  for (const std::string& error :
       {std::string(session::kPreviewNoRecording), std::string(session::kPreviewWriteError) + output,
        std::string(session::kPreviewNotWritten) + output}) {
    // Empties the log first, so the message read below comes from this call and not from the error
    // before it.
    log.clear();
    answer = {false, error, 0, 20};
    // A failed render gives an empty result; the reason arrives as an event.
    EXPECT_TRUE(core.renderCandidate(0, 0).empty());
    const std::string shown = log.last(Event::message).text;
    // The list given here replaces kNames, so only the output path is set aside and any other
    // Latin word in a Russian message is reported.
    EXPECT_EQ(foreign(shown, russian(), {output}), "") << error << "\n→ " << shown;
    // Compares two truths: the path is absent exactly when the error is the one that had none. A
    // message that drops the path fails, and so does one that gains it.
    EXPECT_EQ(shown.find(output) == std::string::npos, error == session::kPreviewNoRecording) << shown;
  }
}

// Collects messages from two sources, the plans for dropped paths and a live device list, and
// checks them all at the end in one loop.
TEST_P(NoteLanguage, DeviceMessagesReadInOneLanguage) {
  test::TempDir temp;
  const fs::path empty = temp.path() / "empty";
  fs::create_directories(empty);
  std::ofstream(temp.path() / "notes.txt") << "x";
  std::vector<std::string> messages;
  // Four drops that yield nothing to add: a sound file offered as a camera, a video offered as a
  // recorder, an empty folder and a text file.
  for (const auto& [kind, path] : {std::pair{"camera", test::fixture("wave_s16_stereo.wav")},
                                   std::pair{"recorder", test::fixture("api_camera.mov")}, std::pair{"auto", empty},
                                   std::pair{"auto", temp.path() / "notes.txt"}}) {
    const DropPlan plan = Devices::planPaths(kind, {path});
    // Stops the test unless there is exactly one message, since the next line reads the first
    // element.
    ASSERT_EQ(plan.messages.size(), 1u) << path;
    messages.push_back(plan.messages[0]);
  }
  Devices devices;
  // Connected before the first change to the list, so whatever the calls below report is checked
  // too, including a message for the refused rename.
  devices.onMessage = [&messages](const std::string& text) { messages.push_back(text); };
  // The device keys are Russian words in both languages. In the English run a summary that showed
  // the key as it is, instead of translating it, would be caught by its Cyrillic letters.
  devices.addDevice(true, {"/m/a.mp4"}, "файлы");
  devices.addDevice(true, {"/m/b.mp4"}, "файлы · C");
  EXPECT_FALSE(devices.rename(1, "V1"));
  messages.push_back(devices.summary(0));
  messages.push_back(devices.summary(1));
  // Of the dropped paths only the empty folder's is set aside. A Russian message that quoted
  // notes.txt or a fixture's file name would therefore fail.
  std::vector<std::string> names = kNames;
  names.push_back(utf8(empty));
  names.push_back(" · C");  // a key taken from the clips' names
  for (const std::string& text : messages) EXPECT_EQ(foreign(text, russian(), names), "") << text;
}

// Makes eight tests out of the four above. A further language would also need its own rule in
// foreign(), which treats anything but "ru" as English.
INSTANTIATE_TEST_SUITE_P(BothLanguages, NoteLanguage, ::testing::Values("en", "ru"));

// The English notes read as English sentences, and no note speaks of "A" and "B": it names the clip
// and the recorder file.
TEST(NoteLanguageForms, NotesNameTheClipAndTheRecorder) {
  // Searched for in both languages, so an English phrase left inside a Russian note is found as
  // well. The spaces around " A " matter: they keep labels such as "A1" from matching. The first
  // entries catch clumsy articles, for instance "a ambiguous" from putting a status straight after
  // "only a".
  const std::vector<std::string> wrong = {
      "only a a",   "a ambiguous", "an weak", "a no match result", "which sound placed", " at A ",  " for A ",
      "at B start", "B must",      " при A ", " для A ",           "начале B",           " B нужно"};
  for (const char* language : {"en", "ru"}) {
    // These tests have no fixture to restore the language, so it is set inside the loop and put
    // back at the end. The checks are EXPECT ones, which do not leave the function, so the reset
    // is reached after a failure too.
    setLanguage(language);
    for (const std::string& note : composedNotes()) {
      const std::string shown = translateNote(note, kNames);
      for (const std::string& words : wrong)
        EXPECT_EQ(shown.find(words), std::string::npos) << language << ": '" << words << "' in\n" << shown;
    }
  }
  setLanguage("en");
}

// The notes of the camera clock in the user's words, not a half-replaced English sentence.
TEST(NoteLanguageForms, CameraClockNotesReadWhole) {
  // A refusal joined to a second note. Both parts must change, in English too: "which sound
  // placed" becomes "which was placed by sound", and "shared audio with this device" becomes
  // "shared sound with this recorder".
  const std::string refused =
      "not placed by the camera clock: its clock time (file time) falls on C0001.MP4, which sound placed on the same "
      "camera; no shared audio with this device";
  // A clock name with brackets inside the brackets of the note, the case where a pattern is most
  // easily cut short.
  const std::string placed = "placed by the camera clock (file time (end), calibrated on 7 clips placed by sound)";
  setLanguage("en");
  // No names are passed here, and C0001.MP4 must still come through unchanged.
  EXPECT_EQ(translateNote(refused),
            "not placed by the camera clock: its clock time (file time) falls on C0001.MP4, which was placed by sound "
            "on the same camera; no shared sound with this recorder");
  EXPECT_EQ(translateNote(placed), "by the camera clock (file time (end), calibrated on 7 clips placed by sound)");
  setLanguage("ru");
  EXPECT_EQ(translateNote(refused),
            "не поставлен по часам камеры: время по часам (время файла) приходится на C0001.MP4, уже поставленный по "
            "звуку на той же камере; нет общего звука с этим рекордером");
  // The count moves behind a colon at the end, "по звуку: 7", and the inner brackets of the
  // clock's name stay whole.
  EXPECT_EQ(translateNote(placed),
            "по часам камеры (время файла (конец); калибровка по клипам, поставленным по звуку: 7)");
  setLanguage("en");
}

}  // namespace
}  // namespace qvl::appcore
