/*
 * Lets the person choose between merging one project into another and grouping both as panels of a
 * mosaic, and previews the result before it is confirmed. The mode buttons, the two project lists,
 * the mosaic name and the night ticks are the inputs. A change to one of them ends in refresh(),
 * which reads the nights and the plan from the catalogue again and repaints the dialog from that
 * plan. The blockers of the plan decide whether the confirm button can be pressed. Accepting only
 * closes the dialog; the choice stays readable through source_id(), target_id() and options().
 */
#include "ui/projects/project_merge_dialog.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "db/session.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/text.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::projects {

using project_merge::MergePlan;
using window::fill;

namespace {

// Must stay equal to the literal repeated in the two tables below. Those texts are marked under
// that literal but looked up under this constant, so a change on one side only would leave them
// untranslated.
constexpr const char* CONTEXT = "MergeProjectsDialog";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }
// QString::number writes plain digits without locale grouping, so 12000 reads "12000" in every
// language.
QString number(int64_t n) { return QString::number(n); }

// Any key not listed has no words, so it does not block the button.
constexpr std::array<std::pair<std::string_view, const char*>, 10> BLOCKERS = {{
    {project_merge::BLOCK_SAME_PROJECT, QT_TRANSLATE_NOOP("MergeProjectsDialog", "Pick two different projects.")},
    {project_merge::BLOCK_UNKNOWN_SOURCE,
     QT_TRANSLATE_NOOP("MergeProjectsDialog", "The project to move out of no longer exists.")},
    {project_merge::BLOCK_UNKNOWN_TARGET,
     QT_TRANSLATE_NOOP("MergeProjectsDialog", "The project to move into no longer exists.")},
    {project_merge::BLOCK_NOTHING_SELECTED, QT_TRANSLATE_NOOP("MergeProjectsDialog", "Tick at least one night.")},
    {project_merge::BLOCK_MODE_UNAVAILABLE,
     QT_TRANSLATE_NOOP("MergeProjectsDialog", "That is not something this dialog can carry out.")},
    {project_merge::BLOCK_MOSAIC_NEEDS_WHOLE_PROJECT,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "A panel is a whole project. Single nights cannot become one \u2014 move them into a project "
                       "of their own first.")},
    {project_merge::BLOCK_NESTED_MOSAIC,
     QT_TRANSLATE_NOOP("MergeProjectsDialog", "A mosaic cannot hold another mosaic. One level is enough.")},
    {project_merge::BLOCK_PANEL_TAKEN,
     QT_TRANSLATE_NOOP("MergeProjectsDialog", "One of these projects is already a panel of another mosaic.")},
    {project_merge::BLOCK_MOSAIC_HAS_NIGHTS,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "A mosaic holds panels and nothing else, and this project has nights of its own.")},
    // A typed mosaic name another project carries; the rename dialog's words.
    {mosaic::BLOCK_NAME_TAKEN,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "Another project already carries this name. Two of one name stop the next scan, because a "
                       "project is looked up by it.")},
}};

