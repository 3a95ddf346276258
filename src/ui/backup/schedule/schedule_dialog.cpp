/*
 * Lets the user edit one backup job's automation settings and gives back an edited copy. The
 * constructor builds both tabs from the given Settings and from what the system offers, then
 * connects the controls that others depend on to evaluate(), which derives enabled states, hints
 * and the folder problem from the widgets. Apart from the stored notification language, the
 * widgets hold all edits, and settings() reads them back into a fresh Settings; saving that is
 * left to the caller. Combo boxes carry the stored values as item data, so translated labels do
 * not reach the result.
 */
#include "ui/backup/schedule/schedule_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "domain/backup/schedule/platform.hpp"
#include "platform/paths.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::ui::backup {

using backup_schedule::Settings;

namespace {

// Must stay equal to the context written in the QT_TRANSLATE_NOOP entries below; with a different
// one the lookup finds no translation and the English source text is shown. Those entries only
// mark a text, so it still has to pass through tx() where it is used.
constexpr const char* CONTEXT = "ScheduleDialog";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// The words of the system's background scheduler where the dialog names it.
#if defined(_WIN32)
constexpr const char* BACKGROUND_CHOICE = QT_TRANSLATE_NOOP("ScheduleDialog", "Also when CORVANE is closed (Windows)");
constexpr const char* BACKGROUND_HINT =
    QT_TRANSLATE_NOOP("ScheduleDialog",
                      "Windows starts the saved operations while this user is signed in, even with CORVANE closed. "
                      "Missed calendar runs are caught up once; the computer must be awake.");
constexpr const char* CLOSED_APP_TESTS = QT_TRANSLATE_NOOP(
    "ScheduleDialog",
    "After-backup tests also cover manually started backups. They start on the next dispatcher tick, using the same "
    "execution mode as this job. A closed-app test requires Windows background execution.");
#elif defined(__APPLE__)
constexpr const char* BACKGROUND_CHOICE = QT_TRANSLATE_NOOP("ScheduleDialog", "Also when CORVANE is closed (launchd)");
constexpr const char* BACKGROUND_HINT =
    QT_TRANSLATE_NOOP("ScheduleDialog",
                      "launchd starts the saved operations while this user is logged in, even with CORVANE closed. "
                      "Missed calendar runs are caught up once; the computer must be awake.");
constexpr const char* CLOSED_APP_TESTS = QT_TRANSLATE_NOOP(
    "ScheduleDialog",
    "After-backup tests also cover manually started backups. They start on the next dispatcher tick, using the same "
    "execution mode as this job. A closed-app test requires background execution.");
#else
constexpr const char* BACKGROUND_CHOICE =
    QT_TRANSLATE_NOOP("ScheduleDialog", "Also when CORVANE is closed (systemd timer)");
constexpr const char* BACKGROUND_HINT = QT_TRANSLATE_NOOP(
    "ScheduleDialog",
    "A systemd user timer starts the saved operations while this user is logged in, even with CORVANE closed. "
    "Missed calendar runs are caught up once; the computer must be awake.");
constexpr const char* CLOSED_APP_TESTS = QT_TRANSLATE_NOOP(
    "ScheduleDialog",
    "After-backup tests also cover manually started backups. They start on the next dispatcher tick, using the same "
    "execution mode as this job. A closed-app test requires background execution.");
#endif

// Why the choice above cannot be taken on this computer now.
#if defined(_WIN32)
constexpr const char* BACKGROUND_MISSING = QT_TRANSLATE_NOOP(
    "ScheduleDialog",
    "Running while CORVANE is closed is not available: the Windows Task Scheduler does not answer for this user.");
#elif defined(__APPLE__)
constexpr const char* BACKGROUND_MISSING = QT_TRANSLATE_NOOP(
    "ScheduleDialog", "Running while CORVANE is closed is not available: launchd does not answer for this user.");
#else
constexpr const char* BACKGROUND_MISSING =
    QT_TRANSLATE_NOOP("ScheduleDialog",
                      "Running while CORVANE is closed is not available: no per-user systemd manager answers here "
                      "(systemctl --user), so nothing could start CORVANE's backups.");
#endif

#if defined(_WIN32)
// Only the labels differ between systems. The values schedule_tab() attaches to them are
// "problems" and "all" everywhere, so saved settings do not depend on the wording.
constexpr const char* PROBLEMS_ONLY = QT_TRANSLATE_NOOP("ScheduleDialog", "Windows: problems only");
constexpr const char* ALL_RESULTS = QT_TRANSLATE_NOOP("ScheduleDialog", "Windows: all results");
#else
constexpr const char* PROBLEMS_ONLY = QT_TRANSLATE_NOOP("ScheduleDialog", "Problems only");
constexpr const char* ALL_RESULTS = QT_TRANSLATE_NOOP("ScheduleDialog", "All results");
#endif

// Each item pairs a visible text with the value to be stored, which evaluate() and settings() read
// through currentData(). findData() returns -1 for a value that is not listed, and max() turns
// that into item 0.
QComboBox* choice(const QString& accessible, const std::vector<std::pair<QString, QVariant>>& items,
                  const QVariant& current) {
  auto* box = new QComboBox;
  box->setAccessibleName(accessible);
  for (const auto& [text, value] : items) box->addItem(text, value);
  // A stored value this system cannot serve opens on the first item.
  box->setCurrentIndex(std::max(0, box->findData(current)));
  return box;
}

QSpinBox* days(int minimum, int maximum, const QString& suffix, int64_t value, const QString& accessible = {}) {
  auto* box = new QSpinBox;
  box->setRange(minimum, maximum);
  box->setSuffix(suffix);
  // Clamping in 64 bits before the cast keeps a huge stored number from wrapping: in a box from 1
  // to 365, 4294967297 becomes 365, where casting first would give 1. settings() then returns the
  // clamped number, not the stored one.
  box->setValue(static_cast<int>(std::clamp<int64_t>(value, minimum, maximum)));
  if (!accessible.isEmpty()) box->setAccessibleName(accessible);
  return box;
}

// A frameless scroll area over a page with margins 16 and spacing 16.
std::pair<QScrollArea*, QVBoxLayout*> scrolled_page() {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  // The page gets its layout first, then the scroll area takes ownership of it. The scroll area
  // itself has no parent until the tab widget takes it.
  scroll->setWidget(page);
  return {scroll, column};
}

QString data_folder() { return QString::fromStdString(paths::data_dir().string()); }

}  // namespace

