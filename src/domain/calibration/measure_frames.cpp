/*
 * Finds the frames that still lack a measurement, reads and stores them, measures the sky, and
 * turns the outcome into a stored record, texts and a task result. In run, a bounded queue of
 * slots joins the readers to the one writer: jobs are submitted in frame order, fill their slot's
 * promise in whatever order they finish, and are taken from the front, so storing follows frame
 * order. The damage records loaded first decide what is skipped and grow as files fail. Only an
 * unstopped run reaches the sky step, whose RunRecord load_record later rebuilds. execute wraps
 * run with claim checks, throttled progress and the final state.
 */
#include "domain/calibration/measure_frames.hpp"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/text/quantities.hpp"
#include "util/error.hpp"
#include "util/job_pool.hpp"
#include "util/log.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::measure_frames {
namespace {

namespace fs = std::filesystem;
using tasks::Claim;
using tasks::State;

// A function-local static is built at the first call, and C++ guarantees that one thread does so
// while others wait.
const log::Logger& logger() {
  static const log::Logger instance("corvane.domain.calibration.measure_frames");
  return instance;
}

QString tr(const char* text) { return QCoreApplication::translate("MeasureFrames", text); }
// The count selects the plural form of the translation, and Qt puts it in place of %n; other
// values go in through fill.
QString tr(const char* text, int64_t count) {
  return QCoreApplication::translate("MeasureFrames", text, nullptr, static_cast<int>(count));
}
// Changes the pattern in place and returns the same string, so it needs a named QString and calls
// can follow one another. Placeholders are found by name, so a translation may reorder them.
QString& fill(QString& pattern, const char* name, const QString& value) {
  return pattern.replace(QStringLiteral("{%1}").arg(QLatin1String(name)), value);
}

// The kinds travel as one JSON text bound to a single parameter, which json_each unfolds in SQL,
// so the statement stays the same for one kind or four.
std::string types_json(const std::vector<std::string_view>& types) {
  Json list = Json::array();
  for (const std::string_view type : types) list.push_back(std::string(type));
  return json_text(list);
}

// Unmeasured frames of the measured kinds, with a science light's purpose rule, less the frames
// of a list of ids (those known to be damaged). Takes the kinds and the ids, both as JSON lists.
constexpr std::string_view UNMEASURED =
    "f.quality_measured_at IS NULL AND f.frame_type IN (SELECT value FROM json_each(?))"
    " AND (f.frame_type <> 'light' OR f.capture_purpose IS NULL OR f.capture_purpose = 'science')"
    " AND f.id NOT IN (SELECT value FROM json_each(?))";

// Second parameter of UNMEASURED. It is built from the records that are current, not from all
// stored ones, so a frame whose record no longer holds is counted again. An empty list excludes
// nothing, because NOT IN over no rows is true.
std::string damaged_json(db::Session& db) { return quality_failures::ids_json(quality_failures::current(db)); }

// No value reads as 0. The query has to yield an integer: std::get throws on a value of another
// type, so this serves COUNT and the like.
int64_t count(db::Session& db, const std::string& sql, const db::Params& params) {
  const std::optional<db::Value> value = db.scalar(sql, params);
  return value ? std::get<int64_t>(*value) : 0;
}

// The last reading of one file, handed from its worker to the writer.
struct Reading {
  // Set exactly when the measurement returned; otherwise error tells why. The writer tests this
  // optional, not the JSON inside it, to choose between storing and listing the frame.
  std::optional<Json> quality;
  std::string error;
  bool damaged = false;  // the error says the file itself is damaged
  int64_t bytes = 0;
};

// One per submitted frame, shared by the job that fills it and the queue that waits on it. The
// promise must stay declared before the future, since members are initialised in that order and
// the future is taken from the promise.
struct Slot {
  std::promise<Reading> promise;
  std::future<Reading> future = promise.get_future();
};

int worker_count(const Options& options) {
  if (options.workers > 0) return options.workers;
  // hardware_concurrency may return 0 when the number is unknown, and the lower bound then gives 2
  // readers; 8 cores give 8.
  return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

// Why a frame cannot be read before it is opened, or nothing.
std::optional<std::string> unreachable(const quality::Candidate& frame) {
  // The checks go from the volume to the file, so the reason names the outermost thing that is
  // absent: a frame on an unplugged drive is reported as offline, not as a missing file.
  if (!frame.mount || frame.mount->empty()) {
    return "OSError: the volume it lies on has never been mounted here, so the file cannot be found";
  }
  std::error_code error;
  if (!fs::is_directory(*frame.mount, error)) {
    return "OSError: its volume is offline (" + *frame.mount + " is not mounted)";
  }
  // No path is the last obstacle before the file itself. The reading job dereferences the path
  // without a test of its own, relying on this return having marked such a frame to be skipped.
  const std::optional<std::string> path = frame.path();
  if (!path) return "OSError: its stored path leaves its volume";
  // A file that is simply absent leaves the error code clear, so ENOENT is supplied by hand.
  // Another failure of the lookup, such as a denied permission, keeps its own code.
  if (!fs::exists(*path, error)) {
    if (error) return recorded_text(make_os_error(error.value(), *path));
    return recorded_text(make_os_error(ENOENT, *path));
  }
  return std::nullopt;
}

// Falls back to the path relative to the volume, so a frame without a usable full path can still
// be named in the lists.
std::string shown_path(const quality::Candidate& frame) { return frame.path().value_or(frame.relative_path); }

// The frames to read, in reading order, and the damaged ones left unread.
struct Selection {
  std::vector<quality::Candidate> read;
  std::vector<quality::Candidate> known;
};

// Asks for the candidates one kind at a time in the sequence of ORDER, which puts all calibration
// frames ahead of the first light. Damaged frames are set aside here rather than dropped, because
// the result text names them too.
Selection selection_of(db::Session& db, const quality_failures::Failures& damaged) {
  Selection out;
  for (const std::string_view type : ORDER) {
    for (quality::Candidate& frame : quality::candidates(db, {std::string(type)})) {
      (damaged.contains(frame.id) ? out.known : out.read).push_back(std::move(frame));
    }
  }
  return out;
}

// The first LISTED problems, one a line, and how many more there are.
std::string listed(const std::vector<Problem>& problems) {
  std::string text;
  // With 23 problems, 20 lines are shown and "and 3 more" follows; with exactly 20 there is no
  // such tail.
  const size_t shown = std::min(problems.size(), LISTED);
  for (size_t i = 0; i < shown; ++i) text += "\n" + problems[i].path + ": " + problems[i].reason;
  if (problems.size() > shown) {
    QString more = tr("and {count} more");
    text += "\n" + fill(more, "count", QString::number(problems.size() - shown)).toStdString();
  }
  return text;
}

// The reports over the calibration the sky step made, as the pages show them.
RunRecord record_of(db::Session& db, const sky_measurement::SkyResult& sky,
                    const std::vector<sky_measurement::GroupCalibration>& groups) {
  // Uses the groups measure_sky has just filled, so notes, pedestal gaps and site estimates all
  // describe the same calibration. Unusable groups are noted too, with their reason.
  RunRecord record;
  record.computed_at = iso_utc_seconds(clock::now_us());
  record.sky = sky;
  for (const sky_measurement::GroupCalibration& g : groups) {
    record.groups.push_back({.group = g.key.label(),
                             .frames = g.frames,
                             .usable = g.usable(),
                             .reason_code = g.reason_code,
                             .reason = g.reason,
                             .frames_in_night = g.frames_in_night,
                             .moon_share = g.moon_share,
                             .moon_span_nl = g.moon_span_nl,
                             .session_ids = g.session_ids});
  }
  record.pedestal_gaps = sky_reports::pedestal_gaps(db, groups);
  record.site_estimates = sky_reports::site_estimates(db, groups);
  return record;
}

}  // namespace

Pending pending(db::Session& db) {
  // Both counts share one list of damaged ids. They follow the rule in UNMEASURED, whereas a run
  // picks its frames through quality::candidates, so a change to one rule has to be matched in the
  // other or the numbers shown and the frames read drift apart.
  Pending out;
  const std::string sql = cat("SELECT COUNT(*) FROM frame AS f WHERE ", UNMEASURED);
  const std::string damaged = damaged_json(db);
  out.calibration =
      count(db, sql, {types_json({CALIBRATION_TYPES.begin(), CALIBRATION_TYPES.end()}), damaged});
  out.lights = count(db, sql, {types_json({raw_data::LIGHT}), damaged});
  return out;
}

// GROUP BY gathers all NULL instruments into one row, which becomes the entry under the empty
// optional. A camera with nothing left to measure yields no row and so no entry.
std::map<std::optional<std::string>, int64_t> pending_calibration(db::Session& db) {
  std::map<std::optional<std::string>, int64_t> out;
  db.each(cat("SELECT f.instrument, COUNT(*) FROM frame AS f WHERE ", UNMEASURED, " GROUP BY f.instrument"),
          {types_json({CALIBRATION_TYPES.begin(), CALIBRATION_TYPES.end()}), damaged_json(db)},
          [&](const db::Row& row) { out[row.opt_text(0)] = row.integer(1); });
  return out;
}

int64_t pending_lights(db::Session& db, int64_t project_id) {
  // The project condition comes after UNMEASURED because parameters bind by position: kinds,
  // damaged ids, then the project.
  const std::string sql = cat("SELECT COUNT(*) FROM frame AS f WHERE ", UNMEASURED, " AND f.project_id = ?");
  return count(db, sql, {types_json({raw_data::LIGHT}), damaged_json(db), project_id});
}

std::vector<quality::Candidate> candidates(db::Session& db) {
  return selection_of(db, quality_failures::current(db)).read;
}

Outcome run(const std::shared_ptr<db::Engine>& engine, const Options& options) {
  // The name before :: is looked up among namespaces and types only, so this local variable does
  // not hide the clock namespace in its own initialiser.
  const auto clock = options.clock ? options.clock : std::function<double()>(clock::monotonic_seconds);
  const auto measure = options.measure
                           ? options.measure
                           : std::function([](const std::string& path, const std::optional<std::string>& pattern) {
                               return quality::measure_file(path, pattern);
                             });
  // An unset should_stop counts as no wish to stop.
  const auto stopping = [&] { return options.should_stop && options.should_stop(); };

  Outcome outcome;
  quality_failures::Failures damaged;
  // Records their frames no longer match are dropped with the first batch.
  bool damage_changed = false;
  Selection selection = db::session_scope(engine, [&](db::Session& db) {
    damaged = quality_failures::current(db);
    // Differing sizes mean some stored records no longer match their frames. Setting the flag here
    // makes the first committed batch save the reduced set even if no new damage is found.
    damage_changed = quality_failures::stored(db).size() != damaged.size();
    return selection_of(db, damaged);
  });
  // Fixed for the rest of the run: submission walks this list by index and the writer walks it
  // again from the start, and their agreement pairs readings with frames.
  const std::vector<quality::Candidate> frames = std::move(selection.read);
  for (const quality::Candidate& frame : selection.known) {
    // The lookup cannot miss, as selection_of puts a frame among the known ones only when its id
    // is in this same map.
    outcome.known.push_back({shown_path(frame), damaged.at(frame.id).error, true});
  }
  outcome.total = static_cast<int64_t>(frames.size());
  logger().info(cat("measuring ", frames.size(), " frames; ", outcome.known.size(),
                    " known to be damaged are not read again"));

  // Jobs not yet begun when the writer stops read nothing.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  std::deque<std::shared_ptr<Slot>> in_flight;
  size_t submitted = 0;
  std::unique_ptr<JobPool> pool;
  const int workers = worker_count(options);
  // Bounds the readings held in memory while the writer is busy: 8 workers give at most 16 slots.
  // With at least one worker the bound is 2 or more, so submit_more leaves a slot to wait for
  // while frames remain.
  const size_t ahead = static_cast<size_t>(workers) * 2;
  const auto submit_more = [&] {
    while (submitted < frames.size() && in_flight.size() < ahead) {
      // Created with the first job, so a run with nothing to read starts no threads.
      if (!pool) pool = std::make_unique<JobPool>(workers, "measure-read");
      auto slot = std::make_shared<Slot>();
      in_flight.push_back(slot);
      const quality::Candidate& frame = frames[submitted++];
      // Slot, flag, path, pattern and skip reason are the job's own copies; measure is a reference
      // to the local in run, so the pool has to be finished before that local goes. unreachable is
      // evaluated here, on the calling thread at submission, not when the job starts.
      pool->submit([slot, abandoned, &measure, path = frame.path(), pattern = frame.bayer_pattern,
                    skip = unreachable(frame)] {
        Reading reading;
        if (abandoned->load()) {
          // Nobody waits for this text: the flag is raised only after the writer has left its
          // loop. The promise is still fulfilled as for any other job.
          reading.error = "abandoned";
        } else if (skip) {
          reading.error = *skip;
        } else {
          try {
            std::error_code size_error;
            // The size serves only the byte count. If it cannot be read, the measurement still
            // goes ahead and the frame adds 0 bytes.
            const auto size = fs::file_size(*path, size_error);
            reading.quality = measure(*path, pattern);
            if (!size_error) reading.bytes = static_cast<int64_t>(size);
          } catch (const std::exception& e) {
            reading.error = recorded_text(e);
            // Separates a broken file, recorded so that later runs skip it, from a passing trouble
            // such as a lost drive, which leaves the frame to be read by the next run.
            reading.damaged = quality_failures::is_damage(e);
          } catch (...) {
            // Nothing may escape the job before set_value. The writer holds the slot as well, so
            // the promise would not be broken but stay unfulfilled, and the wait on its future
            // would not end.
            reading.error = "Error: unknown error";
          }
        }
        slot->promise.set_value(std::move(reading));
      });
    }
  };
  // However the loop ends, no reader outlives what it reads into.
  struct Drain {
    std::shared_ptr<std::atomic<bool>>& flag;
    std::unique_ptr<JobPool>& jobs;
    // The flag goes up before the pool is ended, so queued jobs finish without touching their
    // files and only readings already begun are waited for. The object is declared after pool,
    // abandoned and measure, hence destroyed before them, also when an exception leaves run.
    ~Drain() {
      flag->store(true);
      jobs.reset();
    }
  } drain{abandoned, pool};

  db::Session session(engine);
  double batch_started = 0.0;
  bool batch_open = false;
  const auto open_batch = [&] {
    // Called before each write, but only the first call of a batch starts its clock. Waiting for a
    // slow file while no batch is open therefore uses up none of the batch's time.
    if (batch_open) return;
    batch_started = clock();
    batch_open = true;
  };
  const auto commit_batch = [&] {
    // Lets the closing call after the loop pass without an empty commit when the last batch is
    // already written.
    if (!batch_open) return;
    // Goes through the same session and before the commit, so damage records become lasting
    // together with the measurements of their batch. The exchange clears the flag, and later
    // batches save the records only after another change.
    if (std::exchange(damage_changed, false)) quality_failures::save(session, damaged);
    db::fault_points::reach(FAULT_BATCH_WRITTEN);
    db::fault_points::reach(FAULT_BEFORE_COMMIT);
    session.commit();
    batch_open = false;
    db::fault_points::reach(FAULT_BATCH_COMMITTED);
  };

  int64_t done = 0;
  for (const quality::Candidate& frame : frames) {
    // Asked before a frame is taken up, so a wish to stop that arrives during the last frame, or
    // in a run without frames, does not hold back the sky step.
    if (stopping()) {
      outcome.stopped = true;
      break;
    }
    submit_more();
    // The front slot belongs to this frame, since slots are queued in frame order and one is
    // removed per turn. A slow file thus holds back readings behind it that are already done, at
    // most as many as the queue holds.
    const std::shared_ptr<Slot> slot = in_flight.front();
    in_flight.pop_front();
    Reading reading = slot->future.get();
    ++done;
    if (reading.quality) {
      open_batch();
      quality::store(session, frame.id, *reading.quality);
      ++outcome.measured;
      outcome.bytes_read += reading.bytes;
    } else {
      if (reading.damaged) {
        // A damaged file for which no failure can be made is still listed as damaged below, but it
        // gets no record, so it is not kept from being read by the next run.
        if (auto failure = quality_failures::failure_of(session, frame.id, reading.error)) {
          open_batch();
          damaged[frame.id] = std::move(*failure);
          damage_changed = true;
        }
      }
      outcome.unmeasured.push_back({shown_path(frame), reading.error, reading.damaged});
    }
    // Reported before the batch is committed, so the number done can run ahead of what would
    // survive a crash.
    if (options.on_progress) {
      options.on_progress({.done = done, .total = outcome.total, .bytes_read = outcome.bytes_read, .file = frame.name()});
    }
    // Checked after a frame, not during one, so a batch may run over its limit by the time of one
    // reading. Opened at 10.0 s with a limit of 2.0, it stays open at 11.9 and is committed at
    // 12.1.
    if (batch_open && clock() - batch_started >= options.batch_seconds) commit_batch();
  }
  // Reached after a stop as well, so frames stored since the last commit are kept. The lines after
  // it end the readers in the same order as Drain, whose later run then finds an empty pool.
  commit_batch();
  abandoned->store(true);
  pool.reset();
  session.close();
  logger().info(cat("measured ", outcome.measured, " of ", outcome.total, " frames, ", outcome.unmeasured.size(),
                    " could not be measured", outcome.stopped ? "; stopped" : ""));
  if (outcome.stopped) return outcome;

  if (options.on_progress) {
    options.on_progress(
        {.done = done, .total = outcome.total, .bytes_read = outcome.bytes_read, .file = {}, .sky = true});
  }
  // Runs even when there was no new frame to read, so the record is renewed by each run that was
  // not stopped. Measuring the sky and saving the record share one session.
  outcome.sky = db::session_scope(engine, [](db::Session& db) {
    std::vector<sky_measurement::GroupCalibration> groups;
    const sky_measurement::SkyResult sky = sky_measurement::measure_sky(db, groups);
    save_record(db, record_of(db, sky, groups));
    return sky;
  });
  logger().info(cat("measured the sky of ", outcome.sky->frames_measured, " of ", outcome.sky->frames, " lights in ",
                    outcome.sky->groups_calibrated, " of ", outcome.sky->groups, " groups"));
  return outcome;
}

// ---- The run record ---------------------------------------------------------------------------

namespace {

// Reads one member strictly by type and gives nothing when it is missing, null or of another kind.
// The bool test must come before the integral one, because bool is an integral type in C++. A
// double accepts whole numbers, so 5 reads as 5.0, but an integer member holding 5.5 reads as
// absent.
template <class T>
std::optional<T> member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return std::nullopt;
  } else if constexpr (std::is_integral_v<T>) {
    if (!it->is_number_integer()) return std::nullopt;
  } else {
    if (!it->is_number()) return std::nullopt;
  }
  return it->get<T>();
}

