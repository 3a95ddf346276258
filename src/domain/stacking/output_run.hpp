#pragma once
// Writing a reviewed stacking output: every "ready" file of the plan becomes a verified copy or
// a hard link below the approved root, recorded file by file in a "stacking-output" run
// manifest. Raw files are only read; nothing is overwritten or deleted; no catalogue row is
// written. The run is not journaled: its manifest describes what was written as each file
// completes (lines appended and closed, not forced to the device), so a manifest cut off by the
// end of the process still lists every file that was finished.
//
// Points reached through db::fault_points for crash tests: "output writing" (the way to the
// target is held, nothing of the file written yet), "output link made", "output move recorded";
// the copy's own points are the transfer engine's.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/stacking/output_plan.hpp"

namespace corvane::output_run {

inline constexpr std::string_view NOT_SAFE = "the stacking output plan is not safe to execute";
inline constexpr std::string_view LINK_MISMATCH = "created link does not refer to the raw file";
inline constexpr std::string_view OPERATION_COPY = "copy_verify";
inline constexpr std::string_view OPERATION_HARDLINK = "hardlink";

// Position counted from 1, the number of ready items, the item; called before the file is touched.
using Progress = std::function<void(int64_t, int64_t, const output_plan::OutputItem&)>;

// Writes the plan's ready items inside the catalogue activity of `session` (nothing is written
// to the catalogue). Before the manifest exists: OutputError NOT_SAFE, AreaChangedError,
// CatalogueBusy; afterwards each failed file gets its "failed" line and the run goes on.
manifest::Manifest execute(db::Session& session, const output_plan::OutputPlan& plan, const Progress& progress = {});

// The recorded output runs of a project, newest first; removal manifests, other projects and
// headers that cannot be read are left out.
std::vector<manifest::Manifest> output_manifests(int64_t project_id);

inline constexpr std::string_view STATE_WRITTEN = "written";
inline constexpr std::string_view STATE_FAILED = "failed";
inline constexpr std::string_view STATE_INTERRUPTED = "interrupted";
inline constexpr std::string_view STATE_REMOVED = "removed";
// Where a recorded output stands: "removed" once a finished removal run names it, else
// "interrupted" without an end line, "failed" when a file failed, else "written".
std::string output_state(const manifest::Manifest& output);

}  // namespace corvane::output_run
