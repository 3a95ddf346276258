#pragma once
// Archive counting rules and the archive-wide totals. Figures are computed from the stored
// frame facts on every call and never stored. Integration means the summed exposure of
// science lights; "usable" means `INCLUDED` (not ruled out), so an unassessed archive is
// usable in full. Capture figures leave out what `COUNTED` leaves out: material of projects
// that are hidden and taken out of the statistics, and of panels of such a mosaic.
//
// Every read runs in the caller's catalogue session, keeps no state and may be called from any
// thread that owns its session.

#include <cstdint>
#include <string_view>

#include "db/session.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"

namespace corvane::stats {

namespace detail {
query::Sql uncounted_project(std::string_view project);
query::Sql uncounted_project_ids();
query::Sql visible_project(std::string_view project);
query::Sql counted(std::string_view frame);
}  // namespace detail

// Conditions over `frame`.
inline constexpr query::Condition IS_LIGHT{"frame", &raw_data::raw_lights};
inline constexpr query::Condition ALL_LIGHTS{"frame", &raw_data::all_raw_lights};
inline constexpr query::Condition AUXILIARY_LIGHT{"frame", &raw_data::auxiliary_lights};
inline constexpr query::Condition INCLUDED = verdicts::KEPT;
// The frame belongs to no project, or to one whose id is not in `UNCOUNTED_PROJECT_IDS`.
inline constexpr query::Condition COUNTED{"frame", &detail::counted};

// Conditions over `project`.
// Hidden and taken out of the statistics.
inline constexpr query::Condition UNCOUNTED_PROJECT{"project", &detail::uncounted_project};
// Not hidden, and no panel of a hidden mosaic.
inline constexpr query::Condition VISIBLE_PROJECT{"project", &detail::visible_project};

// The ids of every `UNCOUNTED_PROJECT` and of every panel of a mosaic that is one.
inline constexpr query::Subquery UNCOUNTED_PROJECT_IDS{&detail::uncounted_project_ids};

// Aggregate building blocks over the rows a query joins. A conditional sum of
// `exposure_seconds` (a row without exposure adds nothing; no rows give 0.0) …
query::Sql seconds_where(const query::Sql& condition, std::string_view frame = "frame");
// … and a conditional count (no rows give 0).
query::Sql count_where(const query::Sql& condition);

// Frame roll-ups: the frames meeting `where` (a condition over the alias "f") folded into one row
// per group of the columns the counting conditions read, so a read over many frames tests its
// conditions once per group instead of once per frame; use them as a derived table and apply the
// named conditions to its alias. Each is grouped in the order of the roll-up index that covers
// it, so the catalogue walks that index once without sorting.
//
// Per project, frame type, purpose, processing origin and capture block (the project roll-up
// index): `project_id`, `frame_type`, `capture_purpose`, `processing_origin`, `session_id`,
// `frames`, `exposure_seconds` (summed), `usable_seconds` (summed over those `INCLUDED`),
// `file_size_bytes` (summed, 0 for none) and `instrument` (the smallest camera name).
query::Sql project_rollup(const query::Sql& where = query::Sql("1"));
// Per capture block, frame type, purpose and processing origin (the session roll-up index):
// `session_id`, `frame_type`, `capture_purpose`, `processing_origin`, `frames`,
// `exposure_seconds`, `usable_seconds`, `first_captured_at` and `last_captured_at`.
query::Sql block_rollup(const query::Sql& where = query::Sql("1"));
// Over roll-up rows aliased `rollup`: the summed `frames` of rows meeting `condition` (0 for no
// rows), and the summed `column` of those rows (0.0 for no rows).
query::Sql frames_where(const query::Sql& condition, std::string_view rollup);
query::Sql total_where(const query::Sql& condition, std::string_view rollup, std::string_view column);

// The headline totals of the status bar and the Overview page, over counted frames.
struct ArchiveTotals {
  int64_t frames = 0;                       // every counted frame, of any type
  int64_t lights = 0;                       // counted science lights
  double integration_seconds = 0.0;         // their exposure
  double usable_integration_seconds = 0.0;  // exposure of those `INCLUDED`
  int64_t total_bytes = 0;                  // summed size of every counted frame (null size: 0)
  bool operator==(const ArchiveTotals&) const = default;
};

// One aggregate read over the `COUNTED` frames.
ArchiveTotals archive_totals(db::Session& db);

// The orientation counts of the Overview page.
struct ArchiveScope {
  // Projects that are no mosaic panel and not `UNCOUNTED_PROJECT`: a mosaic counts once, as
  // its own row, and a hidden project that stays in the statistics counts.
  int64_t projects = 0;
  int64_t sessions = 0;  // distinct capture blocks holding a counted science light
  int64_t nights = 0;    // distinct night dates of such blocks
  bool operator==(const ArchiveScope&) const = default;
};

// Three counts in SQL; never builds project or block summaries.
ArchiveScope archive_scope(db::Session& db);

// The attention counts of the Overview page. Not filtered by the statistics flags: hidden
// material still needs its attention.
struct ArchiveTasks {
  int64_t unassigned_sessions = 0;   // distinct capture blocks holding a science light of no project
  int64_t unreviewed_lights = 0;     // science lights without any stored verdict detail (`UNJUDGED`)
  int64_t single_copy_projects = 0;  // projects whose science lights lie on fewer than two locations
  bool operator==(const ArchiveTasks&) const = default;
};

ArchiveTasks archive_tasks(db::Session& db);

}  // namespace corvane::stats