// The words in braces are placeholders that merge_note_text() fills. It supplies source, target,
// name, names and count, so a note with another placeholder needs a value added there. The array
// size is written out: raise it with each new entry, because one entry too many does not compile
// and one too few leaves a slot with a null text.
constexpr std::array<std::pair<std::string_view, const char*>, 11> NOTES = {{
    {project_merge::NOTE_SOURCE_REMOVED,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "Nothing is left in \u201c{source}\u201d afterwards, so the project itself is removed. Its "
                       "rating, status and notes go with it; the frames do not.")},
    {project_merge::NOTE_SOURCE_KEPT,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "\u201c{source}\u201d stays as it is. Nights remaining there: {count}.")},
    {project_merge::NOTE_SEPARATE_FIELDS,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "Some of these nights point somewhere else than \u201c{target}\u201d does. After the merge the "
                       "target and field tab draws every field separately \u2014 if these are panels of one picture "
                       "rather than one field, a mosaic is what you want instead.")},
    {project_merge::NOTE_ALIASES_SPLIT,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "The header names {names} stay with \u201c{source}\u201d, because frames that carry them "
                       "remain there. A later scan of that material follows the old route.")},
    {project_merge::NOTE_GOALS_KEPT,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "\u201c{target}\u201d already states a goal for {names}, so its own figure is kept rather than "
                       "replaced.")},
    {project_merge::NOTE_PLANS_RENAMED,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "Stacking plans renamed on the way over, because \u201c{target}\u201d already has a plan of "
                       "that name: {count}.")},
    {project_merge::NOTE_MOSAIC_CREATED,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "A mosaic project \u201c{name}\u201d is created to hold them. It gets no nights and no frames "
                       "of its own \u2014 everything stays on the panels.")},
    {project_merge::NOTE_MOSAIC_EXTENDED,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "\u201c{name}\u201d is already a mosaic, so this becomes another panel of it.")},
    {project_merge::NOTE_SAME_FIELD,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "These two point at the same piece of sky, so they look like one field under two names "
                       "rather than two panels. Merging may be what you want instead.")},
    {project_merge::NOTE_OPTICS_DIFFER,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "These were shot through different optics. Panels of one picture normally share a rig \u2014 "
                       "this still works, but the panels are not comparable frame for frame.")},
    {project_merge::NOTE_CALIBRATION_KEPT,
     QT_TRANSLATE_NOOP("MergeProjectsDialog",
                       "Darks and bias that stay in the project independent calibration pool: {count}.")},
}};

}  // namespace

// Shared by both project lists. A project "Veil" with 4 nights and 120 lights reads "Veil  ·
// Nights: 4 · Lights: 120".
QString merge_project_entry(const project_summaries::ProjectSummary& project) {
  return fill(tx("{name}  \u00b7  Nights: {nights} \u00b7 Lights: {lights}"),
              {{QStringLiteral("name"), q(project.name)},
               {QStringLiteral("nights"), number(project.nights)},
               {QStringLiteral("lights"), number(project.lights)}});
}

// A key outside BLOCKERS gives an empty string rather than the key itself. refresh() passes this
// function along to turn the plan's blocker keys into the sentence on the confirm button.
QString merge_blocker_text(const std::string& key) {
  const char* text = restructuring::text_for(BLOCKERS, key);
  return text ? tx(text) : QString();
}

// Gives the words of one note with the plan's figures in them, or an empty string for a key
// outside NOTES. The same five values are handed over for every note; name, names and count are
// chosen by key first, because different notes mean different things by them.
QString merge_note_text(const std::string& key, const MergePlan& plan) {
  const char* text = restructuring::text_for(NOTES, key);
  if (!text) return {};
  // A plan need not have a mosaic part, so it is tested before it is read. Without one the name
  // stays empty.
  const QString mosaic_name = plan.mosaic ? q(plan.mosaic->mosaic_name) : QString();
  // The same key names another project in each note: the mosaic's own name, or the target.
  const QString name = key == project_merge::NOTE_MOSAIC_EXTENDED ? q(plan.target_name) : mosaic_name;
  // Only the goals note lists goals; every other key gets the header names that stay behind. A new
  // note with {names} needs its own branch here if it means something else.
  const QString names = key == project_merge::NOTE_GOALS_KEPT ? restructuring::listed(plan.goals_kept)
                                                              : restructuring::listed(plan.aliases_kept);
  // The last branch is the fallback, so a new note with {count} would show the number of pool
  // frames until it gets a case of its own. For example, 3 remaining sessions under
  // NOTE_SOURCE_KEPT end the text with "Nights remaining there: 3."
  const int64_t count = key == project_merge::NOTE_SOURCE_KEPT      ? plan.remaining_sessions
                        : key == project_merge::NOTE_PLANS_RENAMED ? plan.plans_renamed
                                                                   : plan.pool_frames;
  return fill(tx(text), {{QStringLiteral("source"), q(plan.source_name)},
                         {QStringLiteral("target"), q(plan.target_name)},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("names"), names},
                         {QStringLiteral("count"), number(count)}});
}

// ---------------------------------------------------------------------------------------------

