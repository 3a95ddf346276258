#pragma once
// The provenance of a modelled night in words: which clock its times are shown in, and that its
// figures are a model estimate. Surfaces that show a modelled night draw clock times in
// `display_zone` and say so with `time_basis`. Texts are translated (context
// "ScientificProvenance") on every call, so the language installed at start applies. Any thread
// that may translate.

#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui::planning {

// The zone clock times are shown in: the named IANA zone when the time-zone database holds it,
// else UTC (an empty, unknown or malformed name is no error).
QTimeZone display_zone(const std::optional<std::string>& timezone);

// An instant as the 24-hour clock shows it in `zone`: "HH:mm", or "HH:mm:ss" with `seconds`.
QString clock_text(int64_t instant_ms, const QTimeZone& zone, bool seconds = false);

// A valid zone name unchanged; otherwise "UTC (site time zone missing or invalid)".
QString time_basis(const std::optional<std::string>& timezone);

// "Model estimate from site, target and filter data; no image pixels are measured here.
// Displayed times: {basis}." with the basis of `timezone`; without a valid zone one blank and
// the note that the model's night starts at mean solar noon follow.
QString model_notice(const std::optional<std::string>& timezone);

}  // namespace corvane::ui::planning
