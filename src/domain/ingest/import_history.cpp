/*
 * Reads the catalogue database into plain values for listing scan history, browsing items and
 * folders, showing the details of one record, and checking which catalogued files are still on
 * disk. Each stored path is put in canonical form as its row is read, and the name, parent folder
 * and absolute path are worked out from that form. The availability check builds on the full
 * snapshot: it picks items by scan root or by folder of a location, joins each path to its
 * location's last known mount and asks the file system. The functions here keep no state between
 * calls and issue only SELECT statements through the caller's session.
 */
#include "domain/ingest/import_history.hpp"

#include <filesystem>
#include <map>
#include <system_error>

#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::import_history {
namespace {

// These two values tell apart records from two tables whose ids are independent. They go into
// every CatalogItem and from there into the availability entries and their missing keys.
constexpr const char* FRAME = "frame";
constexpr const char* ARTIFACT = "artifact";

// The helpers that split a path look for '/' alone, so every stored path goes through here before
// its name or parent folder is taken.
std::string canonical(const std::string& stored) { return storage_paths::canonical_relative_path(stored); }

// "m31/lights/a.fit" gives "a.fit"; a path without a slash is returned whole.
std::string last_segment(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty stored file name counts the same as a missing one, so a row is still shown under the
// last part of its path.
std::string name_or_last(const std::optional<std::string>& file_name, const std::string& path) {
  return file_name && !file_name->empty() ? *file_name : last_segment(path);
}

// An empty mount stands for a location whose mount is unknown (the readers below turn NULL into
// ""). Returning none here keeps a relative path from being resolved against the process's working
// directory.
std::optional<std::string> joined(const std::string& mount, const std::string& relative_path) {
  if (mount.empty()) return std::nullopt;
  return storage_paths::path_on_volume(mount, relative_path);
}

// The error_code overload reports a failed status query instead of throwing, so one unreadable
// folder or vanished disk makes a file count as absent and does not end the whole check. Links are
// followed: a link to a regular file passes, a dangling one or a directory does not.
bool is_regular_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
}

}  // namespace

std::optional<std::string> CatalogLocation::path_for(const std::string& relative_path) const {
  return joined(mount, relative_path);
}

// "m31/lights/a.fit" gives "m31/lights", and "a.fit" gives the empty string, which stands for the
// top of the location. The folder totals in catalog_snapshot start from this value and rely on
// that meaning of empty.
std::string CatalogItem::parent_path() const {
  const size_t slash = relative_path.rfind('/');
  return slash == std::string::npos ? std::string() : relative_path.substr(0, slash);
}

// A row of the frame table also counts as output once it has a processing origin, even an empty
// one, so kind alone does not separate raw frames from results.
bool CatalogItem::is_processing_output() const { return kind == ARTIFACT || processing_origin.has_value(); }

// The frame type is compared exactly, case included, and an unset type compares unequal, so such a
// frame is neither light nor calibration.
bool CatalogItem::is_light() const { return !is_processing_output() && kind == FRAME && frame_type == "light"; }

// Output is ruled out first, so a "master" frame with a processing origin is not reported as
// calibration although its type is in the list.
bool CatalogItem::is_calibration() const {
  if (is_processing_output() || kind != FRAME || !frame_type) return false;
  for (const char* type : {"bias", "dark", "flat", "master", "dark_flat"}) {
    if (*frame_type == type) return true;
  }
  return false;
}

std::optional<std::string> CatalogFrameDetail::absolute_path() const { return joined(storage_mount, relative_path); }

std::optional<std::string> CatalogArtifactDetail::absolute_path() const {
  return joined(storage_mount, relative_path);
}

// Counted afresh from the entries on each call, and missing() is derived from it, so the two
// always add up to the number of entries.
int64_t AvailabilityResult::available() const {
  int64_t n = 0;
  for (const auto& entry : entries) n += entry.available ? 1 : 0;
  return n;
}

int64_t AvailabilityResult::missing() const { return static_cast<int64_t>(entries.size()) - available(); }

