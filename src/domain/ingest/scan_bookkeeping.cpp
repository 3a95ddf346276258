#include "domain/ingest/scan_bookkeeping.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "db/crud.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/reference/filters.hpp"
#include "domain/volumes/storage_locations.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/fs.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::scan_bookkeeping {

namespace fs = std::filesystem;
using storage_identity::StorageIdentityError;
using storage_paths::canonical_relative_path;
using storage_paths::path_in_tree;

namespace {

const log::Logger LOG("corvane.domain.scan_bookkeeping");

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool covered_by_any(const std::string& path, const std::vector<std::string>& roots, std::optional<bool> case_sensitive) {
  return std::any_of(roots.begin(), roots.end(),
                     [&](const std::string& root) { return path_in_tree(path, root, case_sensitive); });
}

// Whether a run over `relative_root` looked at `path`: in its tree, and in the tree of no ignore
// rule and no folder that failed in the run. The platform's own letter-case rule: a subtree scan
// is no evidence about its neighbours.
bool checked_by_run(const std::string& path, const std::string& relative_root,
                    const std::vector<std::string>& ignore_rules, const std::vector<std::string>& failed) {
  return path_in_tree(path, relative_root, std::nullopt) && !covered_by_any(path, ignore_rules, std::nullopt) &&
         !covered_by_any(path, failed, std::nullopt);
}

}  // namespace

std::string relative_to_anchor(const std::string& path, const std::string& anchor) {
  const fs::path p = fs::path(path).lexically_normal();
  const fs::path a = fs::path(anchor).lexically_normal();
  const fs::path rel = p.lexically_relative(a);
  if (rel.empty() || *rel.begin() == "..") throw StorageIdentityError();
  return canonical_relative_path(rel.generic_string());
}

std::string volume_relative_path(const std::string& path, const std::string& anchor) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return relative_to_anchor(platform::resolved(path).string(), anchor);
  }
  return relative_to_anchor(path, anchor);
}

std::optional<db::ScanRoot> find_scan_root(db::Session& session, const db::StorageLocation& volume,
                                           const std::string& relative_path, VolumeFacts& facts) {
  auto rows = db::select<db::ScanRoot>(session, "WHERE storage_location_id = ? ORDER BY id", {volume.id});
  for (const auto& row : rows) {
    if (storage_paths::existing_catalogue_path(row.relative_path, volume.last_known_mount.value_or(""), facts) ==
        relative_path) {
      return row;
    }
  }
  if (!volume.last_known_mount) return std::nullopt;
  const std::string folded = casefold(relative_path);
  const fs::path mount(*volume.last_known_mount);
  for (const auto& row : rows) {
    if (casefold(canonical_relative_path(row.relative_path)) == folded &&
        same_file(mount / row.relative_path, mount / relative_path)) {
      return row;
    }
  }
  return std::nullopt;
}

db::ScanRoot get_or_create_scan_root(db::Session& session, const std::string& relative_path,
                                     const db::StorageLocation& volume, VolumeFacts& facts) {
  if (auto found = find_scan_root(session, volume, relative_path, facts)) {
    if (found->relative_path != relative_path) {
      found->relative_path = relative_path;
      db::update(session, *found);
    }
    return *found;
  }
  const std::string now = now_text();
  db::ScanRoot root{.storage_location_id = volume.id,
                    .relative_path = relative_path,
                    .first_scanned_at = now,
                    .last_scanned_at = now,
                    .scan_count = 0};
  db::insert(session, root);
  return root;
}

void finish_scan_root(db::Session& session, db::ScanRoot& root, const scanner::ScanResult& result) {
  root.last_coverage_state = result.coverage;
  root.last_scanned_at = now_text();
  root.scan_count += 1;
  root.files_seen = result.files_seen;
  root.frames_added = result.frames_added;
  root.frames_updated = result.frames_updated;
  root.frames_unchanged = result.frames_unchanged;
  root.unreadable_files = static_cast<int64_t>(result.unreadable.size());
  root.artifact_files = result.artifacts.files();
  db::update(session, root);
}

scanner::ScanResult record_unreachable(db::Session& session, const std::string& root, const std::string& anchor,
                                       const VolumeDescription& volume, std::optional<db::StorageLocation> row,
                                       const std::string& relative_root, const WalkError& error, VolumeFacts& facts) {
  const std::string stamp = now_text();
  scanner::ScanResult result;
  result.coverage = std::string(scanner::COVERAGE_UNREACHABLE);
  result.unreachable_errno = error.errnum;
  // A folder never imported that cannot be entered tells nothing about any volume: writing its
  // guessed volume would add a storage location and a second volume at a known mount. Only a
  // root imported before is marked, as the drive it was read from is now out of reach.
  const std::optional<db::ScanRoot> known = row ? find_scan_root(session, *row, relative_root, facts) : std::nullopt;
  if (!known) {
    LOG.info(cat("scan of ", root, ": the folder cannot be entered, nothing recorded: ", error.error));
    return result;
  }
  const db::StorageLocation location =
      storage_locations::write_storage_location(session, std::move(row), volume, false, std::nullopt);
  if (auto import_root = find_scan_root(session, location, relative_root, facts)) {
    import_root->last_coverage_state = std::string(scanner::COVERAGE_UNREACHABLE);
    db::update(session, *import_root);
    result.scan_root_id = import_root->id;
  }
  LOG.info(cat("scan of ", root, ": the folder cannot be entered: ", error.error));
  record_tree_errors(session, location, result.scan_root_id, {error}, anchor, stamp, relative_root, false, {});
  return result;
}

