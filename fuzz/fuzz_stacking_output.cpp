// Any bytes as a recorded stacking output and as a stored stacking selection. The manifest is
// reviewed for removal (header, root, move lines, the walk to each recorded target and its raw
// candidates; a review only reads), and the same bytes as a selection record go through the key
// reader and the comparison with a small preview. Each either works or raises a library error;
// none may crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "input_file.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;

namespace {

stacking_plans::StackingPreview small_preview() {
  stacking_plans::StackingPreview preview;
  preview.project_id = 1;
  stacking_plans::PlanGroup group;
  group.session_id = 3;
  group.filter_name = "Ha";
  group.line = "Ha";
  group.captured_frame_ids = {1, 2, 3};
  group.assessed_frame_ids = {1, 2};
  group.frame_ids = {1};
  group.window_mode = "model";
  group.configured_intervals = {{"20:00", "23:00"}};
  preview.groups.push_back(group);
  group.line = "OIII";
  group.frame_ids = {};
  preview.groups.push_back(group);
  return preview;
}

void selection(const uint8_t* data, size_t size) {
  const Json record = Json::parse(data, data + size, nullptr, false);
  if (record.is_discarded()) return;
  static const stacking_plans::StackingPreview preview = small_preview();
  const auto keys = stacking_plans::keys_from_record(record);
  (void)stacking_plans::matches_snapshot(record, preview, keys);
  (void)stacking_plans::matches_snapshot(record, preview, preview.default_keys());
  (void)preview.summary(keys);
  const Json again = stacking_plans::selection_record(preview, keys);
  if (!stacking_plans::matches_snapshot(again, preview, keys)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  selection(data, size);
  const auto& file = fuzz_input::path("stacking-output", ".jsonl");
  if (!fuzz_input::write(file, data, size)) return 0;
  try {
    const output_removal::RemovalPlan plan = output_removal::build_removal_plan(file);
    for (const auto& item : plan.items) {
      (void)item.raw_issue();
      // A review of a made-up record never finds anything to remove outside what it recorded.
      if (item.status == output_removal::REMOVABLE && !item.target.is_absolute()) __builtin_trap();
    }
    (void)plan.can_execute();
    (void)plan.removable_bytes();
  } catch (const Error&) {
  }
  return 0;
}
