#pragma once
// Duplicate copies: files held more than once on one volume, grouped by the one duplicate rule
// (`duplicate_rule`), so the clean-up and the data-hygiene findings always agree on which copy
// stays. This file holds the listing of the groups and the naming of their folders under a
// chosen destination, the plan that moves every surplus copy of the selected groups there, its
// guarded journaled run and its undo. Nothing is ever deleted.
//
// A surplus copy leaves only after both copies were read in full twice: at planning, and again
// right before its move while both are held (the primary guard). On systems without share-mode
// holds the guard rests on what it reads through the held handles: the status before and after
// the full hash, the file id and the link count.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/run_summary.hpp"
#include "util/error.hpp"

namespace corvane::duplicates {

// The item status of a surplus copy that failed one of the copy checks.
inline constexpr std::string_view COPY_UNCONFIRMED = "copy_unconfirmed";

inline constexpr std::string_view NO_GROUP_SELECTED = "no duplicate group selected";
inline constexpr std::string_view PLAN_NOT_SAFE = "the duplicate plan is not safe to execute";

// A clean-up that cannot be planned or executed in its present state.
class DuplicatesError : public ValueError {
 public:
  explicit DuplicatesError(std::string_view text) : ValueError(std::string(text)) {}
  std::string kind() const override { return "DuplicatesError"; }
};

// The storage location id in decimal, "|", and the hash.
std::string group_key(int64_t location_id, std::string_view file_hash);

// One duplicate group as the finding shows it.
struct DuplicateGroup {
  std::string key;
  int64_t location_id = 0;
  // The location's label, else its volume identity, else "?" when the row is absent.
  std::string volume;
  std::string file_hash;
  // The volume-relative path of the copy that stays.
  std::string kept;
  int64_t copies = 0;
  // The surplus copies (`copies` - 1) and their catalogued bytes (an absent size counts 0).
  int64_t files = 0;
  int64_t bytes = 0;
  bool operator==(const DuplicateGroup&) const = default;
};

// Every duplicate group, largest surplus first: `bytes` descending, then `volume`, then `kept`
// (code-point order). Reads only.
std::vector<DuplicateGroup> groups(db::Session& session);

// The folders of the selected groups under one destination, handed out in the order in which a
// plan meets the groups: the volume text made one safe path segment ("volume" when nothing is
// left), then "-2", "-3", … while the case-folded name is already taken in this plan.
class GroupFolders {
 public:
  std::string claim(const std::string& volume);

 private:
  std::set<std::string> taken_;
  // The serial to try first per folded base: names only ever get taken, so every serial below it
  // is still taken, and many groups on one volume would otherwise try them all again each time.
  std::map<std::string, int> next_serial_;
};

namespace fs = std::filesystem;

// The statuses that keep a plan from running.
inline constexpr std::array<std::string_view, 4> BLOCKING{"source_missing", "target_conflict", "target_invalid",
                                                          COPY_UNCONFIRMED};
inline constexpr std::string_view NOT_MOUNTED = "the volume is not currently mounted";
inline constexpr std::string_view NOT_THERE = "the file is not currently there";
// Reached inside the primary guard once both copies are held (for crash tests).
inline constexpr std::string_view GUARD_POINT = "primary guard holds both copies";

// The copy that stays, as the plan found it.
struct RetainedCopy {
  std::string key;
  int64_t frame_id = 0;
  int64_t location_id = 0;
  std::string relative_path;
  fs::path source;
  std::string file_hash;
  std::optional<std::string> source_route;  // the real path of its folder at planning
  bool operator==(const RetainedCopy&) const = default;
};

// One surplus copy in a plan.
struct DuplicateItem {
  int64_t frame_id = 0;
  std::string key;
  fs::path source;
  fs::path target;
  fs::path relative_target;
  int64_t size_bytes = 0;
  std::string status;
  std::optional<destination::Reason> reason;
  std::optional<std::string> source_route;
};

// The reviewed plan; not changed once built.
struct DuplicatePlan {
  fs::path root;
  std::vector<DuplicateGroup> groups;  // in the order of the finding
  std::vector<DuplicateItem> items;    // by storage location, hash, path
  std::optional<uint64_t> free_bytes;
  std::optional<std::string> root_issue;
  bool frees_archive = false;
  std::optional<destination_area::Area> area;
  std::optional<destination::Issue> destination_issue;
  std::optional<std::set<int64_t>> copied;  // ready items whose move copies across file systems
  std::vector<RetainedCopy> retained;

  std::vector<DuplicateItem> ready_items() const;
  std::vector<DuplicateItem> blocked_items() const;
  int64_t required_bytes() const;
  // Nothing when the free space is unknown and something must be copied.
  std::optional<bool> enough_space() const;
  bool can_execute() const;
};

// The plan of the groups named by `keys` below the folder `root`. Reads and hashes the copies
// involved, moves and writes nothing. DuplicatesError NO_GROUP_SELECTED when no key names a
// present group.
DuplicatePlan build_plan(db::Session& db, const std::set<std::string>& keys, const fs::path& root);

// (position from 1, number of ready items, the item) before each surplus copy is attempted.
using Progress = std::function<void(int64_t, int64_t, const DuplicateItem&)>;

// Moves every ready item as a durable run of kind "duplicates", each behind the primary guard.
// DuplicatesError PLAN_NOT_SAFE (nothing locked or written) unless `can_execute`; the durable
// run's refusals before its first file pass through unchanged.
manifest::Manifest execute(db::Session& db, const DuplicatePlan& plan, const Progress& on_progress = {});

// Puts the recorded moves of a "duplicates" run back through the durable undo (the copy that
// stays never moved and is not consulted). FileOperationsBusy when another file run holds the
// lock.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored = {});

// The content check: the held file's full SHA-256 must be `expected` and its status must not
// change while it is read; CopyUnconfirmedError with `code` and `path` otherwise.
void check_content(const file_transfer::Pinned& held, std::string_view expected, std::string_view code,
                   const fs::path& path);

// The copy that stays, held (its folder along the recorded route, the file read-only) and
// checked against the group's hash; with `surplus`, also refused when it is the surplus file
// itself (same name, or the same file with a single name). Every failure is a
// CopyUnconfirmedError with one of the retained codes (or the last-name code).
struct RetainedHold {
  destination_area::HeldPath folder;
  std::optional<file_transfer::Pinned> file;
};
RetainedHold hold_retained(const RetainedCopy& copy, const file_transfer::Pinned* surplus = nullptr);

}  // namespace corvane::duplicates
