#pragma once
// Frames whose pixels cannot be read. A damaged file (cut short, not FITS, without an image)
// fails every reading the same way until the file changes, so the "Measure frames" task keeps
// each such failure with the file's stamp as the catalogue keeps it (size and modification
// time), in the catalogue setting "unreadable_pixels". While a record matches its frame, the
// task does not read the file again, Data hygiene lists it and no count takes the frame as ready
// for stacking. A rescan that stores another size or time voids the record, and the next run
// reads the file again.
//
// Everything goes through the caller's session; `save` writes and never commits.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "db/session.hpp"

namespace corvane::quality_failures {

inline constexpr std::string_view SETTING = "unreadable_pixels";

struct Failure {
  int64_t frame_id = 0;
  // The frame's stamp when it failed, as the catalogue kept it.
  std::optional<int64_t> file_size_bytes;
  std::optional<std::string> file_mtime;
  std::string error;  // as recorded: "OSError: image larger than its file: '…'"
  std::string recorded_at;
  bool operator==(const Failure&) const = default;
};
using Failures = std::map<int64_t, Failure>;

// Whether a reading error says that the file itself is damaged (an OSError without a system
// error number, or a ValueError), rather than that it could not be reached, which is tried again.
bool is_damage(const std::exception& error);

// Every stored record, matching its frame or not; a setting of the wrong shape reads as none.
Failures stored(db::Session& db);
// The stored records that still match their frames; records of frames that are gone or whose
// stamp changed are left out. Reads no frame row while nothing is stored.
Failures current(db::Session& db);
// The frame ids of `current`.
std::set<int64_t> frame_ids(db::Session& db);
// The ids as a JSON list text, for "id IN (SELECT value FROM json_each(?))".
std::string ids_json(const Failures& failures);

// The record of `frame_id` failing with `error` now, stamped with the frame's stored size and
// time; none when the frame is gone.
std::optional<Failure> failure_of(db::Session& db, int64_t frame_id, std::string error);
// Replaces every stored record with `failures` (none left: the setting is removed).
void save(db::Session& db, const Failures& failures);

}  // namespace corvane::quality_failures
