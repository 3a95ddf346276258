/*
 * Lets a person take a project apart, either by undoing a recorded merge or by moving ticked
 * nights into a new project. Both modes share one dialog: the constructor builds the widgets of
 * both, and refresh() shows those of the checked mode. Mode, merge, ticks and name are gathered by
 * options(), handed to the planner, and the resulting plan drives the tables, the summary, the
 * figures, the notes and the confirm button. User changes end in refresh(), so the stored plan
 * matches what is on screen. The signals are connected after the widgets are filled, and the first
 * refresh is called by hand at the end of the constructor.
 */
#include "ui/projects/project_split_dialog.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "db/session.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/text.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::projects {

using project_split::MergeRecord;
using project_split::SplitPlan;
using window::fill;

namespace {

// Has to equal the literal used in the QT_TRANSLATE_NOOP texts of this dialog, or tx() would not
// find their translations. The night columns and tables are given the same context.
constexpr const char* CONTEXT = "SeparateProjectDialog";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString number(int64_t n) { return QString::number(n); }

// This caption and the next are only marked for translation here; the constructor passes the one
// it needs through tx().
constexpr const char* UNDO_CAPTION =
    QT_TRANSLATE_NOOP("SeparateProjectDialog",
                      "The project that merge removed comes back as it stood: its nights and frames, the header names "
                      "it was found by, its stacking plans, capture goals, rating and notes.");
constexpr const char* NOTHING_RECORDED_CAPTION =
    QT_TRANSLATE_NOOP("SeparateProjectDialog",
                      "Nothing merged into this project is recorded. Merges are recorded from this version on; older "
                      "ones are separated by moving their nights out below.");

// Any key not listed has no words, so it does not block the button.
constexpr std::array<std::pair<std::string_view, const char*>, 11> BLOCKERS = {{
    {project_split::BLOCK_UNKNOWN_PROJECT, QT_TRANSLATE_NOOP("SeparateProjectDialog", "This project no longer exists.")},
    {project_split::BLOCK_UNKNOWN_RECORD, QT_TRANSLATE_NOOP("SeparateProjectDialog", "Choose a merge to take back.")},
    {project_split::BLOCK_NOTHING_RECORDED,
     QT_TRANSLATE_NOOP("SeparateProjectDialog", "Nothing this merge moved is still in this project.")},
    {project_split::BLOCK_NOTHING_SELECTED, QT_TRANSLATE_NOOP("SeparateProjectDialog", "Tick at least one night.")},
    {project_split::BLOCK_NOTHING_LEFT,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Every night would leave, and an empty project is not a separation. Rename this project "
                       "instead.")},
    {project_split::BLOCK_EMPTY_NAME, QT_TRANSLATE_NOOP("SeparateProjectDialog", "The new project needs a name.")},
    {project_split::BLOCK_NAME_TAKEN,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Another project already carries this name. Two of one name stop the next scan, because a "
                       "project is looked up by it.")},
    {project_split::BLOCK_MODE_UNAVAILABLE,
     QT_TRANSLATE_NOOP("SeparateProjectDialog", "That is not something this dialog can carry out.")},
    {project_split::BLOCK_SESSION_DEPENDENCY,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Undo the later capture-block merges before taking back this project merge.")},
    {project_split::BLOCK_PROJECT_DEPENDENCY,
     QT_TRANSLATE_NOOP("SeparateProjectDialog", "Undo the later project moves of this material first.")},
    {project_split::BLOCK_HISTORY_CHANGED,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "The merge history is incomplete or has changed. Review the catalogue history before "
                       "undoing.")},
}};