// The members of a list of `T` (whole numbers or texts), others left out; none for no list.
template <class T>
std::vector<T> values(const Json& object, std::string_view key) {
  std::vector<T> out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& v : *it) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (v.is_string()) out.push_back(v.get<std::string>());
    } else {
      if (v.is_number_integer()) out.push_back(v.get<T>());
    }
  }
  return out;
}

// Returns a reference, either into the given object, which must outlive its use, or to one lasting
// empty array, so callers can loop without first testing for the key.
const Json& list(const Json& object, std::string_view key) {
  static const Json EMPTY = Json::array();
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : EMPTY;
}

// Writes every field, with null for an unset one, and key_from turns null back into unset. The
// names have to match between the two functions: a field added to only one is lost on reloading.
Json key_json(const photometric_key::PhotometricKey& k) {
  Json out = Json::object();
  out["instrument"] = json_or_null(k.instrument);
  out["telescope"] = json_or_null(k.telescope);
  out["focal_length_mm"] = json_or_null(k.focal_length_mm);
  out["gain"] = json_or_null(k.gain);
  out["offset"] = json_or_null(k.offset);
  out["set_temp_c"] = json_or_null(k.set_temp_c);
  out["binning"] = json_or_null(k.binning);
  out["read_mode"] = json_or_null(k.read_mode);
  out["filter"] = json_or_null(k.filter);
  out["exposure_seconds"] = json_or_null(k.exposure_seconds);
  return out;
}

