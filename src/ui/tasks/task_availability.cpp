/*
 * Gathers the reasons against an action into one list and allows the action exactly when that list
 * is empty. Named reasons come first, then the page's conditions, then the texts for the runtime's
 * blocks. Runtime signals, set_reason and invoke all go through refresh, so the stored answer, the
 * targets and the notice change together.
 */
#include "ui/tasks/task_availability.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::tasks {

namespace {

QString translated(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

}  // namespace

AvailabilityNotice::AvailabilityNotice(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_XS);
  auto* text = new kit::WrappingLabel({}, this);
  text->setProperty("role", "blocker");
  reason = text;
  column->addWidget(reason);
  link = new QToolButton(this);
  link->setText(translated("AvailabilityNotice", "Show blocking task"));
  link->setProperty("component", "quiet-action");
  link->hide();
  column->addWidget(link, 0, Qt::AlignLeft);
  // The id is read at click time, so this one connection serves whatever task a later present
  // sets.
  QObject::connect(link, &QToolButton::clicked, this, [this] {
    if (!task_id_.isEmpty()) emit task_requested(task_id_);
  });
  hide();
}

void AvailabilityNotice::present(const QStringList& reasons, const QStringList& task_ids) {
  reason->setText(reasons.join(QLatin1Char('\n')));
  task_id_ = task_ids.isEmpty() ? QString() : task_ids.front();
  link->setVisible(!task_id_.isEmpty());
  setVisible(!reasons.isEmpty());
  reason->updateGeometry();
}

// ---------------------------------------------------------------------------------------------

SpecSource::SpecSource(Spec spec) : function_([spec = std::move(spec)] { return std::optional<Spec>(spec); }) {}

TaskAvailability::TaskAvailability(TaskController* runtime, SpecSource spec, std::vector<QObject*> targets,
                                   AvailabilityNotice* notice, Conditions conditions, QObject* parent)
    : QObject(parent ? parent : notice),
      runtime_(runtime),
      spec_(std::move(spec)),
      notice_(notice),
      conditions_(std::move(conditions)),
      receiver_(new QObject(this)) {
  if (!notice) throw ValueError("An availability notice is required");
  for (QObject* target : targets) {
    if (!target || target->metaObject()->indexOfProperty("enabled") < 0) {
      throw ValueError("An availability target needs an enabled state");
    }
    // A disabled notice could not offer its link.
    if (auto* widget = qobject_cast<QWidget*>(target); widget && (widget == notice || widget->isAncestorOf(notice))) {
      throw ValueError("Keep the availability notice outside the disabled subtree");
    }
    targets_.emplace_back(target);
  }
  if (runtime) {
    auto decide = [this] { refresh(); };
    QObject::connect(runtime, &TaskController::changed, this, decide);
    QObject::connect(runtime, &TaskController::ready, this, decide);
    QObject::connect(runtime, &TaskController::policy_changed, this, decide);
    QObject::connect(runtime, &TaskController::persistence_changed, this, decide);
    QObject::connect(runtime, &TaskController::admission_changed, this, decide);
  }
  // Deciding here makes the targets match the runtime from the start; no listener can be connected
  // yet to hear this first changed.
  refresh();
}

void TaskAvailability::set_reason(const QString& key, const QString& text) {
  auto found = std::ranges::find_if(named_, [&](const auto& entry) { return entry.first == key; });
  if (text.isEmpty()) {
    if (found != named_.end()) named_.erase(found);
  } else if (found != named_.end()) {
    found->second = text;
  } else {
    named_.emplace_back(key, text);
  }
  refresh();
}

bool TaskAvailability::refresh() {
  // The spec is asked for anew because its function may answer differently each time. With no spec
  // the runtime is not consulted, even if it is gone, and only named reasons and conditions count.
  const std::optional<Spec> spec = spec_();
  std::vector<corvane::tasks::Block> blocks;
  std::vector<corvane::tasks::Snapshot> snapshots;
  if (spec) {
    if (runtime_) {
      blocks = runtime_->availability(*spec);
      snapshots = runtime_->snapshots();
    } else {
      // The runtime only goes away at the very end: nothing may start any more.
      blocks.push_back(corvane::tasks::Block{"shutdown", std::nullopt, std::nullopt});
    }
  }

  QStringList reasons;
  // Texts "A", "" and "A" from three sources become the single line "A". A condition can therefore
  // answer an empty text to mean no objection.
  auto add = [&reasons](const QString& text) {
    if (!text.isEmpty() && !reasons.contains(text)) reasons.append(text);
  };
  for (const auto& [key, text] : named_) add(text);
  if (conditions_) {
    for (const QString& text : conditions_()) add(text);
  }
  for (const std::string& text : text_.blocks(blocks, snapshots)) add(QString::fromStdString(text));
  allowed_ = reasons.isEmpty();
  reasons_ = reasons;

  for (const QPointer<QObject>& target : targets_) {
    if (target) target->setProperty("enabled", allowed_);
  }
  QStringList task_ids;
  for (const auto& block : blocks) {
    // A block without a task, such as the shutdown one, can add a reason but no link. The others
    // keep their order, so the link leads to the task of the first block that names one.
    if (!block.task_id) continue;
    const QString id = QString::fromStdString(*block.task_id);
    if (!task_ids.contains(id)) task_ids.append(id);
  }
  if (notice_) notice_->present(reasons, task_ids);
  // Emitted last, and even when the answer is the same as before, so a listener finds the answer,
  // the targets and the notice already updated.
  emit changed();
  return allowed_;
}

// ---------------------------------------------------------------------------------------------

AvailableAction::AvailableAction(QAbstractButton* action_button, TaskController* runtime, SpecSource spec,
                                 TaskAvailability::Conditions conditions, QWidget* parent)
    : kit::BlockedAction(action_button, parent) {
  reason_->hide();
  notice = new AvailabilityNotice(this);
  // The cast relies on the base class having laid out its row with a QHBoxLayout.
  static_cast<QHBoxLayout*>(layout())->insertWidget(1, notice);
  // No parent is passed, so the binding belongs to the notice, which is itself a child of this
  // widget.
  availability = new TaskAvailability(runtime, std::move(spec), {action_button}, notice, std::move(conditions));
}

void AvailableAction::set_blocked(const QString& reason) {
  // The fixed key makes each call replace the previous reason. Clearing it enables the button only
  // if no condition or runtime block remains.
  availability->set_reason(QStringLiteral("validation"), reason);
}

}  // namespace corvane::ui::tasks