// Asks the system anew on each call. The dialog calls it at most once, while it is constructed, so
// a scheduler or notifier that becomes available later shows only in a newly opened dialog.
ScheduleOffer platform_offer() {
  return {.background = backup_platform::background_task()->available(),
          .notifications = backup_platform::notifier()->available()};
}

// Order matters: both tabs must exist before the connections are made, and Save before the closing
// evaluate(), which uses controls of both tabs and the button. Values set while the tabs are built
// therefore trigger no evaluation, and the single call at the end brings all dependent controls
// into line. The notification language has no control of its own, so it is kept aside for
// settings().
ScheduleDialog::ScheduleDialog(const backup_jobs::Job& job, const Settings& settings, QWidget* parent,
                               std::optional<ScheduleOffer> offer)
    : kit::FittedDialog(parent), stored_language_(settings.notification_language) {
  // An offer passed in replaces the system query entirely, so the dialog can show any combination
  // of features without asking the scheduler or notifier.
  const ScheduleOffer offered = offer ? *offer : platform_offer();
  setWindowTitle(tx("Backup schedule"));
  setModal(true);
  resize(720, 760);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addWidget(kit::label(tx("Protect your archive automatically"), QStringLiteral("headline")));

  auto* card = new kit::Card(QStringLiteral("quiet"), this, 16, 6);
  card->add(kit::label(q(job.name), QStringLiteral("title")));
  card->add(kit::label(q(job.root), QStringLiteral("muted")));
  // An absent project list means the whole archive. A present one is counted even when empty, so
  // an empty selection reads as 0 projects and not as all data. The count goes in separately so
  // that Qt can choose the plural form for %n.
  card->add(kit::label(
      job.project_ids
          ? QCoreApplication::translate(CONTEXT, "%n selected projects and matching calibration", nullptr,
                                        static_cast<int>(job.project_ids->size()))
          : tx("All catalogued raw data"),
      QStringLiteral("caption")));
  layout->addWidget(card);

  tabs = new QTabWidget(this);
  tabs->addTab(schedule_tab(settings, offered), tx("Schedule and alerts"));
  tabs->addTab(tests_tab(settings), tx("Recovery tests"));
  layout->addWidget(tabs, 1);

  layout->addWidget(kit::label(tx("Saving authorizes automatic operations for this job's saved selection and "
                                  "destination. Each run records its file preview and results. Originals and "
                                  "previous versions are retained."),
                               QStringLiteral("muted")));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button = new QPushButton(tx("Cancel"), this);
  save_button = new QPushButton(tx("Save schedule"), this);
  save_button->setProperty("component", "primary-action");
  save_button->setDefault(true);
  buttons->addWidget(cancel_button);
  buttons->addWidget(save_button);
  layout->addLayout(buttons);

  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, &ScheduleDialog::accept);
  connect(choose_folder_button, &QPushButton::clicked, this, &ScheduleDialog::choose_test_folder);
  // The controls connected here are the ones evaluate() reads. Weekday, time and the number boxes
  // influence no other control, so settings() alone reads their values. A new dependency in
  // evaluate() needs its control connected here as well.
  for (QCheckBox* box : {automatic, checksum_box}) connect(box, &QCheckBox::toggled, this, &ScheduleDialog::evaluate);
  for (QComboBox* box : {frequency, execution, tests, startup_check})
    connect(box, &QComboBox::currentIndexChanged, this, &ScheduleDialog::evaluate);
  connect(test_folder, &QLineEdit::textChanged, this, &ScheduleDialog::evaluate);
  evaluate();
}

