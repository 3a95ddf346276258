/*
 * Turns requests from the import action, the window's signals and the status bar's stop buttons
 * into scans and checksum runs, and their results into status text. A request passes the shut-down
 * and admission check, then the dialogs, and only then reaches a controller, which is built once
 * and kept for later runs. Progress, success and failure come back as that controller's signals.
 * Reporting splits on whether a task runtime is bound: with one, plain messages; without one, the
 * status bar's start, update, finish and fail calls. A disabled stop button doubles as the mark
 * that a stop is under way.
 */
#include "ui/window/import_flows.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/settings.hpp"
#include "ui/ingest/scan_controllers.hpp"
#include "ui/ingest/scan_options_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/theme/icons.hpp"
#include "ui/window/fill.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/measure_flows.hpp"
#include "ui/window/section.hpp"
#include "ui/window/status_bar.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::window {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("MainWindow", text); }
// The count picks the plural form and replaces %n in the text; translate takes it as an int, hence
// the cast.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("MainWindow", text, nullptr, static_cast<int>(count));
}
// Plain digits without the group separators of a locale: 12000 stays "12000".
QString number(int64_t value) { return QString::number(value); }

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.window.main_window");
  return instance;
}

std::string flag(bool value) { return value ? "True" : "False"; }

// The request the import action is measured against: any catalogue mutation.
corvane::tasks::Spec probe_request() {
  using namespace corvane::tasks;
  // Used only as a question to the runtime's availability check; this request is not submitted
  // from here.
  return Spec({.kind = "catalogue.edit",
               .scope = "Catalogue",
               .claims = {Claim(Resource::MUTATION, std::string(PROFILE), Mode::EXCLUSIVE)}});
}

}  // namespace

// The cases are ordered by how little the scan achieved: stopped before writing, then folder
// unreachable, then the counts. The first two return early, so `findings` matters only for a scan
// that got as far as the counts.
QString scan_outcome_text(const scanner::ScanResult& result, int64_t findings) {
  if (result.stopped_before_writing) return tx("Scan stopped; nothing was added");
  if (result.coverage == scanner::COVERAGE_UNREACHABLE) {
    // The cause a person can act on, rather than "could not be reached" for a folder that is there.
    QString cause;
    // A result without an error number is read as 0 and leaves the cause empty, which selects the
    // sentences without a cause below.
    switch (result.unreachable_errno.value_or(0)) {
      case 0: break;
      case EACCES:
      case EPERM: cause = tx("permission denied"); break;
      case ENOENT: cause = tx("the folder does not exist"); break;
      case ENOTDIR: cause = tx("it is not a folder"); break;
      // Reached only with a non-zero number, so the optional holds a value and may be
      // dereferenced. The system's message comes in the locale's encoding, hence fromLocal8Bit.
      default: cause = QString::fromLocal8Bit(std::strerror(*result.unreachable_errno)); break;
    }
    // Without a scan root id the text says nothing was added; with one it says the catalogue was
    // left unchanged and points to Data hygiene.
    if (!result.scan_root_id) {
      return cause.isEmpty() ? tx("The scan folder could not be opened — nothing was added to the catalogue")
                             : fill(tx("The scan folder could not be opened: {cause} — nothing was added to the "
                                       "catalogue"),
                                    {{QStringLiteral("cause"), cause}});
    }
    if (cause.isEmpty()) {
      return tx("The scan folder could not be reached — the catalogue was left unchanged; see Data hygiene");
    }
    return fill(tx("The scan folder could not be reached: {cause} — the catalogue was left unchanged; see Data hygiene"),
                {{QStringLiteral("cause"), cause}});
  }
  // These three counts appear even when zero, the later parts only when they have something to
  // say: 3 added, 0 updated, 12 unchanged and one unreadable file give "3 added, 0 updated, 12
  // unchanged, 1 unreadable".
  QString text = fill(tx("{added} added, {updated} updated, {unchanged} unchanged"),
                      {{QStringLiteral("added"), number(result.frames_added)},
                       {QStringLiteral("updated"), number(result.frames_updated)},
                       {QStringLiteral("unchanged"), number(result.frames_unchanged)}});
  if (!result.unreadable.empty()) {
    text += fill(tx(", {count} unreadable"),
                 {{QStringLiteral("count"), number(static_cast<int64_t>(result.unreadable.size()))}});
  }
  if (result.missing > 0) text += fill(tx(", {count} no longer found"), {{QStringLiteral("count"), number(result.missing)}});
  if (result.coverage == scanner::COVERAGE_INCOMPLETE) {
    text += tx(" — %n folder(s) could not be read; the files below them were not checked", result.tree_errors);
  }
  if (findings > 0) {
    text += tx(" — %n findings under Data hygiene", findings);
  }
  // Here the scan was stopped after it had begun writing, so the note follows the counts instead
  // of replacing them.
  if (result.stopped) text += tx(" — stopped; the next scan reads the rest");
  return text;
}

