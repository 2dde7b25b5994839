/*
 * Plays back prepared desktop behaviour. A dialog call first records what it was asked, then takes
 * the front of its queue of answers; an empty queue means cancelled, unless pressReturn picks the
 * save question's default. Audio outputs keep their one finished callback in the platform, so a
 * new start replaces the callback of the one before.
 */
#include "fake_platform.h"

namespace qvl::shell {

bool FakeAudioOutput::start(const WaveAudio& audio, std::function<void()> finished) {
  if (!platform_.outputsCanPlay) return false;
  platform_.started.push_back(audio);
  platform_.finished_ = std::move(finished);
  return true;
}

void FakeAudioOutput::stop() {
  ++platform_.stops;
  platform_.finished_ = {};
}

void FakePlatform::finishPlaying() {
  // The callback is moved out before it runs, so it may start another audio and keep the new
  // callback stored; a second call finds nothing to run.
  if (auto finished = std::exchange(finished_, {})) finished();
}

QStringList FakePlatform::runOpenPanel(const OpenPanel& panel) {
  panels.push_back(panel);
  if (choices.empty()) return {};
  QStringList chosen = std::move(choices.front());
  choices.pop_front();
  return chosen;
}

std::optional<QString> FakePlatform::answer(const QString& kind, const FilePanel& panel) {
  filePanels.emplace_back(kind, panel);
  if (panelAnswers.empty()) return std::nullopt;
  std::optional<QString> chosen = std::move(panelAnswers.front());
  panelAnswers.pop_front();
  return chosen;
}

SaveChoice FakePlatform::askToSave(const SaveQuestion& question) {
  saveQuestions.push_back(question);
  if (saveChoices.empty()) return pressReturn ? question.byDefault : SaveChoice::Cancel;
  const SaveChoice choice = saveChoices.front();
  saveChoices.pop_front();
  return choice;
}

bool FakePlatform::askToReplace(const ReplaceQuestion& question) {
  replaceQuestions.push_back(question);
  if (replaceAnswers.empty()) return false;
  const bool replace = replaceAnswers.front();
  replaceAnswers.pop_front();
  return replace;
}

}  // namespace qvl::shell