QWidget* ScheduleDialog::schedule_tab(const Settings& settings, const ScheduleOffer& offer) {
  auto [scroll, column] = scrolled_page();
  automatic = new QCheckBox(tx("Run backups automatically"));
  automatic->setChecked(settings.enabled);
  column->addWidget(automatic);

  auto* form = new kit::FormLayout;
  frequency = choice(tx("Frequency"), {{tx("Daily"), QStringLiteral("daily")}, {tx("Weekly"), QStringLiteral("weekly")}},
                     q(settings.frequency));
  // The position in this array is the stored weekday, 0 for Monday to 6 for Sunday, so the order
  // must not change. A stored number outside that range opens on Monday.
  const char* names[] = {QT_TRANSLATE_NOOP("ScheduleDialog", "Monday"),   QT_TRANSLATE_NOOP("ScheduleDialog", "Tuesday"),
                         QT_TRANSLATE_NOOP("ScheduleDialog", "Wednesday"), QT_TRANSLATE_NOOP("ScheduleDialog", "Thursday"),
                         QT_TRANSLATE_NOOP("ScheduleDialog", "Friday"),   QT_TRANSLATE_NOOP("ScheduleDialog", "Saturday"),
                         QT_TRANSLATE_NOOP("ScheduleDialog", "Sunday")};
  std::vector<std::pair<QString, QVariant>> weekdays;
  for (int day = 0; day < 7; ++day) weekdays.emplace_back(tx(names[day]), day);
  weekday = choice(tx("Weekday"), weekdays, static_cast<int>(settings.weekday));
  time_of_day = new QTimeEdit;
  time_of_day->setObjectName(QStringLiteral("backupTimeOfDay"));  // framed like a field by the theme
  time_of_day->setDisplayFormat(QStringLiteral("HH:mm"));
  time_of_day->setAccessibleName(tx("Time of day"));
  // Text that is no valid time, such as an empty one or "25:00", opens at 22:00. settings() writes
  // the same format, so a valid time comes back unchanged.
  const QTime at = QTime::fromString(q(settings.at_time), QStringLiteral("HH:mm"));
  time_of_day->setTime(at.isValid() ? at : QTime(22, 0));
  auto* when = new QHBoxLayout;
  when->addWidget(frequency, 1);
  when->addWidget(weekday, 1);
  when->addWidget(time_of_day);
  form->addRow(tx("When"), when);

  checksum_box = new QCheckBox(tx("Check all backup checksums regularly"));
  checksum_box->setChecked(settings.check_days != 0);
  // A stored 0 means no regular check. The box then starts at 30, since its minimum is 1, but
  // settings() keeps returning 0 until the checkbox is ticked. A stored 14 ticks the checkbox and
  // shows 14.
  check_days = days(1, 365, tx(" days"), settings.check_days ? settings.check_days : 30,
                    tx("Days between integrity checks"));
  auto* integrity = new QHBoxLayout;
  integrity->addWidget(checksum_box, 1);
  integrity->addWidget(check_days);
  form->addRow(tx("Integrity"), integrity);

  startup_check = choice(tx("Startup check"),
                         {{tx("According to schedule"), QStringLiteral("schedule")},
                          {tx("On every CORVANE start"), QStringLiteral("launch")}},
                         q(settings.startup_check));
  startup_check->setToolTip(
      tx("Checks the latest complete version once per launch. This does not enable automatic backup creation."));
  form->addRow(tx("Startup check"), startup_check);

  // The background choice is always listed; where the system cannot serve it, it is shown
  // disabled with the reason instead of leaving it out without a word.
  execution = choice(tx("Execution"), {{tx("Only while CORVANE is open"), false}, {tx(BACKGROUND_CHOICE), true}},
                     offer.background && settings.background);
  background_missing = nullptr;
  if (!offer.background) {
    // QComboBox has no call for disabling a single item, so this goes through its model, a
    // QStandardItemModel by default. The tool tip and the visible notice do not depend on the cast
    // succeeding.
    if (auto* items = qobject_cast<QStandardItemModel*>(execution->model())) items->item(1)->setEnabled(false);
    execution->setItemData(1, tx(BACKGROUND_MISSING), Qt::ToolTipRole);
    background_missing = kit::label(tx(BACKGROUND_MISSING), QStringLiteral("caption"), QStringLiteral("warning"));
  }
  form->addRow(tx("Execution"), execution);

  warning_days = days(1, 365, tx(" days without a successful backup"), settings.warning_days, tx("Warn after"));
  form->addRow(tx("Warn after"), warning_days);

  // Without a notifier "off" is the only entry, so a stored "problems" or "all" opens as "off".
  std::vector<std::pair<QString, QVariant>> notices{{tx("Off"), QStringLiteral("off")}};
  if (offer.notifications) {
    notices.emplace_back(tx(PROBLEMS_ONLY), QStringLiteral("problems"));
    notices.emplace_back(tx(ALL_RESULTS), QStringLiteral("all"));
  }
  notifications = choice(tx("Notifications"), notices, q(settings.notifications));
  form->addRow(tx("Notifications"), notifications);
  column->addLayout(form);

  // Only where notifications can be sent is their delivery worth a note.
  if (offer.notifications) {
    column->addWidget(kit::label(tx("Windows alerts require an installed CORVANE shortcut. Windows notification "
                                    "settings and Focus assist may suppress them. Delivery problems appear on the "
                                    "job card."),
                                 QStringLiteral("caption")));
  }
  if (background_missing) column->addWidget(background_missing);
  execution_hint = kit::label({}, QStringLiteral("caption"));
  column->addWidget(execution_hint);
  column->addStretch(1);
  return scroll;
}

