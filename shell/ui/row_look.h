#pragma once

// What a result row shows and offers, worked out from the row, its screen's state and the
// audition that plays: pure rules, so the widget only applies them.

#include <optional>
#include <vector>

#include <QColor>
#include <QPoint>
#include <QString>

#include "core/wire_models.h"

namespace qvl::shell {

class Core;

// The first candidate whose text is the row's position, character for character.
std::optional<int> currentCandidate(const Row& row);
// The candidate the row would play or confirm: the one picked to listen to, else the current
// one, else the automatic one (or 0).
int listeningCandidate(const Row& row, std::optional<int> selection);
// The row index and candidate index joined by ":", as the bridge's playing key.
QString auditionKey(int64_t row, int k);

// The decision in the interface language: "d_" + code for known codes, "group %1" for groups,
// any other code as it is.
QString decisionText(const Core& core, const QString& code);
QColor categoryColor(const QString& category);

// One frame at the session's rate, in seconds; none for a rate that is not a positive number.
std::optional<double> frameStep(double framesPerSecond);

struct CandidateLook {
  bool primary = false;   // the clip's current place
  bool outlined = false;  // listened to, and not the current place
  bool autoMark = false;  // the program's own choice
  bool playing = false;   // its audition plays
};

enum class Confirmation { Confirmed, Moves, Keeps };

struct RowLook {
  bool strip = false;  // candidate buttons instead of the position
  std::vector<CandidateLook> candidates;
  std::optional<int> current;
  int listening = 0;
  bool listenPlaying = false;  // the listen button stops instead of playing
  Confirmation confirmation = Confirmation::Moves;
  bool autoChoice = false;  // the button back to the automatic choice
  bool expand = false;      // the open/close button (else an empty gap)
  bool editLine = false;
  bool editUndo = false;  // Undo on the edit line
  bool precision = false;
  bool noteOnMainLine = false;
  bool tooltip = false;  // the note as the row's tooltip
};

RowLook rowLook(const Row& row, bool open, bool done, std::optional<int> selection, const QString& playing);

// Where the candidate strip's items go: on the main line when all of them fit in `inlineRoom`,
// else on lines of their own under it, each as wide as `lineWidth`, an item moving to the next
// line when it would cross the edge. An item wider than a line gets a line to itself.
struct StripPlacement {
  bool onMainLine = true;
  int lines = 0;                  // lines of their own; 0 on the main line
  int width = 0;                  // on the main line: the strip's whole width
  std::vector<QPoint> positions;  // each item's x in its line and the line (from 0)
};
StripPlacement placeStrip(const std::vector<int>& widths, int spacing, int inlineRoom, int lineWidth);

}  // namespace qvl::shell
