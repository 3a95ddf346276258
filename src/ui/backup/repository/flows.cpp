/*
 * Runs backup, check, recovery and catalogue restore as chains of steps. A background step builds
 * a plan or reads an inventory, its result handler opens a dialog, and acceptance starts the next
 * step. Results travel as std::any, so the type a worker returns must be exactly the one its
 * handler casts to. When the page has a runtime, the preview, backup, check and recovery go out as
 * requests instead of through page_->start. Dialogs run nested event loops, so page_ and its
 * closing state are tested again as control moves from step to step.
 */
#include "ui/backup/repository/flows.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "db/crud.hpp"
#include "db/database_reset.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/named_locks.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/window/main_window.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::backup {

namespace fs = std::filesystem;

namespace {

// The context is fixed because these are free functions without a tr() of their own; it has to
// match the context the translations are stored under.
QString tr_page(const char* text) { return QCoreApplication::translate("BackupManagerPage", text); }

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// Replaces each "{field}" in the text, so a translation may put the placeholder wherever its
// grammar needs it: "Backup: {job}" with field "job" and value "Photos" gives "Backup: Photos".
QString filled(QString text, const char* field, const QString& value) {
  return text.replace(QLatin1Char('{') + QLatin1String(field) + QLatin1Char('}'), value);
}

// The stop event of the page operation running on this thread: the one its helper scope honours.
std::shared_ptr<const task_adapters::StopEvent> operation_stop() {
  // Call this inside the worker function, not while preparing it on the GUI thread, because the
  // session is looked up for the calling thread. Without a session the result is null.
  const backup_io::Session* session = backup_io::current();
  return session ? session->stop() : nullptr;
}

// Options of an engine operation that honour the page operation's stop and report its progress
// and telemetry.
template <class Options>
Options reporting(WorkerProgress& progress) {
  // Works for an options type that has stop, progress and telemetry members. The rest keeps its
  // defaults, and the caller sets what differs afterwards. It must run on the worker, since
  // operation_stop() depends on the thread.
  Options options;
  options.stop = operation_stop();
  options.progress = progress;
  options.telemetry = progress.activity_callback();
  return options;
}

// A version's catalogue copy in an owner-only temporary folder, removed with the last holder, so
// no outcome (answered, refused, failed, or a result dropped by a closing page) leaves it behind.
class CatalogueCopy {
 public:
  CatalogueCopy() {
    // mkdtemp needs the six trailing X characters and overwrites them in place, so the pattern is
    // a writable string that holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / (std::string(CATALOGUE_RESTORE_PREFIX) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw_os_error(errno, pattern);
    folder_ = pattern;
  }
  // Uses the overload that reports through an error code, since an exception must not leave a
  // destructor; a folder that cannot be removed is left without a message.
  ~CatalogueCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A second object with the same folder would delete it under the first one, so the folder is
  // shared through a shared_ptr instead.
  CatalogueCopy(const CatalogueCopy&) = delete;
  CatalogueCopy& operator=(const CatalogueCopy&) = delete;

  // Only a path: the file does not exist until copy_catalogue has filled it.
  fs::path file() const { return folder_ / backup_repository::CATALOGUE; }

 private:
  fs::path folder_;
};

// The copy of the catalogue the version at `inventory` holds, checked against its digest and as a
// catalogue before anyone is asked about it.
std::shared_ptr<CatalogueCopy> copy_catalogue(const fs::path& root, const std::string& inventory) {
  // Runs on a worker. The inventory entry must be an object with a text "path"; a missing or
  // differently shaped entry ends the flow with a ValueError whose text is already translated.
  const Json record = backup_repository::read_inventory(root, inventory);
  const auto found = record.find("catalogue");
  if (found == record.end() || !found->is_object() || !found->contains("path") || !(*found)["path"].is_string()) {
    throw ValueError(tr_page("This backup contains no catalogue copy.").toStdString());
  }
  // The path is data from the inventory, so it is resolved against the root through _inside rather
  // than simply joined to it.
  const fs::path source = backup_repository::_inside(root, (*found)["path"].get<std::string>());
  const std::string digest = found->contains("digest") && (*found)["digest"].is_string()
                                 ? (*found)["digest"].get<std::string>()
                                 : std::string();
  // Created before the copying starts, so that an exception from the copy or the validation drops
  // the last holder and removes the folder with whatever was written to it.
  auto copy = std::make_shared<CatalogueCopy>();
  backup_run::_copy(source, copy->file(), digest, operation_stop());
  db::snapshots::validate_database(copy->file());
  return copy;
}

// A timestamp that cannot be parsed yields the current time, so the snapshot built from it still
// carries a time.
int64_t epoch_us(const std::string& stamp) {
  const auto parsed = parse_iso(stamp);
  return parsed ? parsed->epoch_us : clock::now_us();
}

}  // namespace

