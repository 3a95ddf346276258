/*
 * Stores task snapshots as JSON rows and reads them back, and runs bookkeeping jobs on one worker
 * thread. A snapshot goes through to_payload into a summary row on its way to the catalogue, and
 * through decode when recent or reconcile reads it, so the two conversions must stay in step. The
 * worker takes an owner lease before its first job runs and keeps it until its loop ends. While
 * that lease is held, reconcile leaves the owner's rows alone; once it can be locked, unfinished
 * rows are closed as interrupted. Jobs pass from enqueue through the queue to attempt_all, and the
 * outcome goes to the delivered callback; finish must come before join, or join waits for a marker
 * nobody queued.
 */
#include "domain/tasks/task_history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "util/log.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::task_history {

using namespace tasks;

namespace {

const log::Logger LOG("corvane.domain.task_history");

// Decides both which rows save may prune and which rows reconcile may interrupt, since reconcile
// negates it. The texts must match what to_text gives for State, because that is what the state
// column holds.
constexpr const char* TERMINAL_CONDITION = "state IN ('succeeded', 'failed', 'cancelled', 'interrupted')";

// Payload reading --------------------------------------------------------------------------

[[noreturn]] void bad_payload(std::string_view what) { throw ValueError(cat("Invalid task payload: ", what)); }

const Json& object_of(const Json& value, std::string_view what) {
  if (!value.is_object()) bad_payload(cat(what, " is not an object"));
  return value;
}

// Unknown keys are refused, not dropped: reconcile decodes a payload and writes it back, so a
// dropped key would vanish from the row.
void only_keys(const Json& object, std::initializer_list<std::string_view> allowed, std::string_view what) {
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(allowed, key) == allowed.end()) bad_payload(cat("unexpected key \"", key, "\" in ", what));
  }
}

const Json& required(const Json& object, std::string_view key, std::string_view what) {
  auto it = object.find(key);
  if (it == object.end()) bad_payload(cat(what, " lacks \"", key, "\""));
  return *it;
}

