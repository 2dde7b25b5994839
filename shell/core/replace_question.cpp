/*
 * Builds the question from the core's current snapshot and its translated texts; no question means
 * the caller has nothing to ask before it goes on.
 */
#include "replace_question.h"

#include "core.h"

namespace qvl::shell {

std::optional<ReplaceQuestion> replaceQuestion(const Core& core, Replacing replacing) {
  const int64_t edits = core.snap().handEdits;
  if (edits <= 0) return std::nullopt;
  const bool run = replacing == Replacing::Run;
  // A run that cannot start replaces nothing: the engine says what it lacks instead.
  if (run && !core.snap().canStart) return std::nullopt;
  ReplaceQuestion q;
  q.title = core.t(QStringLiteral("dlg_replace_title"));
  // Both wordings take the counted corrections as their one argument.
  q.text = core.t(run ? QStringLiteral("dlg_replace_run") : QStringLiteral("dlg_replace_clear"),
                  {core.countText(edits, QStringLiteral("correction"))});
  q.detail = core.t(QStringLiteral("dlg_replace_detail"));
  // The confirming button bears the name of the action itself.
  q.replace = core.t(run ? QStringLiteral("synchronise") : QStringLiteral("clear"));
  q.cancel = core.t(QStringLiteral("dlg_cancel"));
  return q;
}

}  // namespace qvl::shell
