#pragma once
// What a scan records besides frames and the volume row (`storage_locations`): the import root
// and its figures, the files it could not read, the folders it could not enter, which catalogued
// frames its walk no longer showed, and the filter names in use. Every routine runs in the
// scan's session on the scan's thread, flushes where it writes and never commits. Nothing is
// claimed beyond what the run saw: an unreachable root marks nothing; ignored and failed
// folders are never judged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::scan_bookkeeping {

using platform::VolumeFacts;
using storage_identity::VolumeDescription;

// Columns to set on one frame, by name; ordered so frames needing the same set group together.
using ColumnUpdates = std::map<std::string, db::Value>;

// A folder the walk could not enter: its absolute path (empty for the anchor), the error number
// and the error's text.
struct WalkError {
  std::string path;
  int errnum = 0;
  std::string error;
  bool operator==(const WalkError&) const = default;
};

// What a rescan knows of a catalogued frame: eight columns, never the header.
struct KnownFrame {
  int64_t id = 0;
  std::string relative_path;
  std::optional<int64_t> file_size_bytes;
  std::optional<std::string> file_mtime;
  std::optional<int64_t> scan_root_id;
  std::optional<std::string> frame_type;
  std::optional<std::string> capture_purpose_source;
  std::optional<std::string> availability_state;
};
// Known frames by their lookup key (the catalogue-path key of the stored path).
using KnownFrames = std::unordered_map<std::string, KnownFrame>;

// The volume-relative canonical path of an absolute path below `anchor`, lexically (links are
// not resolved); StorageIdentityError when it does not lie below the anchor.
std::string relative_to_anchor(const std::string& path, const std::string& anchor);
// The same for a file the walk listed: a link is resolved first (its target decides), any other
// entry is taken as it stands.
std::string volume_relative_path(const std::string& path, const std::string& anchor);

// The volume's import root at `relative_path`: by catalogue-path key, else (with a mount) a
// case-variant that is the same folder on disk.
std::optional<db::ScanRoot> find_scan_root(db::Session& session, const db::StorageLocation& volume,
                                           const std::string& relative_path, VolumeFacts& facts);
// Finds (rewriting its stored path) or creates the import root. Flushes.
db::ScanRoot get_or_create_scan_root(db::Session& session, const std::string& relative_path,
                                     const db::StorageLocation& volume, VolumeFacts& facts);
// Writes the run's figures onto the import root.
void finish_scan_root(db::Session& session, db::ScanRoot& root, const scanner::ScanResult& result);

// A root that could not be entered: the volume row (not reached), one folder error without
// healing, and the coverage "unreachable" of an existing import root. Counters stay.
scanner::ScanResult record_unreachable(db::Session& session, const std::string& root, const std::string& anchor,
                                       const VolumeDescription& volume, std::optional<db::StorageLocation> row,
                                       const std::string& relative_root, const WalkError& error, VolumeFacts& facts);

// Revises `scan_tree_error` for the run's walk errors and, with `heal`, deletes rows of the
// scanned tree that this run entered cleanly.
void record_tree_errors(db::Session& session, const db::StorageLocation& volume, std::optional<int64_t> scan_root_id,
                        const std::vector<WalkError>& errors, const std::string& anchor, const std::string& stamp,
                        const std::string& relative_root, bool heal, const std::vector<std::string>& ignore_rules);

// The frames to mark "missing": known in the scanned tree, not walked, under no ignore rule
// or failed folder, not missing already.
std::map<int64_t, ColumnUpdates> missing_evidence(const KnownFrames& known,
                                                  const std::unordered_set<std::string>& walked,
                                                  const std::vector<std::string>& ignore_rules,
                                                  const std::vector<std::string>& failed_folders,
                                                  const std::string& relative_root, const std::string& stamp,
                                                  std::optional<bool> case_sensitive);

// Creates or updates the `scan_error` row of each of the run's unreadable files.
void record_unreadable(db::Session& session, const db::StorageLocation& volume, int64_t scan_root_id,
                       const scanner::ScanResult& result, const std::string& anchor, const std::string& stamp);

// Deletes the `scan_error` rows of the import root whose files this run read cleanly, logging
// each as reading again. Only a run whose coverage is "complete" clears anything, and only rows
// in the scanned tree outside every ignore rule: a file the run never looked at (below a folder
// that failed, below an ignore rule, left unread by a stop) has not been shown to read again.
void clear_read_again(db::Session& session, int64_t scan_root_id, const scanner::ScanResult& result,
                      const std::string& anchor, const std::string& relative_root,
                      const std::vector<std::string>& ignore_rules);

// Gives every filter name in use (and the empty name when a raw light has none) a definition
// row; returns the names added, sorted. Flushes.
std::vector<std::string> register_filters(db::Session& session);

}  // namespace corvane::scan_bookkeeping
