/*
 * Builds a modal form from a stored analysis profile, or from an empty record for a new one, and
 * turns the edited form back into options on request. The constructor reads the record once and
 * creates one card per spectral line, and after that the widgets alone hold the state. Save runs
 * the checks and closes the dialog only when they pass, and it stores nothing itself. The caller
 * is expected to read the name and the options after acceptance, while the editor still exists.
 * Reading them earlier can throw, because the same checks guard those readers.
 */
#include "ui/settings/analysis_profile_editor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "domain/sky/night.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::settings {

namespace ao = corvane::analysis_options;
namespace ap = corvane::analysis_profiles;

namespace {

// The same text is spelled out in each QT_TRANSLATE_NOOP below, because Qt's extraction tool reads
// literals. If the two differ, lookups miss and the untranslated text appears.
constexpr const char* CONTEXT = "AnalysisProfileEditor";
QString tr_(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// One entry of a choice box: the value that is stored, and the source text that is translated when
// a box is filled. Keeping them apart makes the stored value independent of the interface
// language.
struct Offer {
  std::string_view value;
  const char* text;
};
constexpr Offer MODES[] = {
    {ao::WINDOW_MODEL, QT_TRANSLATE_NOOP("AnalysisProfileEditor", "Use TALIX window")},
    {ao::WINDOW_RESTRICT, QT_TRANSLATE_NOOP("AnalysisProfileEditor", "Restrict TALIX window")},
    {ao::WINDOW_MANUAL, QT_TRANSLATE_NOOP("AnalysisProfileEditor", "Use manual window")},
};
constexpr Offer AGGREGATES[] = {
    {ao::AGGREGATE_ANY, QT_TRANSLATE_NOOP("AnalysisProfileEditor", "Suitable when any active line is suitable")},
    {ao::AGGREGATE_ALL,
     QT_TRANSLATE_NOOP("AnalysisProfileEditor", "Suitable only when every active line is suitable")},
};

void fill_choices(QComboBox& box, const auto& offers) {
  for (const Offer& offer : offers) box.addItem(tr_(offer.text), q(std::string(offer.value)));
}

// Selects the entry whose data is `value`, else the first.
void select_value(QComboBox& box, const std::string& value) { box.setCurrentIndex(std::max(0, box.findData(q(value)))); }

std::string value_of(const QComboBox& box) { return box.currentData().toString().toStdString(); }

}  // namespace

// The set drops keys that are both built in and stored, and leaves the rest in alphabetical order.
// The stable sort then orders by line_order alone, so keys with equal rank stay alphabetical. A
// record that is no object, or whose "lines" is no object, adds nothing.
std::vector<std::string> editor_line_keys(const Json& config) {
  std::set<std::string> keys;
  for (const auto& entry : night::LINE_ORDER) keys.insert(std::string(entry.key));
  if (config.is_object())
    if (const auto it = config.find("lines"); it != config.end() && it->is_object())
      for (const auto& item : it->items()) keys.insert(item.key());
  std::vector<std::string> ordered(keys.begin(), keys.end());
  std::ranges::stable_sort(ordered, {}, [](const std::string& key) { return night::line_order(key); });
  return ordered;
}

AnalysisProfileEditor::AnalysisProfileEditor(const std::optional<ap::AnalysisProfile>& profile, QWidget* parent,
                                             const QString& suggested_name)
    : kit::FittedDialog(parent) {
  setWindowTitle(profile ? tr_("Edit analysis profile") : tr_("New analysis profile"));
  setMinimumSize(700, 610);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_XL, theme::SPACE_LG, theme::SPACE_XL, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);

  auto* title = new QLabel(tr_("Reusable analysis rules"), this);
  title->setObjectName(QStringLiteral("analysisConfigTitle"));
  title->setTextFormat(Qt::PlainText);
  column->addWidget(title);
  column->addWidget(kit::label(tr_("Define the decision once, then apply it to a night or an entire project. A profile "
                                   "is copied when used, so later edits never change existing verdicts."),
                               QStringLiteral("muted")));