QString checksum_outcome_text(const checksum_backfill::HashBackfillResult& result) {
  // Two passes: tx puts the total in for %n and leaves {hashed} standing, then fill replaces that.
  // With 40 hashed of 50 the text starts "40 of 50 checksums computed".
  QString text = fill(tx("{hashed} of %n checksums computed", result.total), {{QStringLiteral("hashed"), number(result.hashed)}});
  if (result.unreachable > 0) {
    text += fill(tx(", {count} not reachable"), {{QStringLiteral("count"), number(result.unreachable)}});
  }
  if (result.changed > 0) {
    text += tx(", %n changed since they were scanned", result.changed);
  }
  if (result.stopped) text += tx(" — stopped; the rest can be computed later");
  return text;
}

// The window is both the QObject parent and the kept reference. Its status bar must already exist,
// because the stop buttons are connected here.
ImportFlows::ImportFlows(MainWindow& window)
    : QObject(&window), window_(window), settings_(platform::settings_store()) {
  import_action_ = new QAction(tx("&Import folder…"), this);
  import_action_->setShortcut(QKeySequence::Open);
  import_action_->setStatusTip(tx("Scan a capture folder and read its FITS headers"));
  // Needs the action created above, as it sets the icon on it without a null check.
  refresh_icon();
  connect(import_action_, &QAction::triggered, this, &ImportFlows::on_import);

  connect(&window, &MainWindow::import_requested, this, &ImportFlows::on_import);
  connect(&window, &MainWindow::scan_requested, this, &ImportFlows::on_scan_path);
  connect(&window, &MainWindow::hash_backfill_requested, this, &ImportFlows::on_hash_backfill_requested);
  connect(window.status()->scan_stop_button(), &QPushButton::clicked, this, &ImportFlows::stop_scan);
  connect(window.status()->hash_stop_button(), &QPushButton::clicked, this, &ImportFlows::stop_hash);
}

// Defined here, where QSettings is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
ImportFlows::~ImportFlows() = default;

void ImportFlows::refresh_icon() { import_action_->setIcon(icons::navigation_icon(QStringLiteral("projects"))); }

// Only the import action is wired up here. The controllers take the runtime when they are first
// built, so it has to be bound before the first scan or checksum run.
void ImportFlows::bind_tasks(task_controller::TaskController* runtime) {
  runtime_ = runtime;
  using task_controller::TaskController;
  connect(runtime, &TaskController::changed, this, &ImportFlows::update_catalogue_actions);
  connect(runtime, &TaskController::ready, this, &ImportFlows::update_catalogue_actions);
  connect(runtime, &TaskController::admission_changed, this, &ImportFlows::update_catalogue_actions);
  // The signals report later changes only, so the present state is applied once by hand.
  update_catalogue_actions();
}

void ImportFlows::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  // Either controller is null until its first use.
  if (scan_) scan_->stop();
  if (hash_) hash_->stop();
}

