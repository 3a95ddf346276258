#pragma once
// The review in front of the permanent purge of trashed versions: how the destination's storage
// splits, the trashed versions 30 to a page with a box each, the space the selection gives back,
// and an acknowledgement that every change of the selection takes back. It deletes nothing: the
// page purges `selected` after acceptance. Contexts "StorageBar" and "CleanupReview". GUI thread
// only.

#include <QTreeWidgetItem>
#include <QWidget>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "domain/backup/maintenance/cleanup.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane::ui::backup {

// Active versions, trash only and retained files side by side; shared bytes are inside the
// active part.
class StorageBar : public QWidget {
  Q_OBJECT
 public:
  explicit StorageBar(const backup_cleanup::Plan& plan, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t active_;
  int64_t trash_;
  int64_t other_;
};

class CleanupReview : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit CleanupReview(backup_cleanup::Plan plan, QWidget* parent = nullptr);

  // The chosen versions in the plan's order: what the purge is given.
  std::vector<std::string> selected() const;
  int offset() const { return offset_; }
  // Closes accepted only with a selection and the acknowledgement; otherwise does nothing.
  void accept() override;

  void select_all(bool all);
  void populate();
  void page(int step);
  void changed(QTreeWidgetItem* item, int column);
  void update_summary();

  StorageBar* storage_bar;
  QTreeWidget* list;
  QPushButton* select_all_button;
  QPushButton* clear_button;
  QLabel* page_caption;
  QPushButton* previous_button;
  QPushButton* next_button;
  QLabel* estimate;
  QCheckBox* acknowledgement;
  QPushButton* cancel_button;
  QPushButton* delete_button;

 private:
  void take_back_acknowledgement();

  backup_cleanup::Plan plan_;
  int offset_ = 0;
  std::set<std::string> chosen_;
};

}  // namespace corvane::ui::backup
