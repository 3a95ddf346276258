#pragma once
// The texts of a project's field: coordinates and angles, where each figure came from, the
// fact rows and the notes beside them, and the rows of the fields and objects tables. Every
// figure names its source (the FITS header, the assigned setup, or a statement by hand); a
// figure none of them supplies reads "-". Texts in context "TargetFieldPanel". GUI thread (the
// translations are read when asked).

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "domain/projects/field_of_view.hpp"

namespace corvane::ui::field {

using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using field_of_view::Value;

// "12h 00m 00.0s".
QString ra_text(double ra_deg);
// "−05° 30′ 00.0″" with the minus sign U+2212, "+00° 00′ 00.0″" for 0.
QString dec_text(double dec_deg);
// From 60 arcminutes up (after rounding to the shown tenth) "1.00°", below "59.9′".
QString angle_text(double arcmin);

// "FITS header", "setup", "by hand", or empty for any other source.
QString source_word(const std::optional<std::string>& source);
// The source word of a figure; "FITS header · 12 of 412 lights" for a header figure on which
// not every light agreed.
QString provenance(const Value& value);
// "computed from FITS header, setup" over the framing's distinct input sources; empty for none.
QString derived_source(const Framing& framing);

// One fact row: its key, the row's name, the value ("-" when absent) and its source.
struct FactRow {
  QString key;
  QString name;
  QString value;
  QString source;
  bool operator==(const FactRow&) const = default;
};
// The keys in row order: centre, field, scale, focal, pixel, sensor, rotation.
extern const std::vector<QString> FACT_KEYS;
// The seven rows of a framing; of no framing every value "-" and every source empty.
std::vector<FactRow> fact_rows(const std::optional<Framing>& framing);
// The notes beside the facts, joined by single blanks; empty when there is nothing to say.
QString notes_text(const Framing& framing);

// Cells of the fields table.
QString period_text(const FieldPanel& panel);
QString panel_size_text(const FieldPanel& panel);
// "12′": a distance in whole arcminutes.
QString arcmin_text(double arcmin);
// Cells of the objects table.
QString object_type_text(const FieldObject& object);
QString object_size_text(const FieldObject& object);
QString magnitude_text(const FieldObject& object);

}  // namespace corvane::ui::field