MergeProjectsDialog::MergeProjectsDialog(int64_t project_id, QWidget* parent, std::shared_ptr<db::Engine> engine)
    : kit::FittedDialog(parent), project_id_(project_id), engine_(engine ? std::move(engine) : db::init()) {
  // Read once, when the dialog opens, and used to fill both lists. refresh() reads nights and plan
  // again but not this list, so a project removed in the meantime can still be chosen, and it is
  // then up to the plan to report it.
  projects_ = db::session_scope(engine_, [](db::Session& s) { return project_summaries::project_summaries(s); });

  setWindowTitle(tx("Merge projects"));
  setModal(true);
  setMinimumSize(720, 620);
  resize(900, 700);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(12);
  // Set by scrolling_column() on the next line. What is added to this layout scrolls, while the
  // footer goes into the outer layout further down, so the confirm and cancel buttons stay in
  // view.
  QVBoxLayout* layout = nullptr;
  outer->addWidget(restructuring::scrolling_column(this, layout), 1);

  header = new kit::PageHeader({}, {}, this, tx("Project"));
  layout->addWidget(header);

  auto* modes = new QVBoxLayout;
  modes->setContentsMargins(0, 0, 0, 0);
  modes->setSpacing(4);
  modes->addWidget(new kit::SectionHeader(tx("What the projects are"), this, {}, QStringLiteral("sub")));
  const auto merge = restructuring::add_mode_choice(
      modes, tx("One field under two names"),
      tx("The nights belong to the same target and become one project. Integration time, calibration and goals are "
         "then counted together."),
      "mergeMode", q(std::string(project_merge::MODE_MERGE)));
  const auto grouped = restructuring::add_mode_choice(
      modes, tx("Panels of one mosaic"),
      tx("Different fields of one picture. Nothing moves: both projects stay as they are, and each panel keeps its "
         "own integration time. The mosaic then reads as its thinnest panel, because that is how deep the picture "
         "is everywhere."),
      "mergeMode", q(std::string(project_merge::MODE_MOSAIC)));
  merge_choice = merge.button;
  merge_caption = merge.caption;
  mosaic_choice = grouped.button;
  mosaic_caption = grouped.caption;
  // With an exclusive group, checking one mode unchecks the other, so mode() needs to look at one
  // button only.
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  // Each button carries its mode in the "mergeMode" property, and that is compared with
  // AVAILABLE_MODES. A mode missing there stays visible but greyed out, together with its caption.
  for (const auto& choice : {merge, grouped}) {
    group->addButton(choice.button);
    const std::string mode = choice.button->property("mergeMode").toString().toStdString();
    const bool available = std::find(project_merge::AVAILABLE_MODES.begin(), project_merge::AVAILABLE_MODES.end(),
                                     mode) != project_merge::AVAILABLE_MODES.end();
    choice.button->setEnabled(available);
    choice.caption->setEnabled(available);
  }
  merge_choice->setChecked(true);
  layout->addLayout(modes);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  body->addWidget(new kit::SectionHeader(tx("Which projects"), this, {}, QStringLiteral("sub")));
  form_ = new kit::FormLayout;
  form_->setContentsMargins(0, 0, 0, 0);
  source = new QComboBox(this);
  source->setAccessibleName(tx("Move out of"));
  target = new QComboBox(this);
  target->setAccessibleName(tx("Into"));
  // Both lists hold the same projects in the same order, with the project id as item data.
  // source_id() and target_id() read that data, so neither the index nor the visible text has to
  // identify a project.
  for (QComboBox* list : {source, target}) {
    for (const auto& project : projects_) {
      const QString entry = merge_project_entry(project);
      list->addItem(entry, QVariant::fromValue<qlonglong>(project.project_id));
      list->setItemData(list->count() - 1, kit::plain_tooltip(entry), Qt::ToolTipRole);
    }
  }
  name_field = new QLineEdit(this);
  name_field->setPlaceholderText(tx("Named after the panels"));
  form_->addRow(tx("Move out of"), source);
  form_->addRow(tx("Into"), target);
  form_->addRow(tx("Mosaic name"), name_field);
  body->addLayout(form_);

  const auto heading = restructuring::tick_heading(
      tx("Every night is included. Clear the ones that should stay where they are \u2014 whole projects and single "
         "nights are the same choice."),
      tx("All"), tx("None"));
  night_heading_ = heading.row;
  night_caption = heading.caption;
  all_button = heading.all;
  none_button = heading.none;
  body->addWidget(night_heading_);
  mosaic_hint = kit::label(tx("A panel is a whole project, so there is nothing to pick here. Both projects keep every "
                              "night they have."),
                           QStringLiteral("caption"));
  body->addWidget(mosaic_hint);
  night_model = new kit::RecordTableModel(restructuring::night_columns(CONTEXT, true), {}, {},
                                          restructuring::ticked_row, this);
  night_table = restructuring::night_table(night_model, CONTEXT, tx("This project holds no observing night."));
  night_table->setParent(this);
  body->addWidget(night_table, 1);
  // The table above has stretch 1 and takes the free height while it is visible. In mosaic mode it
  // is hidden, and this spacer then takes the height instead, so the form and the hint stay at the
  // top.
  body->addStretch(0);
  layout->addLayout(body, 1);

  outcome_ = restructuring::outcome_card();
  summary = outcome_.summary;
  figures = outcome_.figures;
  notes = outcome_.notes;
  layout->addWidget(outcome_.card);

  const auto footer = restructuring::add_footer(this, outer, tx("Merge"), tx("Cancel"));
  confirm = footer.confirm;
  cancel_button = footer.cancel;

  // Preselection before any handler is connected, so it does not refresh.
  const int own = source->findData(QVariant::fromValue<qlonglong>(project_id_));
  // A project gone since the dossier read it stays unchosen, and the plan says so.
  source->setCurrentIndex(own);
  // Finds the first project that is not the dialog's own. With ids 7, 9 and 12 and own id 7, index
  // 0 is skipped and index 1 is chosen. If the own project is the only one, the target stays at
  // index 0, which is that same project; an empty list gets no choice at all.
  int other = 0;
  for (int i = 0; i < target->count(); ++i) {
    if (target->itemData(i).toLongLong() != project_id_) {
      other = i;
      break;
    }
  }
  target->setCurrentIndex(target->count() > 0 ? other : -1);

  // A mode switch toggles two buttons, one off and one on. Reacting only to the one that was
  // checked gives a single refresh, and gives it after the new mode is set.
  connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
    if (checked) refresh();
  });
  // Only a new source resets the ticks and the typed name, because the nights listed are those of
  // the source. A new target goes straight to refresh() and keeps both.
  connect(source, &QComboBox::currentIndexChanged, this, &MergeProjectsDialog::source_changed);
  connect(target, &QComboBox::currentIndexChanged, this, &MergeProjectsDialog::refresh);
  // textEdited reports typing only, not setText(). refresh() can therefore write its proposed name
  // into the field without marking it as typed and without calling itself again.
  connect(name_field, &QLineEdit::textEdited, this, [this] {
    typed_name_ = true;
    refresh();
  });
  // The set holds the nights that were cleared, not those that are ticked, so an empty set means
  // every night is included.
  connect(all_button, &QPushButton::clicked, this, [this] { set_cleared({}); });
  connect(none_button, &QPushButton::clicked, this, [this] {
    std::set<int64_t> every;
    for (const auto& night : nights_) every.insert(night.session_id);
    set_cleared(std::move(every));
  });
  // The change is made on a copy and goes through set_cleared(), so the ticks on screen are always
  // redrawn from cleared_. The id is taken from the record first, because the refresh replaces the
  // records of the model.
  connect(night_model, &kit::RecordTableModel::check_toggled, this,
          [this](int, const kit::Record& record, bool checked) {
            std::set<int64_t> cleared = cleared_;
            const int64_t id = restructuring::row_session(record);
            if (checked)
              cleared.erase(id);
            else
              cleared.insert(id);
            set_cleared(std::move(cleared));
          });
  // Nothing above has filled the night table, the outcome or the header text; this first call
  // does, using the preselected projects.
  refresh();
}

