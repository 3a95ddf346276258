/*
 * Turns a computed framing, its panels and nearby objects into the translated strings shown beside
 * the sky picture. The functions read their arguments and return text without storing anything,
 * and the translation is looked up on each call. fact_rows starts from a table of dashes and
 * overwrites what is known, taking the figure and its source from separate helpers that have to
 * agree on which case applies. notes_text walks the same framing and adds sentences for what the
 * figures alone would hide: conflicts, planned angles, spread and several fields. Missing figures
 * become a dash or an empty source rather than an error.
 */
#include "ui/field/field_texts.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

#include "domain/headers/sky_offsets.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/sexagesimal.hpp"
#include "ui/nights/object_types.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::field {

using window::fill;

namespace {

// Translations are found by this context together with the exact source string, so changing either
// one makes the text fall back to the untranslated source.
constexpr const char* CONTEXT = "TargetFieldPanel";
const QString DASH = QStringLiteral("-");
// Above this many arcminutes of pointing scatter the centre is a middle, not one framing.
constexpr double SCATTER_NOTE_ARCMIN = 5.0;

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
// Qt puts n in place of %n and picks the plural form from it, while placeholders in braces stay in
// the text for a later fill. The count is narrowed to int because translate takes no wider type.
QString counted(const char* source, int64_t n) {
  return QCoreApplication::translate(CONTEXT, source, nullptr, static_cast<int>(n));
}
QString q(const std::string& text) { return QString::fromStdString(text); }
QString g(double value) { return q(format_g(value, 6)); }
QString fixed(double value, int decimals) { return q(format_fixed(value, decimals)); }

// An angle shown with one decimal, taken around the circle so it never reads 360.0.
QString degrees_text(double degrees) {
  // Rounding has to come before the fold: 359.96 becomes 360.0 and then 0.0, whereas folding first
  // would leave 359.96 to be printed as 360.0. A negative angle is lifted by one turn, so -10
  // reads 350.0.
  double shown = std::fmod(round_half_even(degrees, 1), 360.0);
  if (shown < 0) shown += 360.0;
  return fixed(shown, 1);
}

// A code without a case here is shown as it stands, untranslated, so the conflict note still names
// something.
QString conflict_word(const std::string& what) {
  if (what == "pixel_size") return tx("pixel size");
  if (what == "sensor_width") return tx("sensor width");
  if (what == "sensor_height") return tx("sensor height");
  return q(what);
}

QString focal_value(const Framing& f) {
  // The product is shown only for a nonzero factor and a known native length that was not entered
  // by hand; other cases use the plain focal length. focal_source repeats this condition, and both
  // must change together or the source would describe a different figure.
  if (f.reducer && *f.reducer != 0 && f.native_focal_length.known() &&
      f.native_focal_length.source != std::string(field_figures::SOURCE_MANUAL)) {
    const double native = *f.native_focal_length.value;
    // The effective length is computed here from the native one and rounded to a tenth: native
    // 1000 with a factor of 0.8 gives 800. The stored focal_length is not consulted on this path.
    return fill(tx("{effective} mm   ({native} mm × {factor})"),
                {{QStringLiteral("effective"), g(round_half_even(native * *f.reducer, 1))},
                 {QStringLiteral("native"), g(native)},
                 {QStringLiteral("factor"), g(*f.reducer)}});
  }
  return f.focal_length.known() ? g(*f.focal_length.value) + QStringLiteral(" mm") : DASH;
}

QString focal_source(const Framing& f) {
  if (f.reducer && *f.reducer != 0 && f.native_focal_length.known() &&
      f.native_focal_length.source != std::string(field_figures::SOURCE_MANUAL)) {
    return fill(tx("{source} × setup"), {{QStringLiteral("source"), source_word(f.native_focal_length.source)}});
  }
  return f.focal_length.known() ? provenance(f.focal_length) : QString();
}

FactRow sensor_row(const Framing& f) {
  // fact_rows puts this whole row in place of its own, so the key and name here must equal the
  // ones it started with.
  FactRow row{QStringLiteral("sensor"), tx("Sensor"), DASH, {}};
  // One known side is not enough: the row keeps its dash and empty source unless both width and
  // height are there.
  if (!f.sensor_width.known() || !f.sensor_height.known()) return row;
  row.value = fill(tx("{width} × {height} px"), {{QStringLiteral("width"), fixed(*f.sensor_width.value, 0)},
                                                 {QStringLiteral("height"), fixed(*f.sensor_height.value, 0)}});
  if (f.binning.known() && *f.binning.value > 1) {
    const QString bin = fixed(*f.binning.value, 0);
    // The finished size text is itself filled into the longer phrase. Binning that is unknown or 1
    // leaves the size alone.
    row.value = fill(tx("{sensor}, binned {binning}×{binning}"),
                     {{QStringLiteral("sensor"), row.value}, {QStringLiteral("binning"), bin}});
  }
  // With a shared source the frame count, if one appears, is that of the width alone. With
  // different sources both words appear, width first and without counts.
  row.source = f.sensor_width.source == f.sensor_height.source
                   ? provenance(f.sensor_width)
                   : source_word(f.sensor_width.source) + QStringLiteral(" / ") + source_word(f.sensor_height.source);
  return row;
}

FactRow rotation_row(const Framing& f) {
  FactRow row{QStringLiteral("rotation"), tx("Position angle"), DASH, {}};
  const auto& r = f.rotation;
  if (!r.known()) return row;
  const QString angle = degrees_text(*r.value);
  // Planned angles and rotator readings are picked out first because their wording must qualify
  // the figure; what reaches the last branch is stated plainly as an angle east of north.
  if (r.planned()) {
    row.value = fill(tx("{angle}° planned east of north"), {{QStringLiteral("angle"), angle}});
    row.source = tx("FITS header · N.I.N.A. planned target (OBJCTROT)");
  } else if (r.rotator_only()) {
    row.value = fill(tx("{angle}° rotator reading"), {{QStringLiteral("angle"), angle}});
    row.source = tx("FITS header · rotator reading, not an angle on the sky");
  } else {
    row.value = fill(tx("{angle}° east of north"), {{QStringLiteral("angle"), angle}});
    // A hand-entered angle is recognised by its source before the keyword is looked at, so a
    // keyword cannot relabel it.
    if (r.source == std::string(field_figures::SOURCE_MANUAL)) {
      row.source = tx("by hand");
    } else if (r.keyword == std::string(sky_offsets::FROM_WCS)) {
      row.source = tx("FITS header · plate solve");
    } else if (r.keyword == std::string(sky_offsets::FROM_CROTA)) {
      row.source = tx("FITS header · CROTA2");
    } else {
      row.source = source_word(r.source);
    }
  }
  return row;
}

// A panel counts only while its own rotation is unknown; once that is known, its planned angle no
// longer matters here.
bool any_planned_panel(const Framing& f) {
  for (const FieldPanel& panel : f.panels)
    if (!panel.rotation_known && panel.planned_rotation_deg) return true;
  return false;
}

}  // namespace

