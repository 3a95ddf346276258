#pragma once
// The file-I/O helper of the backup engine and the parent side that drives it. A read from a
// failing drive can block a thread for ever, so every file access of the engine runs in a child
// process of the program's own executable ("--backup-file-io"); when the operation is stopped, or
// the helper stays silent for `TIMEOUT`, the parent kills it and raises, so a hung drive costs one
// process and never a hung thread.
//
// `bounded` opens a `Session` (one helper, started at its first call) as the calling thread's
// current session; the wrappers below use the current session when there is one and do the same
// work in the calling thread otherwise. The wire format is in backup_io_wire, the operations in
// backup_io_operations.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <exception>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/backup/helper/io_operations.hpp"
#include "domain/backup/helper/io_wire.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "platform/child_process.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::backup_io {

namespace fs = std::filesystem;
using task_adapters::StopEvent;

// The longest silence of a helper (no progress, result or ready line) before it is killed.
inline constexpr double TIMEOUT = 30.0;
// The silence after which the waiting callback hears of it, and how often at most after that.
inline constexpr double WAIT_NOTICE = 5.0;
inline constexpr double NOTICE_INTERVAL = 1.0;
// The longest the waiting thread blocks before it looks at the stop event and the clock again.
inline constexpr double POLL_INTERVAL = 0.1;
// Each of the two waits for a closing helper to end.
inline constexpr double CLOSE_GRACE = 0.5;

// A helper stayed silent for the session's timeout: "File access timed out after 30s (hash): /x".
class FileAccessTimeout : public RuntimeError {
 public:
  FileAccessTimeout(std::string operation, std::string path, double seconds);
  std::string kind() const override { return "FileAccessTimeout"; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  double seconds() const { return seconds_; }

 private:
  std::string operation_;
  std::string path_;
  double seconds_;
};

// Told about a silent helper: (operation, path, seconds of silence).
using Waiting = std::function<void(const std::string& operation, const std::string& path, double silence)>;
// Starts the helper process from its command line (tests put a process of their own in between).
using Launcher = std::function<std::unique_ptr<platform::ChildProcess>(const std::vector<std::string>& command)>;

// What the program never changes: the silence allowed, the helper's command line (empty: the
// program's own executable with "--backup-file-io") and how the process is started.
struct Options {
  double timeout = TIMEOUT;
  std::vector<std::string> command;
  Launcher launcher;
};

// The program's own executable followed by "--backup-file-io".
std::vector<std::string> helper_command();

struct Transport;

// One helper process, used serially by the thread that opened it. The helper starts at the first
// `call`; a stop, a timeout, the helper's end or a failed write break the session, and a broken
// session refuses every further call. Threads of its own read the helper's output and write its
// input; they share the queue and the pipe ends with the session, are never joined, and may stay
// blocked on a dead pipe after the session is gone without touching anything of it.
class Session {
 public:
  explicit Session(std::shared_ptr<const StopEvent> stop = nullptr, Waiting waiting = nullptr, Options options = {});
  // Closes the helper (errors are logged).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one request (`arguments` is an object of the request's members after "operation";
  // a "speed_limit_mibps" among them replaces the session's) and returns the result. `progress`
  // hears every progress line. Raises OperationStopped, FileAccessTimeout, or the OSError kind of
  // the helper's error number (5 when it had none) with its text and the request's path (its
  // "path", else its "source"); only the helper's own failures leave the session usable. An error
  // raised by `progress` or the waiting callback passes through and breaks the session.
  Json call(const std::string& operation, const Progress& progress = nullptr, const Json& arguments = Json::object());
  // The same, offering a long result line's text to `read` first: when it takes it, the result
  // is null; when it declines, the line is decoded as any other.
  using ResultReader = std::function<bool(std::string_view line)>;
  Json call(const std::string& operation, const Progress& progress, const Json& arguments, const ResultReader& read);
  // Sends one request without waiting for its answer, so the caller works on while the helper
  // does it; `collect` returns that answer or raises its error. A call meanwhile first waits for
  // the answer and keeps it for `collect`. One at a time: sending another before the answer was
  // collected raises.
  void send(const std::string& operation, const Json& arguments);
  Json collect();
  bool sending() const { return outstanding_.has_value() || kept_.has_value(); }
  // Ends the helper: closes its input (or kills it while a write hangs), waits up to
  // CLOSE_GRACE for its end, then kills it and waits once more; a helper that still runs is left
  // to the system with a warning in the log. Safe on a session that never started a helper and
  // safe to call twice; a failing kill raises.
  void close();

  bool broken() const { return broken_; }
  // How many requests of each operation this session has sent (a counting seam for tests and
  // benchmarks).
  const std::map<std::string, int64_t>& requests() const { return requests_; }
  int64_t request_count() const;
  const std::shared_ptr<const StopEvent>& stop() const { return stop_; }
  double timeout() const { return timeout_; }
  const Waiting& waiting() const { return waiting_; }
  const std::vector<std::string>& command() const { return command_; }
  // The helper process; null until the first call.
  platform::ChildProcess* process() const { return process_.get(); }
  // The speed limit sent with every request (MiB per second, 0 = unlimited).
  int speed_limit_mibps() const { return speed_limit_mibps_; }
  void set_speed_limit_mibps(int value) { speed_limit_mibps_ = value; }
  // Whether the last request has been written completely (or its write failed); none before the
  // first request.
  std::optional<bool> sent() const;

