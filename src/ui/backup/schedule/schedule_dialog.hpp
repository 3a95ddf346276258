#pragma once
// The automation of one backup job: when backups run by themselves, how often every checksum is
// checked, the start-up check, whether the system's background scheduler also runs them while the
// program is closed, the warning of a missing backup, notifications and recovery tests. Only what
// this system can serve can be chosen (running while closed is listed disabled, with the reason,
// where the system cannot serve it): a stored value it cannot serve opens on the first item. The
// dialog stores nothing; the jobs tab saves the accepted settings.
//
// Texts in context "ScheduleDialog"; names and paths show literally. GUI thread only.

#include <QString>
#include <functional>
#include <optional>

#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace corvane::ui::backup {

// What the system's interfaces can serve.
struct ScheduleOffer {
  bool background = false;     // a background scheduler that runs while the program is closed
  bool notifications = false;  // outcome notifications
};

// Asks the installed background task and notifier (the background task may ask the system).
ScheduleOffer platform_offer();

class ScheduleDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `offer` none: `platform_offer()`.
  ScheduleDialog(const backup_jobs::Job& job, const backup_schedule::Settings& settings, QWidget* parent = nullptr,
                 std::optional<ScheduleOffer> offer = std::nullopt);

  // The settings as the controls say, field for field.
  backup_schedule::Settings settings() const;

  // Hands the save button's decision to a task binding: `binding` receives the validation text
  // (empty: none) at every evaluation, for the binding's "validation" reason, and the binding
  // enables the button. Evaluates again. Empty: the dialog enables the button itself.
  using TaskBinding = std::function<void(const QString& validation)>;
  void set_task_binding(TaskBinding binding);
  // Enables, shows and words the controls after a change.
  void evaluate();

  void accept() override;

  QTabWidget* tabs;
  QCheckBox* automatic;
  QComboBox* frequency;
  QComboBox* weekday;
  QTimeEdit* time_of_day;
  QCheckBox* checksum_box;
  QSpinBox* check_days;
  QComboBox* startup_check;
  QComboBox* execution;
  QSpinBox* warning_days;
  QComboBox* notifications;
  QLabel* execution_hint;
  // Why running while the program is closed cannot be chosen here; none where it can.
  QLabel* background_missing = nullptr;
  QComboBox* tests;
  QSpinBox* test_days;
  QSpinBox* sample_size;
  QCheckBox* test_catalogue;
  QLineEdit* test_folder;
  QPushButton* choose_folder_button;
  QLabel* validation;
  QPushButton* save_button;
  QPushButton* cancel_button;

 private:
  QWidget* schedule_tab(const backup_schedule::Settings& settings, const ScheduleOffer& offer);
  QWidget* tests_tab(const backup_schedule::Settings& settings);
  bool tests_on() const;
  bool folder_valid() const;
  void choose_test_folder();

  std::string stored_language_;
  TaskBinding task_binding_;
};

}  // namespace corvane::ui::backup
