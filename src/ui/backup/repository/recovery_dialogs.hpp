#pragma once
// The questions before a recovery test and before a destination drive is recorded for a job: how
// a test of one version runs, the review of the test's plan, and the stored drive identity beside
// the connected one. None of them touches a drive; the page computes and carries out the plans.
//
// Texts in the contexts "RecoveryTestDialog", "RecoveryTestReview" and
// "DestinationBindingDialog"; paths and identities show literally. GUI thread only.

#include <QString>
#include <filesystem>
#include <string>

#include "domain/backup/helper/devices.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "ui/kit/dialogs.hpp"
#include "util/json.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace corvane::ui::backup {

class RecoveryTestDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // From the version's inventory record (its "entries" and "catalogue").
  explicit RecoveryTestDialog(const Json& inventory, QWidget* parent = nullptr);

  // "sample" or "full".
  std::string mode() const;
  int sample_size() const;
  // The parent folder of the new test folder, as typed.
  std::filesystem::path root() const;
  bool catalogue() const;

  QComboBox* scope;  // "sample" or "full" as item data
  QSpinBox* size_box;
  QLineEdit* folder_field;
  QPushButton* choose_button;
  QCheckBox* catalogue_box;
  QPushButton* preview;
  QPushButton* cancel_button;

 private:
  void choose_parent();
};

class RecoveryTestReview : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit RecoveryTestReview(const backup_recovery_test::TestPlan& plan, QWidget* parent = nullptr);

  // At most this many files are listed.
  static constexpr int LISTED_FILES = 500;

  QLabel* storage;
  QTreeWidget* files;
  QLabel* problems;
  QPushButton* start;
  QPushButton* cancel_button;
};

// Whether the recorded binding already names the connected drive under the plan's root.
bool binding_unchanged(const backup_devices::RebindPlan& plan);

class DestinationBindingDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit DestinationBindingDialog(const backup_devices::RebindPlan& plan, QWidget* parent = nullptr);

  QLabel* verdict;
  QLabel* previous;
  QLabel* current;
  QLabel* capacity;
  // The caption on the kind of identity, none for a Windows volume.
  QLabel* identity_note = nullptr;
  QPushButton* bind;
  QPushButton* cancel_button;
};

}  // namespace corvane::ui::backup
