/*
 * Assembles the backup page and runs its long work. Work takes one of two paths: start() runs a
 * function on a worker thread owned by the page, while submit_request() hands a request to the
 * task runtime and follows its signals. Both feed the same panel, monitor and progress bar. Tabs
 * and flows are separate objects that share the page's snapshot_, and connect_flows() joins their
 * requests. A finished worker is torn down before its result is delivered, while results of
 * runtime tasks wait in a queue for review. Once closing_ is set, late answers are dropped.
 */
#include "ui/backup/manager_page.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "db/session.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_text.hpp"
#include "platform/paths.hpp"
#include "ui/backup/maintenance/maintenance_flows.hpp"
#include "ui/backup/overview/coverage_view.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/repository/flows.hpp"
#include "ui/backup/repository/jobs_tab.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/backup/task_service.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/text.hpp"
#include "ui/tasks/task_availability.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::backup {

namespace {

// Texts marked with QT_TRANSLATE_NOOP in this file use the same context and are translated here
// when they are shown.
QString tr_page(const char* text) { return QCoreApplication::translate("BackupManagerPage", text); }

QString text_of(const std::string& text) { return QString::fromStdString(text); }

QLabel* label(const QString& text, const QString& role, const QString& tone = {}) {
  return kit::label(text, role, tone);
}

// A tab page: an optional caption over the body the page refills on every rebuild.
QVBoxLayout* tab_page(kit::PageTabs* tabs, const QString& title, const QString& caption) {
  auto* page = new QWidget;
  page->setProperty("component", "backup-tab-page");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 16, 0, 0);
  layout->setSpacing(12);
  if (!caption.isEmpty()) layout->addWidget(label(caption, QStringLiteral("muted")));
  // The returned layout is nested inside the page's own, so its owner can empty and refill it
  // without touching the caption above or the stretch below. The stretch keeps a short body at the
  // top.
  auto* body = new QVBoxLayout;
  body->setSpacing(12);
  layout->addLayout(body);
  layout->addStretch(1);
  tabs->addTab(page, title);
  return body;
}

struct Refusal {
  // Compared with the whole message, so a code with any text around it is not recognised.
  const char* code;
  // The untranslated source text. refusal_text() translates it at the time of the error.
  const char* text;
};

// Codes the backup engine raises as a message of their own, and what a person reads for them.
constexpr Refusal REFUSALS[] = {
    {"the backup job changed since the preview",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "The backup settings changed after the preview. Review the job and start again.")},
    {"backup_cleanup_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage", "The backup repository changed after the preview. Review storage again.")},
    {"backup_scratch_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "The leftover fragments changed after the review. Nothing more was deleted; review them again.")},
    {"backup_scratch_unsafe",
     QT_TRANSLATE_NOOP("BackupManagerPage", "A file was refused because it is not a leftover copy fragment.")},
    {"backup_scratch_no_repository",
     QT_TRANSLATE_NOOP("BackupManagerPage", "This folder does not contain a CORVANE backup repository.")},
    {"backup_scratch_nothing", QT_TRANSLATE_NOOP("BackupManagerPage", "There are no leftover fragments to delete.")},
    {"backup_cleanup_selection",
     QT_TRANSLATE_NOOP("BackupManagerPage", "Select trash versions before confirming permanent deletion.")},
    {"backup_cleanup_running",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "A stopped or interrupted backup on this destination has not yet recorded its final inventory "
                       "there, so cleanup cannot rule out references that were never published. Choose Finish "
                       "interrupted versions… to record its outcome, then review storage again.")},
    {"backup_settle_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "The interrupted versions changed after the review. Nothing more was written; review them "
                       "again.")},
    {"backup_settle_unsafe",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "An inventory or file journal on this destination is not in the form CORVANE writes. Nothing "
                       "was changed.")},
    {"backup_settle_no_repository",
     QT_TRANSLATE_NOOP("BackupManagerPage", "This folder does not contain a CORVANE backup repository.")},
    {"backup_settle_nothing", QT_TRANSLATE_NOOP("BackupManagerPage", "There are no interrupted versions to finish.")},
    {"backup_cleanup_unsafe",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "Cleanup was blocked because the repository contains unknown, missing or linked files. No "
                       "unreviewed files will be deleted.")},
    {"backup_version_protected",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "This version is protected. Remove its protection explicitly before deleting it.")},
    {"backup_retention_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "The job, retention rules or backup versions changed. Refresh and review cleanup again.")},
    {"backup_retention_disabled",
     QT_TRANSLATE_NOOP("BackupManagerPage",
                       "Enable retention rules for an active backup job before reviewing cleanup.")},
    {"backup_retention_selection",
     QT_TRANSLATE_NOOP("BackupManagerPage", "Select at least one eligible version in the cleanup preview.")},
    {"backup_destination_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage", "The destination identity changed. Review its binding before backing up.")},
    {"backup_destination_preview_changed",
     QT_TRANSLATE_NOOP("BackupManagerPage", "The destination changed after the preview. Review it again.")},
    {"test_requires_complete_backup",
     QT_TRANSLATE_NOOP("BackupManagerPage", "Recovery tests require a complete backup version.")},
};

// Must stay equal to its entry in REFUSALS: error() looks for this code to offer the way to finish
// interrupted versions.
constexpr const char* CLEANUP_RUNNING = "backup_cleanup_running";

// Gives each page its own number, starting with 1. The number is part of the keys for runtime
// reads, so two pages on one runtime can tell their answers apart.
std::atomic<uint64_t> page_numbers{0};

}  // namespace