// The codes are compared as whole messages, so a code with extra text around it does not match and
// is returned as it came.
QString retry_refusal_text(const QString& message) {
  if (message == QLatin1String(backup_jobs::RETRY_UNAVAILABLE))
    return tr_page("Only failed or stopped backup runs can be retried.");
  if (message == QLatin1String(backup_jobs::RETRY_JOB_REMOVED))
    return tr_page("Restore the deleted backup plan before retrying this run.");
  if (message == QLatin1String(backup_jobs::RETRY_SETTINGS_CHANGED))
    return tr_page("The backup plan has changed. Start a new backup from the plan instead.");
  return message;
}

QString backup_failure_text(const QString& error) {
  // This code may stand anywhere in the error, while the timeout below must be its prefix. It is
  // tested first and therefore wins when both apply. The recorded error stays below the added
  // sentence, after a blank line.
  if (error.contains(QLatin1String("backup_destination_changed"))) {
    return tr_page("The destination identity changed. Review its binding before backing up.") +
           QStringLiteral("\n\n") + error;
  }
  if (error.startsWith(QLatin1String("FileAccessTimeout:"))) {
    return tr_page("The backup stopped because a file access did not respond. Check the source drive and backup "
                   "destination before retrying.") +
           QStringLiteral("\n\n") + error;
  }
  return error;
}

std::unique_ptr<QMessageBox> recovery_complete_box(QWidget* parent, int64_t copied, int64_t reused) {
  // The two counts are translated on their own because each needs its own plural form, then put
  // into the outer sentence. With 12 and 3 the untranslated text begins "12 files recovered and
  // verified; 3 existing files verified."
  const QString text =
      tr_page("{copied}; {reused}. Import the recovery folder to catalogue them.")
          .replace(QStringLiteral("{copied}"),
                   QCoreApplication::translate("BackupManagerPage", "%n files recovered and verified", nullptr,
                                               static_cast<int>(copied)))
          .replace(QStringLiteral("{reused}"),
                   QCoreApplication::translate("BackupManagerPage", "%n existing files verified", nullptr,
                                               static_cast<int>(reused)));
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information, tr_page("Recovery complete"), text,
                                           QMessageBox::Ok, parent);
  // Without this Qt guesses the format and could read the text as markup.
  box->setTextFormat(Qt::PlainText);
  return box;
}

std::unique_ptr<QMessageBox> catalogue_question(QWidget* parent, const std::string& started_at) {
  // Builds the box without showing it; the caller runs it and goes on only for the Yes button.
  // Escape counts as Cancel.
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Question, tr_page("Restore this catalogue?"),
      filled(tr_page("Replace the current catalogue with the copy from {date}? The current database is kept as a "
                     "recovery file. Image files are unchanged. CORVANE will restart."),
             "date", text_of(quantities::local_time(started_at))),
      QMessageBox::Yes | QMessageBox::Cancel, parent);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(
      tr_page("The restored catalogue forgets what was recorded after this copy was made: the recovery history, "
              "recovery-test reports and integrity-check results. Backup versions are brought in line with what "
              "their destinations hold."));
  // Pressing Enter without reading must not replace the catalogue.
  box->setDefaultButton(QMessageBox::Cancel);
  return box;
}

