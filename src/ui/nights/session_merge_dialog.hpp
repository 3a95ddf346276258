#pragma once
// The dialog that merges chosen capture blocks of the open night into one kept block, or takes
// an earlier merge back. It shows what a choice would do (the reasons that block it, what the
// kept block takes over, how many frames and lights move) through the planners it is given,
// which read the catalogue; it writes nothing. The caller carries the merge or the undo out
// and words a refusal with `blocker_text`. Block times are shown on the clock of the block's
// site (UTC without one). Texts in context "SessionMergeDialog"; camera and filter names are
// shown as plain text. Errors of a planner are not caught here. GUI thread only.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_undo.hpp"
#include "domain/projects/night_summaries.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace corvane::ui::nights {

// (kept block, other blocks) → the plan of that merge.
using MergePlanner = std::function<session_merge::SessionMergePlan(int64_t kept, const std::vector<int64_t>& sources)>;
// batch → the plan of taking it back.
using UndoPlanner = std::function<session_merge_undo::UndoPlan(const std::string& batch)>;

// The sentence for a blocker key; a key without one is returned unchanged.
QString blocker_text(const QString& key);
// The sentence for a note key, filled from `plan`; a key without one is returned unchanged.
QString note_text(const QString& key, const session_merge::SessionMergePlan& plan);
// A block's first capture as "HH:MM" on its site's clock (UTC without a site), or "-".
QString block_time(const night_summaries::NightSummary& block);
// A stored merge time as "2026-08-07 21:03" (UTC as stored).
QString merge_time(const std::string& merged_at);

class SessionMergeDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  SessionMergeDialog(std::vector<night_summaries::NightSummary> nights, MergePlanner planner,
                     std::vector<session_merge::MergeRecord> history, QWidget* parent = nullptr,
                     UndoPlanner undo_planner = {});

  // The kept block (the keep chooser's value), or none.
  std::optional<int64_t> target_id() const;
  // The selected blocks other than the kept one, in row order.
  std::vector<int64_t> source_ids() const;
  // Every selected block, in row order.
  std::vector<int64_t> selected_session_ids() const;
  // The batch of the one selected history row, or none.
  std::optional<std::string> chosen_batch() const;
  // The batch when the dialog ended through "Undo this merge", else none.
  std::optional<std::string> undo_requested() const { return undo_request_; }
  // The merge plan on screen, none while fewer than two blocks are chosen.
  const std::optional<session_merge::SessionMergePlan>& plan() const { return plan_; }

  // Driven by the acceptance audit exactly as by hand.
  QTabWidget* tabs;
  QTableWidget* table;
  QComboBox* keep;
  QLabel* outcome;
  QPushButton* merge_button;
  QTableWidget* history;
  QPushButton* undo_button;
  QLabel* history_note;

 private:
  void rebuild_keep();
  void refresh();
  void request_undo();

  std::vector<night_summaries::NightSummary> nights_;
  MergePlanner planner_;
  UndoPlanner undo_planner_;
  std::vector<session_merge::MergeRecord> records_;
  std::optional<session_merge::SessionMergePlan> plan_;
  std::optional<std::string> undo_request_;
  QString resting_note_;
};

}  // namespace corvane::ui::nights
