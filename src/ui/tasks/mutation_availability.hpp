#pragma once
// Keeps a page's catalogue-editing controls enabled only while both the page and the task
// runtime allow an edit: each target is enabled exactly when its own state (as the page last
// set it before `remember`) is enabled and a catalogue edit could start now. The page's notice
// explains a refusal and links the blocking task. The runtime's answer is applied again on
// every change of the runtime; a mutating action asks `allowed` immediately before it acts.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <vector>

#include "domain/tasks/tasks.hpp"
#include "ui/tasks/task_availability.hpp"

namespace corvane::ui::tasks {

class MutationAvailability : public QObject {
  Q_OBJECT
 public:
  // The request every edit is measured against: kind "catalogue.edit", scope "Catalogue", one
  // exclusive catalogue-mutation claim.
  static Spec edit_request();

  // `targets`: widgets or actions with an enabled state, remembered as their own states now.
  // ValueError as for `TaskAvailability` for a missing notice, a target without an enabled
  // state, or a target that is or contains the notice.
  MutationAvailability(TaskController* runtime, std::vector<QObject*> targets, AvailabilityNotice* notice,
                       QObject* parent = nullptr);

  // Takes every target's current enabled state as its own and applies.
  void remember();
  // Decides again now (the notice follows) and answers whether an edit may start.
  bool allowed();

  TaskAvailability* binding() const { return binding_; }

 private:
  void apply();

  std::vector<QPointer<QObject>> targets_;
  std::vector<bool> own_;
  TaskAvailability* binding_ = nullptr;
};

}  // namespace corvane::ui::tasks