// The placeholders {name}, {project}, {names} and {count} are filled by split_note_text(). A new
// placeholder needs a value there as well.
constexpr std::array<std::pair<std::string_view, const char*>, 8> NOTES = {{
    {project_split::NOTE_PROJECT_RESTORED,
     QT_TRANSLATE_NOOP("SeparateProjectDialog", "A project \u201c{name}\u201d is written for the material that leaves.")},
    {project_split::NOTE_PROJECT_REUSED,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "\u201c{name}\u201d is still there \u2014 that merge moved single nights rather than the whole "
                       "project \u2014 so the nights go back into it.")},
    {project_split::NOTE_PARTLY_GONE,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Part of what this merge moved has since gone elsewhere and cannot come back from here. What is "
                       "listed above is what returns.")},
    {project_split::NOTE_ALIASES_FOLLOW,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "The header names {names} go with it, so a later scan of that material follows the new "
                       "route.")},
    {project_split::NOTE_ALIASES_KEPT,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "The header names {names} stay with \u201c{project}\u201d, because frames that carry them "
                       "remain there.")},
    {project_split::NOTE_CALIBRATION_KEPT,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Darks and bias stay in the project independent calibration pool: {count}.")},
    {project_split::NOTE_BELONGINGS_STAY,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Capture goals, stacking plans and processing files stay with \u201c{project}\u201d. Nothing "
                       "records which of them belonged to these nights.")},
    {project_split::NOTE_NAME_NORMALISED,
     QT_TRANSLATE_NOOP("SeparateProjectDialog",
                       "Stored as \u201c{name}\u201d, the spelling a scan would write for this designation.")},
}};

}  // namespace

QString merge_record_entry(const MergeRecord& record) {
  // Keeps the first ten characters, which is the date when the text starts with one:
  // "2024-05-17T21:30:00" becomes "2024-05-17". A shorter text stays whole.
  const QString when = q(record.merged_at).left(10);
  // A complete record needs one number. Otherwise the entry sets what can still return against
  // what was recorded, for example "3 of 5" for 3 sessions out of 5 recorded ones.
  if (record.complete())
    return fill(tx("{name}  \u00b7  Nights: {nights} \u00b7 Merged: {when}"),
                {{QStringLiteral("name"), q(record.source_name)},
                 {QStringLiteral("nights"), number(record.sessions)},
                 {QStringLiteral("when"), when}});
  return fill(tx("{name}  \u00b7  Nights: {nights} of {total} \u00b7 Merged: {when}"),
              {{QStringLiteral("name"), q(record.source_name)},
               {QStringLiteral("nights"), number(record.sessions)},
               {QStringLiteral("total"), number(record.recorded_sessions)},
               {QStringLiteral("when"), when}});
}

QString split_blocker_text(const std::string& key) {
  const char* text = restructuring::text_for(BLOCKERS, key);
  return text ? tx(text) : QString();
}

QString split_note_text(const std::string& key, const SplitPlan& plan) {
  const char* text = restructuring::text_for(NOTES, key);
  if (!text) return {};
  // Before a name is typed there is no project to speak of yet.
  if (key == project_split::NOTE_PROJECT_RESTORED && plan.name.empty()) return {};
  // Two notes use {names} for opposite groups: the one on kept aliases lists the names that stay,
  // the one on following aliases those that leave. For the other notes the list is built but their
  // texts have no place for it.
  const QString names = restructuring::listed(key == project_split::NOTE_ALIASES_KEPT ? plan.aliases_kept
                                                                                       : plan.aliases_moved);
  // One set of values serves every note, so the table can gain a text with these placeholders
  // without a new branch here.
  return fill(tx(text), {{QStringLiteral("name"), q(plan.name)},
                         {QStringLiteral("project"), q(plan.project_name)},
                         {QStringLiteral("names"), names},
                         {QStringLiteral("count"), number(plan.pool_frames)}});
}

// ---------------------------------------------------------------------------------------------

