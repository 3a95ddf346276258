/*
 * Runs the file operations of a backup in this process or, while a Bounded is alive on the calling
 * thread, in a helper process that can be killed when it hangs. The wrappers build a JSON request,
 * choose the way through current() and check the shape of what comes back. On the helper's way
 * Session hands the request line to Writer, a reader thread puts the helper's output into Channel,
 * and wait_for takes it out until a result, an error, a stop or a timeout. An answer still due
 * from send is read before the next call writes its request, since answers carry no mark of their
 * request here. worker_main is the helper's own side of the pipes.
 */
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_carried.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/fs.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_io {
namespace {

const log::Logger logger("corvane.backup");

// The session of the innermost Bounded on this thread, not owned here. Another thread sees null
// and so works in its own process, even while this one uses a helper.
thread_local Session* current_session = nullptr;
// The limit put into requests built on this thread; a Session holds its own copy for its request
// lines, and LimitSpeed changes both together.
thread_local int thread_speed_limit = 0;

[[noreturn]] void helper_gone(const char* text) { throw OSError(text); }

// The queue between the helper's reader and writer threads and the waiting thread.
class Channel {
 public:
  void put(Message message) {
    {
      const std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    // Notified after the lock is released, so the woken thread does not have to wait for the mutex
    // again.
    changed_.notify_one();
  }

  // The next entry, waiting at most `seconds` for one.
  std::optional<Message> take(double seconds) {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wake-ups and finds an entry put before the wait began; false
    // means the queue was still empty when the time ran out.
    if (!changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !messages_.empty(); })) {
      return std::nullopt;
    }
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> messages_;
};

// What the one writer thread of a helper serves: request lines in order. The writer writes
// without holding the lock, so the waiting thread never blocks on a stuck pipe; the input is only
// closed under the lock while no write is under way.
class Writer {
 public:
  explicit Writer(std::shared_ptr<platform::PipeEnd> input) : input_(std::move(input)) {}

  // `input_empty`: the helper has read everything sent before (it answered the last request).
  // A short line into an empty pipe cannot block, so it goes out from the calling thread and
  // spares the hop to the writer thread; anything else waits for the writer.
  void submit(std::string line, bool input_empty, Channel& channel) {
    {
      std::unique_lock lock(mutex_);
      // A line is written directly just when nothing is queued or being written, so it cannot
      // overtake an earlier one. With queued_ 3 and done_ 2, a short line still joins the queue
      // behind the third.
      if (!input_empty || line.size() > DIRECT_WRITE_LIMIT || done_ != queued_ || quit_) {
        lines_.push_back(std::move(line));
        ++queued_;
        lock.unlock();
        changed_.notify_all();
        return;
      }
      // Counted before the lock is released: close_input then sees a write under way and leaves
      // the pipe open.
      ++queued_;
    }
    write(line, channel);
  }

  // Every request queued so far has been written or has failed.
  bool sent() {
    const std::lock_guard lock(mutex_);
    // A failed write counts as done too, so this tells that no write is pending, not that the
    // helper received anything.
    return done_ == queued_;
  }

  bool any_queued() {
    const std::lock_guard lock(mutex_);
    return queued_ > 0;
  }

  // Closes the helper's input unless a write hangs; false when one does. Either way the thread
  // ends once it is idle.
  bool close_input() {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    changed_.notify_all();
    // With queued_ 3 and done_ 2 one line is still waiting or stuck in the pipe. Closing now could
    // pull the pipe away from under that write, so the caller is told to end the process instead.
    if (done_ != queued_) return false;
    input_->close();
    return true;
  }

  void run(Channel& channel) {
    for (;;) {
      std::string line;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return quit_ || !lines_.empty(); });
        // Tested after the wait rather than quit_ itself, so lines queued before the quit are
        // still written, or fail, before the thread ends.
        if (lines_.empty()) return;
        line = std::move(lines_.front());
        lines_.pop_front();
      }
      // The lock is released by now; a write that hangs here leaves submit, sent and close_input
      // able to answer at once.
      write(line, channel);
    }
  }

 private:
  // What the system writes at once into a pipe with room for it (POSIX's PIPE_BUF, also the
  // smallest pipe either system makes).
  static constexpr size_t DIRECT_WRITE_LIMIT = 4096;

  void write(const std::string& line, Channel& channel) {
    try {
      input_->write_all(line);
    } catch (...) {
      // An exception must not leave the writer thread, so the failure travels through the channel
      // and is thrown by wait_for on the waiting thread.
      channel.put(Message{Message::Kind::WriteFailure, Json(), message_or_kind(std::current_exception())});
    }
    const std::lock_guard lock(mutex_);
    // Also reached after a failure; without it done_ would stay behind queued_ and close_input
    // would take the failed write for a hanging one.
    ++done_;
  }

  // Shared with the process object, so a detached writer thread still has a valid pipe end after
  // the Session is gone.
  std::shared_ptr<platform::PipeEnd> input_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  // Lines accepted so far, whether written directly or queued. done_ never exceeds it, and the two
  // are equal when no write is waiting or under way.
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
  bool quit_ = false;
};

void read_helper(const std::shared_ptr<Channel>& channel, const std::shared_ptr<platform::PipeEnd>& output) {
  const threads::ScopedName name("backup-file-reader");
  try {
    // The lambda reads from the pipe in pieces and LineReader makes lines of them; this blocks,
    // which is why it has a thread of its own.
    LineReader lines([&output](char* buffer, size_t size) { return output->read_some(buffer, size); });
    while (const auto line = lines.next()) {
      Message message = take_helper_line(std::move(*line));
      // Noted before the message is moved into the channel, since it may not be read afterwards.
      const bool failed = message.kind == Message::Kind::ReadFailure;
      channel->put(std::move(message));
      if (failed) break;
    }
  } catch (...) {
    channel->put(Message{Message::Kind::ReadFailure, Json(), message_or_kind(std::current_exception())});
  }
  // Put last on both the normal and the failed way, so a waiting thread learns that no more lines
  // will come instead of sitting out the timeout.
  channel->put(Message{Message::Kind::EndOfOutput, Json(), {}});
}

