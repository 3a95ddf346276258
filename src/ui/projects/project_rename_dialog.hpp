#pragma once
// The question of a project's new name, with what the rename would and would not change before
// anything is written: the spelling a scan would store, the folders that keep the old name, the
// header names that stay with the project, and the words of what blocks it (no name, a name
// another project carries, a project gone). Every edit by the person plans the rename again in
// one short catalogue session. The dialog only reads; whoever opens it carries the accepted
// name out with `project_state::rename_project(session, id, name())`, which plans again and
// refuses when the archive changed meanwhile.
//
// Texts in context "RenameProjectDialog"; names show literally. A catalogue error of a refresh
// propagates. GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "db/engine.hpp"
#include "domain/projects/project_state.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/projects/restructuring_parts.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui::projects {

// The words of a blocker key of the rename plan; empty for a key without words.
QString rename_blocker_text(const std::string& key);
// The text of a note key of `plan`, its placeholders filled; empty for a key without text.
QString rename_note_text(const std::string& key, const project_state::RenamePlan& plan);

class RenameProjectDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Learns the current name in one session of `engine` (the process-wide catalogue when none),
  // shows it wholly selected and computes the first plan.
  explicit RenameProjectDialog(int64_t project_id, QWidget* parent = nullptr,
                               std::shared_ptr<db::Engine> engine = nullptr);

  // The field's text exactly as typed (the rename canonicalises it again).
  std::string name() const;
  // The plan of the latest refresh.
  const project_state::RenamePlan& plan() const { return plan_; }

  // Accepts only while "Rename" is enabled.
  void accept() override;

  kit::PageHeader* header;
  QLineEdit* name_field;
  QLabel* summary;
  QLabel* notes;
  restructuring::ConfirmAction* confirm;
  QPushButton* cancel_button;

 private:
  void refresh();

  int64_t project_id_;
  std::shared_ptr<db::Engine> engine_;
  std::string current_name_;
  project_state::RenamePlan plan_;
  restructuring::Outcome outcome_;
};

}  // namespace corvane::ui::projects
