/*
 * Builds the filter form, fills it once from the usage it is given, and turns the final widget
 * state back into a description. The constructor picks the prefill, ticks the matching line rows,
 * and only then lets the kind choice steer which inputs are available. From there on the widgets
 * hold the answers: both the check on saving and the caller read them through `result_values`. The
 * chosen kind decides whether lines or an effective width end up in the answer, never both.
 */
#include "ui/equipment/filter_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/reference/filter_suggestions.hpp"
#include "domain/text/plurals.hpp"
#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("FilterDialog", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Splits the kinds in two: these three are described by lines, the others by an effective width.
// `kind_changed`, `accept` and `result_values` all ask here, so a new kind that passes lines must
// be added to this test as well as to `filter_kind_choices`.
bool is_line_kind(const QString& kind) {
  return kind == QLatin1String("narrowband") || kind == QLatin1String("dual") || kind == QLatin1String("multi");
}

QString folded(const QString& text) { return q(casefold(text.toStdString())); }

}  // namespace

LineRow::LineRow(const QString& line, double center_nm, QWidget* parent)
    : QWidget(parent), line_(line), center_nm_(center_nm) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_MD);
  check_ = new QCheckBox(line + QStringLiteral("  (") + number_text(center_nm) + QStringLiteral(" nm)"), this);
  bandwidth_ = new QDoubleSpinBox(this);
  bandwidth_->setRange(0.5, 120.0);
  bandwidth_->setDecimals(1);
  bandwidth_->setSingleStep(0.5);
  bandwidth_->setValue(6.0);
  bandwidth_->setSuffix(QStringLiteral(" nm"));
  // `toggled` reports changes only, and the box starts unticked, so the field has to be disabled
  // by hand to match it.
  bandwidth_->setEnabled(false);
  row->addWidget(check_, 1);
  row->addWidget(bandwidth_);
  connect(check_, &QCheckBox::toggled, bandwidth_, &QWidget::setEnabled);
}

void LineRow::set_state(bool ticked, std::optional<double> bandwidth_nm) {
  check_->setChecked(ticked);
  // Zero lies below the field's minimum, so setting it would show 0.5 nm; skipping it keeps the
  // 6.0 nm preset of a fresh row.
  if (bandwidth_nm && *bandwidth_nm != 0.0) bandwidth_->setValue(*bandwidth_nm);
}

std::optional<Json> LineRow::value() const {
  if (!check_->isChecked()) return std::nullopt;
  return Json{{"line", line_.toStdString()}, {"center_nm", center_nm_}, {"bandwidth_nm", bandwidth_->value()}};
}

std::vector<std::pair<QString, QString>> filter_kind_choices() {
  return {{QStringLiteral("broadband"), tx("Broadband (L, RGB, no filter)")},
          {QStringLiteral("narrowband"), tx("Narrowband, single line")},
          {QStringLiteral("dual"), tx("Dual narrowband (two lines in one exposure)")},
          {QStringLiteral("multi"), tx("Multi narrowband (three or more lines)")},
          {QStringLiteral("blocking"), tx("Blocking only (UV/IR cut, light pollution)")}};
}