std::string MergeProjectsDialog::mode() const {
  if (mosaic_choice->isChecked()) return std::string(project_merge::MODE_MOSAIC);
  return std::string(project_merge::MODE_MERGE);
}

// Empty when no entry is current, for instance when the own project was not found in the list.
// refresh() then lists no nights and gives the plan id 0.
std::optional<int64_t> MergeProjectsDialog::source_id() const {
  const QVariant data = source->currentData();
  if (!data.isValid()) return std::nullopt;
  return data.toLongLong();
}

std::optional<int64_t> MergeProjectsDialog::target_id() const {
  const QVariant data = target->currentData();
  if (!data.isValid()) return std::nullopt;
  return data.toLongLong();
}

// No value means that nothing was cleared and the whole project is meant, which is not the same as
// an empty list. With nights 11, 12 and 13 and 12 cleared, the result is 11 and 13; with all three
// cleared it is an empty list, so that no night is selected.
std::optional<std::vector<int64_t>> MergeProjectsDialog::session_ids() const {
  if (cleared_.empty()) return std::nullopt;
  std::vector<int64_t> ids;
  for (const auto& night : nights_)
    if (!cleared_.contains(night.session_id)) ids.push_back(night.session_id);
  return ids;
}

// Has a value only once the person has typed something other than spaces, and then without the
// spaces around it. The proposal that refresh() writes into the field does not count as typed.
std::optional<std::string> MergeProjectsDialog::mosaic_name() const {
  if (!typed_name_) return std::nullopt;
  const QString typed = name_field->text().trimmed();
  if (typed.isEmpty()) return std::nullopt;
  return typed.toStdString();
}

