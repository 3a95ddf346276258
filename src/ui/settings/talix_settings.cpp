/*
 * Builds the form that shows the assessment switch and edits its limits, and renders what those
 * limits mean at the known sites. The constructor creates the widgets, reads the catalogue, fills
 * the form and only then connects the signals. After that, an edit to a limit or to the mode ends
 * in describe(), which turns the form into settings and the settings into a table. stored_ holds
 * the settings last read or saved and moves on only after a successful save, so the preview can
 * run ahead of the catalogue. No handler for the switch itself is connected here.
 */
#include "ui/settings/talix_settings.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "db/session.hpp"
#include "domain/reference/sites.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::settings {

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("SettingsPage", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString fixed2(double value) { return q(format_fixed(value, 2)); }

constexpr int CARD_MAX_WIDTH = 760;
constexpr int SPIN_MAX_WIDTH = 132;

kit::WrappingLabel* wrapped(const QString& text, const char* role, QWidget* parent) {
  auto* label = new kit::WrappingLabel(text, parent);
  label->setProperty("role", role);
  return label;
}

QFrame* rule(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("sectionRule"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// The two fields arrive without a parent; adding them to the host's layout makes the host own
// them. One host per mode lets apply_mode() swap two fields and their rule with a single
// setVisible().
QWidget* pair(ThresholdField* first, ThresholdField* second, QWidget* parent) {
  auto* host = new QWidget(parent);
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_MD);
  column->addWidget(first);
  column->addWidget(rule(host));
  column->addWidget(second);
  return host;
}

}  // namespace

// Each site becomes one row by asking the settings for their per-site form, so overrides and the
// relative mode are resolved in for_site() and not here. Names, numbers and translated words pass
// through kit::escaped() before they enter the table, because the label that shows it reads rich
// text.
QString preview_text(const std::vector<PreviewSite>& sites, const corvane::settings::AssessmentSettings& form) {
  if (sites.empty()) return tr_("No sites described yet. A site needs a sky before it can be judged.");
  const auto cell = [](const QString& text) { return QStringLiteral("<td>%1</td>").arg(text); };
  // The suffix marks a limit that the site sets itself: 20.5 reads "20.50 (site)" with an own
  // value and "20.50" without.
  const auto value = [](double shown, bool own) {
    return kit::escaped(fixed2(shown) + (own ? tr_(" (site)") : QString()));
  };
  QString html = QStringLiteral("<table cellpadding=\"4\" cellspacing=\"0\"><tr>");
  // The macro only marks the headings for the translation tools, which cannot see through the
  // variable passed to tr_() in the loop. Four headings set the column count that the rows below
  // must match.
  for (const char* heading : {QT_TRANSLATE_NOOP("SettingsPage", "Site"), QT_TRANSLATE_NOOP("SettingsPage", "Sky"),
                              QT_TRANSLATE_NOOP("SettingsPage", "Broadband"),
                              QT_TRANSLATE_NOOP("SettingsPage", "Narrowband")})
    html += QStringLiteral("<th align=\"left\">%1</th>").arg(kit::escaped(tr_(heading)));
  html += QStringLiteral("</tr>");
  for (const PreviewSite& site : sites) {
    html += QStringLiteral("<tr>") + cell(kit::escaped(q(site.name)));
    // for_site() needs a brightness, so it is not called here. One cell spans Sky, Broadband and
    // Narrowband, which together with the name makes up the four columns. The site's own limits,
    // if it has them, are not shown in this case.
    if (!site.sky) {
      html += QStringLiteral("<td colspan=\"3\">%1</td>")
                  .arg(kit::escaped(tr_("no sky brightness - nights stay unjudged")));
    } else {
      const corvane::settings::AssessmentSettings here =
          form.for_site(*site.sky, site.threshold_broadband, site.threshold_narrowband);
      html += cell(kit::escaped(fixed2(*site.sky)));
      html += cell(value(here.threshold_broadband(), site.threshold_broadband.has_value()));
      html += cell(value(here.threshold_narrowband(), site.threshold_narrowband.has_value()));
    }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// ---------------------------------------------------------------------------------------------

ThresholdField::ThresholdField(const QString& title_text, const QString& unit_text, const QString& description_text,
                               double minimum, double maximum, QWidget* parent)
    : QWidget(parent) {
  setProperty("component", "threshold-field");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_XS);
  auto* row = new QHBoxLayout;
  row->setSpacing(theme::SPACE_SM);
  title = new QLabel(title_text, this);
  title->setTextFormat(Qt::PlainText);
  title->setProperty("role", "strong");
  row->addWidget(title);
  row->addStretch(1);
  spin = new QDoubleSpinBox(this);
  // QDoubleSpinBox clamps to this range and rounds to its decimals in setValue(), so the form can
  // read back a slightly different number than it was given: 21.456 comes back as 21.46.
  spin->setRange(minimum, maximum);
  spin->setDecimals(2);
  spin->setSingleStep(0.05);
  spin->setAccessibleName(title_text);
  spin->setMaximumWidth(SPIN_MAX_WIDTH);
  // The size hint depends on font and style sheet, which a widget normally takes on at its first
  // show. Polishing early makes the minimum height below fit the styled box.
  spin->ensurePolished();
  spin->setMinimumHeight(spin->minimumSizeHint().height());
  row->addWidget(spin);
  unit = new QLabel(unit_text, this);
  unit->setTextFormat(Qt::PlainText);
  unit->setProperty("role", "caption");
  unit->setProperty("component", "threshold-unit");
  row->addWidget(unit);
  column->addLayout(row);
  description = wrapped(description_text, "muted", this);
  column->addWidget(description);
}

void ThresholdField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  keep_room();
}

void ThresholdField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  keep_room();
}