// Returns nothing for an unknown message. error() then shows the message as it came, so an
// ordinary error text still reaches the person.
std::optional<QString> refusal_text(const QString& message) {
  for (const Refusal& refusal : REFUSALS) {
    if (message == QLatin1String(refusal.code)) return tr_page(refusal.text);
  }
  return std::nullopt;
}

// Builds the widgets from top to bottom and the tabs and flows along the way. The helpers receive
// the page itself, so the widgets and layouts they work on have to exist before them. No workspace
// read is started here.
BackupManagerPage::BackupManagerPage(QWidget* parent)
    : PageOf<BackupManagerPage>(parent),
      work_(new kit::WorkReporter(this)),
      number_(QString::number(++page_numbers)),
      submitter_([](task_controller::TaskController& runtime, const backup_tasks::Request& request) {
        return submit(runtime, request);
      }),
      opener_([](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 24);
  outer->setSpacing(16);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  heading->addWidget(new kit::PageHeader(tr_page("Backup manager"),
                                         tr_page("Know what is protected. Recover what matters."), this,
                                         tr_page("Data management")),
                     1);
  refresh = new QPushButton(tr_page("Refresh"), this);
  explain(refresh, tr_page("Reloads all jobs and backup versions and checks that the source and destination drives "
                            "can be reached. Changes nothing."));
  new_job = new QPushButton(tr_page("New backup job"), this);
  new_job->setProperty("component", "primary-action");
  explain(new_job, tr_page("Defines what is backed up and where. Nothing is copied until you review the file list "
                            "and start the backup."));
  // The job editor brings this button to life.
  new_job->hide();
  more = new kit::MoreButton(QString(), this);
  open_existing = more->add(tr_page("Open existing backup…"), {},
                            tr_page("Reads the version inventories already on a backup drive or share and lists them "
                                    "here. Reads only; nothing on the drive is changed."));
  // As the button above: shown once its flow is there.
  open_existing->setVisible(false);
  database_copies = more->add(
      tr_page("Database copies…"), [this] { emit database_copies_requested(); },
      tr_page("Shows the automatic safety copies of the CORVANE database in your profile and lets you make or "
              "restore one."));
  more->separator();
  open_logs = more->add(
      tr_page("Open log folder"), [this] { open_log_folder(); },
      tr_page("Opens the folder with CORVANE's diagnostic log. Every backup operation, error and interrupted run is "
              "recorded there under the name corvane.backup."));
  for (QWidget* control : std::initializer_list<QWidget*>{refresh, new_job, more})
    heading->addWidget(control, 0, Qt::AlignTop);
  outer->addLayout(heading);
  // Passes true, so a refresh by hand asks for the drives to be checked as well.
  connect(refresh, &QPushButton::clicked, this, [this] { read_workspace(true); });

  scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);

  // The hero: copy evidence at a glance.
  hero = new kit::Card(QStringLiteral("true"), content, 24, 16);
  hero->setProperty("component", "backup-hero");
  hero->setToolTip(kit::plain_tooltip(tr_page(
      "A raw file counts as copied when a file with the same checksum was seen on another storage location or in a "
      "verified backup version.")));
  auto* hero_row = new QHBoxLayout;
  hero_row->setSpacing(24);
  ring = new kit::CoverageRing(hero);
  hero_row->addWidget(ring, 0, Qt::AlignTop);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(12);
  facts->addWidget(label(tr_page("YOUR ARCHIVE"), QStringLiteral("eyebrow")));
  headline = label(tr_page("Start with a second copy"), QStringLiteral("title"));
  facts->addWidget(headline);
  detail = label(QString(), QStringLiteral("muted"));
  facts->addWidget(detail);
  auto* legend = new QHBoxLayout;
  legend->setSpacing(16);
  const std::pair<const char*, const char*> legend_items[] = {
      {QT_TRANSLATE_NOOP("BackupManagerPage", "Another volume"), "good"},
      {QT_TRANSLATE_NOOP("BackupManagerPage", "Same volume"), "accent"},
      {QT_TRANSLATE_NOOP("BackupManagerPage", "Without usable copy evidence"), "warning"}};
  for (const auto& [text, tone] : legend_items) {
    QLabel* caption = label(QStringLiteral("●  ") + tr_page(text), QStringLiteral("caption"), QLatin1String(tone));
    caption->setWordWrap(false);
    legend->addWidget(caption);
  }
  legend->addStretch(1);
  facts->addLayout(legend);
  auto* figures = new QHBoxLayout;
  // The order fixes the meaning of metrics: index 0 is the number of raw files, 1 those with copy
  // evidence and 2 those without. Each starts as a dash until figures are known.
  for (const char* eyebrow : {QT_TRANSLATE_NOOP("BackupManagerPage", "RAW FILES"),
                              QT_TRANSLATE_NOOP("BackupManagerPage", "WITH COPY EVIDENCE"),
                              QT_TRANSLATE_NOOP("BackupManagerPage", "WITHOUT COPY EVIDENCE")}) {
    auto* figure = new QVBoxLayout;
    figure->setSpacing(4);
    QLabel* value = label(QStringLiteral("—"), QStringLiteral("display"));
    figure->addWidget(value);
    figure->addWidget(label(tr_page(eyebrow), QStringLiteral("eyebrow")));
    figures->addLayout(figure, 1);
    metrics.push_back(value);
  }
  facts->addLayout(figures);
  hero_row->addLayout(facts, 1);
  hero->body->addLayout(hero_row);
  column->addWidget(hero);

  // The operation panel: what runs now, and the way to stop it.
  panel = new kit::Card(QStringLiteral("quiet"), content);
  auto* panel_row = new QHBoxLayout;
  auto* panel_text = new QVBoxLayout;
  panel_title = label(QString(), QStringLiteral("strong"));
  panel_title->hide();
  status = label(QString(), QStringLiteral("body"));
  panel_text->addWidget(panel_title);
  panel_text->addWidget(status);
  panel_row->addLayout(panel_text, 1);
  review = new QPushButton(tr_page("Review backup preview…"), panel);
  review->hide();
  stop = new QPushButton(tr_page("Stop safely"), panel);
  explain(stop, tr_page("Finishes the file in progress, keeps everything verified so far and stops. A later run "
                         "reuses the files that are already complete."));
  panel_row->addWidget(review, 0, Qt::AlignTop);
  panel_row->addWidget(stop, 0, Qt::AlignTop);
  panel->body->addLayout(panel_row);
  progress = new QProgressBar(panel);
  progress->setProperty("component", "backup-progress");
  // Thousandths instead of percent, so the bar still moves during large backups. on_activity() and
  // on_progress() compute their values on this scale.
  progress->setRange(0, 1000);
  progress->setValue(0);
  panel->add(progress);
  monitor = panel->add(new SessionMonitor(panel, true));
  panel->hide();
  column->addWidget(panel);
  connect(review, &QPushButton::clicked, this, &BackupManagerPage::review_next);
  connect(stop, &QPushButton::clicked, this, &BackupManagerPage::cancel_work);

  // Warnings of the jobs, filled by the health read.
  warnings = new kit::Card(QStringLiteral("quiet"), content, 16, 8);
  auto* warnings_row = new QHBoxLayout;
  warnings_text = label(QString(), QStringLiteral("body"), QStringLiteral("warning"));
  warnings_row->addWidget(warnings_text, 1);
  show_jobs = new QPushButton(tr_page("Show backup jobs"), warnings);
  explain(show_jobs, tr_page("Opens the backup jobs, where each job shows its problem and the next step."));
  warnings_row->addWidget(show_jobs, 0, Qt::AlignTop);
  warnings->body->addLayout(warnings_row);
  warnings->hide();
  column->addWidget(warnings);

  tabs = new kit::PageTabs(content);
  tabs->setProperty("component", "backup-tabs");
  tabs->tabBar()->setProperty("component", "backup-tabbar");
  // Has to be the first tab added: the "Show backup jobs" button selects index 0.
  jobs_body = tab_page(tabs, tr_page("Backup jobs"),
                       tr_page("A backup job saves what is copied and where. Each run creates a backup version that "
                               "you can recover files from."));
  coverage_body = tab_page(tabs, tr_page("Project coverage"), {});
  versions_body = tab_page(tabs, tr_page("Backup versions"), {});
  // Added as a page of its own instead of through tab_page(), so it has no body layout for the
  // page to refill.
  history = new RecoveryHistoryPanel;
  history->setProperty("component", "backup-tab-page");
  tabs->addTab(history, tr_page("Recoveries and tests"));
  // Backup versions tab: its cards and version flows.
  versions = new VersionsTab(this);
  column->addWidget(tabs);
  column->addStretch(1);
  connect(show_jobs, &QPushButton::clicked, this, [this] { tabs->setCurrentIndex(0); });
  // Jobs tab: cards, job and schedule flows.
  jobs_tab = new JobsTab(this);

  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // Hero, coverage tab and warnings card.
  coverage_view = new CoverageView(this);

  health_timer = new QTimer(this);
  health_timer->setInterval(HEALTH_INTERVAL_MS);
  connect(health_timer, &QTimer::timeout, this, &BackupManagerPage::refresh_health);
  health_timer->start();

  // Destination maintenance: retention, storage cleanup, fragments, interrupted versions.
  maintenance = new MaintenanceFlows(this);
  // Backup, check, recovery, catalogue restore and "Open existing backup…" flows.
  flows = new BackupFlows(this);
  // Comes last because the connections need the tabs and both flow objects to exist already.
  connect_flows();
}

