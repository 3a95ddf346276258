#pragma once
// The Assistant page (section "organise"): the data-management tasks as cards, one task on view
// at a time in place of the cards, and under them the history of every run those tasks
// recorded, with an undo for the runs that moved files and the check of unfinished runs.
//
// The history is rebuilt from the run records on every refresh; nothing of it is kept. Undo and
// check go through the safe file operations; the page holds no file code of its own. Texts in
// context "OrganisePage". GUI thread only.

#include <QList>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/fileops/manifest.hpp"
#include "ui/assistant/task_chooser.hpp"
#include "ui/kit/workers.hpp"
#include "ui/window/page.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace corvane::reconcile {
struct Report;
}
namespace corvane::ui::fileops {
class ReconcileController;
}
namespace corvane::ui::kit {
class PageHeader;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::assistant {

namespace fs = std::filesystem;

class AssistantTask;

inline const QString TASK_BACKUP = QStringLiteral("backup");
inline const QString TASK_ORGANISE = QStringLiteral("organise");
inline const QString TASK_OFFLOAD = QStringLiteral("offload");
inline const QString TASK_DUPLICATES = QStringLiteral("duplicates");

// The four tasks in list order, worded in the interface language of the call.
std::vector<TaskInfo> task_list();

// Builds one task with the page's reporter.
using TaskFactory = std::function<AssistantTask*(kit::WorkReporter* work, QWidget* parent)>;
// The tasks this build has, by key. A task that exists adds one line here.
std::map<QString, TaskFactory> task_factories();

// One listed run: its kind and its record.
struct HistoryEntry {
  std::string kind;
  fs::path path;
  bool operator==(const HistoryEntry&) const = default;
};

// The run kinds an undo exists for, and those listed (the undoable ones and the copy runs).
bool undoable_kind(std::string_view kind);
// A run that moved or failed something, is still open, or is a copy run.
bool worth_listing(const manifest::Manifest& run);
// The runs the history lists, newest record file first; unreadable records are left out.
std::vector<HistoryEntry> history_runs();
// "{task}, recorded in {name} - {outcome}."
QString run_title(const manifest::Manifest& run);
// The problems of the run and of its unfinished undos, at most three worded; none when there is
// neither a problem nor an unfinished undo.
std::optional<QString> problems_text(const manifest::Manifest& run);

// Puts one listed run back on the thread "organise-undo" in its own catalogue session; each file
// that came back is reported as it lands.
class UndoWorker : public QObject {
  Q_OBJECT
 public:
  UndoWorker(HistoryEntry entry, int total) : entry_(std::move(entry)), total_(total) {}
  void run();
 signals:
  void progress(int current, int total, const QString& name);
  // The undo's outcome: files put back, files that could not be, and its record's name (may be empty).
  void finished(qint64 restored, qint64 failed, const QString& record);
  // Nothing was put back: the error in interface words.
  void failed(const QString& text);

 private:
  HistoryEntry entry_;
  int total_ = 0;
};

class OrganisePage : public window::PageOf<OrganisePage> {
  Q_OBJECT
 public:
  explicit OrganisePage(QWidget* parent = nullptr);
  ~OrganisePage() override;

  void reload() override;
  void shutdown() override;
  kit::WorkReporter* work() override { return work_; }
  void plan_frame_scope(const QList<qint64>& frame_ids, const QString& label) override;

  // Puts the task of the key on view after its reload and restart; an unknown key does nothing.
  void open_task(const QString& key);
  void show_chooser();
  // The task of the key, or none when this build has no such task.
  AssistantTask* task(const QString& key) const;
  // The task on view, or none while the chooser is.
  AssistantTask* current_task() const;

  void refresh_history();
  // Asks, then puts the run back on a worker thread; the window stays responsive meanwhile and the
  // outcome stays in the history's status line until another task or action is chosen.
  void undo_run(const HistoryEntry& entry);
  bool undoing() const { return static_cast<bool>(undo_thread_); }
  void check_runs();

  TaskChooser* chooser() const { return chooser_; }
  QLabel* history_status() const { return history_status_; }
  QPushButton* history_check() const { return check_; }
  QWidget* history_rows() const { return rows_host_; }
  fileops::ReconcileController* check_controller() const { return controller_; }
  // Opens a run's record in the system's viewer (tests replace the viewer).
  void open_record(const fs::path& record) const;
  void set_opener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }

 private:
  QWidget* run_row(const HistoryEntry& entry, const manifest::Manifest& run);
  void on_checked(const reconcile::Report& report);
  void on_check_failed(const QString& error);
  void on_undone(qint64 restored, qint64 failed, const QString& record);
  void on_undo_failed(const QString& text);
  void join_undo();
  // Shows `text` in the history's status line until the person moves on.
  void note(const QString& text);

  kit::WorkReporter* work_ = nullptr;
  kit::PageHeader* header_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  TaskChooser* chooser_ = nullptr;
  std::vector<std::pair<QString, AssistantTask*>> tasks_;
  QLabel* history_status_ = nullptr;
  QPushButton* check_ = nullptr;
  QWidget* rows_host_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  fileops::ReconcileController* controller_ = nullptr;
  workers::ThreadRef undo_thread_;
  QString undo_name_;
  // The last outcome of an undo or a check, kept over refreshes; empty when none is shown.
  QString note_;
  std::function<void(const QString&)> opener_;  // none: the system's viewer
};

// Makes the page the workspace of the section "organise".
void add_organise_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::assistant
