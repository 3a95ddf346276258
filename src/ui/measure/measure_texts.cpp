/*
 * Turns counts, codes and figures from the measuring domain into translated text. Sentences are
 * looked up whole through tx, where Qt picks the plural form if a count is given, and fill then
 * puts the formatted values into the named placeholders. Reason codes and pedestal states are
 * compared with the domain's constants, and one that matches none falls back to the domain's own
 * string.
 */
#include "ui/measure/measure_texts.hpp"

#include <QCoreApplication>
#include <cmath>

#include "domain/assessment/quality.hpp"
#include "domain/calibration/pedestal.hpp"
#include "domain/calibration/sky_measurement.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::measure {
namespace {

using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("MeasureFrames", text); }
// The count selects the plural form and replaces %n; placeholders in braces are left for fill.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("MeasureFrames", text, nullptr, static_cast<int>(count));
}
QString number(double value, int decimals) { return QString::fromStdString(format_fixed(value, decimals)); }
// Takes a fraction, not a percentage. Ties go to the even digit before formatting: 0.125 with 0
// decimals becomes 12.5, then 12, and reads "12%".
QString percent(double fraction, int decimals) {
  return QString::fromStdString(format_fixed(round_half_even(fraction * 100.0, decimals), decimals)) +
         QStringLiteral("%");
}

}  // namespace

QString action_text() { return tx("Measure frames"); }

QString action_tooltip() {
  return tx("Reads the pixels of every catalogued frame that has no measurement yet, calibration frames first, "
            "and measures the sky of the lights. It changes no file and can be stopped at any time; what was "
            "measured stays.");
}

QString archive_pending_text(int64_t frames) {
  return tx("%n frames of the archive have no pixel measurement yet: no background score, no calibration check "
            "and no measured sky rest on them.",
            frames);
}

QString camera_pending_text(int64_t frames) {
  return tx("%n calibration frames of this camera have no pixel measurement yet, so this check cannot compare "
            "them.",
            frames);
}

QString project_pending_text(int64_t lights) {
  return tx("%n lights of this project have no pixel measurement yet, so they have no background score and no "
            "measured sky.",
            lights);
}

// Builds the line clause by clause and leaves out those that do not apply. With total 12, measured
// 10, two unmeasured entries, no sky and no stop it starts with "10 of 12 frames measured", gives
// the bytes read and ends with the clause for 2 frames.
QString outcome_text(const measure_frames::Outcome& outcome) {
  QString text = fill(tx("{measured} of %n frames measured · {bytes} read", outcome.total),
                      {{QStringLiteral("measured"), QString::number(outcome.measured)},
                       {QStringLiteral("bytes"), QString::fromStdString(quantities::format_bytes(outcome.bytes_read))}});
  if (!outcome.unmeasured.empty()) {
    text += tx(" · %n could not be measured (see the task's details)", static_cast<int64_t>(outcome.unmeasured.size()));
  }
  // Without a sky result the clause is dropped, which keeps "no sky result" apart from "0 lights
  // measured".
  if (outcome.sky) {
    text += fill(tx(" · measured sky for {lights} of %n lights", outcome.sky->frames),
                 {{QStringLiteral("lights"), QString::number(outcome.sky->frames_measured)}});
  }
  if (outcome.stopped) text += tx(" — stopped; the next run measures the rest");
  return text;
}

QString group_reason(const measure_frames::GroupNote& group) {
  namespace sm = sky_measurement;
  // Each known code has its own sentence and reads only the group's figures that this sentence
  // shows.
  const std::string& code = group.reason_code;
  if (code == sm::REASON_FEW_FRAMES) {
    // The verb follows the frames in a night, the noun all of the group's frames.
    return fill(tx("only %n of {frames} sit in a computed night", group.frames_in_night),
                {{QStringLiteral("frames"), QString::fromStdString(plurals::frames(group.frames))}});
  }
  if (code == sm::REASON_NO_PEDESTAL) {
    return tx("no darks, bias or dark flats for this camera at this gain, so the pedestal under the sky is unknown");
  }
  if (code == sm::REASON_NOT_DESCRIBED) return tx("filter not described");
  if (code == sm::REASON_LITTLE_MOON) {
    // One decimal, because the share is small in this case: 0.034 reads "3.4%", where whole
    // percent would say "3%".
    return fill(tx("the moon only accounts for {share} of this group's sky ({span} nL), which is too little to "
                   "calibrate against. Twilight will not stand in for it: it is an empirical term, not a standard"),
                {{QStringLiteral("share"), percent(group.moon_share, 1)},
                 {QStringLiteral("span"), number(round_half_even(group.moon_span_nl), 0)}});
  }
  if (code == sm::REASON_NO_CHANNEL_FIT) {
    // Whole percent is enough here: 0.624 reads "62%".
    return fill(tx("the moon accounts for {share} of the sky here, but its coefficient still comes out to worse than "
                   "20% - nothing in this group separates it from the twilight or from the airmass"),
                {{QStringLiteral("share"), percent(group.moon_share, 0)}});
  }
  return QString::fromStdString(group.reason);
}

QString caveat(bool broadband) {
  return broadband ? tx("includes airglow, zodiacal light and everything else in the field")
                   : tx("narrowband: the band is dominated by airglow lines, so this is not a V band brightness at all");
}

QString pedestal_state(const std::string& state) {
  if (state == pedestal::PEDESTAL_MEASURED) return tx("measured");
  if (state == pedestal::PEDESTAL_INTERPOLATED) return tx("interpolated");
  if (state == pedestal::PEDESTAL_EXTRAPOLATED) return tx("extrapolated");
  if (state == pedestal::PEDESTAL_SINGLE) return tx("single exposure");
  if (state == pedestal::PEDESTAL_NONE) return tx("none");
  return QString::fromStdString(state);
}

QString quality_summary(bool outlier, double background_z, const std::string& reference) {
  // The flag decides first; for a frame that is no outlier the score and the reference are not
  // looked at.
  if (!outlier) return tx("ordinary");
  // The sign only picks the word and the number is printed without it: -3.42 gives "3.4σ darker".
  // A score of exactly 0 would be worded as darker.
  const bool brighter = background_z > 0.0;
  // Any reference other than the residual one is worded as a comparison with the rest of the
  // night.
  const bool model = reference == quality::REFERENCE_RESIDUAL;
  // Four complete sentences instead of joined words, since a translation may need another word
  // order for each.
  const char* pattern = brighter ? (model ? "sky {score}σ brighter than the model expected"
                                          : "sky {score}σ brighter than the rest of its night")
                                 : (model ? "sky {score}σ darker than the model expected"
                                          : "sky {score}σ darker than the rest of its night");
  return fill(tx(pattern), {{QStringLiteral("score"), number(std::abs(background_z), 1)}});
}

QString magnitude(double value) { return number(value, 2); }

}  // namespace corvane::ui::measure