// What a tab asks for is carried out by the part of the page that owns that work.
void BackupManagerPage::connect_flows() {
  connect(jobs_tab, &JobsTab::start_backup_requested, flows, &BackupFlows::plan_job);
  connect(jobs_tab, &JobsTab::retention_requested, maintenance, &MaintenanceFlows::retention_job);
  connect(jobs_tab, &JobsTab::confirm_destination_requested, versions, &VersionsTab::bind_destination);
  connect(jobs_tab, &JobsTab::report_requested, versions, &VersionsTab::show_report);
  connect(jobs_tab, &JobsTab::test_report_requested, versions, &VersionsTab::show_test_report);
  // A confirmed drive changes what the jobs tab shows of its job, and nothing else.
  connect(versions, &VersionsTab::destination_bound, jobs_tab, [this](const backup_workspace::Snapshot& updated) {
    // Stores the new snapshot before the cards are drawn again, since show_jobs() is given no data
    // of its own.
    snapshot_ = updated;
    jobs_tab->show_jobs();
  });
  connect(versions, &VersionsTab::storage_cleanup_requested, maintenance, &MaintenanceFlows::storage_cleanup);
  connect(versions, &VersionsTab::scratch_cleanup_requested, maintenance, &MaintenanceFlows::scratch_cleanup);
  connect(versions, &VersionsTab::settle_requested, maintenance, &MaintenanceFlows::settle_versions);
  // The versions tab is the context object, so the connection ends with it even though the lambda
  // captures the page.
  connect(maintenance, &MaintenanceFlows::trash_view_requested, versions, [this] { versions->set_trash_view(true); });
  connect(history, &RecoveryHistoryPanel::report_requested, versions, &VersionsTab::show_test_report);
  connect(history, &RecoveryHistoryPanel::folder_requested, versions, &VersionsTab::open_recovery_folder);
  connect(versions, &VersionsTab::recover_requested, flows, &BackupFlows::restore);
  connect(versions, &VersionsTab::check_requested, flows, &BackupFlows::verify);
  connect(versions, &VersionsTab::retry_requested, flows, &BackupFlows::retry);
  connect(versions, &VersionsTab::catalogue_requested, flows, &BackupFlows::catalogue);
}

