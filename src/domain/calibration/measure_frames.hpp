#pragma once
// The "Measure frames" task: reads the pixels of every catalogued frame that has no measurement
// yet, calibration frames first (darks, bias, dark flats, flats: the pedestal and the series
// checks rest on them), then raw lights, and stores each frame's `quality`; then measures the
// sky of the lights and keeps the reports over that calibration (the groups' reasons, the
// pedestal gaps, the site estimates) as the catalogue setting "sky_measurement", which the pages
// read instead of fitting the groups again.
//
// Files are read on a pool of worker threads, in catalogue order, a few ahead of the writer;
// every catalogue write happens on the calling thread in batches of at most BATCH_SECONDS of
// work, each committed on its own, so a stop, a crash or a pulled drive loses at most one batch
// and the next run measures only what is still unmeasured. Nothing of a frame but `quality`,
// `quality_measured_at`, `sky_measured` and its time changes. A file that cannot be measured is
// listed with its reason and the run goes on; any other error ends the run with every committed
// batch kept. A file found damaged is recorded with its stamp (`quality_failures`) in the batch
// of its reading, and no later run reads it again while the catalogue keeps the same stamp.
//
// The task description, its preparation and its execution follow the scan's shape (one exclusive claim
// on catalogue edits, a shared source claim and the storage claims of every volume it reads,
// one catalogue activity for the whole run). Texts in context "MeasureFrames".

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/calibration/sky_measurement.hpp"
#include "domain/calibration/sky_reports.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::db {
class Engine;
}

