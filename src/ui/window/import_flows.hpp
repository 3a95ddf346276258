#pragma once
// The catalogue-wide work the main window starts itself: importing a capture folder, rescanning
// a folder the File browser names, and computing the checksums raw files still lack. It asks the
// person (folder, drive root, scan options, the checksum question), hands the work to the scan
// and checksum controllers, offers the status bar's stop buttons and reports the outcome: with a
// task runtime bound only the outcome (progress is on the task button and page), without one
// progress, the slow-step notice and the outcome through the status bar's work reporting.
//
// Owned by the window; GUI thread only. Texts in context "MainWindow".

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"

class QAction;
class QSettings;

namespace corvane::task_controller {
class TaskController;
}
namespace corvane::ui::ingest {
class ScanController;
class HashBackfillController;
}  // namespace corvane::ui::ingest

namespace corvane::ui::window {

class MainWindow;

// The outcome line of a finished scan; `findings` is the data-hygiene count to name.
QString scan_outcome_text(const scanner::ScanResult& result, int64_t findings);
// The outcome line of a finished checksum run.
QString checksum_outcome_text(const checksum_backfill::HashBackfillResult& result);

class ImportFlows : public QObject {
  Q_OBJECT
 public:
  // The last folder imported (where the folder dialog opens).
  static constexpr const char* LAST_FOLDER_SETTING = "scan/last_folder";

  explicit ImportFlows(MainWindow& window);
  ~ImportFlows() override;

  // "&Import folder…", for the File menu and the toolbar.
  QAction* import_action() const { return import_action_; }
  // Repaints the action's icon in the current theme's colours.
  void refresh_icon();
  // Re-evaluates the import action on every change of the runtime from now on.
  void bind_tasks(task_controller::TaskController* runtime);
  // Asks running work to stop (joining the controllers' own threads); once.
  void shutdown();
  // Says at once that running work is stopping: each shown stop button becomes a disabled
  // "Stopping…" and the status line tells what the work finishes first. The window calls it
  // before its shut-down waits for that work, so a quit during a scan is answered on screen.
  void show_stopping();

  // The flows.
  void on_import();
  void on_scan_path(const QString& folder);
  void on_hash_backfill_requested();
  // Without a runtime always; with one, when a catalogue edit could be admitted now.
  bool catalogue_actions_allowed() const;
  void update_catalogue_actions();

  // Built on first use.
  ingest::ScanController* scan_controller() const { return scan_; }
  ingest::HashBackfillController* hash_controller() const { return hash_; }

 private:
  bool confirm_volume_root(const QString& folder);
  std::optional<std::pair<bool, bool>> ask_scan_options();
  void start_scan(const QString& folder, bool compute_hashes, bool skip_xisf);
  void stop_scan();
  void on_scan_progress(int current, int total, const QString& name);
  void on_scan_finished(const scanner::ScanResult& result);
  void on_scan_failed(const QString& error);
  void stop_hash();
  void show_scan_stopping();
  void show_hash_stopping();
  void note_stopping(const QString& text);
  void on_hash_finished(const checksum_backfill::HashBackfillResult& result);
  void on_hash_failed(const QString& error);
  void after_scan();
  void finish_catalogue_work(const QString& text);

  MainWindow& window_;
  std::unique_ptr<QSettings> settings_;
  QPointer<task_controller::TaskController> runtime_;
  QAction* import_action_ = nullptr;
  ingest::ScanController* scan_ = nullptr;
  ingest::HashBackfillController* hash_ = nullptr;
  bool stopped_ = false;
};

}  // namespace corvane::ui::window