// The wrapped description grows taller as the field gets narrower, so the minimum height is worked
// out again at each resize and show. It adds the tallest widget of the heading row, the layout
// spacing, the description and an extra SPACE_XS. With a 28 px heading and a 51 px description
// that is 79 px plus the two gaps.
void ThresholdField::keep_room() {
  const int heading = std::max({title->sizeHint().height(), spin->minimumSizeHint().height(), spin->height(),
                                unit->sizeHint().height()});
  const int text = description->heightForWidth(std::max(1, width())) + theme::SPACE_XS;
  const int needed = heading + layout()->spacing() + text;
  // A new minimum makes the parent layout run again, which can bring another resizeEvent() and so
  // another call. Leaving an unchanged value alone lets that cycle come to rest.
  if (needed != minimumHeight()) setMinimumHeight(needed);
}

// ---------------------------------------------------------------------------------------------

TalixSettings::TalixSettings(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_LG);

  column->addWidget(new kit::SectionHeader(
      tr_("TALIX exposure assessment"), this,
      tr_("TALIX compares the predicted sky brightness during an exposure with a limit for its filter. It does not "
          "evaluate clouds, tracking or focus.")));

  auto* switch_card = new kit::Card(QStringLiteral("true"), this, theme::SPACE_LG);
  switch_card->setMaximumWidth(CARD_MAX_WIDTH);
  talix_switch = switch_card->add(new QCheckBox(tr_("Assess exposures against the TALIX window"), switch_card));
  talix_switch->setProperty(guide::ANCHOR_PROPERTY, QStringLiteral("settings.talix"));
  switch_note = switch_card->add(wrapped(
      tr_("Off by default. Switched on, CORVANE judges every subframe against the exposure window of its own filter "
          "line, and brings the planner, the night review, quarantine and the stacking plan with it. Switched off it "
          "stays an archive: import, sessions, calibration, organising. Stored verdicts are kept either way."),
      "muted", switch_card));
  column->addWidget(switch_card);

  thresholds_header = new kit::SectionHeader(
      tr_("Thresholds"), this, tr_("Higher values require a darker sky and therefore accept fewer exposures."));
  thresholds_header->setProperty(guide::ANCHOR_PROPERTY, QStringLiteral("settings.thresholds"));
  column->addWidget(thresholds_header);

  thresholds_card = new kit::Card(QStringLiteral("true"), this, theme::SPACE_LG);
  thresholds_card->setMaximumWidth(CARD_MAX_WIDTH);
  thresholds_card->add(wrapped(tr_("A threshold is the faintest acceptable sky background in mag/arcsec². Because "
                                   "the magnitude scale runs backwards, a higher number means a darker sky and a "
                                   "stricter assessment."),
                               "muted", thresholds_card));
  read_error = thresholds_card->add(wrapped({}, "body", thresholds_card));
  read_error->setProperty("tone", "warning");
  read_error->hide();
  relative = thresholds_card->add(new QCheckBox(tr_("Derive the thresholds from each site"), thresholds_card));
  relative->setToolTip(tr_("Recommended when the archive contains exposures from sites with different sky brightness."));
  const QString relative_unit = tr_("mag relative to site sky");
  const QString absolute_unit = tr_("mag/arcsec²");
  broadband_offset = new ThresholdField(tr_("Broadband offset"), relative_unit,
                                        tr_("Added to the site's SQM value for broadband and RGB filters. Increasing "
                                            "it rejects more moonlit or twilight exposures."),
                                        -6.0, 6.0);
  narrowband_offset = new ThresholdField(tr_("Narrowband offset"), relative_unit,
                                         tr_("Added to the site's SQM value for emission-line filters. The positive "
                                             "default accounts for their much narrower passband."),
                                         -6.0, 6.0);
  broadband_threshold = new ThresholdField(tr_("Broadband threshold"), absolute_unit,
                                           tr_("One fixed limit for broadband and RGB exposures at every site. Use "
                                               "this only when site-specific sky brightness should be ignored."),
                                           10.0, 25.0);
  narrowband_threshold = new ThresholdField(tr_("Narrowband threshold"), absolute_unit,
                                            tr_("One fixed in-band limit for all emission-line filters and sites. "
                                                "Increasing it shortens the accepted TALIX window."),
                                            10.0, 25.0);
  relative_pair_ = thresholds_card->add(pair(broadband_offset, narrowband_offset, thresholds_card));
  absolute_pair_ = thresholds_card->add(pair(broadband_threshold, narrowband_threshold, thresholds_card));
  mode_note = thresholds_card->add(wrapped({}, "muted", thresholds_card));
  save_button = new QPushButton(tr_("Save thresholds"), thresholds_card);
  save_button->setProperty("component", "primary-action");
  thresholds_card->body->addWidget(save_button, 0, Qt::AlignRight);
  column->addWidget(thresholds_card);

  preview_header = new kit::SectionHeader(tr_("Effective values by site"), this,
                                          tr_("This preview includes a site's own override, which always takes "
                                              "priority."),
                                          QStringLiteral("subsection"));
  column->addWidget(preview_header);
  preview = new QLabel(this);
  preview->setTextFormat(Qt::RichText);
  preview->setWordWrap(true);
  preview->setMaximumWidth(CARD_MAX_WIDTH);
  column->addWidget(preview);
  column->addStretch(1);

  features_ = db::session_scope([](db::Session& session) { return db::features::load(session); });
  talix_switch->setChecked(features_.talix);
  // The ValueError is caught inside the unit of work, so an unreadable thresholds row costs only
  // the stored values and the sites are still read. An error of another type leaves the
  // constructor.
  db::session_scope([this](db::Session& session) {
    try {
      stored_ = corvane::settings::load(session);
    } catch (const ValueError& error) {
      // With the defaults in stored_, form_thresholds() takes the settings that have no widget
      // from the defaults as well, and a later save writes those too.
      stored_ = corvane::settings::DEFAULTS;
      read_error->setText(window::fill(
          tr_("The stored thresholds could not be read: {error}. The defaults are shown; saving replaces them."),
          {{QStringLiteral("error"), q(error.message())}}));
      read_error->show();
    }
    std::vector<db::ObservingSite> all = sites::all_sites(session);
    std::ranges::stable_sort(all, {}, &db::ObservingSite::name);
    for (const db::ObservingSite& site : all)
      sites_.push_back({site.name, sites::sky_brightness(site), site.threshold_broadband, site.threshold_narrowband});
  });
  // Must follow the reading of stored_ and sites_, since it ends in describe(), which uses both.
  // It precedes the connections below, so filling the form does not run their handlers.
  fill();

  connect(relative, &QCheckBox::toggled, this, [this] { apply_mode(); });
  for (ThresholdField* field : {broadband_offset, narrowband_offset, broadband_threshold, narrowband_threshold})
    connect(field->spin, &QDoubleSpinBox::valueChanged, this, [this] { describe(); });
  connect(save_button, &QPushButton::clicked, this, [this] { save_thresholds(); });
}

