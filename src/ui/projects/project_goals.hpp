#pragma once
// What a project aims for and what each of its computations still lacks, shared by the Analysis
// and Capture tabs so that the two never read one capture plan in two ways: the inline goal
// editor, the row of one goal against its progress, the capture-plan block that hosts both, and
// the readiness board with its words. None of them opens a catalogue session: they render what
// they are given and emit what the person asks for. GUI thread only.

#include <QFrame>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/readiness.hpp"

class QCheckBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui::kit {
class SectionHeader;
}

namespace corvane::ui::projects {

// (kind, label) of a goal target.
using GoalTarget = std::pair<std::string, std::string>;
// The mean length in seconds of one light recorded for a target.
using GoalExposures = std::map<GoalTarget, double>;

// Readiness words (context "ComputationReadinessBoard"); an unknown key shows itself.
QString computation_label(const QString& key);
QString parameter_label(const QString& key);
// Empty for a source not worth a qualifier.
QString source_label(const QString& key);
QString action_label(const QString& key);
QString parameter_summary(const readiness::Parameter& parameter);

// "≈ 120 lights at 300 s", or "no exposure recorded yet" without a positive exposure.
QString goal_estimate(double hours, std::optional<double> exposure);
// The mean light length per filter row, then per line row (the first row of a line wins).
GoalExposures goal_exposures(const project_detail::ProjectDetail& detail);

class CaptureGoalsEditor : public QFrame {
  Q_OBJECT
 public:
  struct Row {
    std::string kind;
    std::string label;
    QFrame* frame = nullptr;
    QCheckBox* include = nullptr;
    QDoubleSpinBox* hours = nullptr;
    QLabel* estimate = nullptr;
    std::optional<project_detail::CaptureGoalProgress> stored;  // the goal that filled the row
    bool hours_changed = false;
  };

  explicit CaptureGoalsEditor(QWidget* parent = nullptr);
  void configure(const std::vector<std::string>& signal_lines, const std::vector<std::string>& filters,
                 const std::vector<project_detail::CaptureGoalProgress>& goals,
                 const std::map<std::string, std::string>& techniques, const GoalExposures& exposures = {});
  // One draft per included row, in row order. A stored goal whose hours were left alone keeps its
  // exact seconds, and every stored goal keeps its frame target: the spin box shows neither.
  std::vector<capture_goals::GoalDraft> drafts() const;
  const std::vector<Row>& rows() const { return rows_; }

  QLabel* empty_note;
  QPushButton* cancel_button;
  QPushButton* save_button;

 signals:
  void saved(const std::vector<corvane::capture_goals::GoalDraft>& drafts);
  void cancelled();

 private:
  QVBoxLayout* rows_layout_;
  std::vector<Row> rows_;
  GoalExposures exposures_;
};

// A new frame showing one goal against its progress (context "CaptureGoalRow").
QFrame* capture_goal_row(const project_detail::CaptureGoalProgress& goal, QWidget* parent = nullptr);

// The "Capture plan" heading with the goal action, the plan's summary, one row per goal and the
// editor, hidden until opened. Texts in the host's translation context.
class CapturePlanBlock : public QWidget {
  Q_OBJECT
 public:
  CapturePlanBlock(const char* context, QWidget* parent = nullptr);
  // Summary, rows and editor for the detail; the editor keeps its open or closed state.
  void render(const project_detail::ProjectDetail& detail, const std::vector<std::string>& signal_lines,
              const std::map<std::string, std::string>& techniques);
  void open_editor();
  void close_editor();
  bool editor_open() const;
  const std::vector<QFrame*>& goal_rows() const { return goal_rows_; }

  kit::SectionHeader* heading;
  QHBoxLayout* heading_row;  // hosts add their own buttons after the goal action
  QPushButton* goal_action;
  QLabel* summary;
  CaptureGoalsEditor* editor;

 signals:
  void goals_saved(const std::vector<corvane::capture_goals::GoalDraft>& drafts);

 private:
  QString tx(const char* text) const;
  void label_action();

  const char* context_;
  bool has_goals_ = false;
  QVBoxLayout* rows_layout_;
  std::vector<QFrame*> goal_rows_;
};

// The plan's one-line summary as both tabs word it, in the given context.
QString capture_plan_summary(const char* context, const project_detail::ProjectDetail& detail);

class ComputationReadinessBoard : public QFrame {
  Q_OBJECT
 public:
  explicit ComputationReadinessBoard(QWidget* parent = nullptr);
  // Rebuilds the rows; none hides the board.
  void set_readiness(const std::optional<readiness::ProjectReadiness>& readiness);
  const std::vector<QFrame*>& rows() const { return rows_; }

  QLabel* summary;

 signals:
  void parameter_requested(const QString& key);

 private:
  QVBoxLayout* rows_layout_;
  std::vector<QFrame*> rows_;
};

}  // namespace corvane::ui::projects