BackupFlows::BackupFlows(BackupManagerPage* page)
    : QObject(page),
      page_(page),
      opener_([](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }) {
  // The page owns this object as its QObject parent, so the action connected here does not outlive
  // its handler.
  page->open_existing->setVisible(true);
  connect(page->open_existing, &QAction::triggered, this, &BackupFlows::open_existing);
}

// Searches only the workspace the page has loaded. It returns a copy, which stays valid when the
// page rereads its workspace; the callers give up silently when the id is not found.
std::optional<backup_workspace::Run> BackupFlows::version(const QString& run_id) const {
  for (const backup_workspace::Run& run : page_->workspace().runs) {
    if (run.id == run_id.toStdString()) return run;
  }
  return std::nullopt;
}

// Looks in the loaded workspace first and asks the database only when the id is not there. An id
// unknown to both does nothing.
void BackupFlows::plan_job(const QString& job_id) {
  if (!page_ || page_->closing()) return;
  const std::string id = job_id.toStdString();
  for (const backup_jobs::Job& job : page_->workspace().jobs) {
    if (job.id == id) return plan(job);
  }
  // A job saved a moment ago is not in the shown snapshot yet.
  const auto saved = db::session_scope([](db::Session& db) { return backup_jobs::jobs(db); });
  for (const backup_jobs::Job& job : saved) {
    if (job.id == id) return plan(job);
  }
}

// Both branches end in review(). retry_of plays no part in building the preview; it is only
// carried along so that the later run can be linked to the one it retries. verify_existing is set
// when review() asks for a second, more thorough preview.
void BackupFlows::plan(const backup_jobs::Job& job, const std::optional<std::string>& retry_of, bool verify_existing) {
  if (!page_ || page_->closing()) return;
  if (page_->runtime()) {
    backup_tasks::Request request{.action = "preview", .root = job.root, .name = job.name, .job_id = job.id,
                                  .plan = job, .verify_existing = verify_existing};
    // The callback runs after this method has returned, so it holds its own copy of retry_of. A
    // value that is not a backup plan is ignored.
    page_->submit_request(request, [this, retry_of](const std::any& value) {
      if (const auto* plan = std::any_cast<backup_plan::Plan>(&value)) review(*plan, retry_of);
    });
    return;
  }
  page_->start(
      tr_page("Checking files and existing copies…"),
      [job, verify_existing](WorkerProgress& progress) {
        // Runs on the worker with a copy of the job, as the caller's reference may be gone by
        // then.
        auto options = reporting<backup_plan::PlanOptions>(progress);
        options.reuse_catalogue_hashes = true;
        options.verify_existing = verify_existing;
        options.skip_unavailable = true;
        return std::any(backup_plan::build_plan(job, options));
      },
      [this, retry_of](const std::any& result) {
        if (const auto* plan = std::any_cast<backup_plan::Plan>(&result)) review(*plan, retry_of);
      },
      true, filled(tr_page("Backup preview: {job}"), "job", text_of(job.name)), true);
}

void BackupFlows::review(const backup_plan::Plan& plan, const std::optional<std::string>& retry_of) {
  if (!page_ || page_->closing()) return;
  ReviewDialog dialog(plan, page_);
  if (retry_of) dialog.mark_retry();
  if (kit::exec_dialog(dialog) != QDialog::Accepted) {
    // Not accepting has two meanings. If the dialog asks for a reread, a new preview is built with
    // verify_existing on and the same retry_of, and it comes back here; otherwise the flow ends
    // with a refresh. The method is called through this because the parameter hides its name.
    if (dialog.reread()) return this->plan(plan.job, retry_of, true);
    page_->read_workspace(true);
    return;
  }
  // The plan the dialog hands back is what runs, not the one passed in. It is copied because the
  // dialog is destroyed on return while the backup still needs it.
  const backup_plan::Plan reviewed = std::get<backup_plan::Plan>(dialog.reviewed_plan());
  if (page_->runtime()) {
    page_->submit_request({.action = "create", .root = reviewed.job.root, .name = reviewed.job.name,
                           .job_id = reviewed.job.id, .plan = reviewed, .retry_of = retry_of});
    return;
  }
  page_->start(
      tr_page("Writing a verified backup…"),
      [reviewed, retry_of](WorkerProgress& progress) {
        auto options = reporting<backup_run::RunOptions>(progress);
        options.retry_of = retry_of;
        // Has to come before execute writes to the same root, and gets the same stop event as the
        // run itself.
        backup_leftovers::settle(reviewed.job.root, options.stop);
        return std::any(backup_run::execute(reviewed, options));
      },
      [this](const std::any& result) {
        // A run id does not mean success; backup_done reads the outcome from the database.
        if (const auto* run_id = std::any_cast<std::string>(&result)) backup_done(*run_id);
      },
      true, filled(tr_page("Backup: {job}"), "job", text_of(reviewed.job.name)));
}

