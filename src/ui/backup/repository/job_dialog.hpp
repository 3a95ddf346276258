#pragma once
// The dialogs that capture a backup job and confirm its deletion. They touch no file and store
// nothing: the jobs tab saves the accepted job and carries out the soft deletion. The project
// list is read once, in one short catalogue session, when the dialog is built.
//
// Texts in the contexts "JobDialog" and "JobDeletionDialog"; names and paths show literally.
// GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "ui/kit/dialogs.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace corvane::ui::backup {

class JobDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Edits `job`, or captures a new one when none; the projects come from `engine` (the
  // process-wide catalogue when none).
  explicit JobDialog(std::optional<backup_jobs::Job> job = std::nullopt, QWidget* parent = nullptr,
                     std::shared_ptr<db::Engine> engine = nullptr);

  // The edited job: the kept or new id, name and destination without surrounding blanks, the
  // ticked projects for the selected-projects scope (else none: all raw data).
  backup_jobs::Job job() const;
  // The ticked project ids in list order.
  std::vector<int64_t> selected() const;
  // The validation message, empty when the job can be saved.
  QString problem() const;

  // Accepts only while Save is enabled.
  void accept() override;

  QLineEdit* name_field;
  QLineEdit* destination_field;
  QPushButton* choose_button;
  QComboBox* scope;  // all raw data, or selected projects
  QListWidget* projects;
  QCheckBox* catalogue_box;
  kit::Disclosure* advanced;
  QCheckBox* outputs_box;
  QSpinBox* speed_limit;
  QLabel* hint;
  QPushButton* save_button;
  QPushButton* cancel_button;

 private:
  bool selected_scope() const;
  void choose_destination();
  void validate();
  void refit();

  std::string id_;
};

class JobDeletionDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit JobDeletionDialog(const backup_jobs::Job& job, QWidget* parent = nullptr);

  QPushButton* delete_button;
  QPushButton* cancel_button;
};

}  // namespace corvane::ui::backup
