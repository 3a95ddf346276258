#pragma once
// Offload of processing intermediates: the finished stacking runs whose calibrated, corrected,
// debayered and registered copies can be made again from the raw frames, one group per run
// folder and configuration, where each intermediate goes below a chosen destination, the plan
// that moves the intermediates of the selected runs there, its journaled run and its undo.
// Masters and raw frames never move, and nothing is deleted: every moved record stays catalogued
// at its new place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/run_summary.hpp"
#include "util/error.hpp"

namespace corvane::offload {

inline constexpr std::string_view NO_RUN_SELECTED = "no stacking run selected";
inline constexpr std::string_view PLAN_NOT_SAFE = "the offload plan is not safe to execute";

// An offload that cannot be planned or executed in its present state.
class OffloadError : public ValueError {
 public:
  explicit OffloadError(std::string_view text) : ValueError(std::string(text)) {}
  std::string kind() const override { return "OffloadError"; }
};

// The run folder, "|", and the configuration signature.
std::string group_key(std::string_view run, std::string_view signature);

// One finished run and configuration whose intermediates can go.
struct OffloadGroup {
  std::string key;
  // The run's volume-relative folder; empty when its step folder is at the top of its volume.
  std::string run;
  // The configuration signature written for a person.
  std::string configuration;
  std::optional<std::string> project_name;
  std::vector<std::string> master_files;  // sorted
  int64_t files = 0;
  int64_t bytes = 0;
  std::vector<std::string> stages;  // the stages holding intermediates, in pipeline order
  bool operator==(const OffloadGroup&) const = default;
};

// One group per cleanup candidate, in the candidates' order (largest reclaimable first).
std::vector<OffloadGroup> groups(db::Session& session);

// Where an intermediate of `run` at `relative_path` goes below the destination: the last two
// folders of the run (its only one when it has one) followed by the path after the run, which
// begins with the step folder; for an empty run the bare file name.
std::string relative_target(std::string_view relative_path, std::string_view run);

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 3> BLOCKING{"source_missing", "target_conflict", "target_invalid"};
inline constexpr std::string_view NOT_THERE = "the file is not currently there";

// One intermediate in a plan.
struct OffloadItem {
  int64_t artifact_id = 0;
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
struct OffloadPlan {
  fs::path root;
  std::vector<OffloadGroup> groups;  // in the order of the finding
  std::vector<OffloadItem> items;    // by volume-relative path
  std::optional<uint64_t> free_bytes;
  std::optional<std::string> root_issue;
  bool frees_archive = false;
  std::optional<destination_area::Area> area;
  std::optional<destination::Issue> destination_issue;
  std::optional<std::set<int64_t>> copied;  // ready items whose move copies across file systems

  std::vector<OffloadItem> ready_items() const;
  std::vector<OffloadItem> blocked_items() const;
  int64_t required_bytes() const;
  // Nothing when the free space is unknown and something must be copied.
  std::optional<bool> enough_space() const;
  bool can_execute() const;
};

// The plan of the runs named by `keys` below the folder `root`; reads no file content and moves
// nothing. OffloadError NO_RUN_SELECTED when no key names a present group.
OffloadPlan build_plan(db::Session& db, const std::set<std::string>& keys, const fs::path& root);

// (position from 1, number of ready items, the item) before each file is attempted.
using Progress = std::function<void(int64_t, int64_t, const OffloadItem&)>;

// Moves every ready item as a durable run of kind "offload" whose ids name processing-output
// records. OffloadError PLAN_NOT_SAFE (nothing locked or written) unless `can_execute`; the
// durable run's refusals before its first file pass through unchanged.
manifest::Manifest execute(db::Session& db, const OffloadPlan& plan, const Progress& on_progress = {});

// Puts the recorded moves of an "offload" run back through the durable undo; the records return
// to their earlier place. FileOperationsBusy when another file run holds the lock.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored = {});

}  // namespace corvane::offload
