#pragma once
// The folder scan: walks one chosen folder once in sorted order, reads the headers of new or
// changed FITS files only (on a pool of worker threads, applied in walk order), writes and
// groups the frames, commits them once, then records the processing output found beside them.
// Read-only on disk. `scan_folder` runs on the calling thread with that thread's session; the
// callbacks are called on that thread. Also home of the frame-type constants.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/ingest/processing_output.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "util/error.hpp"

namespace corvane::scanner {

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 2> POOL_FRAME_TYPES{"dark", "bias"};
inline constexpr std::array<std::string_view, 2> SESSION_BOUND_FRAME_TYPES{"flat", "dark_flat"};
inline constexpr int64_t LOG_CADENCE = 250;
inline constexpr int64_t ID_BATCH = 500;
inline constexpr int64_t ROW_BATCH = 1000;
inline constexpr char LIKE_ESCAPE = '/';

inline constexpr std::string_view COVERAGE_COMPLETE{"complete"};
inline constexpr std::string_view COVERAGE_PARTIAL{"partial"};
inline constexpr std::string_view COVERAGE_INCOMPLETE{"incomplete"};
inline constexpr std::string_view COVERAGE_UNREACHABLE{"unreachable"};

struct UnreadableFile {
  std::string path;
  std::string error;
  bool operator==(const UnreadableFile&) const = default;
};

struct ScanResult {
  std::optional<int64_t> scan_root_id;
  int64_t files_seen = 0;
  int64_t frames_added = 0;
  int64_t frames_updated = 0;
  int64_t frames_unchanged = 0;
  int64_t dark_flats_reclassified = 0;
  int64_t projects_created = 0;
  int64_t sessions_created = 0;
  std::vector<std::string> filters_discovered;
  std::vector<UnreadableFile> unreadable;  // walk order
  processing_output::ArtifactTally artifacts;
  bool stopped = false;
  bool stopped_before_writing = false;
  int64_t missing = 0;
  int64_t tree_errors = 0;
  std::optional<std::string> coverage;
  int64_t findings_count = 0;
  // Why the folder itself could not be entered (the system's error number), with coverage "unreachable".
  std::optional<int> unreachable_errno;
  bool operator==(const ScanResult&) const = default;
};

// A stop before anything was written; the caller's session rolls back.
class ScanStopped : public Error {
 public:
  ScanStopped(int64_t read, int64_t total);
  std::string kind() const override { return "ScanStopped"; }
  int64_t read() const { return read_; }
  int64_t total() const { return total_; }

 private:
  int64_t read_;
  int64_t total_;
};

// The chosen folder lies at or below an ignore rule of its volume; nothing was written.
class IgnoredScanPathError : public ValueError {
 public:
  IgnoredScanPathError(std::string relative_path, db::IgnoredPath rule);
  std::string kind() const override { return "IgnoredScanPathError"; }
  const std::string& relative_path() const { return relative_path_; }
  const db::IgnoredPath& rule() const { return rule_; }

 private:
  std::string relative_path_;
  db::IgnoredPath rule_;
};

// The result a caller reports for a scan that stopped before writing.
ScanResult stopped_result(const ScanStopped& stop);

// The file accesses of a scan that open a file; tests replace them to count opens.
struct Readers {
  std::function<fits_reader::FrameMetadata(const fs::path&)> read_header;
  std::function<std::string(const fs::path&)> hash_file;
  std::function<std::optional<Json>(const fs::path&)> read_xisf_keywords;
};

struct ScanOptions {
  bool compute_hashes = false;
  bool skip_xisf = false;
  // (current, total, path), on the scanning thread.
  std::function<void(int64_t, int64_t, const std::string&)> on_progress;
  std::function<bool()> should_stop;
  std::function<bool()> walk_stop;
  // Header-reading threads; 0 means one per core, at least two.
  int workers = 0;
  Readers readers;
};

// Scans `root` into the catalogue inside one catalogue activity. Commits the frames itself;
// the import root's figures and the last rerouting of processing output are left in the
// session for the caller to commit. Raises ScanStopped, IgnoredScanPathError,
// StorageIdentityError, DuplicateStorageIdentityError, CatalogueBusy, catalogue errors.
ScanResult scan_folder(db::Session& session, const std::string& root, const ScanOptions& options = {});

// The FITS files below `root` in walk order, without rules, boundary checks or error records.
std::vector<fs::path> iter_fits_files(const fs::path& root);

}  // namespace corvane::scanner
