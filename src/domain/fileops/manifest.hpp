#pragma once
// The run journal: one JSON-lines file per run that moves, copies or removes catalogued files,
// in the per-user "manifests" folder. Lines are appended as events happen, so the file of a run
// that stopped for any reason lists what really took place up to that point. The lines
// themselves, their records and their reading are `manifest_lines`.
//
// A journaled run (organise, quarantine, restore, offload, duplicate cleanup, undo) has `journal`
// 1 in its header: its header, its plan and every intent are flushed to the device before
// anything they announce touches a file. Device flushes by line kind:
//   header: journaled runs only, then the folder · planned: always, one for the whole plan ·
//   intent: always · route, move, failed, unresolved: never · end: journaled runs only ·
//   reconciled: always.
//
// Reading never trusts the file: a line that cannot be decoded or parsed is skipped with the
// warning "<file>: line N is not readable and is skipped", incomplete planned and intent lines
// with warnings of their own, other shapes silently. Before its first append every object
// closes a torn last line (one left by a process that ended while writing) with a line feed, so
// the fragment stays a line of its own that readers skip. Only the first line and the last
// 65,536 bytes are read to tell whether a run is open.
//
// A `Manifest` belongs to one thread. Journaled series are appended to only under the
// file-operations lock. Points reached inside appends for crash tests: "half a line", "line
// written, not flushed", "half a plan block", "header written, folder not flushed".

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/fileops/manifest_lines.hpp"
#include "util/json.hpp"

namespace corvane::reconcile {
struct Report;
}

namespace corvane::manifest {

namespace fs = std::filesystem;

inline constexpr std::string_view MANIFEST_SUFFIX = ".jsonl";
// How much of a file's end `last_line` reads.
inline constexpr uint64_t TAIL_BYTES = 65536;

// ----- What the lines add up to -----

// A file of the kept plan for which the journal holds neither an intent nor a failed line.
struct Unattempted {
  int64_t item = 0;
  std::string role;
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  bool operator==(const Unattempted&) const = default;
};

// What the lines of one operation add up to. The reconciliation sets `outcome` and `moved` in
// place when it records a move.
struct OpState {
  Intent intent;
  std::optional<std::string> outcome;  // "moved", "failed", or absent while in flight or undecided
  std::optional<MoveRecord> moved;
  std::optional<FailureRecord> failure;
  std::optional<std::string> unresolved;  // the latest open state
  std::optional<std::string> detail;
  bool operator==(const OpState&) const = default;
};

using RouteKey = std::pair<std::string, std::string>;  // (source, target)
using Routes = std::map<RouteKey, RouteRecord>;

// An operation's standing without its records: the announced file and how its lines left it.
struct OpBrief {
  int64_t op = 0;
  int64_t item = 0;
  std::string role;
  std::string source;
  std::string target;
  std::optional<std::string> outcome;  // as `OpState::outcome`
  std::optional<std::string> unresolved;
  std::optional<std::string> detail;
  bool failed_line = false;  // a failed line settled it; then its state and error
  std::optional<std::string> failure_state;
  std::string failure_error;
};

// What a summary needs of a journal, gathered in one pass over its lines and kept small, so a
// journal of a hundred thousand lines is read at little more than the cost of parsing it.
struct RunOutline {
  std::vector<PlannedItem> planned;
  std::vector<FailureRecord> failures;
  std::deque<OpBrief> ops;  // ascending op order
  int64_t moves = 0;             // move lines
  int64_t moves_of_frames = 0;   // move lines with a frame id
  std::optional<Json> closing;   // the latest end or reconciled line
  std::optional<Json> ended;     // the latest end line
  // The planned files without an intent or a failed line (as `Manifest::unattempted`).
  std::vector<Unattempted> unattempted() const;
};

// ----- The journal file -----

class Manifest {
 public:
  // What a new file's header says besides its root.
  struct Options {
    bool dry_run = false;
    std::string kind = std::string(ORGANISE);
    Json metadata = Json::object();  // the writer's own header members, merged last in order
    bool evidence = false;           // the run records proof of the file it leaves at each target
    bool journal = false;            // a journaled run
  };

  // Creates a file named "<kind>-YYYYMMDD-HHMMSS[-N].jsonl" in the manifests folder (the name
  // taken by an exclusive create, so two runs in one second get two files) and writes its header
  // (flushed, with the folder, for a journaled run). Fails with the write error; a header that
  // could not be written leaves no file.
  static Manifest create(const fs::path& root, const Options& options);
  static Manifest create(const fs::path& root) { return create(root, Options{}); }
  // Reads a file's header. Fails with the read error, or with ValueError when the first line is
  // not a JSON object (an empty file included).
  static Manifest open(const fs::path& path);

  Manifest(Manifest&&) noexcept = default;
  Manifest& operator=(Manifest&&) noexcept = default;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  const fs::path& path() const { return path_; }
  // The header.
  const Json& run() const { return run_; }
  // Sets a member of the header record held in memory (the file keeps its header line), so a
  // caller can read back what a step of its run noted there.
  void note(const std::string& key, Json value) { run_[key] = std::move(value); }
  // The reconciliation pass made just before this run (set by the run), or nothing.
  std::shared_ptr<const reconcile::Report> settled_before;