photometric_key::PhotometricKey key_from(const Json& j) {
  // A gap stored without a key arrives here as a JSON null and gets a key with all fields unset,
  // so the rest of the entry is kept.
  if (!j.is_object()) return {};
  return {.instrument = member<std::string>(j, "instrument"),
          .telescope = member<std::string>(j, "telescope"),
          .focal_length_mm = member<double>(j, "focal_length_mm"),
          .gain = member<double>(j, "gain"),
          .offset = member<double>(j, "offset"),
          .set_temp_c = member<double>(j, "set_temp_c"),
          .binning = member<int64_t>(j, "binning"),
          .read_mode = member<std::string>(j, "read_mode"),
          .filter = member<std::string>(j, "filter"),
          .exposure_seconds = member<double>(j, "exposure_seconds")};
}

}  // namespace

// The counterpart of record_from_json, which has to use the same member names. A renamed member
// would not fail on reading but silently take its default, as would a member missing from a record
// stored earlier.
Json to_json(const RunRecord& record) {
  Json sky = Json::object();
  sky["groups"] = record.sky.groups;
  sky["groups_calibrated"] = record.sky.groups_calibrated;
  sky["frames"] = record.sky.frames;
  sky["frames_measured"] = record.sky.frames_measured;
  sky["cleared"] = record.sky.cleared;
  Json skipped = Json::object();
  for (const auto& [reason, n] : record.sky.skipped) skipped[reason] = n;
  sky["skipped"] = std::move(skipped);

  Json groups = Json::array();
  for (const GroupNote& g : record.groups) {
    Json j = Json::object();
    j["group"] = g.group;
    j["frames"] = g.frames;
    j["usable"] = g.usable;
    j["reason_code"] = g.reason_code;
    j["reason"] = g.reason;
    j["frames_in_night"] = g.frames_in_night;
    j["moon_share"] = g.moon_share;
    j["moon_span_nl"] = g.moon_span_nl;
    j["session_ids"] = g.session_ids;
    groups.push_back(std::move(j));
  }
  Json gaps = Json::array();
  for (const sky_reports::PedestalGap& g : record.pedestal_gaps) {
    Json j = Json::object();
    j["key"] = key_json(g.key);
    j["state"] = g.state;
    j["detail"] = g.detail;
    j["frames"] = g.frames;
    j["seconds"] = g.seconds;
    j["calibratable"] = g.calibratable;
    gaps.push_back(std::move(j));
  }
  Json estimates = Json::array();
  for (const sky_reports::SiteEstimate& e : record.site_estimates) {
    Json j = Json::object();
    j["site_name"] = e.site_name;
    j["group"] = e.group;
    j["session_dates"] = e.session_dates;
    j["channel"] = e.channel;
    j["upper_bound_mag"] = e.upper_bound_mag;
    // Kept as null when unset and read back without a default, so "no agreement known" stays
    // distinct from an agreement of 0.0.
    j["channel_agreement_mag"] = json_or_null(e.channel_agreement_mag);
    j["broadband"] = e.broadband;
    j["frames"] = e.frames;
    estimates.push_back(std::move(j));
  }
  Json out = Json::object();
  out["computed_at"] = record.computed_at;
  out["sky"] = std::move(sky);
  out["groups"] = std::move(groups);
  out["pedestal_gaps"] = std::move(gaps);
  out["site_estimates"] = std::move(estimates);
  return out;
}

