/*
 * Chooses the sentence and colour tone that describe a calibration match. match_detail compares
 * the reason code with the known constants one after another and returns at the first hit, filling
 * named placeholders from the match's arguments. Sentences that quote one finding take it through
 * first_argument, and the one about differing dark settings hands its whole argument list to
 * _settings. count_tone stands apart and grades a bare frame count.
 */
#include "ui/calibration/calibration_text.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <string_view>
#include <utility>

#include "ui/window/fill.hpp"

namespace corvane::ui::calibration {
namespace {

namespace m = corvane::matching;

QString tx(const char* text) { return QCoreApplication::translate("CalibrationText", text); }

// An empty argument list gives an empty string, because front() on an empty vector is undefined;
// the sentence then simply has nothing in that place.
QString first_argument(const m::Match& match) {
  return match.reason_args.empty() ? QString() : QString::fromStdString(match.reason_args.front());
}

}  // namespace

QString _settings(const std::vector<std::string>& keys) {
  // Built per call: the names follow the language chosen at start.
  const std::pair<std::string_view, QString> names[] = {
      {"gain", tx("gain")},         {"offset", tx("offset")},   {"set_temp_c", tx("temperature")},
      {"exposure_seconds", tx("exposure")}, {"binning", tx("binning")}, {"read_mode", tx("readout mode")},
  };
  QStringList shown;
  // The outer loop runs over the keys, so the caller's order decides, not the table's: "binning",
  // "foo", "gain" gives the names for binning and gain, in that order.
  for (const std::string& key : keys) {
    for (const auto& [name_key, name] : names) {
      if (key == name_key) shown << name;
    }
  }
  return shown.join(QStringLiteral(", "));
}

QString match_detail(const m::Match& match) {
  const std::string& reason = match.reason;
  if (reason == m::REASON_SHORT) {
    return window::fill(tx("{frames} of {recommended} · {found}"),
                        {{QStringLiteral("frames"), QString::number(match.frames)},
                         {QStringLiteral("recommended"), QString::number(m::recommended(match.kind))},
                         {QStringLiteral("found"), first_argument(match)}});
  }
  if (reason == m::REASON_NO_DARKS_FOR_CAMERA) return tx("No darks for this camera.");
  if (reason == m::REASON_DARK_SETTINGS_DIFFER) {
    return window::fill(tx("Available darks differ in: {settings}."),
                        {{QStringLiteral("settings"), _settings(match.reason_args)}});
  }
  if (reason == m::REASON_DARK_EXPOSURE) {
    return window::fill(tx("No darks at this exposure; available: {lengths}"),
                        {{QStringLiteral("lengths"), first_argument(match)}});
  }
  if (reason == m::REASON_NO_BIAS) return tx("No bias frames for this camera and gain.");
  if (reason == m::REASON_FLAT_OTHER_NIGHTS) {
    return window::fill(tx("No flats from this night; flats exist from {nights}"),
                        {{QStringLiteral("nights"), first_argument(match)}});
  }
  if (reason == m::REASON_NO_FLAT_FOR_FILTER) return tx("No flats for this filter.");
  if (reason == m::REASON_NO_FLATS) return tx("No flats to calibrate, so no dark flats are needed.");
  if (reason == m::REASON_DARK_FLAT_EXPOSURE) {
    // Only the presence of an argument matters here; its text is never shown.
    QString text = tx("No dark flats at the exposure of the flats.");
    if (!match.reason_args.empty()) text += QLatin1Char(' ') + tx("A bias could stand in.");
    return text;
  }
  return QString::fromStdString(match.detail);
}

QString count_tone(std::string_view kind, int64_t frames) {
  // Tested before the recommended count, so zero and negative counts are "danger". Were the
  // recommendation 20, 19 frames would give "warning" and 20 "good".
  if (frames <= 0) return QStringLiteral("danger");
  if (frames < matching::recommended(kind)) return QStringLiteral("warning");
  return QStringLiteral("good");
}

}  // namespace corvane::ui::calibration
