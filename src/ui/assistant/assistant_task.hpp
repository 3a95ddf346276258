#pragma once
// The frame around one Assistant task: the way back to the task list, the step rail, one page
// per step, and a footer with Back, a status line, the reason the forward button is disabled,
// and the forward button. A concrete task subclasses it, adds one page per step and overrides
// the hooks; the step changes only through `go_to`. Nothing here touches a file. GUI thread
// only.

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "domain/fileops/run_summary.hpp"

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/workers.hpp"

class QVBoxLayout;

namespace corvane::ui::assistant {

// A word-wrapped, plain-text line that hides itself while empty, so its filled bar never
// stands empty between the buttons. Use through this type: QLabel::setText is not virtual.
class StatusLine : public kit::WrappingLabel {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent = nullptr);
  void setText(const QString& text);  // replaces QLabel::setText
};

// A step's page: a vertical column without margins.
QWidget* step_page(int spacing);
// A word-wrapped plain-text label drawn by its style role ("caption", "strong", …).
QLabel* role_label(const QString& text, const char* role, QWidget* parent);
// Ends a task's worker thread and forgets it, waiting for its running job (nothing when none).
void end_thread(workers::ThreadRef& thread);

// What a finished move run tells: its sentence (after the settling of an earlier run, when there
// was one) and the summary read back from its record (none when the record cannot be read).
struct RunOutcome {
  QString message;
  std::optional<run_summary::RunSummary> summary;
  // Reports to `work`: failed with the details when the run needs attention, else finished.
  void report(kit::WorkReporter& work, const QString& failure_title) const;
};
RunOutcome read_outcome(const QString& record, const QString& settled);

class AssistantTask : public QWidget {
  Q_OBJECT
 public:
  // (title, one-line hint) of each step.
  using Steps = std::vector<std::pair<QString, QString>>;
  struct ForwardState {
    QString text;
    bool enabled = true;
    bool prominent = true;
  };

  AssistantTask(const QString& title, const QString& description, Steps steps, QWidget* parent = nullptr);

  // Wraps `page` in a vertical-only scroll area and adds it; answers its index. Add one page
  // per step, in step order.
  int add_page(QWidget* page);
  int step() const { return step_; }
  const Steps& steps() const { return steps_; }
  // Shows the step (clamped into range), redraws the rail, calls `enter_step`, then `refresh`.
  void go_to(int index);
  // Back to the first step: what re-entering a task means. A task at rest forgets the outcome
  // of its last run, so it reopens on what is the case now; one at work keeps its line.
  void restart();
  // Whether a plan or a run of the task is in flight.
  virtual bool busy() const { return false; }
  // Asks the hooks again for the state of the two buttons.
  virtual void refresh();

  // The rail now on show (a new widget after every `go_to`).
  kit::WorkflowRail* rail() const { return rail_; }

  QPushButton* all_tasks;
  kit::SectionHeader* header;
  QStackedWidget* pages;
  QPushButton* back;
  StatusLine* status;
  QLabel* blocked_reason;
  QPushButton* forward;

  // Hooks a task overrides.
  virtual void enter_step(int index);
  virtual ForwardState forward_state(int index);  // default: "Next", enabled, prominent
  virtual QString forward_blocked(int index);     // asked only while forward is disabled
  virtual bool back_allowed(int index);
  virtual void advance();  // default: the next step
  virtual void retreat();  // default: the previous step
  virtual void reload();
  virtual void shutdown();

 signals:
  void closed();
  // The task's work changed the archive or its run records.
  void changed();

 private:
  void draw_rail();

  Steps steps_;
  int step_ = 0;
  QVBoxLayout* rail_host_;
  kit::WorkflowRail* rail_ = nullptr;
};

}  // namespace corvane::ui::assistant