SeparateProjectDialog::SeparateProjectDialog(int64_t project_id, QWidget* parent, std::shared_ptr<db::Engine> engine)
    : kit::FittedDialog(parent), project_id_(project_id), engine_(engine ? std::move(engine) : db::init()) {
  // Read once, when the dialog opens. refresh() plans against the catalogue again but leaves this
  // list and the merge entries built from it as they are.
  records_ = db::session_scope(engine_, [&](db::Session& s) { return project_split::recorded(s, project_id_); });

  setWindowTitle(tx("Separate project"));
  setModal(true);
  setMinimumSize(720, 600);
  resize(900, 700);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(12);
  // Filled in by scrolling_column() as an out parameter. The content goes into this inner layout,
  // while the footer is later added to the outer one, so the buttons stay in view when the content
  // scrolls.
  QVBoxLayout* layout = nullptr;
  outer->addWidget(restructuring::scrolling_column(this, layout), 1);

  // Starts without title and description, because both depend on the mode and are set by
  // refresh().
  header = new kit::PageHeader({}, {}, this, tx("Project"));
  layout->addWidget(header);

  auto* modes = new QVBoxLayout;
  modes->setContentsMargins(0, 0, 0, 0);
  modes->setSpacing(4);
  modes->addWidget(new kit::SectionHeader(tx("What to separate"), this, {}, QStringLiteral("sub")));
  // Decides the opening state in three places: the caption of the first choice, whether that
  // choice is enabled, and which of the two is checked.
  const bool recorded = !records_.empty();
  const auto undo = restructuring::add_mode_choice(modes, tx("Take back a merge"),
                                                   recorded ? tx(UNDO_CAPTION) : tx(NOTHING_RECORDED_CAPTION),
                                                   "splitMode", q(std::string(project_split::MODE_UNDO)));
  const auto split = restructuring::add_mode_choice(
      modes, tx("Move nights into a new project"),
      tx("For nights that belong to a target of their own, and for merges made before CORVANE recorded them. The new "
         "project starts with a name and these nights; goals, stacking plans and processing files stay where they "
         "are."),
      "splitMode", q(std::string(project_split::MODE_SPLIT)));
  undo_choice = undo.button;
  undo_caption = undo.caption;
  split_choice = split.button;
  split_caption = split.caption;
  auto* group = new QButtonGroup(this);
  // With an exclusive group, checking one choice unchecks the other, so mode() needs to ask just
  // one of the two buttons.
  group->setExclusive(true);
  group->addButton(undo_choice);
  group->addButton(split_choice);
  // With no recorded merge the undo choice cannot be picked, which keeps the dialog in the mode
  // that moves nights.
  undo_choice->setEnabled(recorded);
  undo_caption->setEnabled(recorded);
  (recorded ? undo_choice : split_choice)->setChecked(true);
  layout->addLayout(modes);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  body_heading = new kit::SectionHeader({}, this, {}, QStringLiteral("sub"));
  body->addWidget(body_heading);
  form_ = new kit::FormLayout;
  form_->setContentsMargins(0, 0, 0, 0);
  merge_list = new QComboBox(this);
  merge_list->setAccessibleName(tx("Merge"));
  // The record id travels as item data, so record_id() does not depend on the entry's wording or
  // position. The first entry added to the empty list becomes the current one, which is why a
  // merge is chosen from the start.
  for (const auto& record : records_) {
    const QString entry = merge_record_entry(record);
    merge_list->addItem(entry, QVariant::fromValue<qlonglong>(record.record_id));
    // The item just added is the last one, hence count() - 1. The tooltip repeats the entry for
    // when it is too long for the box.
    merge_list->setItemData(merge_list->count() - 1, kit::plain_tooltip(entry), Qt::ToolTipRole);
  }
  name_field = new QLineEdit(this);
  name_field->setAccessibleName(tx("New project"));
  name_field->setPlaceholderText(tx("Target name"));
  form_->addRow(tx("Merge"), merge_list);
  form_->addRow(tx("New project"), name_field);
  body->addLayout(form_);

  const auto heading = restructuring::tick_heading(
      tx("Tick the nights that belong to the new project. At least one has to stay behind \u2014 a project with "
         "nothing left in it is a rename."),
      tx("All"), tx("None"));
  tick_heading_ = heading.row;
  tick_caption = heading.caption;
  all_button = heading.all;
  none_button = heading.none;
  body->addWidget(tick_heading_);
  returning_hint = kit::label(tx("A merge is taken back whole, so there is nothing to pick. These are the nights that "
                                 "go back with it."),
                              QStringLiteral("caption"));
  body->addWidget(returning_hint);
  // This model gets ticked_row because its nights are picked by hand. The returning model below
  // goes without it, since a merge is taken back whole.
  pick_model = new kit::RecordTableModel(restructuring::night_columns(CONTEXT, false), {}, {},
                                         restructuring::ticked_row, this);
  pick_table = restructuring::night_table(pick_model, CONTEXT, tx("This project holds no observing night."));
  // night_table() is given no parent, and the body layout joins the dialog further down, so the
  // parent is set explicitly.
  pick_table->setParent(this);
  body->addWidget(pick_table, 1);
  returning_model = new kit::RecordTableModel(restructuring::night_columns(CONTEXT, false), {}, {}, {}, this);
  returning_table = restructuring::night_table(returning_model, CONTEXT, tx("This merge moved no observing night."));
  returning_table->setParent(this);
  body->addWidget(returning_table, 1);
  layout->addLayout(body, 1);

  outcome_ = restructuring::outcome_card();
  summary = outcome_.summary;
  figures = outcome_.figures;
  notes = outcome_.notes;
  layout->addWidget(outcome_.card);

  // Added to the outer layout, below the scrolling column.
  const auto footer = restructuring::add_footer(this, outer, tx("Separate"), tx("Cancel"));
  confirm = footer.confirm;
  cancel_button = footer.cancel;

  // Connected only now: checking the first mode above must not refresh.
  connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
    // Switching modes toggles both buttons, one off and one on. Reacting to the one that was
    // checked gives one refresh for a switch instead of two.
    if (checked) refresh();
  });
  // The entries were added before this connection, so filling the list does not set off a refresh
  // while widgets are still missing.
  connect(merge_list, &QComboBox::currentIndexChanged, this, &SeparateProjectDialog::refresh);
  connect(name_field, &QLineEdit::textEdited, this, &SeparateProjectDialog::refresh);
  connect(all_button, &QPushButton::clicked, this, [this] {
    // Takes the nights from nights_, the list shown in the table, so "All" means the listed nights
    // as of the latest refresh.
    std::set<int64_t> every;
    for (const auto& night : nights_) every.insert(night.session_id);
    set_ticked(std::move(every));
  });
  connect(none_button, &QPushButton::clicked, this, [this] { set_ticked({}); });
  connect(pick_model, &kit::RecordTableModel::check_toggled, this,
          [this](int, const kit::Record& record, bool checked) {
            // Works on a copy and hands it to set_ticked(), so that the set changes and the plan
            // is computed again in one step. With 4 and 7 ticked, unticking 4 passes on a set
            // holding 7 alone.
            std::set<int64_t> ticked = ticked_;
            const int64_t id = restructuring::row_session(record);
            if (checked)
              ticked.insert(id);
            else
              ticked.erase(id);
            set_ticked(std::move(ticked));
          });
  // Comes last because it touches nearly every widget built above, and gives the header, the
  // headings and the button their first texts.
  refresh();
}