QWidget* ScheduleDialog::tests_tab(const Settings& settings) {
  auto [scroll, column] = scrolled_page();
  column->addWidget(kit::label(tx("Prove that a backup can be recovered"), QStringLiteral("title")));
  column->addWidget(kit::label(tx("Each test restores a rotating sample to a new folder, rereads SHA256 checksums, "
                                  "opens FITS data and optionally checks the catalogue. A sample proves only the "
                                  "files tested, not the whole archive."),
                               QStringLiteral("muted")));
  column->addWidget(kit::label(tx("Test copies are retained and require additional storage."),
                               QStringLiteral("caption"), QStringLiteral("warning")));

  auto* form = new kit::FormLayout;
  // Joins two independent stored fields into one choice: after-backup on with 14 days gives
  // "both", off with 14 gives "interval", on with 0 gives "after". evaluate() and settings()
  // compare against the same words, so a change here must be made there too.
  const QString mode = settings.test_after_backup && settings.test_days != 0 ? QStringLiteral("both")
                       : settings.test_after_backup                          ? QStringLiteral("after")
                       : settings.test_days != 0                             ? QStringLiteral("interval")
                                                                             : QStringLiteral("off");
  tests = choice(tx("Automatic tests"),
                 {{tx("Off"), QStringLiteral("off")},
                  {tx("After successful backups"), QStringLiteral("after")},
                  {tx("At regular intervals"), QStringLiteral("interval")},
                  {tx("After backups and at intervals"), QStringLiteral("both")}},
                 mode);
  form->addRow(tx("Automatic tests"), tests);
  // For a stored 0 the 30 is only a starting point; settings() returns it only if a mode with
  // intervals is chosen.
  test_days = days(1, 365, tx(" days"), settings.test_days ? settings.test_days : 30, tx("Test interval"));
  form->addRow(tx("Test interval"), test_days);
  sample_size = days(1, 5000, tx(" files per test"), settings.test_sample_size, tx("Rotating sample"));
  form->addRow(tx("Rotating sample"), sample_size);
  test_catalogue = new QCheckBox(tx("Also restore and validate the saved catalogue"));
  test_catalogue->setChecked(settings.test_catalogue);
  form->addRow(tx("Catalogue"), test_catalogue);
  test_folder = new QLineEdit(q(settings.test_parent));
  // The placeholder merely displays the default folder. The field itself stays blank, and
  // settings() then returns an empty path, not this text.
  test_folder->setPlaceholderText(QString::fromStdString((paths::data_dir() / "recovery-tests").string()));
  test_folder->setAccessibleName(tx("Test copies"));
  choose_folder_button = new QPushButton(tx("Choose folder…"));
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(test_folder, 1);
  folder_row->addWidget(choose_folder_button);
  form->addRow(tx("Test copies"), folder_row);
  column->addLayout(form);

  column->addWidget(kit::label(tx("Blank uses the folder shown above. Choose a folder outside the backup destination. "
                                  "Every test retains its copies and consumes additional space; CORVANE checks free "
                                  "space before copying. Reports and folders are available under Recoveries and "
                                  "tests."),
                               QStringLiteral("caption")));
  column->addWidget(kit::label(tx(CLOSED_APP_TESTS), QStringLiteral("caption")));
  validation = kit::label({}, QStringLiteral("caption"), QStringLiteral("warning"));
  column->addWidget(validation);
  column->addStretch(1);
  return scroll;
}