// The kind is part of the key because frame 7 and artifact 7 can both exist; the id alone would
// merge them.
std::set<std::pair<std::string, int64_t>> AvailabilityResult::missing_keys() const {
  std::set<std::pair<std::string, int64_t>> keys;
  for (const auto& entry : entries) {
    if (!entry.available) keys.emplace(entry.kind, entry.record_id);
  }
  return keys;
}

// Text for people, not for opening files: without a mount it falls back to the label, so label
// "Disk A" and path "m31/a.fit" give "Disk A: m31/a.fit". Code that needs a usable path goes
// through joined, which returns none in that case.
std::string display_path(const std::optional<std::string>& mount, const std::string& label,
                         const std::string& relative_path) {
  if (mount && !mount->empty()) return native_paths::join(*mount, relative_path, platform::current_system());
  return label + ": " + relative_path;
}

// Frames and artifacts are counted in two grouped queries and matched to the roots in memory.
// Joining both tables to scan_root in one query would multiply the counts: 3 frames and 2
// artifacts would give 6 rows for the root.
std::vector<ScanRootSummary> summaries(db::Session& db) {
  std::map<int64_t, int64_t> frames, artifacts;
  for (const auto& row :
       db.query("SELECT scan_root_id, COUNT(*) FROM frame WHERE scan_root_id IS NOT NULL GROUP BY scan_root_id")) {
    frames[row.integer(0)] = row.integer(1);
  }
  for (const auto& row : db.query("SELECT scan_root_id, COUNT(*) FROM pipeline_artifact "
                                  "WHERE scan_root_id IS NOT NULL GROUP BY scan_root_id")) {
    artifacts[row.integer(0)] = row.integer(1);
  }
  std::vector<ScanRootSummary> out;
  // The newest scan comes first, and the id settles equal times so that the order stays stable
  // between calls.
  for (const auto& row : db.query("SELECT r.id, r.storage_location_id, r.relative_path, l.last_known_mount, l.label, "
                                  "r.first_scanned_at, r.last_scanned_at, r.scan_count, r.files_seen, "
                                  "r.unreadable_files FROM scan_root AS r "
                                  "JOIN storage_location AS l ON l.id = r.storage_location_id "
                                  "ORDER BY r.last_scanned_at DESC, r.id DESC")) {
    const int64_t id = row.integer(0);
    const std::string relative = canonical(row.text(2));
    // A root with no rows has no entry in the count maps; operator[] then adds one with zero,
    // which is the count wanted.
    out.push_back({.root_id = id,
                   .location_id = row.integer(1),
                   .relative_path = relative,
                   .path = display_path(row.opt_text(3), row.text(4), relative),
                   .volume = row.text(4),
                   .first_scanned_at = row.text(5),
                   .last_scanned_at = row.text(6),
                   .scan_count = row.integer(7),
                   .frames = frames[id],
                   .artifacts = artifacts[id],
                   .files_seen = row.integer(8),
                   .unreadable_files = row.integer(9)});
  }
  return out;
}

ScanCoverage coverage(db::Session& db) {
  ScanCoverage out;
  out.roots = std::get<int64_t>(db.scalar("SELECT COUNT(*) FROM scan_root").value_or(int64_t{0}));
  // The times are compared as text, so the maximum is the latest scan only while all stored times
  // share one format that sorts chronologically.
  if (const auto newest = db.scalar("SELECT MAX(last_scanned_at) FROM scan_root")) {
    out.last_scanned_at = std::get<std::string>(*newest);
  }
  return out;
}