// The request's path as the waiting loop names it: "path", else "source", else empty.
std::string request_path(const Json& arguments) {
  // The order decides: arguments with both a "path" and a "source" are named by "path". A member
  // that is not a string is passed over.
  for (const char* name : {"path", "source"}) {
    const auto it = arguments.find(name);
    if (it != arguments.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

std::string seconds_text(double seconds) { return format_fixed(seconds, 0); }

}  // namespace

// What a Session shares with its two detached threads. They copy the inner pointers, so the
// channel and the writer live until the last of the three lets go.
struct Transport {
  std::shared_ptr<Channel> channel = std::make_shared<Channel>();
  std::shared_ptr<Writer> writer;
};

// The base class is built first, so the message is put together while operation and path are still
// whole; the members take them over afterwards.
FileAccessTimeout::FileAccessTimeout(std::string operation, std::string path, double seconds)
    : RuntimeError("File access timed out after " + seconds_text(seconds) + "s (" + operation + "): " + path),
      operation_(std::move(operation)),
      path_(std::move(path)),
      seconds_(seconds) {}

// Starts the running executable again with a flag; used when the options name no command of their
// own.
std::vector<std::string> helper_command() { return {platform::executable_path().string(), "--backup-file-io"}; }

// Starts no process: the helper is launched by the first request, so a session that is never used
// costs none. The session takes no lock of its own and is meant for one waiting thread.
Session::Session(std::shared_ptr<const StopEvent> stop, Waiting waiting, Options options)
    : stop_(std::move(stop)),
      waiting_(std::move(waiting)),
      timeout_(options.timeout),
      command_(options.command.empty() ? helper_command() : std::move(options.command)),
      launcher_(options.launcher ? std::move(options.launcher) : Launcher(platform::start_child)) {}

// An exception leaving a destructor would end the program, so a failed close is logged and
// dropped.
Session::~Session() {
  try {
    close();
  } catch (...) {
    logger.warning("backup file helper could not be ended", std::current_exception());
  }
}

// Three answers: none while no request was handed to a helper, false while a line is still on its
// way, true once each line was written or failed. True says nothing about the helper's answer.
std::optional<bool> Session::sent() const {
  if (!transport_ || !transport_->writer->any_queued()) return std::nullopt;
  return transport_->writer->sent();
}

void Session::start() {
  // If the launcher throws, process_ stays null and the next request tries to start again.
  process_ = launcher_(command_);
  transport_ = std::make_shared<Transport>();
  transport_->writer = std::make_shared<Writer>(process_->input());
  // Both threads own what they touch, so neither outlives anything it uses.
  std::thread([channel = transport_->channel, output = process_->output()] { read_helper(channel, output); }).detach();
  std::thread([writer = transport_->writer, channel = transport_->channel] {
    const threads::ScopedName name("backup-file-writer");
    writer->run(*channel);
  }).detach();
  // Waits for the helper's Ready line under the same timeout and stop rules as a request. It also
  // sets answered_, so a short first request can be written directly.
  wait_for("start", "", nullptr, true);
}

// Counts requests as they are submitted, so one that later fails or times out is included;
// starting the helper is not.
int64_t Session::request_count() const {
  int64_t total = 0;
  for (const auto& [operation, count] : requests_) total += count;
  return total;
}

Json Session::call(const std::string& operation, const Progress& progress, const Json& arguments) {
  return call(operation, progress, arguments, nullptr);
}

Json Session::call(const std::string& operation, const Progress& progress, const Json& arguments, const ResultReader& read) {
  // The answer to a request sent ahead comes first on the pipe and would be taken for this call's.
  // It is read now and kept for collect.
  await_outstanding();
  submit(operation, arguments);
  // When `read` takes the answer line itself, the result is a null Json and the caller finds the
  // values wherever its reader put them.
  Json result = wait_for(operation, request_path(arguments), progress, false, read ? &read : nullptr);
  // The helper has read everything sent before it answered, so its input is empty and the next
  // short line may go out without the writer thread.
  answered_ = true;
  return result;
}

void Session::submit(const std::string& operation, const Json& arguments) {
  // Checked before anything is counted or started: after a kill, a lost helper or close, no new
  // helper is launched for this session.
  if (broken_ || closed_) helper_gone("the backup file helper is no longer available");
  if (!process_) start();
  ++requests_[operation];
  // Passes on whether the last request was answered, which is what allows a direct write. The
  // request line is built here as a string of its own, so the arguments may change once this
  // returns.
  transport_->writer->submit(request_line(operation, speed_limit_mibps_, arguments), answered_, *transport_->channel);
  // Until the answer comes the helper may not have read this line, so a further one must go
  // through the writer thread.
  answered_ = false;
}

void Session::send(const std::string& operation, const Json& arguments) {
  if (sending()) throw RuntimeError("a backup file request was sent before the answer of the last one was collected");
  submit(operation, arguments);
  // Recorded after the submit succeeded; a request that could not be handed over leaves no answer
  // to wait for.
  outstanding_.emplace(operation, request_path(arguments));
}

void Session::await_outstanding() {
  if (!outstanding_) return;
  const auto [operation, path] = std::move(*outstanding_);
  // Cleared before the wait, so an exception cannot leave an entry whose answer would be awaited a
  // second time.
  outstanding_.reset();
  Kept kept;
  try {
    kept.result = wait_for(operation, path, nullptr, false);
  } catch (...) {
    // With a broken session there is no use in going on, so the error is thrown at once. An error
    // the helper itself answered belongs to the earlier request and is kept for collect, and the
    // present call goes ahead.
    if (broken_) throw;
    kept.error = std::current_exception();
  }
  answered_ = true;
  kept_ = std::move(kept);
}

Json Session::collect() {
  await_outstanding();
  if (!kept_) return Json();
  Kept kept = std::move(*kept_);
  // Cleared before the error is thrown, so a failure is delivered once and a second collect
  // returns a null Json.
  kept_.reset();
  if (kept.error) std::rethrow_exception(kept.error);
  return std::move(kept.result);
}

// Takes messages until one ends the wait. The timeout measures silence, not the whole duration:
// with 30 seconds and a progress line at 25, the wait may last until 55. Stop and timeout are
// checked before each take, so they are noticed about one POLL_INTERVAL late at most, plus the
// time of a callback.
Json Session::wait_for(const std::string& operation, const std::string& path, const Progress& progress, bool starting,
                       const ResultReader* read) {
  const double began = clock::monotonic_seconds();
  double heard = began;
  double noticed = began;
  Channel& channel = *transport_->channel;
  for (;;) {
    if (stop_ && stop_->is_set()) {
      // Set before the kill here and in the branches below, so the session refuses further
      // requests even if killing throws.
      broken_ = true;
      kill();
      throw OperationStopped();
    }
    const double now = clock::monotonic_seconds();
    const double silence = now - heard;
    // Tested before the channel is read again. A helper stuck inside a system call cannot be asked
    // to stop, so the process is killed and the session given up.
    if (silence >= timeout_) {
      broken_ = true;
      kill();
      logger.error("backup file timeout: " + operation + " " + path);
      throw FileAccessTimeout(operation, path, timeout_);
    }
    // Two conditions: the helper has been silent long enough, and the last notice, or the start of
    // the wait, is at least NOTICE_INTERVAL ago. Without the second, each poll would report again.
    if (waiting_ && silence >= WAIT_NOTICE && now - noticed >= NOTICE_INTERVAL) {
      abandon_on_error([&] { waiting_(operation, path, silence); });
      noticed = now;
    }
    std::optional<Message> message = channel.take(POLL_INTERVAL);
    // Nothing arrived within the interval; going round again is what checks the stop event and the
    // clock.
    if (!message) continue;
    switch (message->kind) {
      // Reached when the output ended before an answer did. The throwing call does not return, so
      // control cannot run on into the next case.
      case Message::Kind::EndOfOutput:
        broken_ = true;
        helper_gone("the backup file helper exited unexpectedly");
      case Message::Kind::WriteFailure:
        broken_ = true;
        kill();
        throw OSError(message->text);
      // The reader puts EndOfOutput right behind this message, and a later wait on the same
      // channel runs into that.
      case Message::Kind::ReadFailure:
        std::rethrow_exception(error_of_answer(5, message->text, path));
      case Message::Kind::Line: break;
    }
    if (!message->raw.empty()) {
      // The caller's reader gets the undecoded line first and can fill its own structures without
      // a Json tree in between. If it returns false, the line is decoded in the ordinary way
      // below.
      if (read && (*read)(message->raw)) return Json();
      Message decoded = decode_helper_line(message->raw);
      if (decoded.kind == Message::Kind::ReadFailure) {
        // As when the reader meets such a line: nothing after it can be trusted.
        broken_ = true;
        kill();
        std::rethrow_exception(error_of_answer(5, decoded.text, path));
      }
      message->line = std::move(decoded.line);
    }
    Answer answer = classify(std::move(message->line));
    switch (answer.kind) {
      case Answer::Kind::Error:
        // An error is a complete answer: the helper lives on and the session stays usable for the
        // next request.
        answered_ = true;
        std::rethrow_exception(error_of_answer(answer.number, answer.text, path));
      case Answer::Kind::Ready:
        // Ready ends the wait for the start alone; during a request such a line is passed over.
        if (starting) {
          answered_ = true;
          return Json();
        }
        break;
      case Answer::Kind::Progress:
        // The one place where the silence starts anew; a line of another kind that does not end
        // the wait leaves the timeout running.
        heard = clock::monotonic_seconds();
        if (progress) abandon_on_error([&] { progress(answer.text, answer.progress); });
        break;
      case Answer::Kind::Result: return std::move(answer.result);
      case Answer::Kind::Other: break;
    }
  }
}

void Session::abandon_on_error(const std::function<void()>& callback) {
  try {
    callback();
  } catch (...) {
    // The helper goes on answering a request nobody waits for any more; its late lines would be
    // taken for the answer to the next request.
    broken_ = true;
    kill();
    throw;
  }
}

void Session::kill() {
  if (!process_) return;
  try {
    process_->kill();
  } catch (...) {
    // Killing fails when the process has already ended. A wait of zero seconds tells that case,
    // which is fine, from a real failure, which is passed on.
    if (!process_->wait(0)) throw;
  }
}

void Session::close() {
  // A session that never started has nothing to end. A second call, such as the destructor's after
  // Bounded closed the session, returns here too.
  if (!process_ || closed_) return;
  closed_ = true;
  bool failed = false;
  bool input_closed = false;
  try {
    input_closed = transport_->writer->close_input();
  } catch (...) {
    failed = true;
  }
  // A write that still hangs means the helper no longer reads: ending its input cannot end it.
  if (!failed && !input_closed) kill();
  // With its input closed the helper can finish by itself within the grace time; after that it is
  // killed and given the same time again, so closing waits about twice CLOSE_GRACE at most. If
  // closing the input threw, the first wait is skipped.
  if (failed || !process_->wait(CLOSE_GRACE)) {
    kill();
    if (!process_->wait(CLOSE_GRACE)) logger.warning("backup file helper termination is pending in the OS");
  }
  // The parent's end of the helper's output belongs to the reader thread, which closes it once the
  // helper's output ends.
}

// Makes a new session the thread's current one and remembers the one before. Nested objects must
// end in reverse order and on the thread that made them, since the pointer is thread-local.
Bounded::Bounded(std::shared_ptr<const StopEvent> stop, Waiting waiting, Options options)
    : session_(std::make_unique<Session>(std::move(stop), std::move(waiting), std::move(options))),
      previous_(current_session) {
  current_session = session_.get();
}

Bounded::~Bounded() {
  // Restored before closing, so the thread no longer points at a session that is being ended.
  current_session = previous_;
  try {
    session_->close();
  } catch (...) {
    logger.warning("backup file helper could not be ended", std::current_exception());
  }
}

Session* current() { return current_session; }

int speed_limit() { return thread_speed_limit; }

// Sets the limit on the thread and on the current session until this object ends. It keeps a plain
// pointer to that session, so it must end before the Bounded that owns it.
LimitSpeed::LimitSpeed(const Json& value) : previous_(thread_speed_limit), session_(current_session) {
  // Checked before anything is changed: if it throws, the destructor does not run and there is
  // nothing to restore.
  const int limit = checked_speed_limit(value);
  if (session_) {
    session_previous_ = session_->speed_limit_mibps();
    session_->set_speed_limit_mibps(limit);
  }
  thread_speed_limit = limit;
}

LimitSpeed::~LimitSpeed() {
  thread_speed_limit = previous_;
  if (session_) session_->set_speed_limit_mibps(session_previous_);
}

// ---- wrappers ----

namespace {

Json path_argument(const fs::path& path) {
  Json arguments = Json::object();
  arguments["path"] = path.string();
  return arguments;
}

Json through_helper(Session& session, const std::string& operation, const fs::path& path) {
  return session.call(operation, nullptr, path_argument(path));
}

CompanionFiles companion_files_of(const Json& value) {
  if (!value.is_array()) throw ValueError("the backup file helper sent no companions");
  CompanionFiles out;
  out.reserve(value.size());
  for (const Json& file : value) {
    // Each entry must be an array of exactly two strings, as in [["a", "b"]]; one bad entry
    // refuses the whole answer instead of returning part of it.
    if (!file.is_array() || file.size() != 2 || !file[0].is_string() || !file[1].is_string()) {
      throw ValueError("the backup file helper sent no companions");
    }
    out.emplace_back(file[0].get<std::string>(), file[1].get<std::string>());
  }
  return out;
}

// Returns a reference into `value`, which must outlive its use. Callers that pass a temporary copy
// the text within the same expression.
const std::string& text_of(const Json& value, const char* what) {
  if (!value.is_string()) throw ValueError(std::string("the backup file helper sent no text for ") + what);
  return value.get_ref<const std::string&>();
}

// Takes a JSON true or false and nothing else; a 1 or "true" is refused rather than converted.
bool boolean_of(const Json& value, const char* what) {
  if (!value.is_boolean()) throw ValueError(std::string("the backup file helper sent no yes or no for ") + what);
  return value.get<bool>();
}

}  // namespace

fs::path resolve(const fs::path& path) {
  // The path built here copies the text before the temporary answer is destroyed.
  if (Session* session = current()) return fs::path(text_of(through_helper(*session, "resolve", path), "resolve"));
  return fs::path(resolve_path(path.string()));
}

StatResult stat(const fs::path& path) {
  if (Session* session = current()) return stat_from_json(through_helper(*session, "stat", path));
  return stat_path(path.string());
}

// For a status carried inside another operation's answer. An object with "error" becomes the
// exception a direct stat through the helper would throw, naming `path`.
StatResult carried_stat(const Json& value, const fs::path& path) {
  if (value.is_object() && value.contains("error")) {
    const Answer answer = classify(value);
    std::rethrow_exception(error_of_answer(answer.number, answer.text, path.string()));
  }
  return stat_from_json(value);
}

bool exists(const fs::path& path) {
  if (Session* session = current()) return boolean_of(through_helper(*session, "exists", path), "exists");
  return path_exists(path.string());
}

bool is_file(const fs::path& path) {
  if (Session* session = current()) return boolean_of(through_helper(*session, "is_file", path), "is_file");
  return path_is_file(path.string());
}

bool is_dir(const fs::path& path) {
  if (Session* session = current()) return boolean_of(through_helper(*session, "is_dir", path), "is_dir");
  return path_is_dir(path.string());
}

namespace {

// A shared operation's members after "operation": the speed limit, "path", then `arguments`.
Json request_members(const fs::path& path, const Json& arguments) {
  Json members = Json::object();
  // A limit given by the caller wins over the thread's. The test also guards the lookup, because
  // reading a missing key of a constant Json is not allowed.
  const bool given = arguments.is_object() && arguments.contains("speed_limit_mibps");
  members["speed_limit_mibps"] = given ? arguments["speed_limit_mibps"] : Json(speed_limit());
  members["path"] = path.string();
  if (arguments.is_object()) {
    for (const auto& [name, value] : arguments.items()) {
      // The two members set above are not overwritten: with arguments {"path": "x", "target": "y"}
      // the request keeps the `path` parameter and gains "target".
      if (name != "speed_limit_mibps" && name != "path") members[name] = value;
    }
  }
  return members;
}

}  // namespace

Json file_operation(const std::string& operation, const fs::path& path, const Progress& progress, const Json& arguments) {
  Json members = request_members(path, arguments);
  // The helper decides for itself whether it knows the operation; the check for an unsupported one
  // below concerns work done in this process.
  if (Session* session = current()) return session->call(operation, progress, members);
  const Operation* run = shared_operation(operation);
  if (!run) throw ValueError("unsupported backup file operation");
  Json request = Json::object();
  request["operation"] = operation;
  request.update(members);
  // Calling an empty std::function throws, so an operation run here gets a callback that does
  // nothing when the caller gave none.
  const Progress ignored = [](const std::string&, int64_t) {};
  const std::string native = path.string();
  return (*run)(OperationCall{request, native, progress ? progress : ignored});
}

std::string read_text(const fs::path& path) { return text_of(file_operation("read_text", path), "read_text"); }

std::vector<Json> read_journal(const fs::path& path) {
  const Json lines = file_operation("read_journal", path);
  if (!lines.is_array()) throw ValueError("the backup file helper sent no lines for read_journal");
  return std::vector<Json>(lines.begin(), lines.end());
}

// Copies the value into the request. atomic_json_in_place avoids that for a large value by moving
// it in and back.
void atomic_json(const fs::path& path, const Json& value) {
  file_operation("atomic_json", path, nullptr, Json{{"value", value}});
}

namespace {

// A request's own members, for an operation whose arguments the caller lends in place.
Json request_for(const std::string& operation, const fs::path& path) {
  Json request = Json::object();
  request["operation"] = operation;
  request["speed_limit_mibps"] = speed_limit();
  request["path"] = path.string();
  return request;
}

// A request built whole, sent through the session's helper or run in this process without one.
void send_request(const std::string& operation, const fs::path& path, const Json& request) {
  if (Session* session = current()) {
    session->call(operation, nullptr, request);
    return;
  }
  const Operation* run = shared_operation(operation);
  if (!run) throw ValueError("unsupported backup file operation");
  const Progress ignored = [](const std::string&, int64_t) {};
  const std::string native = path.string();
  (*run)(OperationCall{request, native, ignored});
}

}  // namespace

void atomic_json_in_place(const fs::path& path, Json& value) {
  // Every member is in place before the value is held by reference.
  Json request = request_for("atomic_json", path);
  // From here until the function ends the caller's value is moved from and must not be read, for
  // instance by a waiting callback.
  request["value"] = std::move(value);
  // Given back however the write ends.
  const struct Back {
    Json& from;
    Json& to;
    // Declared after the request, `back` is destroyed before it, so the value is still there to be
    // moved out, also when an exception unwinds the function.
    ~Back() { to = std::move(from); }
  } back{request["value"], value};
  send_request("atomic_json", path, request);
}

void append_json(const fs::path& path, const Json& value) {
  file_operation("append_json", path, nullptr, Json{{"value", value}});
}

void append_json_batch(const fs::path& path, const std::vector<Json>& values) {
  // Nothing to append means no request, and so no helper started for it.
  if (values.empty()) return;
  Json arguments = Json::object();
  // Copies the whole list; the in-place form swaps it into the request instead.
  arguments["values"] = Json(values);
  file_operation("append_json", path, nullptr, arguments);
}

void append_json_batch_in_place(const fs::path& path, std::vector<Json>& values) {
  if (values.empty()) return;
  Json request = request_for("append_json", path);
  request["values"] = Json::array();
  // Lent to the request and given back however the write ends.
  Json::array_t& lent = request["values"].get_ref<Json::array_t&>();
  lent.swap(values);
  const struct Back {
    Json::array_t& from;
    std::vector<Json>& to;
    ~Back() { to.swap(from); }
  } back{lent, values};
  send_request("append_json", path, request);
}

namespace {

// A request carrying `text`, lent to it for the write and given back however the write ends;
// with `ahead`, sent through that session without waiting for its answer.
void send_text(const std::string& operation, const fs::path& path, std::string& text, Session* ahead = nullptr) {
  Json request = request_for(operation, path);
  request["text"] = std::string();
  std::string& lent = request["text"].get_ref<std::string&>();
  lent.swap(text);
  const struct Back {
    std::string& from;
    std::string& to;
    ~Back() { to.swap(from); }
  } back{lent, text};
  if (ahead) {
    // Returning gives the text back although the answer is still due. That works because submit
    // has already built the request line as a string of its own.
    ahead->send(operation, request);
  } else {
    send_request(operation, path, request);
  }
}

}  // namespace

// Carries the content under "text", where atomic_json sends a Json under "value". An empty text is
// sent as well, unlike an empty append.
void atomic_json_text(const fs::path& path, std::string& text) { send_text("atomic_json", path, text); }

void append_json_text(const fs::path& path, std::string& lines) {
  if (lines.empty()) return;
  send_text("append_json", path, lines);
}

// Queues the append and returns without its result. The caller has to call collect_sent before
// sending ahead again, as Session::send refuses a second request while the last answer is
// uncollected; a failed write shows up there.
void append_json_text_ahead(const fs::path& path, std::string& lines) {
  Session* session = current();
  if (!session) {
    // Without a helper there is nothing to wait for in parallel: the append is finished, or has
    // thrown, when this returns.
    append_json_text(path, lines);
  } else if (!lines.empty()) {
    send_text("append_json", path, lines, session);
  }
}

void atomic_json_text_ahead(const fs::path& path, std::string& text) {
  Session* session = current();
  if (!session) {
    atomic_json_text(path, text);
  } else {
    send_text("atomic_json", path, text, session);
  }
}

void collect_sent() {
  // Throws the kept error of the request sent ahead, if it failed. Without a session there is
  // nothing to do, as the write was completed on the spot.
  if (Session* session = current()) session->collect();
}

FileStamps scan_files(const fs::path& path) {
  FileStamps out;
  Json entries;
  if (Session* session = current()) {
    bool taken = false;
    entries = session->call("scan_files", nullptr, request_members(path, Json::object()), [&](std::string_view line) {
      auto listed = read_listing_result(line);
      // A line the direct reader cannot take leaves `out` untouched and is decoded as Json, to be
      // checked entry by entry below.
      if (!listed) return false;
      // The helper lists names in byte order: each goes in at the end without a search.
      for (auto& [name, stamp] : *listed) out.insert_or_assign(out.end(), std::move(name), stamp);
      taken = true;
      return true;
    });
    if (taken) return out;
  } else {
    entries = file_operation("scan_files", path);
  }
  if (!entries.is_object()) throw ValueError("the backup file helper sent no listing for scan_files");
  for (const auto& [name, stamp] : entries.items()) {
    // Each stamp must be a pair of integers. Checking before the conversion keeps a fraction or a
    // text from being converted or raising an error of another type.
    if (!stamp.is_array() || stamp.size() != 2 || !stamp[0].is_number_integer() || !stamp[1].is_number_integer()) {
      throw ValueError("the backup file helper sent a malformed entry for scan_files");
    }
    // The helper lists names in byte order: each goes in at the end without a search.
    out.emplace_hint(out.end(), name, std::make_pair(stamp[0].get<int64_t>(), stamp[1].get<int64_t>()));
  }
  return out;
}

namespace {

// A status answer [size, mtime_ns, device, links, file id] as a NameStatus.
NameStatus name_status_from(const std::array<int64_t, 5>& answer) {
  NameStatus out;
  StatResult status;
  status.size = answer[0];
  status.mtime_ns = answer[1];
  // Seconds as `stat` computes them from the whole seconds and the nanoseconds.
  const int64_t seconds = status.mtime_ns / 1000000000 - (status.mtime_ns % 1000000000 < 0 ? 1 : 0);
  // Lies between 0 and 999999999, since the seconds were rounded down and not toward zero. For
  // -1500000000 the division gives -1 and the remainder is negative, so seconds is -2, this is
  // 500000000 and mtime becomes -1.5.
  const int64_t nanoseconds = status.mtime_ns - seconds * 1000000000;
  status.mtime = static_cast<double>(seconds) + static_cast<double>(nanoseconds) * 1e-9;
  // The conversion to unsigned wraps modulo 2^64, so a device sent as a negative number gets its
  // large unsigned value back; the same holds for the file id below.
  status.dev = static_cast<uint64_t>(answer[2]);
  status.nlink = static_cast<uint64_t>(answer[3]);
  out.status = status;
  out.file_id = static_cast<uint64_t>(answer[4]);
  return out;
}

// One answer of "stat_names" for `path` as a NameStatus; none when it is malformed.
std::optional<NameStatus> name_status_of(const Json& answer, const fs::path& path) {
  NameStatus out;
  // An object stands for the failure of one name. It is stored as an exception rather than thrown,
  // so the other names keep their statuses.
  if (answer.is_object()) {
    const auto text = answer.find("error");
    const auto number = answer.find("errno");
    if (text == answer.end() || !text->is_string()) return std::nullopt;
    // An error without a usable number counts as a general input/output error.
    const int code = number != answer.end() && number->is_number_integer() ? number->get<int>() : EIO;
    out.error = error_of_answer(code, text->get<std::string>(), path.string());
    return out;
  }
  if (!answer.is_array() || answer.size() != 5) return std::nullopt;
  for (const Json& member : answer) {
    if (!member.is_number_integer()) return std::nullopt;
  }
  return name_status_from({answer[0].get<int64_t>(), answer[1].get<int64_t>(), answer[2].get<int64_t>(),
                           answer[3].get<int64_t>(), answer[4].get<int64_t>()});
}

}  // namespace

// Entry i of the result belongs to names[i] and holds either a status or an error, so one missing
// file does not end the call. An answer of the wrong shape does, with ValueError.
std::vector<NameStatus> stat_names(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<NameStatus> out(names.size());
  Session* session = current();
  if (!session) {
    for (size_t i = 0; i < names.size(); ++i) {
      try {
        out[i].status = stat_path((folder / names[i]).string());
      } catch (const OSError&) {
        out[i].error = std::current_exception();
      }
    }
    return out;
  }
  const auto malformed = [] { return ValueError("the backup file helper sent a malformed status for stat_names"); };
  // Splits the names into requests of limited size, which also bounds the silence between answers.
  // Were the batch 1000, 2500 names would go as 1000, 1000 and 500.
  for (size_t start = 0; start < names.size(); start += STAT_NAMES_BATCH) {
    const size_t end = std::min(names.size(), start + STAT_NAMES_BATCH);
    Json arguments = Json::object();
    Json& listed = arguments["names"] = Json::array();
    auto& items = listed.get_ref<Json::array_t&>();
    items.reserve(end - start);
    for (size_t i = start; i < end; ++i) items.emplace_back(names[i]);
    bool taken = false;
    const Json answers = session->call(
        "stat_names", nullptr, request_members(folder, arguments), [&](std::string_view line) {
          const auto statuses = read_statuses_result(line);
          // A count that does not match, or a line the direct reader cannot take, falls back to
          // the Json way, where each name may also carry an error.
          if (!statuses || statuses->size() != end - start) return false;
          for (size_t i = start; i < end; ++i) out[i] = name_status_from((*statuses)[i - start]);
          taken = true;
          return true;
        });
    if (taken) continue;
    if (!answers.is_array() || answers.size() != end - start) throw malformed();
    // Answers are numbered from 0 within the batch, names from the start of the whole list, hence
    // `i - start`.
    for (size_t i = start; i < end; ++i) {
      std::optional<NameStatus> found = name_status_of(answers[i - start], folder / names[i]);
      if (!found) throw malformed();
      out[i] = std::move(*found);
    }
  }
  return out;
}

FolderAndName folder_and_name(const fs::path& path) {
#ifndef _WIN32
  const std::string& text = path.native();
  const size_t cut = text.rfind('/');
  // The plain split is taken when both parts are non-empty and no slash is doubled: "/a/b/c.txt"
  // is cut at 4 into "/a/b" and "c.txt". "c.txt", "/c" and "/a/" go through fs::path below, which
  // knows their rules. The last member tells which way was taken.
  if (cut != std::string::npos && cut > 0 && cut + 1 < text.size() && text.find("//") == std::string::npos) {
    return {text.substr(0, cut), text.substr(cut + 1), true};
  }
#endif
  return {path.parent_path().native(), path.filename().native(), false};
}

// Groups the paths by folder so that one request covers many of them, then puts each status back
// at its path's index. For a/x, b/y, a/z folder a gets indices 0 and 2 and folder b gets 1; the
// result keeps the order of `paths`.
std::vector<NameStatus> stat_paths(const std::vector<fs::path>& paths) {
  std::vector<NameStatus> out(paths.size());
  // The folders in the order they are first met, each with its names and their indices.
  struct Folder {
    fs::path::string_type path;
    std::vector<fs::path::string_type> names;
    std::vector<size_t> indices;
  };
  std::vector<Folder> folders;
  {
    std::unordered_map<fs::path::string_type, size_t> known;
    for (size_t i = 0; i < paths.size(); ++i) {
      FolderAndName split = folder_and_name(paths[i]);
      // The current size is the index the folder will have if it is new, because it is appended on
      // the next line. A known folder returns its earlier index.
      auto [it, fresh] = known.try_emplace(std::move(split.folder), folders.size());
      if (fresh) folders.push_back(Folder{it->first, {}, {}});
      folders[it->second].names.push_back(std::move(split.name));
      folders[it->second].indices.push_back(i);
    }
  }
  if (!current()) {
    for (const Folder& folder : folders) {
      std::vector<std::string> names;
      names.reserve(folder.names.size());
      for (const auto& name : folder.names) names.push_back(fs::path(name).string());
      std::vector<NameStatus> found = stat_names(fs::path(folder.path), names);
      // stat_names answers in the order of the names, and the indices were added in the same
      // order, so position `at` fits both.
      for (size_t at = 0; at < folder.indices.size(); ++at) out[folder.indices[at]] = std::move(found[at]);
    }
    return out;
  }
  const auto malformed = [] { return ValueError("the backup file helper sent a malformed status for stat_folders"); };
  // Whole folders per request, about STAT_NAMES_BATCH names in all.
  size_t next = 0;
  while (next < folders.size()) {
    Json listed = Json::array();
    auto& items = listed.get_ref<Json::array_t&>();
    const size_t first = next;
    size_t names = 0;
    // The first folder is taken whatever its size, or the loop would never get past one larger
    // than the batch. Were the batch 1000, folders of 600, 300 and 200 names would go as 900 and
    // then 200, and one of 1500 would go alone.
    for (; next < folders.size() && (next == first || names + folders[next].names.size() <= STAT_NAMES_BATCH); ++next) {
      const Folder& folder = folders[next];
      Json folder_names = Json::array();
      auto& named = folder_names.get_ref<Json::array_t&>();
      named.reserve(folder.names.size());
      for (const auto& name : folder.names) named.emplace_back(fs::path(name).string());
      items.push_back(Json::array({fs::path(folder.path).string(), std::move(folder_names)}));
      names += folder.names.size();
    }
    // The members as `request_members` orders them, the long list moved in rather than copied.
    Json members = Json::object();
    members["speed_limit_mibps"] = speed_limit();
    // Names the request in a timeout or a waiting notice, which show "path"; the folders
    // themselves are in the list.
    members["path"] = fs::path(folders[first].path).string();
    members["folders"] = std::move(listed);
    bool taken = false;
    const Json answers = current()->call("stat_folders", nullptr, members, [&](std::string_view line) {
      const auto statuses = read_folder_statuses_result(line);
      if (!statuses || statuses->size() != next - first) return false;
      // The sizes of all folders are compared before the first status is stored, so a refused line
      // changes nothing in `out`.
      for (size_t f = first; f < next; ++f) {
        if ((*statuses)[f - first].size() != folders[f].indices.size()) return false;
      }
      for (size_t f = first; f < next; ++f) {
        const auto& found = (*statuses)[f - first];
        for (size_t at = 0; at < found.size(); ++at) out[folders[f].indices[at]] = name_status_from(found[at]);
      }
      taken = true;
      return true;
    });
    if (taken) continue;
    if (!answers.is_array() || answers.size() != next - first) throw malformed();
    for (size_t f = first; f < next; ++f) {
      const Json& folder_answers = answers[f - first];
      const std::vector<size_t>& indices = folders[f].indices;
      if (!folder_answers.is_array() || folder_answers.size() != indices.size()) throw malformed();
      for (size_t at = 0; at < indices.size(); ++at) {
        // The error of a single path is made with the caller's own path, found through its index.
        std::optional<NameStatus> found = name_status_of(folder_answers[at], paths[indices[at]]);
        if (!found) throw malformed();
        out[indices[at]] = std::move(*found);
      }
    }
  }
  return out;
}

CompanionFiles companion_files(const fs::path& folder) {
  Session* session = current();
  if (!session) {
    // Looked up among the helper's operations and not the shared ones file_operation uses; the
    // result is used without a test, so the name must stay in that table.
    const Operation* operation = helper_operation("companion_files");
    const Progress ignored = [](const std::string&, int64_t) {};
    const Json request = Json{{"operation", "companion_files"}};
    const std::string native = folder.string();
    return companion_files_of((*operation)(OperationCall{request, native, ignored}));
  }
  Json arguments = Json::object();
  arguments["path"] = folder.string();
  return companion_files_of(session->call("companion_files", nullptr, arguments));
}

// Copies in order and returns one entry per answered copy, which may be fewer than asked. If the
// third of five was changed, the result has three entries, copied, copied and changed, and the
// caller decides how to go on with the rest.
std::vector<BatchCopied> copy_batch(const std::vector<BatchCopy>& copies, bool statuses, const Progress& progress,
                                    CopySync sync) {
  if (copies.empty()) return {};
  Json arguments = Json::object();
  // The first target stands for the whole batch in timeouts and waiting notices.
  arguments["path"] = copies.front().target.string();
  Json& listed = arguments["copies"] = Json::array();
  for (const BatchCopy& copy : copies) {
    Json item = Json::object();
    item["source"] = copy.source.string();
    item["target"] = copy.target.string();
    item["digest"] = copy.digest;
    // Size and time are sent together or not at all, so the receiver can tell an unknown stamp
    // from a zero one.
    if (copy.stamp) {
      item["size"] = copy.stamp->first;
      item["mtime_ns"] = copy.stamp->second;
    }
    if (copy.modified) item["set_mtime_ns"] = *copy.modified;
    if (!copy.owner.empty()) item["owner"] = copy.owner;
    listed.push_back(std::move(item));
  }
  arguments["statuses"] = statuses;
  // The two flags exclude each other; a sync of any further kind sends neither.
  if (sync == CopySync::file_system) arguments["group_sync"] = true;
  if (sync == CopySync::sweep) arguments["grouped"] = true;
  Json answers;
  if (Session* session = current()) {
    answers = session->call("copy_batch", progress, arguments);
  } else {
    Json request = Json::object();
    request["operation"] = "copy_batch";
    request["speed_limit_mibps"] = speed_limit();
    request.update(arguments);
    const Progress ignored = [](const std::string&, int64_t) {};
    const std::string native = copies.front().target.string();
    answers = (*helper_operation("copy_batch"))(OperationCall{request, native, progress ? progress : ignored});
  }
  const auto malformed = [] { return ValueError("the backup file helper sent a malformed answer for copy_batch"); };
  // At least one answer is required, so a caller that goes on after the last one always advances.
  // More answers than copies would index past the end of `copies` below.
  if (!answers.is_array() || answers.empty() || answers.size() > copies.size()) throw malformed();
  std::vector<BatchCopied> out(answers.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    Json& answer = answers[i];
    BatchCopied& copied = out[i];
    if (!answer.is_object()) throw malformed();
    if (answer.contains("copied")) {
      copied.kind = BatchCopied::Kind::copied;
      // The measured statuses are required just when they were asked for; otherwise `measured` is
      // left as it was made.
      if (statuses) {
        if (!answer.contains("object") || !answer.contains("source")) throw malformed();
        copied.measured = Json::object();
        copied.measured["object"] = std::move(answer["object"]);
        copied.measured["source"] = std::move(answer["source"]);
      }
    } else if (answer.contains("present")) {
      copied.kind = BatchCopied::Kind::present;
      copied.measured = std::move(answer["present"]);
    } else if (answer.contains("changed")) {
      copied.kind = BatchCopied::Kind::changed;
      copied.measured = std::move(answer["changed"]);
    } else if (answer.contains("error")) {
      const Answer error = classify(answer);
      // The failure of a copy is stored in its entry and not thrown, so the copies made before it
      // are still reported.
      copied.error = error_of_answer(error.number, error.text, copies[i].target.string());
    } else {
      throw malformed();
    }
    // Only the last answer may be one of a copy that was not made.
    if (copied.kind != BatchCopied::Kind::copied && i + 1 != answers.size()) throw malformed();
  }
  return out;
}

std::vector<fs::path> glob(const fs::path& path, const std::string& pattern, bool recursive) {
  Json arguments = Json::object();
  arguments["pattern"] = pattern;
  arguments["recursive"] = recursive;
  const Json matches = file_operation("glob", path, nullptr, arguments);
  if (!matches.is_array()) throw ValueError("the backup file helper sent no matches for glob");
  std::vector<fs::path> out;
  out.reserve(matches.size());
  // A match that is not a text refuses the whole answer.
  for (const Json& match : matches) out.emplace_back(text_of(match, "glob"));
  return out;
}

void mkdir(const fs::path& path) { file_operation("mkdir", path); }

// The source travels as the request's "path", so a timeout names it and not the target.
void rename(const fs::path& source, const fs::path& target) {
  Json arguments = Json::object();
  arguments["target"] = target.string();
  file_operation("rename", source, nullptr, arguments);
}

bool is_linked(const fs::path& path) { return boolean_of(file_operation("is_linked", path), "is_linked"); }

// The answer is dropped: a failed validation reaches the caller as an exception.
void validate_database(const fs::path& path) { file_operation("validate_database", path); }

// ---- the helper ----

int worker_main() {
  // The helper lives for one operation: one snapshot of the volume facts serves all its probes.
  set_volume_facts_source(nullptr, true);
  const std::shared_ptr<platform::PipeEnd> input = platform::standard_input();
  const std::shared_ptr<platform::PipeEnd> output = platform::standard_output();
  LineReader lines([&input](char* buffer, size_t size) { return input->read_some(buffer, size); });
  int ended = 0;
  try {
    // The table given here is the helper's own, which companion_files and copy_batch also use when
    // they run without a session. Each answer is written to standard output, where the parent's
    // reader thread picks it up.
    serve(lines, [&output](const std::string& line) { output->write_all(line); }, helper_operation);
  } catch (...) {
    // The parent has gone (or the input cannot be read): nobody is left to answer.
    ended = 1;
  }
  // Runs after a normal end and after a failure alike, before the process returns its exit code.
  end_deferred_copies();
  return ended;
}

}  // namespace corvane::backup_io
