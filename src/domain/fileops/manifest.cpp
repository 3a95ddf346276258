/*
 * Writes and reads run records: files of JSON objects, one per line, the first being a header with
 * the run's settings. After the header, every line goes through one append step that first repairs
 * a cut-off ending and flushes to disk where the caller needs durability. An intent line announces
 * an operation under an op number, and later move, failed or unresolved lines with that number
 * tell how it went; a fold joins them again in file order. Readers scan the whole file unless a
 * snapshot lends them lines already read, while the check for an open run looks only at the header
 * and the last line.
 */
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/manifest_reading.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "domain/fileops/destination.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/json_lines.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::manifest {
namespace {

namespace files = platform::files;
using destination::path_text;

// A line longer than this is skipped unread, so no file can make a reader hold gigabytes.
constexpr size_t MAX_LINE_BYTES = size_t{32} << 20;
// Upper limits for the read buffers; a file smaller than the limit gets a buffer of its own size
// plus one byte.
constexpr size_t READ_CHUNK = size_t{1} << 20;
constexpr size_t HEADER_CHUNK = size_t{64} << 10;
// Serial numbers tried for a free file name before giving up.
constexpr int MAX_SERIAL = 100000;

// Labels of the points passed to files::reach, each marking a moment when the file is in a
// particular half-finished state.
constexpr std::string_view HALF_LINE = "half a line";
constexpr std::string_view HALF_PLAN = "half a plan block";
constexpr std::string_view LINE_WRITTEN = "line written, not flushed";
constexpr std::string_view HEADER_WRITTEN = "header written, folder not flushed";

// A function-local static, so the logger is built on first use and not during static
// initialisation.
const log::Logger& logger() {
  static const log::Logger instance("corvane.fileops.manifest");
  return instance;
}

std::string file_name(const fs::path& path) { return path_text(path.filename()); }

// The carriage return counts as white space, so an empty line ending in CR LF is blank too.
bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The line feed comes last, so a file that doesn't end in one was cut off in the middle of a line;
// append relies on this.
std::string line_text(const Json& line) { return json_text_unicode(line) + "\n"; }

// "YYYYMMDD-HHMMSS" of an instant in UTC.
std::string name_stamp(int64_t epoch_us) {
  // C++ division rounds towards zero, so instants before 1970 need the steps down here and below.
  // For -1 microsecond, seconds goes from 0 to -1, rest from -1 to 86399 and days from 0 to -1,
  // which gives 19691231-235959.
  int64_t seconds = epoch_us / 1000000;
  if (epoch_us % 1000000 < 0) --seconds;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  char out[32];
  // Fixed widths make the text order of stamps their time order, which list_manifests depends on.
  // A rest of 3725 seconds prints as 010205.
  std::snprintf(out, sizeof out, "%04d%02u%02u-%02d%02d%02d", year, month, day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return out;
}

// The kind becomes the start of a file name, so a separator or a NUL in it could lead to another
// folder or cut the name short.
void check_kind(std::string_view kind) {
  if (kind.empty() || kind == "." || kind == ".." || kind.find_first_of("/\\") != std::string_view::npos ||
      kind.find('\0') != std::string_view::npos) {
    throw ValueError("'" + std::string(kind) + "' cannot name a run record");
  }
}

}  // namespace

// ----- Creating and opening -----

Manifest Manifest::create(const fs::path& root, const Options& options) {
  // Checked before anything is created, so a refused kind leaves no file behind.
  check_kind(options.kind);
  const fs::path folder = paths::manifest_dir();
  const std::string stamp = name_stamp(clock::now_us());
  fs::path path;
  files::Handle out;
  // The stamp has a resolution of one second, so runs of one kind started in the same second are
  // told apart by a serial: none at first, then -1, -2 and so on. Only EEXIST leads to another
  // try; any other error ends the call at once.
  for (int serial = 0;; ++serial) {
    const std::string name =
        options.kind + "-" + stamp + (serial ? "-" + std::to_string(serial) : "") + std::string(MANIFEST_SUFFIX);
    try {
      // Creating the file claims the name in one step. Testing for the name first would let two
      // processes choose the same one.
      out = files::create_exclusive(folder / destination::text_path(name));
      path = folder / destination::text_path(name);
      break;
    } catch (const OSError& e) {
      if (e.error_number() != EEXIST || serial >= MAX_SERIAL) throw;
    }
  }
  Json header = Json::object();
  header["kind"] = "run";
  header["run_kind"] = options.kind;
  header["started_at"] = now_text();
  header["root"] = path_text(root);
  header["dry_run"] = options.dry_run;
  // Both flags are written only when set; journaled and keeps_route_evidence take a missing member
  // as false.
  if (options.evidence) header["route_evidence"] = 1;
  if (options.journal) header["journal"] = 1;
  // Copied last, so a metadata key equal to one set above replaces that value.
  if (options.metadata.is_object()) {
    for (auto it = options.metadata.begin(); it != options.metadata.end(); ++it) header[it.key()] = it.value();
  }
  try {
    const std::string line = line_text(header);
    out.write_all(line.data(), line.size());
    // A journal's header must be on disk before the run goes on; other records leave the flush to
    // the system.
    if (options.journal) out.sync();
    out.close();
  } catch (...) {
    // Closed before the removal, since Windows can refuse to delete a file that is still open.
    out.close();
    // The run never started: a file without its header would only be skipped by every reader.
    try {
      files::unlink(path);
    } catch (const std::exception& e) {
      // Only logged, so that the error which stopped the header is the one the caller gets.
      logger().warning("could not remove the unwritten run record " + path_text(path) + ": " + recorded_text(e));
    }
    throw;
  }
  files::reach(HEADER_WRITTEN);
  if (options.journal) {
    // The new name itself must survive a power cut; a folder that cannot be flushed does not
    // stop the run.
    try {
      files::sync_folder(folder);
    } catch (const std::exception&) {
    }
  }
  Manifest manifest(std::move(path), std::move(header));
  // The header just written ends in a line feed, so the first append can skip its look at the last
  // byte.
  manifest.tail_examined_ = true;
  return manifest;
}

// Reads no further than the chunk that holds the first line feed, so opening a long record costs
// little. Damage in later lines goes unnoticed here and is left to the readers.
Manifest Manifest::open(const fs::path& path) {
  const files::Handle in = files::open_read(path);
  std::string first;
  // A 300-byte file gets a 301-byte buffer. The extra byte also keeps the buffer from being empty
  // for an empty file.
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(HEADER_CHUNK, in.status().size + 1)));
  for (;;) {
    const size_t got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    const std::string_view chunk(buffer.data(), got);
    const size_t end = chunk.find('\n');
    // Without a line feed, end is npos and substr takes the whole chunk.
    first.append(chunk.substr(0, end));
    if (end != std::string_view::npos) break;
    // Tested after each chunk without a line feed, so a file that is one endless line is given up
    // after at most one chunk beyond the limit.
    if (first.size() > MAX_LINE_BYTES) throw ValueError(file_name(path) + ": the first line is too long to be a header");
  }
  const std::optional<Json> header = parse_line(first);
  if (!header || !header->is_object()) throw ValueError(file_name(path) + ": the first line is not a JSON object");
  return Manifest(path, *header);
}