QString ra_text(double ra_deg) { return q(sexagesimal::right_ascension(ra_deg)); }

QString dec_text(double dec_deg) {
  // The sign is chosen apart from the digits because the whole degrees cannot carry it: for -0.5
  // they are 0.
  return (sexagesimal::declination_south(dec_deg) ? QStringLiteral("\u2212") : QStringLiteral("+")) + q(sexagesimal::declination_size(dec_deg));
}

QString angle_text(double arcmin) {
  // The limit is tested on the rounded value so that the minutes cannot read 60.0: 59.96 rounds to
  // 60.0 and is shown as 1.00°, while 59.94 stays 59.9′.
  if (round_half_even(arcmin, 1) >= 60.0) return fixed(arcmin / 60.0, 2) + QStringLiteral("°");
  return fixed(arcmin, 1) + QStringLiteral("′");
}

QString source_word(const std::optional<std::string>& source) {
  // An absent source compares unequal to each constant and ends at the empty string, which
  // provenance and derived_source take as nothing to name.
  if (source == std::string(field_figures::SOURCE_HEADER)) return tx("FITS header");
  if (source == std::string(field_figures::SOURCE_SETUP)) return tx("setup");
  if (source == std::string(field_figures::SOURCE_MANUAL)) return tx("by hand");
  return {};
}

QString provenance(const Value& value) {
  const QString word = source_word(value.source);
  if (word.isEmpty()) return word;
  if (value.source == std::string(field_figures::SOURCE_HEADER) && value.of_frames > 0 && !value.unanimous()) {
    // The plural follows the total and not the agreeing frames: with 12 of 412, %n is 412 and
    // {frames} is filled in afterwards.
    return fill(counted("{source} · {frames} of %n lights", value.of_frames),
                {{QStringLiteral("source"), word}, {QStringLiteral("frames"), QString::number(value.frames)}});
  }
  return word;
}

