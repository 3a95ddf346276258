/*
 * Shows one catalogue overview as a page of volumes and projects, with the read kept off the
 * interface thread. A call to `reload` asks the controller for a read; the worker runs the reader
 * on a thread of its own, and its result comes back through a queued connection before the page
 * sees it. The page then keeps the overview, has the presenter turn its rows into items and gives
 * these to the two collections; the detail dialogs draw on the same items and the kept overview. A
 * failed read changes only the notice. Stopping the controller is final, so it belongs to the
 * teardown of the page.
 */
#include "ui/safety/safety_page.hpp"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "db/session.hpp"
#include "domain/backup/overview/safety_files.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "platform/settings.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/tasks/mutation_availability.hpp"
#include "ui/tasks/task_availability.hpp"

namespace corvane::ui::safety {

namespace {

// The presenter looks up the title of the checksum button in this same "SafetyPage" context, so
// context and title must stay equal in both places.
QString tr_page(const char* text) { return QCoreApplication::translate("SafetyPage", text); }

// Anything but the exact text "list" becomes "tiles", so a setting that was never written or holds
// an unknown word still gives a usable mode.
QString stored_mode(const QString& mode) {
  return mode == QLatin1String("list") ? mode : QStringLiteral("tiles");
}

// The box takes ownership of the button. With ActionRole a click makes the box emit neither
// accepted nor rejected, so the caller must connect the button itself, as `show_details` does.
QPushButton* add_primary_button(QDialogButtonBox* box, const QString& text) {
  auto* button = new QPushButton(text);
  button->setProperty("component", "primary-action");
  box->addButton(button, QDialogButtonBox::ActionRole);
  return button;
}

}  // namespace

// The reader shares ownership of the engine, which therefore lives as long as any copy of the
// reader. No session is opened here: that happens when the reader is called, on the thread that
// calls it.
OverviewReader catalogue_overview(std::shared_ptr<db::Engine> engine) {
  return [engine = std::move(engine)] {
    const auto read = [](db::Session& s) { return corvane::safety::overview(s, safety_files::through_helper()); };
    return engine ? db::session_scope(engine, read) : db::session_scope(read);
  };
}

void SafetyWorker::run() {
  // Declared outside the try block so that the result outlives the helper scope, which ends with
  // the block.
  SafetyOverview found;
  try {
    // Closed (its helper ended or killed) before the result is told.
    auto scope = backup_io::bounded(stop_, nullptr, helper_);
    found = reader_();
  } catch (const std::exception& error) {
    // Unwinding has already destroyed the helper scope at this point, so a failure too is told
    // after the helper session is closed. The return keeps `finished` from following `failed`.
    emit failed(QString::fromStdString(db::describe(error)));
    return;
  }
  emit finished(found);
}

// ---------------------------------------------------------------------------------------------

SafetyController::SafetyController(OverviewReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {
  // The overview crosses threads as a signal argument, for which Qt has to know the type at run
  // time. The static runs the registration once per process, before `start` can make a connection.
  static const int registered = qRegisterMetaType<SafetyOverview>();
  (void)registered;
}

SafetyController::~SafetyController() { stop(); }

// Tells whether the thread runs, not whether a result is outstanding. `start` tests `thread_`
// alone, so a read whose thread has ended but whose result still waits in the event queue holds
// back the next one.
bool SafetyController::busy() const { return thread_ && thread_->isRunning(); }

// Three calls while a read is running set the same flag three times and so lead to one further
// read, not three. The flag is taken up when the running read reports, whether it succeeded or
// failed.
void SafetyController::start() {
  if (stopped_) return;
  if (thread_) {
    pending_ = true;
    return;
  }
  QThread* thread = workers::create_thread(this, QString::fromLatin1(THREAD_NAME));
  read_stop_ = std::make_shared<task_adapters::StopEvent>();
  // The helper options are settled here for this read, so `set_file_helper` affects the next read
  // and not a running one. The worker gets no parent, because Qt cannot move an object with a
  // parent to another thread.
  auto* worker = new SafetyWorker(reader_, read_stop_, helper_ ? *helper_ : backup_tasks::helper_options());
  // A result still queued when its read was stopped belongs to no one and is dropped.
  const uint64_t read = ++reads_;
  // Receives the outcome of one read. If read 1 is stopped, `reads_` goes from 1 to 2, and a
  // result still carrying 1 is dropped. The thread is cleared away before the report, so a slot
  // that reacts to the result finds the controller idle and may start or stop it. The pending read
  // comes last, after the listeners have handled this result.
  const auto deliver = [this, read](const std::function<void()>& report) {
    if (read != reads_ || !thread_) return;
    ended();
    if (stopped_) return;
    report();
    if (pending_) {
      pending_ = false;
      start();
    }
  };
  // Queued delivery runs the lambda on the controller's thread, which is why `thread_`, `pending_`
  // and `reads_` need no lock. A direct call would run on the read thread, and `ended` would then
  // wait for the very thread it runs on.
  connect(
      worker, &SafetyWorker::finished, this,
      [this, deliver](const SafetyOverview& found) { deliver([&] { emit finished(found); }); },
      Qt::QueuedConnection);
  connect(
      worker, &SafetyWorker::failed, this,
      [this, deliver](const QString& error) { deliver([&] { emit failed(error); }); }, Qt::QueuedConnection);
  // Set before `started` is emitted, so a slot that calls `start` again is recorded as pending
  // instead of creating a second thread.
  thread_ = thread;
  emit started();
  workers::start_worker(thread, worker, &SafetyWorker::run);
}

// The stop event is set first, because `ended` waits for the thread and would otherwise wait for
// the read to finish by itself. Nothing resets `stopped_`. Repeated calls do no harm, which
// matters as `shutdown`, the page's destructor and the controller's destructor each make one.
void SafetyController::stop() {
  if (read_stop_) read_stop_->set();
  stopped_ = true;
  pending_ = false;
  ++reads_;
  ended();
}

// Used both after a reported result and by `stop`; without a thread it only drops the stop event.
// The worker holds its own share of that event, so the reset here does not take it away from a
// running read.
void SafetyController::ended() {
  read_stop_.reset();
  if (!thread_) return;
  // The plain pointer is kept because `thread_` is reset before the deletion is requested.
  QThread* thread = thread_.get();
  workers::stop_thread(thread_);
  thread_.reset();
  thread->deleteLater();
}

// ---------------------------------------------------------------------------------------------

SafetyDetails::SafetyDetails(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  resize(680, 620);
  setMinimumSize(420, 320);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(16);
  auto* area = new QScrollArea(this);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setProperty("component", "session-detail-scroll");
  auto* content = new QWidget;
  // `body` lies inside the scroll area, so whatever the methods below append scrolls, while the
  // buttons in the outer layout stay in view.
  body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(16);
  body->addWidget(text_label(title, QStringLiteral("title")));
  area->setWidget(content);
  outer->addWidget(area, 1);
  buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so a click on it arrives as the box's `rejected` signal.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  outer->addWidget(buttons);
}

// Appends at the end of `body`, as `fields` and `state` do, so the order of the calls is the order
// in which the dialog reads.
QLabel* SafetyDetails::paragraph(const QString& text, const QString& role) {
  QLabel* label = text_label(text, role);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body->addWidget(label);
  return label;
}

void SafetyDetails::fields(const QString& group, const std::vector<std::pair<QString, QString>>& pairs) {
  body->addWidget(new kit::SectionHeader(group));
  auto* form = new QFormLayout;
  form->setSpacing(12);
  // A value too wide for its row moves below its name, which keeps long mounts readable when the
  // dialog is narrowed towards its minimum of 420 pixels.
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  for (const auto& [name, value] : pairs) {
    QLabel* value_label = text_label(value);
    value_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(text_label(name, QStringLiteral("muted"), false), value_label);
  }
  body->addLayout(form);
}

void SafetyDetails::state(const SafetyItem& item) {
  auto* row = new QHBoxLayout;
  auto* chip = new kit::StatusChip(item.state, item.tone);
  chip->setTextFormat(Qt::PlainText);
  row->addWidget(chip);
  row->addStretch(1);
  body->addLayout(row);
}

// ---------------------------------------------------------------------------------------------

SafetyPage::SafetyPage(OverviewReader reader, QWidget* parent)
    : PageOf<SafetyPage>(parent),
      loader_(new SafetyController(reader ? std::move(reader) : catalogue_overview(), this)),
      presenter_(new SafetyPresenter(this)) {
  // The order of the items matters to later code: heading 0, notice 1, content 2, spare stretch 3.
  // `bind_tasks` inserts at index 1, and `on_finished` addresses the stretch as the last item, so
  // the stretch must remain last.
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 16, 24, 24);
  layout_->setSpacing(16);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(16);
  heading->addWidget(new kit::PageHeader(
                         tr_page("Storage and copies"),
                         tr_page("See which archive drives are available and which raw files have an evidenced "
                                 "second copy. Manage backup versions, recovery and schedules in the Backup manager."),
                         this, tr_page("Archive")),
                     1);
  auto* actions = new QVBoxLayout;
  actions->setSpacing(4);
  backup_manager = new QPushButton(tr_page("Backup manager"), this);
  backup_manager->setProperty("component", "primary-action");
  import_location = new QPushButton(tr_page("Import storage location…"), this);
  database_copies = new QPushButton(tr_page("Database copies…"), this);
  database_copies->setToolTip(tr_page("Protects the CORVANE catalogue, not the raw image files themselves"));
  compute_checksums = new QPushButton(tr_page("Compute missing checksums…"), this);
  compute_checksums->setToolTip(tr_page(
      "Read every catalogued raw file that has no known checksum yet, so a copy of it can be evidenced here"));
  for (QPushButton* button : {backup_manager, import_location, database_copies, compute_checksums})
    actions->addWidget(button);
  actions->addStretch(1);
  heading->addLayout(actions);
  layout_->addLayout(heading);
  connect(backup_manager, &QPushButton::clicked, this, &Page::backup_manager_requested);
  connect(import_location, &QPushButton::clicked, this, &Page::import_requested);
  connect(database_copies, &QPushButton::clicked, this, &Page::database_copies_requested);
  connect(compute_checksums, &QPushButton::clicked, this, &Page::hash_backfill_requested);

  notice = new kit::Card(QStringLiteral("quiet"), this);
  notice_text = notice->add(text_label(QString()));
  auto* notice_row = new QHBoxLayout;
  try_again = new QPushButton(tr_page("Try again"), notice);
  error_details = new QPushButton(tr_page("Error details…"), notice);
  notice_row->addWidget(try_again);
  notice_row->addWidget(error_details);
  notice_row->addStretch(1);
  notice->body->addLayout(notice_row);
  notice->hide();
  layout_->addWidget(notice);
  connect(try_again, &QPushButton::clicked, this, &SafetyPage::reload);
  connect(error_details, &QPushButton::clicked, this, &SafetyPage::show_error_details);

  scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setProperty("component", "session-detail-scroll");
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  volumes = new SafetyCollection(tr_page("Storage volumes"), presenter_->volume_columns(), false, content);
  projects = new SafetyCollection(tr_page("Projects"), presenter_->project_columns(), true, content);
  column->addWidget(volumes);
  column->addWidget(projects);
  auto* footer = new QHBoxLayout;
  footer->addWidget(text_label(tr_page("Evidence uses known matching checksums on different storage volumes."),
                               QStringLiteral("muted")),
                    1);
  explain = new QPushButton(tr_page("Copy evidence explained…"), content);
  explain->setEnabled(false);
  footer->addWidget(explain);
  column->addLayout(footer);
  column->addStretch(1);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Hidden until the first overview arrives, so that empty collections are not mistaken for an
  // empty archive while the read runs.
  scroll->hide();
  layout_->addWidget(scroll, 1);
  // Takes the spare height until the content is shown, so the heading keeps its place.
  layout_->addStretch(1);
  connect(explain, &QPushButton::clicked, this, [this] { show_evidence(); });

  tiles_button = new QToolButton(this);
  list_button = new QToolButton(this);
  auto* choice = new QButtonGroup(this);
  choice->setExclusive(true);
  // The two buttons sit among the controls of the projects section but switch both collections. As
  // the group is exclusive, checking one button unchecks the other.
  for (auto [button, title] : {std::pair{tiles_button, tr_page("Tiles")}, std::pair{list_button, tr_page("List")}}) {
    button->setText(title);
    button->setCheckable(true);
    button->setProperty("component", "preference-choice");
    button->setAccessibleName(tr_page("Display volumes and projects as %1").arg(title));
    choice->addButton(button);
    projects->controls->addWidget(button);
  }
  // Connected to `clicked`, which `setChecked` does not emit; `set_view_mode` can therefore check
  // the button without calling itself again.
  connect(tiles_button, &QToolButton::clicked, this, [this] { set_view_mode(QStringLiteral("tiles")); });
  connect(list_button, &QToolButton::clicked, this, [this] { set_view_mode(QStringLiteral("list")); });

  for (SafetyCollection* collection : {volumes, projects}) {
    connect(collection, &SafetyCollection::activated, this, [this](const SafetyItem& item) { show_details(item); });
    connect(collection, &SafetyCollection::ensure_visible, this,
            [this](QWidget* widget) { scroll->ensureWidgetVisible(widget); });
  }

  // The stored mode is applied directly and not through `set_view_mode`, so that building the page
  // does not write the setting.
  const auto settings = platform::settings_store();
  const QString mode = stored_mode(settings->value(QString::fromLatin1(VIEW_MODE_KEY)).toString());
  view_mode_ = mode;
  (mode == QLatin1String("list") ? list_button : tiles_button)->setChecked(true);
  volumes->set_mode(mode);
  projects->set_mode(mode);

  // The constructor starts no read. The first one comes with `reload`, when these connections are
  // in place.
  connect(loader_, &SafetyController::started, this, &SafetyPage::on_started);
  connect(loader_, &SafetyController::finished, this, &SafetyPage::on_finished);
  connect(loader_, &SafetyController::failed, this, &SafetyPage::on_failed);
}

// The loader is a child object, and Qt deletes children only in the base destructor, after the
// page's own members are gone. Stopping it here ends the read while the page is still whole.
SafetyPage::~SafetyPage() { loader_->stop(); }

int SafetyPage::project_count() const { return report_ ? static_cast<int>(report_->projects.size()) : 0; }

// The first call wins: a later one returns at once and its runtime and callback are ignored. The
// notice goes in at index 1, directly below the heading. Only the import and checksum buttons are
// handed to the availability object; the other two are left out.
void SafetyPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) {
  if (availability) return;
  availability = new tasks::AvailabilityNotice(this);
  layout_->insertWidget(1, availability);
  connect(availability, &tasks::AvailabilityNotice::task_requested, this,
          [show_task](const QString& task_id) {
            if (show_task) show_task(task_id);
          });
  mutation_ = new tasks::MutationAvailability(runtime, {import_location, compute_checksums}, availability, this);
}