// The answer comes from the header, so it is fixed when the run is created. It decides whether
// finish flushes and whether is_open can be true.
bool Manifest::journaled() const {
  const Json* journal = member(run_, "journal");
  return journal && truthy(*journal);
}

bool Manifest::keeps_route_evidence() const {
  const Json* evidence = member(run_, "route_evidence");
  return evidence && truthy(*evidence);
}

// ----- Writing -----

void Manifest::append(std::string bytes, bool durable, std::string_view half_point) {
  // The file is opened and closed for each append, so no handle stays open between lines. An
  // exception from any step, a fault point included, clears tail_examined_ and goes on to the
  // caller.
  try {
    if (!tail_examined_) {
      // A process that ended while writing left its last line without a line feed: close it off
      // so the fragment stays a line of its own and the new line starts cleanly.
      const files::Handle in = files::open_read(path_);
      // The default of a line feed makes an empty file count as cleanly ended. A file ending in
      // {"ki gets a line feed put before the new bytes, in the same write.
      const uint64_t size = in.status().size;
      char last = '\n';
      if (size > 0 && in.read_at(&last, 1, size - 1) == 1 && last != '\n') bytes.insert(bytes.begin(), '\n');
    }
    files::Handle out = files::open_append(path_);
    if (files::points_installed()) {
      // Split only while fault points are installed, so a test can stop between the halves: 11
      // bytes are written as 5 and then 6.
      const size_t half = bytes.size() / 2;
      out.write_all(bytes.data(), half);
      files::reach(half_point);
      out.write_all(bytes.data() + half, bytes.size() - half);
    } else {
      out.write_all(bytes.data(), bytes.size());
    }
    files::reach(LINE_WRITTEN);
    // With durable set, the call returns only after the flush, so a caller may act on the line
    // being on disk.
    if (durable) out.sync();
    out.close();
  } catch (...) {
    // A failed write may have left a fragment: look again before the next append.
    tail_examined_ = false;
    throw;
  }
  // Reached only when the close succeeded too; from then on the file is known to end in a line
  // feed.
  tail_examined_ = true;
}