// A page dropped without the window's shut-down still joins its worker rather than leave it running.
BackupManagerPage::~BackupManagerPage() { shutdown(); }

// runtime_values() compares the whole key with this one to recognise a workspace read made for
// this page.
std::string BackupManagerPage::quiet_key() const { return "backup-page:" + number_.toStdString(); }

// Carries the job id at the end, so the answer itself tells which job's editor to open.
// runtime_values() cuts the id out after the last colon, which requires ids without a colon.
std::string BackupManagerPage::schedule_key(const QString& job_id) const {
  return "backup-schedule-open:" + number_.toStdString() + ":" + job_id.toStdString();
}

// Can be called again: show_task is replaced each time, even with a null or unchanged runtime. A
// different runtime is connected after the old one is disconnected. Without the check for the same
// runtime, a second call would connect the signals twice and handle each event twice.
void BackupManagerPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) {
  show_task_ = show_task;
  if (!runtime || runtime == runtime_) return;
  if (runtime_) disconnect(runtime_, nullptr, this, nullptr);
  runtime_ = runtime;
  connect(runtime, &task_controller::TaskController::changed, this, &BackupManagerPage::runtime_changed);
  connect(runtime, &task_controller::TaskController::value, this, &BackupManagerPage::runtime_value);
  connect(runtime, &task_controller::TaskController::values_loaded, this, &BackupManagerPage::runtime_values);
}

// Does nothing while another operation runs, so a refresh is dropped rather than queued. The
// snapshot is taken on the worker thread, and the callable captures just the flag, not the page.
// The result is applied on the GUI thread once the worker has been torn down.
void BackupManagerPage::read_workspace(bool check_files) {
  if (closing_ || operation_running()) return;
  start(
      tr_page("Reading backup coverage…"),
      [check_files](WorkerProgress&) { return std::any(backup_workspace::snapshot(check_files)); },
      [this](const std::any& result) {
        // The pointer form of any_cast gives null for another type, in which case the current
        // snapshot stays.
        if (const auto* read = std::any_cast<backup_workspace::Snapshot>(&result)) apply(*read);
      });
}

void BackupManagerPage::apply(const backup_workspace::Snapshot& snapshot) {
  // Must come first: the coverage view and the tabs are told to redraw without being handed the
  // snapshot.
  snapshot_ = snapshot;
  // Hero, coverage tab, warnings card and recovery history.
  coverage_view->apply();
  read_history(false);
  // Jobs tab.
  jobs_tab->show_jobs();
  // Backup versions tab.
  versions->show_history();
}

// Just asks for the stored settings. The editor opens later from runtime_values(), when the answer
// with this key arrives. The callable captures the engine and not the page, so it needs no page
// state wherever it runs.
void BackupManagerPage::open_schedule(const QString& job_id) {
  if (!runtime_ || closing_) return;
  runtime_->read_values(schedule_key(job_id), [engine = runtime_->engine()] {
    return std::any(db::session_scope(engine, [](db::Session& session) { return backup_tasks::policies(session); }));
  });
}

// Names the work that counts as a running backup operation: a followed runtime task or a monitored
// worker. An unmonitored worker does not count. The text is whatever the panel says at the moment,
// with a general name if it is empty.
std::optional<QString> BackupManagerPage::running_operation() const {
  if (!task_id_ && !(operation_running() && monitor_work_)) return std::nullopt;
  const QString text = status->text();
  return text.isEmpty() ? tr_page("Backup operation") : text;
}

// Runs once, however often it is called; the destructor calls it too. closing_ is set first so
// that slots reached during the teardown return early. The stop event is set before teardown()
// ends the thread, because the worker has to learn that it should stop before it is waited for.
void BackupManagerPage::shutdown() {
  if (closing_) return;
  closing_ = true;
  health_timer->stop();
  if (stop_) stop_->set();
  stop_metadata();
  teardown();
  for (QTimer* timer : monitor->findChildren<QTimer*>()) timer->stop();
  health_timer->stop();
}

// Returns the task's id, or nothing when there is no runtime or the page is closing. The newest
// submission takes over the panel, while handlers of earlier tasks stay registered under their own
// ids.
std::optional<std::string> BackupManagerPage::submit_request(const backup_tasks::Request& request,
                                                             ResultHandler handler) {
  if (!runtime_ || closing_) return std::nullopt;
  const std::string id = submitter_(*runtime_, request);
  task_id_ = id;
  // Needed before a result arrives: runtime_value() keeps a result just for tasks that have a
  // handler here.
  if (handler) task_callbacks_[id] = std::move(handler);
  panel_title->setText(text_of(request.name));
  panel_title->setVisible(!request.name.empty());
  panel->show();
  stop->show();
  // Replays the current state, since a change signalled before task_id_ was set could not be
  // matched to this page.
  if (const corvane::tasks::Snapshot* task = runtime_->registry().find(id)) runtime_changed(*task);
  return id;
}

