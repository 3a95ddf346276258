#pragma once
// The retention rules of one job and the review of a retention cleanup. Neither dialog writes
// anything: the page saves the chosen rules, computes the plan and moves the versions the person
// left selected. Contexts "RetentionDialog", "RetentionReview" and "RetentionBar". GUI thread only.

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::ui::backup {

// The zone new rules are written in: `system_id` when the zone database knows it, else "UTC".
QString rules_zone(const QByteArray& system_id);

// The shown name of a retention reason code; an unknown code as it is.
QString reason_name(const std::string& code);

// Edits one job's rules; accepted through "Save rules" or "Save and review cleanup…".
class RetentionDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `system_zone` is the zone Qt reports for this system; an existing policy keeps its own.
  RetentionDialog(const backup_jobs::Job& job, std::optional<backup_retention::Policy> previous,
                  QWidget* parent = nullptr, const QByteArray& system_zone = QTimeZone::systemTimeZoneId());

  // The rules as chosen, in the dialog's zone.
  backup_retention::Policy policy() const;
  bool review_requested() const { return review_requested_; }
  const std::optional<backup_retention::Policy>& previous() const { return previous_; }
  const QString& timezone() const { return timezone_; }

  QCheckBox* enabled;
  QSpinBox* keep_last;
  QSpinBox* keep_weeks;
  QSpinBox* keep_months;
  QLabel* zone_caption;
  QPushButton* cancel_button;
  QPushButton* save_button;
  QPushButton* review_button;

 private:
  void follow_switch();

  std::optional<backup_retention::Policy> previous_;
  QString timezone_;
  bool review_requested_ = false;
};

// Kept, protected and selected shares of a retention plan as one thin bar.
class RetentionBar : public QWidget {
  Q_OBJECT
 public:
  explicit RetentionBar(QWidget* parent = nullptr);
  void counts(int64_t total, int64_t selected, int64_t protected_count);
  int64_t total() const { return total_; }
  int64_t selected() const { return selected_; }
  int64_t protected_count() const { return protected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t total_ = 0;
  int64_t selected_ = 0;
  int64_t protected_ = 0;
};

// A retention plan version by version, 30 to a page; every removable version starts selected
// and the selection survives paging.
class RetentionReview : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit RetentionReview(backup_retention::Plan plan, QWidget* parent = nullptr);

  // The plan's candidates still selected, in the plan's order.
  std::vector<std::string> selected() const;
  int offset() const { return offset_; }
  // Moves the shown page by `change` rows (0, -30 or +30), held to the existing pages.
  void show_page(int change);

  QLabel* summary;
  RetentionBar* bar;
  QTreeWidget* list;
  QLabel* page_caption;
  QPushButton* newer_button;
  QPushButton* older_button;
  QLabel* details;
  QPushButton* cancel_button;
  QPushButton* move_button;

 private:
  void update_selection();
  void update_details();

  backup_retention::Plan plan_;
  int offset_ = 0;
  std::map<std::string, const backup_retention::Version*> versions_;
  std::set<std::string> chosen_;
};

}  // namespace corvane::ui::backup
