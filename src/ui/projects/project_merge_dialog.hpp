#pragma once
// The question what two projects are to each other: one field under two names (mode "merge":
// chosen nights, or the whole project, move into the other one) or panels of one picture (mode
// "mosaic": nothing moves, a mosaic project groups both). Every edit recomputes the project
// merge's plan in one short catalogue session and shows its direction, figures, notes and the
// words of its blockers beside the blocked confirm button. The dialog only reads; whoever opens
// it carries the accepted choice out with `project_merge::merge(session, *source_id(),
// *target_id(), options())`, which plans again and refuses when the archive changed meanwhile.
//
// Texts in context "MergeProjectsDialog"; project, filter and camera names show literally. A
// catalogue error of a refresh propagates. GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_summaries.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/projects/restructuring_parts.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvane::ui::projects {

// "{name}  ·  Nights: {nights} · Lights: {lights}", an entry of both project lists.
QString merge_project_entry(const project_summaries::ProjectSummary& project);

// The words of a blocker key of the merge plan; empty for a key without words.
QString merge_blocker_text(const std::string& key);
// The text of a note key of `plan`, its placeholders filled; empty for a key without text.
QString merge_note_text(const std::string& key, const project_merge::MergePlan& plan);

class MergeProjectsDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Reads every project (hidden ones too) in one session of `engine` (the process-wide catalogue
  // when none), preselects `project_id` as the project to move out of and computes the first plan.
  explicit MergeProjectsDialog(int64_t project_id, QWidget* parent = nullptr,
                               std::shared_ptr<db::Engine> engine = nullptr);

  // "merge" or "mosaic": the checked mode ("merge" when none is).
  std::string mode() const;
  // The projects chosen as "Move out of" ("This project") and "Into" ("Together with"); none
  // only while the archive holds no project.
  std::optional<int64_t> source_id() const;
  std::optional<int64_t> target_id() const;
  // None while no night is cleared (the whole project); otherwise the listed nights still
  // ticked, in list order, possibly none at all (an empty list, which moves nothing).
  std::optional<std::vector<int64_t>> session_ids() const;
  // The typed mosaic name without surrounding blanks; none until typed, and when blank.
  std::optional<std::string> mosaic_name() const;
  // The choice as the merge operation takes it.
  project_merge::Options options() const;
  // The plan of the latest refresh.
  const project_merge::MergePlan& plan() const { return plan_; }
  const std::vector<project_summaries::ProjectSummary>& projects() const { return projects_; }

  // Driven by tests and the dossier exactly as by hand.
  kit::PageHeader* header;
  QRadioButton* merge_choice;
  QRadioButton* mosaic_choice;
  QLabel* merge_caption;
  QLabel* mosaic_caption;
  QComboBox* source;
  QComboBox* target;
  QLineEdit* name_field;
  QLabel* night_caption;
  QPushButton* all_button;
  QPushButton* none_button;
  QLabel* mosaic_hint;
  kit::RecordTableModel* night_model;
  kit::RecordTableView* night_table;
  QLabel* summary;
  QLabel* figures;
  QLabel* notes;
  restructuring::ConfirmAction* confirm;
  QPushButton* cancel_button;

  // Accepts only while the confirm button is enabled.
  void accept() override;

 private:
  void refresh();
  void source_changed();
  void set_cleared(std::set<int64_t> cleared);

  int64_t project_id_;
  std::shared_ptr<db::Engine> engine_;
  std::vector<project_summaries::ProjectSummary> projects_;
  std::vector<project_merge::SessionMove> nights_;
  std::set<int64_t> cleared_;
  bool typed_name_ = false;
  project_merge::MergePlan plan_;
  kit::FormLayout* form_ = nullptr;
  QWidget* night_heading_ = nullptr;
  restructuring::Outcome outcome_;
};

}  // namespace corvane::ui::projects
