#pragma once
// The dialog that assigns setups and sites to many capture blocks at once: one card per rig
// signature and one per recorded position, each with a chooser whose answer stands for every
// block of its group, and an outcome that counts what Apply would change before anything is
// written. It reads the catalogue once when built and never writes; the caller applies
// `setup_choices()` and `site_choices()`.
//
// A group whose blocks carry different answers, or an answer on only some blocks, starts at
// "Keep as is" and stays out of the result maps until a person chooses for it, so Apply never
// clears an answer nobody chose. The group without coordinates is listed last. Texts in
// contexts "AssignmentsDialog" and "GroupCard"; header names are shown as plain text. GUI
// thread only.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/nights/session_assignment.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/nights/session_blocks.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui::kit {
class BlockedAction;
class StatusChip;
}  // namespace corvane::ui::kit

namespace corvane::ui::nights {

using session_assignment::AssignedId;
using session_assignment::AssignmentGroup;
using session_assignment::PositionGroup;
using session_assignment::RigGroup;

// What the dialog is built from, read in one catalogue session.
struct AssignmentInputs {
  std::vector<RigGroup> rig_groups;
  std::vector<PositionGroup> position_groups;
  Choices setups;  // by name
  Choices sites;   // by name
};
AssignmentInputs read_assignment_inputs(db::Session& session);

// Groups with both coordinates in the order given, then the others.
std::vector<PositionGroup> coordinates_first(std::vector<PositionGroup> groups);

// "ZWO ASI2600MM Pro  ·  Esprit 100", with "Camera not stated" / "Optic not stated".
QString rig_title(const RigGroup& group);
// "48.1374, 11.5755", or "No coordinates in the header".
QString position_title(const PositionGroup& group);
// "530 mm  ·  Capture blocks: 3  ·  Nights: 2  ·  Lights: 40  ·  2024-01-02 to 2024-01-05".
QString group_detail(const AssignmentGroup& group, std::optional<double> focal_length_mm = std::nullopt);

// The chip of a group for a choice (none: kept as it is): word and tone.
struct ChipState {
  QString word;
  QString tone;
  bool operator==(const ChipState&) const = default;
};
ChipState chip_state(const AssignmentGroup& group, const std::optional<AssignedId>& choice);

// One group with its chooser.
class GroupCard : public kit::Card {
  Q_OBJECT
 public:
  // `label` is "Setup" or "Site" as shown; `chip_width` 0 measures the chip words here.
  GroupCard(const QString& title, const QString& detail, const Choices& choices, const AssignmentGroup& group,
            const QString& label, QWidget* parent = nullptr, int chip_width = 0);

  const AssignmentGroup& group() const { return group_; }
  // The chosen id (absent for "Not assigned"), or none while the card keeps its blocks as they are.
  std::optional<AssignedId> chosen() const;
  // Makes the item holding `value` current when there is one; otherwise nothing changes.
  void propose(const AssignedId& value);
  void refresh_chip();

  kit::StatusChip* chip;
  QLabel* caption;  // "Setup" or "Site" beside the chooser
  QComboBox* combo;

 signals:
  void choice_changed();

 private:
  AssignmentGroup group_;
};

// The widest chip of the five state words in the language and style on screen.
int chip_words_width();

class AssignmentsDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // Reads its groups, setups and sites in one session of `engine` (the process-wide catalogue
  // when none); a read error propagates.
  explicit AssignmentsDialog(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);
  explicit AssignmentsDialog(AssignmentInputs inputs, QWidget* parent = nullptr);

  // One entry per card that does not keep its blocks as they are.
  session_assignment::SetupChoices setup_choices() const;
  session_assignment::SiteChoices site_choices() const;
  // What the choices on screen would change.
  session_assignment::AssignmentPlan plan() const;
  // Fills the choosers from the proposals; writes nothing.
  void assign_automatically();

  const std::vector<GroupCard*>& rig_cards() const { return rig_cards_; }
  const std::vector<GroupCard*>& position_cards() const { return position_cards_; }
  QLabel* summary() const { return summary_; }
  QLabel* replacement() const { return replacement_; }
  // Says so when assigning automatically found nothing to fill in; hidden otherwise.
  QLabel* automatic_note() const { return automatic_note_; }
  kit::BlockedAction* apply_action() const { return apply_action_; }
  QPushButton* apply_button() const { return apply_; }
  QPushButton* automatic_button() const { return automatic_; }
  QPushButton* cancel_button() const { return cancel_; }
  // The captions shown in place of missing groups, setups or sites (hidden ones included).
  QLabel* no_blocks_caption() const { return no_blocks_; }
  QLabel* no_setups_caption() const { return no_setups_; }
  QLabel* no_sites_caption() const { return no_sites_; }

 private:
  void build();
  void refresh_outcome();

  AssignmentInputs inputs_;
  std::vector<GroupCard*> rig_cards_;
  std::vector<GroupCard*> position_cards_;
  QLabel* no_blocks_ = nullptr;
  QLabel* no_setups_ = nullptr;
  QLabel* no_sites_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* replacement_ = nullptr;
  QLabel* automatic_note_ = nullptr;
  kit::BlockedAction* apply_action_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* automatic_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace corvane::ui::nights