namespace corvane::measure_frames {

inline constexpr const char* KIND = "catalogue.measure";
inline constexpr const char* DEDUPLICATION_KEY = "catalogue:measure:profile";
// The kinds measured, in the order they are read.
inline constexpr std::array<std::string_view, 5> ORDER = {"dark", "bias", "dark_flat", "flat", "light"};
inline constexpr std::array<std::string_view, 4> CALIBRATION_TYPES = {"dark", "bias", "dark_flat", "flat"};
// Work committed together, at most.
inline constexpr double BATCH_SECONDS = 2.0;
// The catalogue setting that keeps the last sky step.
inline constexpr std::string_view RUN_SETTING = "sky_measurement";

// Where tests interrupt a run.
inline constexpr std::string_view FAULT_BATCH_WRITTEN = "measure_frames.batch_written";
inline constexpr std::string_view FAULT_BEFORE_COMMIT = "measure_frames.before_commit";
inline constexpr std::string_view FAULT_BATCH_COMMITTED = "measure_frames.batch_committed";

// How many frames still lack a measurement; frames recorded as damaged, whose files have not
// changed since, do not count.
struct Pending {
  int64_t calibration = 0;
  int64_t lights = 0;
  int64_t total() const { return calibration + lights; }
  bool operator==(const Pending&) const = default;
};
// The whole archive.
Pending pending(db::Session& db);
// Unmeasured calibration frames by camera (none: frames without a camera); cameras without any
// are left out.
std::map<std::optional<std::string>, int64_t> pending_calibration(db::Session& db);
// Unmeasured raw lights of one project.
int64_t pending_lights(db::Session& db, int64_t project_id);

// The frames a run reads, in the order it reads them: not those recorded as damaged whose files
// have not changed since.
std::vector<quality::Candidate> candidates(db::Session& db);

// A frame that could not be measured: where it was looked for and why (English, as the error
// kinds word it), and whether its file is damaged (recorded; read again only once it changes)
// rather than out of reach (read again by the next run).
struct Problem {
  std::string path;
  std::string reason;
  bool damaged = false;
  bool operator==(const Problem&) const = default;
};

// What a run did.
struct Outcome {
  int64_t total = 0;     // frames it set out to read
  int64_t measured = 0;  // measurements stored
  int64_t bytes_read = 0;
  std::vector<Problem> unmeasured;
  // Frames not read again: recorded as damaged by an earlier run, their files unchanged since.
  std::vector<Problem> known;
  bool stopped = false;
  std::optional<sky_measurement::SkyResult> sky;  // absent when the run ended before its sky step
  bool operator==(const Outcome&) const = default;
};

struct Progress {
  int64_t done = 0;  // frames handled (measured or not)
  int64_t total = 0;
  int64_t bytes_read = 0;
  std::string file;  // the frame's file name; empty in the sky step
  bool sky = false;  // the sky step has begun
};

struct Options {
  int workers = 0;                        // file readers; 0: one per core, at least 2
  double batch_seconds = BATCH_SECONDS;   // work per commit, at most
  std::function<double()> clock;          // monotonic seconds; the system's by default
  std::function<void(const Progress&)> on_progress;  // on the calling thread, once per frame
  std::function<bool()> should_stop;      // asked before each frame
  // Reads one frame; `quality::measure_file` by default. Runs on a worker thread.
  std::function<Json(const std::string& path, const std::optional<std::string>& bayer_pattern)> measure;
};

// Runs the measurement on the calling thread with sessions of its own on `engine`. Catalogue
// errors propagate (committed batches stay); CatalogueBusy when another writer holds it.
Outcome run(const std::shared_ptr<db::Engine>& engine, const Options& options = {});

// ---- The last sky step, as the pages show it ------------------------------------------------

// One photometric group of the last sky step.
struct GroupNote {
  std::string group;                 // the key's label
  int64_t frames = 0;
  bool usable = false;
  std::string reason_code;           // sky_measurement::REASON_… , empty while usable
  std::string reason;                // the English reason
  int64_t frames_in_night = 0;
  double moon_share = 0.0;
  double moon_span_nl = 0.0;
  std::vector<int64_t> session_ids;
  bool operator==(const GroupNote&) const = default;
};

struct RunRecord {
  std::string computed_at;
  sky_measurement::SkyResult sky;
  std::vector<GroupNote> groups;
  std::vector<sky_reports::PedestalGap> pedestal_gaps;
  std::vector<sky_reports::SiteEstimate> site_estimates;
  bool operator==(const RunRecord&) const = default;
};

Json to_json(const RunRecord& record);
// Members of the wrong shape read as absent; none for a value that is no object.
RunRecord record_from_json(const Json& value);
// Writes the setting row (the caller commits).
void save_record(db::Session& db, const RunRecord& record);
// The stored record, or none before the first sky step.
std::optional<RunRecord> load_record(db::Session& db);

// ---- The task -------------------------------------------------------------------------------

// The task description before preparation: the exclusive claim on catalogue edits.
tasks::Spec specification();
// The task description with the claims of the volumes it will read. Runs short read-only sessions.
tasks::Spec prepare(const tasks::Spec& spec, const task_adapters::StopEvent& stop,
                    const std::shared_ptr<db::Engine>& engine);
// Runs on the task's worker thread inside a task activity; publishes the Outcome first, and
// reports its finish as its last progress. A run that could not reach every frame ends failed
// with the list of them; a stopped one cancelled. Otherwise it succeeds, and damaged files,
// found now or known from before, are its warning (`result_text`).
tasks::Result execute(const task_adapters::Context& context, const std::shared_ptr<db::Engine>& engine,
                      Options options = {});

// The task's progress line: "412 of 9312 frames · 3.1 GB read", or the sky step's.
std::string progress_text(const Progress& progress);
// The task's last progress line, once the run is over: "Finished", or "Nothing new to measure"
// when it had no frame to read.
std::string finished_text(const Outcome& outcome);
// The details of a run that could not measure everything: the sentence, then the first
// `LISTED` frames with their reasons, one a line, and "and N more".
inline constexpr size_t LISTED = 20;
std::string problems_text(const std::vector<Problem>& problems);
// The task's result text: the frames out of reach (`problems_text`), then those found damaged by
// this run, then those known damaged before, each group as a sentence and its list; empty when
// there is none.
std::string result_text(const Outcome& outcome);

}  // namespace corvane::measure_frames