// Returns without waiting for the read; the outcome arrives in `on_finished` or `on_failed`. After
// `shutdown` the button's visibility is still refreshed, but no read starts.
void SafetyPage::reload() {
  // The way into the Backup manager shows only while the window offers that workspace.
  backup_manager->setVisible(window::section_offered(this, window::Section::BACKUPS));
  loader_->start();
}

void SafetyPage::shutdown() { loader_->stop(); }

// The mode is normalised before it is saved, so "grid" is stored as "tiles" and checks the tiles
// button.
void SafetyPage::set_view_mode(const QString& mode) {
  view_mode_ = stored_mode(mode);
  platform::settings_store()->setValue(QString::fromLatin1(VIEW_MODE_KEY), view_mode_);
  (view_mode_ == QLatin1String("list") ? list_button : tiles_button)->setChecked(true);
  volumes->set_mode(view_mode_);
  projects->set_mode(view_mode_);
}

// The wording depends on whether an earlier overview is on screen. The retry and details buttons
// of an earlier failure are hidden, as they do not apply to the read now running.
void SafetyPage::on_started() {
  notice_text->setText(report_ ? tr_page("Updating storage and copies… Previously loaded information remains visible.")
                               : tr_page("Reading storage and copies…"));
  try_again->hide();
  error_details->hide();
  notice->show();
}