 private:
  void start();
  Json wait_for(const std::string& operation, const std::string& path, const Progress& progress, bool starting,
                const ResultReader* read = nullptr);
  // Runs a caller's callback; an error from it leaves the request unanswered, so the session breaks.
  void abandon_on_error(const std::function<void()>& callback);
  void kill();
  // Hands one request to the helper (started when needed); its answer is not read here.
  void submit(const std::string& operation, const Json& arguments);
  // Waits for the answer of the request sent by `send` and keeps it. An error that breaks the
  // session passes on at once, as it would from the call that met it.
  void await_outstanding();

  std::shared_ptr<const StopEvent> stop_;
  Waiting waiting_;
  double timeout_;
  std::vector<std::string> command_;
  Launcher launcher_;
  std::unique_ptr<platform::ChildProcess> process_;
  std::shared_ptr<Transport> transport_;
  bool broken_ = false;
  bool closed_ = false;
  // The helper's last line ended what it was asked (ready, result or error): it has read
  // everything sent to it.
  bool answered_ = false;
  int speed_limit_mibps_ = 0;
  std::map<std::string, int64_t> requests_;
  // The request sent by `send` while its answer is not read (operation, path), and its answer
  // once read and not yet collected.
  std::optional<std::pair<std::string, std::string>> outstanding_;
  struct Kept {
    Json result;
    std::exception_ptr error;
  };
  std::optional<Kept> kept_;
};

// A helper scope: a new session, current on the calling thread until the scope ends; then the
// previous current session (or none) is current again and the new one is closed, also when the
// scope is left by an error. Scopes nest; each has its own helper.
class Bounded {
 public:
  explicit Bounded(std::shared_ptr<const StopEvent> stop = nullptr, Waiting waiting = nullptr, Options options = {});
  ~Bounded();
  Bounded(const Bounded&) = delete;
  Bounded& operator=(const Bounded&) = delete;
  Session& session() { return *session_; }

 private:
  std::unique_ptr<Session> session_;
  Session* previous_;
};

[[nodiscard]] inline Bounded bounded(std::shared_ptr<const StopEvent> stop = nullptr, Waiting waiting = nullptr,
                                     Options options = {}) {
  return Bounded(std::move(stop), std::move(waiting), std::move(options));
}

// The calling thread's current session, or null. A session is never current on another thread.
Session* current();

// The calling thread's speed limit in MiB per second (0 = unlimited), sent by `file_operation`.
int speed_limit();

// A speed-limit scope: for its lifetime the calling thread's limit and the `speed_limit_mibps` of
// its current session (if any) are `value`; on leaving both get their own previous values back.
// The value must be an integer from 0 to 1024, else ValueError "invalid backup speed limit".
class LimitSpeed {
 public:
  explicit LimitSpeed(const Json& value);
  ~LimitSpeed();
  LimitSpeed(const LimitSpeed&) = delete;
  LimitSpeed& operator=(const LimitSpeed&) = delete;

