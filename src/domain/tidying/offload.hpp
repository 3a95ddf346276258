#pragma once
// Offload of processing intermediates: the finished stacking runs whose calibrated, corrected,
// debayered and registered copies can be made again from the raw frames, one group per run
// folder and configuration, and where each intermediate goes below a chosen destination. Nothing
// here moves or writes anything.
//
// Not built yet: the plan of a run's intermediates into a destination, its journaled run and its
// undo (they need the durable run of an approved plan).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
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

}  // namespace corvane::offload