void Manifest::_write(const Json& line, bool durable) { append(line_text(line), durable, HALF_LINE); }

void Manifest::record(const MoveRecord& move) { _write(line_of(move)); }

// One append for the whole block opens the file once instead of once per move. An empty list
// leaves the file untouched.
void Manifest::record_moves(const std::vector<MoveRecord>& moves) {
  if (moves.empty()) return;
  std::string block;
  for (const MoveRecord& move : moves) append_line(block, move);
  append(std::move(block), false, HALF_LINE);
}

void Manifest::record_failure(const FailureRecord& failure) { _write(line_of(failure)); }

void Manifest::record_route(const RouteRecord& route) { _write(line_of(route)); }

// The route goes first in a single append, so a write that stops partway can leave a route without
// its move, but not a move without its route.
void Manifest::record_move(const MoveRecord& move, const RouteRecord& route) {
  append(line_text(line_of(route)) + line_text(line_of(move)), false, HALF_LINE);
}

// Flushed before returning. Call it before touching the file concerned, so that after a crash the
// journal still names what may have been under way.
void Manifest::intend(const Intent& intent) { _write(line_of(intent), true); }

// Written and flushed as one block. If it is cut, the whole lines before the cut can still be
// read, and the fragment is closed off by the next append.
void Manifest::record_plan(const std::vector<PlannedItem>& items) {
  if (items.empty()) return;
  std::string block;
  for (const PlannedItem& item : items) block += line_text(line_of(item));
  append(std::move(block), true, HALF_PLAN);
}

// A missing detail is written as null, so the member is present in each such line. The line is not
// flushed.
void Manifest::record_unresolved(int64_t op, std::string_view state, const std::optional<std::string>& detail) {
  Json line = Json::object();
  line["kind"] = "unresolved";
  line["op"] = op;
  line["state"] = std::string(state);
  line["detail"] = detail ? Json(*detail) : Json(nullptr);
  line["at"] = now_text();
  _write(line);
}

void Manifest::record_reconciled(int64_t open, const std::map<int64_t, std::string>& states, bool unsynced) {
  Json by_op = Json::object();
  // JSON object keys are text, so op 12 is stored under "12".
  for (const auto& [op, state] : states) by_op[std::to_string(op)] = state;
  Json line = Json::object();
  line["kind"] = "reconciled";
  line["at"] = now_text();
  line["open"] = open;
  line["states"] = std::move(by_op);
  if (unsynced) line["unsynced"] = true;
  _write(line, true);
}

