#pragma once
// The "Backup versions" tab of the Backup manager: every version of every destination, thirty to
// a page, or the versions in the trash; and the version flows that copy nothing into the archive:
// reports and their export, recovery folders, recovery tests, moving to and from the trash,
// protection, and the reviewed confirmation of a destination drive. Every change is reviewed
// before it runs. Bound to a task runtime a recovery test is a backup task; everything else is a
// page operation. GUI thread only.

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "util/json.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane::ui::kit {
class Card;
class Choice;
class MoreButton;
}  // namespace corvane::ui::kit

namespace corvane::ui::backup {

class BackupManagerPage;

class VersionsTab : public QObject {
  Q_OBJECT
 public:
  static constexpr int64_t PAGE_SIZE = 30;

  using Run = backup_workspace::Run;

  // A version's state in one word and its tone.
  struct State {
    QString word;
    QString tone;
    bool operator==(const State&) const = default;
  };
  static State state(const Run& run);
  // What the state means, ending in the next step; none when there is nothing to say.
  static std::optional<QString> run_hint(const Run& run);
  // "Last recovery test: …" of a recovery test record.
  static QString test_line(const Json& test);

  // Fills the page's `versions_body`.
  explicit VersionsTab(BackupManagerPage* page);

  // Rebuilds the tab from the page's snapshot (on every apply and every view or page change).
  void show_history();
  bool trash_view() const { return trash_view_; }
  int64_t history_offset() const { return history_offset_; }
  // Switches between the versions and the trash, starting on the first page.
  void set_trash_view(bool trash);
  // Moves the first version by `step` (±PAGE_SIZE), not below 0.
  void page(int64_t step);
  // The versions of the current view, in the snapshot's order.
  std::vector<Run> shown_runs() const;

  // Entry points of other cards and panels.
  void show_report(const QString& run_id);
  void show_test_report(const QString& run_id);
  void bind_destination(const QString& job_id);
  void open_recovery_folder(const QString& path);
  void refresh_recovery_history();

  // The version flows.
  void session_details(const Run& run);
  void recovery_details(const QString& recovery_id);
  void export_report(const Json& report, const backup_reports::Labels& labels, const QString& filename);
  void test_recovery(const Run& run);
  void review_test(const Run& run, const backup_recovery_test::TestPlan& plan);
  void test_done(const QString& recovery_id);
  void trash_run(const Run& run);
  void restore_trash(const Run& run);
  void protect_run(const Run& run);

  // Widgets of the last build; the paging row only with more than one page.
  kit::Choice* view = nullptr;
  kit::MoreButton* free_space = nullptr;
  QLabel* caption = nullptr;
  QLabel* page_caption = nullptr;
  QPushButton* newer = nullptr;
  QPushButton* older = nullptr;
  std::vector<kit::Card*> cards;

 signals:
  // The "Free up space" entries.
  void storage_cleanup_requested();
  void scratch_cleanup_requested();
  void settle_requested();
  // The copying flows of a version card, carried out elsewhere.
  void recover_requested(const QString& run_id);
  void check_requested(const QString& run_id);
  void retry_requested(const QString& run_id);
  void catalogue_requested(const QString& run_id);
  // A reviewed drive was bound: `updated` is the shown snapshot with the job's new binding,
  // state "bound", availability and capacity, for the jobs tab alone.
  void destination_bound(const corvane::backup_workspace::Snapshot& updated);

 private:
  QWidget* version_card(const Run& run, QWidget* parent);
  void version_actions(kit::Card* card, const Run& run);
  void show_report_dialog(const Json& report);
  void clear();

  BackupManagerPage* page_;
  bool trash_view_ = false;
  int64_t history_offset_ = 0;
};

}  // namespace corvane::ui::backup
