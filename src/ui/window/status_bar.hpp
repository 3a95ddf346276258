#pragma once
// The main window's status bar: the task button's place, a progress bar, the stop buttons of a
// scan and a checksum run, the archive totals and size, and the reporting of long work with the slow-step notice. Texts are translated in
// context "MainWindow". GUI thread only.

#include <QStatusBar>
#include <QString>
#include <QTimer>

#include "domain/archive/stats.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::ui::window {

// How long a message stays, in milliseconds.
inline constexpr int REFUSAL_MS = 5000;
inline constexpr int TASK_OUTCOME_MS = 10000;
inline constexpr int LOCAL_OUTCOME_MS = 15000;
// From this many seconds on one step, the step is followed by the seconds spent on it.
inline constexpr int SLOW_WORK_SECONDS = 5;
inline constexpr int SLOW_WORK_TICK_MS = 1000;
inline constexpr int PROGRESS_MAX_WIDTH = 220;

class StatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Puts the task button first among the permanent widgets (once).
  void set_task_button(QWidget* button);

  // Long work, as a page's work reporter announces it. A failure shows a critical message box
  // over the window.
  void start_work(const QString& message, int total);
  void update_work(int current, int total, const QString& name);
  void finish_work(const QString& message);
  void fail_work(const QString& title, const QString& error);
  // One tick of the slow-step timer (run by it every second while a step is shown).
  void check_slow_step();
  bool slow_step_timer_active() const { return slow_timer_.isActive(); }

  // "Loading archive overview…" until totals arrive.
  void show_loading();
  void show_totals(const stats::ArchiveTotals& totals);

  QLabel* archive_label() const { return archive_; }
  QLabel* storage_label() const { return storage_; }
  QProgressBar* progress_bar() const { return progress_; }
  // Hidden until the import flows show them for a running scan or checksum run.
  QPushButton* scan_stop_button() const { return scan_stop_; }
  QPushButton* hash_stop_button() const { return hash_stop_; }

 private:
  void show_step(const QString& message);

  QProgressBar* progress_;
  QPushButton* scan_stop_;
  QPushButton* hash_stop_;
  QLabel* archive_;
  QLabel* storage_;
  QTimer slow_timer_;
  QString step_;
  double step_shown_at_ = 0.0;
};

// "{frames}, {lights}, {integration} integration", or "No archive scanned" for no frames.
QString archive_text(const stats::ArchiveTotals& totals);

}  // namespace corvane::ui::window