RunRecord record_from_json(const Json& value) {
  RunRecord record;
  if (!value.is_object()) return record;
  record.computed_at = member<std::string>(value, "computed_at").value_or(std::string());
  if (const auto it = value.find("sky"); it != value.end() && it->is_object()) {
    const Json& s = *it;
    record.sky.groups = member<int64_t>(s, "groups").value_or(0);
    record.sky.groups_calibrated = member<int64_t>(s, "groups_calibrated").value_or(0);
    record.sky.frames = member<int64_t>(s, "frames").value_or(0);
    record.sky.frames_measured = member<int64_t>(s, "frames_measured").value_or(0);
    record.sky.cleared = member<int64_t>(s, "cleared").value_or(0);
    if (const auto sk = s.find("skipped"); sk != s.end() && sk->is_object()) {
      for (const auto& [reason, n] : sk->items()) {
        // A reason whose count is not a whole number is left out instead of being entered as 0.
        if (n.is_number_integer()) record.sky.skipped[reason] = n.get<int64_t>();
      }
    }
  }
  for (const Json& j : list(value, "groups")) {
    // An entry that is no object is dropped, while an object lacking some members is kept with 0,
    // false or empty text in their place.
    if (!j.is_object()) continue;
    record.groups.push_back({.group = member<std::string>(j, "group").value_or(std::string()),
                             .frames = member<int64_t>(j, "frames").value_or(0),
                             .usable = member<bool>(j, "usable").value_or(false),
                             .reason_code = member<std::string>(j, "reason_code").value_or(std::string()),
                             .reason = member<std::string>(j, "reason").value_or(std::string()),
                             .frames_in_night = member<int64_t>(j, "frames_in_night").value_or(0),
                             .moon_share = member<double>(j, "moon_share").value_or(0.0),
                             .moon_span_nl = member<double>(j, "moon_span_nl").value_or(0.0),
                             .session_ids = values<int64_t>(j, "session_ids")});
  }
  for (const Json& j : list(value, "pedestal_gaps")) {
    if (!j.is_object()) continue;
    const auto key = j.find("key");
    record.pedestal_gaps.push_back({.key = key_from(key == j.end() ? Json() : *key),
                                    .state = member<std::string>(j, "state").value_or(std::string()),
                                    .detail = member<std::string>(j, "detail").value_or(std::string()),
                                    .frames = member<int64_t>(j, "frames").value_or(0),
                                    .seconds = member<double>(j, "seconds").value_or(0.0),
                                    .calibratable = member<bool>(j, "calibratable").value_or(false)});
  }
  for (const Json& j : list(value, "site_estimates")) {
    if (!j.is_object()) continue;
    record.site_estimates.push_back({.site_name = member<std::string>(j, "site_name").value_or(std::string()),
                                     .group = member<std::string>(j, "group").value_or(std::string()),
                                     .session_dates = values<std::string>(j, "session_dates"),
                                     .channel = member<std::string>(j, "channel").value_or(std::string()),
                                     .upper_bound_mag = member<double>(j, "upper_bound_mag").value_or(0.0),
                                     .channel_agreement_mag = member<double>(j, "channel_agreement_mag"),
                                     .broadband = member<bool>(j, "broadband").value_or(false),
                                     .frames = member<int64_t>(j, "frames").value_or(0)});
  }
  return record;
}