bool ImportFlows::catalogue_actions_allowed() const {
  // The pointer is a QPointer, so a runtime that has been destroyed also reads as none bound.
  if (!runtime_) return true;
  // An empty answer means nothing stands in the way of an exclusive catalogue edit at this moment.
  // It reserves nothing, so a later start can still be refused.
  return runtime_->availability(probe_request()).empty();
}

void ImportFlows::update_catalogue_actions() {
  // Runtime signals can still arrive while the window closes; the action is then left as it is.
  if (window_.shutting_down()) return;
  // A scan of ours that is still queued holds no claim yet, but it is running for the person.
  import_action_->setEnabled(catalogue_actions_allowed() && !(scan_ && scan_->busy()));
}

// --- Scans ---------------------------------------------------------------------------------------

void ImportFlows::on_import() {
  // Checked here as well as on the action, because the window's import_requested signal gets here
  // without passing the action's enabled state.
  if (window_.shutting_down() || !catalogue_actions_allowed()) return;
  if (scan_ && scan_->busy()) {
    window_.status()->showMessage(tx("A scan is already running."), REFUSAL_MS);
    return;
  }
  const QString start = settings_->value(LAST_FOLDER_SETTING, QString()).toString();
  logger().info("import: asking for a folder, starting at '" + start.toStdString() + "'");
  QFileDialog chooser(&window_, tx("Select capture folder"), start);
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  // Cancelling the dialog and an empty selection both end as an empty string, since value(0) of an
  // empty list is a default-constructed QString.
  const QString folder =
      kit::exec_dialog(chooser) == QDialog::Accepted ? chooser.selectedFiles().value(0) : QString();
  if (folder.isEmpty()) {
    logger().info("import: no folder chosen");
    return;
  }
  logger().info("import: folder chosen: " + folder.toStdString());
  if (!confirm_volume_root(folder)) return;
  const auto options = ask_scan_options();
  if (!options) {
    logger().info("import: cancelled at the scan options");
    return;
  }
  // Remembered only once every question has been answered, so an import abandoned halfway leaves
  // the previous folder in place.
  settings_->setValue(LAST_FOLDER_SETTING, folder);
  start_scan(folder, options->first, options->second);
}

void ImportFlows::on_scan_path(const QString& folder) {
  // This path skips the folder dialog and the drive root question, and it does not touch the
  // remembered import folder.
  if (window_.shutting_down() || !catalogue_actions_allowed()) return;
  const auto options = ask_scan_options();
  if (!options) {
    logger().info("rescan: cancelled at the scan options");
    return;
  }
  start_scan(folder, options->first, options->second);
}

// Returns true when the scan may go on: at once for an ordinary folder, for a drive root only
// after an explicit Yes.
bool ImportFlows::confirm_volume_root(const QString& folder) {
  if (!storage_paths::is_volume_root(folder.toStdString())) return true;
  logger().info("import: " + folder.toStdString() + " is a drive root, asking before scanning it");
  QMessageBox box(QMessageBox::Question, tx("Scan the whole drive?"),
                  fill(tx("{path} is the root of a drive, so the scan covers everything on it. Every file that is not "
                          "a FITS frame is recorded as processing output and opened once, which on a full drive can "
                          "mean tens of thousands of files and a scan that runs for a long time."),
                       {{QStringLiteral("path"), QDir::toNativeSeparators(folder)}}) +
                      QStringLiteral("\n\n") +
                      tx("Choose the folder that holds the captures instead if that is what you meant. Scanning the "
                         "drive changes nothing on it either way."),
                  QMessageBox::Yes | QMessageBox::No, &window_);
  // The text contains a folder path; as plain text, characters in it that look like markup are
  // shown literally.
  box.setTextFormat(Qt::PlainText);
  // Pressing Enter without reading must not start a scan of the whole drive.
  box.setDefaultButton(QMessageBox::No);
  QAbstractButton* answer = kit::exec_message_box(box);
  // A null answer is treated like No.
  if (answer && box.standardButton(answer) == QMessageBox::Yes) return true;
  logger().info("import: the drive root was not scanned");
  return false;
}

