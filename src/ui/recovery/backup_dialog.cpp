/*
 * Shows the stored copies of the database in a dialog and lets the user make one, put one back, or
 * empty the database. The free functions turn a Snapshot into the table's cell texts, and reload()
 * fills the table from a fresh inspection of the copies. The restore and the reset both replace
 * the database in the same order: ask the user, take the dispatcher lock, run the prepare_
 * callback handed to the constructor, then replace. Once prepare_ has been started, the dialog
 * closes with restart_requested set, whether the replacement worked or threw. Errors from these
 * actions are caught, shown in a warning box and, for restore and reset, logged.
 */
#include "ui/recovery/backup_dialog.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "db/database_reset.hpp"
#include "db/engine.hpp"
#include "db/named_locks.hpp"
#include "db/session.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::recovery {

namespace {

using db::snapshots::Snapshot;

const log::Logger logger("corvane.ui.recovery.backup_dialog");

// Free functions have no tr() of their own, so every text is looked up in the context
// "BackupDialog" by name; the plural texts below must use the same context.
QString text(const char* source) { return QCoreApplication::translate("BackupDialog", source); }

QString file_name(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

QString error_text(std::exception_ptr error) { return QString::fromStdString(message_of(error)); }

void warn(QWidget* parent, const QString& title, const QString& body) {
  kit::show_message(parent, QMessageBox::Warning, title, body);
}

}  // namespace

// Local time in the shape the Backup manager writes its times, so both windows read alike.
QString copy_taken(const Snapshot& copy) {
  return QString::fromStdString(quantities::local_time(iso_utc_seconds(copy.taken_at_us)));
}

// ROUTINE reads as "weekly", and the reset's safety copy is also taken with that kind, so it
// appears under the same reason. A kind that matches none of the four falls through to the
// structure change text, so a new kind needs its own line here.
QString copy_reason(const Snapshot& copy) {
  if (copy.kind == db::snapshots::ROUTINE) return text("weekly");
  if (copy.kind == db::snapshots::PREPARED) return text("prepared recovery copy");
  if (copy.kind == db::snapshots::MANUAL) return text("made with Copy now");
  if (copy.kind == db::snapshots::RECOVERY) return text("before a recovery");
  return text("before a structure change");
}

QString copy_age(double days) {
  if (days < 1) return text("today");
  if (days < 2) return text("yesterday");
  return text("%1 days").arg(QString::number(days, 'f', 0));
}

QString copy_size(int64_t bytes) {
  return QStringLiteral("%1 MB").arg(QString::number(static_cast<double>(bytes) / 1e6, 'f', 1));
}

// The checks run from the worst finding to the mildest and the first match wins, so their order
// matters. A copy with 12 missing and 5 extra rows reads "12 rows fewer than now", and the extra
// rows go unmentioned. Only a copy that passes every test is said to match the current database.
QString copy_contents(const Snapshot& copy) {
  if (!copy.check) return text("not checked");
  const auto& check = *copy.check;
  // An error that is present but holds an empty text does not count as unreadable; the later tests
  // then decide.
  if (check.error && !check.error->empty()) return text("unreadable");
  if (check.empty) return text("empty — likely incomplete");
  if (!check.missing_tables.empty()) return text("incomplete — tables missing");
  if (check.missing_rows > 0) {
    // The count goes in as the plural argument, so that the translation can pick the right form
    // for %n; that argument is an int, hence the cast from the wider count.
    return QCoreApplication::translate("BackupDialog", "%n rows fewer than now", nullptr,
                                       static_cast<int>(check.missing_rows));
  }
  if (check.extra_rows > 0) return text("older state with more rows");
  return text("matches the current database");
}

// Each count is first made into its own phrase with the plural form for its number, then put into
// the sentence by name. A single translated text could follow only one %n, and named places let a
// translation reorder the phrases. The word is passed in so that the question shows exactly what
// reset_database() compares with.
QString reset_question(const db::database_reset::ResetSummary& counts, const QString& copy, const QString& word) {
  const auto counted = [](const char* source, int64_t n) {
    return QCoreApplication::translate("BackupDialog", source, nullptr, static_cast<int>(n));
  };
  return window::fill(
      text("This removes {frames} and {projects} from CORVANE. No image file is touched; scanning the folders again "
           "rebuilds the catalogue.\n\nThe decisions that cannot be rebuilt include:\n• {filters}\n• {sites}\n• "
           "{aliases}\n• {settings}\n• {exclusions}\n• {assessed}\n\nThe verified safety copy {copy} was created "
           "first. Select it in this window and choose Restore selected to undo the reset.\n\nType {word} to reset "
           "the database."),
      {{QStringLiteral("frames"), counted("%n catalogued frames", counts.frames)},
       {QStringLiteral("projects"), counted("%n projects", counts.projects)},
       {QStringLiteral("filters"), counted("%n described filters", counts.described_filters)},
       {QStringLiteral("sites"), counted("%n observing sites", counts.sites)},
       {QStringLiteral("aliases"), counted("%n target and equipment aliases", counts.aliases)},
       {QStringLiteral("settings"), counted("%n saved settings or threshold sets", counts.settings)},
       {QStringLiteral("exclusions"), counted("%n calibration exclusions", counts.calibration_exclusions)},
       {QStringLiteral("assessed"), counted("%n assessed lights", counts.assessed_lights)},
       {QStringLiteral("copy"), copy},
       {QStringLiteral("word"), word}});
}

BackupDialog::BackupDialog(QWidget* parent, std::function<void()> prepare_replace)
    : QDialog(parent), prepare_(std::move(prepare_replace)) {
  setWindowTitle(text("Database copies"));
  setMinimumSize(680, 380);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new kit::SectionHeader(text("Copies of the database"), this));
  auto* hint = new kit::WrappingLabel(
      text("One copy is made on the first start of each week and one before any change to the database's own "
           "structure. The frames can always be read from the archive again — what these hold that the archive does "
           "not is everything you decided: filter passbands, sites, target and equipment names, thresholds."),
      this);
  hint->setProperty("role", "muted");
  column->addWidget(hint);
  column->addWidget(new kit::WrappingLabel(text("Catalogue copies kept by a restore are not automatically deleted. "
                                                "Review their sizes here and remove unwanted copies explicitly in "
                                                "the data folder."),
                                           this));
  // Adapts a plain Snapshot-to-text function to the cell callback a column wants. The model may
  // therefore hold nothing but Snapshot records, which reload() ensures.
  const auto on = [](QString (*cell)(const Snapshot&)) {
    return [cell](const kit::Record& r) { return kit::Value(cell(r.as<Snapshot>())); };
  };
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  model = new kit::RecordTableModel(
      {{.heading = text("Taken"), .value = on(copy_taken)},
       {.heading = text("Reason"), .value = on(copy_reason)},
       {.heading = text("Age"),
        .value = [](const kit::Record& r) { return kit::Value(copy_age(r.as<Snapshot>().age_days())); },
        .align = right},
       {.heading = text("Size"),
        .value = [](const kit::Record& r) { return kit::Value(copy_size(r.as<Snapshot>().size_bytes)); },
        .align = right},
       {.heading = text("Contents"), .value = on(copy_contents)}},
      {}, {}, {}, this);
  const QString empty_text = text("No copies yet. The first is made on the next start.");
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection,
                                  .empty_text = empty_text,
                                  .sortable = false,
                                  .accessible_name = text("Database copies")});
  table->setParent(this);
  column->addWidget(table, 1);
  location = new kit::WrappingLabel(QString(), this);
  location->setProperty("role", "muted");
  column->addWidget(location);

  auto* row = new QHBoxLayout;
  copy_button = new QPushButton(text("Copy now"), this);
  restore_button = new QPushButton(text("Restore selected…"), this);
  folder_button = new QPushButton(text("Open folder"), this);
  reset_button = new QPushButton(text("Reset database…"), this);
  row->addWidget(copy_button);
  row->addWidget(restore_button);
  row->addWidget(folder_button);
  row->addStretch(1);
  row->addWidget(reset_button);
  column->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  column->addWidget(buttons);
  // The Close button has the reject role in Qt, so it arrives as rejected and not as accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(copy_button, &QPushButton::clicked, this, &BackupDialog::copy_now);
  connect(restore_button, &QPushButton::clicked, this, &BackupDialog::restore_selected);
  connect(reset_button, &QPushButton::clicked, this, &BackupDialog::reset_database);
  connect(folder_button, &QPushButton::clicked, this, [] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(db::snapshots::backup_dir().string())));
  });
  // Must come last, because it uses the model, the table, the restore button and the location
  // label created above.
  reload();
}

