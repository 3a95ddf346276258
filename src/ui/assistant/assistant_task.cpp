/*
 * Builds the shared frame of the step-by-step tasks and keeps its page, rail and footer in
 * agreement with one step number. A button click reaches a virtual hook, whose default calls
 * `go_to`; that clamps the number, switches the page, replaces the rail, lets the subclass prepare
 * the step and finally asks the hooks how the buttons should look. The free functions beside it
 * serve the tasks themselves: plain labels and pages, the end of a worker thread, and the reading
 * back of a finished run's record into a message.
 */
#include "ui/assistant/assistant_task.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/fileops/destination.hpp"
#include "domain/fileops/manifest.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::assistant {

namespace {

// One catalogue entry serves every task, whatever its class.
QString chrome(const char* text) { return QCoreApplication::translate("AssistantTask", text); }

}  // namespace

StatusLine::StatusLine(QWidget* parent) : kit::WrappingLabel({}, parent) { hide(); }

// A null string counts as empty too, so `setText(QString())` both clears and hides the line.
void StatusLine::setText(const QString& text) {
  QLabel::setText(text);
  setVisible(!text.isEmpty());
}

QWidget* step_page(int spacing) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return page;
}

QLabel* role_label(const QString& text, const char* role, QWidget* parent) {
  auto* label = new kit::WrappingLabel(text, parent);
  label->setProperty("role", QString::fromLatin1(role));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A null reference returns early only when it is not marked as collected either. Otherwise the
// thread is stopped first and scheduled for deletion after that, because a QThread must not be
// destroyed while it runs.
void end_thread(workers::ThreadRef& thread) {
  if (!thread && !thread.collected()) return;
  workers::stop_thread(thread);
  if (thread) thread->deleteLater();
  thread.reset();
}

// An exception while the record is opened or summarised leaves `summary` empty and puts the error
// text in `message`. The settling text is prefixed in both cases, so it is not lost with an
// unreadable record.
RunOutcome read_outcome(const QString& record, const QString& settled) {
  const std::filesystem::path path = destination::text_path(record.toStdString());
  RunOutcome out;
  try {
    out.summary = run_summary::summarise(manifest::Manifest::open(path));
    out.message = fileops::run_message(*out.summary, QString::fromStdString(path.filename().string()));
  } catch (const std::exception& e) {
    out.message = fileops::describe_error(e);
  }
  if (!settled.isEmpty()) out.message = settled + QLatin1Char(' ') + out.message;
  return out;
}

// A run without a readable summary is reported as failed, because nothing shows that it went well.
void RunOutcome::report(kit::WorkReporter& work, const QString& failure_title) const {
  if (!summary || fileops::needs_attention(*summary)) {
    emit work.failed(failure_title, summary ? message + QStringLiteral("\n\n") + fileops::details(*summary) : message);
  } else {
    emit work.finished(message);
  }
}

AssistantTask::AssistantTask(const QString& title, const QString& description, Steps steps, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_MD);

  auto* top = new QHBoxLayout;
  top->setSpacing(theme::SPACE_MD);
  all_tasks = new QPushButton(chrome("All tasks"), this);
  all_tasks->setProperty("component", "quiet-action");
  top->addWidget(all_tasks, 0, Qt::AlignTop);
  header = new kit::SectionHeader(title, this, description);
  top->addWidget(header, 1);
  column->addLayout(top);

  rail_host_ = new QVBoxLayout;
  rail_host_->setContentsMargins(0, 0, 0, 0);
  rail_host_->setSpacing(0);
  column->addLayout(rail_host_);

  pages = new QStackedWidget(this);
  column->addWidget(pages, 1);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(theme::SPACE_SM);
  back = new QPushButton(chrome("Back"), this);
  footer->addWidget(back);
  status = new StatusLine(this);
  status->setObjectName(QStringLiteral("commandStatus"));
  footer->addWidget(status, 1);
  footer->addStretch(1);
  blocked_reason = new kit::WrappingLabel({}, this);
  blocked_reason->setObjectName(QStringLiteral("forwardBlockedReason"));
  blocked_reason->setProperty("role", "caption");
  blocked_reason->hide();
  footer->addWidget(blocked_reason, 1);
  forward = new QPushButton(chrome("Next"), this);
  forward->setProperty("component", "primary-action");
  footer->addWidget(forward);
  column->addLayout(footer);

  connect(all_tasks, &QPushButton::clicked, this, &AssistantTask::closed);
  connect(back, &QPushButton::clicked, this, [this] { retreat(); });
  connect(forward, &QPushButton::clicked, this, [this] { advance(); });
  // Only the rail is drawn here. The hooks are virtual and would not reach the subclass during
  // construction, so the first `go_to` or `restart` has to come later.
  draw_rail();
}

// The scroll area takes ownership of `page`. The returned stack index is also the step number that
// `go_to` passes to the stack.
int AssistantTask::add_page(QWidget* page) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(page);
  return pages->addWidget(scroll);
}

void AssistantTask::restart() {
  if (!busy()) status->setText(QString());
  go_to(0);
}

// With four steps, 7 becomes 3 and -1 becomes 0; without steps the result is 0. Advancing from the
// last step therefore enters that step again.
void AssistantTask::go_to(int index) {
  const int last = std::max(0, static_cast<int>(steps_.size()) - 1);
  step_ = std::clamp(index, 0, last);
  pages->setCurrentIndex(step_);
  draw_rail();
  // The hook runs before `refresh`, so the buttons reflect what the subclass has just set up for
  // this step.
  enter_step(step_);
  refresh();
}

// The old rail is hidden at once because `deleteLater` waits for the event loop, and until then it
// would still be visible beside the new one.
void AssistantTask::draw_rail() {
  if (rail_) {
    rail_host_->removeWidget(rail_);
    rail_->hide();
    rail_->deleteLater();
  }
  rail_ = new kit::WorkflowRail(step_, steps_, this);
  rail_host_->addWidget(rail_);
}

void AssistantTask::refresh() {
  const ForwardState state = forward_state(step_);
  forward->setText(state.text);
  forward->setEnabled(state.enabled);
  const QString reason = state.enabled ? QString() : forward_blocked(step_);
  blocked_reason->setText(reason);
  blocked_reason->setVisible(!reason.isEmpty());
  forward->setToolTip(kit::plain_tooltip(reason));
  forward->setAccessibleDescription(reason);
  forward->setProperty("component", state.prominent ? QVariant(QStringLiteral("primary-action")) : QVariant());
  // A style sheet rule that selects on a dynamic property is not evaluated again when the property
  // changes; unpolishing and polishing makes the new `component` value show.
  forward->style()->unpolish(forward);
  forward->style()->polish(forward);
  back->setEnabled(step_ > 0 && back_allowed(step_));
}

void AssistantTask::enter_step(int) {}
AssistantTask::ForwardState AssistantTask::forward_state(int) { return {chrome("Next"), true, true}; }
QString AssistantTask::forward_blocked(int) { return {}; }
bool AssistantTask::back_allowed(int) { return true; }
void AssistantTask::advance() { go_to(step_ + 1); }
void AssistantTask::retreat() { go_to(step_ - 1); }
void AssistantTask::reload() {}
void AssistantTask::shutdown() {}

}  // namespace corvane::ui::assistant
