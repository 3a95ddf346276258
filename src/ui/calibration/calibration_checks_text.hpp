#pragma once
// A questionable calibration series of the Checks tab worded in the interface language: the
// domain keeps English reasons for the exclusion rows it stores; the tab words each finding from
// its figures instead. Context "CalibrationChecks". No state.

#include <QString>

#include "domain/calibration/exclusions.hpp"

namespace corvane::ui::calibration {

// "Darks · ZWO ASI533MC Pro · 60 s · gain 100 · -10 °C".
QString series_text(const exclusions::Series& series);
// "2024-02-02 21:10 to 23:40 UTC", or across days with both dates; empty without capture times.
QString taken_text(const exclusions::Series& series);
// The label, then its level: "… — 600.00 ± 3.00 ADU from 5 frames, taken …".
QString series_details(const exclusions::Series& series);
// One sentence per failed test.
QString finding_text(const exclusions::Finding& finding);
// Every finding of the suspect, joined by `separator`; its English reasons where it carries no
// figures.
QString findings_text(const exclusions::Suspect& suspect, const QString& separator);

}  // namespace corvane::ui::calibration