// Overwrites the location label with the count and folder, so callers that want to report an
// outcome there set their text after calling this.
void BackupDialog::reload() {
  copies_ = db::snapshots::inspect_snapshots(*db::init());
  model->set_records(kit::records(copies_));
  table->resizeColumnsToContents();
  // Enabled as soon as there is a copy, whether or not a row is selected; restore_selected() does
  // nothing without a current row.
  restore_button->setEnabled(!copies_.empty());
  location->setText(text("%1 kept in %2")
                        .arg(copies_.size())
                        .arg(QString::fromStdString(db::snapshots::backup_dir().string())));
}

// Pruning follows the new copy, so older copies are thinned out only once the new one exists.
// Failure leaves as an exception, never as an empty result, which is why the callers dereference
// the value without testing it after their try block.
std::optional<Snapshot> BackupDialog::take_copy(const std::string& kind) {
  Snapshot copy = db::snapshots::take(*db::init(), kind);
  db::snapshots::prune();
  return copy;
}

void BackupDialog::copy_now() {
  std::optional<Snapshot> copy;
  try {
    copy = take_copy(db::snapshots::MANUAL);
  } catch (...) {
    warn(this, text("Could not copy the database"), error_text(std::current_exception()));
    return;
  }
  reload();
  location->setText(text("Copied to %1. %2 kept in %3")
                        .arg(file_name(copy->path))
                        .arg(db::snapshots::snapshots().size())
                        .arg(QString::fromStdString(db::snapshots::backup_dir().string())));
}