// Flushed only for a journal, where is_open later depends on this line being the last one.
void Manifest::finish(int64_t moved, int64_t failed, std::optional<int64_t> open_ops, const Json& counts) {
  Json line = Json::object();
  line["kind"] = "end";
  line["finished_at"] = now_text();
  line["moved"] = moved;
  line["failed"] = failed;
  if (counts.is_object()) {
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      // Counts that are zero, false or empty are left out. A key named moved or failed that isn't
      // replaces the figure set above.
      if (truthy(it.value())) line[it.key()] = it.value();
    }
  }
  // Set after the extra counts, so this number wins over an "open" among them.
  if (open_ops) line["open"] = *open_ops;
  _write(line, journaled());
}

// ----- Reading -----

namespace {
// Counts passes over a file, not lines: for_each_line adds one per call, however long the file is.
std::atomic<int64_t> readings{0};
}  // namespace

// Relaxed order is enough, because no other data is published through this counter.
int64_t lines_read() { return readings.load(std::memory_order_relaxed); }

// Hands over the JSON objects in file order, the header included. Blank lines and JSON values that
// aren't objects are passed over silently, unreadable lines with a warning, so one damaged line
// doesn't hide those after it.
void Manifest::for_each_line(const std::function<void(Json&&)>& take) const {
  readings.fetch_add(1, std::memory_order_relaxed);
  const std::string name = file_name(path_);
  const files::Handle in = files::open_read(path_);
  // Most journals are small: a buffer of the file's size (one byte more to see its end at once).
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(READ_CHUNK, in.status().size + 1)));
  std::string line;
  bool oversize = false;
  int64_t number = 0;
  const auto finish_line = [&] {
    // Blank and skipped lines count too, so the number in a warning matches the line in the file.
    ++number;
    if (oversize) {
      logger().warning(name + ": line " + std::to_string(number) + " is not readable and is skipped");
    } else if (!blank(line)) {
      std::optional<Json> value = parse_line(line);
      if (!value) {
        logger().warning(name + ": line " + std::to_string(number) + " is not readable and is skipped");
      } else if (value->is_object()) {
        take(std::move(*value));
      }
    }
    line.clear();
    oversize = false;
  };
  for (;;) {
    const size_t got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    std::string_view chunk(buffer.data(), got);
    while (!chunk.empty()) {
      const size_t end = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, end);
      if (!oversize) {
        // The limit is 33554432 bytes: with 33000000 held, a piece of 600000 exceeds it. The text
        // is dropped and its memory given up, and further pieces are ignored until the next line
        // feed, where finish_line warns and resets the flag.
        if (line.size() + piece.size() > MAX_LINE_BYTES) {
          oversize = true;
          line.clear();
          line.shrink_to_fit();
        } else {
          line.append(piece);
        }
      }
      // The line goes on in the next chunk; what was read of it stays in line.
      if (end == std::string_view::npos) break;
      finish_line();
      chunk.remove_prefix(end + 1);
    }
  }
  // A last line without a line feed is still handled: a complete object is delivered, a fragment
  // is warned about. After a closing line feed nothing is left, so no extra line is counted.
  if (!line.empty() || oversize) finish_line();
}

std::shared_ptr<const std::vector<Json>> Manifest::read_lines() const {
  auto out = std::make_shared<std::vector<Json>>();
  for_each_line([&](Json&& line) { out->push_back(std::move(line)); });
  return out;
}

// The shared pointer keeps the lines alive for a caller even if the snapshot ends meanwhile, so
// callers hold it in a variable while they loop.
std::shared_ptr<const std::vector<Json>> Manifest::lines() const { return snapshot_ ? snapshot_ : read_lines(); }

// Until the returned object is destroyed, the readers built on lines() and outline see the file as
// it was now, without lines appended later. If reading throws, the earlier snapshot stays in
// place.
Manifest::Snapshot Manifest::snapshot() const {
  std::shared_ptr<const std::vector<Json>> previous = snapshot_;
  snapshot_ = read_lines();
  return Snapshot(*this, std::move(previous));
}

// Restores what was in force before, so snapshots nest and must end in reverse order. The manifest
// has to outlive them.
Manifest::Snapshot::~Snapshot() { manifest_.snapshot_ = std::move(previous_); }