QString derived_source(const Framing& framing) {
  QStringList words;
  // Duplicates are dropped by displayed word, in order of first appearance, and sources without a
  // word are skipped.
  for (const std::string& source : framing.sources()) {
    const QString word = source_word(source);
    if (!word.isEmpty() && !words.contains(word)) words.append(word);
  }
  if (words.isEmpty()) return {};
  return fill(tx("computed from {sources}"), {{QStringLiteral("sources"), words.join(QStringLiteral(", "))}});
}

// fact_rows addresses these by index, so a reordering must be carried over to its row blocks.
// sensor_row and rotation_row spell their keys out themselves.
const std::vector<QString> FACT_KEYS = {QStringLiteral("centre"), QStringLiteral("field"),  QStringLiteral("scale"),
                                        QStringLiteral("focal"),  QStringLiteral("pixel"),  QStringLiteral("sensor"),
                                        QStringLiteral("rotation")};

std::vector<FactRow> fact_rows(const std::optional<Framing>& framing) {
  std::vector<FactRow> rows = {
      {FACT_KEYS[0], tx("Field centre"), DASH, {}}, {FACT_KEYS[1], tx("Field size"), DASH, {}},
      {FACT_KEYS[2], tx("Pixel scale"), DASH, {}},  {FACT_KEYS[3], tx("Focal length"), DASH, {}},
      {FACT_KEYS[4], tx("Pixel size"), DASH, {}},   {FACT_KEYS[5], tx("Sensor"), DASH, {}},
      {FACT_KEYS[6], tx("Position angle"), DASH, {}}};
  if (!framing) return rows;
  const Framing& f = *framing;
  if (f.centre) {
    rows[0].value = ra_text(f.centre->ra_deg) + QStringLiteral("   ") + dec_text(f.centre->dec_deg);
    rows[0].source = fill(tx("FITS header · {frames}"), {{QStringLiteral("frames"), q(plurals::lights(f.centre->frames))}});
  }
  // has_field guards the dereferences of width, height and diagonal below.
  if (f.has_field()) {
    rows[1].value = fill(tx("{width} × {height}   (diagonal {diagonal})"),
                         {{QStringLiteral("width"), angle_text(*f.width_arcmin)},
                          {QStringLiteral("height"), angle_text(*f.height_arcmin)},
                          {QStringLiteral("diagonal"), angle_text(*f.diagonal_arcmin())}});
    rows[1].source = derived_source(f);
  }
  // The scale has its own test, so it can appear even when the field size stays a dash.
  if (f.pixel_scale_arcsec) {
    rows[2].value = fixed(*f.pixel_scale_arcsec, 2) + QStringLiteral(" ″/px");
    rows[2].source = derived_source(f);
  }
  rows[3].value = focal_value(f);
  rows[3].source = focal_source(f);
  if (f.pixel_size.known()) {
    rows[4].value = g(*f.pixel_size.value) + QStringLiteral(" µm");
    rows[4].source = provenance(f.pixel_size);
  }
  rows[5] = sensor_row(f);
  rows[6] = rotation_row(f);
  return rows;
}