// Loads every location, frame and artifact into memory, then derives the folder totals from the
// items without another query. The cost grows with the whole catalogue, also for callers that need
// a small part of it, such as check_availability.
CatalogSnapshot catalog_snapshot(db::Session& db) {
  CatalogSnapshot out;
  for (const auto& row : db.query("SELECT id, label, volume_id, last_known_mount, last_seen_at "
                                  "FROM storage_location ORDER BY label, id")) {
    out.locations.push_back({.location_id = row.integer(0),
                             .label = row.text(1),
                             .volume_id = row.text(2),
                             .mount = row.opt_text(3).value_or(""),
                             .last_seen_at = row.opt_text(4)});
  }

  // Only the columns the rows show: never the header or the evidence lists.
  db.each("SELECT f.id, f.storage_location_id, f.scan_root_id, COALESCE(f.project_id, s.project_id), f.session_id, "
          "f.relative_path, f.file_name, f.frame_type, p.name, s.session_date, f.filter, f.exposure_seconds, "
          "f.file_size_bytes, f.scanned_at, f.processing_origin FROM frame AS f "
          "LEFT JOIN session AS s ON s.id = f.session_id "
          "LEFT JOIN project AS p ON p.id = COALESCE(f.project_id, s.project_id) ORDER BY f.id",
          {}, [&](const db::Row& row) {
            // The folder totals below group by this text, so two spellings of one folder would
            // otherwise split its totals.
            const std::string path = canonical(row.text(5));
            // The type is kept as stored for is_light and is_calibration, while the shown detail
            // replaces a missing or empty type with "Frame".
            const auto frame_type = row.opt_text(7);
            out.items.push_back({.record_id = row.integer(0),
                                 .location_id = row.integer(1),
                                 .scan_root_id = row.opt_integer(2),
                                 .project_id = row.opt_integer(3),
                                 .session_id = row.opt_integer(4),
                                 .relative_path = path,
                                 .name = name_or_last(row.opt_text(6), path),
                                 .kind = FRAME,
                                 .detail = frame_type && !frame_type->empty() ? *frame_type : "Frame",
                                 .project = row.opt_text(8).value_or(""),
                                 .session = row.opt_text(9).value_or(""),
                                 .filter_name = row.opt_text(10).value_or(""),
                                 .exposure_seconds = row.opt_real(11),
                                 .size_bytes = row.opt_integer(12).value_or(0),
                                 .scanned_at = row.opt_text(13),
                                 .frame_type = frame_type,
                                 .processing_origin = row.opt_text(14)});
          });
  db.each("SELECT a.id, a.storage_location_id, a.scan_root_id, a.project_id, a.relative_path, a.file_name, "
          "a.pipeline_stage, a.kind, p.name, a.file_size_bytes, a.scanned_at FROM pipeline_artifact AS a "
          "LEFT JOIN project AS p ON p.id = a.project_id ORDER BY a.id",
          {}, [&](const db::Row& row) {
            const std::string path = canonical(row.text(4));
            // The first non-empty value wins: pipeline stage, then the artifact's own kind, then a
            // fixed text. The table's kind column ends up only in this detail; the item's kind
            // field is always ARTIFACT.
            std::string detail = row.opt_text(6).value_or("");
            if (detail.empty()) detail = row.opt_text(7).value_or("");
            if (detail.empty()) detail = "Processing output";
            out.items.push_back({.record_id = row.integer(0),
                                 .location_id = row.integer(1),
                                 .scan_root_id = row.opt_integer(2),
                                 .project_id = row.opt_integer(3),
                                 .relative_path = path,
                                 .name = name_or_last(row.opt_text(5), path),
                                 .kind = ARTIFACT,
                                 .detail = detail,
                                 .project = row.opt_text(8).value_or(""),
                                 .size_bytes = row.opt_integer(9).value_or(0),
                                 .scanned_at = row.opt_text(10)});
          });

  // Ordered by location and then by path text, so a folder always comes before the folders inside
  // it: "" before "m31" before "m31/lights". The location is part of the key because two volumes
  // may hold the same relative folder.
  std::map<std::pair<int64_t, std::string>, CatalogFolder> folders;
  for (const CatalogItem& item : out.items) {
    std::string folder = item.parent_path();
    // Adds the item to its folder and to each folder above it. A 10-byte "m31/lights/a.fit" adds
    // one item and 10 bytes to "m31/lights", to "m31" and to "", so the "" entry holds the totals
    // of the whole location.
    while (true) {
      CatalogFolder& total = folders[{item.location_id, folder}];
      total.location_id = item.location_id;
      total.relative_path = folder;
      total.item_count += 1;
      total.size_bytes += item.size_bytes;
      // Keeps the latest scan time below the folder, compared as text. An item without a time
      // leaves the value alone, and a folder stays without one if none of its items has it.
      if (item.scanned_at && (!total.scanned_at || *item.scanned_at > *total.scanned_at)) {
        total.scanned_at = item.scanned_at;
      }
      // Tested after the adding, so the top of the location is counted too before the walk ends;
      // testing it first would lose files that lie directly at the top.
      if (folder.empty()) break;
      const size_t slash = folder.rfind('/');
      folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
  }
  // Only the values are moved out, as map keys are const. A location without items has no folder
  // entry, not even the "" one.
  for (auto& [key, folder] : folders) out.folders.push_back(std::move(folder));
  return out;
}

std::optional<CatalogFrameDetail> catalog_frame_detail(db::Session& db, int64_t frame_id) {
  // The outer joins keep a frame that has no session or project, while a missing storage location
  // yields no row and so no detail. The frame's own project takes precedence over its session's.
  // Values are read below by column position, so a change to this list must shift the indexes with
  // it.
  const auto row = db.query_one(
      "SELECT f.id, f.file_name, l.label, l.last_known_mount, f.relative_path, f.file_size_bytes, f.file_hash, "
      "f.file_mtime, f.scanned_at, f.captured_at, f.frame_type, f.exposure_seconds, f.filter, f.gain, f.offset, "
      "f.ccd_temp_c, f.binning_x, f.binning_y, f.instrument, f.telescope, f.focal_length_mm, f.pixel_size_um, "
      "f.site_lat, f.site_lon, p.name, s.session_date, f.processing_origin, f.processing_evidence, "
      "f.analysis_status, f.analysis_status_source, f.analysis_status_reason, f.raw_header FROM frame AS f "
      "JOIN storage_location AS l ON l.id = f.storage_location_id "
      "LEFT JOIN session AS s ON s.id = f.session_id "
      "LEFT JOIN project AS p ON p.id = COALESCE(f.project_id, s.project_id) WHERE f.id = ?",
      {frame_id});
  if (!row) return std::nullopt;
  const auto& r = *row;
  const std::string path = canonical(r.text(4));
  return CatalogFrameDetail{.record_id = r.integer(0),
                            .file_name = name_or_last(r.opt_text(1), path),
                            .storage_label = r.text(2),
                            .storage_mount = r.opt_text(3).value_or(""),
                            .relative_path = path,
                            .file_size_bytes = r.opt_integer(5).value_or(0),
                            .file_hash = r.opt_text(6),
                            .file_mtime = r.opt_text(7),
                            .scanned_at = r.opt_text(8),
                            .captured_at = r.opt_text(9),
                            .frame_type = r.opt_text(10),
                            .exposure_seconds = r.opt_real(11),
                            .filter_name = r.opt_text(12),
                            .gain = r.opt_real(13),
                            .offset = r.opt_real(14),
                            .ccd_temp_c = r.opt_real(15),
                            .binning_x = r.opt_integer(16),
                            .binning_y = r.opt_integer(17),
                            .instrument = r.opt_text(18),
                            .telescope = r.opt_text(19),
                            .focal_length_mm = r.opt_real(20),
                            .pixel_size_um = r.opt_real(21),
                            .site_lat = r.opt_real(22),
                            .site_lon = r.opt_real(23),
                            .project = r.opt_text(24),
                            .session = r.opt_text(25),
                            .processing_origin = r.opt_text(26),
                            .processing_evidence = r.opt_json(27),
                            .analysis_status = r.text(28),
                            .analysis_status_source = r.text(29),
                            .analysis_status_reason = r.opt_text(30),
                            .raw_header = r.opt_json(31)};
}

std::optional<CatalogArtifactDetail> catalog_artifact_detail(db::Session& db, int64_t artifact_id) {
  // Here kind is the artifact's own column, not the "artifact" marker that a CatalogItem carries.
  // As with frames, the columns are read by position and a missing storage location gives no
  // result.
  const auto row = db.query_one(
      "SELECT a.id, a.file_name, l.label, l.last_known_mount, a.relative_path, a.file_size_bytes, a.file_mtime, "
      "a.scanned_at, p.name, a.kind, a.pipeline_stage, a.config_signature, a.source_frame_type, "
      "a.master_frame_count, a.object, a.described_at, a.evidence FROM pipeline_artifact AS a "
      "JOIN storage_location AS l ON l.id = a.storage_location_id "
      "LEFT JOIN project AS p ON p.id = a.project_id WHERE a.id = ?",
      {artifact_id});
  if (!row) return std::nullopt;
  const auto& r = *row;
  const std::string path = canonical(r.text(4));
  return CatalogArtifactDetail{.record_id = r.integer(0),
                               .file_name = name_or_last(r.opt_text(1), path),
                               .storage_label = r.text(2),
                               .storage_mount = r.opt_text(3).value_or(""),
                               .relative_path = path,
                               .file_size_bytes = r.opt_integer(5).value_or(0),
                               .file_mtime = r.opt_text(6),
                               .scanned_at = r.opt_text(7),
                               .project = r.opt_text(8),
                               .kind = r.text(9),
                               .pipeline_stage = r.opt_text(10),
                               .config_signature = r.opt_text(11),
                               .source_frame_type = r.opt_text(12),
                               .master_frame_count = r.opt_integer(13),
                               .object_name = r.opt_text(14),
                               .described_at = r.opt_text(15),
                               .evidence = r.opt_json(16)};
}

// Touches the disk once for each chosen item that has a path, on the calling thread, so a slow or
// sleeping volume holds up the caller. The catalogue itself is left unchanged; the outcome is only
// returned.
AvailabilityResult check_availability(db::Session& db, const AvailabilityScope& scope,
                                      const AvailabilityProgress& progress) {
  // Equal flags mean that both scopes are given or neither is. Past this test exactly one is set,
  // which the dereference of location_id in the selection below depends on.
  if (scope.location_id.has_value() == scope.root_id.has_value()) {
    throw ValueError("choose exactly one catalogue availability scope");
  }
  const CatalogSnapshot view = catalog_snapshot(db);
  // This map and the chosen list point into the snapshot's vectors, so the snapshot must stay
  // alive and unmodified until the loop over the files is done.
  std::map<int64_t, const CatalogLocation*> locations;
  for (const auto& location : view.locations) locations[location.location_id] = &location;

  std::vector<const CatalogItem*> chosen;
  for (const CatalogItem& item : view.items) {
    // An item without a scan root never matches a root scope, since an empty optional differs from
    // a set one. For a location scope, the item must lie on that location and within the given
    // folder.
    const bool in_scope = scope.root_id ? item.scan_root_id == scope.root_id
                                        : item.location_id == *scope.location_id &&
                                              storage_paths::path_in_tree(item.relative_path, scope.relative_path,
                                                                          std::nullopt);
    if (in_scope) chosen.push_back(&item);
  }

  AvailabilityResult out;
  const auto total = static_cast<int64_t>(chosen.size());
  int64_t position = 0;
  for (const CatalogItem* item : chosen) {
    // Called before the file is looked at, counting from 1, so the name reported is the one being
    // waited for if the disk is slow. An exception from the callback ends the check without a
    // result.
    if (progress) progress(++position, total, item->name);
    const auto found = locations.find(item->location_id);
    const std::optional<std::string> path =
        found == locations.end() ? std::nullopt : found->second->path_for(item->relative_path);
    // An item whose path cannot be formed, for example because its location has no mount, is
    // listed as unavailable without asking the disk. Missing therefore covers unmounted volumes as
    // well as deleted files.
    out.entries.push_back({.kind = item->kind,
                           .record_id = item->record_id,
                           .name = item->name,
                           .path = path,
                           .available = path && is_regular_file(*path)});
  }
  // Taken after the last file, so it marks the end of the check; early entries may be older than
  // this time by the length of the run.
  out.checked_at = iso_utc_seconds(clock::now_us());
  return out;
}

}  // namespace corvane::import_history
