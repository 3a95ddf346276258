/*
 * Builds a frame's photometric key, hashes and labels it, and carries sky measurements to and from
 * their stored JSON. `key_of` copies the frame's columns unjudged; the hash has to agree with the
 * key's defaulted equality, so it feeds in the same ten fields. `to_json` writes absent magnitudes
 * as null and `measured_lines` reads null back as absent, so the lines survive the round trip
 * apart from rounding. The functions share no state and need no order of calls.
 */
#include "domain/reference/photometric_key.hpp"

#include <functional>
#include <type_traits>

#include "util/text.hpp"

namespace corvane::photometric_key {

namespace {

// Folds one field into the running seed. The old seed enters through its shifts, so the order of
// the calls shapes the result, and an absent value still changes the seed through a fixed starting
// value.
template <class T>
void mix(size_t& seed, const std::optional<T>& value) {
  size_t h = 0x9e3779b9u;
  if (value) {
    // 0.0 and -0.0 compare equal, so they must hash alike.
    if constexpr (std::is_floating_point_v<T>) {
      h = *value == 0 ? size_t{1} : std::hash<T>{}(*value);
    } else {
      h = std::hash<T>{}(*value);
    }
  }
  seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// A stored null is not a number, so it comes back as absent, just like a missing member.
std::optional<double> number(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Absent becomes JSON null rather than 0, which would read as a real magnitude. Ties go to the
// even digit: 0.0625 gives 0.062 and 0.1875 gives 0.188.
Json rounded(const std::optional<double>& value) {
  if (!value) return nullptr;
  return round_half_even(*value, 3);
}

}  // namespace

PhotometricKey PhotometricKey::with_filter(std::optional<std::string> other) const {
  PhotometricKey key = *this;
  key.filter = std::move(other);
  return key;
}

// With only 300 s and gain 100 present this gives "? · 300 s · gain 100 · (no filter name)".
// Offset, temperature, focal length, binning and read mode are left out, so different keys can
// share a label; compare keys, not labels, to tell groups apart.
std::string PhotometricKey::label() const {
  std::vector<std::string> parts;
  parts.push_back(instrument && !instrument->empty() ? *instrument : "?");
  if (telescope && !telescope->empty()) parts.push_back(*telescope);
  if (exposure_seconds) parts.push_back(format_g(*exposure_seconds, 6) + " s");
  if (gain) parts.push_back("gain " + format_g(*gain, 6));
  parts.push_back(filter && !filter->empty() ? *filter : "(no filter name)");
  return join(parts, " · ");
}

// A field added to the key joins its equality by itself but has to be added here by hand; until
// then, keys differing only in it collide.
size_t PhotometricKeyHash::operator()(const PhotometricKey& key) const noexcept {
  size_t seed = 0;
  mix(seed, key.instrument);
  mix(seed, key.telescope);
  mix(seed, key.focal_length_mm);
  mix(seed, key.gain);
  mix(seed, key.offset);
  mix(seed, key.set_temp_c);
  mix(seed, key.binning);
  mix(seed, key.read_mode);
  mix(seed, key.filter);
  mix(seed, key.exposure_seconds);
  return seed;
}

PhotometricKey key_of(const db::Frame& frame) {
  return PhotometricKey{.instrument = frame.instrument,
                        .telescope = frame.telescope,
                        .focal_length_mm = frame.focal_length_mm,
                        .gain = frame.gain,
                        .offset = frame.offset,
                        .set_temp_c = frame.set_temp_c,
                        .binning = frame.binning_x,
                        .read_mode = frame.read_mode,
                        .filter = frame.filter,
                        .exposure_seconds = frame.exposure_seconds};
}

Json to_json(const SkyMeasured& record) {
  Json lines = Json::array();
  for (const auto& line : record.lines) {
    lines.push_back(Json{{"line", line.line},
                         {"channel", line.channel ? Json(*line.channel) : Json(nullptr)},
                         {"measured_mag", rounded(line.measured_mag)},
                         {"error_mag", rounded(line.error_mag)},
                         {"predicted_mag", rounded(line.predicted_mag)},
                         {"difference_mag", rounded(line.difference_mag)}});
  }
  return Json{{"computed_at", record.computed_at},
              {"group", record.group},
              {"pedestal", round_half_even(record.pedestal, 3)},
              {"pedestal_source", record.pedestal_source},
              {"lines", std::move(lines)}};
}

std::vector<MeasuredLine> measured_lines(const std::optional<Json>& stored) {
  std::vector<MeasuredLine> out;
  if (!stored || !stored->is_object()) return out;
  const auto lines = stored->find("lines");
  if (lines == stored->end() || !lines->is_array()) return out;
  for (const auto& entry : *lines) {
    if (!entry.is_object()) continue;
    auto line = text(entry, "line");
    // The name is the one required member: {"line": "Ha", "measured_mag": "21"} still yields a
    // line, with its magnitude absent because it is text.
    if (!line) continue;
    out.push_back(MeasuredLine{.line = std::move(*line),
                               .channel = text(entry, "channel"),
                               .measured_mag = number(entry, "measured_mag"),
                               .error_mag = number(entry, "error_mag"),
                               .predicted_mag = number(entry, "predicted_mag"),
                               .difference_mag = number(entry, "difference_mag")});
  }
  return out;
}

}  // namespace corvane::photometric_key