std::optional<std::pair<bool, bool>> ImportFlows::ask_scan_options() {
  using ingest::ScanOptionsDialog;
  // Both options start from the last accepted choice, or off when none has been stored.
  ScanOptionsDialog dialog(settings_->value(ScanOptionsDialog::SETTING, false).toBool(),
                           settings_->value(ScanOptionsDialog::SETTING_SKIP_XISF, false).toBool(), &window_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return std::nullopt;
  // Stored only after the dialog is accepted; cancelling keeps the earlier choice.
  settings_->setValue(ScanOptionsDialog::SETTING, dialog.compute_hashes());
  settings_->setValue(ScanOptionsDialog::SETTING_SKIP_XISF, dialog.skip_xisf());
  // The order is compute_hashes, then skip_xisf. Both are bool, so the compiler would not notice a
  // swap between here and the callers that pass first and second on to start_scan.
  return std::make_pair(dialog.compute_hashes(), dialog.skip_xisf());
}

void ImportFlows::start_scan(const QString& folder, bool compute_hashes, bool skip_xisf) {
  StatusBar& status = *window_.status();
  // Repeated although on_import has checked already: on_scan_path does not check, and the dialogs
  // run an event loop in which another scan can begin.
  if (scan_ && scan_->busy()) {
    status.showMessage(tx("A scan is already running."), REFUSAL_MS);
    return;
  }
  // Built and connected once, then reused. Connecting again for each scan would deliver every
  // signal several times.
  if (!scan_) {
    logger().info("loading the reader");
    const double began = clock::monotonic_seconds();
    // Owned by the window through the QObject parent, so nothing here deletes it.
    scan_ = new ingest::ScanController(&window_);
    if (runtime_) scan_->bind_tasks(runtime_);
    connect(scan_, &ingest::ScanController::progress, this, &ImportFlows::on_scan_progress);
    connect(scan_, &ingest::ScanController::finished, this, &ImportFlows::on_scan_finished);
    connect(scan_, &ingest::ScanController::failed, this, &ImportFlows::on_scan_failed);
    logger().info("reader loaded in " + format_fixed(clock::monotonic_seconds() - began, 1) + " s");
  }
  import_action_->setEnabled(false);
  // With a runtime bound the status bar's work display is left alone.
  if (!runtime_) status.start_work(compute_hashes ? tx("Reading headers and checksums…") : tx("Reading headers…"), 0);
  QPushButton* stop = status.scan_stop_button();
  // The previous scan may have left the button disabled and reading "Stopping…", so text and state
  // are set afresh before it is shown.
  stop->setText(tx("Stop scan"));
  stop->setEnabled(true);
  stop->setVisible(true);
  logger().info("starting the scan of " + folder.toStdString() + " (compute_hashes=" + flag(compute_hashes) +
                ", skip_xisf=" + flag(skip_xisf) + ")");
  if (scan_->start(folder, compute_hashes, skip_xisf)) {
    // The submission itself announced the queued task before the controller followed it.
    import_action_->setEnabled(false);
  } else {
    // Only a runtime that has stopped admitting work refuses here.
    stop->setVisible(false);
    // Undoes the disabling above, but only as far as the runtime and the controller allow.
    update_catalogue_actions();
  }
}

void ImportFlows::stop_scan() {
  // No controller, or a cancel that reports false, means there is nothing to stop, so neither the
  // log nor the button changes.
  if (!scan_ || !scan_->cancel()) return;
  logger().info("the scan was asked to stop from the status bar");
  show_scan_stopping();
}

void ImportFlows::show_stopping() {
  StatusBar& status = *window_.status();
  // isHidden looks at the button's own state; isVisible would also be false whenever the window
  // around it is hidden.
  if (!status.scan_stop_button()->isHidden()) show_scan_stopping();
  if (!status.hash_stop_button()->isHidden()) show_hash_stopping();
  // The caller may block the event loop next (joining a thread): paint the answer now.
  status.repaint();
}

void ImportFlows::show_scan_stopping() {
  QPushButton* stop = window_.status()->scan_stop_button();
  // A queued scan ends at once when asked: its outcome is already shown.
  if (!stop->isEnabled() || stop->isHidden()) return;
  // Besides preventing a second click, this makes on_scan_progress drop later reports, which would
  // overwrite the stopping note.
  stop->setEnabled(false);
  stop->setText(tx("Stopping…"));
  // A scan that is writing ends only after the batch in hand is safely in the catalogue.
  note_stopping(tx("Stopping the scan: it finishes the batch it is writing first…"));
}

void ImportFlows::show_hash_stopping() {
  QPushButton* stop = window_.status()->hash_stop_button();
  // A button that is already disabled has had its answer, so a second request does not restart the
  // note.
  if (!stop->isEnabled() || stop->isHidden()) return;
  stop->setEnabled(false);
  stop->setText(tx("Stopping…"));
  note_stopping(tx("Stopping the checksum run: it finishes the file it is reading first…"));
}

void ImportFlows::note_stopping(const QString& text) {
  // Stays until the outcome replaces it; without a runtime it is a step of the local work, so
  // a long stop also says how long it has taken.
  if (runtime_) window_.status()->showMessage(text);
  else window_.status()->start_work(text, 0);
}

void ImportFlows::on_scan_progress(int current, int total, const QString& name) {
  if (runtime_ || window_.shutting_down()) return;
  if (!window_.status()->scan_stop_button()->isEnabled()) return;  // the stopping note stays
  window_.status()->update_work(current, total, name);
}

void ImportFlows::after_scan() {
  // With a runtime the scan's end does not by itself free the catalogue, so admission is asked
  // again. Without one the action is simply switched back on.
  if (runtime_) update_catalogue_actions();
  else import_action_->setEnabled(true);
  window_.status()->scan_stop_button()->setVisible(false);
}

void ImportFlows::on_scan_finished(const scanner::ScanResult& result) {
  // Logged before the shut-down check, so the outcome is on record even when the window no longer
  // shows it.
  logger().info("the scan " + std::string(result.stopped ? "was stopped" : "finished") + ": " +
                std::to_string(result.frames_added) + " added, " + std::to_string(result.frames_updated) +
                " updated, " + std::to_string(result.frames_unchanged) + " unchanged");
  if (window_.shutting_down()) return;
  after_scan();
  window_.refresh();
  int64_t findings = result.findings_count;
  // With a runtime the count delivered in the result is used. Without one it is counted here,
  // except for the two outcomes whose text returns before it looks at findings.
  if (!runtime_ && !result.stopped_before_writing && result.coverage != scanner::COVERAGE_UNREACHABLE) {
    try {
      findings = db::session_scope(db::init(), [](db::Session& session) {
        return catalogue_tasks::count_findings(session);
      });
    } catch (...) {
      // Failing to count must not hide the scan's outcome: findings keeps the value from the
      // result and the report goes on.
      logger().warning("counting the data-hygiene findings failed", std::current_exception());
    }
  }
  finish_catalogue_work(scan_outcome_text(result, findings));
  // Called for stopped and unreachable scans too, so the receiver has to look at the result
  // itself.
  window_.measure_flows()->after_import(result);
}

void ImportFlows::on_scan_failed(const QString& error) {
  logger().warning("the scan failed: " + error.toStdString());
  if (window_.shutting_down()) return;
  after_scan();
  // The error text reaches the status bar only without a runtime; with one, this method puts it in
  // the log alone.
  if (runtime_) window_.status()->showMessage(tx("Scan failed"), TASK_OUTCOME_MS);
  else window_.status()->fail_work(tx("Scan failed"), error);
}

// --- Checksums -----------------------------------------------------------------------------------

void ImportFlows::on_hash_backfill_requested() {
  if (window_.shutting_down() || !catalogue_actions_allowed()) return;
  StatusBar& status = *window_.status();
  // Asked before the question box, so nobody confirms a run that would then be refused.
  if (hash_ && hash_->busy()) {
    status.showMessage(tx("Checksums are already being computed."), REFUSAL_MS);
    return;
  }
  QMessageBox box(QMessageBox::Question, tx("Compute missing checksums?"),
                  tx("CORVANE reads every catalogued raw file that has no known checksum yet, once and in full, so "
                     "matching copies can be identified in ") +
                      QStringLiteral("\"") + label(Section::SAFETY) + QStringLiteral("\"") +
                      tx(". On a large archive this can take a long time. It runs in the background and can be "
                         "stopped at any point; every checksum already read is kept."),
                  QMessageBox::Yes | QMessageBox::No, &window_);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  QAbstractButton* answer = kit::exec_message_box(box);
  // Only an explicit Yes goes on; a null answer counts as No.
  if (!answer || box.standardButton(answer) != QMessageBox::Yes) return;

  if (!hash_) {
    hash_ = new ingest::HashBackfillController(&window_);
    if (runtime_) hash_->bind_tasks(runtime_);
    // The counterpart of on_scan_progress, tied to the checksum stop button. Passing `this` as
    // context ends the connection when this object is destroyed.
    connect(hash_, &ingest::HashBackfillController::progress, this, [this](int current, int total, const QString& name) {
      if (runtime_ || window_.shutting_down() || !window_.status()->hash_stop_button()->isEnabled()) return;
      window_.status()->update_work(current, total, name);
    });
    connect(hash_, &ingest::HashBackfillController::finished, this, &ImportFlows::on_hash_finished);
    connect(hash_, &ingest::HashBackfillController::failed, this, &ImportFlows::on_hash_failed);
  }
  if (!runtime_) status.start_work(tx("Computing checksums…"), 0);
  QPushButton* stop = status.hash_stop_button();
  // Reset for the same reason as in start_scan: an earlier stop leaves the button disabled with
  // another text.
  stop->setText(tx("Stop"));
  stop->setEnabled(true);
  stop->setVisible(true);
  logger().info("starting the hash backfill");
  // A refused start only takes the button away again. Unlike start_scan, this flow does not touch
  // the import action itself.
  if (!hash_->start()) stop->setVisible(false);
}

void ImportFlows::stop_hash() {
  // As in stop_scan, the note appears only when cancel reports that there was something to stop.
  if (!hash_ || !hash_->cancel()) return;
  logger().info("the hash backfill was asked to stop from the status bar");
  show_hash_stopping();
}

void ImportFlows::on_hash_finished(const checksum_backfill::HashBackfillResult& result) {
  logger().info("the hash backfill " + std::string(result.stopped ? "was stopped" : "finished") + ": " +
                std::to_string(result.hashed) + " hashed, " + std::to_string(result.unreachable) + " unreachable, " +
                std::to_string(result.changed) + " changed of " + std::to_string(result.total));
  if (window_.shutting_down()) return;
  // Hidden here directly, as there is no action to bring back the way after_scan does.
  window_.status()->hash_stop_button()->setVisible(false);
  window_.refresh();
  finish_catalogue_work(checksum_outcome_text(result));
}

void ImportFlows::on_hash_failed(const QString& error) {
  logger().warning("the hash backfill failed: " + error.toStdString());
  if (window_.shutting_down()) return;
  window_.status()->hash_stop_button()->setVisible(false);
  if (runtime_) window_.status()->showMessage(tx("Computing checksums failed"), TASK_OUTCOME_MS);
  else window_.status()->fail_work(tx("Computing checksums failed"), error);
}

// Shared ending of scans and checksum runs: a timed message with a runtime, otherwise the close of
// the work that start_work opened.
void ImportFlows::finish_catalogue_work(const QString& text) {
  if (runtime_) window_.status()->showMessage(text, TASK_OUTCOME_MS);
  else window_.status()->finish_work(text);
}

}  // namespace corvane::ui::window