void save_record(db::Session& db, const RunRecord& record) {
  // The key holds one row, so each save replaces the previous record and no history builds up.
  db.exec("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
          {std::string(RUN_SETTING), json_text(to_json(record))});
}

std::optional<RunRecord> load_record(db::Session& db) {
  const std::optional<db::Value> stored =
      db.scalar("SELECT value FROM app_setting WHERE key = ?", {std::string(RUN_SETTING)});
  if (!stored) return std::nullopt;
  const auto* text = std::get_if<std::string>(&*stored);
  // A setting whose value is not text counts as no record, like one that does not parse.
  if (!text) return std::nullopt;
  try {
    const Json value = parse_json(*text);
    if (!value.is_object()) return std::nullopt;
    return record_from_json(value);
  } catch (const Error&) {
    return std::nullopt;  // a damaged row reads as no run yet; the next run writes it again
  }
}

// ---- The task -------------------------------------------------------------------------------

std::string progress_text(const Progress& progress) {
  // The sky step has no frame count of its own to show, so its line replaces the numbers
  // altogether.
  if (progress.sky) return tr("Measuring the sky of the measured lights").toStdString();
  QString text = tr("{done} of %n frames · {bytes} read", progress.total);
  fill(text, "done", QString::number(progress.done));
  return fill(text, "bytes", QString::fromStdString(quantities::format_bytes(progress.bytes_read))).toStdString();
}

