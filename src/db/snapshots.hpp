#pragma once
// Catalogue copies ("snapshots") in the data folder's "backups": taken with VACUUM INTO on the
// open catalogue, validated and compared row by row with it, listed with a check against the
// open catalogue, and pruned to the newest five of each kind. A copy's file name is its only
// record. Copies are read through read-only opens by path (never a URI built from the path).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::db {
class Engine;
}

namespace corvane::db::snapshots {

namespace fs = std::filesystem;

inline constexpr const char* ROUTINE = "routine";
inline constexpr const char* MIGRATION = "migration";
inline constexpr const char* RECOVERY = "recovery";
inline constexpr const char* PREPARED = "prepared";
// A copy someone asked for ("Copy now"); pruned like the others, never counted as the weekly one.
inline constexpr const char* MANUAL = "manual";
inline constexpr int KEEP = 5;
inline constexpr double INTERVAL_DAYS = 7.0;
// Tables the program writes by itself at every start (the task runtime's own bookkeeping).
// Their growth alone does not make a copy due; the checks of a copy still count them.
inline constexpr const char* SELF_WRITTEN_TABLES[] = {"task_summary"};

// How a stored copy compares with the catalogue open now.
struct SnapshotCheck {
  int64_t missing_rows = 0;
  int64_t extra_rows = 0;
  std::vector<std::string> missing_tables;
  bool empty = false;
  std::optional<std::string> error;
  // More rows than now is never suspicious: an old copy legitimately holds more.
  bool suspicious() const {
    return (error && !error->empty()) || !missing_tables.empty() || missing_rows > 0 || empty;
  }
  bool operator==(const SnapshotCheck&) const = default;
};

// One stored copy.
struct Snapshot {
  fs::path path;
  std::string kind;
  int64_t taken_at_us = 0;  // UTC
  int64_t size_bytes = 0;
  std::optional<SnapshotCheck> check;

  double age_days() const;
  // "2026-03-01 21:04 UTC · Weekly catalogue copy · 2.5 MB"
  std::string label() const;
  bool operator==(const Snapshot&) const = default;
};

// The translated text of a kind ("Weekly catalogue copy" …); other kinds as they are.
std::string kind_text(const std::string& kind);

fs::path backup_dir();
// Reads a copy's file name back; absent for names that are not copies.
std::optional<Snapshot> parse(const fs::path& path);
// Copies newest first; with no kind or "prepared", also the part copies of pending restores.
std::vector<Snapshot> snapshots(const std::optional<std::string>& kind = std::nullopt);
// The same list, each checked against the open catalogue (counted once).
std::vector<Snapshot> inspect_snapshots(Engine& engine, const std::optional<std::string>& kind = std::nullopt);

// Raises ValueError with the catalogue-recovery text when `path` is not an acceptable
// catalogue; a file SQLite cannot open at all raises the database's own open error.
void validate_database(const fs::path& path);

// Is a copy of `kind` due (none sound left, or the newest sound one at least `interval_days`
// old)? With an engine, copies that compare as suspicious do not count, rows added to the
// self-written tables since they were taken left out of that comparison.
bool due(const std::string& kind = ROUTINE, double interval_days = INTERVAL_DAYS, Engine* source = nullptr);
// Takes a verified copy ("routine", "migration" or "manual") of the engine's catalogue.
Snapshot take(Engine& engine, const std::string& kind = ROUTINE);
// Deletes all but the newest `keep` copies of each of routine, migration and manual.
std::vector<fs::path> prune(int keep = KEEP);
// `take` and `prune` when `due`; absent when nothing was due or taking failed (logged).
std::optional<Snapshot> take_if_due(Engine& engine, const std::string& kind = ROUTINE,
                                    double interval_days = INTERVAL_DAYS);
// The migration copy taken before a schema upgrade: `take` of kind "migration" and `prune`.
fs::path take_migration_copy(Engine& engine);

// Row counts per table (SQLite's own tables excluded).
std::map<std::string, int64_t> source_counts(Engine& engine);
std::map<std::string, int64_t> snapshot_counts(const fs::path& path);
SnapshotCheck compare_counts(const std::map<std::string, int64_t>& open, const std::map<std::string, int64_t>& copy);

// A stand-alone consistent copy with SQLite's online backup (committed log content included);
// `target` is created exclusively and removed again on any failure.
void copy_sqlite(const fs::path& source, const fs::path& target);

// "YYYYMMDDTHHMMSS" of an instant, UTC.
std::string stamp(int64_t epoch_us);

}  // namespace corvane::db::snapshots