 private:
  int previous_;
  Session* session_;
  int session_previous_ = 0;
};

[[nodiscard]] inline LimitSpeed limit_speed(const Json& value) { return LimitSpeed(value); }

// Wraps `operation` so that every call runs inside `limit_speed(resolve_limit(arguments…))`. The
// session must be open before: a session opened inside the call would not carry the limit.
template <class Resolve, class Operation>
auto limited(Resolve resolve_limit, Operation operation) {
  return [resolve_limit = std::move(resolve_limit), operation = std::move(operation)](auto&&... arguments) -> decltype(auto) {
    const LimitSpeed scope(resolve_limit(arguments...));
    return operation(std::forward<decltype(arguments)>(arguments)...);
  };
}

// ---- wrappers: through the current session, or in the calling thread without one ----

fs::path resolve(const fs::path& path);
StatResult stat(const fs::path& path);
bool exists(const fs::path& path);
bool is_file(const fs::path& path);
bool is_dir(const fs::path& path);
// Any operation of the shared table with "path" and `arguments`; "speed_limit_mibps" is the
// thread's limit unless `arguments` gives one. Without a session the table runs here ("unsupported
// backup file operation" for other names).
Json file_operation(const std::string& operation, const fs::path& path, const Progress& progress = nullptr,
                    const Json& arguments = Json::object());
std::string read_text(const fs::path& path);
// The JSON values of the file's complete lines.
std::vector<Json> read_journal(const fs::path& path);
void atomic_json(const fs::path& path, const Json& value);
// The same write of a large value without copying it; `value` is as it was afterwards.
void atomic_json_in_place(const fs::path& path, Json& value);
void append_json(const fs::path& path, const Json& value);
// Nothing is sent or written for an empty list.
void append_json_batch(const fs::path& path, const std::vector<Json>& values);
// The writes of "atomic_json" and "append_json" with the text rendered here already: the
// `json_pretty(value, 2)` of the value, or lines of `json_compact_unicode` each ended by a line
// feed (nothing is sent for none). The helper writes the text as it stands, without reading it as
// JSON. `text` is lent to the request and is as it was afterwards, however the write ends.
void atomic_json_text(const fs::path& path, std::string& text);
void append_json_text(const fs::path& path, std::string& lines);
// The same writes whose answer the session's `collect` gives later (see `Session::send`); without a
// helper session they are written at once.
void append_json_text_ahead(const fs::path& path, std::string& lines);
void atomic_json_text_ahead(const fs::path& path, std::string& text);
// The answer of the write sent last by one of these (its error raised); nothing to do without a
// helper session.
void collect_sent();
// The same without copying the values; `values` are as they were afterwards.
void append_json_batch_in_place(const fs::path& path, std::vector<Json>& values);
// Each regular file of a folder by name: (size, modification time in nanoseconds).
using FileStamps = std::unordered_map<std::string, std::pair<int64_t, int64_t>>;
FileStamps scan_files(const fs::path& path);
// One name's answer of `stat_names`: its status, or the error a `stat` of its path raises.
struct NameStatus {
  std::optional<StatResult> status;
  uint64_t file_id = 0;
  std::exception_ptr error;
};
// The status of each of `names` inside `folder`, links followed, as `stat` of the joined path
// answers it: through the session one request per STAT_NAMES_BATCH names, the folder opened once
// for all of them; without a session each path is measured here.
inline constexpr size_t STAT_NAMES_BATCH = 4096;
std::vector<NameStatus> stat_names(const fs::path& folder, const std::vector<std::string>& names);
// The same for paths in many folders ("stat_folders"): whole folders per request, about
// STAT_NAMES_BATCH names each, so files spread over hundreds of folders cost a few requests.
std::vector<NameStatus> stat_paths(const std::vector<fs::path>& paths);
// A path's folder and name as parent_path and filename give them. A path in the plain form (one
// separator between names, none at the end, not in the root) is cut as text, which is what they
// give for it at a fraction of the cost, and is `plain`: its folder, a separator and its name are
// the path again.
struct FolderAndName {
  fs::path::string_type folder;
  fs::path::string_type name;
  bool plain = false;
};
FolderAndName folder_and_name(const fs::path& path);
// The folder's files that may be companions of its frames ("companion_files"); without a session
// the folder is listed here.
CompanionFiles companion_files(const fs::path& folder);
// One copy of `copy_batch`: `source` to `target`, to hash to `digest`; with `stamp`, the source
// must still have that size and modification time (ns) when it is opened; with `modified`, the
// copy gets that modification time (ns) before it is published; with `owner` (a run id), its
// scratch carries that id, as a "copy" with an owner does.
struct BatchCopy {
  fs::path source;
  fs::path target;
  std::string digest;
  std::optional<std::pair<int64_t, int64_t>> stamp;
  std::optional<int64_t> modified = std::nullopt;
  std::string owner = {};
};
// What became of one copy of `copy_batch`.
struct BatchCopied {
  enum class Kind { copied, present, changed, failed };
  Kind kind = Kind::failed;
  // copied, with statuses: {"object", "source"}, each read with `carried_stat`; present: the
  // target's status (nothing was copied); changed: the source's [size, mtime_ns].
  Json measured;
  // failed: what a "copy" of it would have raised, named by its target.
  std::exception_ptr error;
};
// Verified copies of many files in one helper request ("copy_batch"), several at once, each
// published (without replacing) only once it is on the device and read back, in the given
// order; without a session the same work runs in this process. The answers come in order and end
// after the first copy that is not copied: nothing after it was published. With `statuses` each
// copied one carries the statuses its asker would measure next. `progress` hears ("copy", bytes
// written) and ("verify", bytes read back) of all copies. How the copies reach the device before
// each is published: one by one (`each`); all written and read back, then one sync of their file
// system (`file_system`; a sync that fails names the copy that failed, or fails the first); or in
// sweeps over groups of files already written, each synced and read back on its own (`sweep`).
enum class CopySync { each, file_system, sweep };
std::vector<BatchCopied> copy_batch(const std::vector<BatchCopy>& copies, bool statuses,
                                    const Progress& progress = nullptr, CopySync sync = CopySync::each);
std::vector<fs::path> glob(const fs::path& path, const std::string& pattern, bool recursive = false);
void mkdir(const fs::path& path);
void rename(const fs::path& source, const fs::path& target);
bool is_linked(const fs::path& path);
void validate_database(const fs::path& path);

// ---- the helper ----

// The helper process's loop ("--backup-file-io"): the ready line, then one answer per request
// line of standard input; returns 0 at the end of the input (1 when its output is gone). Opens no
// log, no catalogue and no window.
int worker_main();

}  // namespace corvane::backup_io
