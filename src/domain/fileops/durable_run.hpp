#pragma once
// The durable run of an approved plan: one unit (a frame with its companions) at a time, each
// file announced in the journal and flushed before it moves, each frame's new place committed on
// its own right after its file moved. No transaction ever spans a transfer, so a later failure
// cannot take back what has moved, and the catalogue lags the disk by at most the file being
// moved; whatever a stop leaves between the two is settled by the reconciliation, which every
// run makes first.
//
// From the first unit on, no file or catalogue failure is raised: each is in the journal. The
// run stops (and records every later item as not attempted) when the approved root changes, an
// intent cannot be written, a moved frame's catalogue entry cannot be written, an unforeseen
// error occurs, or the progress callback raises; every other failure fails one file.
//
// Runs on the caller's worker thread with the caller's session, inside the file-operations lock
// for its whole length. Points reached for crash tests: "intent flushed", "transfer done",
// "route and move lines written", "catalogue committed", "before the checkpoint", "before the
// end line" (and the transfer engine's own).
//
// `undo` puts a recorded run back the same way, newest move first, as a run of its own (kind
// "undo"): each file announced in the undo's journal before it moves, its place committed right
// after. A return that failed with the file at both places (its copy published at home, the
// file it copied not yet removed) is completed by removing that file once the two prove the
// recorded bytes, as a pass completes one cut there; otherwise both stay and the failure says so.
// Points: "undo intent flushed", "undo transfer done", "undo move line written", "undo
// catalogue committed", "undo before the end line".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/session.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/run_summary.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::durable_run {

// The run cannot go on because its record or the catalogue cannot be written.
class RunStoppedError : public OSError {
 public:
  explicit RunStoppedError(std::string message) : OSError(std::move(message)) {}
  std::string kind() const override { return "RunStoppedError"; }
};

// (item number from 1, number of items, the item) before each unit.
using Progress = std::function<void(int64_t, int64_t, const organizer::PlannedMove&)>;
// A scope held around the primary file's move, entered once the file is held and before its
// intent is written; what it raises refuses the file.
using PrimaryGuard = std::function<std::shared_ptr<void>(const organizer::PlannedMove&, file_transfer::Pinned&)>;

inline constexpr std::string_view NO_AREA = "this plan carries no checked destination";
// An undo's failure for a file a cut run left at both places whose two copies differ.
inline constexpr std::string_view DOUBLED_DIFFERS =
    "the file is at both places, and the copy at the target does not have the bytes of the file at the source; "
    "both are left as they are";

// Runs the plan as `kind` ("organise", "quarantine", "restore", "offload", "duplicates"); the
// journal's `settled_before` holds the pass made at the start. Raised before any file moves:
// PlanError without area, FileOperationsBusy, AreaChangedError, a failure creating the journal
// or writing its plan.
manifest::Manifest execute(db::Session& db, const organizer::OrganisePlan& plan, const Progress& on_progress = {},
                           std::string_view kind = manifest::ORGANISE, const Json& metadata = Json::object(),
                           const PrimaryGuard& primary_guard = {});
// The organiser's runs (organise, quarantine, restore).
manifest::Manifest execute_plan(db::Session& db, const organizer::OrganisePlan& plan, const Progress& on_progress = {},
                                std::string_view kind = manifest::ORGANISE);
// 16 hex digits naming the plan the journal's item numbers refer to.
std::string fingerprint(const organizer::OrganisePlan& plan);

// Hears the run's record of every file that came back, inside the transaction committing its
// place; what it raises counts as a catalogue failure.
using OnRestored = std::function<void(const manifest::MoveRecord&)>;

// Puts the run's moves that have no recorded return back, newest first, then removes the folders
// below the run's root that those files leave empty (never the root, never a folder holding
// anything). Raised: FileOperationsBusy,
// errors reading the run's journal, a failure creating the undo's journal (nothing moved then).
// Everything later is in the result and the undo's journal.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest, const OnRestored& on_restored = {});

}  // namespace corvane::durable_run

namespace corvane::organizer {

// The organiser's undo of an organise, quarantine or restore run.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored = {});

}  // namespace corvane::organizer
