/*
 * Builds the form in which a person sets the analysis rules of a night and works with the stored
 * profiles. The widgets hold the draft; `candidate` turns them into checked options, which feed
 * the preview, the profile state and the saved result. Profile edits change `library_` in memory
 * and queue up in `staged_`; `save` writes them through `store_staged` before it accepts the
 * dialog. While `apply` fills the widgets, `applying_` keeps their handlers from reacting to a
 * half-filled form.
 */
#include "ui/assessment/analysis_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "db/session.hpp"
#include "domain/text/plurals.hpp"
#include "ui/assessment/analysis_preview.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::assessment {

namespace ao = corvane::analysis_options;
namespace ap = corvane::analysis_profiles;

namespace {

// Translations are looked up under this context, so the literal in each QT_TRANSLATE_NOOP has to
// stay equal to it.
constexpr const char* CONTEXT = "AnalysisConfigDialog";
QString tr_(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
const QString SEPARATOR = QStringLiteral(" · ");

struct Offer {
  std::string_view value;
  const char* text;
};
constexpr Offer MODES[] = {
    {ao::WINDOW_MODEL, QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Use TALIX window")},
    {ao::WINDOW_RESTRICT, QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Restrict TALIX window (recommended)")},
    {ao::WINDOW_MANUAL, QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Use manual window")},
};
constexpr Offer AGGREGATES[] = {
    {ao::AGGREGATE_ANY, QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Suitable when any active line is suitable")},
    {ao::AGGREGATE_ALL, QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Suitable only when every active line is suitable")},
};
// Domain refusals a person can meet here, worded in this context.
[[maybe_unused]] constexpr const char* REFUSALS[] = {
    QT_TRANSLATE_NOOP("AnalysisConfigDialog", "at least one filter line has to be active"),
};

// Keeps the untranslated value as item data, so `select_value` and `value_of` work the same in
// every language.
void fill_choices(QComboBox& box, const auto& offers) {
  for (const Offer& offer : offers) box.addItem(tr_(offer.text), q(std::string(offer.value)));
}
// findData gives -1 for a value the box does not hold, and max turns that into 0. An unknown
// window mode therefore shows the first entry of MODES, and an unknown aggregate the first of
// AGGREGATES, so the order of those tables decides the fallback.
void select_value(QComboBox& box, const std::string& value) { box.setCurrentIndex(std::max(0, box.findData(q(value)))); }
std::string value_of(const QComboBox& box) { return box.currentData().toString().toStdString(); }

// The text may hold a project name. Left to itself, QLabel guesses the format and could show a
// name with tags in it as rich text.
QLabel* plain(const QString& text, QWidget* parent, const QString& object_name = {}) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (!object_name.isEmpty()) label->setObjectName(object_name);
  return label;
}

// Sorts by the normalised name, the form in which `checked_name` compares names; equal keys keep
// their order.
void sort_library(std::vector<ap::AnalysisProfile>& library) {
  std::ranges::stable_sort(library, {}, [](const ap::AnalysisProfile& p) { return ap::normalize(p.name); });
}

}  // namespace

// Uses the engine given to the constructor, or the session call without an engine when there is
// none, and returns what `fn` returns. The return type is deduced, so this definition has to stay
// above the first method that calls it.
template <class F>
auto AnalysisConfigDialog::in_session(F&& fn) {
  return engine_ ? db::session_scope(engine_, std::forward<F>(fn)) : db::session_scope(std::forward<F>(fn));
}

// Creates the widgets first and loads the profiles after them, because `render_chooser` and
// `refresh_line` write to captions, buttons and cards that must already exist. `line_keys_` is
// worked out from the member `result_`, since the parameter of similar name has been moved from by
// then.
AnalysisConfigDialog::AnalysisConfigDialog(retrospect::NightRetrospect result, ao::NightAnalysisOptions options,
                                           std::optional<night::WindowSettings> window_settings, QWidget* parent,
                                           int project_session_count, std::shared_ptr<db::Engine> engine)
    : kit::FittedDialog(parent),
      engine_(std::move(engine)),
      result_(std::move(result)),
      start_(std::move(options)),
      window_settings_(window_settings),
      line_keys_(assessment::line_keys(result_)) {
  setWindowTitle(tr_("Configure night analysis"));
  setMinimumSize(820, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_XL, theme::SPACE_LG, theme::SPACE_XL, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);

  auto* eyebrow_row = new QHBoxLayout;
  eyebrow_row->setSpacing(theme::SPACE_XS);
  QLabel* eyebrow = kit::label(tr_("TALIX ANALYSIS PROFILE"), QStringLiteral("eyebrow"), QStringLiteral("accent"));
  eyebrow->setWordWrap(false);
  eyebrow->setToolTip(kit::glossary(QStringLiteral("TALIX")));
  eyebrow_row->addWidget(eyebrow);
  eyebrow_row->addWidget(new kit::HelpDot(QStringLiteral("TALIX"), this));
  eyebrow_row->addStretch(1);
  column->addLayout(eyebrow_row);

  const QString target = result_.project_name ? q(*result_.project_name) : tr_("Unassigned target");
  const QString night = result_.night ? q(*result_.night) : tr_("Unknown night");
  title = plain(window::fill(tr_("{target}{separator}{night}"),
                             {{QStringLiteral("target"), target},
                              {QStringLiteral("separator"), SEPARATOR},
                              {QStringLiteral("night"), night}}),
                this, QStringLiteral("analysisConfigTitle"));
  title->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(kit::label(tr_("Choose which signals decide this night. TALIX's calculated windows remain the "
                                   "reference; restrictions and manual windows are stored as an explicit overlay."),
                               QStringLiteral("muted")));

  auto* scope_card = new QFrame(this);
  scope_card->setObjectName(QStringLiteral("analysisScopeCard"));
  auto* scope_row = new QHBoxLayout(scope_card);
  scope_row->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
  scope_row->setSpacing(theme::SPACE_MD);
  scope_row->addWidget(plain(tr_("Analyse"), scope_card));
  scope_choice = new QComboBox(scope_card);
  scope_choice->setObjectName(QStringLiteral("analysisScope"));
  scope_choice->addItem(tr_("Only this night"), QStringLiteral("night"));
  // With no more than one session the project would cover no other night, so the entry is left out
  // and `scope` can give only "night".
  if (project_session_count > 1)
    scope_choice->addItem(window::fill(tr_("Entire project ({nights})"),
                                       {{QStringLiteral("nights"), q(plurals::nights(project_session_count))}}),
                          QStringLiteral("project"));
  scope_row->addWidget(scope_choice, 1);
  scope_row->addWidget(kit::label(tr_("The selected rules are copied to every night in the chosen scope."),
                                  QStringLiteral("muted")),
                       2);
  column->addWidget(scope_card);

  auto* profile_bar = new QFrame(this);
  profile_bar->setObjectName(QStringLiteral("analysisProfileBar"));
  auto* profile_row = new QHBoxLayout(profile_bar);
  profile_row->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  profile_row->setSpacing(theme::SPACE_SM);
  profile_row->addWidget(plain(tr_("Analysis profile"), profile_bar, QStringLiteral("analysisProfileHeading")));
  profile_choice = new QComboBox(profile_bar);
  profile_choice->setObjectName(QStringLiteral("analysisProfileChoice"));
  profile_choice->setMinimumWidth(QFontMetrics(profile_choice->font()).averageCharWidth() * 18);
  profile_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  profile_choice->setToolTip(tr_("Apply a stored configuration to this night."));
  profile_row->addWidget(profile_choice);
  profile_caption = kit::label(QString(), QStringLiteral("muted"), QStringLiteral("muted"));
  profile_row->addWidget(profile_caption, 1);
  column->addWidget(profile_bar);

  auto* general = new QFrame(this);
  general->setObjectName(QStringLiteral("analysisConfigGeneral"));
  auto* grid = new QGridLayout(general);
  grid->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  grid->setHorizontalSpacing(theme::SPACE_MD);
  grid->addWidget(plain(tr_("Analysis name"), general), 0, 0);
  grid->addWidget(plain(tr_("Overall frame verdict"), general), 0, 1);
  grid->addWidget(plain(tr_("Required window coverage"), general), 0, 2);
  name_edit = new QLineEdit(q(start_.name()), general);
  name_edit->setObjectName(QStringLiteral("analysisProfileName"));
  grid->addWidget(name_edit, 1, 0);
  aggregate = new QComboBox(general);
  aggregate->setObjectName(QStringLiteral("analysisAggregate"));
  fill_choices(*aggregate, AGGREGATES);
  select_value(*aggregate, start_.aggregate());
  grid->addWidget(aggregate, 1, 1);
  coverage = new QSpinBox(general);
  coverage->setObjectName(QStringLiteral("analysisCoverage"));
  coverage->setRange(1, 100);
  coverage->setSuffix(QStringLiteral(" %"));
  // The box holds whole percent while the options hold a fraction: 0.8 becomes 80 here, and
  // `candidate` divides 80 by 100.0 to get 0.8 back. A half goes to the even neighbour, so 0.125
  // gives 12.5 and then 12. The range above clamps what lies outside it.
  coverage->setValue(static_cast<int>(round_half_even(start_.min_coverage() * 100.0)));
  grid->addWidget(coverage, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 2);
  column->addWidget(general);

  auto* heading_row = new QHBoxLayout;
  heading_row->addWidget(plain(tr_("Signals and time windows"), this, QStringLiteral("sectionTitle")));
  heading_row->addStretch(1);
  QLabel* heading_hint = kit::label(tr_("Add as many local time windows as this night needs."), QStringLiteral("muted"));
  heading_hint->setWordWrap(false);
  heading_row->addWidget(heading_hint);
  column->addLayout(heading_row);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("analysisConfigScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* host = new QWidget;
  auto* cards = new QVBoxLayout(host);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(theme::SPACE_SM);
  // Taken from the member `result_`, because each card keeps a pointer to its record and
  // `refresh_line` reads through it later. The order here becomes the order of `lines_`, which
  // `update_preview` relies on.
  const auto records = card_lines(result_);
  lines_.reserve(records.size());
  for (const retrospect::LineRetrospect* record : records) build_line(host, *record);
  // Has to follow the last card, since `build_line` appends to the same layout; the stretch takes
  // the spare height and keeps the cards at the top.
  cards->addStretch(1);
  scroll->setWidget(host);
  column->addWidget(scroll, 1);

  summary = kit::label(QString(), QStringLiteral("body"));
  summary->setObjectName(QStringLiteral("analysisConfigPreview"));
  column->addWidget(summary);

  // Pairs the address of each button member with its texts, so one loop can create the buttons and
  // fill in the members. The texts are only marked here and translated in the loop.
  const std::pair<QPushButton**, std::pair<const char*, const char*>> actions[] = {
      {&save_as_new_button,
       {QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Save as new profile…"),
        QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Keep the current settings under a name of their own.")}},
      {&update_button,
       {QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Update profile"),
        QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Overwrite the selected profile with the current settings.")}},
      {&rename_button,
       {QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Rename…"),
        QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Give the selected profile a different name.")}},
      {&delete_button,
       {QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Delete"),
        QT_TRANSLATE_NOOP("AnalysisConfigDialog", "Remove the selected profile. Configured nights keep theirs.")}},
  };
  for (const auto& [button, texts] : actions) {
    *button = new QPushButton(tr_(texts.first), this);
    (*button)->setToolTip(tr_(texts.second));
    (*button)->setObjectName(button == &save_as_new_button ? QStringLiteral("analysisProfilePrimary")
                                                           : QStringLiteral("analysisProfileAction"));
    (*button)->setAutoDefault(false);
    (*button)->hide();
  }
  connect(save_as_new_button, &QPushButton::clicked, this, &AnalysisConfigDialog::save_as_new);
  connect(update_button, &QPushButton::clicked, this, &AnalysisConfigDialog::update_profile);
  connect(rename_button, &QPushButton::clicked, this, &AnalysisConfigDialog::rename_profile);
  connect(delete_button, &QPushButton::clicked, this, &AnalysisConfigDialog::delete_profile);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button = new QPushButton(tr_("Cancel"), this);
  // Push buttons in a dialog are auto-default, so Enter would click the one that has the focus.
  // Turning this off here and on the profile buttons leaves Enter to the save button.
  cancel_button->setAutoDefault(false);
  save_button = new QPushButton(tr_("Save and analyse"), this);
  save_button->setDefault(true);
  buttons->addWidget(cancel_button);
  buttons->addWidget(save_button);
  column->addLayout(buttons);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, &AnalysisConfigDialog::save);

  // Connected after the starting values are in place, so setting those does not run the handlers
  // on an unfinished dialog. The name field needs no handler for its value to count, since
  // `candidate` reads it on each call.
  connect(coverage, &QSpinBox::valueChanged, this, &AnalysisConfigDialog::update_preview);
  connect(aggregate, &QComboBox::currentIndexChanged, this, &AnalysisConfigDialog::update_state);
  connect(profile_choice, &QComboBox::currentIndexChanged, this, &AnalysisConfigDialog::choose_profile);

  library_ = in_session([](db::Session& session) { return ap::profiles(session); });
  sort_library(library_);
  render_chooser(std::nullopt);
  // `refresh_line` fits each time editor to its mode and also updates the preview; the call after
  // the loop covers a night without line cards.
  for (const LineControls& line : lines_) refresh_line(line);
  update_preview();
}

// Creates the card of one line from the starting options and adds its controls to `lines_`. `host`
// must already have a QVBoxLayout, because the cast of its layout below is unchecked.
void AnalysisConfigDialog::build_line(QWidget* host, const retrospect::LineRetrospect& record) {
  const ao::LineOption option = start_.line(record.line);
  LineControls line{record.line, &record, new QFrame(host), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  line.card->setObjectName(QStringLiteral("analysisLineCard"));
  auto* grid = new QGridLayout(line.card);
  grid->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  grid->setHorizontalSpacing(theme::SPACE_MD);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 1);
  line.active = new QCheckBox(q(record.line), line.card);
  line.active->setObjectName(QStringLiteral("analysisLineEnabled"));
  line.active->setChecked(option.enabled());
  grid->addWidget(line.active, 0, 0);
  line.preview_label = kit::label(QString(), QStringLiteral("strong"));
  line.preview_label->setWordWrap(false);
  line.preview_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(line.preview_label, 0, 1);
  line.model_text = kit::label(window::fill(tr_("{filter}{separator}model {window}"),
                                            {{QStringLiteral("filter"), q(record.filter_name)},
                                             {QStringLiteral("separator"), SEPARATOR},
                                             {QStringLiteral("window"), window_text(record.model_window, result_.timezone)}}),
                               QStringLiteral("muted"));
  grid->addWidget(line.model_text, 1, 0);
  line.bar = new QProgressBar(line.card);
  line.bar->setObjectName(QStringLiteral("analysisLinePreviewBar"));
  line.bar->setRange(0, 100);
  line.bar->setValue(0);
  line.bar->setTextVisible(false);
  grid->addWidget(line.bar, 1, 1);
  line.mode = new QComboBox(line.card);
  line.mode->setObjectName(QStringLiteral("analysisWindowMode"));
  fill_choices(*line.mode, MODES);
  select_value(*line.mode, option.window_mode());
  grid->addWidget(line.mode, 2, 0, 1, 2);
  std::vector<settings::ClockWindow> windows;
  for (const auto& [start, end] : option.intervals()) windows.emplace_back(q(start), q(end));
  line.editor = new settings::TimeWindowEditor(windows, line.card);
  grid->addWidget(line.editor, 3, 0, 1, 2);
  static_cast<QVBoxLayout*>(host->layout())->addWidget(line.card);

  // The handlers keep the index, not a reference: `line` ends with this call, and an element could
  // move if the vector grew. The index stays right because lines are only appended.
  const size_t index = lines_.size();
  lines_.push_back(line);
  connect(line.active, &QCheckBox::toggled, this, [this, index] { refresh_line(lines_[index]); });
  connect(line.mode, &QComboBox::currentIndexChanged, this, [this, index] { refresh_line(lines_[index]); });
  connect(line.editor, &settings::TimeWindowEditor::changed, this, &AnalysisConfigDialog::update_preview);
}

// Brings one card in step with its checkbox and mode. The time editor shows only for an active
// line in a mode other than the model's, and the mode box is usable only on an active line.
// Switching a line off hides its windows without erasing them here.
void AnalysisConfigDialog::refresh_line(const LineControls& line) {
  if (applying_) return;
  const bool active = line.active->isChecked();
  const bool clock = value_of(*line.mode) != ao::WINDOW_MODEL;
  // The editor is handed the model's window as clock times in the night's time zone before it is
  // shown.
  if (active && clock) {
    std::vector<settings::ClockWindow> model;
    for (const auto& [start, end] : clock_pairs(line.record->model_window, result_.timezone))
      model.emplace_back(q(start), q(end));
    line.editor->ensure_intervals(model);
  }
  line.editor->setVisible(active && clock);
  line.editor->setEnabled(active && clock);
  line.mode->setEnabled(active);
  update_preview();
}

// Reads the widgets into options, or gives nothing when they do not form a valid set. With
// `show_errors` false it stays silent, as the preview and the profile state need, because they run
// after small changes while input may be half entered. With true it shows the first problem found.
std::optional<ao::NightAnalysisOptions> AnalysisConfigDialog::candidate(bool show_errors) {
  QString problem;
  try {
    ao::Lines lines;
    for (const LineControls& line : lines_) {
      const std::string mode = value_of(*line.mode);
      const auto windows = line.editor->intervals();
      // Only an active line in a clock mode must have a window. An inactive line, or one that
      // follows the model, passes without, and any windows its editor holds still go into the
      // options below.
      if (line.active->isChecked() && mode != ao::WINDOW_MODEL && windows.empty()) {
        problem = window::fill(tr_("Enter at least one time window for {line}."), {{QStringLiteral("line"), q(line.key)}});
        break;
      }
      std::vector<ao::ClockPair> pairs;
      for (const auto& [start, end] : windows) pairs.emplace_back(start.toStdString(), end.toStdString());
      lines.emplace_back(line.key, ao::LineOption(line.active->isChecked(), mode, std::move(pairs)));
    }
    // A problem here means the loop broke off early, so `lines` is incomplete and must not be
    // used.
    if (problem.isEmpty()) {
      std::string name = name_edit->text().trimmed().toStdString();
      // A blank name is replaced here, while the name of a profile goes through `checked_name`,
      // which refuses a blank one.
      if (name.empty()) name = std::string(ao::DEFAULT_NAME);
      return ao::NightAnalysisOptions(std::move(name), value_of(*aggregate), coverage->value() / 100.0,
                                      std::move(lines));
    }
  } catch (const ValueError& error) {
    // The domain's message serves as the translation key, so the literal in REFUSALS has to match
    // its wording exactly; a message without a translation appears as it is.
    problem = QCoreApplication::translate(CONTEXT, error.message().c_str());
  }
  if (show_errors) kit::show_message(this, QMessageBox::Warning, tr_("Invalid analysis profile"), problem);
  return std::nullopt;
}

void AnalysisConfigDialog::update_preview() {
  if (applying_) return;
  update_state();
  const Preview shown = preview(result_, candidate(false), window_settings_);
  summary->setText(shown.summary);
  // Without an available preview the cards keep the labels and bars they had.
  if (!shown.available) return;
  // Cards and preview lines are paired by position, so both have to follow the same order; the
  // double bound keeps the loop inside the shorter list.
  for (size_t i = 0; i < lines_.size() && i < shown.lines.size(); ++i) {
    lines_[i].preview_label->setText(shown.lines[i].label);
    lines_[i].bar->setValue(shown.lines[i].bar);
  }
}

// Judges the draft against the selected profile: "empty" without a selection, "clean" when the
// draft's signature equals `applied_`, "modified" otherwise. An invalid draft has no signature and
// so counts as modified.
void AnalysisConfigDialog::update_state() {
  if (applying_) return;
  QString caption;
  if (library_.empty()) {
    profile_state_ = "empty";
    caption = tr_("No profiles yet. Create them in Settings.");
  } else if (!selected_) {
    profile_state_ = "empty";
    caption = tr_("No profile applied. This scope is configured on its own.");
  } else {
    const auto current = candidate(false);
    const ap::AnalysisProfile* profile = snapshot(*selected_);
    const QString name = profile ? q(profile->name) : QString();
    if (current && applied_ && ap::signature(*current, line_keys_) == *applied_) {
      profile_state_ = "clean";
      caption = window::fill(tr_("Matches “{name}”."), {{QStringLiteral("name"), name}});
    } else {
      profile_state_ = "modified";
      caption = window::fill(tr_("Modified against “{name}”. Profiles are managed in Settings."),
                             {{QStringLiteral("name"), name}});
    }
  }
  for (QPushButton* button : {update_button, rename_button, delete_button}) button->setEnabled(selected_.has_value());
  profile_caption->setText(caption);
  const char* tone = profile_state_ == "clean" ? "good" : profile_state_ == "modified" ? "warning" : "muted";
  profile_caption->setProperty("tone", QString::fromLatin1(tone));
  // Style sheet rules that depend on a property are not evaluated again when the property changes,
  // so the style is taken off and put back to show the new tone.
  profile_caption->style()->unpolish(profile_caption);
  profile_caption->style()->polish(profile_caption);
}

// Gives null when the id is absent. The pointer leads into `library_`, so appending, erasing or
// sorting makes it stale; look the profile up again after `render_chooser`, which sorts.
ap::AnalysisProfile* AnalysisConfigDialog::snapshot(int64_t id) {
  const auto found = std::ranges::find(library_, id, &ap::AnalysisProfile::id);
  return found == library_.end() ? nullptr : &*found;
}

// Settles the selection and rebuilds the box. An id missing from the library clears the selection
// and `applied_` together, which keeps the rule that `selected_` names an entry of `library_`;
// renaming and deleting rely on it when they dereference `snapshot`.
void AnalysisConfigDialog::render_chooser(std::optional<int64_t> select) {
  sort_library(library_);
  if (select && snapshot(*select)) {
    selected_ = select;
  } else {
    selected_.reset();
    applied_.reset();
  }
  {
    // Without the blocker, adding the first item would make it current and call `choose_profile`;
    // that entry has no id, so the selection just set would be dropped. Setting the final index
    // could then apply the profile over the draft.
    const QSignalBlocker blocker(profile_choice);
    profile_choice->clear();
    if (library_.empty()) {
      profile_choice->addItem(tr_("No profile saved yet"));
      profile_choice->setEnabled(false);
    } else {
      profile_choice->addItem(tr_("No profile"));
      for (const ap::AnalysisProfile& profile : library_)
        profile_choice->addItem(q(profile.name), QVariant::fromValue<qlonglong>(profile.id));
      profile_choice->setEnabled(true);
      // Row 0 is "No profile", so profiles start at row 1: with ids 7 and 4 in sorted order,
      // selecting 4 gives row 2.
      profile_choice->setCurrentIndex(
          selected_ ? std::max(0, profile_choice->findData(QVariant::fromValue<qlonglong>(*selected_))) : 0);
    }
  }
  update_state();
}

// "No profile" carries no id. Picking it drops the selection and leaves the draft in the widgets
// as it is.
void AnalysisConfigDialog::choose_profile(int index) {
  if (applying_ || index < 0) return;
  const QVariant data = profile_choice->itemData(index);
  const ap::AnalysisProfile* profile = data.isValid() ? snapshot(data.toLongLong()) : nullptr;
  if (!profile) {
    selected_.reset();
    applied_.reset();
    update_state();
    return;
  }
  // The aggregate and coverage passed along are those the dialog opened with, not what the widgets
  // show now, so a profile chosen earlier has no influence. The selection and signature are set
  // before `apply`, which ends by comparing the draft with them.
  const ao::NightAnalysisOptions options = profile->options(line_keys_, start_.aggregate(), start_.min_coverage());
  selected_ = profile->id;
  applied_ = ap::signature(options, line_keys_);
  apply(options);
}

// The setters emit their signals as usual, but the handlers return at once while `applying_` is
// true, so nothing is worked out from a mix of old and new values. The flag has to be lowered
// before the refresh calls, which would otherwise do nothing.
void AnalysisConfigDialog::apply(const ao::NightAnalysisOptions& options) {
  applying_ = true;
  name_edit->setText(q(options.name()));
  select_value(*aggregate, options.aggregate());
  coverage->setValue(static_cast<int>(round_half_even(options.min_coverage() * 100.0)));
  for (const LineControls& line : lines_) {
    const ao::LineOption option = options.line(line.key);
    line.active->setChecked(option.enabled());
    select_value(*line.mode, option.window_mode());
    std::vector<settings::ClockWindow> windows;
    for (const auto& [start, end] : option.intervals()) windows.emplace_back(q(start), q(end));
    line.editor->set_intervals(windows);
  }
  applying_ = false;
  for (const LineControls& line : lines_) refresh_line(line);
  update_preview();
}

// Gives the cleaned name, or nothing after telling the person why it was refused. `exclude` leaves
// out the profile being renamed, so a new spelling that normalises to its own present name is
// allowed. Only `library_` is searched; `store_staged` handles a clash found while storing.
std::optional<std::string> AnalysisConfigDialog::checked_name(const QString& typed, std::optional<int64_t> exclude) {
  std::string cleaned;
  try {
    cleaned = ap::clean_name(typed.toStdString());
  } catch (const ValueError&) {
    kit::show_message(this, QMessageBox::Warning, tr_("Name required"), tr_("A profile needs a name."));
    return std::nullopt;
  }
  const std::string normal = ap::normalize(cleaned);
  for (const ap::AnalysisProfile& profile : library_) {
    if (exclude && profile.id == *exclude) continue;
    if (ap::normalize(profile.name) == normal) {
      kit::show_message(this, QMessageBox::Warning, tr_("Name already in use"),
                        window::fill(tr_("Another profile is already called “{name}”."),
                                     {{QStringLiteral("name"), typed.trimmed()}}));
      return std::nullopt;
    }
  }
  return cleaned;
}

// Nothing means the person cancelled, and callers then stop silently. An empty text is returned
// and left for `checked_name` to refuse.
std::optional<QString> AnalysisConfigDialog::ask_name(const QString& title_text, const QString& prefill) {
  QInputDialog ask(this);
  ask.setWindowTitle(title_text);
  ask.setLabelText(tr_("Profile name"));
  ask.setInputMode(QInputDialog::TextInput);
  ask.setTextValue(prefill);
  if (kit::exec_dialog(ask) != QDialog::Accepted) return std::nullopt;
  return ask.textValue();
}

// Checks the draft before asking for a name, so nobody has to name a profile that cannot be built.
void AnalysisConfigDialog::save_as_new() {
  const auto current = candidate(true);
  if (!current) return;
  const QString trimmed = name_edit->text().trimmed();
  const auto typed = ask_name(tr_("Save analysis profile"), trimmed.isEmpty() ? q(current->name()) : trimmed);
  if (!typed) return;
  const auto name = checked_name(*typed, std::nullopt);
  if (!name) return;
  // The id is provisional and counts down, so each profile made in this dialog gets its own;
  // `store_staged` swaps it for the stored one.
  const int64_t id = next_temporary_id_--;
  library_.push_back({.id = id, .name = *name, .config = ap::record_for(std::nullopt, current, *name)});
  staged_.push_back({"create", id, *name, current});
  render_chooser(id);
  // `render_chooser` has just judged the draft by the earlier `applied_`. The draft is now the
  // profile's content, so the signature is renewed and the state worked out again.
  applied_ = ap::signature(*current, line_keys_);
  update_state();
}

// Puts the draft's rules into the selected profile; its library entry keeps its own name, whatever
// the name field says. The draft then counts as the applied state.
void AnalysisConfigDialog::update_profile() {
  if (!selected_) return;
  const auto current = candidate(true);
  if (!current) return;
  ap::AnalysisProfile* profile = snapshot(*selected_);
  if (!profile) return;
  profile->config = ap::record_for(profile->config, current, profile->name);
  staged_.push_back({"update", profile->id, std::nullopt, current});
  render_chooser(profile->id);
  applied_ = ap::signature(*current, line_keys_);
  update_state();
}

// Does not demand a valid draft, because only the name is staged. The typed name is compared with
// the old one first, so an unchanged name stages nothing.
void AnalysisConfigDialog::rename_profile() {
  if (!selected_) return;
  const int64_t id = *selected_;
  const QString current_name = q(snapshot(id)->name);
  const auto typed = ask_name(tr_("Rename analysis profile"), current_name);
  if (!typed || typed->trimmed() == current_name) return;
  const auto name = checked_name(*typed, id);
  if (!name) return;
  ap::AnalysisProfile* profile = snapshot(id);
  profile->name = *name;
  profile->config = ap::record_for(profile->config, std::nullopt, *name);
  staged_.push_back({"rename", id, *name, std::nullopt});
  // Set before `render_chooser`, so the state is judged from a draft that already carries the new
  // name.
  name_edit->setText(q(*name));
  render_chooser(id);
}

// Takes the profile out of the library and stages the deletion. No widget of the draft is written,
// so the current settings stay as a draft without a profile.
void AnalysisConfigDialog::delete_profile() {
  if (!selected_) return;
  const int64_t id = *selected_;
  QMessageBox ask(QMessageBox::Question, tr_("Delete analysis profile"),
                  window::fill(tr_("Delete the profile “{name}”? Nights that were configured with it keep their "
                                   "settings; this night's draft stays as it is."),
                               {{QStringLiteral("name"), q(snapshot(id)->name)}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.setTextFormat(Qt::PlainText);
  ask.setDefaultButton(QMessageBox::No);
  if (kit::exec_message_box(ask) != ask.button(QMessageBox::Yes)) return;
  std::erase_if(library_, [id](const ap::AnalysisProfile& p) { return p.id == id; });
  staged_.push_back({"delete", id, std::nullopt, std::nullopt});
  render_chooser(std::nullopt);
}

// Replays the staged edits in the order they were made, within one session. True means nothing is
// left to store; false means the person was told why and the dialog stays open. Other errors pass
// on to the caller.
bool AnalysisConfigDialog::store_staged() {
  if (staged_.empty()) return true;
  try {
    in_session([this](db::Session& session) {
      // Maps provisional ids to stored ones. If a create staged as -1 were stored as 42, a later
      // rename of -1 would go to 42; an id not in the map passes unchanged. This is why a create
      // has to run before the edits that follow it.
      std::map<int64_t, int64_t> created;
      const auto stored_id = [&created](int64_t id) {
        const auto found = created.find(id);
        return found == created.end() ? id : found->second;
      };
      // Options are dereferenced without a test, since `save_as_new` and `update_profile` stage
      // their edits with options set.
      for (const ProfileMutation& edit : staged_) {
        if (edit.action == "create") {
          created[edit.profile_id] = ap::create(session, edit.name.value_or(std::string()), *edit.options).id;
        } else if (edit.action == "update") {
          ap::update(session, stored_id(edit.profile_id), *edit.options);
        } else if (edit.action == "rename") {
          ap::rename(session, stored_id(edit.profile_id), edit.name.value_or(std::string()));
        } else {
          ap::delete_profile(session, stored_id(edit.profile_id));
        }
      }
    });
  } catch (const ap::DuplicateProfileName& error) {
    // The exception's message is put where the name goes, so it has to be the bare name. `staged_`
    // is kept in this case.
    kit::show_message(this, QMessageBox::Warning, tr_("Name already in use"),
                      window::fill(tr_("Another profile is already called “{name}”."),
                                   {{QStringLiteral("name"), q(error.message())}}));
    return false;
  } catch (const ap::UnknownProfile&) {
    kit::show_message(this, QMessageBox::Warning, tr_("Profile not found"),
                      tr_("This profile no longer exists. The list has been refreshed."));
    // The staged edits were made against the library that is gone; they go with it.
    staged_.clear();
    library_ = in_session([](db::Session& session) { return ap::profiles(session); });
    render_chooser(std::nullopt);
    return false;
  }
  staged_.clear();
  return true;
}

// The order matters: an invalid draft stops before anything is stored, and a failed store stops
// before the options are accepted. Cancelling goes straight to reject, so staged edits end with
// the dialog.
void AnalysisConfigDialog::save() {
  const auto current = candidate(true);
  if (!current) return;
  if (!store_staged()) return;
  accepted_ = current;
  accept();
}

// Throws until `save` has succeeded, so reading the options after a cancel fails at once instead
// of giving an unconfirmed draft.
const ao::NightAnalysisOptions& AnalysisConfigDialog::options() const {
  if (!accepted_) throw RuntimeError("the dialog has not been accepted");
  return *accepted_;
}

std::string AnalysisConfigDialog::scope() const { return scope_choice->currentData().toString().toStdString(); }

// Uses the selected profile's config, with the edits made in this dialog, as the earlier record;
// without a selection there is none. A profile created here is still found by its provisional id,
// because a successful store does not reload `library_`.
Json AnalysisConfigDialog::record() const {
  const ao::NightAnalysisOptions& accepted = options();
  std::optional<Json> previous;
  if (selected_) {
    const auto found = std::ranges::find(library_, *selected_, &ap::AnalysisProfile::id);
    if (found != library_.end()) previous = found->config;
  }
  return ap::record_for(previous, accepted, accepted.name());
}

}  // namespace corvane::ui::assessment
