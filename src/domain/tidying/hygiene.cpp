/*
 * Builds one flat list from several catalogue queries and sorts it at the end, so the order in
 * which the queries run only decides ties. The storage locations are read once up front, and their
 * names and mounts then serve every row. Most queries go through one shared row reader that fills
 * the common fields and leaves the rest to a callback; the duplicates come ready grouped from the
 * duplicate rule. Turning a row into a path on disk is a separate later step that reads the mount
 * afresh.
 */
#include "domain/tidying/hygiene.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>

#include "domain/assessment/quality_failures.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/tidying/duplicate_rule.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::hygiene {
namespace {

namespace fs = std::filesystem;

struct Location {
  std::string volume;
  std::optional<std::string> mount;
};

using Locations = std::unordered_map<int64_t, Location>;

// An empty label or volume identity counts like an absent one, so the stored volume text is never
// empty. The mount is kept as stored, which means it may still be an empty text and its users must
// test for that.
Locations read_locations(db::Session& session) {
  Locations out;
  session.each("SELECT id, label, volume_id, last_known_mount FROM storage_location", {}, [&out](const db::Row& row) {
    std::string volume = row.opt_text(1).value_or("");
    if (volume.empty()) volume = row.opt_text(2).value_or("");
    if (volume.empty()) volume = "?";
    out[row.integer(0)] = Location{.volume = std::move(volume), .mount = row.opt_text(3)};
  });
  return out;
}

// Gives "?" both for a row without a location id and for an id that has no location row, so a
// dangling reference still yields a finding.
std::string volume_of(const Locations& locations, const std::optional<int64_t>& id) {
  if (!id) return "?";
  const auto found = locations.find(*id);
  return found == locations.end() ? std::string("?") : found->second.volume;
}

// The stored evidence of a frame as texts; a value that is no list, or no JSON at all, is one
// entry as stored.
std::vector<std::string> evidence_texts(const std::optional<std::string>& stored) {
  // Nothing stored gives no entries, [] likewise, ["a", 3] gives two, and a bare "a" in JSON
  // quotes gives one entry without the quotes.
  std::vector<std::string> out;
  if (!stored || stored->empty()) return out;
  try {
    const Json value = Json::parse(*stored);
    if (!value.is_array()) {
      out.push_back(value.is_string() ? value.get<std::string>() : json_shown(value));
      return out;
    }
    for (const Json& entry : value) out.push_back(entry.is_string() ? entry.get<std::string>() : json_shown(entry));
  } catch (const std::exception&) {
    // Text that does not parse is kept whole, so the evidence is still shown.
    out.push_back(*stored);
  }
  return out;
}

// Strips both kinds of slash at both ends and leaves inner ones alone: "/a/b//" becomes "a/b", and
// a text of slashes only becomes empty.
std::string trimmed_slashes(std::string_view text) {
  while (!text.empty() && (text.front() == '/' || text.front() == '\\')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return std::string(text);
}

bool begins_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Where a dark or bias counts as filed: the pool at the top of every volume, and below the
// archive root on the one volume that holds it.
struct PoolTest {
  // Lower case and ending in "/", so the pool "calibration/" does not also match a sibling folder
  // such as "calibration2/".
  std::string prefix;
  // Set together with root_prefix, or not at all.
  std::optional<int64_t> root_location;
  std::string root_prefix;

  bool inside(const std::optional<int64_t>& location, const std::string& relative_path) const {
    // Compared as plain text, so "_" and "%" in a pool name match only themselves.
    const std::string lower = to_lower(relative_path);
    if (begins_with(lower, prefix)) return true;
    // The test for a set root_location must come first: without one, root_prefix is empty and
    // would match every path, and a row without a location would equal the absent id.
    return root_location && location == root_location && begins_with(lower, root_prefix);
  }
};

// Without an archive root, or when no known mount holds it, only the pool at the top of a volume
// counts. All mounts are compared because one volume may be mounted inside another, and the inner
// one is where the files really lie.
PoolTest pool_test(const Locations& locations, std::string_view pool_root,
                   const std::optional<std::string>& archive_root) {
  const std::string pool = to_lower(trimmed_slashes(pool_root));
  PoolTest test{.prefix = pool + "/", .root_location = std::nullopt, .root_prefix = {}};
  if (!archive_root || archive_root->empty()) return test;
  size_t longest = 0;
  for (const auto& [id, location] : locations) {
    if (!location.mount || location.mount->empty()) continue;
    if (!storage_paths::path_in_tree(*archive_root, *location.mount, std::nullopt)) continue;
    const std::string mount = storage_paths::canonical_relative_path(*location.mount);
    // The longest mount wins; equal lengths take the lower id, so the choice is stable.
    if (test.root_location && (mount.size() < longest || (mount.size() == longest && id > *test.root_location)))
      continue;
    const std::string root = storage_paths::canonical_relative_path(*archive_root);
    // With the mount "/mnt/a" and the root "/mnt/a/Archive", cutting off the mount leaves
    // "Archive", so the pool "Calibration" gives the prefix "archive/calibration/". A root that is
    // the mount itself leaves nothing, and the prefix is then the pool alone.
    std::string relative = root.size() > mount.size() ? root.substr(mount.size()) : std::string();
    relative = trimmed_slashes(relative);
    test.root_location = id;
    longest = mount.size();
    test.root_prefix = (relative.empty() ? std::string() : to_lower(relative) + "/") + pool + "/";
  }
  return test;
}

// Every statement passed here must select the location id, the path and the size as its first
// three columns, in that order; columns from index 3 on belong to `fill`. `fill` may change the
// finding, and the row is added only when it returns true.
void add_frames(db::Session& session, const Locations& locations, std::string_view sql, std::string_view kind,
                std::vector<Finding>& out,
                const std::function<bool(const db::Row& row, Finding& finding)>& fill, const db::Params& params = {}) {
  session.each(sql, params, [&](const db::Row& row) {
    Finding finding{.kind = std::string(kind),
                    .volume = volume_of(locations, row.opt_integer(0)),
                    .relative_path = row.opt_text(1).value_or(""),
                    .size_bytes = row.opt_integer(2),
                    .related_path = std::nullopt,
                    .copy_count = std::nullopt,
                    .evidence = {},
                    .opened = false,
                    .location_id = row.opt_integer(0),
                    .detail = std::nullopt};
    if (fill(row, finding)) out.push_back(std::move(finding));
  });
}

}  // namespace

std::vector<Finding> findings(db::Session& session, std::string_view pool_root,
                              const std::optional<std::string>& archive_root) {
  const Locations locations = read_locations(session);
  std::vector<Finding> out;

  for (const duplicate_rule::Group& group : duplicate_rule::groups(session)) {
    // Starts at 1 because the first copy gets no row of its own. A group of three copies gives two
    // findings, each with a copy_count of 3.
    for (size_t i = 1; i < group.copies.size(); ++i) {
      const duplicate_rule::Copy& copy = group.copies[i];
      out.push_back(Finding{.kind = std::string(KIND_DUPLICATE),
                            .volume = volume_of(locations, group.location_id),
                            .relative_path = copy.relative_path,
                            .size_bytes = copy.size_bytes,
                            .related_path = group.kept().relative_path,
                            .copy_count = static_cast<int64_t>(group.copies.size()),
                            .evidence = {},
                            .opened = false,
                            .location_id = group.location_id,
                            .detail = std::nullopt});
    }
  }

  // LIKE in SQLite ignores ASCII case by default, so "A.XISF" is found as well. A row with a
  // described_at counts as opened.
  add_frames(session, locations,
             "SELECT storage_location_id, relative_path, file_size_bytes, described_at FROM pipeline_artifact "
             "WHERE relative_path LIKE '%.xisf' ORDER BY relative_path",
             KIND_XISF, out, [](const db::Row& row, Finding& finding) {
               finding.opened = !row.is_null(3);
               return true;
             });

  add_frames(session, locations,
             "SELECT storage_location_id, relative_path, size_bytes, error FROM scan_error ORDER BY relative_path",
             KIND_UNREADABLE, out, [](const db::Row& row, Finding& finding) {
               finding.evidence = {row.opt_text(3).value_or("")};
               return true;
             });

  // Catalogued frames whose pixels could not be read: their headers read, so no scan lists them.
  if (const quality_failures::Failures damaged = quality_failures::current(session); !damaged.empty()) {
    // The ids travel as one JSON text that json_each unpacks, so their number does not run into
    // the limit on bound parameters. The fourth column is the frame id, which leads back to the
    // error recorded for that frame.
    add_frames(session, locations,
               "SELECT storage_location_id, relative_path, file_size_bytes, id FROM frame "
               "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY relative_path",
               KIND_UNREADABLE, out,
               [&damaged](const db::Row& row, Finding& finding) {
                 finding.evidence = {damaged.at(row.integer(3)).error};
                 finding.detail = std::string(DETAIL_PIXELS);
                 return true;
               },
               {quality_failures::ids_json(damaged)});
  }

  // The frame kinds in one pass over the frame rows: a row is long (its stored header), so each
  // further pass would cost as much as reading the whole table again. The final sort puts the
  // rows of each kind in path order.
  const PoolTest pool = pool_test(locations, pool_root, archive_root);
  // Builds a quoted list in the form 'a', 'b' that goes straight into the SQL text, so no type
  // name may contain a single quote.
  std::string pool_types;
  for (const std::string_view type : grouping::POOL_FRAME_TYPES)
    pool_types += (pool_types.empty() ? "'" : ", '") + std::string(type) + "'";
  // One frame can give up to three findings: edited, stray and missing. The first two are pushed
  // here as copies, and only the missing one goes out through the return value, as add_frames adds
  // a single finding per row.
  add_frames(session, locations,
             "SELECT storage_location_id, relative_path, file_size_bytes, processing_origin, processing_evidence, "
             "frame_type, availability_state, scanned_at, availability_evidence_at FROM frame "
             "WHERE processing_origin = 'edited' OR availability_state = 'missing' OR frame_type IN (" +
                 pool_types + ")",
             KIND_EDITED, out, [&](const db::Row& row, Finding& finding) {
               if (row.opt_text(3) == "edited") {
                 // Takes its kind from the KIND_EDITED passed to add_frames. Working on a copy
                 // keeps this evidence out of the findings that may follow for the same row.
                 Finding edited = finding;
                 edited.evidence = evidence_texts(row.opt_text(4));
                 out.push_back(std::move(edited));
               }
               const std::optional<std::string> type = row.opt_text(5);
               // The type is tested again because the WHERE clause also lets in frames of other
               // types that are edited or missing.
               if (grouping::is_pool_type(type) && !pool.inside(finding.location_id, finding.relative_path)) {
                 Finding stray = finding;
                 stray.kind = std::string(KIND_POOL_STRAY);
                 stray.evidence = {type.value_or("")};
                 out.push_back(std::move(stray));
               }
               if (row.opt_text(6) == "missing") {
                 finding.kind = std::string(KIND_MISSING);
                 // Two entries at fixed positions, the scan time and then the time of the
                 // availability evidence; an absent one stays as an empty text so the other keeps
                 // its place.
                 finding.evidence = {row.opt_text(7).value_or(""), row.opt_text(8).value_or("")};
                 return true;
               }
               return false;
             });

  // A scan root has no size, so NULL fills the third column and keeps the positions add_frames
  // relies on.
  add_frames(session, locations,
             "SELECT storage_location_id, relative_path, NULL, last_scanned_at, last_coverage_state FROM scan_root "
             "WHERE last_coverage_state IN ('incomplete', 'unreachable') ORDER BY relative_path",
             KIND_INCOMPLETE_SCAN, out, [](const db::Row& row, Finding& finding) {
               // Made canonical before the final sort, which compares this text.
               finding.relative_path = storage_paths::canonical_relative_path(finding.relative_path);
               if (auto scanned = row.opt_text(3); scanned && !scanned->empty()) finding.evidence = {*scanned};
               finding.detail = row.opt_text(4);
               return true;
             });

  // Shares its kind with the scan roots above but sets no detail, and its evidence is the error
  // text instead of a scan time.
  add_frames(session, locations,
             "SELECT storage_location_id, relative_path, NULL, error FROM scan_tree_error ORDER BY relative_path",
             KIND_INCOMPLETE_SCAN, out, [](const db::Row& row, Finding& finding) {
               finding.relative_path = storage_paths::canonical_relative_path(finding.relative_path);
               finding.evidence = {row.opt_text(3).value_or("")};
               return true;
             });

  // The position in KINDS; a kind that is not listed there would get the array's size and sort
  // last.
  const auto rank = [](const std::string& kind) {
    return std::find(KINDS.begin(), KINDS.end(), kind) - KINDS.begin();
  };
  // The stable sort keeps ties in collection order: a file listed both as a scan error and for its
  // pixels shows the scan error first. Comparing the bytes of UTF-8 text gives code-point order.
  std::stable_sort(out.begin(), out.end(), [&rank](const Finding& a, const Finding& b) {
    const auto ra = rank(a.kind);
    const auto rb = rank(b.kind);
    if (ra != rb) return ra < rb;
    if (const int c = a.volume.compare(b.volume); c != 0) return c < 0;
    return a.relative_path.compare(b.relative_path) < 0;
  });
  return out;
}

// The mount is read again here, so a finding made earlier resolves against the volume's present
// mount.
Resolved resolve_path(db::Session& session, const Finding& finding) {
  if (!finding.location_id) return Resolved{.path = std::nullopt, .reason = std::string(REASON_NO_VOLUME)};
  const auto row = session.query_one("SELECT last_known_mount FROM storage_location WHERE id = ?",
                                     {*finding.location_id});
  const std::optional<std::string> mount = row ? row->opt_text(0) : std::nullopt;
  if (!mount || mount->empty()) return Resolved{.path = std::nullopt, .reason = std::string(REASON_NOT_MOUNTED)};
  const std::optional<std::string> path = storage_paths::path_on_volume(*mount, finding.relative_path);
  std::error_code error;
  // Only the parent folder must exist, not the file, so a missing file still resolves as long as
  // its folder is there. The error code overload turns a failed look into "not a directory"
  // instead of an exception.
  if (!path || !fs::is_directory(fs::path(*path).parent_path(), error)) {
    return Resolved{.path = std::nullopt, .reason = std::string(REASON_FOLDER_GONE)};
  }
  return Resolved{.path = *path, .reason = std::nullopt};
}

// The byte total shares the map with the counts, so SUMMARY_BYTES must never equal a kind. An
// empty list gives 0 under every key.
std::map<std::string, int64_t> summarize(const std::vector<Finding>& rows) {
  std::map<std::string, int64_t> out;
  for (const std::string_view kind : KINDS) out[std::string(kind)] = 0;
  int64_t bytes = 0;
  for (const Finding& finding : rows) {
    ++out[finding.kind];
    bytes += finding.size_bytes.value_or(0);
  }
  out[std::string(SUMMARY_BYTES)] = bytes;
  return out;
}

// Splits at "/" only, as in canonical paths: "a/b.fits" gives "b.fits", a text without a slash
// comes back whole, and one that ends in a slash gives an empty name.
std::string file_name(std::string_view relative_path) {
  const size_t slash = relative_path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1));
}

}  // namespace corvane::hygiene
