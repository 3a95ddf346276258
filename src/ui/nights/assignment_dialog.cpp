/*
 * Lets a person point groups of capture blocks at a setup or a site. The groups and choices are
 * read once, build makes one GroupCard per group, and a changed choice on any card leads to
 * refresh_outcome, which computes the plan anew from all cards and updates the summary and the
 * Apply button. Cards and groups belong together by their index, so neither order may change after
 * build. Accepting only closes the dialog; plan() then tells what was chosen.
 */
#include "ui/nights/assignment_dialog.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/reference/equipment.hpp"
#include "domain/reference/sites.hpp"
#include "ui/kit/states.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::nights {

using window::fill;

namespace {

QString tx(const char* source) { return QCoreApplication::translate("AssignmentsDialog", source); }
QString card_tx(const char* source) { return QCoreApplication::translate("GroupCard", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

const QString SEPARATOR = QStringLiteral("  \u00b7  ");

// The chooser item of "Keep as is"; "Not assigned" holds no data, a choice its id.
const QString KEEP = QStringLiteral("keep");

// The five state words, untranslated.
constexpr const char* WILL_CHANGE = QT_TRANSLATE_NOOP("GroupCard", "Will change");
constexpr const char* MIXED = QT_TRANSLATE_NOOP("GroupCard", "Mixed");
constexpr const char* NOT_ASSIGNED = QT_TRANSLATE_NOOP("GroupCard", "Not assigned");
constexpr const char* PARTLY_ASSIGNED = QT_TRANSLATE_NOOP("GroupCard", "Partly assigned");
constexpr const char* ASSIGNED = QT_TRANSLATE_NOOP("GroupCard", "Assigned");

// The label gets its parent afterwards, which also makes Qt delete it together with that parent.
QLabel* caption(const QString& text, QWidget* parent) {
  QLabel* label = kit::label(text, QStringLiteral("caption"));
  label->setParent(parent);
  return label;
}

// Keeps the order of the input, which becomes the order of the items in each chooser.
Choices choices_of_setups(const std::vector<corvane::equipment::SetupUsage>& setups) {
  Choices out;
  for (const corvane::equipment::SetupUsage& setup : setups) out.emplace_back(setup.setup_id, q(setup.name));
  return out;
}

Choices choices_of_sites(const std::vector<corvane::sites::SiteUsage>& sites) {
  Choices out;
  for (const corvane::sites::SiteUsage& site : sites) out.emplace_back(site.site_id, q(site.name));
  return out;
}

// Both halves must be present; a group with only a latitude counts as having no position.
bool has_coordinates(const PositionGroup& group) { return group.latitude && group.longitude; }

}  // namespace

// Reads the groups and the choices through the one session it is given and returns them together,
// so the dialog can work from the result without a session of its own.
AssignmentInputs read_assignment_inputs(db::Session& session) {
  AssignmentInputs inputs;
  inputs.rig_groups = session_assignment::rig_groups(session);
  inputs.position_groups = session_assignment::position_groups(session);
  inputs.setups = choices_of_setups(corvane::equipment::setups(session));
  inputs.sites = choices_of_sites(corvane::sites::inventory(session));
  return inputs;
}

// Moves groups without coordinates to the end and otherwise keeps the order: A without, B with and
// C with coordinates become B, C, A. A plain partition could also swap B and C.
std::vector<PositionGroup> coordinates_first(std::vector<PositionGroup> groups) {
  std::stable_partition(groups.begin(), groups.end(), has_coordinates);
  return groups;
}

QString rig_title(const RigGroup& group) {
  const QString camera = group.instrument ? q(*group.instrument) : tx("Camera not stated");
  const QString optic = group.telescope ? q(*group.telescope) : tx("Optic not stated");
  return camera + SEPARATOR + optic;
}

// Latitude comes first, both with four decimals: 48.2 and 11.5 read "48.2000, 11.5000". The check
// comes before the values are read, as both are optional.
QString position_title(const PositionGroup& group) {
  if (!has_coordinates(group)) return tx("No coordinates in the header");
  return q(format_fixed(*group.latitude, 4)) + QStringLiteral(", ") + q(format_fixed(*group.longitude, 4));
}

// Joins only the parts that are known. The focal length is given for equipment rows and left out
// for position rows; it is formatted with six significant digits, so 530.0 reads "530 mm".
QString group_detail(const AssignmentGroup& group, std::optional<double> focal_length_mm) {
  QStringList parts;
  if (focal_length_mm) parts.append(q(format_g(*focal_length_mm, 6)) + QStringLiteral(" mm"));
  parts.append(fill(tx("Capture blocks: {count}"), {{QStringLiteral("count"), QString::number(group.blocks)}}));
  parts.append(fill(tx("Nights: {count}"), {{QStringLiteral("count"), QString::number(group.nights)}}));
  parts.append(fill(tx("Lights: {count}"), {{QStringLiteral("count"), QString::number(group.lights)}}));
  // One night shows a single date, several show a range, and if either end is empty the part is
  // left out.
  if (!group.first_night.empty() && !group.last_night.empty()) {
    if (group.first_night == group.last_night) {
      parts.append(q(group.first_night));
    } else {
      parts.append(fill(tx("{first} to {last}"), {{QStringLiteral("first"), q(group.first_night)},
                                                  {QStringLiteral("last"), q(group.last_night)}}));
    }
  }
  return parts.join(SEPARATOR);
}

// The order of the tests is the order of importance: a pending change hides the stored state, and
// a mixed group is named as such before its unassigned blocks are considered. With no choice, or
// one that changes no block, the stored state shows. For example, a group that is not mixed and
// has 3 assigned and 2 unassigned blocks is "Partly assigned", and turns to "Will change" once a
// choice affects at least one block.
ChipState chip_state(const AssignmentGroup& group, const std::optional<AssignedId>& choice) {
  // The outer optional says whether anything was chosen, the inner one which id. An empty inner id
  // is a real choice that clears the assignment, so it has to be tested as well.
  if (choice && group.blocks_changed_by(*choice).first > 0) return {card_tx(WILL_CHANGE), QStringLiteral("accent")};
  if (group.mixed()) return {card_tx(MIXED), QStringLiteral("warning")};
  if (group.assigned_blocks() == 0) return {card_tx(NOT_ASSIGNED), QStringLiteral("danger")};
  if (group.unassigned_blocks() > 0) return {card_tx(PARTLY_ASSIGNED), QStringLiteral("warning")};
  return {card_tx(ASSIGNED), QStringLiteral("good")};
}

// Measures every state word in the current language on a temporary chip. A chip fixed to this
// width does not resize, or move its neighbours, when its word changes.
int chip_words_width() {
  kit::StatusChip probe;
  int widest = 0;
  for (const char* word : {WILL_CHANGE, MIXED, NOT_ASSIGNED, PARTLY_ASSIGNED, ASSIGNED}) {
    probe.setText(card_tx(word));
    // The size hint depends on the style's font and padding, which must be applied before it is
    // read.
    probe.ensurePolished();
    widest = std::max(widest, probe.sizeHint().width());
  }
  return widest;
}

// ---------------------------------------------------------------------------------------------

GroupCard::GroupCard(const QString& title, const QString& detail, const Choices& choices, const AssignmentGroup& group,
                     const QString& label, QWidget* parent, int chip_width)
    : kit::Card(QStringLiteral("true"), parent, 12, 4), group_(group) {
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(8);
  QLabel* title_label = kit::label(title, QStringLiteral("strong"));
  title_label->setParent(this);
  head->addWidget(title_label, 1);
  chip = new kit::StatusChip({}, QStringLiteral("neutral"), this);
  // A width of 0 or less means that the caller has none, so the card measures the words itself.
  chip->setFixedWidth(chip_width > 0 ? chip_width : chip_words_width());
  head->addWidget(chip);
  caption = kit::label(label, QStringLiteral("caption"));
  caption->setParent(this);
  caption->setWordWrap(false);
  head->addWidget(caption);

  combo = new QComboBox(this);
  combo->setAccessibleName(title);
  combo->setMinimumWidth(240);
  const AssignedId uniform = group.uniform_id();
  int start = -1;
  // A group whose blocks disagree, or only some of which carry an answer, is left as it is
  // until someone chooses for it: "Not assigned" would clear the answers it has.
  const bool keeps = group.assigned_blocks() > 0 &&
                     (!uniform || std::none_of(choices.begin(), choices.end(),
                                               [&](const auto& choice) { return choice.first == *uniform; }));
  // The item also appears when all blocks agree on an id that is not on offer, say id 7 with only
  // 3 and 5 to choose from. Being preselected, it makes chosen() return nothing, so the untouched
  // card adds nothing to the plan.
  if (keeps) {
    combo->addItem(card_tx("Keep as is"), KEEP);
    start = 0;
  }
  // Added without data on purpose: chosen() reads the invalid variant as "clear the assignment".
  combo->addItem(card_tx(NOT_ASSIGNED));
  // Ids are stored as qlonglong, so their type differs from the string of the keep item, and
  // chosen() and findData can tell them apart.
  for (const auto& [id, name] : choices) combo->addItem(name, QVariant::fromValue<qlonglong>(id));
  // Reached with a start below 0 only if there is no keep item. A shared id of assigned blocks is
  // then known to be among the choices.
  if (start < 0 && uniform) start = combo->findData(QVariant::fromValue<qlonglong>(*uniform));
  // With no start found, index 0 is "Not assigned", which is right because such a group has no
  // assigned block.
  combo->setCurrentIndex(std::max(start, 0));
  caption->setBuddy(combo);
  head->addWidget(combo);
  body->addLayout(head);

  QLabel* detail_label = kit::label(detail, QStringLiteral("caption"));
  detail_label->setParent(this);
  add(detail_label);

  refresh_chip();
  // Connected after the start index is set, so building a card emits no choice_changed. On a later
  // change the chip is updated first, and listeners find it already current.
  connect(combo, &QComboBox::currentIndexChanged, this, [this] {
    refresh_chip();
    emit choice_changed();
  });
}

// Has three kinds of answer: nullopt leaves the group alone, an empty AssignedId clears it, and an
// id assigns it. The keep item is recognised by the type of its data, not by its translated text.
std::optional<AssignedId> GroupCard::chosen() const {
  const QVariant data = combo->currentData();
  if (!data.isValid()) return AssignedId{};
  if (data.typeId() == QMetaType::QString) return std::nullopt;
  return AssignedId{data.toLongLong()};
}

// Selects the item for an id, or "Not assigned" for an empty value. An id that is not among the
// choices is ignored and the selection stays.
void GroupCard::propose(const AssignedId& value) {
  const int index = value ? combo->findData(QVariant::fromValue<qlonglong>(*value)) : combo->findData(QVariant());
  // Qt signals only a real change of index, so proposing what is already selected causes no
  // refresh.
  if (index >= 0) combo->setCurrentIndex(index);
}

void GroupCard::refresh_chip() {
  const ChipState state = chip_state(group_, chosen());
  chip->setText(state.word);
  chip->set_tone(state.tone);
}

// ---------------------------------------------------------------------------------------------

AssignmentsDialog::AssignmentsDialog(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : AssignmentsDialog(db::session_scope(engine ? engine : db::init(),
                                          [](db::Session& session) { return read_assignment_inputs(session); }),
                        parent) {}

// Works from inputs that are already read and needs no database. The other constructor reads them
// in a session scope and hands them over here.
AssignmentsDialog::AssignmentsDialog(AssignmentInputs inputs, QWidget* parent)
    : kit::FittedDialog(parent), inputs_(std::move(inputs)) {
  // Has to happen before build: the cards are created in this order, and site_choices later finds
  // each group by the index of its card.
  inputs_.position_groups = coordinates_first(std::move(inputs_.position_groups));
  setWindowTitle(tx("Assign setups and sites"));
  setMinimumSize(760, 560);
  resize(960, 720);
  build();
  // build leaves the summary empty; this first call fills it and blocks Apply if the plan is
  // empty.
  refresh_outcome();
}

void AssignmentsDialog::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  layout->addWidget(new kit::PageHeader(tx("Assign setups and sites"),
                                        tx("A filter change starts a new capture block, but it changes neither the "
                                           "rig nor the place. One choice here covers every block that carries the "
                                           "same equipment signature or the same position."),
                                        this, tx("Observing archive")));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Measured once for all cards, since each measurement creates and polishes a chip, and equal
  // widths keep the columns aligned.
  const int chip_width = chip_words_width();

  column->addWidget(new kit::SectionHeader(tx("Equipment"), content,
                                           tx("One row per camera, optic and focal length the headers name."),
                                           QStringLiteral("sub")));
  for (const RigGroup& group : inputs_.rig_groups) {
    auto* card = new GroupCard(rig_title(group), group_detail(group, group.focal_length_mm), inputs_.setups, group,
                               tx("Setup"), content, chip_width);
    // Pushed once per group and in the same order, which is what lets rig_cards_[i] stand for
    // rig_groups[i].
    rig_cards_.push_back(card);
    column->addWidget(card);
  }
  // The hints are always created and only their visibility depends on the lists. This one looks at
  // the groups, the setup and site hints at the available choices.
  no_blocks_ = caption(tx("The catalogue holds no capture block yet."), content);
  no_blocks_->setVisible(inputs_.rig_groups.empty());
  column->addWidget(no_blocks_);
  no_setups_ = caption(tx("No setup described yet. Build one under Equipment, then the signatures above can be "
                          "pointed at it."),
                       content);
  no_setups_->setVisible(inputs_.setups.empty());
  column->addWidget(no_setups_);

  column->addWidget(new kit::SectionHeader(tx("Observing site"), content,
                                           tx("One row per position the headers recorded. Material without "
                                              "coordinates \u2014 every ASIAIR night \u2014 shares the last row."),
                                           QStringLiteral("sub")));
  for (const PositionGroup& group : inputs_.position_groups) {
    auto* card = new GroupCard(position_title(group), group_detail(group), inputs_.sites, group, tx("Site"), content,
                               chip_width);
    position_cards_.push_back(card);
    column->addWidget(card);
  }
  no_sites_ = caption(tx("No observing site described yet. Add one under Sites, then the positions above can be "
                         "pointed at it."),
                      content);
  no_sites_->setVisible(inputs_.sites.empty());
  column->addWidget(no_sites_);
  column->addStretch(1);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  // "Setup" and "Site" take the same room, so every chooser starts at the same place.
  int caption_width = 0;
  // Two passes are needed, as the widest caption is known only after all are measured. If one
  // needs 40 pixels and another 30, both get a minimum of 40.
  for (const auto* cards : {&rig_cards_, &position_cards_}) {
    for (GroupCard* card : *cards) {
      card->caption->ensurePolished();
      caption_width = std::max(caption_width, card->caption->sizeHint().width());
    }
  }
  for (const auto* cards : {&rig_cards_, &position_cards_})
    for (GroupCard* card : *cards) card->caption->setMinimumWidth(caption_width);

  auto* outcome = new kit::Card(QStringLiteral("quiet"), this);
  summary_ = outcome->add(kit::label({}, QStringLiteral("strong")));
  replacement_ = outcome->add(kit::label({}, QStringLiteral("caption")));
  automatic_note_ = outcome->add(kit::label({}, QStringLiteral("caption")));
  automatic_note_->setWordWrap(true);
  // Stays hidden until assign_automatically finds nothing to fill in.
  automatic_note_->hide();
  layout->addWidget(outcome);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  automatic_ = new QPushButton(tx("Assign automatically"), this);
  automatic_->setToolTip(
      tx("Fills in every signature that names exactly one setup, and every position within reach "
         "of one described site. Blocks that already carry an answer are left alone."));
  footer->addWidget(automatic_);
  apply_ = new QPushButton(tx("Apply"), this);
  // Makes Enter trigger Apply.
  apply_->setDefault(true);
  apply_action_ = new kit::BlockedAction(apply_, this);
  footer->addWidget(apply_action_, 1);
  cancel_ = new QPushButton(tx("Cancel"), this);
  footer->addWidget(cancel_);
  layout->addLayout(footer);

  for (GroupCard* card : rig_cards_)
    connect(card, &GroupCard::choice_changed, this, &AssignmentsDialog::refresh_outcome);
  for (GroupCard* card : position_cards_)
    connect(card, &GroupCard::choice_changed, this, &AssignmentsDialog::refresh_outcome);
  connect(automatic_, &QPushButton::clicked, this, &AssignmentsDialog::assign_automatically);
  connect(apply_, &QPushButton::clicked, this, [this] {
    // The plan is computed again at the click, so an empty one does not close the dialog, whatever
    // the button shows.
    if (!plan().empty()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Cards on "Keep as is" get no entry, while "Not assigned" gets one with an empty id. The plan can
// therefore tell "leave alone" from "clear".
session_assignment::SetupChoices AssignmentsDialog::setup_choices() const {
  session_assignment::SetupChoices out;
  for (size_t i = 0; i < rig_cards_.size(); ++i) {
    if (const auto chosen = rig_cards_[i]->chosen()) out[inputs_.rig_groups[i].key()] = *chosen;
  }
  return out;
}

// Works like setup_choices; the row without coordinates is handled as any other group, under its
// own key.
session_assignment::SiteChoices AssignmentsDialog::site_choices() const {
  session_assignment::SiteChoices out;
  for (size_t i = 0; i < position_cards_.size(); ++i) {
    if (const auto chosen = position_cards_[i]->chosen()) out[inputs_.position_groups[i].key()] = *chosen;
  }
  return out;
}

// Nothing is cached: every call reads the choosers again, so the result matches what the cards
// show at that moment.
session_assignment::AssignmentPlan AssignmentsDialog::plan() const {
  return session_assignment::plan(inputs_.rig_groups, inputs_.position_groups, setup_choices(), site_choices());
}

void AssignmentsDialog::refresh_outcome() {
  for (GroupCard* card : rig_cards_) card->refresh_chip();
  for (GroupCard* card : position_cards_) card->refresh_chip();
  // The note describes the last automatic attempt and is out of date after any refresh.
  // assign_automatically relies on this and shows it only after calling here.
  automatic_note_->hide();
  const session_assignment::AssignmentPlan outcome = plan();
  // Choices that leave every block as it is end here too, so Apply stays blocked with the reason
  // shown instead of offering a step without effect.
  if (outcome.empty()) {
    summary_->setText(tx("Nothing would change."));
    replacement_->clear();
    replacement_->hide();
    apply_action_->set_blocked(tx("Choose a setup or a site first."));
    return;
  }
  QStringList figures;
  if (outcome.setups.blocks > 0) {
    figures.append(fill(tx("Blocks that get a setup: {count}"),
                        {{QStringLiteral("count"), QString::number(outcome.setups.blocks)}}));
  }
  if (outcome.sites.blocks > 0) {
    figures.append(fill(tx("Blocks that get a site: {count}"),
                        {{QStringLiteral("count"), QString::number(outcome.sites.blocks)}}));
  }
  summary_->setText(figures.join(SEPARATOR));
  // Adds both kinds: 3 replaced setups and 2 replaced sites show as 5. The line is hidden when the
  // sum is 0.
  const int64_t replaced = outcome.setups.replaced + outcome.sites.replaced;
  replacement_->setText(
      replaced > 0 ? fill(tx("Of those, blocks that already carried a different answer and have it replaced: {count}"),
                          {{QStringLiteral("count"), QString::number(replaced)}})
                   : QString());
  replacement_->setVisible(replaced > 0);
  // Called without a reason, this lifts the block set in the empty case above.
  apply_action_->set_blocked();
}

// Only changes the choosers; nothing is applied until the person confirms. The proposals come from
// the groups as they were read, not from the current selections, so a choice made by hand is
// replaced where a proposal exists for that row and is on offer.
void AssignmentsDialog::assign_automatically() {
  int filled = 0;
  // Compares the choice before and after, because propose may do nothing: a proposal that is
  // already selected or not on offer is not counted.
  const auto propose = [&filled](GroupCard* card, const AssignedId& value) {
    const std::optional<AssignedId> before = card->chosen();
    card->propose(value);
    if (card->chosen() != before) ++filled;
  };
  const session_assignment::SetupChoices setups = session_assignment::proposals(inputs_.rig_groups);
  for (size_t i = 0; i < rig_cards_.size(); ++i) {
    const auto found = setups.find(inputs_.rig_groups[i].key());
    // A group without a proposal keeps its current choice; a missing entry does not mean "Not
    // assigned".
    if (found != setups.end()) propose(rig_cards_[i], found->second);
  }
  const session_assignment::SiteChoices sites = session_assignment::proposals(inputs_.position_groups);
  for (size_t i = 0; i < position_cards_.size(); ++i) {
    const auto found = sites.find(inputs_.position_groups[i].key());
    if (found != sites.end()) propose(position_cards_[i], found->second);
  }
  // Cards that changed have already caused a refresh through their signal. This call covers the
  // case where none did, and must come before the note is shown, because it hides the note.
  refresh_outcome();
  // A click that changes nothing must still answer.
  if (filled == 0) {
    automatic_note_->setText(
        tx("Nothing to assign automatically: no signature names exactly one setup and no position lies within "
           "reach of one described site, or those choices are already made."));
    automatic_note_->show();
  }
}

}  // namespace corvane::ui::nights
