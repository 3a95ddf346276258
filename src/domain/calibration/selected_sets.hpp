#pragma once
// The exact calibration files for selected raw lights: the file-level counterpart of the
// matcher. The lights are grouped as `requirements` groups them (without the project), the same
// four matchers judge every group and kind, and each set lists exactly the calibration frames
// its matcher counted, confirmed exclusions left out. Status and detail are the matcher's own;
// a "missing" or "not needed" set has no ids.
//
// Reads only, in the caller's session: the selected lights, the confirmed exclusions and the
// calibration frames with their nights, from which the pool is grouped in memory exactly as
// `matching::pool` groups and orders it. Ids are bound in chunks, so any number works.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::selected_sets {

// The calibration files of one kind for one selected group of lights.
struct SelectedSet {
  std::string kind;                        // "dark", "bias", "flat" or "dark_flat"
  std::string status;                      // the matcher's
  std::string detail;                      // the matcher's English detail
  std::vector<int64_t> frame_ids;          // ascending; empty when "missing" or "not needed"
  std::optional<std::string> instrument;   // the group's camera
  std::optional<std::string> filter;       // flats and dark flats only
  std::optional<std::string> night;        // flats and dark flats only
  std::optional<double> exposure_seconds;  // darks only

  bool missing() const;
  bool is_short() const;  // "short" is a C++ keyword
  bool operator==(const SelectedSet&) const = default;
};

// Four sets per group of the selected raw lights (dark, bias, flat, dark flat), the groups in
// the order their first light is read (ascending id). Other ids, and ids of no frame, are
// ignored; no ids read nothing.
std::vector<SelectedSet> selected_sets(db::Session& db, const std::vector<int64_t>& light_ids);

}  // namespace corvane::selected_sets