// Copies stored_ into the widgets with their signals blocked, then refreshes once through
// apply_mode(). Unblocked, a connected handler would rebuild the preview from a half-filled form,
// once per changed value.
void TalixSettings::fill() {
  const corvane::settings::AssessmentSettings& s = stored_;
  const QSignalBlocker quiet(relative);
  relative->setChecked(s.relative_thresholds());
  for (auto [field, value] : {std::pair{broadband_offset, s.relative_broadband()},
                              std::pair{narrowband_offset, s.relative_narrowband()},
                              std::pair{broadband_threshold, s.threshold_broadband()},
                              std::pair{narrowband_threshold, s.threshold_narrowband()}}) {
    const QSignalBlocker still(field->spin);
    field->spin->setValue(value);
  }
  apply_mode();
}

// Starts from the stored fields and overwrites only the five that have a widget, so the other
// settings survive a save. Both pairs are read whatever the mode, so the numbers of the hidden
// pair are saved too.
corvane::settings::AssessmentSettings TalixSettings::form_thresholds() const {
  corvane::settings::AssessmentFields fields = stored_.fields();
  fields.relative_thresholds = relative->isChecked();
  fields.relative_broadband = broadband_offset->spin->value();
  fields.relative_narrowband = narrowband_offset->spin->value();
  fields.threshold_broadband = broadband_threshold->spin->value();
  fields.threshold_narrowband = narrowband_threshold->spin->value();
  return corvane::settings::AssessmentSettings(fields);
}

