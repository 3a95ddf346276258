/*
 * Words the results of the calibration checks for display: what a series is, when it was taken and
 * why it is suspect. Small helpers format numbers, kinds and time stamps, and the public functions
 * build on one another, `series_details` on `series_text` and `taken_text`, `findings_text` on
 * `finding_text`. Sentences are translated with named placeholders and filled afterwards, so a
 * translation may reorder the values but must keep their names.
 */
#include "ui/calibration/calibration_checks_text.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "domain/calibration/matching.hpp"
#include "domain/text/plurals.hpp"
#include "util/text.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::calibration {
namespace {

namespace m = corvane::matching;
namespace ex = corvane::exclusions;
using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("CalibrationChecks", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString fixed(double value, int digits) { return q(format_fixed(value, digits)); }
// Both numbers get two decimals: 100.5 and 2.25 give "100.50 ± 2.25".
QString level_and_spread(double level, double spread) {
  return fixed(level, 2) + QStringLiteral(" \u00b1 ") + fixed(spread, 2);
}

// A kind not listed here shows as its stored name, untranslated.
QString kind_text(const std::string& kind) {
  if (kind == m::DARK) return tx("Darks");
  if (kind == m::BIAS) return tx("Bias");
  if (kind == m::DARK_FLAT) return tx("Dark flats");
  if (kind == m::FLAT) return tx("Flats");
  return q(kind);
}

// "2024-02-02T21:10:00+00:00" gives ("2024-02-02", "21:10").
std::pair<QString, QString> day_and_minute(const std::string& stamp) {
  // The size test matters because `substr` throws when it starts past the end: a bare date of 10
  // characters gives an empty minute instead. The offset at the end of the stamp is not read, yet
  // the texts say UTC, so stamps must already be in UTC.
  return {q(stamp.substr(0, 10)), stamp.size() > 11 ? q(stamp.substr(11, 5)) : QString()};
}

}  // namespace

// A missing instrument keeps its place as "?", while a missing gain or temperature drops its part.
// A dark series with none of the three reads "Darks · ? · " and then the exposure.
QString series_text(const ex::Series& series) {
  QStringList parts{kind_text(series.frame_type), series.instrument ? q(*series.instrument) : QStringLiteral("?"),
                    q(m::seconds_text(series.exposure_seconds))};
  if (series.gain) parts << fill(tx("gain {gain}"), {{QStringLiteral("gain"), q(m::number_text(*series.gain))}});
  if (series.set_temp_c) parts << q(m::celsius_text(*series.set_temp_c));
  return parts.join(QStringLiteral(" \u00b7 "));
}

// Empty when either end is unknown; `series_details` then leaves out the whole clause.
QString taken_text(const ex::Series& series) {
  if (!series.first_captured || !series.last_captured) return {};
  const auto [first_day, first_minute] = day_and_minute(*series.first_captured);
  const auto [last_day, last_minute] = day_and_minute(*series.last_captured);
  // On one day the date appears once, as in "2024-02-02 21:10 to 23:40 UTC". A series that crosses
  // midnight names both: "2024-02-02 21:10 to 2024-02-03 01:05 UTC".
  if (first_day == last_day) {
    return fill(tx("{day} {from} to {to} UTC"),
                {{QStringLiteral("day"), first_day}, {QStringLiteral("from"), first_minute},
                 {QStringLiteral("to"), last_minute}});
  }
  return fill(tx("{from} to {to} UTC"), {{QStringLiteral("from"), first_day + QLatin1Char(' ') + first_minute},
                                         {QStringLiteral("to"), last_day + QLatin1Char(' ') + last_minute}});
}

QString series_details(const ex::Series& series) {
  QString text = fill(tx("{label} \u2014 {level} ADU from {frames}"),
                      {{QStringLiteral("label"), series_text(series)},
                       {QStringLiteral("level"), level_and_spread(series.level, series.spread)},
                       {QStringLiteral("frames"), q(plurals::frames(series.frames))}});
  const QString taken = taken_text(series);
  // The comma belongs to the translated clause, so it disappears with it when no times are known.
  if (!taken.isEmpty()) text += fill(tx(", taken {taken}"), {{QStringLiteral("taken"), taken}});
  return text;
}

// Every test other than `FINDING_BRIGHTER` gets the scatter wording, so a new kind of finding
// needs a branch of its own before the last return.
QString finding_text(const ex::Finding& finding) {
  if (finding.test == ex::FINDING_BRIGHTER) {
    return fill(tx("brighter than its own {exposure} series ({level} against {other} ADU), and dark current cannot "
                   "be negative"),
                {{QStringLiteral("exposure"), q(m::seconds_text(finding.other_exposure_seconds))},
                 {QStringLiteral("level"), level_and_spread(finding.level, finding.spread)},
                 {QStringLiteral("other"), level_and_spread(finding.other_level, finding.other_spread)}});
  }
  // Both spreads are fractions of the level, shown as percentages with one and two decimals: 0.034
  // reads "3.4" and 0.0021 reads "0.21".
  return fill(tx("scatters {spread}% of its own level, against {typical}% across the rest of this sensor's "
                 "calibration - a dark is the most repeatable frame a camera takes, so something reached the "
                 "sensor"),
              {{QStringLiteral("spread"), fixed(finding.relative_spread * 100.0, 1)},
               {QStringLiteral("typical"), fixed(finding.typical_spread * 100.0, 2)}});
}

QString findings_text(const ex::Suspect& suspect, const QString& separator) {
  QStringList parts;
  // Findings are worded afresh, in the current language, only when there is one for each reason.
  // With two reasons and no findings, the stored reasons show as they are, so none is lost; with
  // neither, the text is empty.
  if (suspect.findings.size() == suspect.reasons.size()) {
    for (const ex::Finding& finding : suspect.findings) parts << finding_text(finding);
  } else {
    for (const std::string& reason : suspect.reasons) parts << q(reason);
  }
  return parts.join(separator);
}

}  // namespace corvane::ui::calibration
