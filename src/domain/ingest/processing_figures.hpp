#pragma once
// What the recorded processing output costs and offers: disk space per batch-preprocessing step,
// the masters and how they were made, and the finished configurations of a run that still keep
// working copies (a finding only: nothing here deletes, moves or stores anything). Every call
// reads the caller's session afresh and writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::processing_figures {

// One step and what its files take on disk. A null stage is output outside any batch layout,
// reported so the balance adds up to what is on disk.
struct StageSummary {
  std::optional<std::string> stage;
  int64_t files = 0;
  int64_t bytes = 0;  // a null size counts 0

  bool is_master() const;
  bool operator==(const StageSummary&) const = default;
};

// One finished integration.
struct Master {
  std::string file_name;  // the stored name, else the path's last segment
  std::string relative_path;
  std::optional<std::string> config_signature;
  std::optional<std::string> source_frame_type;
  std::optional<int64_t> frame_count;
  int64_t bytes = 0;

  // The signature in words.
  std::string configuration() const;
  bool operator==(const Master&) const = default;
};

// A finished configuration of one run that still keeps its working copies.
struct CleanupCandidate {
  std::optional<int64_t> project_id;
  std::optional<std::string> project_name;
  std::string run;  // the run's volume-relative folder, "" at the top of a volume
  std::string config_signature;
  std::vector<std::string> master_files;  // sorted, empty names left out
  std::optional<int64_t> master_frames;   // the largest count among the masters that have one
  std::vector<StageSummary> stages;       // intermediate steps in step order

  std::string configuration() const;
  int64_t files() const;
  int64_t reclaimable_bytes() const;
  bool operator==(const CleanupCandidate&) const = default;
};

// Files and bytes of one output kind.
struct ArtifactSummary {
  std::string kind;
  int64_t files = 0;
  int64_t bytes = 0;
  bool operator==(const ArtifactSummary&) const = default;
};

// Files and bytes per step (of one project when given), in step order, rows without a step last.
std::vector<StageSummary> stage_summary(db::Session& db, std::optional<int64_t> project_id = std::nullopt);
// The masters (of one project when given), ordered by file name in code-point order.
std::vector<Master> masters(db::Session& db, std::optional<int64_t> project_id = std::nullopt);
// Per run and configuration: a master and intermediates left, largest reclaimable first. A run
// holding any undescribed output is skipped whole: what it holds has not been fully examined.
// Filtered by project, a candidate counts only that project's rows of its group.
std::vector<CleanupCandidate> cleanup_candidates(db::Session& db, std::optional<int64_t> project_id = std::nullopt);
// Files and bytes per output kind, largest byte total first (ties by kind).
std::vector<ArtifactSummary> summary(db::Session& db);

}  // namespace corvane::processing_figures