// Works in two parts. Any task that ends first gives up its handler and value, even if the panel
// follows another one. The rest concerns the followed task and updates the panel, so an empty
// task_id_ ends the method there.
void BackupManagerPage::runtime_changed(const corvane::tasks::Snapshot& task) {
  using corvane::tasks::State;
  if (closing_) return;
  if (task.terminal()) {
    // Taken out whatever the outcome, so a failed or cancelled task leaves no entry behind. A
    // review is queued just for a success with both a handler and a value, which means the result
    // has to be published before the final state is reported.
    const auto handler = task_callbacks_.extract(task.id);
    const auto value = task_values_.extract(task.id);
    if (task.state == State::SUCCEEDED && handler && value) {
      ready_reviews_.emplace_back(std::move(handler.mapped()), std::move(value.mapped()));
      show_review_button();
    }
  }
  if (task.id != task_id_) return;
  const task_text::TaskText words;
  QString line = text_of(words.state(task.state));
  // A queued task shows what it waits for, one reason to a line. If no reason is known, the plain
  // state name stays.
  if (task.state == State::QUEUED && runtime_) {
    QStringList reasons;
    for (const std::string& reason : words.blocks(runtime_->waiting_reasons(task.id), runtime_->snapshots()))
      reasons << text_of(reason);
    if (!reasons.isEmpty()) line = reasons.join(QLatin1Char('\n'));
  }
  status->setText(line);
  stop->setEnabled(task.state == State::QUEUED || task.state == State::RUNNING);
  if (!task.terminal()) return;
  stop->hide();
  const std::string ended = task.state == State::SUCCEEDED   ? std::string(backup_activity::COMPLETE)
                            : task.state == State::CANCELLED ? std::string(backup_activity::STOPPED)
                                                             : std::string(backup_activity::FAILED);
  monitor->finish(ended);
  // A completed task keeps the bar as its last activity left it. The other endings fill the bar
  // and write the state on it.
  if (ended != backup_activity::COMPLETE) end_progress(ended);
  // Comes after the state name was shown, so a specific error text replaces it.
  if (task.result && task.result->error && !task.result->error->empty()) status->setText(text_of(*task.result->error));
  // Cleared before the metadata refresh and the signal, so code that reacts to them no longer
  // finds this task running.
  task_id_.reset();
  refresh_metadata();
  emit changed();
  // A review opens by itself just while the page is on screen. Otherwise it stays queued behind
  // the review button.
  if (isVisible()) review_next();
}

// Handles two kinds of events. A result is stored until the task ends and a later one replaces it.
// An activity is passed on just for the followed task, so other tasks cannot move this page's bar.
void BackupManagerPage::runtime_value(const std::string& task_id, const std::any& event) {
  if (closing_) return;
  const auto* published = std::any_cast<backup_tasks::Published>(&event);
  if (!published) return;
  if (published->first == "result" && task_callbacks_.contains(task_id)) {
    task_values_[task_id] = published->second;
  } else if (published->first == "activity" && task_id == task_id_) {
    if (const auto* activity = std::any_cast<backup_activity::Activity>(&published->second)) on_activity(*activity);
  }
}

// Receives the answers of keyed reads and sorts them by key. A failed read is dropped without a
// message, so what the page shows stays as it is.
void BackupManagerPage::runtime_values(const std::string& key, const std::any& value, const std::string& error) {
  if (closing_ || !error.empty()) return;
  if (key == quiet_key()) {
    if (const auto* read = std::any_cast<backup_workspace::Snapshot>(&value)) metadata_finished(*read);
    return;
  }
  // The closing colon matters: without it page 1 would also accept keys of page 12, because
  // "backup-schedule-open:1" begins both.
  const std::string prefix = "backup-schedule-open:" + number_.toStdString() + ":";
  if (key.rfind(prefix, 0) != 0) return;
  const auto* found = std::any_cast<std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>>>(&value);
  if (!found) return;
  const std::string job_id = key.substr(key.rfind(':') + 1);
  // If the job is no longer among the stored ones, the loop ends without opening an editor.
  for (const auto& [job, settings] : *found) {
    if (job.id != job_id) continue;
    // Jobs tab: the schedule editor opens with these settings as the previous ones.
    jobs_tab->schedule_job(job, settings);
    return;
  }
}

// Also brings the panel back, since the button sits on it and would stay out of sight in a hidden
// panel.
void BackupManagerPage::show_review_button() {
  review->setVisible(!ready_reviews_.empty());
  if (!ready_reviews_.empty()) panel->show();
}

// Opens one review per call, the oldest first. The entry is moved out and removed before its
// handler runs, so a handler that leads back here, for instance through a dialog's event loop,
// finds the next entry and not the same one again.
void BackupManagerPage::review_next() {
  if (ready_reviews_.empty() || closing_) return;
  auto [handler, value] = std::move(ready_reviews_.front());
  ready_reviews_.pop_front();
  review->setVisible(!ready_reviews_.empty());
  handler(value);
}

// Stops one piece of work, tried in this order: the followed runtime task, an automatic job when
// no worker runs here, then the page's own worker. The last two merely receive a request, so the
// button is disabled and the text says stopping until the work reacts.
void BackupManagerPage::cancel_work() {
  if (task_id_ && runtime_) {
    // The panel follows when the runtime reports the new state.
    runtime_->cancel(*task_id_);
    return;
  }
  if (automatic_job_ && !operation_running()) {
    backup_schedule::request_stop(*automatic_job_);
    stop->setEnabled(false);
    status->setText(tr_page("Stopping safely…"));
    return;
  }
  if (!stop_ || !operation_running()) return;
  stop_->set();
  stop->setEnabled(false);
  status->setText(tr_page("Stopping safely…"));
}