bool ScheduleDialog::tests_on() const { return tests->currentData().toString() != QStringLiteral("off"); }

// Blank is valid because it stands for the default folder. Otherwise only the form of the path is
// tested: "tests/copies" is refused, while an absolute path passes whether or not the folder
// exists.
bool ScheduleDialog::folder_valid() const {
  const QString folder = test_folder->text().trimmed();
  return folder.isEmpty() || std::filesystem::path(folder.toStdString()).is_absolute();
}

// Works from the current widget states alone, so it can be repeated at will once both tabs and the
// buttons exist. It changes enabled states, visibility and texts but no values, so an option
// switched off and on again keeps what was entered.
void ScheduleDialog::evaluate() {
  const bool on = automatic->isChecked();
  frequency->setEnabled(on);
  time_of_day->setEnabled(on);
  weekday->setVisible(frequency->currentData().toString() == QStringLiteral("weekly"));
  weekday->setEnabled(on);
  check_days->setEnabled(checksum_box->isChecked());

  const QString mode = tests->currentData().toString();
  const bool testing = tests_on();
  test_days->setEnabled(mode == QStringLiteral("interval") || mode == QStringLiteral("both"));
  for (QWidget* control : std::initializer_list<QWidget*>{sample_size, test_catalogue, test_folder, choose_folder_button})
    control->setEnabled(testing);

  // A bad folder counts only while tests are on. With tests off its field is disabled and could
  // not be corrected, so it must not block saving.
  const QString problem =
      testing && !folder_valid() ? tx("Enter an absolute folder path for test copies.") : QString();
  validation->setText(problem);
  validation->setVisible(!problem.isEmpty());
  // With a binding the problem text is handed over and Save is left alone here; without one, Save
  // is enabled exactly when the text is empty. The empty text is passed on too, as that tells the
  // binding the problem is gone.
  if (task_binding_) {
    task_binding_(problem);
  } else {
    save_button->setEnabled(problem.isEmpty());
  }

  // The execution mode concerns more than scheduled backups: with those off, it stays selectable
  // while checksum checks, recovery tests or the check on every start are on. With all four off it
  // is disabled but keeps its value.
  execution->setEnabled(on || checksum_box->isChecked() || testing ||
                        startup_check->currentData().toString() == QStringLiteral("launch"));
  execution_hint->setText(execution->currentData().toBool()
                              ? tx(BACKGROUND_HINT)
                              : tx("CORVANE checks due operations while open and catches up one missed run on the "
                                   "next start. Times use the local time zone."));
}

