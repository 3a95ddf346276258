/*
 * Lets the person pick a catalogue copy and puts it back in place, accepting the dialog once that
 * has worked. The constructor fills the list widget and `snapshots_` side by side, add_file()
 * extends both, and restore_current() uses the current row as an index into the vector, so the two
 * must keep the same length and order. A listing or restore that throws is logged and leaves the
 * dialog usable.
 */
#include "ui/recovery/startup_recovery_dialog.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "db/database_reset.hpp"
#include "platform/paths.hpp"
#include "ui/kit/modal.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::ui::recovery {
namespace {

namespace fs = std::filesystem;

const log::Logger logger("corvane.ui.recovery.startup_recovery_dialog");

QString ui_text(const char* text) { return QCoreApplication::translate("StartupRecoveryDialog", text); }

// Modification time in microseconds since the epoch, made from Qt's millisecond stamp: 1,500 ms
// gives 1,500,000. A file whose time cannot be read gives 0 instead of an error.
int64_t modified_us(const fs::path& path) {
  const QDateTime stamp = QFileInfo(QString::fromStdString(path.string())).lastModified();
  return stamp.isValid() ? stamp.toMSecsSinceEpoch() * 1000 : 0;
}

}  // namespace

StartupRecoveryDialog::StartupRecoveryDialog(const QString& error_text, QWidget* parent) : kit::FittedDialog(parent) {
  setWindowTitle(ui_text("Recover the CORVANE catalogue"));
  resize(720, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addWidget(kit::label(ui_text("Your catalogue could not be opened"), QStringLiteral("headline")));
  layout->addWidget(kit::label(ui_text("Choose a database copy to recover. Your current database will be kept and your "
                                  "image files remain unchanged."),
                               QStringLiteral("muted")));
  layout->addWidget(kit::label(error_text, QStringLiteral("caption"), QStringLiteral("danger")));

  list_ = new QListWidget(this);
  list_->setAccessibleName(ui_text("Catalogue copies"));
  layout->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  choose_ = new QPushButton(ui_text("Choose catalogue copy…"), this);
  auto* open_folder = new QPushButton(ui_text("Open data folder"), this);
  row->addWidget(choose_);
  row->addWidget(open_folder);
  row->addStretch(1);
  layout->addLayout(row);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  restore_ = buttons->addButton(ui_text("Restore and open CORVANE"), QDialogButtonBox::AcceptRole);
  restore_->setProperty("component", QStringLiteral("primary-action"));
  restore_->setEnabled(false);
  layout->addWidget(buttons);

  // Connected before the list is filled, so that selecting the first row already reaches
  // update_restore().
  connect(list_, &QListWidget::currentRowChanged, this, &StartupRecoveryDialog::update_restore);
  connect(choose_, &QPushButton::clicked, this, &StartupRecoveryDialog::choose_file);
  connect(open_folder, &QPushButton::clicked, this, &StartupRecoveryDialog::open_data_folder);
  // The restore button has AcceptRole, so a click emits accepted(). That leads to
  // restore_current() and not straight to accept(), because the dialog may end as accepted only
  // after the restore has succeeded.
  connect(buttons, &QDialogButtonBox::accepted, this, &StartupRecoveryDialog::restore_current);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  try {
    snapshots_ = db::snapshots::snapshots();
  } catch (...) {
    // An unreadable copies folder leaves picking a file as the way forward.
    logger.warning("could not list the catalogue copies", std::current_exception());
  }
  for (const auto& copy : snapshots_) list_->addItem(QString::fromStdString(copy.label()));
  if (!snapshots_.empty()) list_->setCurrentRow(0);
  // Covers the empty list too, where no row change has been signalled.
  update_restore();
}

void StartupRecoveryDialog::add_file(const QString& path) {
  const fs::path file(path.toStdString());
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // On failure file_size() sets `ec` and returns a huge value, so 0 is stored instead. The entry
  // and its list row are added together; one without the other would shift the rows against the
  // vector.
  snapshots_.push_back({file, db::snapshots::ROUTINE, modified_us(file), ec ? 0 : static_cast<int64_t>(size), std::nullopt});
  list_->addItem(path);
  list_->setCurrentRow(list_->count() - 1);
}

void StartupRecoveryDialog::choose_file() {
  QFileDialog chooser(this, ui_text("Choose catalogue copy"), QString(), ui_text("SQLite databases (*.sqlite3)"));
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return;
  const QStringList files = chooser.selectedFiles();
  if (!files.isEmpty() && !files.front().isEmpty()) add_file(files.front());
}

void StartupRecoveryDialog::open_data_folder() {
  // The exception is held here because it must not travel out of a slot into Qt's event loop.
  try {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(paths::data_dir().string())));
  } catch (...) {
    logger.warning("could not open the data folder", std::current_exception());
  }
}

void StartupRecoveryDialog::restore_current() {
  const int row = list_->currentRow();
  // currentRow() is -1 when nothing is selected, which must not reach the cast to an index.
  if (row < 0 || row >= static_cast<int>(snapshots_.size())) return;
  try {
    db::restore_catalogue(snapshots_[static_cast<size_t>(row)]);
  } catch (...) {
    const auto error = std::current_exception();
    logger.warning("could not recover the catalogue", error);
    kit::show_message(this, QMessageBox::Warning, ui_text("Could not recover catalogue"), QString::fromStdString(message_of(error)));
    // Returning without accept() keeps the dialog and its list open, so another copy can be tried.
    return;
  }
  accept();
}

void StartupRecoveryDialog::update_restore() { restore_->setEnabled(list_->currentRow() >= 0); }

}  // namespace corvane::ui::recovery