// Runs one function on a worker thread and returns false if another is running or the page is
// closing. The caller's done runs on success and not after a failure or a stop. With monitored
// set, the panel shows the new operation from the start.
bool BackupManagerPage::start(const QString& title, TaskFunction task, Done done, bool monitored,
                              const QString& subject, bool preview) {
  if (operation_running() || closing_) return false;
  // Marks signals that belong to this run. A queued signal from an earlier worker carries a lower
  // number and is ignored.
  ++work_epoch_;
  // The panel no longer follows a runtime task from here on. A handler registered for it stays in
  // task_callbacks_, so its result can still be queued for review.
  task_id_.reset();
  // A new event for each run, shared with the worker. Reusing a set one would stop the next
  // operation at once.
  stop_ = std::make_shared<task_adapters::StopEvent>();
  last_progress_.reset();
  monitor_work_ = monitored;
  preview_ = preview;
  subject_ = subject;
  done_ = std::move(done);
  // True while the monitor still holds figures of an earlier operation. An unmonitored run, such
  // as a plain refresh, then leaves the panel alone instead of wiping those figures.
  const bool telemetry = monitor->activity().has_value();
  if (monitored) {
    monitor->reset();
    monitor->show();
  } else if (!telemetry) {
    monitor->hide();
  }
  if (monitored || !telemetry) {
    panel_title->setText(subject);
    panel_title->setVisible(!subject.isEmpty());
    status->setText(title);
    // An equal minimum and maximum makes the bar show a busy animation until the first figures
    // arrive.
    progress->setRange(0, 0);
    stop->show();
    stop->setEnabled(true);
    panel->show();
  }
  // Without a runtime no action binding exists to disable single buttons, so the tabs are locked
  // as a whole. teardown() unlocks them.
  if (!runtime_) tabs->setEnabled(false);
  set_header_enabled(false);
  emit work_->started(title, 0);

  QThread* thread = workers::create_thread(this, QString::fromLatin1(THREAD_NAME));
  auto* worker = new Worker(std::move(task), stop_);
  // Signals of an operation that was torn down meanwhile (shut-down) find another epoch or no
  // thread, and are dropped.
  const uint64_t epoch = work_epoch_;
  // Connects one worker signal to one page method with the check for epoch and running thread in
  // front. The queued connection moves the call to the GUI thread, where the handlers may change
  // widgets.
  const auto follow = [this, worker, epoch](auto signal, auto handler) {
    connect(
        worker, signal, this,
        [this, epoch, handler](const auto&... arguments) {
          if (epoch == work_epoch_ && operation_running()) (this->*handler)(arguments...);
        },
        Qt::QueuedConnection);
  };
  follow(&Worker::progress, &BackupManagerPage::on_progress);
  follow(&Worker::activity, &BackupManagerPage::on_activity);
  follow(&Worker::stopped, &BackupManagerPage::stopped);
  follow(&Worker::waiting, &BackupManagerPage::io_waiting);
  follow(&Worker::failed, &BackupManagerPage::failed);
  follow(&Worker::access_failed, &BackupManagerPage::failed);
  follow(&Worker::finished, &BackupManagerPage::finished);
  // Set after the connections and before availability_changed, so that whoever reacts to the
  // signal already sees an operation running.
  thread_ = thread;
  emit availability_changed();
  // Last, so no signal of the worker can be sent before its handlers are connected.
  workers::start_worker(thread, worker, &Worker::run);
  return true;
}

// Leaves the menu button and "Open log folder" usable, so the log can be opened while an operation
// runs.
void BackupManagerPage::set_header_enabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{new_job, refresh}) control->setEnabled(enabled);
  for (QAction* action : {open_existing, database_copies}) action->setEnabled(enabled);
}

// Serves both paths: the page's own worker and activity events of the followed runtime task. It
// works out the bar from the totals and the status line from the active step and the current name.
void BackupManagerPage::on_activity(const backup_activity::Activity& activity) {
  monitor->show_activity(activity);
  const backup_activity::Work work = activity.work();
  progress->setRange(0, 1000);
  int value = 0;
  if (activity.state == backup_activity::COMPLETE) {
    value = 1000;
  } else if (work.total > 0) {
    // Held to 990 until the state says complete, so the bar does not look finished while closing
    // steps remain. 1 of 3 gives 333, and 999 of 1000 gives 990 instead of 999. With a total of 0
    // the value stays 0, which also avoids a division by zero.
    value = static_cast<int>(std::min<double>(990.0, std::floor(static_cast<double>(work.done) / work.total * 1000.0)));
  }
  progress->setValue(value);
  // Brings the percentage back after end_progress() wrote a state name on the bar.
  progress->setFormat(QStringLiteral("%p%"));
  // Has to follow the lines above, because it replaces the value and the format they set.
  if (activity.state == backup_activity::FAILED || activity.state == backup_activity::STOPPED) end_progress(activity.state);
  const Texts names = task_names();
  // A step without a known name falls back to the name of the state, so at() is not called with a
  // missing key.
  QString line = !activity.active.empty() && names.contains(activity.active) ? names.at(activity.active)
                                                                              : state_text(activity.state);
  if (!activity.name.empty()) line += QStringLiteral(" · ") + text_of(activity.name);
  status->setText(line);
  // Progress of a runtime task is not reported through work_. start() clears task_id_, so for the
  // page's own worker this condition holds.
  if (!task_id_) {
    emit work_->progress(value, 1000, activity.name.empty() ? line : text_of(activity.name));
  }
}