std::vector<PlannedItem> Manifest::planned() const {
  std::vector<PlannedItem> out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) != "planned") continue;
    if (auto item = planned_of(line)) {
      out.push_back(std::move(*item));
    } else {
      logger().warning(file_name(path_) + ": a planned line is incomplete and is skipped");
    }
  }
  return out;
}

// Move lines that can't be read as a record are left out without a warning, unlike planned lines.
std::vector<MoveRecord> Manifest::moves() const {
  std::vector<MoveRecord> out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) != "move") continue;
    if (auto move = move_of(line)) out.push_back(std::move(*move));
  }
  return out;
}

// Lines of this kind have the same shape as moves but are kept apart, so they don't count as
// moves.
std::vector<MoveRecord> Manifest::present() const {
  std::vector<MoveRecord> out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) != PRESENT_LINE) continue;
    if (auto move = move_of(line)) out.push_back(std::move(*move));
  }
  return out;
}

std::vector<FailureRecord> Manifest::failures() const {
  std::vector<FailureRecord> out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) != "failed") continue;
    if (auto failure = failure_of(line)) out.push_back(std::move(*failure));
  }
  return out;
}

// When the same source and target occur twice, the later line wins.
Routes Manifest::routes() const {
  Routes out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) != "route") continue;
    if (auto route = route_of_line(line)) {
      // The key copies both paths before the route is moved from in the next statement.
      RouteKey key{route->source, route->target};
      out.insert_or_assign(std::move(key), std::move(*route));
    }
  }
  return out;
}

namespace {

// Folds the intent, move, failed and unresolved lines into the operations they describe, kept
// as full records (`OpState`) or as briefs (`OpBrief`).
template <typename State>
class OpsFold {
 public:
  // Keeps a reference to the path, which must outlive the fold.
  explicit OpsFold(const fs::path& path) : path_(path) {}

  // `move` and `failure`: the line already read as that record, when the caller has done so.
  // `owned`: the line's texts may be moved out.
  void take(const Json& line, std::string_view kind, const std::optional<MoveRecord>* move = nullptr,
            const std::optional<FailureRecord>* failure = nullptr, bool owned = false) {
    if (kind == "intent") {
      if (auto intent = intent_of(line, owned)) {
        const int64_t op = intent->op;
        // The size before the push is the index the new state will get. An intent repeating an op
        // number starts that operation afresh in its old place and drops the outcome known so far.
        const auto [found, fresh] = index_.try_emplace(op, states_.size());
        if (fresh) {
          // Ops 1, 2, 5, 3 clear the flag at 3, and finish then sorts; ascending ops need no sort.
          sorted_ = sorted_ && (states_.empty() || op_of(states_.back()) < op);
          states_.push_back(start(std::move(*intent)));
        } else {
          states_[found->second] = start(std::move(*intent));
        }
      } else {
        logger().warning(file_name(path_) + ": an intent line is incomplete and is skipped");
      }
      return;
    }
    if (kind != "move" && kind != "failed" && kind != "unresolved") return;
    const Json* op_member = member(line, "op");
    const std::optional<int64_t> op = op_member ? as_int(*op_member) : std::nullopt;
    if (!op) return;
    const auto found = index_.find(*op);
    // An outcome counts only if its intent came earlier in the file; without one there is no
    // operation to attach it to.
    if (found == index_.end()) return;
    State& state = states_[found->second];
    if (kind == "move") {
      // A record the caller has read is used as it is, because reading with owned set may have
      // emptied the line's texts.
      const std::optional<MoveRecord> read = move ? std::nullopt : move_of(line);
      const std::optional<MoveRecord>& record = move ? *move : read;
      if (record) {
        state.outcome = std::string(OUTCOME_MOVED);
        if constexpr (std::is_same_v<State, OpState>) state.moved = record;
        // A completed move settles the operation, so an earlier doubt about it is cleared.
        state.unresolved.reset();
        state.detail.reset();
      }
    } else if (kind == "failed") {
      const std::optional<FailureRecord> read = failure ? std::nullopt : failure_of(line);
      const std::optional<FailureRecord>& record = failure ? *failure : read;
      if (record) {
        // A failure whose state is an open one doesn't settle the operation: any outcome is
        // withdrawn and the error becomes the detail of the doubt. Other failures close it as
        // failed.
        if (record->state && is_open_state(*record->state)) {
          state.outcome.reset();
          state.unresolved = record->state;
          state.detail = record->error;
        } else {
          state.outcome = std::string(OUTCOME_FAILED);
          state.unresolved.reset();
          state.detail.reset();
        }
        if constexpr (std::is_same_v<State, OpState>) {
          state.failure = record;
        } else {
          state.failed_line = true;
          state.failure_state = record->state;
          state.failure_error = record->error;
        }
      }
    } else if (!state.outcome) {
      // Reached only without an outcome, so an unresolved line can't reopen an operation already
      // moved or failed. Among several, the last one counts.
      if (std::optional<Unresolved> unresolved = unresolved_of(line)) {
        state.unresolved = std::move(unresolved->state);
        state.detail = std::move(unresolved->detail);
      }
    }
  }