// The pointer refers into the object and is null only when the key is missing. A key holding JSON
// null gives a non-null pointer, so callers decide themselves whether null is acceptable.
const Json* optional_key(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_of(const Json& value, std::string_view key) {
  if (!value.is_string()) bad_payload(cat("\"", key, "\" is not a string"));
  return value.get<std::string>();
}

// Folds a missing key and a JSON null into nullopt; a value of another type still raises.
std::optional<std::string> opt_text_of(const Json* value, std::string_view key) {
  if (!value || value->is_null()) return std::nullopt;
  return text_of(*value, key);
}

// An integer that fits 64 bits; booleans and fractions are not integers.
std::optional<int64_t> exact_integer(const Json& value) {
  // Unsigned values are tested first and range-checked before the cast: 9223372036854775808, one
  // above the largest int64_t, gives nullopt and does not turn negative.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

int64_t integer_of(const Json& value, std::string_view key) {
  const auto n = exact_integer(value);
  if (!n) bad_payload(cat("\"", key, "\" is not an integer"));
  return *n;
}

bool boolean_of(const Json& value, std::string_view key) {
  if (!value.is_boolean()) bad_payload(cat("\"", key, "\" is not a boolean"));
  return value.get<bool>();
}

template <class E>
E enum_of(const Json& value, std::string_view key) {
  return from_text<E>(text_of(value, key));
}

// to_payload writes null for an absent value, but an empty object is read as absent too.
bool absent_object(const Json& value) { return value.is_null() || (value.is_object() && value.empty()); }

Spec decode_spec(const Json& value) {
  const Json& spec = object_of(value, "spec");
  only_keys(spec,
            {"kind", "scope", "origin", "owner", "deduplication_key", "claims", "priority", "cancellable", "lane",
             "operation_id", "external", "finish_on_shutdown"},
            "spec");
  SpecFields fields;
  fields.kind = text_of(required(spec, "kind", "spec"), "kind");
  fields.scope = text_of(required(spec, "scope", "spec"), "scope");
  fields.origin = enum_of<Origin>(required(spec, "origin", "spec"), "origin");
  fields.lane = enum_of<Lane>(required(spec, "lane", "spec"), "lane");
  const Json& claims = required(spec, "claims", "spec");
  if (!claims.is_array()) bad_payload("\"claims\" is not an array");
  for (const Json& c : claims) {
    // Claims do not go through only_keys, so extra keys in one are ignored, while a missing
    // resource, key or mode raises.
    object_of(c, "claim");
    fields.claims.emplace_back(enum_of<Resource>(required(c, "resource", "claim"), "resource"),
                               text_of(required(c, "key", "claim"), "key"),
                               enum_of<Mode>(required(c, "mode", "claim"), "mode"));
  }
  // A missing optional key leaves the default from SpecFields in place. A key that is present must
  // have the right type: "owner": null raises, whereas "operation_id": null simply means none.
  if (auto* v = optional_key(spec, "owner")) fields.owner = text_of(*v, "owner");
  if (auto* v = optional_key(spec, "deduplication_key")) fields.deduplication_key = text_of(*v, "deduplication_key");
  if (auto* v = optional_key(spec, "priority")) fields.priority = integer_of(*v, "priority");
  if (auto* v = optional_key(spec, "cancellable")) fields.cancellable = boolean_of(*v, "cancellable");
  fields.operation_id = opt_text_of(optional_key(spec, "operation_id"), "operation_id");
  if (auto* v = optional_key(spec, "external")) fields.external = boolean_of(*v, "external");
  if (auto* v = optional_key(spec, "finish_on_shutdown"))
    fields.finish_on_shutdown = boolean_of(*v, "finish_on_shutdown");
  return Spec(std::move(fields));
}

std::optional<Progress> decode_progress(const Json& value) {
  if (absent_object(value)) return std::nullopt;
  const Json& p = object_of(value, "progress");
  only_keys(p, {"task_id", "sequence", "phase", "current", "total"}, "progress");
  std::string phase;
  int64_t current = 0;
  std::optional<int64_t> total;
  if (auto* v = optional_key(p, "phase")) phase = text_of(*v, "phase");
  if (auto* v = optional_key(p, "current")) current = integer_of(*v, "current");
  // Null is allowed for the total, as to_payload writes it when there is none; a null phase or
  // current raises.
  if (auto* v = optional_key(p, "total"); v && !v->is_null()) total = integer_of(*v, "total");
  return Progress(text_of(required(p, "task_id", "progress"), "task_id"),
                  integer_of(required(p, "sequence", "progress"), "sequence"), std::move(phase), current, total);
}

std::optional<Result> decode_result(const Json& value) {
  if (absent_object(value)) return std::nullopt;
  const Json& r = object_of(value, "result");
  // Both keys must be present even when their values are null, so a result without "reference" is
  // refused while "reference": null is read as none.
  const Json& reference = required(r, "reference", "result");
  const Json& error = required(r, "error", "result");
  return Result(enum_of<State>(required(r, "state", "result"), "state"), opt_text_of(&reference, "reference"),
                opt_text_of(&error, "error"));
}

Json claim_json(const Claim& claim) {
  Json j = Json::object();
  j["resource"] = to_text(claim.resource);
  j["key"] = claim.key;
  j["mode"] = to_text(claim.mode);
  return j;
}

// The columns repeat values that are also inside the payload so that SQL can filter and sort
// without parsing JSON. Code that changes one side must change the other, as reconcile does.
db::TaskSummary row_of(const Snapshot& snapshot) {
  return db::TaskSummary{snapshot.id,         snapshot.spec.owner, std::string(to_text(snapshot.state)),
                         snapshot.revision,   snapshot.created_at, snapshot.finished_at,
                         to_payload(snapshot)};
}

void check_limit(int64_t limit) {
  if (limit < 1 || limit > 10000) throw ValueError("Task history limit must be an integer from one to 10000");
}

}  // namespace

// A field added here must also be added to the allowed keys in decode or decode_spec, or the rows
// written with it can no longer be read.
Json to_payload(const Snapshot& s) {
  Json spec = Json::object();
  spec["kind"] = s.spec.kind;
  spec["scope"] = s.spec.scope;
  spec["origin"] = to_text(s.spec.origin);
  spec["owner"] = s.spec.owner;
  spec["deduplication_key"] = s.spec.deduplication_key;
  Json claims = Json::array();
  for (const Claim& c : s.spec.claims) claims.push_back(claim_json(c));
  spec["claims"] = std::move(claims);
  spec["priority"] = s.spec.priority;
  spec["cancellable"] = s.spec.cancellable;
  spec["lane"] = to_text(s.spec.lane);
  spec["operation_id"] = json_or_null(s.spec.operation_id);
  spec["external"] = s.spec.external;
  spec["finish_on_shutdown"] = s.spec.finish_on_shutdown;

  // Progress and result start as null and their keys are written regardless, because decode
  // requires both to be present.
  Json progress(nullptr);
  if (s.progress) {
    progress = Json::object();
    progress["task_id"] = s.progress->task_id;
    progress["sequence"] = s.progress->sequence;
    progress["phase"] = s.progress->phase;
    progress["current"] = s.progress->current;
    progress["total"] = s.progress->total ? Json(*s.progress->total) : Json(nullptr);
  }
  Json result(nullptr);
  if (s.result) {
    result = Json::object();
    result["state"] = to_text(s.result->state);
    result["reference"] = json_or_null(s.result->reference);
    result["error"] = json_or_null(s.result->error);
  }

  Json out = Json::object();
  out["id"] = s.id;
  out["spec"] = std::move(spec);
  out["state"] = to_text(s.state);
  out["revision"] = s.revision;
  out["created_at"] = s.created_at;
  out["started_at"] = json_or_null(s.started_at);
  out["finished_at"] = json_or_null(s.finished_at);
  out["progress"] = std::move(progress);
  out["result"] = std::move(result);
  out["retry_at"] = json_or_null(s.retry_at);
  return out;
}

Snapshot decode(const Json& payload) {
  const Json& p = object_of(payload, "payload");
  only_keys(
      p,
      {"id", "spec", "state", "revision", "created_at", "started_at", "finished_at", "progress", "result", "retry_at"},
      "snapshot");
  Snapshot s{.id = text_of(required(p, "id", "snapshot"), "id"), .spec = decode_spec(required(p, "spec", "snapshot"))};
  s.state = enum_of<State>(required(p, "state", "snapshot"), "state");
  s.progress = decode_progress(required(p, "progress", "snapshot"));
  s.result = decode_result(required(p, "result", "snapshot"));
  // Without these two keys the snapshot keeps its own defaults; the timestamps below become
  // nullopt when missing or null.
  if (auto* v = optional_key(p, "revision")) s.revision = integer_of(*v, "revision");
  if (auto* v = optional_key(p, "created_at")) s.created_at = text_of(*v, "created_at");
  s.started_at = opt_text_of(optional_key(p, "started_at"), "started_at");
  s.finished_at = opt_text_of(optional_key(p, "finished_at"), "finished_at");
  s.retry_at = opt_text_of(optional_key(p, "retry_at"), "retry_at");
  return s;
}

// History ------------------------------------------------------------------------------------

History::History(std::shared_ptr<db::Engine> engine) : engine_(std::move(engine)), path_(engine_->path()) {}

void History::save(const Snapshot& snapshot, int64_t limit) const {
  check_limit(limit);
  db::session_scope(engine_, [&](db::Session& session) {
    const auto stored = db::get<db::TaskSummary>(session, db::Params{snapshot.id});
    // The owner is checked before the revision, so a foreign owner raises even with an outdated
    // snapshot. With revision 5 stored, an incoming 4 or 5 leaves the lambda early, which skips
    // the pruning as well; 6 goes on to the update.
    if (stored && stored->owner != snapshot.spec.owner) throw RuntimeError("Task execution has a different owner");
    // A late or repeated write never rolls a task back.
    if (stored && stored->revision >= snapshot.revision) return;
    db::TaskSummary row = row_of(snapshot);
    if (stored) {
      db::update(session, row);
    } else {
      db::insert(session, row);
    }
    // Runs after the write so that the row just saved is counted. SQLite needs a LIMIT before
    // OFFSET, and -1 means no bound: with a limit of 200 and 203 terminal rows, the newest 200 are
    // skipped and the other 3 deleted. The id breaks ties between equal finish times, in the same
    // order that recent uses.
    session.exec(cat("DELETE FROM task_summary WHERE id IN (SELECT id FROM task_summary WHERE ", TERMINAL_CONDITION,
                     " ORDER BY finished_at DESC, id DESC LIMIT -1 OFFSET ?)"),
                 {limit});
  });
}

std::vector<Snapshot> History::recent(int64_t offset, int64_t limit) const {
  if (offset < 0 || limit < 1 || limit > 200) throw ValueError("Invalid history page");
  return db::session_scope(engine_, [&](db::Session& session) {
    std::vector<Snapshot> out;
    for (const auto& row : db::select<db::TaskSummary>(
             session, cat("WHERE ", TERMINAL_CONDITION, " ORDER BY finished_at DESC, id DESC LIMIT ? OFFSET ?"),
             {limit, offset})) {
      // A payload that decode refuses raises out of the whole call, so the caller gets no partial
      // page.
      out.push_back(decode(row.payload));
    }
    return out;
  });
}

int64_t History::reconcile() const {
  // Held in a local declared ahead of the session, so it lasts until the session scope has
  // returned.
  auto activity = db::ownership::activity_resolved(path_, false);
  return db::session_scope(engine_, [&](db::Session& session) {
    int64_t count = 0;
    for (auto row : db::select<db::TaskSummary>(session, cat("WHERE NOT (", TERMINAL_CONDITION, ") ORDER BY id"))) {
      const Snapshot stored = decode(row.payload);
      if (stored.spec.external) continue;  // the dispatcher settles its own tasks
      // owner_lease raises ValueError for a malformed token, which would abort the pass for the
      // remaining rows; such a row is skipped instead.
      if (!is_token(row.owner)) continue;
      std::error_code ec;
      // Must come before owner_lease, which creates a missing file and would then lock it
      // successfully, making an unknown owner look exited. A failed lookup also counts as missing,
      // because the error_code overload returns false.
      if (!fs::exists(owner_path(path_, row.owner), ec)) continue;  // a missing file proves nothing
      // Declared outside the try block so that the lock lasts to the end of this iteration and
      // covers the update below. It is released before the next row, so several rows of one owner
      // can each take it in turn.
      std::optional<OwnerLease> lease;
      try {
        lease.emplace(owner_lease(path_, row.owner));
      } catch (const OwnerBusy&) {
        continue;  // its owner is alive
      }
      // Outside the state table on purpose: whatever live state the owner left behind.
      Snapshot interrupted = stored;
      interrupted.state = State::INTERRUPTED;
      // Going one above the stored revision makes save ignore late writes: a row at 4 becomes 5,
      // and a snapshot arriving with revision 4 or 5 is then a no-op.
      interrupted.revision = stored.revision + 1;
      interrupted.finished_at = now();
      // A reference recorded earlier is carried over; the error text is replaced.
      interrupted.result = Result(State::INTERRUPTED, stored.result ? stored.result->reference : std::nullopt,
                                  std::string(INTERRUPTED_ERROR));
      // The columns are set along with the payload, since save compares the revision column and
      // the terminal condition reads the state column.
      row.state = to_text(State::INTERRUPTED);
      row.finished_at = interrupted.finished_at;
      row.revision = interrupted.revision;
      row.payload = to_payload(interrupted);
      db::update(session, row);
      ++count;
    }
    return count;
  });
}

// Owner lease --------------------------------------------------------------------------------

OwnerBusy::OwnerBusy(std::string token)
    : Error(cat("Task runtime owner ", token, " is still running")), token_(std::move(token)) {}

fs::path owner_path(const fs::path& catalogue, const std::string& token) {
  fs::path folder = catalogue;
  // Appends to the file name without a separator, so "/data/main.db" gives the sibling folder
  // "/data/main.db.task-owners"; the / operator would have put it beneath the catalogue file.
  folder += ".task-owners";
  return folder / (token + ".lock");
}

OwnerLease owner_lease(const fs::path& catalogue, const std::string& token) {
  // Checked before the token becomes part of a path or any folder is created.
  if (!is_token(token)) throw ValueError("Invalid runtime owner token");
  const fs::path path = owner_path(catalogue, token);
  fs::create_directories(path.parent_path());
  try {
    return OwnerLease(platform::FileLock::try_lock(path));
  } catch (const BlockingIOError&) {
    // Keeps the lock error nested inside OwnerBusy, so code that walks the chain can still find
    // the cause.
    std::throw_with_nested(OwnerBusy(token));
  }
}

// Settings -----------------------------------------------------------------------------------

namespace {
constexpr const char* CONCURRENCY_TEXT = "Task concurrency must be an integer from one to four";
constexpr const char* LIMIT_TEXT = "Task history limit must be an integer from one to 10000";
}  // namespace

Settings::Settings(int64_t max_parallel_, int64_t history_limit_)
    : max_parallel(max_parallel_), history_limit(history_limit_) {
  if (max_parallel < 1 || max_parallel > 4) throw ValueError(CONCURRENCY_TEXT);
  if (history_limit < 1 || history_limit > 10000) throw ValueError(LIMIT_TEXT);
}

Settings Settings::from_json(const Json& value) {
  if (!value.is_object()) throw ValueError("Task execution settings must be an object");
  Settings defaults;
  int64_t max_parallel = defaults.max_parallel;
  int64_t history_limit = defaults.history_limit;
  for (const auto& [key, field] : value.items()) {
    if (key == "max_parallel") {
      // Uses exact_integer and not integer_of so that a wrong type raises the settings message,
      // not one about a task payload.
      const auto n = exact_integer(field);
      if (!n) throw ValueError(CONCURRENCY_TEXT);
      max_parallel = *n;
    } else if (key == "history_limit") {
      const auto n = exact_integer(field);
      if (!n) throw ValueError(LIMIT_TEXT);
      history_limit = *n;
    } else {
      throw ValueError(cat("Unexpected task execution setting: ", key));
    }
  }
  // The range is checked by the constructor: {"max_parallel": 5} gets through the loop and raises
  // here.
  return Settings(max_parallel, history_limit);
}

Json Settings::to_json() const {
  Json j = Json::object();
  j["max_parallel"] = max_parallel;
  j["history_limit"] = history_limit;
  return j;
}

Settings load(db::Session& session) {
  const auto row = db::get<db::AppSetting>(session, db::Params{std::string(SETTINGS_KEY)});
  // A missing row, a row without a value and a stored JSON null all mean the defaults.
  if (!row || !row->value || row->value->is_null()) return Settings();
  return Settings::from_json(*row->value);
}

void save(db::Session& session, const Settings& settings) {
  db::AppSetting row{SETTINGS_KEY, settings.to_json()};
  // An update count of zero means there is no row yet, so one is inserted.
  if (db::update(session, row) == 0) db::insert(session, row);
}

// Persistence worker -------------------------------------------------------------------------

std::string JobKey::text() const {
  std::string out = cat("('", purpose, "'");
  if (name) out += cat(", '", *name, "'");
  if (number) out += cat(", ", *number);
  // A lone purpose gets a trailing comma, in the style of a one-element tuple: "('settings',)".
  // With name "a" and number 3 the text is "('queued', 'a', 3)".
  if (!name && !number) out += ",";
  return out + ")";
}

std::string Delivery::error_text() const { return error ? db::describe(error) : std::string(); }

bool is_busy(std::exception_ptr error) {
  bool busy = false;
  walk_chain(error, [&](const std::exception& e) {
    // The flag is overwritten for each exception visited, so the walk has to stop at the first
    // match; going further could reset it to false.
    busy = dynamic_cast<const db::CatalogueBusy*>(&e) != nullptr;
    return !busy;
  });
  return busy || db::is_locked(error);
}

// Gives 0.05, 0.1, 0.2, 0.4 and 0.8 seconds for attempts 0 to 4, then 1 from attempt 5 on, where
// doubling would give 1.6. Eight attempts have seven waits between them, 3.55 seconds in total.
double retry_wait(int attempt) { return std::min(0.05 * std::ldexp(1.0, attempt), 1.0); }

Persistence::Persistence(History history, std::string owner, Callbacks callbacks)
    : history_(std::move(history)), owner_(std::move(owner)), callbacks_(std::move(callbacks)) {
  // Started in the constructor body, once the mutex, queue and other members that run uses have
  // been initialised.
  thread_ = std::thread([this] { run(); });
}

Persistence::~Persistence() {
  try {
    finish();
  } catch (...) {
  }
  // Destroying a joinable std::thread terminates the program. The wait includes jobs queued ahead
  // of the end marker, with their retries.
  join();
}

void Persistence::enqueue(JobKey key, Job job) {
  // An Item with an empty job is the end marker, so letting one in here would stop the worker
  // early.
  if (!job) throw ValueError("A persistence job needs a function");
  {
    std::lock_guard lock(mutex_);
    // Tested under the same lock that finish holds while queuing its marker, so no job can land
    // behind the marker and be left unrun.
    if (finishing_) throw RuntimeError("Task history has stopped");
    queue_.push_back(Item{std::move(key), std::move(job)});
  }
  wake_.notify_one();
}

void Persistence::finish() {
  {
    std::lock_guard lock(mutex_);
    // Makes repeated calls harmless: one marker is queued, and the destructor can call this after
    // an explicit finish.
    if (finishing_) return;
    finishing_ = true;
    queue_.push_back(Item{});
  }
  wake_.notify_one();
}

void Persistence::join() {
  // The joinable test lets the destructor follow an explicit join. Callbacks must not call this,
  // since they run on the worker thread, which would be joining itself.
  if (thread_.joinable()) thread_.join();
}

Delivery Persistence::attempt_all(const Item& item) {
  for (int attempt = 0;; ++attempt) {
    try {
      // Taken inside the try block, so a failure to get the lease reaches the submitter as this
      // job's error. lease_ then stays empty and the next attempt or job tries again.
      if (!lease_) lease_ = owner_lease(history_.path(), owner_);
      auto share = db::ownership::backup_activity(history_.path());
      // A job that fails with a busy error is called again from its start, so it must tolerate
      // being repeated. The backup activity is released during unwinding, before the handler
      // sleeps, and taken anew for the next attempt.
      return Delivery{item.key, item.job(), nullptr};
    } catch (...) {
      auto error = std::current_exception();
      // Errors other than busy are delivered at once. On the eighth attempt, attempt is 7 and 8 <
      // 8 fails, so a busy error is delivered too.
      if (attempt + 1 < ATTEMPTS && is_busy(error)) {
        clock::sleep_for_seconds(retry_wait(attempt));
        continue;
      }
      return Delivery{item.key, {}, error};
    }
  }
}

void Persistence::run() {
  threads::ScopedName name("task-history");
  try {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a notification sent before the worker began to
        // wait.
        wake_.wait(lock, [this] { return !queue_.empty(); });
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      // Earlier jobs have already run by the time the marker reaches the front, because the queue
      // is first in, first out.
      if (!item.job) break;
      const Delivery delivery = attempt_all(item);
      // Called without the mutex held, so it may enqueue further jobs. An exception from it ends
      // the loop through the outer catch, and jobs still queued are not run.
      if (callbacks_.delivered) callbacks_.delivered(delivery);
    }
  } catch (...) {
    LOG.error("task history worker ended unexpectedly", std::current_exception());
  }
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;  // nothing queued from now on would ever run
  }
  // Released before the stop report, so whoever receives that report can already take the lease of
  // this owner.
  lease_.reset();
  try {
    if (callbacks_.stopped) callbacks_.stopped();
  } catch (...) {
    LOG.error("task history stop report failed", std::current_exception());
  }
  ended_ = true;
}

}  // namespace corvane::task_history
