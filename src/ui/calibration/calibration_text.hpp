#pragma once
// A calibration match worded in the interface language. A match carries an English `detail` for
// journals and logs; a page words the match from its reason code and arguments instead, through
// a table built per call so the translator installed at start applies. Context "CalibrationText"
// is named here rather than taken from a class, so extraction and lookup agree. No state.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "domain/calibration/matching.hpp"

namespace corvane::ui::calibration {

// One sentence on what was found for the match's kind, or why nothing was; a reason without a
// sentence of its own (the empty reason of an "ok" match among them) shows the English detail.
QString match_detail(const matching::Match& match);

// The tone of a count of matching frames of `kind` ("dark", "flat", "bias", "dark_flat"): "danger"
// for none, "warning" below the kind's recommended count, else "good": the meaning the match
// states "missing", "short" and "ok" have on the project's Analysis tab.
QString count_tone(std::string_view kind, int64_t frames);

// The translated names of sensor setting keys ("gain", "set_temp_c" …) in the order given,
// joined by ", "; a key without a name is left out.
QString _settings(const std::vector<std::string>& keys);

}  // namespace corvane::ui::calibration
