/*
 * Asks for a project's new name and shows, while it is typed, what the rename would do. The
 * constructor learns the current name from a plan for the empty name, builds the form and runs the
 * first refresh. From then on an edit goes through refresh(), which plans the typed name in a
 * session of its own and turns that plan into the summary, the notes and the words beside the
 * confirm button. Keys in the plan become text through two lookup tables, and accept() relies on
 * the button state the latest refresh left.
 */
#include "ui/projects/project_rename_dialog.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "db/session.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::projects {

using project_state::RenamePlan;
using window::fill;

namespace {

// Has to equal the literal in the QT_TRANSLATE_NOOP entries below: the macro marks a text under
// that context and tx() looks it up under this one, so a mismatch would show the untranslated
// source.
constexpr const char* CONTEXT = "RenameProjectDialog";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Holds source texts, because a compile-time table cannot hold translations; tx() translates at
// lookup, in the language installed by then.
constexpr std::array<std::pair<std::string_view, const char*>, 3> BLOCKERS = {{
    {project_state::RENAME_EMPTY, QT_TRANSLATE_NOOP("RenameProjectDialog", "A project needs a name.")},
    {project_state::RENAME_UNKNOWN_PROJECT, QT_TRANSLATE_NOOP("RenameProjectDialog", "This project no longer exists.")},
    {project_state::RENAME_NAME_TAKEN,
     QT_TRANSLATE_NOOP("RenameProjectDialog",
                       "Another project already carries this name. Two of one name stop the next scan, because a "
                       "project is looked up by it.")},
}};

// A translation has to keep {name} and {count} as they are, since rename_note_text() fills them by
// these names.
constexpr std::array<std::pair<std::string_view, const char*>, 4> NOTES = {{
    {project_state::RENAME_NOTE_NORMALISED,
     QT_TRANSLATE_NOOP("RenameProjectDialog",
                       "Stored as \u201c{name}\u201d, the spelling a scan would write for this designation.")},
    {project_state::RENAME_NOTE_UNCHANGED,
     QT_TRANSLATE_NOOP("RenameProjectDialog", "This is the name the project already has.")},
    {project_state::RENAME_NOTE_FOLDERS_KEEP_OLD_NAME,
     QT_TRANSLATE_NOOP("RenameProjectDialog",
                       "Folders already written on disk keep the old name. Frames affected: {count}. The next "
                       "organise run files under the new one.")},
    {project_state::RENAME_NOTE_ALIASES_FOLLOW,
     QT_TRANSLATE_NOOP("RenameProjectDialog",
                       "The header names this project is recognised by stay with it, so a later scan of the same "
                       "material still finds it. Names: {count}.")},
}};

}  // namespace

QString rename_blocker_text(const std::string& key) {
  const char* text = restructuring::text_for(BLOCKERS, key);
  return text ? tx(text) : QString();
}

QString rename_note_text(const std::string& key, const RenamePlan& plan) {
  const char* text = restructuring::text_for(NOTES, key);
  if (!text) return {};
  // Two texts carry {count} and count different things: with 2 aliases and 40 frames, the alias
  // note says 2 and the folder note says 40.
  const int64_t count = key == project_state::RENAME_NOTE_ALIASES_FOLLOW ? plan.aliases : plan.frames;
  return fill(tx(text), {{QStringLiteral("name"), q(plan.name)}, {QStringLiteral("count"), QString::number(count)}});
}

RenameProjectDialog::RenameProjectDialog(int64_t project_id, QWidget* parent, std::shared_ptr<db::Engine> engine)
    : kit::FittedDialog(parent), project_id_(project_id), engine_(engine ? std::move(engine) : db::init()) {
  // A plan for the empty name only tells the current one.
  current_name_ = db::session_scope(
      engine_, [&](db::Session& s) { return project_state::plan_rename(s, project_id_, {}).current_name; });

  setWindowTitle(tx("Rename project"));
  setModal(true);
  setMinimumSize(520, 380);
  resize(560, 380);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  header = new kit::PageHeader(tx("Rename project"),
                               tx("Only the name changes. No file is moved or renamed, and the header spellings this "
                                  "project is found by stay with it."),
                               this, tx("Project"));
  layout->addWidget(header);

  auto* form = new kit::FormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  name_field = new QLineEdit(q(current_name_), this);
  name_field->setPlaceholderText(tx("Target name"));
  name_field->selectAll();
  form->addRow(tx("Name"), name_field);
  layout->addLayout(form);

  // The rename has no figures: summary and notes only.
  outcome_ = restructuring::outcome_card();
  summary = outcome_.summary;
  notes = outcome_.notes;
  layout->addWidget(outcome_.card);
  layout->addStretch(1);

  const auto footer = restructuring::add_footer(this, layout, tx("Rename"), tx("Cancel"));
  confirm = footer.confirm;
  cancel_button = footer.cancel;

  // Only the person's edits refresh, never the field being filled.
  connect(name_field, &QLineEdit::textEdited, this, &RenameProjectDialog::refresh);
  // Has to come last, as it uses the field, the outcome card and the confirm button made above. It
  // also settles the button's state before the dialog is first shown.
  refresh();
}

std::string RenameProjectDialog::name() const { return name_field->text().toStdString(); }

void RenameProjectDialog::accept() {
  // The Return key or a call from code can get here without a click on the button, so its state is
  // checked again.
  if (!confirm->button->isEnabled()) return;
  kit::FittedDialog::accept();
}

void RenameProjectDialog::refresh() {
  const std::string typed = name();
  plan_ = db::session_scope(engine_, [&](db::Session& s) { return project_state::plan_rename(s, project_id_, typed); });

  // The arrow form needs a planned name that is neither empty nor the current one. The planned
  // spelling is compared, not the typed one, so input that the plan turns back into the current
  // name shows that name alone.
  const QString summary_text =
      !plan_.name.empty() && plan_.name != current_name_
          ? fill(tx("\u201c{old}\u201d \u2192 \u201c{new}\u201d"),
                 {{QStringLiteral("old"), q(current_name_)}, {QStringLiteral("new"), q(plan_.name)}})
          : fill(tx("\u201c{name}\u201d"), {{QStringLiteral("name"), q(current_name_)}});
  outcome_.show(summary_text, {},
                restructuring::joined_texts(
                    plan_.notes, [this](const std::string& key) { return rename_note_text(key, plan_); },
                    QStringLiteral("\n")));
  // Also called when the plan has no blockers, so that the block of an earlier edit is lifted.
  confirm->set_blocked(restructuring::joined_texts(plan_.blockers, rename_blocker_text, QStringLiteral(" ")));
}

}  // namespace corvane::ui::projects