std::string finished_text(const Outcome& outcome) {
  // Depends on total alone: a run that set out to read frames says "Finished" even if none could
  // be measured.
  return (outcome.total == 0 ? tr("Nothing new to measure") : tr("Finished")).toStdString();
}

std::string problems_text(const std::vector<Problem>& problems) {
  return tr("%n frames could not be measured; the run measured every other frame.",
            static_cast<int64_t>(problems.size()))
             .toStdString() +
         listed(problems);
}

std::string result_text(const Outcome& outcome) {
  std::vector<Problem> unreached;
  std::vector<Problem> damaged;
  // Splits this run's failures by what becomes of them: those out of reach are tried again next
  // time, those damaged wait until their files change. A text appears only for a group that has
  // entries, so a run without problems gives an empty string.
  for (const Problem& problem : outcome.unmeasured) (problem.damaged ? damaged : unreached).push_back(problem);
  std::vector<std::string> parts;
  if (!unreached.empty()) parts.push_back(problems_text(unreached));
  if (!damaged.empty()) {
    parts.push_back(tr("%n frames have files whose pixels cannot be read. They are listed under Data hygiene and "
                       "are read again only once their files change.",
                       static_cast<int64_t>(damaged.size()))
                        .toStdString() +
                    listed(damaged));
  }
  if (!outcome.known.empty()) {
    parts.push_back(tr("%n frames were not read again: their pixels could not be read before, and their files have "
                       "not changed since.",
                       static_cast<int64_t>(outcome.known.size()))
                        .toStdString() +
                    listed(outcome.known));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "\n") + part;
  return text;
}