  // Sorting would make the indexes wrong, so they are cleared, and the states are moved out. The
  // fold is spent after this call.
  std::deque<State> finish() {
    if (!sorted_) {
      std::sort(states_.begin(), states_.end(), [](const State& a, const State& b) { return op_of(a) < op_of(b); });
    }
    index_.clear();
    return std::move(states_);
  }

 private:
  static int64_t op_of(const State& state) {
    if constexpr (std::is_same_v<State, OpState>) {
      return state.intent.op;
    } else {
      return state.op;
    }
  }
  static State start(Intent&& intent) {
    if constexpr (std::is_same_v<State, OpState>) {
      return OpState{std::move(intent), {}, {}, {}, {}, {}};
    } else {
      OpBrief brief;
      brief.op = intent.op;
      brief.item = intent.item;
      brief.role = std::move(intent.role);
      brief.source = std::move(intent.source);
      brief.target = std::move(intent.target);
      return brief;
    }
  }

  const fs::path& path_;
  // Kept in the order the intents came, which is op order in every journal this program writes;
  // a deque, so a long journal's operations are never moved while it grows.
  std::deque<State> states_;
  // From op number to position in states_. Positions hold because states are only added at the end
  // or replaced in place until finish.
  std::unordered_map<int64_t, size_t> index_;
  bool sorted_ = true;
};

// These overloads let unattempted_of read item, role and source alike from full records and
// briefs.
const Intent& announced(const OpState& state) { return state.intent; }
const OpBrief& announced(const OpBrief& brief) { return brief; }

// Compares the plan with what was announced or failed. Say item 1 moved but its companion has no
// intent, item 2 failed, and item 3 was never announced: the result is the companion of 1 and the
// primary of 3. Item 2 was attempted, and its companions had no moved frame to follow.
template <typename Ops>
std::vector<Unattempted> unattempted_of(const std::vector<PlannedItem>& plan, const Ops& ops,
                                        const std::vector<FailureRecord>& failures) {
  if (plan.empty()) return {};
  std::set<int64_t> primary_seen;
  std::set<int64_t> primary_moved;
  std::set<std::pair<int64_t, std::string>> companion_seen;
  for (const auto& state : ops) {
    const auto& intent = announced(state);
    // An intent alone makes an item attempted, whatever came of it; only a moved outcome makes its
    // companions due.
    if (intent.role == ROLE_PRIMARY) {
      primary_seen.insert(intent.item);
      if (state.outcome == OUTCOME_MOVED) primary_moved.insert(intent.item);
    } else if (intent.role == ROLE_COMPANION) {
      companion_seen.emplace(intent.item, intent.source);
    }
  }
  for (const FailureRecord& failure : failures) {
    if (!failure.item) continue;
    // Failures can occur without an intent, so they are counted separately. A frame id marks the
    // primary file; without one the failure is matched to a companion by item and source.
    if (failure.frame_id) {
      primary_seen.insert(*failure.item);
    } else {
      companion_seen.emplace(*failure.item, failure.source);
    }
  }
  std::vector<Unattempted> out;
  for (const PlannedItem& item : plan) {
    if (!primary_seen.contains(item.item)) {
      out.push_back({item.item, std::string(ROLE_PRIMARY), item.frame_id, item.source, item.target});
    } else if (primary_moved.contains(item.item)) {
      // Companions only travel after their frame has moved.
      for (const auto& [source, target] : item.companions) {
        if (!companion_seen.contains({item.item, source})) {
          out.push_back({item.item, std::string(ROLE_COMPANION), std::nullopt, source, target});
        }
      }
    }
  }
  return out;
}

}  // namespace