// The overview is kept before the items are replaced, because `show_details` looks up a project's
// volumes in `report_`. Clearing the error ends the failed state that `read_error` tells.
void SafetyPage::on_finished(const SafetyOverview& overview) {
  report_ = overview;
  error_.clear();
  std::vector<SafetyItem> volume_items, project_items;
  volume_items.reserve(overview.volumes.size());
  project_items.reserve(overview.projects.size());
  for (const auto& row : overview.volumes) volume_items.push_back(presenter_->volume(row));
  for (const auto& row : overview.projects) project_items.push_back(presenter_->project(row));
  volumes->set_items(std::move(volume_items));
  projects->set_items(std::move(project_items));
  // Without volumes the empty state offers the import. The other branch resets what an earlier
  // overview without volumes may have set.
  if (overview.volumes.empty())
    volumes->empty->set_action(tr_page("Import capture folder…"), [this] { emit import_requested(); });
  else
    volumes->empty->set_action();
  explain->setEnabled(true);
  notice->hide();
  scroll->show();
  // The spare stretch, the last item with or without the availability notice, gives up its share
  // so that the scroll area gets all the remaining height.
  layout_->setStretch(layout_->count() - 1, 0);
  emit loaded();
}

// `report_` is left alone, so the content of the last good read stays visible and usable. When the
// first read fails, the stored text also ends the wait in `read_running`.
void SafetyPage::on_failed(const QString& error) {
  error_ = error;
  notice_text->setText(report_ ? tr_page("Storage and copies could not be updated. Previously loaded information is "
                                         "still shown.")
                               : tr_page("Storage and copies could not be read."));
  try_again->show();
  error_details->show();
  notice->show();
  emit failed(error);
  emit read_failed(error);
}

