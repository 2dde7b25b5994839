#include "core.h"

#include <utility>

#include <QDir>

#include "editor_opener.h"
#include "files_text.h"
#include "text_template.h"

namespace qvl::shell {

using nlohmann::json;

Core::Core(std::unique_ptr<EngineApi> engine, Platform& platform, Clock clock, QObject* parent)
    : QObject(parent),
      platform_(platform),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      player_(platform),
      engine_(std::move(engine)),
      gate_(this, [this](const EngineEvent& event) { receive(event); }) {
  const Folders folders = platform_.userFolders();
  QDir().mkpath(folders.data);  // a failure is the engine's to meet when it builds its settings
  std::optional<std::string> documents;
  if (folders.documents) documents = folders.documents->toStdString();
  hasEngine_ = engine_->create(folders.data.toStdString(), documents);
  engine_->setListener(&ListenerGate::deliver, &gate_);
  player_.onStop = [this] { setPlaying({}); };
  reloadTexts();
  reloadSettings();
  refresh();
  QMetaObject::invokeMethod(
      this, [this] { checkUpdates(false); }, Qt::QueuedConnection);
}

Core::~Core() {
  // Close first: a run that ends while the engine joins its worker still raises events.
  gate_.close();
  engine_->destroy();
  player_.stop();
}

QString Core::version() const { return QString::fromStdString(engine_->version()); }

json Core::command(const std::string& name, const json& args) {
  std::string text = "{}";
  try {
    text = args.dump();
  } catch (const json::exception&) {  // invalid UTF-8 in a member: send an empty object
  }
  const std::optional<std::string> reply = engine_->command(name, text);
  if (!reply) return json::object();
  json value = json::parse(*reply, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return json::object();
  return value;
}

QString Core::t(const QString& key, const QStringList& args) const {
  const auto it = texts_.find(key);
  return fillTemplate(it == texts_.end() ? key : it->second, args);
}

void Core::reloadTexts() {
  if (auto texts = decodeTexts(command("texts"))) {
    // The status line speaks the new language at once; the log keeps what was said.
    QString status = statusWording_ ? QString() : retranslate(status_, texts_, *texts);
    texts_ = std::move(*texts);
    if (statusWording_) status = statusWording_();
    if (update_ && updateAnswer_) readUpdateAnswer(false);  // its notes in the new language
    emit textsChanged();
    if (status != status_ || statusNote_) showStatus(status, statusOk_);
  }
}

void Core::reloadSettings() {
  if (auto settings = decodeSettings(command("settings"))) {
    settings_ = std::move(*settings);
    emit settingsChanged();
    player_.setClickEnabled(settings_.soundOnClick);
  }
}

void Core::refresh() {
  reloadSnapshot();
  reloadRows();
}

void Core::reloadSnapshot() {
  if (auto snap = decodeSnapshot(command("snapshot"))) {
    for (size_t i = 0; i < snap->devices.size(); ++i) snap->devices[i].index = static_cast<int64_t>(i);
    // The outcome of an earlier run says nothing about the one that starts now.
    const bool runStarts = snap->state == kStateRunning && snap_.state != kStateRunning;
    if (snap->state != snap_.state) runCancelled_ = false;
    snap_ = std::move(*snap);
    if (runStarts && (!status_.isEmpty() || statusNote_)) setStatus({}, true);
    emit snapChanged();
  }
}

void Core::reloadRows() {
  if (auto rows = decodeRows(command("rows"))) {
    for (size_t i = 0; i < rows->size(); ++i) (*rows)[i].index = static_cast<int64_t>(i);
    rows_ = std::move(*rows);
    emit rowsChanged();
  }
}

void Core::append(const QString& text, bool ok) {
  if (text.isEmpty()) return;
  for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    log_.push_back({nextLogId_++, piece, ok});
    emit logChanged();
  }
  if (log_.size() > kMaxLogLines) {
    log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(log_.size() - kMaxLogLines));
    emit logChanged();
  }
}

void Core::addPaths(const QString& kind, const QStringList& paths) {
  json list = json::array();
  for (const QString& path : paths) list.push_back(path.toStdString());
  command("addPaths", {{"kind", kind.toStdString()}, {"paths", std::move(list)}});
  refresh();
}

void Core::changeSetting(SettingsMember field, json value) {
  const QString language = settings_.language;
  command("setSettings", {{settingsKey(field), std::move(value)}});
  reloadSettings();
  if (settings_.language != language) reloadTexts();
  refresh();
}