// One pair is shown and the other hidden. Hiding does not touch the numbers, so switching the mode
// and back brings up what was typed before. The note and the preview depend on the mode as well,
// hence describe().
void TalixSettings::apply_mode() {
  const bool derived = relative->isChecked();
  relative_pair_->setVisible(derived);
  absolute_pair_->setVisible(!derived);
  describe();
}

// Works from the form and not from stored_, so unsaved edits show at once: stepping an offset from
// 0.00 to 0.05 rebuilds the whole table without touching the database.
void TalixSettings::describe() {
  mode_note->setText(
      relative->isChecked()
          ? window::fill(tr_("The offsets are added to each site's zenith brightness. Narrowband usually sits above "
                             "it because brightness inside a narrow passband is not the same quantity as visual SQM. "
                             "At SQM {sqm}, the defaults produce the calibrated absolute values."),
                         {{QStringLiteral("sqm"), fixed2(corvane::settings::RELATIVE_REFERENCE_SQM)}})
          : tr_("The same two limits now apply at every site. Site-specific overrides still take priority. Increase "
                "a limit to require a darker sky; decrease it to accept more exposures."));
  preview->setText(preview_text(sites_, form_thresholds()));
}

// The card with the switch is left out, so the switch stays reachable while the area is off.
// Hiding the thresholds card does not alter the visibility set on its children: the pair hidden by
// apply_mode() and a hidden read_error stay hidden when the card returns.
void TalixSettings::set_area_visible(bool on) {
  for (QWidget* part : std::initializer_list<QWidget*>{thresholds_header, thresholds_card, preview_header, preview})
    part->setVisible(on);
}

// The form is read before the session opens, and stored_ is assigned only once session_scope() has
// returned. If either step throws, stored_, the read error and the texts stay as they were. The
// settings returned by save() become the new base, but the spin boxes are not filled from them.
void TalixSettings::save_thresholds() {
  const corvane::settings::AssessmentSettings form = form_thresholds();
  stored_ = db::session_scope([&form](db::Session& session) { return corvane::settings::save(session, form); });
  read_error->hide();
  describe();
}

}  // namespace corvane::ui::settings
