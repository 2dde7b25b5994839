/*
 * Derives a row's look and its strip's layout as plain values, with no state carried from one call
 * to the next. rowLook joins the pieces: currentCandidate and listeningCandidate give two indices,
 * and auditionKey turns an index into the text compared with the key that plays. Its flags are set
 * in order, since later ones read earlier ones, as editUndo reads editLine and strip. placeStrip
 * stands apart and works from measured widths alone.
 */
#include "row_look.h"

#include <cmath>

#include "core/core.h"
#include "theme.h"

namespace qvl::shell {

std::optional<int> currentCandidate(const Row& row) {
  for (int k = 0; k < row.candidates.size(); ++k)
    if (row.candidates[k] == row.position) return k;
  return std::nullopt;
}

int listeningCandidate(const Row& row, std::optional<int> selection) {
  if (selection) return *selection;
  if (const auto current = currentCandidate(row)) return *current;
  // A negative autoIndex becomes 0 even when the row has no candidates, so check the list before
  // indexing with the result.
  return static_cast<int>(std::max<int64_t>(row.autoIndex, 0));
}

QString auditionKey(int64_t row, int k) { return QString::number(row) + QLatin1Char(':') + QString::number(k); }

QString decisionText(const Core& core, const QString& code) {
  static const QStringList kCodes = {QStringLiteral("placed"), QStringLiteral("order"),    QStringLiteral("conflict"),
                                     QStringLiteral("review"), QStringLiteral("notfound"), QStringLiteral("imported"),
                                     QStringLiteral("chosen"), QStringLiteral("manual"),   QStringLiteral("bytime"),
                                     QStringLiteral("best"),   QStringLiteral("single")};
  if (kCodes.contains(code)) return core.t(QStringLiteral("d_") + code);
  const QLatin1String group("group:");
  if (code.startsWith(group)) return core.t(QStringLiteral("d_group"), {code.mid(group.size())});
  return code;
}

QColor categoryColor(const QString& category) {
  if (category == QLatin1String("ok")) return theme::ok();
  if (category == QLatin1String("review")) return theme::warn();
  if (category == QLatin1String("none")) return theme::error();
  return theme::accent();
}

std::optional<double> frameStep(double framesPerSecond) {
  if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return std::nullopt;
  return 1.0 / framesPerSecond;
}

RowLook rowLook(const Row& row, bool open, bool done, std::optional<int> selection, const QString& playing) {
  RowLook look;
  const bool placed = !row.position.isEmpty();
  look.strip = row.candidates.size() >= 2 && done;
  look.current = currentCandidate(row);
  look.listening = listeningCandidate(row, selection);
  look.listenPlaying = playing == auditionKey(row.index, look.listening);
  for (int k = 0; k < row.candidates.size(); ++k) {
    CandidateLook c;
    c.primary = look.current == k;
    c.outlined = k == look.listening && !c.primary;
    c.autoMark = k == row.autoIndex;
    c.playing = playing == auditionKey(row.index, k);
    look.candidates.push_back(c);
  }
  // An empty optional equals no int, so a row whose position matches none of its candidates gets
  // Moves here and no primary candidate above.
  if (row.chosen && look.current == look.listening)
    look.confirmation = Confirmation::Confirmed;
  else
    look.confirmation = look.current == look.listening ? Confirmation::Keeps : Confirmation::Moves;
  look.autoChoice = look.strip && row.edited;
  look.expand = placed && done;
  look.editLine = open && placed && done;
  // An edited row gets one way back at a time: autoChoice with the strip, or else Undo on the open
  // edit line.
  look.editUndo = look.editLine && row.edited && !look.strip;
  look.precision = !row.precision.isEmpty() && !open;
  look.noteOnMainLine = !row.note.isEmpty() && (!placed || open);
  look.tooltip = !row.note.isEmpty() && !open;
  return look;
}

StripPlacement placeStrip(const std::vector<int>& widths, int spacing, int inlineRoom, int lineWidth) {
  StripPlacement placement;
  int x = 0;
  for (int width : widths) {
    placement.positions.emplace_back(x, 0);
    x += width + spacing;
  }
  // x ends one spacing past the last item: widths 40 and 50 with spacing 10 leave x at 110 and a
  // width of 100, which still fits an inlineRoom of 100.
  placement.width = widths.empty() ? 0 : x - spacing;
  if (placement.width <= inlineRoom) return placement;

  placement.onMainLine = false;
  placement.width = 0;
  x = 0;
  int line = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // With lineWidth 90 the same two items wrap, as 50 + 50 passes 90. The x > 0 test keeps an
    // over-wide first item from leaving an empty line above it.
    if (x > 0 && x + widths[i] > lineWidth) {
      ++line;
      x = 0;
    }
    placement.positions[i] = QPoint(x, line);
    x += widths[i] + spacing;
  }
  placement.lines = widths.empty() ? 0 : line + 1;
  return placement;
}

}  // namespace qvl::shell
