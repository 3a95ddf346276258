#pragma once
// Taking a project apart, asked for why first: "Take back a merge" (mode "undo") returns one
// merge recorded into this project whole, "Move nights into a new project" (mode "split") moves
// the ticked nights into a new project of the person's naming. Every edit recomputes the
// separation's plan in one short catalogue session and shows its direction, figures, notes and
// the words of its blockers beside the blocked confirm button. The dialog only reads; whoever
// opens it carries the accepted choice out with `project_split::separate(session, id,
// options())`, which plans again and refuses when the archive changed meanwhile.
//
// Texts in context "SeparateProjectDialog"; names show literally. A catalogue error of a
// refresh propagates. GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/projects/project_split.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/projects/restructuring_parts.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvane::ui::projects {

// An entry of the "Merge" list: "{name}  ·  Nights: {nights} · Merged: {when}", or with
// "{nights} of {total}" once part of what the merge moved has gone elsewhere.
QString merge_record_entry(const project_split::MergeRecord& record);

// The words of a blocker key of the separation plan; empty for a key without words.
QString split_blocker_text(const std::string& key);
// The text of a note key of `plan`, its placeholders filled; empty for a key without text.
QString split_note_text(const std::string& key, const project_split::SplitPlan& plan);

class SeparateProjectDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Reads the merges recorded into the project in one session of `engine` (the process-wide
  // catalogue when none), opens on "undo" with the newest one when there is any, else on
  // "split", and computes the first plan.
  explicit SeparateProjectDialog(int64_t project_id, QWidget* parent = nullptr,
                                 std::shared_ptr<db::Engine> engine = nullptr);

  // "undo" or "split": the checked mode ("split" when none is).
  std::string mode() const;
  // The merge chosen in the "Merge" list; none when the project has no recorded merge.
  std::optional<int64_t> record_id() const;
  // The new project's name exactly as typed (the separation canonicalises it).
  std::string name() const;
  // The ticked nights of the listed ones, in list order; empty when none is.
  std::vector<int64_t> session_ids() const;
  // The choice as the separation takes it.
  project_split::Options options() const;
  // The plan of the latest refresh.
  const project_split::SplitPlan& plan() const { return plan_; }
  const std::vector<project_split::MergeRecord>& records() const { return records_; }

  // Accepts only while the confirm button is enabled.
  void accept() override;

  // Driven by tests, the dossier and the acceptance audit exactly as by hand.
  kit::PageHeader* header;
  QRadioButton* undo_choice;
  QRadioButton* split_choice;
  QLabel* undo_caption;
  QLabel* split_caption;
  kit::SectionHeader* body_heading;
  QComboBox* merge_list;
  QLineEdit* name_field;
  QLabel* tick_caption;
  QPushButton* all_button;
  QPushButton* none_button;
  QLabel* returning_hint;
  kit::RecordTableModel* pick_model;
  kit::RecordTableView* pick_table;
  kit::RecordTableModel* returning_model;
  kit::RecordTableView* returning_table;
  QLabel* summary;
  QLabel* figures;
  QLabel* notes;
  // "Take back" or "Separate" with the blockers' words beside it.
  restructuring::ConfirmAction* confirm;
  QPushButton* cancel_button;

 private:
  void refresh();
  void set_ticked(std::set<int64_t> ticked);

  int64_t project_id_;
  std::shared_ptr<db::Engine> engine_;
  std::vector<project_split::MergeRecord> records_;
  std::vector<project_split::SessionMove> nights_;
  std::set<int64_t> ticked_;
  project_split::SplitPlan plan_;
  kit::FormLayout* form_ = nullptr;
  QWidget* tick_heading_ = nullptr;
  restructuring::Outcome outcome_;
};

}  // namespace corvane::ui::projects
