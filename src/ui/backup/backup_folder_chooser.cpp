/*
 * Lets one process-wide replaceable function answer folder questions, with Qt's own directory
 * dialog as the fallback.
 */
#include "ui/backup/backup_folder_chooser.hpp"

#include <QFileDialog>
#include <utility>

namespace corvane::ui::backup {

namespace {
// Built empty on first use; an empty function tests false, which selects the fallback.
FolderChooser& installed() {
  static FolderChooser chooser;
  return chooser;
}
}  // namespace

FolderChooser set_folder_chooser(FolderChooser chooser) { return std::exchange(installed(), std::move(chooser)); }

QString choose_folder(QWidget* parent, const QString& title, const QString& start) {
  if (const FolderChooser& chooser = installed()) return chooser(parent, title, start);
  return QFileDialog::getExistingDirectory(parent, title, start);
}

}  // namespace corvane::ui::backup