// Turns the stored status into feedback: "failed" with a recorded error ends in an error message,
// "stopped" in a status line, and "complete" or "incomplete" makes the refresh check files. A
// missing row just refreshes the page.
void BackupFlows::backup_done(const std::string& run_id) {
  const auto row = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{run_id}); });
  QString error;
  bool check_files = false;
  if (row) {
    if (row->status == "failed" && row->error) error = text_of(*row->error);
    check_files = row->status == "complete" || row->status == "incomplete";
    if (row->status == "stopped") {
      page_->status->setText(tr_page("Stopped safely. Verified files remain available for the next run."));
    }
  }
  page_->tabs->setCurrentIndex(2);
  page_->read_workspace(check_files);
  emit page_->changed();
  // The error is reported last, when the page has already switched tabs and asked for the new
  // state.
  if (error.isEmpty()) return;
  page_->error(backup_failure_text(error));
}

// retry_job signals a refusal by a ValueError whose message is a code, which is put into words
// here. An allowed retry goes through the normal preview and review, so nothing is copied on the
// strength of the old plan.
void BackupFlows::retry(const QString& run_id) {
  if (!page_ || page_->closing()) return;
  std::optional<backup_jobs::Job> job;
  try {
    job = db::session_scope([&](db::Session& db) { return backup_jobs::retry_job(db, run_id.toStdString()); });
  } catch (const ValueError& refusal) {
    page_->error(retry_refusal_text(text_of(refusal.message())));
    return;
  }
  plan(*job, run_id.toStdString());
}

void BackupFlows::verify(const QString& run_id) {
  if (!page_ || page_->closing()) return;
  const auto run = version(run_id);
  if (!run) return;
  if (page_->runtime()) {
    // A version without a job sends an empty job id.
    page_->submit_request({.action = "check", .root = run->root, .name = run->name, .job_id = run->job_id.value_or(""),
                           .run_id = run->id, .inventory = run->inventory});
    return;
  }
  page_->start(
      tr_page("Checking backup integrity…"),
      [root = run->root, inventory = run->inventory](WorkerProgress& progress) {
        // The worker uses its own copies of root and inventory, so it does not reach into the
        // page's workspace from another thread.
        auto options = reporting<backup_verify::VerifyOptions>(progress);
        backup_leftovers::settle(root, options.stop);
        return std::any(backup_verify::verify(root, inventory, options));
      },
      [this](const std::any& result) {
        const auto* problems = std::any_cast<std::vector<std::string>>(&result);
        if (problems && !problems->empty()) {
          QStringList lines;
          for (const std::string& problem : *problems) lines << text_of(problem);
          page_->error(lines.join(QLatin1Char('\n')));
        } else {
          page_->status->setText(tr_page("All backup checksums verified."));
        }
        // Runs after either message, so the page is refreshed whether or not problems were found.
        mutation_done();
      },
      true, filled(tr_page("Integrity check: {name}"), "name", text_of(run->name)));
}

