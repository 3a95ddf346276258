/*
 * Builds the widgets that show how far a project is from its capture goals, let a person edit
 * those goals, and list the entered parameters its computations rest on. CapturePlanBlock::render
 * feeds one project detail to both the embedded CaptureGoalsEditor and the progress rows. Edits
 * leave as drafts through the editor's saved signal, then the block's goals_saved; nothing here
 * stores them, so new goals show only after another render. ComputationReadinessBoard works apart
 * from the plan, turning readiness keys into words and sending the first missing key out as a
 * request. Both blocks delete their rows and build new ones on every refresh.
 */
#include "ui/projects/project_goals.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

// These contexts must match the ones under which the strings are catalogued: the tables below
// spell "ComputationReadinessBoard" out in QT_TRANSLATE_NOOP because lupdate reads only literals,
// while the lookup at run time passes BOARD. If the two differ, the text stays untranslated.
constexpr const char* BOARD = "ComputationReadinessBoard";
constexpr const char* EDITOR = "CaptureGoalsEditor";
constexpr const char* GOAL_ROW = "CaptureGoalRow";

QString q(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// Sets a dynamic property, here "role" or "tone", that a stylesheet can select on. The text is
// forced to plain because QLabel otherwise guesses the format, and a filter name containing
// something like "<b>" would be rendered as markup.
QLabel* label_with(const QString& text, const char* key, const char* value, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setProperty(key, QLatin1String(value));
  return label;
}

// The object name serves as a style class rather than an identity: many rows carry the same one,
// and "projectCaptureGoalName" appears in both goal rows and readiness rows, so looking a label up
// by name finds just one of several.
QLabel* named(const QString& text, const char* object_name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QLatin1String(object_name));
  return label;
}

// Deletes at once instead of through deleteLater, so old rows are gone before the caller adds new
// ones. Deleting a frame also takes its child widgets and their connections along. The vector
// holds plain pointers and must be emptied here, or the next refresh would delete the same rows
// twice.
template <class Layout>
void delete_widgets(Layout* layout, std::vector<QFrame*>& widgets) {
  for (QFrame* widget : widgets) {
    layout->removeWidget(widget);
    delete widget;
  }
  widgets.clear();
}

// Label and action hold the untranslated source text. Translation happens at each lookup, so the
// static table does not freeze the language that was active when it was first used.
struct Words {
  const char* key;
  const char* label;
  const char* action;
};