void BackupManagerPage::end_progress(const std::string& state) {
  // An operation that ended short of its work says so at the end of the bar, instead of
  // standing still at the last share it reached as though it were still going.
  progress->setRange(0, 1000);
  // Full on purpose, even if the work stopped at a third: the text on the bar, not its length,
  // tells how it ended.
  progress->setValue(1000);
  progress->setFormat(state_text(state));
}

// Shows that the work waits for a file. The line shown before is kept at the first wait and not at
// repeated ones, otherwise an older waiting message would be remembered as the original.
void BackupManagerPage::io_waiting(const QString& /*operation*/, const QString& path, double seconds) {
  if (!before_waiting_) before_waiting_ = status->text();
  // The seconds go in before the path, so a path that happens to contain "{seconds}" is left as it
  // is. Fractions are cut off: 5.9 shows as 5.
  waiting_text_ = tr_page("Waiting for file access ({seconds}s): {path}")
                      .replace(QStringLiteral("{seconds}"), QString::number(static_cast<qint64>(seconds)))
                      .replace(QStringLiteral("{path}"), path);
  status->setText(waiting_text_);
  monitor->set_waiting_for_io(true);
}

// Draws simple counts from a worker. Updates that follow too quickly are skipped, except the one
// that reaches the total, so the end is not lost.
void BackupManagerPage::on_progress(qint64 current, qint64 total, const QString& name) {
  const double now = clock::monotonic_seconds();
  if (last_progress_ && now - *last_progress_ < PROGRESS_INTERVAL && current < total) return;
  last_progress_ = now;
  // Once a monitored operation reports activity, on_activity() owns the bar, and both writing to
  // it would make it jump.
  if (monitor->activity() && monitor_work_) return;
  int value = 0;
  // An unknown total shows the busy animation, which also keeps the division below away from zero.
  if (total == 0) {
    progress->setRange(0, 0);
  } else {
    progress->setRange(0, 1000);
    // Rounds down to thousandths, so 1 of 3 becomes 333 and the label, worked out from 33.3, reads
    // 33%.
    value = static_cast<int>(std::floor(static_cast<double>(current) / static_cast<double>(total) * 1000.0));
    progress->setValue(value);
    progress->setFormat(QString::number(static_cast<int64_t>(round_half_even(value / 10.0))) + QLatin1Char('%'));
  }
  status->setText(name.isEmpty() ? tr_page("Finishing…") : name);
  emit work_->progress(value, 1000, name);
}

// Ends the worker and returns the page to its idle state, whether the work finished, failed,
// stopped or was shut down. It clears done_, so a caller that still needs it must take it out
// first.
void BackupManagerPage::teardown() {
  if (thread_) {
    QThread* thread = thread_.get();
    workers::stop_thread(thread_);
    thread->deleteLater();
  }
  thread_.reset();
  done_ = nullptr;
  // Restores the earlier line just if the waiting message is still there. Any newer text is kept.
  if (before_waiting_ && status->text() == waiting_text_) status->setText(*before_waiting_);
  before_waiting_.reset();
  tabs->setEnabled(true);
  set_header_enabled(true);
  stop->hide();
  // Figures of a monitored operation stay readable after its end. A panel without them has nothing
  // left to show.
  if (!monitor->activity()) panel->hide();
  emit availability_changed();
}

void BackupManagerPage::finished(const std::any& result) {
  // Taken out before teardown(), which clears done_.
  Done done = std::move(done_);
  const QString subject = std::exchange(subject_, QString());
  const bool preview = std::exchange(preview_, false);
  // A preview's figures ("Complete", nothing processed yet) belong to its review, not the panel.
  if (preview) monitor->reset();
  teardown();
  if (closing_) return;
  // A preview, or work without a subject, ends with an empty text, so no "Finished" message is
  // reported for it.
  emit work_->finished(subject.isEmpty() || preview
                           ? QString()
                           : tr_page("Finished: {subject}").replace(QStringLiteral("{subject}"), subject));
  // Called last, when no thread is left, so the callback may start the next operation. Before
  // teardown() start() would have refused it.
  if (done) done(result);
}

void BackupManagerPage::failed(const QString& message) {
  // The log receives the raw message, cut to 500 characters, while error() shows a person the
  // translated wording where there is one.
  backup_log::logger().warning("backup manager operation failed: " + message.left(500).toStdString());
  // An unmonitored operation leaves the monitor alone, as its figures may belong to an earlier
  // run.
  if (monitor_work_) {
    monitor->finish(std::string(backup_activity::FAILED));
    end_progress(std::string(backup_activity::FAILED));
  }
  teardown();
  if (closing_) return;
  // The recovery history refreshes here.
  versions->refresh_recovery_history();
  emit work_->finished(tr_page("Backup operation failed."));
  error(message);
}

// Handles a worker that ended at the person's request. This counts as a normal end: the message
// goes to the status line and to work_, and no error box opens.
void BackupManagerPage::stopped() {
  monitor->finish(std::string(backup_activity::STOPPED));
  end_progress(std::string(backup_activity::STOPPED));
  teardown();
  if (closing_) return;
  // The recovery history refreshes here.
  versions->refresh_recovery_history();
  QString message = tr_page("Stopped safely. Verified files remain available for the next run.");
  // The general text promises that verified files remain, which does not fit a cleanup. The tasks
  // in the last activity show which kind of work was stopped and choose the wording.
  if (const auto& last = monitor->activity()) {
    if (last->task("cleanup_delete") || last->task("cleanup_verify")) {
      message = tr_page("Permanent cleanup stopped. Deleted files cannot be restored. Review storage to continue.");
    } else if (last->task("retention_trash")) {
      message = tr_page("Cleanup stopped. Versions already moved remain recoverable in the trash.");
    }
  }
  // Set after teardown(), which could otherwise put an older line back over it.
  status->setText(message);
  emit work_->finished(message);
}

