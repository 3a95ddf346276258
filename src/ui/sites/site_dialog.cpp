/*
 * Collects a site's values in a form and hands them back without writing to the catalogue itself.
 * The constructor reads the assessment switch first, because it decides which fields exist, then
 * builds the form, prefills it from the site or the given position and connects the signals last.
 * Optional numbers live in their fields as a reserved lowest value and become null again in
 * result_values. The caller runs the dialog, reads result_values once it is accepted and converts
 * them with SiteValues::input for saving. A single flag records whether the position means
 * anything, since the number fields themselves cannot be empty.
 */
#include "ui/sites/site_dialog.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/features.hpp"
#include "db/session.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/sites/location_picker_dialog.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::sites {
namespace {

const log::Logger logger("corvane.ui.sites");

QString tx(const char* text) { return QCoreApplication::translate("SiteDialog", text); }

constexpr int MIN_WIDTH = 420;

// Read once per dialog; a catalogue that cannot say counts as off, which keeps stored
// thresholds untouched.
bool read_talix() {
  // Every exception ends here, so the dialog still opens when the catalogue fails. With false the
  // threshold fields are not built and result_values hands back the kept values.
  try {
    return db::session_scope([](db::Session& session) { return db::features::talix_enabled(session); });
  } catch (...) {
    logger.warning("the assessment switch could not be read; thresholds stay as stored", std::current_exception());
    return false;
  }
}

QDoubleSpinBox* number_field(double minimum, double maximum, int decimals, const QString& suffix, QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setRange(minimum, maximum);
  field->setDecimals(decimals);
  field->setSuffix(suffix);
  return field;
}

// A field whose lowest value, UNSET, reads as `unset_text` and means null.
QDoubleSpinBox* optional_field(double maximum, const QString& suffix, const QString& unset_text, QWidget* parent) {
  // UNSET has to be the field's minimum, because Qt shows the special value text just when the
  // value equals the minimum. The suffix is not added to that text.
  QDoubleSpinBox* field = number_field(UNSET, maximum, 2, suffix, parent);
  field->setSingleStep(0.05);
  field->setSpecialValueText(unset_text);
  field->setValue(UNSET);
  return field;
}

// The exact comparison holds because -1.0 is representable as a double and is the very value the
// field was given as its minimum; at two decimals no rounding moves it.
std::optional<double> unless_unset(const QDoubleSpinBox* field) {
  if (field->value() == UNSET) return std::nullopt;
  return field->value();
}

// Text of blanks alone counts as empty: "  Roof " gives "Roof", "   " gives null.
std::optional<QString> unless_empty(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> text_of(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

}  // namespace

// The name is left out because save_site takes it as an argument of its own. A null site_id stands
// for a new site.
corvane::sites::SiteInput SiteValues::input(std::optional<int64_t> site_id) const {
  return {.site_id = site_id,
          .latitude = latitude,
          .longitude = longitude,
          .elevation_m = elevation_m,
          .sqm = sqm,
          .bortle = bortle,
          .timezone = text_of(timezone),
          .color = color.toStdString(),
          .notes = text_of(notes),
          .threshold_broadband = threshold_broadband,
          .threshold_narrowband = threshold_narrowband};
}

SiteDialog::SiteDialog(const std::optional<corvane::sites::SiteUsage>& site, std::optional<double> latitude,
                       std::optional<double> longitude, QStringList taken_names, QWidget* parent)
    : kit::FittedDialog(parent), taken_names_(std::move(taken_names)), talix_(read_talix()) {
  setWindowTitle(site ? window::fill(tx("Site: {name}"), {{QStringLiteral("name"), QString::fromStdString(site->name)}})
                      : tx("New site"));
  setMinimumWidth(MIN_WIDTH);
  if (site) {
    // Kept whatever the switch says, but result_values uses them just when it is off; without
    // them, saving an unrelated edit would then clear the stored thresholds.
    kept_broadband_ = site->threshold_broadband;
    kept_narrowband_ = site->threshold_narrowband;
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_MD);
  auto* form = new kit::FormLayout;
  form->setSpacing(theme::SPACE_SM);

  name_ = new QLineEdit(this);
  name_->setPlaceholderText(tx("Garden, club site, holiday spot…"));
  form->addRow(tx("Name"), name_);

  // Both start at 0, which is also a real position, so has_location_ and not the value tells
  // whether a place was given. Six decimals are kept; further digits are rounded by the field.
  latitude_ = number_field(-90.0, 90.0, 6, QStringLiteral(" °"), this);
  longitude_ = number_field(-180.0, 180.0, 6, QStringLiteral(" °"), this);
  form->addRow(tx("Latitude"), latitude_);
  form->addRow(tx("Longitude"), longitude_);
  map_button_ = new QPushButton(tx("Choose on map…"), this);
  // Push buttons in a dialog are auto-default, so one of them can become the button that Enter
  // presses. Turned off here and on the colour button, so that Enter does not open the map or the
  // colour choice.
  map_button_->setAutoDefault(false);
  form->addRow(QString(), map_button_);

  elevation_ = number_field(-500.0, 6000.0, 0, QStringLiteral(" m"), this);
  form->addRow(tx("Elevation"), elevation_);

  sqm_ = optional_field(22.5, QString(), tx("not measured"), this);
  form->addRow(tx("Measured SQM"), sqm_);

  bortle_ = new QComboBox(this);
  bortle_->addItem(tx("not set"), QVariant());
  for (int n = 1; n <= 9; ++n) {
    const double brightness = corvane::sites::sqm_from_bortle(n);
    bortle_->addItem(window::fill(tx("Bortle {n}  (about {sqm} mag/arcsec²)"),
                                  {{QStringLiteral("n"), QString::number(n)},
                                   {QStringLiteral("sqm"), QString::fromStdString(format_fixed(brightness, 1))}}),
                     QVariant(static_cast<double>(n)));
  }
  form->addRow(tx("Bortle class"), bortle_);

  // With the assessment off both pointers stay null, so code that touches these fields has to
  // check talix_ or the pointer first.
  if (talix_) {
    broadband_ = optional_field(25.0, QStringLiteral(" mag/arcsec²"), tx("from settings"), this);
    narrowband_ = optional_field(25.0, QStringLiteral(" mag/arcsec²"), tx("from settings"), this);
    form->addRow(tx("Broadband threshold"), broadband_);
    form->addRow(tx("Narrowband threshold"), narrowband_);
  }

  timezone_ = new QComboBox(this);
  // Editable, so that a zone outside COMMON_TIMEZONES can be typed, and so that setCurrentText
  // below can show a stored zone that is not in the list.
  timezone_->setEditable(true);
  for (const char* zone : COMMON_TIMEZONES) timezone_->addItem(QString::fromLatin1(zone));
  form->addRow(tx("Time zone"), timezone_);

  color_ =
      new kit::ColorButton(site ? QString::fromStdString(site->color)
                                : QString::fromLatin1(corvane::sites::DEFAULT_COLOR.data(),
                                                      static_cast<qsizetype>(corvane::sites::DEFAULT_COLOR.size())),
                           this);
  color_->setAutoDefault(false);
  form->addRow(tx("Colour"), color_);

  notes_ = new QLineEdit(this);
  form->addRow(tx("Notes"), notes_);
  layout->addLayout(form);

  hint_ = new kit::WrappingLabel(
      talix_ ? tx("A measured SQM wins over the Bortle class. Without either, nights from this site "
                  "stay unjudged rather than being judged on a guessed sky. A threshold entered here "
                  "overrides whatever Settings would derive for this place; leave both empty unless "
                  "you have checked them against this site's own results.")
             : tx("A measured SQM wins over the Bortle class. Both are recorded for the site and used "
                  "again as soon as the exposure assessment is switched on."),
      this);
  hint_->setEnabled(false);
  layout->addWidget(hint_);

  // Created without a parent; adding it to the dialog's layout makes the dialog its owner. Hidden
  // explicitly, it stays hidden when the dialog is shown, until accept has something to say.
  refusal_ = kit::label(QString(), QStringLiteral("body"), QStringLiteral("warning"));
  refusal_->setVisible(false);
  layout->addWidget(refusal_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);

  if (site) {
    name_->setText(QString::fromStdString(site->name));
    latitude_->setValue(site->latitude);
    longitude_->setValue(site->longitude);
    if (site->elevation_m) elevation_->setValue(*site->elevation_m);
    if (site->sqm) sqm_->setValue(*site->sqm);
    // A class between two whole ones (only other callers store one) has no entry: "not set".
    const int entry = site->bortle ? bortle_->findData(QVariant(*site->bortle)) : -1;
    // findData gives -1 for no match, and index 0 is "not set". A stored class 4 selects index 4,
    // since the classes follow that first entry in order.
    bortle_->setCurrentIndex(entry < 0 ? 0 : entry);
    if (broadband_ && site->threshold_broadband) broadband_->setValue(*site->threshold_broadband);
    if (narrowband_ && site->threshold_narrowband) narrowband_->setValue(*site->threshold_narrowband);
    timezone_->setCurrentText(site->timezone ? QString::fromStdString(*site->timezone) : QString());
    if (site->notes) notes_->setText(QString::fromStdString(*site->notes));
    has_location_ = true;
  } else if (latitude && longitude) {
    latitude_->setValue(*latitude);
    longitude_->setValue(*longitude);
    has_location_ = true;
  }

  // editingFinished comes from the keyboard or from losing focus, not from setValue, so the
  // prefill above and choose_on_map set the flag themselves.
  connect(latitude_, &QDoubleSpinBox::editingFinished, this, [this] { has_location_ = true; });
  connect(longitude_, &QDoubleSpinBox::editingFinished, this, [this] { has_location_ = true; });
  connect(map_button_, &QPushButton::clicked, this, &SiteDialog::choose_on_map);
  connect(buttons, &QDialogButtonBox::accepted, this, &SiteDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SiteDialog::showEvent(QShowEvent* event) {
  kit::FittedDialog::showEvent(event);
  // The first minimum size is worked out while the wrapped hint still has a child's default
  // width, as tall as a much narrower hint; measured again at its real width, the dialog gives
  // back the room it does not need.
  layout()->invalidate();
  layout()->activate();
  // The height is -1 when no item's height depends on its width, hence the test for a positive
  // one. The dialog is only ever made smaller here and its width stays.
  const int needed = layout()->totalHeightForWidth(width());
  if (needed > 0 && needed < height()) resize(width(), needed);
}

SiteValues SiteDialog::result_values() const {
  SiteValues values{
      .name = name_->text().trimmed(),
      .latitude = latitude_->value(),
      .longitude = longitude_->value(),
      .sqm = unless_unset(sqm_),
      .timezone = unless_empty(timezone_->currentText()),
      .color = color_->color(),
      .notes = unless_empty(notes_->text()),
  };
  // 0 is also where an untouched field stands, so 0 is handed on as null.
  if (elevation_->value() != 0.0) values.elevation_m = elevation_->value();
  if (const QVariant chosen = bortle_->currentData(); chosen.isValid()) values.bortle = chosen.toDouble();
  if (talix_) {
    values.threshold_broadband = unless_unset(broadband_);
    values.threshold_narrowband = unless_unset(narrowband_);
  } else {
    values.threshold_broadband = kept_broadband_;
    values.threshold_narrowband = kept_narrowband_;
  }
  return values;
}

// Runs for Save in place of the plain accept, so a return without calling the base keeps the
// dialog open. The comparison is exact and case-sensitive on the trimmed name: with "Garden"
// taken, " Garden " is refused and "garden" passes.
void SiteDialog::accept() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return;
  if (taken_names_.contains(name)) {
    refusal_->setText(tx("A site with this name already exists."));
    refusal_->setVisible(true);
    name_->setFocus();
    return;
  }
  refusal_->setVisible(false);
  kit::FittedDialog::accept();
}

void SiteDialog::choose_on_map() {
  // Without a location the picker gets null for both, as the fields' 0, 0 would otherwise be taken
  // for a chosen place.
  LocationPickerDialog picker(has_location_ ? std::optional(latitude_->value()) : std::nullopt,
                              has_location_ ? std::optional(longitude_->value()) : std::nullopt, this);
  if (kit::exec_dialog(picker) != QDialog::Accepted) return;
  latitude_->setValue(picker.latitude());
  longitude_->setValue(picker.longitude());
  has_location_ = true;
  // A name already typed is kept; the place name fills a blank one and still has to pass the check
  // in accept.
  if (name_->text().trimmed().isEmpty() && picker.place_name()) name_->setText(*picker.place_name());
}

}  // namespace corvane::ui::sites