FilterDialog::FilterDialog(const filters::FilterUsage& usage, QWidget* parent, bool is_new,
                           const QStringList& taken_names)
    : FittedDialog(parent), new_(is_new) {
  // Folded once here, so that `accept` has to fold just the typed name for a comparison that
  // ignores case.
  for (const QString& name : taken_names) taken_ << folded(name);
  setWindowTitle(new_ ? tx("New filter")
                      : window::fill(tx("Filter: {name}"), {{QStringLiteral("name"), q(usage.label())}}));
  setMinimumWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);

  auto* intro = new kit::WrappingLabel(
      new_ ? tx("A filter you add here can be given to sessions whose header names no filter, or the wrong one.")
           : window::fill(tx("{frames}, including {lights}, in {sessions}."),
                          {{QStringLiteral("frames"), q(plurals::frames(usage.frames))},
                           {QStringLiteral("lights"), q(plurals::lights(usage.lights))},
                           {QStringLiteral("sessions"), q(plurals::sessions(usage.nights))}}));
  intro->setEnabled(false);
  layout->addWidget(intro);

  auto* form = new kit::FormLayout;
  if (new_) {
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("newFilterName"));
    name_->setPlaceholderText(tx("for example Ha 7nm or UV/IR cut"));
    form->addRow(tx("Name"), name_);
  }
  shown_as_ = new QLineEdit(this);
  shown_as_->setText(q(usage.display_name.value_or("")));
  shown_as_->setPlaceholderText(q(usage.raw_name));
  form->addRow(tx("Shown as"), shown_as_);
  kind_ = new QComboBox(this);
  // The untranslated kind travels as item data, so lookup and result do not depend on the language
  // of the label.
  for (const auto& [kind, label] : filter_kind_choices()) kind_->addItem(label, kind);
  form->addRow(tx("Kind"), kind_);
  width_ = new QDoubleSpinBox(this);
  width_->setRange(1.0, 400.0);
  width_->setDecimals(1);
  width_->setValue(89.0);
  width_->setSuffix(QStringLiteral(" nm"));
  form->addRow(tx("Effective width"), width_);
  layout->addLayout(form);

  lines_group_ = new QGroupBox(tx("Lines passed"), this);
  auto* lines = new QVBoxLayout(lines_group_);
  lines->setSpacing(theme::SPACE_SM);
  for (const auto& wavelength : filters::LINE_WAVELENGTHS) {
    auto* row = new LineRow(text_of(wavelength.key), wavelength.nm, lines_group_);
    lines->addWidget(row);
    rows_.push_back(row);
  }
  layout->addWidget(lines_group_);

  hint_ = new kit::WrappingLabel;
  hint_->setObjectName(QStringLiteral("filterDialogHint"));
  hint_->setEnabled(false);
  layout->addWidget(hint_);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &FilterDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &FilterDialog::reject);
  layout->addWidget(box);

  // Prefill: the stored description, else what the name suggests (a new filter starts broadband).
  QString kind;
  std::optional<Json> prefilled_lines;
  std::optional<double> width;
  QString hint_text;
  if (new_) {
    kind = QStringLiteral("broadband");
  } else if (usage.assigned()) {
    kind = q(usage.kind);
    prefilled_lines = usage.lines;
    width = usage.effective_width_nm;
  } else {
    const filter_suggestions::Suggestion suggestion = filter_suggestions::suggest(usage.raw_name);
    // `UNASSIGNED` is not among the offered kinds, so a name that yields no kind opens as
    // narrowband, with the line rows showing.
    kind = suggestion.kind == filters::UNASSIGNED ? QStringLiteral("narrowband") : q(suggestion.kind);
    prefilled_lines = suggestion.lines;
    width = suggestion.effective_width_nm;
    if (suggestion.source == filter_suggestions::FROM_SPECIFICATION) {
      hint_text = tx("Prefilled from the manufacturer's published passbands. Check it against the filter you actually "
                     "own - product lines get revised, and two filters can share a name.");
    } else if (suggestion.source) {
      hint_text = tx("Prefilled from the filter name. The name is a hint, not a specification - the bandwidth decides "
                     "which subframes get discarded.");
    } else {
      hint_text = tx("The name says nothing usable. Please describe the filter.");
    }
  }
  // `findData` answers -1 for a kind that is not offered; `max` turns that into index 0,
  // broadband, instead of an empty choice.
  kind_->setCurrentIndex(std::max(0, kind_->findData(kind)));
  if (width.value_or(0.0) != 0.0) width_->setValue(*width);
  // Entries are matched to rows by exact name; rows without an entry stay unticked at their preset
  // bandwidth.
  for (const LineEntry& entry : line_entries(prefilled_lines)) {
    for (LineRow* row : rows_) {
      if (row->line() == q(entry.line)) row->set_state(true, entry.bandwidth_nm);
    }
  }
  hint_->setText(hint_text);
  hint_->setVisible(!hint_text.isEmpty());

  loosen_wrapped_labels(*this);
  // Connected after the prefill, so the handler has not run yet and the call below has to bring
  // the inputs in line with the kind. Without it a broadband filter would open with the line rows
  // showing.
  connect(kind_, &QComboBox::currentIndexChanged, this, &FilterDialog::kind_changed);
  kind_changed();
}

QString FilterDialog::chosen_kind() const { return kind_->currentData().toString(); }

// Hiding or disabling clears nothing: ticks and width survive a change of kind and are there again
// when the person returns to it, while `result_values` leaves out the part that does not fit the
// kind.
void FilterDialog::kind_changed() {
  const bool lines = is_line_kind(chosen_kind());
  lines_group_->setVisible(lines);
  width_->setEnabled(!lines);
  adjustSize();
}

void FilterDialog::refuse(const QString& text) {
  hint_->setText(text);
  // The constructor leaves the hint disabled, and hidden when there is no prefill text, so a
  // refusal needs both calls to stand out.
  hint_->setEnabled(true);
  hint_->show();
}

void FilterDialog::accept() {
  if (new_) {
    const QString name = filter_name();
    if (name.isEmpty()) return refuse(tx("A filter needs a name."));
    // With "Ha 7nm" taken, typing " HA  7NM" is cleaned to "HA 7NM"; both fold to "ha 7nm", so the
    // name is refused.
    if (taken_.contains(folded(name))) return refuse(tx("A filter with this name already exists. Choose another name."));
  }
  if (is_line_kind(chosen_kind()) && !result_values().lines) return refuse(tx("Select at least one line for this kind."));
  FittedDialog::accept();
}

QString FilterDialog::filter_name() const {
  // The name field exists only for a new filter; for an existing one the answer is empty.
  if (!name_) return {};
  return q(filters::clean_name(name_->text().toStdString()));
}

filters::Description FilterDialog::result_values() const {
  filters::Description values{.kind = chosen_kind().toStdString()};
  if (is_line_kind(chosen_kind())) {
    Json lines = Json::array();
    for (const LineRow* row : rows_) {
      if (auto entry = row->value()) lines.push_back(std::move(*entry));
    }
    // An empty array is never handed on: `accept` reads absent lines as the sign that nothing is
    // ticked.
    if (!lines.empty()) values.lines = std::move(lines);
  } else {
    values.effective_width_nm = width_->value();
  }
  const QString shown = shown_as_->text().trimmed();
  if (!shown.isEmpty()) values.display_name = shown.toStdString();
  return values;
}

}  // namespace corvane::ui::equipment
