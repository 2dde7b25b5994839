#pragma once

// A desktop that records instead of sounding, alerting, notifying or opening files.

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <QStringList>

#include "platform.h"

namespace qvl::shell {

class FakePlatform;

class FakeAudioOutput : public AudioOutput {
 public:
  explicit FakeAudioOutput(FakePlatform& platform) : platform_(platform) {}
  bool start(const WaveAudio& audio, std::function<void()> finished) override;
  void stop() override;

 private:
  FakePlatform& platform_;
};

class FakePlatform : public Platform {
 public:
  Folders folders;
  bool active = true;
  bool outputsCanPlay = true;
  bool handlers = true;           // false: no application opens files, links or folders (no launcher)
  bool editorsInstalled = false;  // without handlers: true when an editor is there but does not start

  std::vector<SystemSound> sounds;
  int attentionRequests = 0;
  std::vector<std::pair<QString, QString>> notifications;
  QStringList opened;
  std::vector<WaveAudio> started;  // every audio an output started, in order
  int stops = 0;
  std::vector<OpenPanel> panels;    // every panel run, in order
  std::deque<QStringList> choices;  // what the next panels return; empty: cancelled
  std::vector<QUrl> urls;
  QStringList shownInFileManager;
  std::vector<std::pair<QString, QString>> editorOpens;   // path, editor
  std::vector<std::pair<QString, FilePanel>> filePanels;  // "folder", "save" or "open", and the panel
  std::deque<std::optional<QString>> panelAnswers;        // taken in order; none once used up
  std::vector<SaveQuestion> saveQuestions;                // every question asked, in order
  std::deque<SaveChoice> saveChoices;                     // taken in order; then Cancel, or with
  bool pressReturn = false;                               // this, each question's default answer
  std::vector<ReplaceQuestion> replaceQuestions;          // every question asked, in order
  std::deque<bool> replaceAnswers;                        // taken in order; Cancel once used up

  // Ends the audio started last as if it had played to its end.
  void finishPlaying();

  Folders userFolders() override { return folders; }
  bool applicationActive() override { return active; }
  void requestAttention() override { ++attentionRequests; }
  void postNotification(const QString& title, const QString& body) override { notifications.emplace_back(title, body); }
  bool openWithDefaultApplication(const QString& path) override {
    opened << path;
    return handlers;
  }
  bool playSystemSound(SystemSound sound) override {
    sounds.push_back(sound);
    return outputsCanPlay;
  }
  std::unique_ptr<AudioOutput> makeAudioOutput() override { return std::make_unique<FakeAudioOutput>(*this); }
  QStringList runOpenPanel(const OpenPanel& panel) override;
  bool openUrl(const QUrl& url) override {
    urls.push_back(url);
    return handlers;
  }
  void showInFileManager(const QString& path, std::function<void()> failed) override {
    shownInFileManager << path;
    if (!handlers && failed) failed();
  }
  EditorOpening openInEditor(const QString& path, const QString& editor) override {
    editorOpens.emplace_back(path, editor);
    if (handlers) return EditorOpening::Opened;
    return editorsInstalled ? EditorOpening::NotStarted : EditorOpening::NotInstalled;
  }
  std::optional<QString> chooseFolder(const FilePanel& panel) override { return answer("folder", panel); }
  std::optional<QString> chooseSaveFile(const FilePanel& panel) override { return answer("save", panel); }
  std::optional<QString> chooseOpenFile(const FilePanel& panel) override { return answer("open", panel); }
  SaveChoice askToSave(const SaveQuestion& question) override;
  bool askToReplace(const ReplaceQuestion& question) override;

 private:
  friend class FakeAudioOutput;
  std::optional<QString> answer(const QString& kind, const FilePanel& panel);
  std::function<void()> finished_;
};

}  // namespace qvl::shell