tasks::Spec specification() {
  return tasks::Spec({.kind = KIND,
                      .scope = tr("Frames without a pixel measurement").toStdString(),
                      .deduplication_key = DEDUPLICATION_KEY,
                      .claims = {catalogue_tasks::mutation_claim()}});
}

tasks::Spec prepare(const tasks::Spec& spec, const task_adapters::StopEvent& stop,
                    const std::shared_ptr<db::Engine>& engine) {
  // Every frame lies on its volume's mount: one claim per volume covers all of them.
  const std::vector<std::string> mounts = db::session_scope(engine, [](db::Session& db) {
    // The set reduces thousands of frames to their few mounts and puts these in a fixed order.
    // Frames without a mount need no claim, since unreachable turns them away before any file is
    // opened.
    std::set<std::string> found;
    for (const quality::Candidate& frame : candidates(db)) {
      if (frame.mount && !frame.mount->empty()) found.insert(*frame.mount);
    }
    return std::vector<std::string>(found.begin(), found.end());
  });
  std::vector<Claim> claims{catalogue_tasks::mutation_claim()};
  for (const Claim& claim : catalogue_tasks::folder_claims(mounts, stop)) claims.push_back(claim);
  // Copies the whole description and replaces only its claims, so kind, scope and deduplication
  // key stay as submitted.
  tasks::SpecFields fields = spec;
  fields.claims = catalogue_tasks::unique_claims(claims);
  return tasks::Spec(std::move(fields));
}