void Core::play(int row, int k) {
  player_.stop();
  const json reply = command("renderCandidate", {{"row", row}, {"k", k}});
  const auto it = reply.find("path");
  if (it == reply.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;
  setPlaying(QString::number(row) + QLatin1Char(':') + QString::number(k));
  const QString file = QString::fromStdString(it->get<std::string>());
  if (!player_.play(file)) append(t(QStringLiteral("m_play_failed"), {file}), false);
}

bool Core::playSample() {
  if (platform_.playSystemSound(SystemSound::Glass)) return true;
  append(t(QStringLiteral("m_no_sound_device")), false);
  return false;
}

void Core::openUrl(const QUrl& url) {
  if (!platform_.openUrl(url))
    append(t(QStringLiteral("m_no_handler"), {url.isLocalFile() ? url.toLocalFile() : url.toDisplayString()}), false);
}

void Core::openPath(const QString& path) {
  if (!platform_.openWithDefaultApplication(path)) append(t(QStringLiteral("m_no_handler"), {path}), false);
}

void Core::showInFileManager(const QString& path, std::function<void()> failed) {
  platform_.showInFileManager(path, [this, path, failed = std::move(failed)] {
    append(t(QStringLiteral("m_show_failed"), {path}), false);
    if (failed) failed();
  });
}

void Core::openInEditor(const QString& path, const QString& editor) {
  const EditorOpening opening = platform_.openInEditor(path, editor);
  if (opening == EditorOpening::Opened) return;
  append(t(QStringLiteral("m_no_handler"), {path}), false);
  const QString key = opening == EditorOpening::NotInstalled ? QStringLiteral("m_editor_missing")
                                                             : QStringLiteral("m_editor_not_started");
  setStatusNote([this, key, title = editorTitle(editor)] { return t(key, {title}); });
}

void Core::stopPlayback() {
  player_.stop();
  setPlaying({});
}

std::optional<QString> Core::lastFolder(const QString& kind) {
  const json reply = command("lastFolder", {{"kind", kind.toStdString()}});
  const auto it = reply.find("path");
  if (it == reply.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> Core::choosePath(PathPanel choose, const FilePanel& panel, const QString& kind) {
  std::optional<QString> path;
  {
    const ModalGuard modal(*this);
    path = (platform_.*choose)(panel);
  }
  if (!path || path->isEmpty()) return std::nullopt;
  if (choose == &Platform::chooseFolder)
    rememberFolder(kind, *path);
  else
    rememberFile(kind, *path);
  return path;
}

QString Core::mediaBackend() {
  const json reply = command("mediaBackend");
  const auto it = reply.find("name");
  return it != reply.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void Core::receive(const EngineEvent& event) {
  if (modalDepth_ > 0 || !pending_.empty()) {
    pending_.push_back(event);
    return;
  }
  handle(event);
}

void Core::drainPending() {
  while (modalDepth_ == 0 && !pending_.empty()) {
    const EngineEvent event = std::move(pending_.front());
    pending_.pop_front();
    handle(event);
  }
}

Core::ModalGuard::ModalGuard(Core& core) : core_(core) { ++core_.modalDepth_; }

Core::ModalGuard::~ModalGuard() {
  if (--core_.modalDepth_ == 0 && !core_.pending_.empty())
    QMetaObject::invokeMethod(
        &core_, [core = &core_] { core->drainPending(); }, Qt::QueuedConnection);
}

void Core::handle(const EngineEvent& event) {
  switch (event.code) {
    case QVL_EVENT_PROGRESS:
      if (auto snap = decodeSnapshot(command("snapshot"))) {
        snap_.progress = snap->progress;
        snap_.progressText = snap->progressText;
        snap_.timeText = snap->timeText;
        emit snapChanged();
      }
      break;
    case QVL_EVENT_MESSAGE:
      // A failed save was logged by its event 7 already; the message repeats it.
      if (std::exchange(failedSave_, QString()) == event.text && !event.text.isEmpty()) break;
      append(event.text, event.ok);
      setStatus(event.text, event.ok);
      break;
    case QVL_EVENT_SESSION_SAVED:
      // A save the user asked for is logged by the message event that follows; the autosave,
      // written after every run and edit, is logged only when it fails.
      setStatus(event.text, event.ok);
      if (!event.ok) {
        append(event.text, false);
        failedSave_ = event.text;
      }
      break;
    case QVL_EVENT_EXPORTED:
      append(event.text, event.ok);
      // The editor was asked to open the file before this event came: its failure stays beside.
      statusWording_ = {};
      showStatus(event.text, event.ok);
      break;
    case QVL_EVENT_FINISHED:
      refresh();
      append(event.text, event.ok);
      setStatus(event.text, event.ok);
      // The end of a finished run saved the named session; a cancelled one did not.
      if (!snap_.busy && std::exchange(saveAfterRun_, false) && snap_.named && snap_.unsavedEdits) save();
      if (snap_.state != kStateRunning) {
        const bool cancelled = event.text == t(QStringLiteral("m_cancelled"));
        if (std::exchange(runCancelled_, cancelled) != cancelled) emit snapChanged();
        finishedSignal(event.ok, event.text);
      }
      break;
    case QVL_EVENT_ROW_CHANGED:
      reloadRows();
      break;
    case QVL_EVENT_STATE_CHANGED:
    case QVL_EVENT_DEVICES_CHANGED:
    case QVL_EVENT_SESSION_CHANGED:
    default:  // and codes this shell does not know
      refresh();
      break;
  }
}

void Core::setStatus(const QString& text, bool ok) {
  statusWording_ = {};
  statusNote_ = {};
  showStatus(text, ok);
}

void Core::setWordedStatus(Wording wording, bool ok) {
  statusWording_ = std::move(wording);
  statusNote_ = {};
  showStatus(statusWording_ ? statusWording_() : QString(), ok);
}

void Core::showStatus(const QString& text, bool ok) {
  status_ = text;
  statusOk_ = ok;
  emit statusChanged();
}

void Core::setStatusNote(Wording note) {
  if (!note && !statusNote_) return;
  statusNote_ = std::move(note);
  emit statusChanged();
}

void Core::setPlaying(const QString& key) {
  if (playing_ == key) return;
  playing_ = key;
  emit playingChanged();
}

void Core::finishedSignal(bool ok, const QString& text) {
  const auto now = clock_();
  if (lastRunFinished_ && now - *lastRunFinished_ <= std::chrono::seconds(1)) return;
  lastRunFinished_ = now;
  const bool cancelled = text == t(QStringLiteral("m_cancelled"));
  if (settings_.soundOnFinish) platform_.playSystemSound(ok && !cancelled ? SystemSound::Glass : SystemSound::Basso);
  if (settings_.notifyOnFinish && !platform_.applicationActive()) {
    platform_.requestAttention();
    platform_.postNotification(QStringLiteral("Quorvel"), text);
  }
}

QString Core::countText(int64_t n, const QString& stem) const {
  return QString::number(n) + QLatin1Char(' ') + t(pluralKey(settings_.language, n, stem));
}

QString Core::byteCountText(int64_t bytes) const {
  if (bytes < 1000) return countText(bytes, QStringLiteral("byte"));
  return shell::byteCountText(bytes, settings_.language);
}

std::vector<SavedSession> Core::savedSessions() {
  return decodeSavedSessions(command("savedSessions")).value_or(std::vector<SavedSession>{});
}

namespace {

std::optional<std::string> stringMember(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void Core::checkUpdates(bool manual, std::function<void(const QString&)> done) {
  if (!done) done = [](const QString&) {};
  const json request = command("updateRequest");
  const auto enabled = request.find("enabled");
  if (!manual && (enabled == request.end() || !enabled->is_boolean() || !enabled->get<bool>())) return done({});
  const auto address = stringMember(request, "url");
  const QUrl url(QString::fromStdString(address.value_or("")), QUrl::StrictMode);
  if (!address || address->empty() || !url.isValid()) return done({});
  const QByteArray agent = "Quorvel/" + QByteArray::fromStdString(stringMember(request, "current").value_or(""));
  http_.get(url, agent, [this, done = std::move(done)](const HttpResult& result) {
    updateAnswer_ = result;
    done(readUpdateAnswer(true));
  });
}

QString Core::updateMessage() { return updateAnswer_ ? readUpdateAnswer(false) : QString(); }

QString Core::readUpdateAnswer(bool announce) {
  const json answer =
      command("updateResponse", {{"status", updateAnswer_->status}, {"body", updateAnswer_->body.toStdString()}});
  const auto available = answer.find("available");
  const auto version = stringMember(answer, "version");
  const auto link = stringMember(answer, "url");
  if ((announce || update_) && available != answer.end() && available->is_boolean() && available->get<bool>() &&
      version && link) {
    UpdateInfo info{QString::fromStdString(*version), QString::fromStdString(*link),
                    QString::fromStdString(stringMember(answer, "notes").value_or(""))};
    if (announce || info != *update_) {
      update_ = std::move(info);
      emit updateChanged();
    }
  }
  return QString::fromStdString(stringMember(answer, "message").value_or(""));
}

void Core::clearUpdate() {
  update_.reset();
  emit updateChanged();
}

}  // namespace qvl::shell
