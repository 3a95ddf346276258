#pragma once
// The dialogs a person passes before anything is written to a destination or a recovery folder:
// the review of a backup or recovery plan, the confirmation of moving one version into the
// destination's trash or restoring it, and the picking of files to recover from one version.
// They only show plain values handed to them and hand a choice back; none of them touches a
// drive or runs anything. Counts and sums over a plan or an inventory run once, when a dialog
// is built, and a list never holds more than 500 rows, so plans of any size open quickly.
//
// Texts in the contexts "ReviewDialog", "TrashReviewDialog" and "RecoveryDialog"; paths, file
// and project names show literally. GUI thread only.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/trash.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "util/json.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvane::ui::backup {

// The rows a file list shows at most; the rest is counted.
inline constexpr int MAX_ROWS = 500;
// Lines of the problem and unreadable-source lists; the rest is counted.
inline constexpr int MAX_PROBLEM_LINES = 8;
inline constexpr int MAX_SKIPPED_LINES = 5;

// What the dialogs show of a backup version (a row of the version list). Built from any record
// with the fields `name`, `started_at`, `root` and `file_count`, such as the page's `Run`.
struct Version {
  std::string name;
  std::string started_at;  // ISO-8601
  std::string root;        // the destination folder
  int64_t file_count = 0;

  template <class Run>
  static Version of(const Run& run) {
    return Version{run.name, run.started_at, run.root, static_cast<int64_t>(run.file_count)};
  }
};

using ReviewedPlan = std::variant<backup_plan::Plan, backup_recovery::RecoveryPlan>;

// The words of one plan error: a known ending after "<path>: " or a known whole error in the
// program's own sentence, anything else verbatim.
QString problem_text(const std::string& error);

// The review of a backup or recovery plan. Accepted: execute `reviewed_plan`; rejected with
// `reread`: plan the backup again reading every existing object; rejected otherwise: nothing.
class ReviewDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  explicit ReviewDialog(backup_plan::Plan plan, QWidget* parent = nullptr);
  explicit ReviewDialog(backup_recovery::RecoveryPlan plan, QWidget* parent = nullptr);

  // Presents the preview as a retry of a failed or stopped version.
  void mark_retry();
  // The plan as reviewed, with `accept_skipped` as the box was left.
  const ReviewedPlan& reviewed_plan() const { return plan_; }
  // Whether the person chose to plan again reading every existing file.
  bool reread() const { return reread_; }
  bool recovery() const { return std::holds_alternative<backup_recovery::RecoveryPlan>(plan_); }
  // Every problem in its words, also those beyond the listed lines.
  const QStringList& problems() const { return problems_; }

  // Driven by tests exactly as by hand; optional parts are null when absent.
  QLabel* headline;
  QLabel* target;
  QWidget* notes;
  kit::Card* problem_card = nullptr;
  QLabel* problem_list = nullptr;
  kit::Card* skipped_card = nullptr;
  QLabel* skipped_list = nullptr;
  QCheckBox* accept_skipped = nullptr;
  QLabel* effect;
  // A backup's: what the required size holds besides the new files (the catalogue copy written
  // twice and the room kept free).
  QLabel* reserve_note = nullptr;
  QLabel* consequence;
  QLabel* shared_warning = nullptr;
  QLabel* versions_note = nullptr;
  QLabel* drive_id = nullptr;
  QTreeWidget* files;
  QLabel* blocked;
  QPushButton* cancel;
  QPushButton* write;
  QPushButton* reread_button = nullptr;

  // Accepts only while the plan can start.
  void accept() override;

 private:
  // Item facts gathered in one pass.
  struct Counts {
    int64_t files = 0;
    int64_t fresh = 0;  // not present at the destination
    int64_t trusted = 0;
    int64_t size = 0;
    bool shares_volume = false;
  };
  void build();
  static Counts count(const backup_plan::Plan& plan);
  static Counts count(const backup_recovery::RecoveryPlan& plan);
  QStringList work_out_problems(const Counts& counts) const;
  void add_problem_card(QVBoxLayout* layout);
  void add_skipped_card(QVBoxLayout* layout, const backup_plan::Plan& plan);
  void add_effect_card(QVBoxLayout* layout, const Counts& counts);
  void add_reserve_note(kit::Card* card, const backup_plan::Plan& plan);
  void fill_files();
  void set_accepted_skipped(bool accepted);
  void evaluate();
  bool can_execute() const;

  ReviewedPlan plan_;
  QStringList problems_;
  bool reread_ = false;
  QVBoxLayout* notes_layout_ = nullptr;
};

// Confirms moving one version into the destination's trash (with its plan) or restoring it
// from there (without). Accepted: move (or restore); rejected: nothing.
class TrashReviewDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  TrashReviewDialog(const Version& version, const std::optional<backup_trash::TrashPlan>& plan,
                    QWidget* parent = nullptr);
  template <class Run>
  TrashReviewDialog(const Run& run, const std::optional<backup_trash::TrashPlan>& plan, QWidget* parent = nullptr)
      : TrashReviewDialog(Version::of(run), plan, parent) {}

  QLabel* headline;
  QLabel* version_line;
  QLabel* destination;
  QLabel* figures = nullptr;
  QLabel* explanation;
  QLabel* shared_line = nullptr;
  QPushButton* cancel;
  QPushButton* confirm;
};

// One file of a version's inventory as the recovery picker reads it.
struct InventoryFile {
  std::string relative;
  int64_t size = 0;
  std::string project;
  std::string kind;
  bool operator==(const InventoryFile&) const = default;
};

// Picks files of one version and a recovery folder. After acceptance the page reads
// `folder_text` and `selected` and plans the recovery of exactly those files.
class RecoveryDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `inventory` is the version's inventory payload; its "entries" are read.
  RecoveryDialog(const Version& version, const Json& inventory, QWidget* parent = nullptr);
  template <class Run>
  RecoveryDialog(const Run& run, const Json& inventory, QWidget* parent = nullptr)
      : RecoveryDialog(Version::of(run), inventory, parent) {}

  // The entries that pass the current filters, in inventory order.
  std::vector<InventoryFile> matching() const;
  int64_t matching_count() const { return static_cast<int64_t>(matches_.size()); }
  // The chosen relative paths, whatever the filters hide.
  std::set<std::string> selected() const;
  int64_t selected_count() const { return chosen_; }
  // The recovery folder as typed, blanks kept.
  QString folder_text() const;

  QLabel* headline;
  QLabel* version_line;
  QComboBox* project;
  QLineEdit* search;
  QPushButton* select_matching;
  QPushButton* clear_selection;
  QTreeWidget* files;
  QLabel* count_line;
  QLineEdit* folder;
  QPushButton* choose;
  QPushButton* cancel;
  QPushButton* preview;

  // Accepts only with files chosen and a folder typed.
  void accept() override;

 private:
  struct File {
    InventoryFile entry;
    std::string folded;  // the relative path case-folded once
    bool calibration = false;
    size_t path = 0;  // index of its distinct relative path
  };
  void filter();
  void refill();
  void update_state();
  void row_changed(QTreeWidgetItem* item, int column);
  void mark(size_t path, bool chosen);
  void choose_folder();

  std::vector<File> files_;
  std::vector<std::string> paths_;  // the distinct relative paths
  std::vector<char> chosen_paths_;  // per distinct path
  int64_t chosen_ = 0;
  std::vector<size_t> matches_;  // indices into files_
};

}  // namespace corvane::ui::backup