  auto* general = new QFrame(this);
  general->setObjectName(QStringLiteral("analysisConfigGeneral"));
  auto* form = new kit::FormLayout(general);
  form->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  form->setSpacing(theme::SPACE_SM);
  name_edit = new QLineEdit(general);
  name_edit->setObjectName(QStringLiteral("profileEditorName"));
  name_edit->setPlaceholderText(tr_("e.g. Ha strict"));
  // The suggested name counts only without a profile. A caller that passes a profile and wants
  // another name must set name_edit afterwards.
  name_edit->setText(profile ? q(profile->name) : suggested_name);
  form->addRow(tr_("Profile name"), name_edit);
  aggregate = new QComboBox(general);
  fill_choices(*aggregate, AGGREGATES);
  form->addRow(tr_("Overall frame verdict"), aggregate);
  coverage = new QSpinBox(general);
  coverage->setRange(1, 100);
  coverage->setSuffix(QStringLiteral(" %"));
  form->addRow(tr_("Required window coverage"), coverage);
  column->addWidget(general);

  auto* heading = new QLabel(tr_("Rules by spectral line"), this);
  heading->setObjectName(QStringLiteral("sectionTitle"));
  heading->setTextFormat(Qt::PlainText);
  column->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* host = new QWidget;
  auto* cards = new QVBoxLayout(host);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(theme::SPACE_SM);

  const Json config = profile ? profile->config : Json::object();
  const std::vector<std::string> keys = editor_line_keys(config);
  // A new profile goes through the same path with an empty object. The key set given here is the
  // one the loop below asks for, so every card is filled from this one reading.
  const ao::NightAnalysisOptions stored =
      ao::from_record(config, std::set<std::string>(keys.begin(), keys.end()), ao::AGGREGATE_ANY, 1.0);
  select_value(*aggregate, stored.aggregate());
  // The form works in whole percents: a stored 0.625 gives 62.5 and is shown as 62, since halves
  // go to the even neighbour. The spin box then holds the value within 1 to 100.
  coverage->setValue(static_cast<int>(round_half_even(stored.min_coverage() * 100.0)));
  for (const std::string& key : keys) add_line(host, q(key), stored.line(key));
  cards->addStretch(1);
  // The scroll area takes ownership of the host, which was created without a parent. Its layout
  // has to be set before this call, or the cards would not show.
  scroll->setWidget(host);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_button = new QPushButton(tr_("Cancel"), this);
  save_button = new QPushButton(tr_("Save"), this);
  save_button->setDefault(true);
  buttons->addWidget(cancel_button);
  buttons->addWidget(save_button);
  column->addLayout(buttons);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_button, &QPushButton::clicked, this, &AnalysisProfileEditor::save);
}

// Appends one card to the host, whose layout must already exist and be a QVBoxLayout, as the cast
// below is unchecked. Cards and lines_ grow together, so both keep the order of the keys.
void AnalysisProfileEditor::add_line(QWidget* host, const QString& key, const ao::LineOption& option) {
  Line line{key, new QFrame(host), nullptr, nullptr, nullptr};
  line.card->setObjectName(QStringLiteral("analysisLineCard"));
  auto* body = new QVBoxLayout(line.card);
  body->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  body->setSpacing(theme::SPACE_SM);
  auto* top = new QHBoxLayout;
  top->setSpacing(theme::SPACE_SM);
  // A line key comes from a stored record: shown as written, never as a shortcut marker.
  line.active = new QCheckBox(QString(key).replace(QLatin1Char('&'), QStringLiteral("&&")), line.card);
  line.active->setChecked(option.enabled());
  top->addWidget(line.active);
  top->addStretch(1);
  line.mode = new QComboBox(line.card);
  fill_choices(*line.mode, MODES);
  select_value(*line.mode, option.window_mode());
  top->addWidget(line.mode);
  body->addLayout(top);
  std::vector<ClockWindow> windows;
  for (const auto& [start, end] : option.intervals()) windows.emplace_back(q(start), q(end));
  line.windows = new TimeWindowEditor(windows, line.card);
  body->addWidget(line.windows);
  static_cast<QVBoxLayout*>(host->layout())->addWidget(line.card);
  lines_.push_back(line);
  // Sets the first visibility by hand, because the mode was selected before the signal was
  // connected.
  show_windows(line);
  // The lambda holds its own copy of the line, a key and widget pointers. A reference into lines_
  // would dangle as soon as a later card made the vector reallocate.
  connect(line.mode, &QComboBox::currentIndexChanged, this, [this, line] { show_windows(line); });
}