// The lines may be shared with a snapshot, so their texts are copied rather than moved out.
std::vector<OpState> Manifest::ops() const {
  OpsFold<OpState> fold(path_);
  const auto all = lines();
  for (const Json& line : *all) fold.take(line, kind_of_line(line));
  std::deque<OpState> folded = fold.finish();
  return {std::make_move_iterator(folded.begin()), std::make_move_iterator(folded.end())};
}

// Without a snapshot this reads the file up to three times: for the plan, the operations and the
// failures. RunOutline::unattempted gets the same answer from a single pass.
std::vector<Unattempted> Manifest::unattempted() const {
  const std::vector<PlannedItem> plan = planned();
  if (plan.empty()) return {};
  return unattempted_of(plan, ops(), failures());
}

std::vector<Unattempted> RunOutline::unattempted() const { return unattempted_of(planned, ops, failures); }

RunOutline Manifest::outline() const { return outline(nullptr); }

// Gathers everything in one pass and keeps operations as briefs, so a long journal need not be
// held in memory as JSON. Moves are only counted; a caller who wants them takes each through the
// callback.
RunOutline Manifest::outline(const std::function<void(MoveRecord&)>& each_move) const {
  RunOutline out;
  OpsFold<OpBrief> fold(path_);
  const auto take = [&](const Json& line, bool owned) {
    const std::string kind = kind_of_line(line);
    if (kind == "move") {
      std::optional<MoveRecord> move = move_of(line, owned);
      fold.take(line, kind, &move);
      if (move) {
        ++out.moves;
        out.moves_of_frames += move->frame_id.has_value();
        // Called after the fold has used the record, so the callback may change it or move from it
        // without affecting the outline.
        if (each_move) each_move(*move);
      }
    } else if (kind == "failed") {
      std::optional<FailureRecord> failure = failure_of(line, owned);
      fold.take(line, kind, nullptr, &failure);
      // Moved away only after the fold has copied the state and error it needs.
      if (failure) out.failures.push_back(std::move(*failure));
    } else if (kind == "planned") {
      if (auto item = planned_of(line)) {
        out.planned.push_back(std::move(*item));
      } else {
        logger().warning(file_name(path_) + ": a planned line is incomplete and is skipped");
      }
    } else if (kind == "end") {
      // The last end line stays in ended, while closing follows whichever of end and reconciled
      // comes last.
      out.closing = line;
      out.ended = line;
    } else if (kind == "reconciled") {
      out.closing = line;
    } else {
      fold.take(line, kind, nullptr, nullptr, owned);
    }
  };
  // Snapshot lines may have other readers and must stay intact; lines streamed from the file
  // belong to this pass alone, so their texts can be moved out.
  if (snapshot_) {
    for (const Json& line : *snapshot_) take(line, false);
  } else {
    for_each_line([&](Json&& line) { take(line, true); });
  }
  out.ops = fold.finish();
  return out;
}

// Pass known when asking about many moves, since otherwise each call reads the routes from the
// file again. A missing route gives nothing for a run that kept no evidence, but an explicit
// "unavailable" record for one that did.
std::optional<RouteRecord> Manifest::route_for(const MoveRecord& move, const Routes* known) const {
  Routes read;
  if (!known) {
    read = routes();
    known = &read;
  }
  const auto found = known->find(RouteKey{move.source, move.target});
  if (found != known->end()) return found->second;
  if (!keeps_route_evidence()) return std::nullopt;
  return RouteRecord{move.source,
                     move.target,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     std::string(EVIDENCE_UNAVAILABLE),
                     std::string(NO_PROOF_RECORDED)};
}

