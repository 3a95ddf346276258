#pragma once
// The review of leftover copy fragments before their permanent removal: the first LISTED
// fragments, how many more there are, the recent ones left out, and an acknowledgement the
// delete button follows. Without fragments it only informs. It deletes nothing: the page runs
// the removal after acceptance of a plan with fragments. Context "ScratchReview". GUI thread
// only.

#include "domain/backup/maintenance/scratch.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane::ui::backup {

class ScratchReview : public kit::FittedDialog {
  Q_OBJECT
 public:
  static constexpr int LISTED = 500;

  explicit ScratchReview(const backup_scratch::Plan& plan, QWidget* parent = nullptr);

  QLabel* lead;
  QLabel* recent_caption;  // null without recent fragments
  QTreeWidget* list;
  QCheckBox* acknowledgement;  // null without fragments
  QPushButton* cancel_button;
  QPushButton* delete_button;  // null without fragments
};

}  // namespace corvane::ui::backup
