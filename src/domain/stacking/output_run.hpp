#pragma once
// Writing a reviewed stacking output: every "ready" file of the plan becomes a verified copy or
// a hard link below the approved root, recorded file by file in a "stacking-output" run
// manifest. Raw files are only read; nothing is overwritten; no catalogue row is written.
//
// The run is journaled like every file run, so a process that ends while it writes leaves
// nothing that nobody removes: its plan of ready files, and each file's intent (the source as
// held, its sample, the private partial name its copy is written under) reach the device before
// the file is touched; the move line follows the published file and carries the identity of
// what was written (device, file id, size, modification time), which the removal compares. The
// check of interrupted runs settles a cut output: the partial goes, a published file with the
// held source's bytes is recorded, the rest is recorded as not written. The run holds the
// file-operations lock, so that check never looks at an output being written, and settles any
// open run first. A copy whose move line cannot be written is removed again.
//
// A file the plan found already at its target with its source's bytes is verified again and
// recorded as part of the output in a "present" line (the members of a move line: its SHA-256
// and identity as verified), before any file is written; the end line counts them as "present".
// One that no longer verifies gets a "failed" line.
//
// A stop asked for between files ends the run "stopped": every later file gets its
// "not-attempted" line and the end line names the stop.
//
// Points reached through db::fault_points for crash tests: "output writing" (the way to the
// target is held, nothing of the file written yet), "output intent flushed", "output link made",
// "output move recorded", "output before the end line"; the copy's own points are the transfer
// engine's.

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
inline constexpr std::string_view STOP_ASKED = "the output was stopped on request";
inline constexpr std::string_view RECORD_FAILED = "the run's record cannot be written";
inline constexpr std::string_view PRESENT_CHANGED =
    "the file found at the target no longer has the bytes of its raw file";

// Position counted from 1, the number of ready items, the item; called before the file is touched.
using Progress = std::function<void(int64_t, int64_t, const output_plan::OutputItem&)>;
// Asked between files (after the progress call, before the file is touched): true stops the run.
using ShouldStop = std::function<bool()>;

// Writes the plan's ready items inside the catalogue activity of `session` (nothing is written
// to the catalogue) and the file-operations lock. Before the manifest exists: OutputError
// NOT_SAFE, CatalogueBusy, FileOperationsBusy, AreaChangedError; afterwards each failed file gets
// its "failed" line and the run goes on (it stops when its record cannot be written or a stop
// is asked). The manifest's `settled_before` holds the pass made first.
manifest::Manifest execute(db::Session& session, const output_plan::OutputPlan& plan, const Progress& progress = {},
                           const ShouldStop& should_stop = {});

// The recorded output runs of a project, newest first; removal manifests, other projects and
// headers that cannot be read are left out.
std::vector<manifest::Manifest> output_manifests(int64_t project_id);

inline constexpr std::string_view STATE_WRITTEN = "written";
inline constexpr std::string_view STATE_FAILED = "failed";
inline constexpr std::string_view STATE_INTERRUPTED = "interrupted";
inline constexpr std::string_view STATE_STOPPED = "stopped";
inline constexpr std::string_view STATE_REMOVED = "removed";
// Where a recorded output stands: "removed" once a finished removal run names it, else
// "interrupted" without an end line, "stopped" when its end line names a stop, "failed" when a
// file failed, else "written".
std::string output_state(const manifest::Manifest& output);

}  // namespace corvane::output_run