namespace {

// Reads at most TAIL_BYTES from the end, so the cost doesn't grow with the journal. A last line
// longer than that is seen without its beginning. Any read error gives the same empty answer as a
// file without a usable last line.
std::optional<Json> last_line_at(const fs::path& path) {
  try {
    const files::Handle in = files::open_read(path);
    const uint64_t size = in.status().size;
    const uint64_t start = size > TAIL_BYTES ? size - TAIL_BYTES : 0;
    std::string tail(static_cast<size_t>(size - start), '\0');
    size_t done = 0;
    // One read may return less than asked for; zero means the file ended earlier than its size
    // said, and the buffer is then cut to what came.
    while (done < tail.size()) {
      const size_t got = in.read_at(tail.data() + done, tail.size() - done, start + done);
      if (got == 0) break;
      done += got;
    }
    tail.resize(done);
    std::string_view rest(tail);
    // Walks backwards over blank lines: for "A", line feed, "B", line feed, the first round finds
    // the empty text after the last feed, and the second finds B.
    while (!rest.empty()) {
      const size_t cut = rest.rfind('\n');
      const std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
      if (!blank(line)) {
        std::optional<Json> value = parse_line(line);
        if (value && value->is_object()) return value;
        // An unreadable last line is not skipped in favour of an earlier one, so a journal cut in
        // the middle of a line doesn't pass as closed.
        return std::nullopt;
      }
      if (cut == std::string_view::npos) break;
      rest = rest.substr(0, cut);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool closes(const std::optional<Json>& last) {
  if (!last) return false;
  const std::string kind = kind_of_line(*last);
  return (kind == "end" || kind == "reconciled") && nothing_open(*last);
}

}  // namespace

// Reads the file itself even while a snapshot is held, so is_open sees lines appended since.
std::optional<Json> Manifest::last_line() const { return last_line_at(path_); }

// A journal counts as open unless its last line proves otherwise, so a failed read or a cut line
// also means open. A run without a journal is never open.
bool Manifest::is_open() const { return journaled() && !closes(last_line()); }

// Looks only at the last line and not at the header, so it doesn't tell whether the run kept a
// journal.
bool Manifest::closed_at_end(const fs::path& path) { return closes(last_line_at(path)); }

// Finds the last end or reconciled line wherever it stands, even when other lines follow it,
// whereas last_line looks at the final line alone.
std::optional<Json> Manifest::closing() const {
  std::optional<Json> out;
  const auto all = lines();
  for (const Json& line : *all) {
    const std::string kind = kind_of_line(line);
    if (kind == "end" || kind == "reconciled") out = line;
  }
  return out;
}

std::optional<Json> Manifest::ended() const {
  std::optional<Json> out;
  const auto all = lines();
  for (const Json& line : *all) {
    if (kind_of_line(line) == "end") out = line;
  }
  return out;
}

// ----- Listing -----

std::vector<fs::path> list_manifests(std::string_view kind) {
  const fs::path folder = paths::manifest_dir();
  // The hyphen keeps the kind "move" from matching names that begin with "moved-".
  const std::string prefix = std::string(kind) + "-";
  std::vector<std::string> names;
  for (std::string& name : files::list_names(folder, SIZE_MAX)) {
    if (starts_with(name, prefix) && ends_with(name, MANIFEST_SUFFIX)) names.push_back(std::move(name));
  }
  // Descending text order puts the latest stamp of a kind first. Within one second serials compare
  // as text, so -9 comes before -10.
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<fs::path> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(folder / destination::text_path(name));
  return out;
}

// A file whose header can't be read is logged and passed over, so one bad record doesn't hide the
// others; the order of list_manifests is kept.
std::vector<Manifest> open_manifests(std::string_view kind) {
  std::vector<Manifest> out;
  for (const fs::path& path : list_manifests(kind)) {
    try {
      out.push_back(Manifest::open(path));
    } catch (const std::exception& e) {
      logger().warning(file_name(path) + " cannot be read as a run record and is skipped: " + recorded_text(e));
    }
  }
  return out;
}

}  // namespace corvane::manifest