// Rows are hidden and not removed when the mode changes to the TALIX window, so switching back
// brings the typed times into view again. The two other modes both need clock times.
void AnalysisProfileEditor::show_windows(const Line& line) {
  const bool clock = value_of(*line.mode) != ao::WINDOW_MODEL;
  line.windows->setVisible(clock);
  if (clock) line.windows->ensure_intervals();
}

// The pointer refers to an element of lines_, which is filled during construction and not changed
// by the other methods here, so it stays usable as long as the editor lives.
const AnalysisProfileEditor::Line* AnalysisProfileEditor::line(const QString& key) const {
  const auto found = std::ranges::find_if(lines_, [&key](const Line& l) { return l.key == key; });
  return found == lines_.end() ? nullptr : &*found;
}

std::string AnalysisProfileEditor::profile_name() const { return ap::clean_name(name_edit->text().toStdString()); }

QString AnalysisProfileEditor::missing_window() const {
  for (const Line& line : lines_) {
    // An inactive line, or one that uses the TALIX window, may have no rows. Only an active line
    // in one of the two clock modes is held up here.
    if (line.active->isChecked() && value_of(*line.mode) != ao::WINDOW_MODEL && line.windows->row_count() == 0)
      return window::fill(tr_("Enter at least one time window for {line}."), {{QStringLiteral("line"), line.key}});
  }
  return {};
}

ao::NightAnalysisOptions AnalysisProfileEditor::options() const {
  if (const QString missing = missing_window(); !missing.isEmpty()) throw ValueError(missing.toStdString());
  ao::Lines lines;
  for (const Line& line : lines_) {
    std::vector<ao::ClockPair> pairs;
    // Intervals are collected whatever the mode, so rows hidden by the TALIX window choice are
    // handed on too.
    for (const auto& [start, end] : line.windows->intervals()) pairs.emplace_back(start.toStdString(), end.toStdString());
    lines.emplace_back(line.key.toStdString(), ao::LineOption(line.active->isChecked(), value_of(*line.mode), std::move(pairs)));
  }
  // Dividing by 100.0 keeps the fraction: 75 becomes 0.75, where an integer division would give 0
  // for everything below 100.
  return ao::NightAnalysisOptions(profile_name(), value_of(*aggregate), coverage->value() / 100.0, std::move(lines));
}

// Reports one problem at a time, in the order name, time window, active lines. Each later check
// runs only if the earlier ones found nothing.
void AnalysisProfileEditor::save() {
  QString problem;
  try {
    // Called only for its refusal; the cleaned name is dropped here and read again by the caller
    // after acceptance.
    profile_name();
  } catch (const ValueError& error) {
    problem = QCoreApplication::translate(CONTEXT, error.message().c_str());
  }
  if (problem.isEmpty()) problem = missing_window();
  // Looked at after the windows, since a form without an active line passes that check with
  // nothing to complain about.
  if (problem.isEmpty() && std::ranges::none_of(lines_, [](const Line& l) { return l.active->isChecked(); }))
    problem = tr_("Activate at least one spectral line.");
  if (!problem.isEmpty()) {
    kit::show_message(this, QMessageBox::Warning, tr_("Invalid analysis profile"), problem);
    return;
  }
  accept();
}

}  // namespace corvane::ui::settings