void SafetyPage::show_error_details() {
  auto* box = new QMessageBox(QMessageBox::Warning, tr_page("Storage and copies"),
                              tr_page("The catalogue could not be read."), QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  // The box gets the text as it is now; a later successful read clears `error_` without changing
  // an open box.
  box->setDetailedText(error_);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Builds the dialog from the item, which holds either a volume or a project. The dialog deletes
// itself when closed, so the returned pointer must not be kept beyond that.
SafetyDetails* SafetyPage::show_details(const SafetyItem& item) {
  auto* dialog = new SafetyDetails(item.name, this);
  dialog->state(item);
  if (item.volume()) {
    const QStringList headings = presenter_->volume_columns();
    std::vector<std::pair<QString, QString>> pairs;
    // Takes the last six columns. With eight headings the loop starts at 2 and leaves out state
    // and name, which the chip and the title already show. A missing cell becomes an empty value.
    for (int i = std::max(0, static_cast<int>(headings.size()) - 6); i < headings.size(); ++i)
      pairs.emplace_back(headings[i], i < item.cells.size() ? item.cells[i] : QString());
    dialog->fields(tr_page("Storage volume"), pairs);
    dialog->paragraph(tr_page("Capacity and free space were stored during a scan and may be out of date. Catalogued "
                              "data is not the total occupied space on the volume."));
  } else if (const ProjectSafety* project = item.project()) {
    dialog->paragraph(item.evidence, QStringLiteral("lead"));
    dialog->paragraph(presenter_->next_step(*project), QStringLiteral("body"));
    dialog->fields(tr_page("Copy evidence"), presenter_->project_details(item));
    dialog->body->addWidget(new kit::SectionHeader(tr_page("Storage volumes"), nullptr, {}, QStringLiteral("sub")));
    if (project->volume_ids.empty()) {
      // Position of "Storage volumes" in `project_columns`, counted from 0; it must follow any
      // change of the column order.
      const int volumes_column = 4;
      dialog->paragraph(volumes_column < item.cells.size() ? item.cells[volumes_column] : QString(),
                        QStringLiteral("body"));
    } else if (report_) {
      // Lists the volumes in the order of the project's ids. An id that the current overview does
      // not contain adds no line.
      for (int64_t id : project->volume_ids)
        for (const auto& volume : report_->volumes)
          if (volume.location_id == id) {
            const QString mount = volume.mount ? QString::fromStdString(*volume.mount) : tr_page("Unknown");
            // One `arg` call with three values replaces all markers in a single pass, so a label
            // that itself contains "%2" is shown as it is.
            dialog->paragraph(QStringLiteral("%1 · %2 · %3")
                                  .arg(QString::fromStdString(volume.label), mount, presenter_->volume_state(volume).first),
                              QStringLiteral("body"));
          }
    }
    dialog->paragraph(presenter_->counting_explanation());
    QPushButton* open = add_primary_button(dialog->buttons, tr_page("Open project"));
    // Copied because `project` points into the item, which may be gone by the time the button is
    // clicked.
    const int64_t id = project->project_id;
    connect(open, &QPushButton::clicked, this, [this, dialog, id] {
      // The window-modal dialog is closed before the window is asked to change to the project.
      dialog->accept();
      emit open_project(id);
    });
  }
  dialog->paragraph(presenter_->evidence_explanation());
  dialog->body->addStretch(1);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

SafetyDetails* SafetyPage::show_evidence() {
  // The button is disabled until an overview exists, but this method is public and can be called
  // earlier.
  if (!report_) return nullptr;
  auto* dialog = new SafetyDetails(tr_page("Copy evidence"), this);
  dialog->paragraph(presenter_->evidence_explanation(), QStringLiteral("body"));
  // The figures are taken when the dialog opens, and a later read does not update them. "Needs
  // action" adds two verdicts: 2 critical and 3 attention projects show as 5.
  dialog->fields(tr_page("Archive"),
                 {{tr_page("Copies evidenced"), presenter_->number(report_->protected_projects())},
                  {tr_page("Needs action"),
                   presenter_->number(report_->critical_projects() + report_->attention_projects())},
                  {tr_page("Storage volumes"), presenter_->number(static_cast<int64_t>(report_->volumes.size()))},
                  {tr_page("Raw files with copy evidence"),
                   tr_page("%1 of %2").arg(presenter_->number(report_->verified_files()),
                                           presenter_->number(report_->files()))}});
  dialog->paragraph(tr_page("Archive totals also include raw files without a project, such as dark frames. Database "
                            "copies protect the CORVANE catalogue, not the raw image files."));
  dialog->paragraph(presenter_->counting_explanation());
  dialog->body->addStretch(1);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

void add_safety_workspace(window::Workspaces& workspaces) {
  // The empty reader makes the constructor fall back to `catalogue_overview` without an engine,
  // which reads the process-wide catalogue.
  workspaces.add(window::Section::SAFETY, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new SafetyPage({}, parent);
  });
}

}  // namespace corvane::ui::safety