std::string SeparateProjectDialog::mode() const {
  // Asking for the undo button makes moving nights the fallback should neither button be checked.
  if (undo_choice->isChecked()) return std::string(project_split::MODE_UNDO);
  return std::string(project_split::MODE_SPLIT);
}

std::optional<int64_t> SeparateProjectDialog::record_id() const {
  const QVariant data = merge_list->currentData();
  // An empty list has no current item and returns an invalid value. Without this check it would
  // convert to 0 and pass for a record id.
  if (!data.isValid()) return std::nullopt;
  return data.toLongLong();
}

std::string SeparateProjectDialog::name() const { return name_field->text().toStdString(); }

std::vector<int64_t> SeparateProjectDialog::session_ids() const {
  std::vector<int64_t> ids;
  // Walks the listed nights instead of ticked_, which gives list order and drops ticks on nights
  // that are no longer listed. With nights 7, 4, 9 and ticks 3, 4, 7 the result is 7, 4. While a
  // merge is being undone nights_ is empty, so the result is empty too.
  for (const auto& night : nights_)
    if (ticked_.contains(night.session_id)) ids.push_back(night.session_id);
  return ids;
}

project_split::Options SeparateProjectDialog::options() const {
  // Fills in the fields of both modes regardless of which is checked: a name typed earlier is
  // still passed when undoing, and the chosen merge when moving nights. The mode field tells which
  // of them count.
  return {.mode = mode(), .record_id = record_id(), .session_ids = session_ids(), .name = name()};
}

void SeparateProjectDialog::accept() {
  // Covers ways to accept other than a click on the button, such as the Return key.
  if (!confirm->button->isEnabled()) return;
  kit::FittedDialog::accept();
}

// The one place that changes ticked_, so a new set of ticks is followed by a new plan and freshly
// drawn rows.
void SeparateProjectDialog::set_ticked(std::set<int64_t> ticked) {
  ticked_ = std::move(ticked);
  refresh();
}