// Chains two background steps with a dialog between them: read the inventory, choose files and
// folder, then plan the recovery. These steps run as page operations even with a runtime; that
// choice is made only in review_recovery().
void BackupFlows::restore(const QString& run_id) {
  if (!page_ || page_->closing()) return;
  const auto run = version(run_id);
  if (!run) return;
  page_->start(
      tr_page("Opening backup inventory…"),
      [root = run->root, inventory = run->inventory](WorkerProgress&) {
        return std::any(backup_repository::read_inventory(root, inventory));
      },
      [this, run = *run](const std::any& result) {
        const auto* inventory = std::any_cast<Json>(&result);
        // Time has passed since the flow began, so the page is tested again before it becomes the
        // parent of a dialog.
        if (!inventory || !page_ || page_->closing()) return;
        RecoveryDialog dialog(run, *inventory, page_);
        if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
        // Folder and selection are copied out now because the dialog is gone when the planning
        // worker runs. Surrounding blanks are cut: " /data/out " becomes "/data/out".
        const fs::path target = dialog.folder_text().trimmed().toStdString();
        const std::set<std::string> selected = dialog.selected();
        const QString subject = filled(tr_page("Recovery from {name}"), "name", text_of(run.name));
        page_->start(
            tr_page("Checking the recovery destination…"),
            [run, target, selected](WorkerProgress& progress) {
              // Filled by hand rather than through reporting(), since this step passes on only the
              // stop event and the telemetry, not the progress.
              backup_recovery::PlanOptions options;
              options.selected = selected;
              options.stop = operation_stop();
              options.telemetry = progress.activity_callback();
              options.verify_sources = false;
              return std::any(backup_recovery::recovery_plan(run.root, run.inventory, target, options));
            },
            [this](const std::any& planned) {
              if (const auto* plan = std::any_cast<backup_recovery::RecoveryPlan>(&planned)) review_recovery(*plan);
            },
            true, subject, true);
      });
}