void BackupDialog::restore_selected() {
  const QModelIndex current = table->currentIndex();
  if (!current.isValid()) return;
  const auto record = model->record_at(current.row());
  if (!record) return;
  const Snapshot copy = record->as<Snapshot>();
  const QString when = copy_taken(copy);
  QString warning;
  // The warning stays empty for a copy that was not checked, so the question then says nothing
  // about its contents.
  if (copy.check && copy.check->suspicious())
    warning = text("\n\nWarning: this copy does not contain everything in the current database (%1).")
                  .arg(copy_contents(copy));
  QMessageBox question(QMessageBox::Question, text("Restore this copy?"),
                       text("Everything in the database will be replaced by the copy from %1.\n\nWhat is in it now is "
                            "kept alongside the copies rather than deleted, so this can be undone. No image file is "
                            "touched either way.")
                               .arg(when) +
                           warning,
                       QMessageBox::Yes | QMessageBox::Cancel, this);
  // Cancel is the default, so that pressing Enter by reflex does not replace the database.
  question.setDefaultButton(QMessageBox::Cancel);
  question.setTextFormat(Qt::PlainText);
  if (kit::exec_message_box(question) != question.button(QMessageBox::Yes)) return;
  logger.info("restore: putting back " + copy.path.filename().string());
  bool prepared = false;
  std::filesystem::path replaced;
  try {
    // This comes before prepare_, so an exception here leaves the dialog open and asks for no
    // restart.
    db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER).release();
    if (prepare_) {
      // Set before the call, so that a prepare_ that throws halfway still counts as prepared and
      // leads to the restart below.
      prepared = true;
      prepare_();
    }
    replaced = db::restore_catalogue(copy);
  } catch (...) {
    const auto error = std::current_exception();
    logger.warning("restore: failed", error);
    warn(this, text("Could not restore"), error_text(error));
    // After preparation has begun the program cannot simply carry on, so even a failed restore
    // closes the dialog and asks for a restart. Without it the dialog stays open for another try.
    if (prepared) {
      restart_requested = true;
      reject();
    }
    return;
  }
  logger.info("restore: done, what it replaced is kept as " + replaced.filename().string());
  // The flag carries the wish for a restart on its own: it is set before accept() here and before
  // reject() after a late failure, so the dialog's result code does not tell the two cases apart
  // from a plain Close.
  restart_requested = true;
  reload();
  location->setText(
      text("Restored the copy from %1. What it replaced is kept as %2.").arg(when, file_name(replaced)));
  kit::show_message(this, QMessageBox::Information, text("Database restored"),
                    text("CORVANE restarts now, so that every page opens the restored catalogue. The replaced state "
                         "is kept as %1 and can be brought back from the Database copies window afterwards.")
                        .arg(file_name(replaced)));
  accept();
}

