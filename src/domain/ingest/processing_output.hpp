#pragma once
// Processing output lying among the captures (stacks, intermediates, previews, image-editor
// documents): recognised by suffix, recorded in `pipeline_artifact` by place, size and kind,
// described from XISF keywords and batch-preprocessing conventions, and routed to existing
// projects only. Runs on the scan's thread inside its session; `record` commits its own passes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "platform/volume_facts.hpp"
#include "util/json.hpp"

namespace corvane::processing_output {

namespace fs = std::filesystem;

inline constexpr std::string_view KIND_STACK{"stack"};
inline constexpr std::string_view KIND_INTERMEDIATE{"intermediate"};
inline constexpr std::string_view KIND_PREVIEW{"preview"};
inline constexpr std::string_view KIND_DOCUMENT{"document"};

// The only suffixes whose step and configuration are read off their place in a batch run.
inline constexpr std::string_view PIPELINE_FORMATS[] = {".xisf", ".xdrz"};
// The evidence note of a project taken over from the rest of a run.
inline constexpr std::string_view INHERITED{"project taken from the rest of this pipeline run"};
// Described files per commit of the describe pass, and the log cadence of both passes.
inline constexpr int64_t DESCRIBE_BATCH = 250;

// The kind a file's last suffix (lower-cased) claims, or nothing.
std::optional<std::string_view> suffix_kind(std::string_view suffix);

struct Classification {
  std::string kind;
  std::vector<std::string> evidence;
  bool operator==(const Classification&) const = default;
};

// What one recording did.
struct ArtifactTally {
  int64_t added = 0;
  int64_t unchanged = 0;
  int64_t backfilled = 0;
  int64_t described = 0;
  int64_t skipped = 0;
  bool stopped = false;
  int64_t bytes_seen = 0;
  std::map<std::string, int64_t> by_kind;
  std::map<std::string, int64_t> by_stage;

  void count(const std::string& kind, int64_t size);
  // Every file recorded by path and size, opened or not.
  int64_t files() const;
  bool operator==(const ArtifactTally&) const = default;
};

// Processing output by its name alone (image and image-document suffixes), or nothing.
std::optional<Classification> classify_file(const fs::path& path);

// One claimed file of a scan, in walk order.
struct Entry {
  fs::path path;               // absolute
  std::string relative_path;   // canonical, volume-relative
  Classification classification;
};

struct RecordOptions {
  // (index from 1, files to open, path), before each file of the describe pass.
  std::function<void(int64_t, int64_t, const std::string&)> on_file;
  std::function<bool()> should_stop;
  bool skip_xisf = false;
  std::optional<uint64_t> expected_device;
  // Unknown means case-sensitive here (case-insensitive on Windows).
  std::optional<bool> case_sensitive;
  // Reads an XISF file's keywords; the XISF reader when empty.
  std::function<std::optional<Json>(const fs::path&)> read_keywords;
  // The scan's snapshot of mounted volumes; a fresh one when none is given.
  platform::VolumeFacts* facts = nullptr;
};

// Records the entries on the volume: first every file by path, size and kind without opening
// any (committed), then the files that want it are described, committing every DESCRIBE_BATCH
// files; a stop ends the second pass between files. Finally every output row is rerouted; that
// last change is flushed, not committed. A file whose status cannot be read raises its OS
// error; a file on another device raises StorageIdentityError.
ArtifactTally record(db::Session& session, const db::StorageLocation& location, const std::vector<Entry>& entries,
                     std::optional<int64_t> scan_root_id, const std::string& scanned_at,
                     const RecordOptions& options = {});

// The project a raw OBJECT text names through an alias or an existing project of its tidy
// name; never creates one. Answers (none included) are kept in `cache`.
std::optional<int64_t> resolve_project_id(db::Session& session, const std::optional<std::string>& raw_object,
                                          std::map<std::string, std::optional<int64_t>>& cache);

// Routes every output row to its own project or, failing that, the one project of its run
// (and configuration); returns the number of rows whose project changed. Flushes.
int64_t reroute_projects(db::Session& session);

}  // namespace corvane::processing_output