// refresh() builds its plan from this same function, so the options read after accepting are those
// behind the preview. A missing mosaic name is passed on as an empty string.
project_merge::Options MergeProjectsDialog::options() const {
  return {.session_ids = session_ids(), .mode = mode(), .mosaic_name = mosaic_name().value_or(std::string())};
}

void MergeProjectsDialog::accept() {
  // Only the enabled confirm button accepts: an answerer cannot accept a blocked plan either.
  if (!confirm->button->isEnabled()) return;
  kit::FittedDialog::accept();
}

void MergeProjectsDialog::source_changed() {
  // Other nights now: nothing of them was cleared, and the proposal is the new pair's.
  cleared_.clear();
  // Has to be cleared before refresh(), which leaves the name field alone while this is set and
  // would keep the name typed for the previous pair.
  typed_name_ = false;
  refresh();
}

// The one way for the ticks to change from the table and the All and None buttons. The set is
// stored before refresh(), because the plan reads it through session_ids().
void MergeProjectsDialog::set_cleared(std::set<int64_t> cleared) {
  cleared_ = std::move(cleared);
  refresh();
}

// Works in a fixed order: read the nights, make the plan, then paint the widgets from both. It
// keeps no earlier result, so it can be called after any change, at the cost of reading the
// catalogue each time, including for each letter typed into the name field.
void MergeProjectsDialog::refresh() {
  const std::optional<int64_t> from = source_id();
  const std::optional<int64_t> into = target_id();
  db::session_scope(engine_, [&](db::Session& s) {
    nights_ = from ? project_merge::sessions_of(s, *from, into) : std::vector<project_merge::SessionMove>{};
    // Taken after the night list: the ticked nights are those of the list just read.
    plan_ = project_merge::plan(s, from.value_or(0), into.value_or(0), options());
  });

  // Taken from the plan rather than from the buttons, so that headings, labels and figures
  // describe the plan they are shown with.
  const bool merging = plan_.mode == project_merge::MODE_MERGE;
  header->title->setText(merging ? tx("Merge projects") : tx("Make a mosaic"));
  setWindowTitle(header->title->text());
  header->description->setText(
      merging ? tx("Files are never moved or changed here. This reassigns catalogue entries: the same frames in the "
                   "same folders, under a different project.")
              : tx("Nothing is moved and nothing is reassigned. Both projects stay exactly as they are, and a mosaic "
                   "project is what says they are panels of one picture."));
  header->description->show();

  night_heading_->setVisible(merging);
  night_table->setVisible(merging);
  mosaic_hint->setVisible(!merging);
  // The labels belong to the form layout, which made them from the row texts, so they are looked
  // up through their field. The words change with the mode because nothing is moved when panels
  // are grouped.
  if (auto* label = qobject_cast<QLabel*>(form_->labelForField(source)))
    label->setText(merging ? tx("Move out of") : tx("This project"));
  if (auto* label = qobject_cast<QLabel*>(form_->labelForField(target)))
    label->setText(merging ? tx("Into") : tx("Together with"));
  // A name is asked for only when a new mosaic would be created. If the project joins an existing
  // mosaic, that one already has its name and the row is hidden.
  const bool name_row = !merging && plan_.mosaic && plan_.mosaic->creates_mosaic;
  form_->setRowVisible(name_field, name_row);
  // Until the person types, the field follows the plan's proposal and changes with the chosen
  // pair. Once something is typed it is left alone, even when the person empties it.
  if (name_row && !typed_name_) name_field->setText(q(plan_.mosaic->mosaic_name));
  confirm->button->setText(merging ? tx("Merge") : tx("Group as mosaic"));

  // The ticks are worked out from cleared_ for the list just read, so a night that is new in the
  // catalogue appears ticked.
  night_model->set_records(
      restructuring::night_records(nights_, [this](int64_t id) { return !cleared_.contains(id); }));

  QString summary_text;
  QStringList figure_parts;
  if (!merging) {
    // Both tests are needed: a blocked plan must not be described as if it would happen, and the
    // other branch reads plan_.mosaic without testing it again.
    if (!plan_.possible() || !plan_.mosaic) {
      summary_text = tx("No mosaic would be made.");
    } else {
      QStringList panels;
      for (const auto& name : plan_.mosaic->panel_names) panels.append(q(name));
      summary_text = fill(tx("\u201c{name}\u201d: {panels}"), {{QStringLiteral("name"), q(plan_.mosaic->mosaic_name)},
                                                                  {QStringLiteral("panels"),
                                                                   panels.join(QStringLiteral(" \u00b7 "))}});
      figure_parts.append(fill(tx("Panels: {count}"), {{QStringLiteral("count"), number(panels.size())}}));
      figure_parts.append(tx("Nothing is moved."));
    }
  } else if (!plan_.possible()) {
    summary_text = tx("Nothing would be merged.");
  } else {
    summary_text = fill(tx("\u201c{source}\u201d \u2192 \u201c{target}\u201d"),
                        {{QStringLiteral("source"), q(plan_.source_name)}, {QStringLiteral("target"), q(plan_.target_name)}});
    figure_parts.append(
        fill(tx("Nights: {count}"), {{QStringLiteral("count"), number(static_cast<int64_t>(plan_.sessions.size()))}}));
    figure_parts.append(fill(tx("Frames: {count}"), {{QStringLiteral("count"), number(plan_.frames)}}));
    // Nights and frames are stated even when they are zero, while integration time and processing
    // files are left out unless there is something to count.
    if (plan_.seconds() > 0.0)
      figure_parts.append(fill(tx("Recorded integration: {duration}"),
                               {{QStringLiteral("duration"), q(quantities::format_duration(plan_.seconds()))}}));
    if (plan_.artifacts > 0)
      figure_parts.append(fill(tx("Processing files: {count}"), {{QStringLiteral("count"), number(plan_.artifacts)}}));
  }
  outcome_.show(summary_text, figure_parts,
                restructuring::joined_texts(
                    plan_.notes, [this](const std::string& key) { return merge_note_text(key, plan_); },
                    QStringLiteral("\n")));

  // Several blockers are joined with spaces into one text. When it comes out empty the button
  // stays enabled, and accept() relies on that state, so this call also decides whether the dialog
  // can be accepted.
  confirm->set_blocked(restructuring::joined_texts(plan_.blockers, merge_blocker_text, QStringLiteral(" ")));
}

}  // namespace corvane::ui::projects
