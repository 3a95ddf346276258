#pragma once
// The way back into a working catalogue when the windowed application cannot open its own for
// any reason but another owner: it lists the stored catalogue copies (newest first, pending
// restores' part copies included), lets the person pick any other catalogue file, and restores
// the chosen one. The replaced catalogue is kept as a copy; no image file is touched. Accepted
// after a successful restore, rejected on Cancel or close. GUI thread only.

#include <QString>

#include <vector>

#include "db/snapshots.hpp"
#include "ui/kit/dialogs.hpp"

class QListWidget;
class QPushButton;

namespace corvane::ui::recovery {

class StartupRecoveryDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit StartupRecoveryDialog(const QString& error_text, QWidget* parent = nullptr);

  // The copies in list order, one per row of `list`.
  const std::vector<db::snapshots::Snapshot>& snapshots() const { return snapshots_; }
  QListWidget* list() const { return list_; }
  QPushButton* restore() const { return restore_; }
  QPushButton* choose_button() const { return choose_; }

  // Appends a picked catalogue file (kind "routine", its modification time and size), shown by
  // its full path, and makes it current. Nothing is validated here.
  void add_file(const QString& path);

 private:
  void choose_file();
  void open_data_folder();
  void restore_current();
  void update_restore();

  std::vector<db::snapshots::Snapshot> snapshots_;
  QListWidget* list_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* choose_ = nullptr;
};

}  // namespace corvane::ui::recovery