// Evaluates at once, so the new binding receives the current problem without waiting for an edit.
void ScheduleDialog::set_task_binding(TaskBinding binding) {
  task_binding_ = std::move(binding);
  evaluate();
}

// Disabled and hidden controls are read too, so a job whose schedule is switched off keeps its
// frequency, weekday and time. Nothing is validated here; the folder check lies in evaluate().
Settings ScheduleDialog::settings() const {
  Settings result;
  result.enabled = automatic->isChecked();
  result.frequency = frequency->currentData().toString().toStdString();
  result.weekday = weekday->currentData().toInt();
  result.at_time = time_of_day->time().toString(QStringLiteral("HH:mm")).toStdString();
  result.check_days = checksum_box->isChecked() ? check_days->value() : 0;
  result.startup_check = startup_check->currentData().toString().toStdString();
  result.background = execution->currentData().toBool();
  result.warning_days = warning_days->value();
  result.notifications = notifications->currentData().toString().toStdString();
  const QString mode = tests->currentData().toString();
  result.test_after_backup = mode == QStringLiteral("after") || mode == QStringLiteral("both");
  // Reverses the mode built in tests_tab(): "after" gives true and 0 days, "interval" false and
  // the chosen days, "both" true and the days, "off" false and 0.
  result.test_days = mode == QStringLiteral("interval") || mode == QStringLiteral("both") ? test_days->value() : 0;
  result.test_sample_size = sample_size->value();
  result.test_catalogue = test_catalogue->isChecked();
  result.test_parent = test_folder->text().trimmed().toStdString();
  // With notifications on, the language follows the application's default locale: "de_AT" gives
  // "de", "fr_FR" gives "en". With them off the stored language passes through unchanged.
  result.notification_language = result.notifications == "off" ? stored_language_
                                 : QLocale().name().startsWith(QStringLiteral("de")) ? "de"
                                                                                      : "en";
  return result;
}

void ScheduleDialog::accept() {
  // A click on Save is not the only way to get here. A direct call must also be refused while the
  // button is disabled, or the dialog would close with a folder that evaluate() rejected.
  if (!save_button->isEnabled()) return;
  kit::FittedDialog::accept();
}

void ScheduleDialog::choose_test_folder() {
  const QString start = test_folder->text().trimmed().isEmpty() ? data_folder() : test_folder->text();
  const QString chosen = kit::choose_folder(this, tx("Recovery test folder"), start);
  // An empty result leaves the field as it was. Setting the text emits textChanged, so evaluate()
  // checks the new folder without a call here.
  if (!chosen.isEmpty()) test_folder->setText(chosen);
}

}  // namespace corvane::ui::backup