void record_tree_errors(db::Session& session, const db::StorageLocation& volume, std::optional<int64_t> scan_root_id,
                        const std::vector<WalkError>& errors, const std::string& anchor, const std::string& stamp,
                        const std::string& relative_root, bool heal, const std::vector<std::string>& ignore_rules) {
  std::vector<std::string> failed;
  for (const WalkError& error : errors) {
    const std::string rel = relative_to_anchor(error.path.empty() ? anchor : error.path, anchor);
    failed.push_back(rel);
    auto rows = db::select<db::ScanTreeError>(session, "WHERE storage_location_id = ? AND relative_path = ?",
                                              {volume.id, rel});
    if (rows.empty()) {
      db::ScanTreeError row{.storage_location_id = volume.id,
                            .scan_root_id = scan_root_id,
                            .relative_path = rel,
                            .error = error.error,
                            .first_seen_at = stamp,
                            .last_seen_at = stamp};
      db::insert(session, row);
    } else {
      db::ScanTreeError& row = rows.front();
      row.scan_root_id = scan_root_id;
      row.error = error.error;
      row.last_seen_at = stamp;
      db::update(session, row);
    }
  }
  if (!heal) return;
  for (const auto& row : db::select<db::ScanTreeError>(session, "WHERE storage_location_id = ? ORDER BY id", {volume.id})) {
    if (!checked_by_run(row.relative_path, relative_root, ignore_rules, failed)) continue;
    db::remove(session, row);
    LOG.info(cat("no current scan tree error in the checked area: ", row.relative_path));
  }
}

std::map<int64_t, ColumnUpdates> missing_evidence(const KnownFrames& known,
                                                  const std::unordered_set<std::string>& walked,
                                                  const std::vector<std::string>& ignore_rules,
                                                  const std::vector<std::string>& failed_folders,
                                                  const std::string& relative_root, const std::string& stamp,
                                                  std::optional<bool> case_sensitive) {
  std::map<int64_t, ColumnUpdates> updates;
  for (const auto& [key, frame] : known) {
    if (walked.contains(key)) continue;
    if (!path_in_tree(frame.relative_path, relative_root, case_sensitive)) continue;
    if (covered_by_any(frame.relative_path, ignore_rules, case_sensitive)) continue;
    if (covered_by_any(frame.relative_path, failed_folders, case_sensitive)) continue;
    if (frame.availability_state == "missing") continue;
    updates[frame.id] = {{"availability_state", std::string("missing")}, {"availability_evidence_at", stamp}};
  }
  return updates;
}

void record_unreadable(db::Session& session, const db::StorageLocation& volume, int64_t scan_root_id,
                       const scanner::ScanResult& result, const std::string& anchor, const std::string& stamp) {
  for (const auto& [path, error] : result.unreadable) {
    const std::string rel = volume_relative_path(path, anchor);
    std::optional<int64_t> size;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) size = static_cast<int64_t>(st.st_size);
    auto rows =
        db::select<db::ScanError>(session, "WHERE storage_location_id = ? AND relative_path = ?", {volume.id, rel});
    if (rows.empty()) {
      db::ScanError row{.storage_location_id = volume.id,
                        .scan_root_id = scan_root_id,
                        .relative_path = rel,
                        .size_bytes = size,
                        .error = error,
                        .first_seen_at = stamp,
                        .last_seen_at = stamp};
      db::insert(session, row);
    } else {
      db::ScanError& row = rows.front();
      row.scan_root_id = scan_root_id;
      row.size_bytes = size;
      row.error = error;
      row.last_seen_at = stamp;
      db::update(session, row);
    }
  }
}

void clear_read_again(db::Session& session, int64_t scan_root_id, const scanner::ScanResult& result,
                      const std::string& anchor, const std::string& relative_root,
                      const std::vector<std::string>& ignore_rules) {
  // A complete run entered every folder, so no failed folder needs excusing here.
  if (result.coverage != scanner::COVERAGE_COMPLETE) return;
  std::set<std::string> collected;
  for (const auto& [path, error] : result.unreadable) collected.insert(volume_relative_path(path, anchor));
  for (const auto& row : db::select<db::ScanError>(session, "WHERE scan_root_id = ? ORDER BY id", {scan_root_id})) {
    if (collected.contains(row.relative_path)) continue;
    if (!checked_by_run(row.relative_path, relative_root, ignore_rules, {})) continue;
    db::remove(session, row);
    LOG.info(cat("scan error cleared, the file reads again: ", row.relative_path));
  }
}

std::vector<std::string> register_filters(db::Session& session) {
  std::set<std::string> names;
  session.each("SELECT DISTINCT filter FROM frame WHERE filter IS NOT NULL", {}, [&](const db::Row& row) {
    std::string name = row.text(0);
    if (!strip(name).empty()) names.insert(std::move(name));
  });
  const query::Sql nameless =
      query::Sql("SELECT 1 FROM frame WHERE ") +
      query::all_of({raw_data::raw_lights(), query::any_of({"frame.filter IS NULL", "frame.filter = ''"})}) +
      " LIMIT 1";
  if (session.query_one(nameless.text, nameless.params)) names.insert(std::string(filters::NO_FILTER_NAME));
  std::set<std::string> defined;
  session.each("SELECT raw_name FROM filter_definition", {}, [&](const db::Row& row) { defined.insert(row.text(0)); });
  std::vector<std::string> added;
  for (const std::string& name : names) {
    if (defined.contains(name)) continue;
    db::FilterDefinition definition{.raw_name = name};
    db::insert(session, definition);
    added.push_back(name);
  }
  return added;
}

}  // namespace corvane::scan_bookkeeping