tasks::Result execute(const task_adapters::Context& context, const std::shared_ptr<db::Engine>& engine,
                      Options options) {
  const auto activity = db::ownership::task_activity(engine->path());
  // Stands in when the context brings no stop event. It is not set anywhere in this function, so
  // the preparation then runs through.
  static const task_adapters::StopEvent never;
  // The claims are worked out afresh because mounts or unmeasured frames may have changed since
  // the task was admitted. If another volume now holds a frame to read, its claim was not granted,
  // and the run ends here before reading anything. Comparing as sets ignores order and repeats.
  const tasks::Spec prepared = prepare(context.spec.value_or(specification()), context.stop ? *context.stop : never, engine);
  const std::vector<Claim>& admitted = context.spec ? context.spec->claims : specification().claims;
  if (std::set<Claim>(prepared.claims.begin(), prepared.claims.end()) !=
      std::set<Claim>(admitted.begin(), admitted.end())) {
    return tasks::Result(State::FAILED, std::nullopt,
                         QCoreApplication::translate("CatalogueTasks", "The storage scope changed; submit again.")
                             .toStdString());
  }
  context.checkpoint();

  const std::shared_ptr<task_adapters::StopEvent> stop = context.stop;
  // A should_stop given by the caller is kept and takes the place of the task's own stop event.
  // The lambda holds its own pointer to the event.
  if (!options.should_stop) options.should_stop = [stop] { return stop && stop->is_set(); };
  // Reports reach the runtime at most five times a second, and always the last frame.
  int64_t sequence = 0;
  double reported_at = 0.0;
  // Taken before on_progress is replaced, since the new callback would otherwise call itself. The
  // caller's callback hears of every frame; the time limit below applies only to the reports sent
  // to the runtime.
  auto forward = options.on_progress;
  options.on_progress = [&](const Progress& p) {
    if (forward) forward(p);
    const double now = clock::monotonic_seconds();
    const bool last = p.sky || p.done >= p.total;
    // A sequence of 0 lets the first report through whatever the clock says. The last frame and
    // the sky step also pass, so the line shown does not rest on a stale count.
    if (sequence > 0 && !last && now - reported_at < catalogue_tasks::PROGRESS_INTERVAL_SECONDS) return;
    reported_at = now;
    if (!context.report) return;
    // The sequence rises only with reports actually sent, so they are numbered 1, 2, 3 without
    // gaps. The total is left empty in the sky step, where the frame count no longer measures what
    // remains.
    context.report(tasks::Progress(context.task_id, ++sequence, progress_text(p), p.done,
                                   p.sky || p.total == 0 ? std::nullopt : std::optional<int64_t>(p.total)));
  };
  const Outcome outcome = run(engine, options);
  context.publish(std::any(outcome));
  // The sky step's line would otherwise stay in the details as if the run still went on.
  if (!outcome.stopped && context.report) {
    context.report(tasks::Progress(context.task_id, ++sequence, finished_text(outcome), outcome.total,
                                   outcome.total == 0 ? std::nullopt : std::optional<int64_t>(outcome.total)));
  }
  const std::string text = result_text(outcome);
  // Looks at this run's own failures only. Any that is not damage counts as out of reach,
  // including an unknown error; frames known to be damaged from before do not affect the state.
  const bool unreached = std::ranges::any_of(outcome.unmeasured, [](const Problem& p) { return !p.damaged; });
  // Tested before the stop, so a stopped run that had already met an offline volume ends FAILED
  // with its list, not CANCELLED.
  if (unreached) return tasks::Result(State::FAILED, std::nullopt, text);
  if (outcome.stopped) return tasks::Result(State::CANCELLED);
  // Damaged files are no failure of the run: every other frame is measured, and they are named.
  return tasks::Result(State::SUCCEEDED, std::nullopt, text.empty() ? std::nullopt : std::optional(text));
}

}  // namespace corvane::measure_frames