void BackupManagerPage::open_log_folder() { opener_(QString::fromStdString(paths::log_dir().string())); }

// Opens the box without blocking and returns it at once, or null while the page is closing. The
// box deletes itself when closed, so a caller must not keep the pointer beyond that.
QMessageBox* BackupManagerPage::error(const QString& message) {
  if (closing_) return nullptr;
  const QString text = refusal_text(message).value_or(message);
  auto* box = new QMessageBox(QMessageBox::Warning, tr_page("Backup manager"), text, QMessageBox::NoButton, this);
  // The message can contain file names, and plain text keeps characters such as < from being read
  // as markup.
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Compares the raw code and not the translated text. Without a remembered storage root there is
  // nothing to plan for, so the box then has a plain OK button.
  if (message == QLatin1String(CLEANUP_RUNNING) && storage_root_) {
    QPushButton* settle = box->addButton(tr_page("Finish interrupted versions…"), QMessageBox::AcceptRole);
    box->addButton(tr_page("Close"), QMessageBox::RejectRole);
    box->setDefaultButton(settle);
    // Captures its own copy of the root, so a later change of storage_root_ while the box is open
    // does not redirect the action.
    connect(settle, &QPushButton::clicked, this, [this, root = *storage_root_] { maintenance->plan_settle(root, true); });
  } else {
    box->addButton(QMessageBox::Ok);
  }
  box->open();
  return box;
}

void BackupManagerPage::open_task(const QString& task_id) {
  if (show_task_) show_task_(task_id);
}

// Ties a card's buttons to the storage they would use, so they can be blocked while a conflicting
// task runs. A given root decides the claims and the job id is then ignored. Returns null without
// a runtime, so callers have to allow for that.
tasks::TaskAvailability* BackupManagerPage::bind_io_actions(QWidget* card, const std::vector<QObject*>& targets,
                                                            bool unavailable, const std::optional<std::string>& root,
                                                            const std::optional<std::string>& job_id) {
  if (!runtime_) return nullptr;
  std::vector<corvane::tasks::Claim> claims;
  if (root) {
    if (const auto found = snapshot_.resources.find(*root); found != snapshot_.resources.end()) claims = found->second;
  } else if (job_id) {
    if (const auto found = snapshot_.job_resources.find(*job_id); found != snapshot_.job_resources.end())
      claims = found->second;
  }
  // Unknown drives conflict with every storage user, so nothing runs beside them by mistake.
  if (claims.empty()) claims.push_back(corvane::tasks::storage_claim(std::nullopt));
  // Actions of a job also need what a preview claims on the catalogue. This is added after the
  // check for empty claims, so an unknown drive is still treated as unknown.
  if (!root && job_id) {
    for (const corvane::tasks::Claim& claim : backup_tasks::catalogue_claims("preview")) claims.push_back(claim);
  }
  // The condition adds a reason of the page's own: while its worker runs, the targets are blocked
  // even if the runtime sees no conflict.
  return bind(card, corvane::tasks::Spec({.kind = "backup.check", .scope = "Backup", .claims = claims}), targets,
              unavailable, [this] {
                return operation_running() ? QStringList{tr_page("The operation on this page is finishing.")}
                                           : QStringList{};
              });
}

// For actions that change settings and touch no drive: the claim is on the catalogue alone, so a
// task that merely uses storage is no conflict for it.
tasks::TaskAvailability* BackupManagerPage::bind_catalogue_edits(QWidget* parent, const std::vector<QObject*>& targets,
                                                                 bool unavailable) {
  if (!runtime_) return nullptr;
  const corvane::tasks::Claim catalogue(corvane::tasks::Resource::CATALOGUE);
  return bind(parent, corvane::tasks::Spec({.kind = "backup.settings", .scope = "Backup", .claims = {catalogue}}),
              targets, unavailable, {});
}

// The common end of both methods above. It places a notice on the parent that can lead to the
// blocking task and connects the binding to availability_changed, which start() and teardown()
// emit. Without that connection the buttons would keep their state when the page's own worker
// starts or ends.
tasks::TaskAvailability* BackupManagerPage::bind(QWidget* parent, const corvane::tasks::Spec& spec,
                                                 const std::vector<QObject*>& targets, bool unavailable,
                                                 std::function<QStringList()> conditions) {
  auto* notice = new tasks::AvailabilityNotice(parent);
  // A parent without a layout still owns the notice as a child widget, but nothing positions it.
  if (parent->layout()) parent->layout()->addWidget(notice);
  connect(notice, &tasks::AvailabilityNotice::task_requested, this, &BackupManagerPage::open_task);
  auto* binding = new tasks::TaskAvailability(runtime_, spec, targets, notice, std::move(conditions));
  if (unavailable) binding->set_reason(QStringLiteral("scheduled"), tr_page("A scheduled operation is running."));
  connect(this, &BackupManagerPage::availability_changed, binding, &tasks::TaskAvailability::refresh);
  return binding;
}

// Registers a function that builds the page, not a page. The context is unused, so the runtime has
// to be supplied later through bind_tasks(), and until then submit_request() returns nothing.
void add_backup_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::BACKUPS, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new BackupManagerPage(parent);
  });
}

}  // namespace corvane::ui::backup
