#pragma once
// The review of interrupted versions before they are settled: the versions that can be finished
// with their recorded outcome and files, then greyed rows for those left as they are with the
// reason. It changes nothing: the page settles after acceptance of a plan with versions. Context
// "SettleReview". GUI thread only.

#include <QDialog>
#include <QString>
#include <string>

#include "domain/backup/maintenance/settle.hpp"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane::ui::backup {

// The shown outcome of a stored final status; any other status as it is stored.
QString outcome_name(const std::string& status);
// Why a version is left as it is; any other reason as it is stored.
QString blocked_reason(const std::string& reason);

class SettleReview : public QDialog {
  Q_OBJECT
 public:
  explicit SettleReview(const backup_settle::Plan& plan, QWidget* parent = nullptr);

  QLabel* lead;
  QTreeWidget* list;
  QLabel* blocked_caption;  // null without blocked versions
  QPushButton* cancel_button;
  QPushButton* finish_button;  // null without versions to finish
};

}  // namespace corvane::ui::backup
