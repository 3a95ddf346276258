#pragma once
// The backup run: a reviewed plan becomes one version on the destination. Only verified objects
// are ever published, every verified entry is journaled on the destination, copy evidence is
// recorded for catalogued frames, and the outcome is written to the inventory (twice: with the
// outcome, then with the telemetry), the catalogue, the local report and the notifications. An
// interruption at any point leaves only verified objects, a journal of what was verified and a
// local record that `reconcile_interrupted` settles.
//
// Crash points reached on the way: "backup-recorded", "backup-running-inventory",
// "backup-object-published", "backup-journal-batch" (the version's journal lines of a batch are
// written, the run journal's not yet), "backup-run-journal-batch", "backup-evidence-batch",
// "backup-catalogue-staged", "backup-log-copied", "backup-first-end-write",
// "backup-row-finished", "backup-second-end-write".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/plan.hpp"
#include "util/json.hpp"

namespace corvane::backup_run {

namespace fs = std::filesystem;
using backup_plan::Plan;
using backup_plan::StopEvent;

inline constexpr int64_t JOURNAL_BATCH = 100;
inline constexpr double GUARD_SECONDS = 2.0;
// New objects of at least this size overlap with the next one (its sync and read-back while the
// next is written); below it the extra request costs more than the overlap saves.
inline constexpr int64_t OVERLAP_BYTES = 4 * 1048576;
// Smaller new objects are copied in batches, one helper request each (the helper copies several
// at once and publishes them in plan order): the first batch of a run holds one file and each next
// twice as many, up to BATCH_FILES files or BATCH_BYTES bytes, so the first files are told of as
// soon as they are safe and a long run pays one request per hundreds of files.
inline constexpr size_t BATCH_FILES = 1024;
inline constexpr int64_t BATCH_BYTES = 64 * 1048576;
// The run journal's kind in the data folder's "manifests".
inline constexpr const char* JOURNAL_KIND = "managed-backup";

// Refusal texts. A plan that cannot execute is refused with `Plan::refusal`, which begins with
// CANNOT_EXECUTE and names the cause.
inline constexpr const char* CANNOT_EXECUTE = "the backup plan cannot be executed";
inline constexpr const char* RESTORE_BEFORE_RUN = "restore the deleted backup job before running it";
inline constexpr const char* JOB_CHANGED = "the backup job changed since the preview";
// Error texts of the copy loop (each followed by a path).
inline constexpr const char* SOURCE_CHANGED = "source changed since the preview: ";
inline constexpr const char* SOURCE_CHANGED_COPYING = "source changed while copying: ";
inline constexpr const char* OBJECT_DAMAGED = "backup object is damaged: ";

// (bytes done, bytes in all entries, the current file name).
using RunProgress = std::function<void(int64_t done, int64_t total, const std::string& name)>;

struct RunOptions {
  std::shared_ptr<const StopEvent> stop;
  RunProgress progress;
  backup_activity::Callback telemetry;
  std::optional<std::string> retry_of;
  bool scheduled = false;
  // Hears the run id once the run is recorded.
  std::function<void(const std::string& run_id)> begun;
};

// What the notifications are handed at the end of an unscheduled run.
struct Delivery {
  std::string job_id;
  std::string job_name;
  std::string action = "backup";
  std::string status;
  std::optional<std::string> error;
  std::string event;  // the run id
};
using Deliver = std::function<void(const Delivery&)>;
// Where unscheduled outcomes go; until the notifications exist nothing is delivered. Returns the
// previous receiver.
Deliver set_deliver(Deliver deliver);

// Runs the reviewed plan and returns the run id, also when the run failed or was stopped (the
// outcome is in the `backup_run` row). Refusals before anything is written raise; so does a
// failure of the finish's local records. Runs inside the caller's helper session.
std::string execute(const Plan& plan, const RunOptions& options = {});

// A verified copy of `source` at `target`, published only when the target name is free, with
// `modified_ns` as its modification time when given. `copying` and `verifying` hear the bytes of
// each pass. With `owner` (a run id) the copy's scratch carries it (".<target name>.<owner>.part"),
// so the engine can tell the scratch a killed run of its own left from a copy someone else is
// writing.
void _copy(const fs::path& source, const fs::path& target, const std::string& digest,
           const std::shared_ptr<const StopEvent>& stop, const std::function<void(int64_t)>& copying = nullptr,
           const std::function<void(int64_t)>& verifying = nullptr,
           const std::optional<int64_t>& modified_ns = std::nullopt, const std::string& owner = {});

// The size from which new objects overlap (OVERLAP_BYTES); tests lower it to have every copy
// overlap. Returns the previous size.
int64_t _set_overlap_bytes(int64_t bytes);

// The files of the first batch (1) of a run or a recovery; tests raise it to have several files
// in flight from the start. Returns the previous number.
size_t _set_first_batch(size_t files);
size_t _first_batch();

// Records copy evidence (`Json` inventory entries with "frame_id", "source", "object" as the
// absolute object path, "digest", "size", "mtime_ns", "target_mtime_ns", "independent",
// "verified_at") for `job_id` in one transaction; frames gone or moved since are left out.
void _register_evidence(const std::string& job_id, const std::string& volume_id, const std::vector<Json>& records);

// As above, for the rows the run keeps as they are ("target" the absolute object path; their
// job and volume are the ones given, not read from them).
void _register_evidence_rows(const std::string& job_id, const std::string& volume_id,
                             std::span<const db::BackupEvidence> rows);

// The record of a verified entry is `to_json(entry)` followed by "verified_at" and
// "target_mtime_ns". Appends its inventory text (`json_pretty_at(record, 2)`) to `inventory` and
// its journal line (`json_compact_unicode(record)`, no line feed) to `journal`, written straight
// from the entry: a run of many entries builds no record.
void _render_record(const backup_plan::Entry& entry, const std::string& verified_at, int64_t target_mtime_ns,
                    std::string& inventory, std::string& journal);

// The current time as ISO-8601 text in UTC with "+00:00".
std::string now();

// When an end write of the inventory fails after the outcome may have reached the destination, the
// inventory may hold another outcome than the row; the finish then leaves a note (a file named by
// the run id in this folder of the data folder) until a later write or the start-up settling makes
// the two agree. A run that ends without its end writes (stopped, or its helper lost) and a run
// the settling finds ended leave one too: their inventories stay "running" and their scratch may
// remain until the engine settles them before it next writes to the destination. Notes are
// written and removed in process: a broken helper must not lose one.
inline constexpr const char* OUTCOME_NOTES = "backup-outcome-notes";
fs::path _outcome_note(const std::string& run_id);
void _note_outcome(const std::string& run_id);
// The run ids of the notes left.
std::vector<std::string> _noted_runs();
void _forget_outcome_note(const std::string& run_id);

// Marks the inventory of the version written by the run of `run_id` with the outcome of its
// catalogue row when it holds another final one (the row is the record the user was told); an
// inventory still "running" is left to the settling of interrupted versions. Raises on file errors
// and on another volume in the destination's place; true when it rewrote the inventory.
bool _mark_inventory_as_row(const std::string& run_id);

}  // namespace corvane::backup_run
