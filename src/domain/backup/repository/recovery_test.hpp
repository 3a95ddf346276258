#pragma once
// Recovery tests: a sample (or all) of the files of one complete version copied out of the
// repository through the recovery path into a new test folder, each copy verified, every FITS copy
// opened and read in full, and on request the version's catalogue copy copied too and validated as
// a catalogue. The outcome is a recovery history row of kind "test". Test folders and their files
// stay where the person put them: nothing here ever removes them, and the active catalogue is not
// touched.
//
// Crash points reached on the way: "recovery-test-journal-created", "recovery-test-history-begun",
// "recovery-test-file-published", "recovery-test-history-finished" (the helper adds its own).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "util/json.hpp"

namespace corvane::backup_recovery_test {

namespace fs = std::filesystem;
using backup_recovery::StopEvent;

inline constexpr const char* JOURNAL_KIND = "backup-recovery-test";
inline constexpr const char* SESSION_LINE_KIND = "recovery-test-session";
inline constexpr const char* FOLDER_PREFIX = "CORVANE-recovery-test-";
inline constexpr const char* CATALOGUE_NAME = "CORVANE-test-catalogue.sqlite3";
inline constexpr int64_t DEFAULT_SAMPLE = 20;
inline constexpr int64_t MAX_SAMPLE = 5000;
// Room kept free beyond the files and the catalogue copy.
inline constexpr int64_t SPARE_BYTES = 1048576;

// Refusals.
inline constexpr const char* REQUIRES_COMPLETE = "test_requires_complete_backup";
inline constexpr const char* INVALID_SAMPLE = "invalid recovery test sample size";
inline constexpr const char* INVALID_ROTATION = "invalid recovery test rotation";
inline constexpr const char* INVALID_MODE = "invalid recovery test mode";
inline constexpr const char* CANNOT_EXECUTE = "the recovery test plan cannot be executed";
inline constexpr const char* INVENTORY_CHANGED = "the backup inventory changed since the test preview";
inline constexpr const char* FOLDER_EXISTS = "the recovery test folder already exists";

// The version's catalogue copy to test.
struct Catalogue {
  fs::path source;
  std::string digest;
  int64_t size = 0;
  bool operator==(const Catalogue&) const = default;
};

struct TestPlan {
  backup_recovery::RecoveryPlan recovery;  // into the new test folder
  fs::path source_root;
  std::string inventory;
  std::string signature;
  std::string mode;  // "sample" or "full"
  std::optional<Catalogue> catalogue;
  std::optional<int64_t> rotation;

  const fs::path& root() const { return recovery.root; }
  // The files not already present, the catalogue copy and SPARE_BYTES.
  int64_t required_bytes() const;
  // No problem in the preview, a file or the catalogue copy to test, and room for it (or unknown
  // free space).
  bool can_execute() const;
};

// SHA-256 of the record's JSON text with every map's keys sorted.
std::string signature(const Json& record);

// The relative paths of the entries to test. `count` must be a whole number from 1 to MAX_SAMPLE
// (a truth value is none). The entries are ordered by SHA-256 of "<id>:<relative>"; a rotation
// takes `count` consecutive entries from rotation × count (wrapping), without one the first entry
// of each (project, kind) group comes first, then the rest in order.
std::set<std::string> sample(const Json& record, const Json& count, std::optional<int64_t> rotation = std::nullopt);

// Whether the name says FITS (".fit", ".fits", ".fts", ".fit.gz", ".fits.gz", ".fits.fz", any case).
bool is_fits(const fs::path& path);

struct PlanOptions {
  std::string mode = "sample";
  Json sample_size = Json(DEFAULT_SAMPLE);
  bool include_catalogue = true;
  std::shared_ptr<const StopEvent> stop;
  backup_activity::Callback telemetry;
  std::optional<int64_t> rotation;
};

// The review of a test of the version at `inventory` (relative to `root`) into a new test folder
// below `parent`. Creates no folder.
TestPlan plan(const fs::path& root, const std::string& inventory, const fs::path& parent,
              const PlanOptions& options = {});

struct ExecuteOptions {
  std::shared_ptr<const StopEvent> stop;
  backup_activity::Callback telemetry;
  // Hears the history id as soon as the row exists.
  std::function<void(const std::string& session_id)> begun;
};

// Runs the reviewed test and returns the history id. A failure or stop passes on after the
// journal and the history row are closed.
std::string execute(const TestPlan& plan, const ExecuteOptions& options = {});

}  // namespace corvane::backup_recovery_test