// The last point at which the person can turn back: nothing is recovered before this dialog is
// accepted. With a runtime the reviewed plan travels inside the request, with an empty run id when
// the plan names no backup.
void BackupFlows::review_recovery(const backup_recovery::RecoveryPlan& plan) {
  if (!page_ || page_->closing()) return;
  ReviewDialog dialog(plan, page_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const auto reviewed = std::get<backup_recovery::RecoveryPlan>(dialog.reviewed_plan());
  if (page_->runtime()) {
    page_->submit_request({.action = "recovery", .root = reviewed.source_root, .name = reviewed.name,
                           .run_id = reviewed.backup_id.value_or(""), .plan = reviewed});
    return;
  }
  // A plan without a name is titled by the last part of its root, so "/data/rescue" shows as
  // "rescue".
  const std::string name = !reviewed.name.empty() ? reviewed.name : reviewed.root.filename().string();
  page_->start(
      tr_page("Recovering and verifying files…"),
      [reviewed](WorkerProgress& progress) {
        auto options = reporting<backup_recovery::RecoverOptions>(progress);
        // Works on the repository the files are read from, not on the folder they are recovered
        // into.
        backup_leftovers::settle(reviewed.source_root, options.stop);
        return std::any(backup_recovery::recover(reviewed, options).run());
      },
      [this](const std::any& result) {
        if (const auto* journal = std::any_cast<Json>(&result)) recovered(*journal);
      },
      true, filled(tr_page("Recovery from {name}"), "name", text_of(name)));
}

void BackupFlows::recovered(const Json& journal) {
  // Reads a count from the journal and takes 0 when the key is missing or not an integer, so
  // {"copied_files": 12} reports 12 copied and 0 reused.
  const auto number = [&](const char* key) {
    return journal.contains(key) && journal[key].is_number_integer() ? journal[key].get<int64_t>() : int64_t{0};
  };
  // Opened before the message box, which would otherwise hold the folder back until it is
  // answered.
  if (journal.contains("root") && journal["root"].is_string()) opener_(text_of(journal["root"].get<std::string>()));
  const std::unique_ptr<QMessageBox> box =
      recovery_complete_box(page_, number("copied_files"), number("reused_files"));
  kit::exec_message_box(*box);
  // The box ran its own event loop, in which the page may have been destroyed.
  if (!page_) return;
  page_->read_workspace(false);
  emit page_->changed();
}

// The copy is made and validated on the worker before the question appears, so the person is not
// asked about a catalogue that turns out to be unusable.
void BackupFlows::catalogue(const QString& run_id) {
  if (!page_ || page_->closing()) return;
  const auto run = version(run_id);
  if (!run) return;
  page_->start(
      tr_page("Checking the catalogue copy…"),
      [root = run->root, inventory = run->inventory](WorkerProgress&) {
        return std::any(copy_catalogue(root, inventory));
      },
      [this, run = *run](const std::any& result) {
        const auto* copy = std::any_cast<std::shared_ptr<CatalogueCopy>>(&result);
        if (!copy || !*copy || !page_ || page_->closing()) return;
        // Held until the end of this handler, whatever the answer or the outcome.
        const std::shared_ptr<CatalogueCopy> held = *copy;
        replace_catalogue(run, held->file());
      });
}

// The order matters: ask, test the dispatcher lock, shut the window down, replace the catalogue,
// then request the restart. Up to the shut-down each early return leaves the window working; after
// it the only way on is the restart.
void BackupFlows::replace_catalogue(const backup_workspace::Run& run, const fs::path& copy) {
  const std::unique_ptr<QMessageBox> question = catalogue_question(page_, run.started_at);
  if (kit::exec_message_box(*question) != question->button(QMessageBox::Yes)) return;
  try {
    // Only a probe: a dispatch pass holding it would write to the catalogue being replaced.
    db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER).release();
  } catch (const db::BackupBusy&) {
    // The lock is taken by someone else, so scheduled work may be running. Nothing has been shut
    // down yet and the person can try again later.
    page_->error(tr_page("Stop scheduled operations before restoring the catalogue."));
    return;
  }
  // This object is a child of the page and could vanish with it during the shut-down, so the page
  // is watched through a local pointer and no member is used afterwards.
  QPointer<BackupManagerPage> page = page_;
  shut_window_down();
  // Describes the temporary file as a routine snapshot, so that the version's copy goes through
  // restore_catalogue like one.
  db::snapshots::Snapshot snapshot;
  snapshot.path = copy;
  snapshot.kind = db::snapshots::ROUTINE;
  snapshot.taken_at_us = epoch_us(run.started_at);
  snapshot.size_bytes = static_cast<int64_t>(fs::file_size(copy));
  // The failure is kept as text instead of being shown in the handlers, because the database is
  // initialised again first.
  std::optional<QString> failure;
  try {
    db::restore_catalogue(snapshot);
  } catch (const Error& error) {
    failure = text_of(error.message());
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (failure) {
    db::init();
    // The page is closed by now; this error is still the person's to read before the restart.
    kit::show_message(page, QMessageBox::Warning, tr_page("Backup manager"), *failure);
  }
  // Requested after success and failure alike, since the window has already been shut down.
  if (page) emit page->restart_requested();
}

void BackupFlows::shut_window_down() {
  // A function that was set replaces the default entirely. By default only a MainWindow is shut
  // down; under another kind of top-level window this does nothing.
  if (window_shutdown_) return window_shutdown_();
  if (auto* main = qobject_cast<window::MainWindow*>(page_->window())) main->shutdown();
}

// Unlike the flows above, this one also refuses while an operation is running, before the folder
// chooser opens. An empty folder means the choice was cancelled. What discover returns is not
// used; the page rereads its workspace instead.
void BackupFlows::open_existing() {
  if (!page_ || page_->closing() || page_->operation_running()) return;
  const QString folder = kit::choose_folder(page_, tr_page("Open existing backup"), QString());
  if (folder.isEmpty()) return;
  page_->start(
      tr_page("Reading portable backup inventories…"),
      [root = folder.toStdString()](WorkerProgress&) { return std::any(backup_repository::discover(root)); },
      [this](const std::any&) { mutation_done(); });
}

// The common ending of the integrity check and the import: tells listeners first, then has the
// page reread its workspace.
void BackupFlows::mutation_done() {
  if (!page_) return;
  emit page_->changed();
  page_->read_workspace(true);
}

}  // namespace corvane::ui::backup
