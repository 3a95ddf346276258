#pragma once
// Filter descriptions: one `filter_definition` per filter name as frames carry it, spellings
// folded into logical filters by a shared display name, the bands a description is judged on,
// the filters the archive uses with their counts, and the filter a person states by hand for a
// set of capture blocks. Nothing is described without a person's decision: an undescribed
// filter yields no band at all.
//
// Operations take the caller's open session, write through it and never commit. An error
// passes to the caller; the override operations undo their own partial work first.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/frame_census.hpp"
#include "domain/sky/night.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::filters {

// The filter name of frames whose header names none, and how it is shown.
inline constexpr std::string_view NO_FILTER_NAME = "";
inline constexpr std::string_view NO_FILTER_LABEL = "(no filter name in the header)";

inline constexpr std::string_view UNASSIGNED = "unassigned";
// The kinds a person can describe a filter as, in the order the describing dialog offers them.
inline constexpr std::array<std::string_view, 5> KINDS{"broadband", "narrowband", "dual", "multi", "blocking"};
// Frame types a stated filter means something for; darks and bias keep theirs.
inline constexpr std::array<std::string_view, 3> FILTERED_FRAME_TYPES{"flat", "light", "dark_flat"};

using night::EvalFilter;
using night::LINE_ORDER;
using night::LINE_WAVELENGTHS;
using night::scattered_light_weight;
using night::V_WIDTH_NM;

// A name given to `create_filter` that is taken in some capitalisation. Its text is the
// cleaned name.
class FilterExists : public ValueError {
 public:
  explicit FilterExists(std::string name) : ValueError(name), name_(std::move(name)) {}
  std::string kind() const override { return "FilterExists"; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// What a person says a filter passes, as the describing dialog hands it over.
struct Description {
  std::string kind{UNASSIGNED};
  std::optional<Json> lines;  // list of {"line", "center_nm", "bandwidth_nm"} or absent
  std::optional<double> effective_width_nm;
  std::optional<std::string> display_name;
  std::optional<std::string> brand;
  std::optional<std::string> notes;
  bool operator==(const Description&) const = default;
};

// A filter name as the archive uses it.
struct FilterUsage {
  std::string raw_name;
  std::optional<int64_t> definition_id;
  std::string kind{UNASSIGNED};
  std::optional<std::string> display_name;
  std::optional<Json> lines;
  std::optional<double> effective_width_nm;
  int64_t frames = 0;  // frames of any type carrying the name
  int64_t lights = 0;  // science lights carrying it
  int64_t nights = 0;  // distinct capture blocks among those frames
  std::vector<std::string> raw_names;  // spellings folded into this logical filter (inventory)

  bool assigned() const { return kind != UNASSIGNED; }
  // `NO_FILTER_LABEL` for the nameless filter, else the raw name.
  std::string label() const;
  bool merged() const { return raw_names.size() > 1; }
  // One English line of what the filter passes ("broadband, 89 nm", "Ha 7 nm, OIII",
  // "blocking", "not assigned").
  std::string summary() const;
  bool operator==(const FilterUsage&) const = default;
};

// Where a capture block's filter comes from.
struct SessionFilterProvenance {
  int64_t session_id = 0;
  std::optional<std::string> header;     // the filter its headers name
  std::optional<std::string> effective;  // the override when there is one, else the header
  std::string source;                    // "manual" with an override, else "header"
  bool operator==(const SessionFilterProvenance&) const = default;
};

// The bands a description is judged on. Broadband and blocking: one "RGB" band of the width
// (89 nm when absent) if it is finite and positive. Narrowband, dual and multi: one band per
// line entry in line order (SII, Ha, OIII, Hb), or none at all when any entry names another
// line or lacks a finite positive bandwidth (numeric text is accepted). Anything else: none.
// No bandwidth is ever made up. Pure.
std::vector<EvalFilter> eval_bands(std::string_view kind, const std::optional<Json>& lines,
                                   std::optional<double> effective_width_nm);
// `eval_bands` of a definition; none without one.
std::vector<EvalFilter> bands_for_definition(const db::FilterDefinition* definition);
std::vector<EvalFilter> bands_for_definition(const std::optional<db::FilterDefinition>& definition);

// Every filter name of the archive's frames (the nameless one only when science lights carry
// it) with its counts and definition, then every described filter no frame uses. Undescribed
// first, then most lights, then by raw name.
std::vector<FilterUsage> filter_usage(db::Session& db);
// The same with the counts from a census (the definitions are read).
std::vector<FilterUsage> filter_usage(db::Session& db, const frame_census::FrameCensus& census);
// The logical filters: `filter_usage` folded by display name, counts summed, capture blocks
// counted once. Undescribed first, then most lights, then by display name or label.
std::vector<FilterUsage> filter_inventory(db::Session& db);
// The logical filters of `filter_inventory` in its order with their definitions and lights, but
// no frame or capture-block counts (both 0), for callers that need what the filters are.
std::vector<FilterUsage> filter_descriptions(db::Session& db);
// The same from a `filter_usage` list already read, for callers that show both.
std::vector<FilterUsage> filter_inventory(db::Session& db, std::vector<FilterUsage> spellings);
// The same with the capture blocks taken from the census the spellings were counted in.
std::vector<FilterUsage> filter_inventory(const frame_census::FrameCensus& census, std::vector<FilterUsage> spellings);
// Definitions nobody has described.
int64_t unassigned_count(db::Session& db);

// Describes the filter of `raw_name`, creating its definition when there is none. A definition
// in a group (a non-empty display name) describes the whole group: every member is
// overwritten, so a new display name renames the group and an empty one dissolves it.
// ValueError for a kind outside `KINDS` and "unassigned".
db::FilterDefinition save_definition(db::Session& db, const std::string& raw_name, const Description& description);
// Folds the source's spellings into the target's logical filter, which they take the
// description of. ValueError "source and target filter must exist" / "… must differ".
void merge_filters(db::Session& db, const std::string& source, const std::string& target);
// Adds a filter no header names, under the name with its white space tidied. ValueError "a
// filter needs a name" for an empty name; FilterExists when a definition or a frame already
// uses the name in any capitalisation.
db::FilterDefinition create_filter(db::Session& db, const std::string& name, const Description& description);

// States that the capture blocks were shot through `name`: their flats, lights and dark flats
// carry it, and what rested on their former filter is withdrawn first (hand verdicts are
// kept). All or nothing. Returns the number of those frames, changed or not. ValueError "a
// filter needs a name" for an empty name.
int64_t assign_to_sessions(db::Session& db, const std::vector<int64_t>& session_ids, const std::string& name);
// The capture blocks go by their headers again; same rules and result.
int64_t clear_override(db::Session& db, const std::vector<int64_t>& session_ids);

// Header, effective filter and its source per capture block, for the given blocks or all.
std::map<int64_t, SessionFilterProvenance> session_filter_provenance(
    db::Session& db, const std::optional<std::vector<int64_t>>& session_ids = std::nullopt);

// Runs of white space become one blank, none around; the form stored for a new name.
std::string clean_name(std::string_view name);

}  // namespace corvane::filters