  bool journaled() const;
  bool keeps_route_evidence() const;

  // ----- Writing (every failure to write reaches the caller) -----

  // Appends one line of any kind (the object carries its own `kind`).
  void _write(const Json& line, bool durable = false);
  void record(const MoveRecord& move);
  // Move lines in one write, in their order; nothing for none.
  void record_moves(const std::vector<MoveRecord>& moves);
  void record_failure(const FailureRecord& failure);
  void record_route(const RouteRecord& route);
  // The route line, then the move line.
  void record_move(const MoveRecord& move, const RouteRecord& route);
  // This object's next operation number (1, 2, 3 …).
  int64_t next_op() { return next_op_++; }
  // The intent line, flushed to the device.
  void intend(const Intent& intent);
  // Every planned line in one write and one device flush.
  void record_plan(const std::vector<PlannedItem>& items);
  void record_unresolved(int64_t op, std::string_view state, const std::optional<std::string>& detail);
  // A reconciled line stamped now, flushed to the device; `unsynced` is written only when true.
  void record_reconciled(int64_t open, const std::map<int64_t, std::string>& states, bool unsynced = false);
  // The end line stamped now (flushed for a journaled run): moved, failed, then each of `counts`
  // (an object, in its order) whose value is not zero, false or empty, then `open` when given.
  void finish(int64_t moved, int64_t failed, std::optional<int64_t> open_ops = std::nullopt,
              const Json& counts = Json::object());

  // ----- Reading (inside `snapshot` all of these work on one reading of the file) -----

  // The outline of the file in one pass (a snapshot's lines when one is taken).
  RunOutline outline() const;
  // The same, handing each move line's record to `each_move` as it is read (the record is the
  // callee's to take apart), so a caller that needs the moves as well reads the file once.
  RunOutline outline(const std::function<void(MoveRecord&)>& each_move) const;

  std::vector<PlannedItem> planned() const;
  std::vector<Unattempted> unattempted() const;
  std::vector<MoveRecord> moves() const;
  // The "present" lines (files a copy-out run took as already written), read as move records.
  std::vector<MoveRecord> present() const;
  std::vector<FailureRecord> failures() const;
  Routes routes() const;
  // The operations folded from their lines, in ascending op order.
  std::vector<OpState> ops() const;
  // The route line of a move (from `routes`, or read); for a run keeping route evidence without
  // one, an "unavailable" record; otherwise nothing.
  std::optional<RouteRecord> route_for(const MoveRecord& move, const Routes* routes = nullptr) const;
  // The last non-blank line within the file's last 65,536 bytes, as an object; nothing on any
  // problem. Always reads the file's tail.
  std::optional<Json> last_line() const;
  // A journaled run whose last line is not a closing line with no open operations.
  bool is_open() const;
  // Whether the file at `path` ends in a closing line with no open operations, read from its
  // tail alone: such a run is not open whatever its header says, and a header can be long.
  static bool closed_at_end(const fs::path& path);
  // The latest end or reconciled line; the latest end line.
  std::optional<Json> closing() const;
  std::optional<Json> ended() const;

  // While it lives, the readers above (but `last_line`) work on one reading of the file. Must
  // not outlive the manifest; snapshots nest.
  class Snapshot {
   public:
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

   private:
    friend class Manifest;
    Snapshot(const Manifest& manifest, std::shared_ptr<const std::vector<Json>> previous)
        : manifest_(manifest), previous_(std::move(previous)) {}
    const Manifest& manifest_;
    std::shared_ptr<const std::vector<Json>> previous_;
  };
  [[nodiscard]] Snapshot snapshot() const;

 private:
  Manifest(fs::path path, Json run) : path_(std::move(path)), run_(std::move(run)) {}
  // The objects of the file's lines (a snapshot's, or read now).
  std::shared_ptr<const std::vector<Json>> lines() const;
  std::shared_ptr<const std::vector<Json>> read_lines() const;
  // Hands each object line of the file to `take`, in file order, keeping none.
  void for_each_line(const std::function<void(Json&&)>& take) const;
  void append(std::string bytes, bool durable, std::string_view half_point);

  fs::path path_;
  Json run_;
  bool tail_examined_ = false;
  int64_t next_op_ = 1;
  mutable std::shared_ptr<const std::vector<Json>> snapshot_;
};

// The manifests whose name is "<kind>-…" and ends in ".jsonl", newest name first (the pattern
// also matches longer kinds beginning with `kind` and a hyphen, so readers compare `run_kind`).
std::vector<fs::path> list_manifests(std::string_view kind = ORGANISE);
// The same files opened; a file that cannot be opened is skipped with a warning.
std::vector<Manifest> open_manifests(std::string_view kind = ORGANISE);

}  // namespace corvane::manifest
