/*
 * Enables each target from two inputs: the state captured by remember and the answer of a
 * TaskAvailability binding to a catalogue edit. Each decision of the binding emits changed, which
 * makes apply combine both again for all targets. A state set on a target without a following
 * remember lasts only until the next decision.
 */
#include "ui/tasks/mutation_availability.hpp"

#include <QWidget>

#include "util/error.hpp"

namespace corvane::ui::tasks {

namespace {

using corvane::tasks::Claim;
using corvane::tasks::Resource;

// The target's own state: for a widget what the page set on it, not what a disabled parent
// makes of it.
bool own_state(const QObject& target) {
  if (const auto* widget = qobject_cast<const QWidget*>(&target)) return !widget->testAttribute(Qt::WA_ForceDisabled);
  return target.property("enabled").toBool();
}

}  // namespace

Spec MutationAvailability::edit_request() {
  return Spec({.kind = "catalogue.edit", .scope = "Catalogue", .claims = {Claim(Resource::MUTATION)}});
}

MutationAvailability::MutationAvailability(TaskController* runtime, std::vector<QObject*> targets,
                                           AvailabilityNotice* notice, QObject* parent)
    : QObject(parent) {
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
  // The binding gets no targets, because it would enable them by its own answer alone and ignore
  // own_. It has already decided once before changed is connected, so remember applies that first
  // answer.
  binding_ = new TaskAvailability(runtime, edit_request(), {}, notice, {}, this);
  remember();
  connect(binding_, &TaskAvailability::changed, this, &MutationAvailability::apply);
}

void MutationAvailability::remember() {
  own_.clear();
  // A destroyed target is recorded as false, which keeps own_ and targets_ aligned by index for
  // apply.
  for (const QPointer<QObject>& target : targets_) own_.push_back(target && own_state(*target));
  apply();
}

// The refresh emits changed, so the targets are already updated when this returns.
bool MutationAvailability::allowed() { return binding_->refresh(); }

void MutationAvailability::apply() {
  const bool permitted = binding_->allowed();
  for (size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i]) targets_[i]->setProperty("enabled", own_[i] && permitted);
  }
}

}  // namespace corvane::ui::tasks
