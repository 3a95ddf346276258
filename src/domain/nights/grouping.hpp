#pragma once
// Observing nights and capture blocks: how a capture time becomes a night, how the focal lengths
// of a batch are banded, how darks are told from dark flats, and how the frames of one scan are
// cut into session groups and attached to `session`, `project` and `object_alias` rows.
//
// The pure operations hold no state and may run on any thread. `attach` runs in the scan's open
// catalogue session, flushes and never commits; catalogue errors propagate to the caller.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/archive/query.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/reference/filters.hpp"

namespace corvane::grouping {

// The night of a moment is the date of its local time minus these hours (noon to noon).
inline constexpr int NIGHT_ROLLOVER_HOURS = 12;
// Two focal lengths are one optical train when the larger is at most 1.02 times the smaller.
inline constexpr double FOCAL_LENGTH_TOLERANCE = 0.02;

// A stated filter applies to these; the filter separates their capture blocks.
using filters::FILTERED_FRAME_TYPES;
// These take the project of their night's lights and never create or name one.
inline constexpr std::array<std::string_view, 2> SESSION_BOUND_FRAME_TYPES{"flat", "dark_flat"};
// The shared calibration pool: never carries a project; the filter is not part of its key.
inline constexpr std::array<std::string_view, 2> POOL_FRAME_TYPES{"dark", "bias"};

bool is_filtered_type(const std::optional<std::string>& frame_type);
bool is_session_bound_type(const std::optional<std::string>& frame_type);
bool is_pool_type(const std::optional<std::string>& frame_type);

// The fields of a frame metadata record that grouping reads, and the id of the frame row the
// scan wrote for it (0 until written). Every field may be empty.
struct FrameRecord {
  int64_t frame_id = 0;
  std::optional<std::string> object;  // raw OBJECT text, compared exactly
  std::optional<std::string> captured_at;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<double> site_elev_m;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> frame_type;
  std::optional<std::string> filter;
  std::optional<double> exposure_seconds;
  bool operator==(const FrameRecord&) const = default;
};

FrameRecord frame_record(const fits_reader::FrameMetadata& metadata, int64_t frame_id = 0);

// ---- Nights --------------------------------------------------------------------------------

// The observing night "YYYY-MM-DD" of an ISO-8601 capture time (no offset means UTC): the night
// whose model window contains the moment, i.e. the date of local time minus 12 hours, local
// time being the wall clock of a known zone, else mean solar time from the longitude, else UTC.
// Empty for an empty or unparseable time; an unknown zone or a longitude that is not finite
// counts as none.
std::optional<std::string> observing_night(std::string_view captured_at,
                                           std::optional<double> longitude = std::nullopt,
                                           std::string_view zone = {});

// ---- Focal lengths -------------------------------------------------------------------------

// Finite and above 0; nothing else ever joins a band.
bool usable_focal_length(std::optional<double> focal_length_mm);
// True when both are positive and the larger is at most 1.02 times the smaller.
bool within_focal_tolerance(double a, double b);
// One focal length for comparing blocks: two empty values are the same, empty and known differ,
// values of 0 or below (or not finite) match only an identical value, else the tolerance.
bool same_focal_length(std::optional<double> a, std::optional<double> b);

// Every usable focal length given, mapped to the representative of its band.
using FocalBands = std::map<double, double>;
// One focal length per frame (repeats count).
FocalBands focal_length_bands(std::span<const std::optional<double>> values);
// Focal length → frame count (counts of 0 or less are ignored).
FocalBands focal_length_bands(const std::map<double, int64_t>& counts);
FocalBands frame_focal_bands(std::span<const FrameRecord> records);

// The focal length a frame is compared by: an unusable value as it stands; with bands the
// representative of its band (its own value when the bands do not hold it); else its own value.
std::optional<double> banded_focal_length(const FrameRecord& record, const FocalBands* bands = nullptr);

struct RigSignature {
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  bool operator==(const RigSignature&) const = default;
};
RigSignature setup_signature(const FrameRecord& record, const FocalBands* bands = nullptr);

// ---- Blocks --------------------------------------------------------------------------------

// The filter that separates capture blocks: empty for every type but "flat", "light" and
// "dark_flat"; otherwise the header filter without surrounding blanks, empty when none remains.
std::optional<std::string> session_filter(const FrameRecord& record);

// Turns darks into dark flats where their exposure (to 4 decimals) matches a flat of the same
// night and rig in the batch and no light of that night and rig. Returns the number changed.
int64_t reclassify_dark_flats(std::span<FrameRecord> records);
// The same on the scan's metadata records, changing their `frame_type` in place.
int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records);

// One distinct session key of a batch: (object, night, rig with banded focal length, filter).
// Position fields come from the group's first record.
struct SessionGroup {
  std::optional<std::string> object;
  std::optional<std::string> night;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> filter_name;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<double> site_elev_m;
  std::vector<FrameRecord> frames;  // input order
  bool operator==(const SessionGroup&) const = default;
};

// Groups in the order their keys first appear; bands are computed once over the whole batch.
// Empty and absent texts are one value; unusable focal lengths are compared exactly.
std::vector<SessionGroup> group_into_sessions(std::span<const FrameRecord> records);

// ---- Attachment ----------------------------------------------------------------------------

// How a stored block's key text is compared: an empty value matches only an empty column,
// whether it holds NULL or empty text. The column name comes from the program's own code.
query::Sql key_text_equals(std::string_view column, const std::optional<std::string>& value);
// The project part of a key: equal id, or NULL for none.
query::Sql key_project_equals(std::string_view column, std::optional<int64_t> project_id);

// What attaching a scan batch created, for the scan's result.
struct AttachResult {
  int64_t sessions_created = 0;
  int64_t projects_created = 0;
  bool operator==(const AttachResult&) const = default;
};

// Files the groups of one scan batch (frame rows already written, `frame_id` set) under
// existing or new `session`, `project` and `object_alias` rows: a group with a target and a
// frame that is not a flat or dark flat finds its project through the raw OBJECT's alias, else
// the project of its normalised name, else a new one; the session is found by key (focal length
// within 2 %, nearest, then lowest id), else through the merge redirect, else created, and given
// a matching setup while it has none; a created block takes an id above every live block and
// every block a merge took away, so a freed id never goes to a new block. Frames then get their session, their project (none for
// darks and bias; flats take their night's one project of lights) and a stated filter. One
// alias and one session lookup per group; frames are updated in bulk by id.
AttachResult attach(db::Session& db, const std::vector<SessionGroup>& groups);

}  // namespace corvane::grouping