QString notes_text(const Framing& f) {
  QStringList notes;
  // At most one setup note is added. A setup without a specification is mentioned only while some
  // figure is missing, since otherwise there is nothing for the user to enter.
  if (f.ambiguous_setup()) {
    QStringList names;
    for (const std::string& name : f.setup_names) names.append(q(name));
    notes.append(fill(tx("This project was shot with more than one setup ({names}), so no single sensor describes it "
                         "and none was used."),
                      {{QStringLiteral("names"), names.join(QStringLiteral(", "))}}));
  } else if (!f.setup) {
    notes.append(tx("No setup is assigned to these nights, so nothing but the header can contribute here."));
  } else if (!f.setup->specified() && !f.missing.empty()) {
    notes.append(fill(tx("The setup “{name}” has no sensor specification yet. Sensor width, sensor height and pixel "
                         "size are entered where the setup is edited."),
                      {{QStringLiteral("name"), q(f.setup->name)}}));
  }
  for (const auto& conflict : f.conflicts) {
    notes.append(fill(tx("The header and the setup disagree about the {what}: {header} against {setup}. The header "
                         "is used, because it describes the image that exists — a cropped readout looks exactly like "
                         "this, and so does a setup assigned to the wrong nights."),
                      {{QStringLiteral("what"), conflict_word(conflict.what)},
                       {QStringLiteral("header"), g(conflict.header)},
                       {QStringLiteral("setup"), g(conflict.setup)}}));
  }
  const auto& r = f.rotation;
  // The planned angle may belong to a panel only, so this note can appear even when the main
  // rotation is not a planned one.
  if (r.planned() || any_planned_panel(f)) {
    notes.append(tx("Dashed frames use N.I.N.A.'s planned target angle. The actual image may be rotated differently; "
                    "a plate solve or a stated position angle takes precedence."));
  }
  const QString spread = fixed(r.spread_deg.value_or(0.0), 0);
  // This case must precede the plain varies test, whose text speaks of the angles the camera was
  // at, which planned targets do not show.
  if (r.planned() && r.varies()) {
    notes.append(fill(tx("The planned target angles differ by {spread}°; the preview uses their middle."),
                      {{QStringLiteral("spread"), spread}}));
  } else if (r.varies()) {
    notes.append(fill(tx("The camera was not at one angle for the whole project: the frames differ by {spread}°, and "
                         "the figure above is their middle. The faint outlines in the picture are the two extremes."),
                      {{QStringLiteral("spread"), spread}}));
  } else if (r.rotator_only() && f.has_field()) {
    notes.append(tx("Only a rotator reading is recorded. It is the position of a motor and says nothing about where "
                    "north is, so the frame is drawn north up and objects near the corners are marked as depending on "
                    "the rotation."));
  } else if (!r.known() && f.has_field()) {
    // Both north-up notes require a field size, because without one there is no frame for them to
    // talk about.
    notes.append(tx("No position angle is recorded, so the frame is drawn north up and objects near the corners are "
                    "marked as depending on the rotation."));
  }
  if (f.several_fields()) {
    // Panels left out of the list still count: 40 listed and 3 omitted are announced as 43 fields.
    const int64_t count = static_cast<int64_t>(f.panels.size()) + f.panels_omitted;
    notes.append(counted("This project covers %n separate fields — listed on the right and numbered in the picture. "
                         "Everything above describes the field with the most frames, not the project as a whole.",
                         count));
  } else if (f.centre && f.centre->scatter_arcmin > SCATTER_NOTE_ARCMIN) {
    // Reached only for a single field, as the distance between separate fields would otherwise
    // pass for wandering. A scatter of exactly the limit adds no note.
    notes.append(fill(tx("The pointing wanders up to {scatter}′ across this project, so the centre above is a middle "
                         "rather than one framing."),
                      {{QStringLiteral("scatter"), fixed(f.centre->scatter_arcmin, 0)}}));
  }
  return notes.join(QLatin1Char(' '));
}

QString period_text(const FieldPanel& panel) {
  // Without a first night the cell is a dash even if a last one is set. A missing or equal last
  // night gives a single date instead of a range.
  if (!panel.first_night) return DASH;
  if (!panel.last_night || *panel.last_night == *panel.first_night) return q(*panel.first_night);
  return q(*panel.first_night) + QStringLiteral(" – ") + q(*panel.last_night);
}

QString panel_size_text(const FieldPanel& panel) {
  if (!panel.has_field()) return DASH;
  return angle_text(*panel.width_arcmin) + QStringLiteral(" × ") + angle_text(*panel.height_arcmin);
}

QString arcmin_text(double arcmin) { return fixed(arcmin, 0) + QStringLiteral("′"); }

QString object_type_text(const FieldObject& object) {
  const QString word = nights::type_name(q(object.type));
  return word.isEmpty() ? DASH : word;
}

QString object_size_text(const FieldObject& object) {
  // A size of zero is treated like an absent one.
  if (!object.size_arcmin || *object.size_arcmin == 0) return DASH;
  return g(*object.size_arcmin) + QStringLiteral("′");
}

// Only absence gives a dash here, because 0.0 is a valid magnitude.
QString magnitude_text(const FieldObject& object) { return object.mag ? fixed(*object.mag, 1) : DASH; }

}  // namespace corvane::ui::field