const std::vector<Words>& parameter_words() {
  static const std::vector<Words> words = {
      {"site", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "observing site"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open sites")},
      {"sky_brightness", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "sky brightness"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open sites")},
      {"position", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "target position"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"filter_bands", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "filter description"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Describe filters")},
      {"capture_goals", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "acquisition goals"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Set goals")},
      {"goal_filters", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "a filter per goal"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Describe filters")},
      {"frame_exposure", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "exposure time"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"camera_settings", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "camera settings"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"centre", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "field centre"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"focal_length", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "focal length"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"pixel_size", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "pixel size"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
      {"sensor", QT_TRANSLATE_NOOP("ComputationReadinessBoard", "sensor dimensions"),
       QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Open target and field")},
  };
  return words;
}

// Gives a pointer into the static table, which stays valid for the life of the program, or null
// for an unknown key. Callers must handle null with a fallback of their own.
const Words* words_of(const QString& key) {
  for (const Words& w : parameter_words())
    if (key == QLatin1String(w.key)) return &w;
  return nullptr;
}

}  // namespace

// --- readiness words ---------------------------------------------------------------------------

QString computation_label(const QString& key) {
  static const std::map<QString, const char*> labels = {
      {QStringLiteral("assessment"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Window assessment")},
      {QStringLiteral("planning"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Planning the next night")},
      {QStringLiteral("calibration"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Calibration matching")},
      {QStringLiteral("field"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "Field preview")},
  };
  const auto found = labels.find(key);
  // An unknown key is shown as it stands, so a computation without an entry here still gets a
  // readable row heading.
  return found == labels.end() ? key : QCoreApplication::translate(BOARD, found->second);
}

QString parameter_label(const QString& key) {
  const Words* w = words_of(key);
  return w ? QCoreApplication::translate(BOARD, w->label) : key;
}

QString source_label(const QString& key) {
  static const std::map<QString, const char*> labels = {
      {QStringLiteral("project"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "confirmed")},
      {QStringLiteral("frames"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "from the frames")},
      {QStringLiteral("site"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "measured")},
      {QStringLiteral("bortle"), QT_TRANSLATE_NOOP("ComputationReadinessBoard", "from the Bortle class")},
  };
  const auto found = labels.find(key);
  // Unlike the other lookups, an unknown source yields an empty string rather than the key;
  // parameter_summary relies on that to leave the brackets out.
  return found == labels.end() ? QString() : QCoreApplication::translate(BOARD, found->second);
}

// An unknown key still needs a button text, so it falls back to the action that most of the
// table's entries share. The literal has to stay identical to the one in the table to find the
// same translation.
QString action_label(const QString& key) {
  const Words* w = words_of(key);
  return QCoreApplication::translate(BOARD, w ? w->action : "Open target and field");
}

// Brackets mean different things by state. A missing parameter puts its detail in them and ignores
// the source; a present one puts the source there, so focal_length with detail "530 mm" and source
// "frames" reads "focal length 530 mm (from the frames)". Without a detail just the label remains,
// even if a source is known.
QString parameter_summary(const readiness::Parameter& parameter) {
  const QString label = parameter_label(q(parameter.key));
  const QString detail = q(parameter.detail);
  if (detail.isEmpty()) return label;
  if (!parameter.present) return label + QStringLiteral(" (") + detail + QLatin1Char(')');
  const QString source = source_label(q(parameter.source));
  if (source.isEmpty()) return label + QLatin1Char(' ') + detail;
  return label + QLatin1Char(' ') + detail + QStringLiteral(" (") + source + QLatin1Char(')');
}

// --- goal editor -------------------------------------------------------------------------------

QString goal_estimate(double hours, std::optional<double> exposure) {
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // values; each of them would make the division below meaningless.
  if (!exposure || !(*exposure > 0.0)) return QCoreApplication::translate(EDITOR, "no exposure recorded yet");
  // Rounds up because a part of a light cannot be taken: 10 h at 300 s gives 36000 / 300 = 120,
  // while 0.1 h gives 360 / 300 = 1.2 and so 2. The count uses the exact average and only the
  // displayed seconds are rounded, so 10 h at 299.6 s reads 121 lights at 300 s.
  const auto frames = static_cast<int>(std::ceil(hours * 3600.0 / *exposure));
  const QString seconds = q(format_g(round_half_even(*exposure)));
  return QCoreApplication::translate(EDITOR, "≈ %n lights at %1 s", nullptr, frames).arg(seconds);
}

// Derives an average exposure per target, keyed by kind and label: 12 frames totalling 3600 s give
// 300 s. A target without frames gets no entry, which avoids a division by zero and later makes
// goal_estimate say that no exposure is recorded.
GoalExposures goal_exposures(const project_detail::ProjectDetail& detail) {
  GoalExposures exposures;
  for (const auto& filter : detail.filters)
    if (filter.frames > 0)
      exposures[{std::string(capture_goals::FILTER), filter.filter_name}] =
          filter.seconds_total / static_cast<double>(filter.frames);
  // A line listed more than once keeps its first average, because try_emplace leaves an existing
  // entry alone; the assignment for filters above keeps the last one instead.
  for (const auto& line : detail.lines)
    if (line.frames > 0)
      exposures.try_emplace({std::string(capture_goals::SIGNAL), line.line},
                            line.seconds_total / static_cast<double>(line.frames));
  return exposures;
}

CaptureGoalsEditor::CaptureGoalsEditor(QWidget* parent) : QFrame(parent) {
  setProperty("component", QStringLiteral("inline-editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  column->addWidget(label_with(QCoreApplication::translate(EDITOR, "Capture goals"), "role", "strong", this));
  auto* hint = new kit::WrappingLabel(
      QCoreApplication::translate(
          EDITOR, "Choose the filters or signals that define completion. Only kept light frames advance the plan."),
      this);
  hint->setProperty("tone", QStringLiteral("muted"));
  column->addWidget(hint);
  rows_layout_ = new QVBoxLayout();
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(4);
  column->addLayout(rows_layout_);
  empty_note = label_with(QCoreApplication::translate(EDITOR, "No classified filters or signals are available yet."),
                          "tone", "muted", this);
  column->addWidget(empty_note);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_button = new QPushButton(QCoreApplication::translate(EDITOR, "Cancel"), this);
  save_button = new QPushButton(QCoreApplication::translate(EDITOR, "Save goals"), this);
  save_button->setProperty("component", QStringLiteral("primary-action"));
  buttons->addWidget(cancel_button);
  buttons->addWidget(save_button);
  column->addLayout(buttons);
  connect(cancel_button, &QPushButton::clicked, this, &CaptureGoalsEditor::cancelled);
  // The drafts are collected at the click and sent as a separate list, so a receiver may call
  // configure and delete the rows while it handles the signal. The editor does not hide itself;
  // that is left to its owner.
  connect(save_button, &QPushButton::clicked, this, [this] { emit saved(drafts()); });
}

// Rebuilds the rows from scratch, which drops any edits that were not saved. Targets come in the
// order signals, filters, stored goals, and each row keeps the goal it started from so that drafts
// can hand back what the person left alone.
void CaptureGoalsEditor::configure(const std::vector<std::string>& signal_lines,
                                   const std::vector<std::string>& filters,
                                   const std::vector<project_detail::CaptureGoalProgress>& goals,
                                   const std::map<std::string, std::string>& techniques,
                                   const GoalExposures& exposures) {
  exposures_ = exposures;
  // Deleting the frame destroys the check box, spin box and estimate inside it, and with them the
  // connections that refer to the row by index. That has to happen before the indices start again
  // from zero.
  for (Row& row : rows_) {
    rows_layout_->removeWidget(row.frame);
    delete row.frame;
  }
  rows_.clear();

  std::vector<GoalTarget> offered;
  std::set<GoalTarget> keys;
  // Two labels of one kind that normalize to the same text are offered once, in the spelling met
  // first. The kind is part of the key, so a signal and a filter of the same name get a row each.
  const auto offer = [&](std::string_view kind, const std::string& label) {
    if (keys.insert({std::string(kind), capture_goals::normalize_label(label)}).second)
      offered.emplace_back(std::string(kind), label);
  };
  for (const std::string& line : signal_lines) offer(capture_goals::SIGNAL, line);
  for (const std::string& filter : filters) offer(capture_goals::FILTER, filter);
  // Stored goals are offered too, even when no current signal or filter matches them. Without a
  // row such a goal would be missing from the drafts at the next save.
  for (const auto& goal : goals) offer(goal.kind, goal.label);
  empty_note->setVisible(offered.empty());

  for (const auto& [kind, label] : offered) {
    Row row{.kind = kind, .label = label};
    const std::string key = capture_goals::normalize_label(label);
    for (const auto& goal : goals)
      if (goal.kind == kind && capture_goals::normalize_label(goal.label) == key) {
        row.stored = goal;
        break;
      }
    row.frame = new QFrame(this);
    row.frame->setProperty("component", QStringLiteral("inline-editor-row"));
    auto* line = new QHBoxLayout(row.frame);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    row.include = new QCheckBox(row.frame);
    row.include->setChecked(row.stored.has_value());
    row.include->setToolTip(QCoreApplication::translate(EDITOR, "Include this target"));
    line->addWidget(row.include);
    QString technique;
    // A signal's technique follows from the line itself, whereas a filter's must be found in the
    // map under the exact label offered, not the normalized one. Without a technique the row
    // simply has no pill.
    if (kind == capture_goals::SIGNAL) {
      technique = line_technique(q(label));
    } else if (const auto found = techniques.find(label); found != techniques.end()) {
      technique = q(found->second);
    }
    if (!technique.isEmpty()) line->addWidget(new TechniquePill(technique, row.frame));
    line->addWidget(label_with(q(label), "role", "strong", row.frame));
    line->addWidget(label_with(kind == capture_goals::SIGNAL ? QCoreApplication::translate(EDITOR, "Signal")
                                                             : QCoreApplication::translate(EDITOR, "Filter"),
                               "tone", "muted", row.frame));
    line->addStretch(1);
    auto* integration = new QLabel(QCoreApplication::translate(EDITOR, "Integration"), row.frame);
    line->addWidget(integration);
    row.hours = new QDoubleSpinBox(row.frame);
    row.hours->setRange(0.1, 1000.0);
    row.hours->setDecimals(1);
    row.hours->setSingleStep(0.5);
    row.hours->setSuffix(QStringLiteral(" h"));
    // Range and decimals are set first because the spin box clamps and rounds what it is given: a
    // stored 5000 s (1.389 h) shows as 1.4 h, and 100 s shows as 0.1 h. A target without a stored
    // goal starts at 10 h.
    row.hours->setValue(row.stored ? row.stored->target_seconds / 3600.0 : 10.0);
    line->addWidget(row.hours);
    row.estimate = label_with(QString(), "tone", "muted", row.frame);
    line->addWidget(row.estimate);
    const std::optional<double> exposure = [&]() -> std::optional<double> {
      const auto found = exposures_.find({kind, label});
      if (found == exposures_.end()) return std::nullopt;
      return found->second;
    }();
    row.estimate->setText(goal_estimate(row.hours->value(), exposure));
    const bool checked = row.include->isChecked();
    row.hours->setEnabled(checked);
    row.estimate->setEnabled(checked);
    // The index is the position this row takes when it is pushed below. The handlers capture it
    // instead of a reference, since the local row ends with this pass and the vector may move its
    // elements as it grows.
    const size_t index = rows_.size();
    connect(row.include, &QCheckBox::toggled, this, [this, index](bool on) {
      rows_[index].hours->setEnabled(on);
      rows_[index].estimate->setEnabled(on);
    });
    // Connected only after the initial value is set, so filling the box does not count as an edit.
    // Moving this above setValue would mark stored goals as changed and replace their exact
    // targets with rounded ones.
    connect(row.hours, &QDoubleSpinBox::valueChanged, this, [this, index, exposure](double hours) {
      rows_[index].hours_changed = true;
      rows_[index].estimate->setText(goal_estimate(hours, exposure));
    });
    rows_layout_->addWidget(row.frame);
    rows_.push_back(row);
  }
}

// Turns the ticked rows into drafts; an unticked row is left out altogether, which is how a goal
// is dropped from the plan.
std::vector<capture_goals::GoalDraft> CaptureGoalsEditor::drafts() const {
  std::vector<capture_goals::GoalDraft> drafts;
  for (const Row& row : rows_) {
    if (!row.include->isChecked()) continue;
    capture_goals::GoalDraft draft{.kind = row.kind, .label = row.label, .target_seconds = row.hours->value() * 3600.0};
    if (row.stored) {
      // An untouched row returns its stored seconds rather than the rounded display: 5000 s shows
      // as 1.4 h, which would come back as 5040 s. Once the box has changed, its displayed value
      // counts, even if the person goes back to the first figure.
      if (!row.hours_changed) draft.target_seconds = row.stored->target_seconds;
      // The editor has no field for a frame target, so a stored one is carried through unchanged;
      // otherwise saving new hours would erase it.
      draft.target_frames = row.stored->target_frames;
    }
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

// --- goal row ----------------------------------------------------------------------------------

QFrame* capture_goal_row(const project_detail::CaptureGoalProgress& goal, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("projectCaptureGoalRow"));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(12, 8, 12, 8);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  grid->addWidget(named(q(goal.label), "projectCaptureGoalName", frame), 0, 0);
  grid->addWidget(named(goal.kind == capture_goals::SIGNAL ? QCoreApplication::translate(GOAL_ROW, "Signal goal")
                                                           : QCoreApplication::translate(GOAL_ROW, "Filter goal"),
                        "projectAnalysisFilterContext", frame),
                  1, 0);
  auto* bar = new QProgressBar(frame);
  bar->setObjectName(QStringLiteral("projectCaptureGoalProgress"));
  bar->setRange(0, 1000);
  // The bar counts in thousandths so that small progress is visible: a fraction of 0.4567 becomes
  // 457. The fraction has to lie between 0 and 1, because QProgressBar ignores a value outside its
  // range.
  bar->setValue(static_cast<int>(std::lround(goal.progress_fraction() * 1000.0)));
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  grid->addWidget(bar, 0, 1);
  QStringList parts;
  // A goal can have its full integration and still be incomplete; then neither text applies and
  // the frame count below, if there is a frame target, says what is left.
  if (goal.complete())
    parts << QCoreApplication::translate(GOAL_ROW, "Goal reached");
  else if (goal.remaining_seconds() > 0.0)
    parts << QCoreApplication::translate(GOAL_ROW, "%1 remaining").arg(duration(goal.remaining_seconds()));
  if (goal.target_frames)
    parts << QCoreApplication::translate(GOAL_ROW, "%1/%2 frames").arg(goal.achieved_frames).arg(*goal.target_frames);
  grid->addWidget(named(parts.join(QStringLiteral(" \u00b7 ")), "projectAnalysisFilterCounts", frame), 1, 1);
  auto* totals = named(QCoreApplication::translate(GOAL_ROW, "%1 / %2")
                           .arg(duration(goal.achieved_seconds), duration(goal.target_seconds)),
                       "projectAnalysisFilterIntegration", frame);
  grid->addWidget(totals, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  return frame;
}

// --- capture plan ------------------------------------------------------------------------------

QString capture_plan_summary(const char* context, const project_detail::ProjectDetail& detail) {
  if (detail.capture_goals.empty())
    return QCoreApplication::translate(context,
                                       "No acquisition target is defined yet. Set the desired integration for the "
                                       "signals or filters that should complete this project.");
  if (detail.capture_plan_complete())
    return QCoreApplication::translate(context, "Capture plan complete · all %n goals reached", nullptr,
                                       static_cast<int>(detail.capture_goals.size()));
  const auto gap = detail.capture_gap();
  // Time takes precedence. The frame count is used only when no integration is outstanding, as for
  // a goal whose hours are met but whose frame target is not.
  const QString remaining = gap->remaining_seconds() > 0.0
                                ? duration(gap->remaining_seconds())
                                : q(plurals::frames(gap->remaining_frames().value_or(0)));
  // Both values go into a single arg call, which fills the places in one pass; with chained calls,
  // a goal label containing "%2" would itself be replaced.
  return QCoreApplication::translate(context, "Current gap: %1 \u00b7 %2 remaining").arg(q(gap->label), remaining);
}

CapturePlanBlock::CapturePlanBlock(const char* context, QWidget* parent) : QWidget(parent), context_(context) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  heading_row = new QHBoxLayout();
  heading_row->setSpacing(8);
  heading = new kit::SectionHeader(tx("Capture plan"), this);
  heading_row->addWidget(heading, 1);
  goal_action = new QPushButton(tx("Set goals"), this);
  goal_action->setProperty("component", QStringLiteral("quiet-action"));
  heading_row->addWidget(goal_action, 0, Qt::AlignBottom);
  column->addLayout(heading_row);
  summary = new kit::WrappingLabel(QString(), this);
  summary->setProperty("role", QStringLiteral("strong"));
  column->addWidget(summary);
  rows_layout_ = new QVBoxLayout();
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(8);
  column->addLayout(rows_layout_);
  editor = new CaptureGoalsEditor(this);
  editor->setVisible(false);
  column->addWidget(editor);
  connect(goal_action, &QPushButton::clicked, this, [this] { editor_open() ? close_editor() : open_editor(); });
  connect(editor, &CaptureGoalsEditor::cancelled, this, &CapturePlanBlock::close_editor);
  // Closes before passing the drafts on, so a receiver that renders at once finds the editor shut
  // and the button gets its "Edit goals" or "Set goals" text.
  connect(editor, &CaptureGoalsEditor::saved, this, [this](const std::vector<capture_goals::GoalDraft>& drafts) {
    close_editor();
    emit goals_saved(drafts);
  });
}

// Looks the text up under the context handed to the constructor, not under this class's name, so
// the wording is translated as part of whatever embeds the block.
QString CapturePlanBlock::tx(const char* text) const { return QCoreApplication::translate(context_, text); }

// Asks isHidden rather than isVisible, because isVisible is also false while a parent is not on
// screen, for example on a tab in the background, and an open editor would then pass for closed.
bool CapturePlanBlock::editor_open() const { return !editor->isHidden(); }

void CapturePlanBlock::open_editor() {
  editor->setVisible(true);
  label_action();
}

// Only hides the editor. Its rows keep what was typed until the next configure, so opening it
// again after a cancel, with no render in between, shows the same values.
void CapturePlanBlock::close_editor() {
  editor->setVisible(false);
  label_action();
}

void CapturePlanBlock::label_action() {
  // An open editor wins over the goal state. The text depends on both, so this has to run after
  // either of them changes.
  goal_action->setText(editor_open() ? tx("Close editor") : has_goals_ ? tx("Edit goals") : tx("Set goals"));
}

// Leaves the editor open or closed as it was but reconfigures it, so a render during editing
// discards unsaved changes. The goal flag is set before the button is labelled, because the label
// reads it.
void CapturePlanBlock::render(const project_detail::ProjectDetail& detail,
                              const std::vector<std::string>& signal_lines,
                              const std::map<std::string, std::string>& techniques) {
  std::vector<std::string> filters;
  for (const auto& filter : detail.filters) filters.push_back(filter.filter_name);
  editor->configure(capture_goals::plannable_signals(signal_lines, techniques), filters, detail.capture_goals,
                    techniques, goal_exposures(detail));
  has_goals_ = !detail.capture_goals.empty();
  summary->setText(capture_plan_summary(context_, detail));
  label_action();
  delete_widgets(rows_layout_, goal_rows_);
  for (const auto& goal : detail.capture_goals) {
    QFrame* row = capture_goal_row(goal, this);
    rows_layout_->addWidget(row);
    goal_rows_.push_back(row);
  }
}

// --- readiness board ---------------------------------------------------------------------------

ComputationReadinessBoard::ComputationReadinessBoard(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("projectReadinessBoard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  auto* heading = new QHBoxLayout();
  heading->setSpacing(theme::SPACE_SM);
  heading->addWidget(new kit::SectionHeader(QCoreApplication::translate(BOARD, "Computation parameters"), this), 1);
  summary = named(QString(), "projectAnalysisFilterIntegration", this);
  heading->addWidget(summary, 0, Qt::AlignBottom);
  column->addLayout(heading);
  auto* intro = new kit::WrappingLabel(
      QCoreApplication::translate(BOARD,
                                  "Which entered parameters each computation of this project rests on. A missing "
                                  "one is the reason a figure below is absent."),
      this);
  intro->setProperty("role", QStringLiteral("muted"));
  column->addWidget(intro);
  rows_layout_ = new QVBoxLayout();
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(theme::SPACE_SM);
  column->addLayout(rows_layout_);
}

// May be called repeatedly. Without a readiness the whole board hides and holds no rows; with one
// it shows again, so a project change needs no other reset.
void ComputationReadinessBoard::set_readiness(const std::optional<readiness::ProjectReadiness>& readiness) {
  delete_widgets(rows_layout_, rows_);
  if (!readiness) {
    summary->clear();
    setVisible(false);
    return;
  }
  setVisible(true);
  summary->setText(QCoreApplication::translate(BOARD, "%1 of %2 ready")
                       .arg(readiness->ready_count())
                       .arg(static_cast<qint64>(readiness->computations.size())));
  for (const readiness::Computation& computation : readiness->computations) {
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("projectReadinessRow"));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
    grid->setHorizontalSpacing(theme::SPACE_MD);
    grid->setVerticalSpacing(theme::SPACE_HAIR);
    grid->addWidget(named(computation_label(q(computation.key)), "projectCaptureGoalName", row), 0, 0);
    const std::vector<readiness::Parameter> missing = computation.missing();
    QStringList parts;
    QString detail;
    // A row with gaps lists nothing but the missing parameters. A complete one lists the
    // parameters that have a detail to show, and falls back to a plain sentence when none has, so
    // the line is never blank.
    if (!missing.empty()) {
      for (const auto& parameter : missing) parts << parameter_summary(parameter);
      detail = QCoreApplication::translate(BOARD, "Missing: %1").arg(parts.join(QStringLiteral(" \u00b7 ")));
    } else {
      for (const auto& parameter : computation.entered())
        if (!parameter.detail.empty()) parts << parameter_summary(parameter);
      detail = parts.isEmpty() ? QCoreApplication::translate(BOARD, "Every parameter is entered.")
                               : parts.join(QStringLiteral(" \u00b7 "));
    }
    auto* detail_label = new kit::WrappingLabel(detail, row);
    detail_label->setObjectName(QStringLiteral("projectAnalysisFilterContext"));
    grid->addWidget(detail_label, 1, 0);
    auto* side = new QVBoxLayout();
    side->setSpacing(theme::SPACE_XS);
    side->addWidget(missing.empty() ? new kit::StatusChip(QCoreApplication::translate(BOARD, "Ready"),
                                                          QStringLiteral("good"), row)
                                    : new kit::StatusChip(QCoreApplication::translate(BOARD, "Incomplete"),
                                                          QStringLiteral("warning"), row),
                    0, Qt::AlignRight);
    if (!missing.empty()) {
      // The button serves the first missing parameter alone: with "site" and then "position"
      // missing it reads "Open sites" and requests "site". The key is copied into the handler
      // because the list of missing parameters ends with this pass of the loop.
      const QString key = q(missing.front().key);
      auto* action = new QPushButton(action_label(key), row);
      action->setProperty("component", QStringLiteral("quiet-action"));
      connect(action, &QPushButton::clicked, this, [this, key] { emit parameter_requested(key); });
      side->addWidget(action, 0, Qt::AlignRight);
    }
    side->addStretch(1);
    grid->addLayout(side, 0, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    rows_layout_->addWidget(row);
    rows_.push_back(row);
  }
}

}  // namespace corvane::ui::projects
