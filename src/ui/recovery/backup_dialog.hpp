#pragma once
// The catalogue's own copies: listed newest first with their age and how their contents compare
// with the open catalogue; one taken on demand; one put back in place of the whole catalogue; or
// the catalogue reset to an empty one behind a verified safety copy. Both replacements keep what
// they replace, touch no image file and end in a restart of the program, asked for through
// `restart_requested`. GUI thread only.

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "db/database_reset.hpp"
#include "db/snapshots.hpp"

class QLabel;
class QPushButton;

namespace corvane::ui::kit {
class RecordTableModel;
class RecordTableView;
}  // namespace corvane::ui::kit

namespace corvane::ui::recovery {

// The cells of a listed copy, as the table shows them.
QString copy_taken(const db::snapshots::Snapshot& copy);
QString copy_reason(const db::snapshots::Snapshot& copy);
QString copy_age(double days);
QString copy_size(int64_t bytes);
QString copy_contents(const db::snapshots::Snapshot& copy);
// What the reset asks before it is typed for: what it removes, each count with its own noun.
QString reset_question(const db::database_reset::ResetSummary& counts, const QString& copy, const QString& word);

class BackupDialog : public QDialog {
  Q_OBJECT
 public:
  // `prepare_replace` stops everything in the process that uses the catalogue before it is
  // replaced.
  explicit BackupDialog(QWidget* parent = nullptr, std::function<void()> prepare_replace = {});

  void reload();
  void copy_now();
  void restore_selected();
  void reset_database();

  bool restart_requested = false;
  const std::vector<db::snapshots::Snapshot>& copies() const { return copies_; }

  kit::RecordTableModel* model;
  kit::RecordTableView* table;
  QLabel* location;
  QPushButton* copy_button;
  QPushButton* restore_button;
  QPushButton* folder_button;
  QPushButton* reset_button;

 private:
  // Takes a copy of `kind` and prunes; the copy, or none after showing `title` and the error.
  std::optional<db::snapshots::Snapshot> take_copy(const std::string& kind);

  std::function<void()> prepare_;
  std::vector<db::snapshots::Snapshot> copies_;
};

}  // namespace corvane::ui::recovery