void SeparateProjectDialog::refresh() {
  const bool undoing = mode() == project_split::MODE_UNDO;
  db::session_scope(engine_, [&](db::Session& s) {
    // Undoing leaves the list empty but does not touch ticked_, so switching back to moving nights
    // finds the earlier ticks again. This has to run before options(), which reads nights_ through
    // session_ids().
    nights_ = undoing ? std::vector<project_split::SessionMove>{} : project_merge::sessions_of(s, project_id_);
    // Taken after the night list: the ticked nights are those of the list just read.
    plan_ = project_split::plan(s, project_id_, options());
  });

  header->title->setText(undoing ? tx("Take back a merge") : tx("Separate project"));
  // Reads the title back from the header, so the window and the header show the same words.
  setWindowTitle(header->title->text());
  header->description->setText(
      undoing ? tx("Files are never moved or changed here. This reassigns catalogue entries: the same frames in the "
                   "same folders, under the project they came from.")
              : tx("Files are never moved or changed here. This reassigns catalogue entries: the same frames in the "
                   "same folders, under a new project."));
  header->description->show();
  body_heading->label->setText(undoing ? tx("Which merge") : tx("Which nights"));

  // From here on the widgets of one mode are shown and those of the other hidden. Rows of the form
  // are hidden through the form, so that the label goes together with its field.
  form_->setRowVisible(merge_list, undoing);
  returning_hint->setVisible(undoing);
  returning_table->setVisible(undoing);
  form_->setRowVisible(name_field, !undoing);
  tick_heading_->setVisible(!undoing);
  pick_table->setVisible(!undoing);
  // The tick marks are drawn from ticked_, not from the table's former state, so "All", "None" and
  // single ticks take the same path.
  pick_model->set_records(restructuring::night_records(nights_, [this](int64_t id) { return ticked_.contains(id); }));
  // The nights going back come from the plan, not from nights_, which is empty in this mode. When
  // nights are moved the hidden table is emptied, so it holds no rows of an earlier merge.
  returning_model->set_records(undoing ? restructuring::night_records(plan_.sessions) : std::vector<kit::Record>{});
  confirm->button->setText(undoing ? tx("Take back") : tx("Separate"));

  QString summary_text;
  QStringList figure_parts;
  // An impossible plan leaves figure_parts empty, so no numbers of an earlier plan stay beside
  // this sentence.
  if (!plan_.possible()) {
    summary_text = tx("Nothing would be separated.");
  } else {
    summary_text = fill(tx("\u201c{project}\u201d \u2192 \u201c{name}\u201d"),
                        {{QStringLiteral("project"), q(plan_.project_name)}, {QStringLiteral("name"), q(plan_.name)}});
    // Passes the one value under both names, since a figure's text uses either {count} or
    // {duration}.
    const auto add = [&](const char* text, const QString& value) {
      figure_parts.append(fill(tx(text), {{QStringLiteral("count"), value}, {QStringLiteral("duration"), value}}));
    };
    add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Nights: {count}"),
        number(static_cast<int64_t>(plan_.sessions.size())));
    add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Frames: {count}"), number(plan_.frames));
    // Integration, processing files, stacking plans and goals are left out when they are zero,
    // while nights, frames and the nights that stay are listed even then.
    if (plan_.seconds() > 0.0)
      add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Recorded integration: {duration}"),
          q(quantities::format_duration(plan_.seconds())));
    if (plan_.artifacts > 0)
      add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Processing files: {count}"), number(plan_.artifacts));
    if (plan_.plans > 0) add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Stacking plans: {count}"), number(plan_.plans));
    if (plan_.goals > 0) add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Capture goals: {count}"), number(plan_.goals));
    add(QT_TRANSLATE_NOOP("SeparateProjectDialog", "Nights staying: {count}"), number(plan_.remaining_sessions));
  }
  outcome_.show(summary_text, figure_parts,
                restructuring::joined_texts(
                    plan_.notes, [this](const std::string& key) { return split_note_text(key, plan_); },
                    QStringLiteral("\n")));

  // Runs after each plan, with or without blockers, so the confirm button follows the plan just
  // computed. accept() depends on that state.
  confirm->set_blocked(restructuring::joined_texts(plan_.blockers, split_blocker_text, QStringLiteral(" ")));
}

}  // namespace corvane::ui::projects