// Runs in a fixed order: count what would go, make the safety copy, ask for the word, then
// replace. A failure in the first two steps ends the reset before the database is changed, and the
// question can name a copy that already exists.
void BackupDialog::reset_database() {
  logger.info("reset: requested");
  db::database_reset::ResetSummary counts;
  try {
    counts = db::session_scope([](db::Session& s) { return db::database_reset::summarise(s); });
  } catch (...) {
    const auto error = std::current_exception();
    logger.warning("reset: could not read what it would remove", error);
    warn(this, text("Could not reset the database"), error_text(error));
    return;
  }
  std::optional<Snapshot> copy;
  try {
    copy = take_copy(db::snapshots::ROUTINE);
  } catch (...) {
    const auto error = std::current_exception();
    logger.warning("reset: the safety copy failed", error);
    warn(this, text("Could not make the required safety copy"),
         text("The database was not reset because its safety copy failed.\n\n%1").arg(error_text(error)));
    return;
  }
  // Lists the safety copy before the question opens, since that text tells the user to select it
  // in this window.
  reload();
  const QString name = file_name(copy->path);
  const QString word = text("RESET");
  logger.info("reset: safety copy " + copy->path.filename().string() + " made, asking for the word");
  QInputDialog input(this);
  input.setWindowTitle(text("Reset the database?"));
  input.setInputMode(QInputDialog::TextInput);
  input.setLabelText(reset_question(counts, name, word));
  const bool accepted = kit::exec_dialog(input) == QDialog::Accepted;
  // Spaces around the word are forgiven but case is not: " RESET " matches and "reset" does not.
  // The word is translated, so the comparison uses the same string the question displayed.
  const bool matched = input.textValue().trimmed() == word;
  // Pressing OK with the wrong word counts as a refusal and is not asked again. The safety copy
  // stays in the list either way, and the label says so.
  if (!accepted || !matched) {
    logger.info(std::string("reset: not confirmed (accepted=") + (accepted ? "true" : "false") +
                ", word matched=" + (matched ? "true" : "false") + ")");
    location->setText(text("Safety copy %1 was made. The database was not reset.").arg(name));
    return;
  }
  bool prepared = false;
  try {
    // The named variable keeps the lock until the end of the try block, so it covers both prepare_
    // and the replacement and is given up before the handler shows its warning.
    auto held = db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER);
    if (prepare_) {
      prepared = true;
      prepare_();
    }
    db::reset_database();
  } catch (...) {
    const auto error = std::current_exception();
    logger.warning("reset: replacing the database failed", error);
    warn(this, text("Could not reset the database"), error_text(error));
    // The same rule as in restore_selected(): a failure before prepare_ leaves the dialog usable,
    // a later one closes it and asks for a restart.
    if (prepared) {
      restart_requested = true;
      reject();
    }
    return;
  }
  logger.info("reset: done, previous catalogue kept as " + copy->path.filename().string());
  restart_requested = true;
  // Reads the copies again through the database as it is after the reset, and has to precede the
  // label text, which it would otherwise overwrite.
  reload();
  location->setText(
      text("Database reset. Restore %1 from this list to bring the previous catalogue and decisions back.").arg(name));
  kit::show_message(this, QMessageBox::Information, text("Database reset"),
                    text("CORVANE restarts now, so that every page opens the new, empty catalogue. The previous "
                         "catalogue is kept as %1 and can be brought back from the Database copies window afterwards.")
                        .arg(name));
  accept();
}

}  // namespace corvane::ui::recovery
