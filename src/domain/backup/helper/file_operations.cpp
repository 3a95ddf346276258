#include "domain/backup/helper/file_operations.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <optional>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/helper/fits_validation.hpp"
#include "domain/backup/helper/io_operations.hpp"
#include "domain/backup/helper/storage.hpp"
#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "platform/fs.hpp"
#include "util/block_hasher.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_lines.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_io {
namespace {

namespace files = platform::files;
namespace fs = std::filesystem;
using db::fault_points::reach;

const std::string& text_member(const Json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) {
    throw ValueError(std::string("the backup file request has no text ") + name);
  }
  return it->get_ref<const std::string&>();
}

void make_folders(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw_os_error(error.value(), folder.string());
}

// Removes a scratch file that may or may not still be there; a failure to remove it is left to
// scratch removal, which finds it by name.
void remove_scratch(const fs::path& scratch) {
  reach("before deletion");
  ::unlink(scratch.c_str());
  reach("after deletion");
}

// The same on the way out of a failure, which must stay the error raised.
void discard_scratch(const fs::path& scratch) noexcept {
  try {
    remove_scratch(scratch);
  } catch (...) {
  }
}

enum class Publication { no_replace, replace };

// Forces `out` to the device on a thread of its own while `check` reads the file back on this
// one: the read-back of a large copy hashes from the cache what the device is still being
// written from, instead of waiting for the device first. Nothing is published before both end;
// a failed sync is raised before any failure of the check, as when one followed the other.
void sync_while_checking(const files::Handle& out, const std::function<void()>& check) {
  std::exception_ptr sync_failure;
  std::thread syncing([&] {
    try {
      out.sync();
      reach("after scratch sync");
    } catch (...) {
      sync_failure = std::current_exception();
    }
  });
  std::exception_ptr check_failure;
  try {
    check();
  } catch (...) {
    check_failure = std::current_exception();
  }
  syncing.join();
  if (sync_failure) std::rethrow_exception(sync_failure);
  if (check_failure) std::rethrow_exception(check_failure);
}

// A scratch on the device and checked, put at `target` and the folder's new name flushed.
void publish_scratch(const fs::path& scratch, const fs::path& target, Publication publication) {
  reach("before publication");
  if (publication == Publication::replace) {
    platform::replace_file(scratch, target);
  } else {
    files::_no_replace(scratch, target);
  }
  reach("after publication");
  files::sync_folder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
}

// A rename took the scratch name along; where the link fallback had to link, it removed it.
void drop_published_scratch(const fs::path& scratch) {
  if (files::status_if_exists(scratch, false)) remove_scratch(scratch);
}

// Writes a scratch file beside `target` (exclusive create) through `write`, forces it to the
// device, lets `check` read it back (meanwhile, when `check_while_syncing`), and publishes it:
// without replacing, or replacing atomically. A failure removes the scratch; only a killed
// process can leave one, for scratch removal to find by its name.
void publish_through_scratch(const fs::path& scratch, const fs::path& target, Publication publication,
                             const std::function<void(const files::Handle& out)>& write,
                             const std::function<void()>& check = nullptr, bool check_while_syncing = false) {
  files::Handle out = files::create_exclusive(scratch);
  try {
    write(out);
    reach("before scratch sync");
    if (check && check_while_syncing) {
      sync_while_checking(out, check);
      out.close();
    } else {
      out.sync();
      reach("after scratch sync");
      out.close();
      if (check) check();
    }
    publish_scratch(scratch, target, publication);
  } catch (...) {
    out.close();
    discard_scratch(scratch);
    throw;
  }
  drop_published_scratch(scratch);
}


}  // namespace

int checked_speed_limit(const Json& value) {
  if (!value.is_number_integer()) throw ValueError("invalid backup speed limit");
  if (value.is_number_unsigned() ? value.get<uint64_t>() > MAX_SPEED_LIMIT
                                 : (value.get<int64_t>() < 0 || value.get<int64_t>() > MAX_SPEED_LIMIT)) {
    throw ValueError("invalid backup speed limit");
  }
  return value.get<int>();
}

Pacer::Pacer(const Json& limit, std::shared_ptr<const task_adapters::StopEvent> stop)
    : rate_(static_cast<double>(checked_speed_limit(limit)) * 1048576.0),
      started_(clock::monotonic_seconds()),
      stop_(std::move(stop)) {}

void Pacer::charge(int64_t count, const Progress& progress, const std::string& phase, int64_t current) {
  total_ += count;
  if (rate_ <= 0) return;
  const double deadline = started_ + static_cast<double>(total_) / rate_;
  for (;;) {
    const double remaining = deadline - clock::monotonic_seconds();
    if (remaining <= 0) return;
    if (stop_ && stop_->is_set()) throw OperationStopped();
    progress(phase, current);
    clock::sleep_for_seconds(std::min(remaining, PROGRESS_INTERVAL));
    if (stop_ && stop_->is_set()) throw OperationStopped();
  }
}

Pacer request_pacer(const Json& request) {
  const auto it = request.find("speed_limit_mibps");
  return Pacer(it == request.end() ? Json(0) : *it);
}

std::string copy_scratch_name() { return "." + random_hex(6) + ".part"; }

std::string copy_scratch_name(const Json& request, const std::string& target_name) {
  const auto owner = request.find("owner");
  if (owner == request.end()) return copy_scratch_name();
  const std::string& run = owner->is_string() ? owner->get_ref<const std::string&>() : std::string();
  if (run.size() != 32 || !std::all_of(run.begin(), run.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    throw ValueError("the backup file request has no valid owner");
  }
  return "." + target_name + "." + run + ".part";
}

std::string publish_scratch_name(const std::string& target_name) {
  return "." + target_name + "." + random_hex(16) + ".part";
}

namespace {

// Writes blocks to a scratch file in the order given, on a thread of its own, so that reading
// the source, hashing it and writing it each take a core. The first failure stops the writing
// and is raised by the next wait.
class BlockWriter {
 public:
  // Up to `unsent` bytes behind the end written may stay in the cache until the final sync.
  BlockWriter(const files::Handle& out, int64_t unsent) : out_(out), unsent_(unsent), worker_([this] { run(); }) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Blocks still queued are dropped; the one being written is waited for.
  ~BlockWriter() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // `data` stays untouched until a wait shows the block written.
  void submit(const char* data, size_t size) {
    {
      const std::lock_guard lock(mutex_);
      queue_.emplace_back(data, size);
    }
    changed_.notify_all();
  }
  // Until at most `pending` blocks are still to be written.
  void wait(size_t pending) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || queue_.size() + (busy_ ? 1 : 0) <= pending; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return closing_ || (!queue_.empty() && !failure_); });
      if (closing_) return;
      const auto [data, size] = queue_.front();
      queue_.erase(queue_.begin());
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        reach("before scratch write");
        out_.write_all(data, size);
        // The disk starts writing back what lies beyond the unsent part now, so the final sync
        // finds little left.
        const int64_t send_to = written_ + static_cast<int64_t>(size) - unsent_;
        if (send_to > sent_) {
          ::sync_file_range(static_cast<int>(out_.native()), static_cast<off_t>(sent_),
                            static_cast<off_t>(send_to - sent_), SYNC_FILE_RANGE_WRITE);
          sent_ = send_to;
        }
        reach("after scratch write");
        written_ += static_cast<int64_t>(size);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      if (failure) failure_ = failure;
      changed_.notify_all();
    }
  }

  const files::Handle& out_;
  const int64_t unsent_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<const char*, size_t>> queue_;
  bool busy_ = false;
  bool closing_ = false;
  std::exception_ptr failure_;
  int64_t written_ = 0;  // the writing thread's own
  int64_t sent_ = 0;     // the writing thread's own
  std::thread worker_;   // last: starts once everything it uses is there
};

// Streams an unlimited copy: block k+1 is read while block k is hashed and written. The same
// bytes reach the scratch in the same order as one block after another; a failure of an earlier
// block's write is raised before a later block's read failure.
std::string stream_unlimited(const OperationCall& call, const files::Handle& in, const files::Handle& out,
                             int64_t unsent) {
  constexpr size_t DEPTH = 3;
  // Kept for the thread's next copy: fresh ones would be zeroed and faulted in for every object.
  // Idle between copies, as the hasher and the writer below are gone before this returns.
  thread_local std::vector<char> blocks[DEPTH] = {std::vector<char>(BLOCK_SIZE), std::vector<char>(BLOCK_SIZE),
                                                  std::vector<char>(BLOCK_SIZE)};
  BlockHasher hash;
  BlockWriter writer(out, unsent);
  int64_t total = 0;
  double last_report = clock::monotonic_seconds();
  for (size_t k = 0;; ++k) {
    char* block = blocks[k % DEPTH].data();
    // The block read DEPTH blocks ago used this buffer: it must be written by now.
    writer.wait(DEPTH - 1);
    size_t got = 0;
    try {
      got = in.read(block, BLOCK_SIZE);
    } catch (...) {
      writer.wait(0);
      throw;
    }
    if (got == 0) break;
    hash.wait();
    hash.start(block, got);
    writer.submit(block, got);
    total += static_cast<int64_t>(got);
    const double now = clock::monotonic_seconds();
    if (k == 0 || now - last_report >= PROGRESS_INTERVAL) {
      call.progress("copy", total);
      last_report = now;
    }
  }
  hash.wait();
  writer.wait(0);
  call.progress("copy", total);
  return hash.hex_digest();
}

// Streams `source` into the open scratch `out`, reporting phase "copy"; the digest of what was
// written.
std::string stream_into(const OperationCall& call, const std::string& source, const files::Handle& out, Pacer& pacer,
                        int64_t unsent = 0) {
  call.progress("copy", 0);
  const files::Handle in = files::open_read(source);
  const files::Status status = in.status();
  if (!status.is_regular()) throw_os_error(EINVAL, source);
  ::posix_fadvise(static_cast<int>(in.native()), 0, 0, POSIX_FADV_SEQUENTIAL);
  // A file of a block or two gains nothing from a writing thread of its own.
  if (pacer.rate() <= 0 && status.size > 2 * BLOCK_SIZE) return stream_unlimited(call, in, out, unsent);
  // Two blocks: the next one is read while the hash of the one just written runs.
  std::vector<char> blocks[2] = {std::vector<char>(BLOCK_SIZE), std::vector<char>(BLOCK_SIZE)};
  int at = 0;
  BlockHasher hash;
  int64_t total = 0;
  double last_report = clock::monotonic_seconds();
  bool reported = false;
  size_t got = in.read(blocks[at].data(), BLOCK_SIZE);
  while (got > 0) {
    const char* block = blocks[at].data();
    hash.start(block, got);
    // The block is being hashed: whatever happens here waits for that before the block goes.
    struct Joined {
      BlockHasher& hash;
      ~Joined() {
        try {
          hash.wait();
        } catch (...) {
        }
      }
    } joined{hash};
    reach("before scratch write");
    out.write_all(block, got);
    // The disk starts writing this block back now, while the next ones are read and hashed,
    // so the final sync finds little left to do.
    ::sync_file_range(static_cast<int>(out.native()), static_cast<off_t>(total), static_cast<off_t>(got),
                      SYNC_FILE_RANGE_WRITE);
    reach("after scratch write");
    total += static_cast<int64_t>(got);
    pacer.charge(static_cast<int64_t>(got), call.progress, "copy", total);
    const double now = clock::monotonic_seconds();
    if (!reported || now - last_report >= PROGRESS_INTERVAL) {
      call.progress("copy", total);
      reported = true;
      last_report = now;
    }
    // Read after the charge, so a limited copy still reads no faster than its limit.
    at ^= 1;
    const size_t next = in.read(blocks[at].data(), BLOCK_SIZE);
    hash.wait();
    got = next;
  }
  call.progress("copy", total);
  return hash.hex_digest();
}

// A deferred copy whose scratch is written: its sync and read-back run on a thread of their own
// while the helper answers the next requests, and its "publish" request waits for them.
struct Deferred {
  std::string target;
  fs::path scratch;
  files::Handle out;
  std::thread worker;
  std::atomic<int64_t> verified{0};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;  // under `mutex`
  std::exception_ptr sync_failure;
  std::exception_ptr check_failure;
  // The sync waits until the next copy starts or this one is published or left: a folder sync
  // meanwhile, publishing the copy before, then waits for none of this one's data in the
  // filesystem's journal.
  std::condition_variable sync_allowed;
  bool may_sync = false;  // under `mutex`
  bool dropped = false;   // under `mutex`: never to be published, so never synced

  void allow_sync() { release(&Deferred::may_sync); }
  // A copy left unpublished needs no sync: the helper ending or a discard then waits for none.
  void drop() { release(&Deferred::dropped); }
  // False when the copy was dropped before its sync was allowed.
  bool wait_until_sync_allowed() {
    std::unique_lock lock(mutex);
    sync_allowed.wait(lock, [this] { return may_sync || dropped; });
    return !dropped;
  }

 private:
  void release(bool Deferred::*flag) {
    {
      const std::lock_guard lock(mutex);
      this->*flag = true;
    }
    sync_allowed.notify_all();
  }
};

// The deferred copies of this process, oldest first. Left over when the helper ends (its parent
// gone or stopped): their threads are joined and their scratch removed, nothing published.
class DeferredCopies {
 public:
  ~DeferredCopies() { end(); }
  void end() noexcept {
    std::vector<std::shared_ptr<Deferred>> left;
    {
      const std::lock_guard lock(mutex_);
      left.swap(copies_);
    }
    for (const std::shared_ptr<Deferred>& copy : left) {
      copy->drop();
      if (copy->worker.joinable()) copy->worker.join();
      copy->out.close();
      ::unlink(copy->scratch.c_str());
    }
  }
  void add(std::shared_ptr<Deferred> copy) {
    const std::lock_guard lock(mutex_);
    copies_.push_back(std::move(copy));
  }
  // A next copy starts: the syncs of those before it may go to the device meanwhile.
  void allow_syncs() {
    const std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Deferred>& copy : copies_) copy->allow_sync();
  }
  std::shared_ptr<Deferred> take(const std::string& target) {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(copies_.begin(), copies_.end(), [&](const auto& copy) { return copy->target == target; });
    if (it == copies_.end()) return nullptr;
    std::shared_ptr<Deferred> out = *it;
    copies_.erase(it);
    return out;
  }
  std::shared_ptr<Deferred> take_oldest() {
    const std::lock_guard lock(mutex_);
    if (copies_.empty()) return nullptr;
    std::shared_ptr<Deferred> out = copies_.front();
    copies_.erase(copies_.begin());
    return out;
  }
  // Waits for the copy's thread and removes its scratch.
  static void abandon(Deferred& copy) noexcept {
    copy.drop();
    if (copy.worker.joinable()) copy.worker.join();
    copy.out.close();
    discard_scratch(copy.scratch);
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Deferred>> copies_;
};

DeferredCopies& deferred_copies() {
  static DeferredCopies copies;
  return copies;
}

}  // namespace

void end_deferred_copies() noexcept { deferred_copies().end(); }

namespace {

// The check of a copy: the streamed digest, then a fresh read of the whole scratch once every
// byte is written.
void check_copy(const std::string& source, const fs::path& scratch, const std::string& streamed,
                const std::string& expected, const Progress& progress, Pacer* pacer) {
  if (streamed != expected) throw ValueError("checksum mismatch: " + source);
  if (hash_file(scratch.string(), progress, "verify", pacer) != expected) {
    throw ValueError("checksum mismatch: " + source);
  }
}

// What a deferred copy may leave in the cache for its sync.
constexpr int64_t DEFERRED_UNSENT = 64 * 1048576;

// "copy" with "defer": the scratch written and its sync and read-back started; nothing published.
Json defer_copy(const OperationCall& call, const std::string& source, const fs::path& target,
                const std::string& expected) {
  deferred_copies().allow_syncs();
  Pacer pacer = request_pacer(call.request);
  make_folders(target.parent_path());
  const fs::path scratch = target.parent_path() / copy_scratch_name(call.request, target.filename().string());
  auto copy = std::make_shared<Deferred>();
  copy->target = target.string();
  copy->scratch = scratch;
  copy->out = files::create_exclusive(scratch);
  std::string streamed;
  try {
    // Left in the cache until its sync: blocks sent to the disk now would be waited for by the
    // folder sync that publishes the copy before this one. Only so much, so that the sync of a
    // large file still ends well within the parent's silence limit on a slow drive.
    streamed = stream_into(call, source, copy->out, pacer, DEFERRED_UNSENT);
    reach("before scratch sync");
  } catch (...) {
    copy->out.close();
    discard_scratch(scratch);
    throw;
  }
  Deferred* running = copy.get();
  copy->worker = std::thread([running, source, streamed, expected] {
    // The sync on a thread of its own while this one reads the scratch back; the fault point
    // after the sync is reached by the publishing request, on the thread that answers it.
    std::thread syncing([running] {
      try {
        if (running->wait_until_sync_allowed()) running->out.sync();
      } catch (...) {
        running->sync_failure = std::current_exception();
      }
    });
    try {
      const Progress heard = [running](const std::string&, int64_t done) { running->verified = done; };
      check_copy(source, running->scratch, streamed, expected, heard, nullptr);
    } catch (...) {
      running->check_failure = std::current_exception();
    }
    syncing.join();
    {
      const std::lock_guard lock(running->mutex);
      running->done = true;
    }
    running->ended.notify_all();
  });
  deferred_copies().add(std::move(copy));
  return nullptr;
}

// The error line's members for a failure: {"error", "errno"}.
Json error_answer(std::exception_ptr failure) {
  const FailureReport report = describe_failure(std::move(failure));
  Json error = Json::object();
  error["error"] = report.text;
  error["errno"] = report.number ? Json(*report.number) : Json(nullptr);
  return error;
}

// A path's status as a "stat" request answers it, or its failure as that request's error line
// words it, for the asker to raise as its own "stat" would have.
Json status_or_error(const std::string& path) {
  try {
    return to_json(stat_path(path));
  } catch (...) {
    return error_answer(std::current_exception());
  }
}

// "copy" with "publish": waits for the deferred copy of `target`, reporting its read-back as
// "verify", and publishes it as a copy without deferral would. A failure removes its scratch and
// abandons every later deferred copy, as nothing after a failed copy is published. With
// "statuses", the answer carries what the asker measures next, the published object's status and
// the source's, each measured after the publication as its own request would be: two round trips
// fewer per object.
Json publish_deferred(const OperationCall& call, const fs::path& target, const std::string& source, bool statuses) {
  const std::shared_ptr<Deferred> copy = deferred_copies().take(target.string());
  if (!copy) throw ValueError("no deferred copy of " + target.string());
  copy->allow_sync();
  try {
    call.progress("verify", 0);
    // Progress only when bytes were read: a drive that stopped answering keeps the helper
    // silent, so the parent's silence limit still ends it.
    int64_t told = 0;
    for (;;) {
      {
        std::unique_lock lock(copy->mutex);
        if (copy->ended.wait_for(lock, std::chrono::duration<double>(PROGRESS_INTERVAL), [&] { return copy->done; })) break;
      }
      const int64_t now = copy->verified;
      if (now == told) continue;
      told = now;
      call.progress("verify", now);
    }
    copy->worker.join();
    // As in a copy in one request: a failed sync is raised before any failure of the check.
    if (copy->sync_failure) std::rethrow_exception(copy->sync_failure);
    reach("after scratch sync");
    copy->out.close();
    if (copy->check_failure) std::rethrow_exception(copy->check_failure);
    call.progress("verify", copy->verified);
    publish_scratch(copy->scratch, target, Publication::no_replace);
  } catch (...) {
    DeferredCopies::abandon(*copy);
    while (const std::shared_ptr<Deferred> later = deferred_copies().take_oldest()) DeferredCopies::abandon(*later);
    throw;
  }
  drop_published_scratch(copy->scratch);
  if (!statuses) return nullptr;
  Json out = Json::object();
  out["object"] = status_or_error(target.string());
  out["source"] = status_or_error(source);
  return out;
}

bool flag(const Json& request, const char* name) {
  const auto it = request.find(name);
  return it != request.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Json copy_operation(const OperationCall& call) {
  const std::string& source = text_member(call.request, "source");
  const fs::path target = text_member(call.request, "target");
  const std::string& expected = text_member(call.request, "digest");
  if (flag(call.request, "publish")) return publish_deferred(call, target, source, flag(call.request, "statuses"));
  if (flag(call.request, "discard")) {
    if (const std::shared_ptr<Deferred> copy = deferred_copies().take(target.string())) DeferredCopies::abandon(*copy);
    return nullptr;
  }
  if (flag(call.request, "defer")) return defer_copy(call, source, target, expected);
  Pacer pacer = request_pacer(call.request);
  // A recovery asks for the time the version recorded, set before the copy is published.
  const auto stamp = call.request.find("mtime_ns");
  const std::optional<int64_t> modified =
      stamp != call.request.end() && stamp->is_number_integer() ? std::optional(stamp->get<int64_t>()) : std::nullopt;
  make_folders(target.parent_path());
  const fs::path scratch = target.parent_path() / copy_scratch_name(call.request, target.filename().string());
  std::string streamed;
  publish_through_scratch(
      scratch, target, Publication::no_replace,
      [&](const files::Handle& out) {
        streamed = stream_into(call, source, out, pacer);
        if (modified) out.set_modified(*modified);
      },
      [&] { check_copy(source, scratch, streamed, expected, call.progress, &pacer); }, true);
  return nullptr;
}

namespace {

// The threads that copy the files of "copy_batch" requests: started with the first one and kept
// for the process's life, since starting threads for every small file costs more than its copy.
class CopyWorkers {
 public:
  CopyWorkers() {
    threads_.reserve(COPY_THREADS);
    for (size_t i = 0; i < COPY_THREADS; ++i) threads_.emplace_back([this] { run(); });
  }
  ~CopyWorkers() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  CopyWorkers(const CopyWorkers&) = delete;
  CopyWorkers& operator=(const CopyWorkers&) = delete;

  size_t size() const { return threads_.size(); }
  // `job` must not raise.
  void post(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
  }

 private:
  void run() {
    const threads::ScopedName name("backup-copy");
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::vector<std::thread> threads_;  // last: started once everything they use is there
};

CopyWorkers& copy_workers() {
  static CopyWorkers workers;
  return workers;
}

// `job(0)` … `job(count - 1)` run on the copy workers, all posted at once; `wait(at)` returns once
// that one has ended, and every one has ended before this is gone. `job` must not raise.
class WorkerJobs {
 public:
  WorkerJobs(size_t count, std::function<void(size_t)> job) : job_(std::move(job)), ended_(count, false) {
    CopyWorkers& workers = copy_workers();
    try {
      for (size_t at = 0; at < count; ++at) {
        workers.post([this, at] {
          job_(at);
          // Told under the lock: the waiter may end, and this with it, as soon as it can take
          // the lock again.
          const std::lock_guard lock(mutex_);
          ended_[at] = true;
          ++finished_;
          changed_.notify_all();
        });
        ++posted_;
      }
    } catch (...) {
      wait_all();
      throw;
    }
  }
  ~WorkerJobs() { wait_all(); }
  WorkerJobs(const WorkerJobs&) = delete;
  WorkerJobs& operator=(const WorkerJobs&) = delete;

  void wait(size_t at) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_[at]; });
  }

 private:
  void wait_all() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ == posted_; });
  }

  std::function<void(size_t)> job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> ended_;  // under `mutex_`
  size_t posted_ = 0;
  size_t finished_ = 0;  // under `mutex_`
};

// One file of a "copy_batch" request. Until it is done, its worker alone touches it.
struct BatchedCopy {
  // written: a grouped copy's scratch, complete and open, waiting for its group's sync sweep.
  enum class Outcome { copied, present, changed, failed, written };
  std::string source;
  fs::path target;
  std::string digest;
  std::optional<std::pair<int64_t, int64_t>> stamp;  // the size and modification time the source must have
  std::optional<int64_t> modified;  // the copy's modification time, set before it is published
  std::string scratch_name;         // the name of its scratch beside the target
  bool group_sync = false;          // synced with the others of its request before any is published
  Outcome outcome = Outcome::failed;
  fs::path scratch;   // a copy's written, synced and checked scratch, until it is published or removed
  Json status;        // present: the target's status; changed: the source's [size, mtime_ns]
  std::exception_ptr failure;
  std::optional<files::Handle> unsynced;  // a grouped copy's scratch until its sweep
  bool done = false;  // under the batch's mutex
};

struct CopyBatch {
  std::vector<BatchedCopy> copies;
  std::atomic<int64_t> written{0};
  std::atomic<int64_t> verified{0};
  // Set at the first file that is not copied: files not yet started are left alone.
  std::atomic<bool> abandoned{false};
  // Each file is forced to the device in its group's sweep, after the whole group is written.
  bool grouped = false;
  std::mutex mutex;
  std::condition_variable changed;
  size_t running = 0;  // under `mutex`: handed to a worker and not yet done
};

// Sends a written scratch towards the device without waiting, so the group's sync finds little
// left to write.
void start_writeback(const files::Handle& out) {
#ifdef __linux__
  ::sync_file_range(static_cast<int>(out.native()), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)out;
#endif
}

// Data waiting to be written anywhere, from the system's memory figures; unknown is much. A sync of
// a whole file system writes all of it that lies there, so with much of it waiting a group's sync
// could stay silent past the parent's limit where its own files' syncs would not.
// CORVANE_GROUP_SYNC_WAITING_MIB sets another limit: the tests, whose machine's waiting data is not
// theirs to decide, take the grouped path always.
int64_t group_sync_waiting() {
  static const int64_t limit = [] {
    const char* set = std::getenv("CORVANE_GROUP_SYNC_WAITING_MIB");
    char* end = nullptr;
    const long long mib = set ? std::strtoll(set, &end, 10) : 0;
    return set && *set && *end == '\0' && mib > 0 && mib < (int64_t{1} << 40) ? int64_t{mib} * 1048576
                                                                                : int64_t{256} * 1048576;
  }();
  return limit;
}

int64_t waiting_writes() {
#ifdef __linux__
  std::ifstream in("/proc/meminfo");
  std::string line;
  int64_t sum = 0;
  int found = 0;
  while (std::getline(in, line)) {
    for (const char* key : {"Dirty:", "Writeback:"}) {
      if (!line.starts_with(key)) continue;
      sum += std::strtoll(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
      ++found;
    }
  }
  if (found == 2) return sum;
#endif
  return std::numeric_limits<int64_t>::max();
}

// The file system of a batch's targets, held from before its first write: its sync reports every
// write-back failure on that file system since then, also one that happened before the sync.
class GroupSync {
 public:
  explicit GroupSync(const fs::path& target) {
#ifdef __linux__
    // The nearest folder that exists: the objects' own folders may not yet.
    for (fs::path folder = target.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd_ >= 0) {
        struct stat status {};
        if (::fstat(fd_, &status) == 0) device_ = static_cast<uint64_t>(status.st_dev);
        folder_ = folder;
        return;
      }
      if (folder == folder.parent_path()) break;
    }
#else
    (void)target;
#endif
  }
  ~GroupSync() {
    if (fd_ >= 0) ::close(fd_);
  }
  GroupSync(const GroupSync&) = delete;
  GroupSync& operator=(const GroupSync&) = delete;

  // Whether the copies of a request can wait for one sync of this file system.
  bool usable() const { return fd_ >= 0; }

  // After the group's scratches were synced together: the new names of their publication forced
  // to the device the same way. False when that cannot be said (then each folder is synced).
  bool sync_names() const {
#ifdef __linux__
    return together_ && ::syncfs(fd_) == 0;
#else
    return false;
#endif
  }

  // Forces `scratches` to the device: one sync of the file system when all lie on it, else one
  // sync each. Returns the index of the first scratch that cannot be said to be on the device,
  // with its failure: when the file system's sync fails, each is synced on its own to name the
  // one that failed, and the first one takes the failure when none does (nothing of the group is
  // then known to be safe).
  std::optional<std::pair<size_t, std::exception_ptr>> sync(const std::vector<fs::path>& scratches) const {
    std::exception_ptr group;
#ifdef __linux__
    bool together = fd_ >= 0;
    for (const fs::path& scratch : scratches) {
      struct stat status {};
      if (!together) break;
      if (::stat(scratch.c_str(), &status) != 0 || static_cast<uint64_t>(status.st_dev) != device_) together = false;
    }
    together_ = together;
    if (together) {
      try {
        reach("before group sync");
        if (::syncfs(fd_) != 0) throw_os_error(errno, folder_.string());
        return std::nullopt;
      } catch (...) {
        group = std::current_exception();
      }
    }
#endif
    for (size_t i = 0; i < scratches.size(); ++i) {
      try {
        files::open_read(scratches[i]).sync();
      } catch (...) {
        return std::pair{i, std::current_exception()};
      }
    }
    if (group && !scratches.empty()) return std::pair{size_t{0}, group};
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  uint64_t device_ = 0;
  fs::path folder_;
  mutable bool together_ = false;
};

// A copy of a batch that failed with the exception being handled: its scratch goes.
void fail_batched(BatchedCopy& copy) {
  copy.failure = std::current_exception();
  copy.outcome = BatchedCopy::Outcome::failed;
  copy.unsynced.reset();
  if (!copy.scratch.empty()) discard_scratch(copy.scratch);
  copy.scratch.clear();
}

// Copies one file of a batch into a scratch beside its target, forces it to the device (a copy
// synced with its group or swept later leaves that to its request) and reads it back; publishes
// nothing. A target already there is left alone (present), and so is a source whose size or time
// is no longer the expected one (changed). A failure removes the scratch.
// `told` is null on a worker (the request's thread reports for all of them); the request's own
// progress when the files are copied one by one under a speed limit.
void copy_batched(CopyBatch& batch, BatchedCopy& copy, Pacer* pacer, const Progress* told) {
  double last_told = -1;
  const auto tell = [&](const char* phase, int64_t value, bool always) {
    if (!told) return;
    const double now = clock::monotonic_seconds();
    if (!always && now - last_told < PROGRESS_INTERVAL) return;
    (*told)(phase, value);
    last_told = now;
  };
  if (batch.abandoned) return;
  try {
    try {
      copy.status = to_json(stat_path(copy.target.string()));
      copy.outcome = BatchedCopy::Outcome::present;
      return;
    } catch (const OSError& e) {
      if (e.error_number() != ENOENT) throw;
    }
    make_folders(copy.target.parent_path());
    const files::Handle in = files::open_read(copy.source);
    const files::Status status = in.status();
    if (!status.is_regular()) throw_os_error(EINVAL, copy.source);
    if (copy.stamp &&
        (static_cast<int64_t>(status.size) != copy.stamp->first || status.modified_ns != copy.stamp->second)) {
      copy.status = Json::array({static_cast<int64_t>(status.size), status.modified_ns});
      copy.outcome = BatchedCopy::Outcome::changed;
      return;
    }
    const fs::path scratch = copy.target.parent_path() / copy.scratch_name;
    files::Handle out = files::create_exclusive(scratch);
    copy.scratch = scratch;
    // One block per thread for all its copies: a fresh one would be zeroed for every small file.
    thread_local std::vector<char> block(BLOCK_SIZE);
    Sha256 hash;
    for (;;) {
      const size_t got = in.read(block.data(), block.size());
      if (got == 0) break;
      hash.update(block.data(), got);
      reach("before scratch write");
      out.write_all(block.data(), got);
      reach("after scratch write");
      const int64_t written = batch.written += static_cast<int64_t>(got);
      if (pacer) pacer->charge(static_cast<int64_t>(got), *told, "copy", written);
      tell("copy", written, false);
    }
    if (copy.modified) out.set_modified(*copy.modified);
    if (batch.grouped) {
      if (hash.hex_digest() != copy.digest) throw ValueError("checksum mismatch: " + copy.source);
      copy.unsynced = std::move(out);
      copy.outcome = BatchedCopy::Outcome::written;
      return;
    }
    reach("before scratch sync");
    if (copy.group_sync) {
      start_writeback(out);
    } else {
      out.sync();
      reach("after scratch sync");
    }
    out.close();
    if (hash.hex_digest() != copy.digest) throw ValueError("checksum mismatch: " + copy.source);
    int64_t read = 0;
    const Progress reading = [&](const std::string&, int64_t done) {
      const int64_t verified = batch.verified += done - read;
      read = done;
      tell("verify", verified, false);
    };
    if (hash_file(scratch.string(), reading, "verify", pacer) != copy.digest) {
      throw ValueError("checksum mismatch: " + copy.source);
    }
    copy.outcome = BatchedCopy::Outcome::copied;
  } catch (...) {
    fail_batched(copy);
  }
}

// The second half of a grouped copy: forces its written scratch to the device and reads it back.
// A sync between the creations of other files costs the file system far more than a sweep of
// files already written, so a group's files are all written first. A failure is this file's own.
void settle_grouped(CopyBatch& batch, BatchedCopy& copy) {
  if (copy.outcome != BatchedCopy::Outcome::written) return;
  try {
    reach("before scratch sync");
    copy.unsynced->sync();
    reach("after scratch sync");
    copy.unsynced.reset();
    int64_t read = 0;
    const Progress reading = [&](const std::string&, int64_t done) {
      batch.verified += done - read;
      read = done;
    };
    if (hash_file(copy.scratch.string(), reading, "verify", nullptr) != copy.digest) {
      throw ValueError("checksum mismatch: " + copy.source);
    }
    copy.outcome = BatchedCopy::Outcome::copied;
  } catch (...) {
    fail_batched(copy);
  }
}

BatchedCopy batched_copy_of(const Json& item) {
  if (!item.is_object()) throw ValueError("copy_batch needs copies");
  BatchedCopy copy;
  copy.source = text_member(item, "source");
  copy.target = text_member(item, "target");
  copy.digest = text_member(item, "digest");
  const auto size = item.find("size");
  const auto mtime = item.find("mtime_ns");
  if (size != item.end() && mtime != item.end()) {
    if (!size->is_number_integer() || !mtime->is_number_integer()) throw ValueError("copy_batch needs copies");
    copy.stamp = std::pair{size->get<int64_t>(), mtime->get<int64_t>()};
  }
  if (const auto modified = item.find("set_mtime_ns"); modified != item.end()) {
    if (!modified->is_number_integer()) throw ValueError("copy_batch needs copies");
    copy.modified = modified->get<int64_t>();
  }
  copy.scratch_name = copy_scratch_name(item, copy.target.filename().string());
  return copy;
}

}  // namespace

Json copy_batch_operation(const OperationCall& call) {
  const auto listed = call.request.find("copies");
  if (listed == call.request.end() || !listed->is_array()) throw ValueError("copy_batch needs copies");
  const auto batch = std::make_shared<CopyBatch>();
  batch->copies.reserve(listed->size());
  for (const Json& item : *listed) batch->copies.push_back(batched_copy_of(item));
  std::vector<BatchedCopy>& copies = batch->copies;
  const bool statuses = flag(call.request, "statuses");
  Pacer pacer = request_pacer(call.request);
  // Under a speed limit one file after another on this thread under one pacer; else the workers
  // copy several at once while this thread publishes them in their order.
  const bool serial = pacer.rate() > 0;
  // With "group_sync" every copy is written and read back first, the whole group is then forced
  // to the device at once, and only then are they published: one sync instead of one per file.
  std::optional<GroupSync> group;
  // The two ways of grouping exclude each other; a request naming both is swept ("grouped").
  if (!serial && !flag(call.request, "grouped") && flag(call.request, "group_sync") && !copies.empty() &&
      waiting_writes() < group_sync_waiting()) {
    group.emplace(copies.front().target);
    if (!group->usable()) group.reset();
  }
  if (group) {
    for (BatchedCopy& copy : copies) copy.group_sync = true;
  }
  CopyWorkers* workers = serial ? nullptr : &copy_workers();
  const size_t window = serial ? 1 : group ? copies.size() : 2 * workers->size();
  size_t posted = 0;
  std::vector<bool> published(copies.size(), false);
  // However this request ends, no worker still uses the batch and no scratch of a copy that was
  // not published stays behind.
  const struct Ending {
    CopyBatch& batch;
    std::vector<bool>& published;
    ~Ending() {
      batch.abandoned = true;
      std::unique_lock lock(batch.mutex);
      batch.changed.wait(lock, [this] { return batch.running == 0; });
      for (size_t i = 0; i < batch.copies.size(); ++i) {
        BatchedCopy& copy = batch.copies[i];
        if (!published[i] && !copy.scratch.empty()) discard_scratch(copy.scratch);
        copy.scratch.clear();
      }
    }
  } ending{*batch, published};
  const auto post_up_to = [&](size_t end) {
    for (; posted < std::min(end, copies.size()); ++posted) {
      {
        const std::lock_guard lock(batch->mutex);
        ++batch->running;
      }
      BatchedCopy* copy = &copies[posted];
      workers->post([batch, copy] {
        copy_batched(*batch, *copy, nullptr, nullptr);
        {
          const std::lock_guard lock(batch->mutex);
          copy->done = true;
          --batch->running;
        }
        batch->changed.notify_all();
      });
    }
  };
  // Progress only when bytes were read or written: a drive that stopped answering keeps the
  // helper silent, so the parent's silence limit still ends it.
  int64_t told_written = 0;
  int64_t told_verified = 0;
  const auto tell = [&] {
    const int64_t written = batch->written;
    const int64_t verified = batch->verified;
    if (written != told_written) call.progress("copy", told_written = written);
    if (verified != told_verified) call.progress("verify", told_verified = verified);
  };
  batch->grouped = !serial && flag(call.request, "grouped");
  // Grouped: each group's files are written one after another by one worker (creations side by
  // side only wait on each other in the file system), the next group meanwhile, and then synced
  // and read back on all workers; the files up to `handed` are given to a writer, those up to
  // `swept` to their sweep.
  size_t handed = 0;
  size_t swept = 0;
  const auto await_done = [&](size_t begin, size_t end) {
    for (;;) {
      {
        std::unique_lock lock(batch->mutex);
        const auto all_done = [&] {
          return std::all_of(copies.begin() + static_cast<std::ptrdiff_t>(begin),
                             copies.begin() + static_cast<std::ptrdiff_t>(end),
                             [](const BatchedCopy& copy) { return copy.done; });
        };
        if (batch->changed.wait_for(lock, std::chrono::duration<double>(PROGRESS_INTERVAL), all_done)) return;
      }
      tell();
    }
  };
  const auto run = [&](std::function<void()> job) {
    {
      const std::lock_guard lock(batch->mutex);
      ++batch->running;
    }
    workers->post([batch, job = std::move(job)] {
      job();
      {
        const std::lock_guard lock(batch->mutex);
        --batch->running;
      }
      batch->changed.notify_all();
    });
  };
  const auto finished = [batch](BatchedCopy& copy) {
    {
      const std::lock_guard lock(batch->mutex);
      copy.done = true;
    }
    batch->changed.notify_all();
  };
  const auto wait_grouped = [&](size_t k) {
    if (k >= swept) {
      const size_t end = std::min(copies.size(), k + COPY_GROUP);
      for (; handed < std::min(copies.size(), end + COPY_GROUP); handed += COPY_GROUP) {
        const std::span<BatchedCopy> group(copies.data() + handed, std::min(COPY_GROUP, copies.size() - handed));
        run([batch, group, finished] {
          for (BatchedCopy& copy : group) {
            copy_batched(*batch, copy, nullptr, nullptr);
            finished(copy);
          }
        });
      }
      await_done(k, end);
      // Nothing after the first file that was not written is published: no sweep for it.
      for (; swept < end && copies[swept].outcome == BatchedCopy::Outcome::written; ++swept) {
        BatchedCopy* copy = &copies[swept];
        {
          const std::lock_guard lock(batch->mutex);
          copy->done = false;
        }
        run([batch, copy, finished] {
          settle_grouped(*batch, *copy);
          finished(*copy);
        });
      }
      swept = end;
    }
    await_done(k, k + 1);
  };
  const auto wait_for = [&](size_t k) {
    BatchedCopy& copy = copies[k];
    if (serial) {
      copy_batched(*batch, copy, &pacer, &call.progress);
      return;
    }
    if (batch->grouped) {
      wait_grouped(k);
      return;
    }
    post_up_to(k + window);
    for (;;) {
      {
        std::unique_lock lock(batch->mutex);
        if (batch->changed.wait_for(lock, std::chrono::duration<double>(PROGRESS_INTERVAL), [&] { return copy.done; })) {
          break;
        }
      }
      tell();
    }
  };

  call.progress("copy", 0);
  Json answers = Json::array();
  // The group: every copy up to the first one not copied, synced together. A sync that fails
  // ends the group at the copy it names, which answers with that failure.
  size_t synced = copies.size();
  std::optional<Json> unsynced_answer;
  if (group) {
    synced = 0;
    while (synced < copies.size()) {
      wait_for(synced);
      if (copies[synced].outcome != BatchedCopy::Outcome::copied) break;
      ++synced;
    }
    batch->abandoned = true;
    std::vector<fs::path> scratches;
    scratches.reserve(synced);
    for (size_t k = 0; k < synced; ++k) scratches.push_back(copies[k].scratch);
    std::optional<std::pair<size_t, std::exception_ptr>> failed = group->sync(scratches);
    if (!failed && synced > 0) {
      try {
        reach("after group sync");
      } catch (...) {
        failed = std::pair{size_t{0}, std::current_exception()};
      }
    }
    if (failed) {
      synced = failed->first;
      unsynced_answer = error_answer(failed->second);
    }
  }
  // Each folder a file was published in, with the first file published there.
  std::vector<std::pair<fs::path, size_t>> folders;
  for (size_t k = 0; k < copies.size(); ++k) {
    if (k == synced && unsynced_answer) {
      answers.push_back(std::move(*unsynced_answer));
      break;
    }
    wait_for(k);
    BatchedCopy& copy = copies[k];
    if (copy.outcome == BatchedCopy::Outcome::failed) {
      answers.push_back(error_answer(copy.failure));
      break;
    }
    if (copy.outcome == BatchedCopy::Outcome::present || copy.outcome == BatchedCopy::Outcome::changed) {
      Json answer = Json::object();
      answer[copy.outcome == BatchedCopy::Outcome::present ? "present" : "changed"] = copy.status;
      answers.push_back(std::move(answer));
      break;
    }
    try {
      // A grouped copy reaches the device with its group.
      if (copy.group_sync) reach("after scratch sync");
      reach("before publication");
      files::_no_replace(copy.scratch, copy.target);
      published[k] = true;
      reach("after publication");
      drop_published_scratch(copy.scratch);
    } catch (...) {
      answers.push_back(error_answer(std::current_exception()));
      break;
    }
    copy.scratch.clear();
    const fs::path folder = copy.target.parent_path();
    if (std::none_of(folders.begin(), folders.end(), [&](const auto& known) { return known.first == folder; })) {
      folders.emplace_back(folder, k);
    }
    answers.push_back(Json{{"copied", true}});
  }
  batch->abandoned = true;
  // The new names are on the device before the parent hears of them, the folders synced at once
  // on the workers; a folder that cannot be synced fails the first file published in it, and what
  // came after that file counts as not copied.
  std::vector<std::exception_ptr> unsynced(folders.size());
  const auto sync_folder = [&](size_t i) {
    try {
      files::sync_folder(folders[i].first.empty() ? fs::path(".") : folders[i].first);
    } catch (...) {
      unsynced[i] = std::current_exception();
    }
  };
  if (group && !folders.empty() && group->sync_names()) {
    // The group's names went to the device with one sync.
  } else if (serial || folders.size() < 2) {
    for (size_t i = 0; i < folders.size(); ++i) sync_folder(i);
  } else {
    for (size_t i = 0; i < folders.size(); ++i) {
      {
        const std::lock_guard lock(batch->mutex);
        ++batch->running;
      }
      workers->post([batch, &sync_folder, i] {
        sync_folder(i);
        {
          const std::lock_guard lock(batch->mutex);
          --batch->running;
        }
        batch->changed.notify_all();
      });
    }
    std::unique_lock lock(batch->mutex);
    batch->changed.wait(lock, [&] { return batch->running == 0; });
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    if (!unsynced[i]) continue;
    Json failed = error_answer(unsynced[i]);
    answers.get_ref<Json::array_t&>().resize(folders[i].second);
    answers.push_back(std::move(failed));
    break;
  }
  if (statuses) {
    for (size_t k = 0; k < answers.size(); ++k) {
      if (!answers[k].contains("copied")) continue;
      answers[k]["object"] = status_or_error(copies[k].target.string());
      answers[k]["source"] = status_or_error(copies[k].source);
    }
  }
  tell();
  return answers;
}

Json scan_files_operation(const OperationCall& call) {
  DIR* folder = ::opendir(call.path.c_str());
  if (!folder) {
    if (errno == ENOENT) return Json::object();
    throw_os_error(errno, call.path);
  }
  const struct Closer {
    DIR* folder;
    ~Closer() { ::closedir(folder); }
  } closer{folder};
  std::vector<std::string> listed;
  int64_t index = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (!entry) {
      if (errno != 0) throw_os_error(errno, call.path);
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (index % 256 == 0) call.progress("list", index);
    ++index;
#if defined(DT_DIR) && defined(DT_LNK)
    // Entries the listing already names as folders or links are never listed: no status needed.
    if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) continue;
#endif
    listed.emplace_back(name);
  }
  // The statuses of a long listing are taken in stretches on the copy workers, several at once:
  // each waits on the file system's lookups only. The first failure in the listing's order is the
  // one raised, as when they are taken one after another.
  struct Stamp {
    int error = 0;  // ENOENT: gone between the listing and its status, so not there any more
    bool regular = false;
    int64_t size = 0;
    int64_t mtime_ns = 0;
  };
  std::vector<Stamp> stamps(listed.size());
  const int at_folder = ::dirfd(folder);
  const auto measure = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      struct stat st{};
      if (::fstatat(at_folder, listed[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        stamps[i].error = errno;
        continue;
      }
      stamps[i].regular = S_ISREG(st.st_mode);
      stamps[i].size = static_cast<int64_t>(st.st_size);
      stamps[i].mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
  };
  constexpr size_t STRETCH = 64;
  if (listed.size() > 2 * STRETCH) {
    const WorkerJobs jobs((listed.size() + STRETCH - 1) / STRETCH, [&](size_t stretch) {
      measure(stretch * STRETCH, std::min(listed.size(), (stretch + 1) * STRETCH));
    });
  } else {
    measure(0, listed.size());
  }
  std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> found;
  found.reserve(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const Stamp& stamp = stamps[i];
    if (stamp.error == ENOENT) continue;
    if (stamp.error != 0) throw_os_error(stamp.error, (fs::path(call.path) / listed[i]).string());
    if (!stamp.regular) continue;
    found.emplace_back(std::move(listed[i]), std::make_pair(stamp.size, stamp.mtime_ns));
  }
  // In byte order, so the parent's sorted map takes each name at its end.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  // The names are distinct already: appended directly, as a keyed insertion into an ordered
  // object searches all members before it and a folder of thousands of frames would pay that
  // squared.
  auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  members.reserve(found.size());
  for (auto& [name, stamp] : found) members.emplace_back(std::move(name), Json::array({stamp.first, stamp.second}));
  return out;
}

namespace {

// One name's answer of "stat_names" and "stat_folders".
Json name_answer(const files::NameStatus& found) {
  if (!found.status) return error_answer(found.error);
  const files::Status& st = *found.status;
  return Json::array({static_cast<int64_t>(st.size), st.modified_ns, st.device, st.links, st.file_id});
}

}  // namespace

Json stat_names_operation(const OperationCall& call) {
  const auto names = call.request.find("names");
  if (names == call.request.end() || !names->is_array()) throw ValueError("stat_names needs names");
  for (const Json& name : *names) {
    if (!name.is_string()) throw ValueError("stat_names needs names");
  }
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(names->size());
  // A chunk at a time, so progress is told while a folder of thousands of frames is read.
  constexpr size_t CHUNK = 256;
  std::vector<std::string> chunk;
  for (size_t from = 0; from < names->size(); from += CHUNK) {
    // None before the first chunk: its answer follows as quickly, and each line wakes the parent.
    if (from > 0) call.progress("stat", static_cast<int64_t>(from));
    chunk.clear();
    for (size_t at = from; at < std::min(names->size(), from + CHUNK); ++at) {
      chunk.push_back((*names)[at].get_ref<const std::string&>());
    }
    for (const files::NameStatus& found : files::statuses_in(call.path, chunk)) items.push_back(name_answer(found));
  }
  return out;
}

Json stat_folders_operation(const OperationCall& call) {
  const auto folders = call.request.find("folders");
  const auto malformed = [] { return ValueError("stat_folders needs folders and their names"); };
  if (folders == call.request.end() || !folders->is_array()) throw malformed();
  std::vector<std::vector<std::string>> names;
  names.reserve(folders->size());
  for (const Json& folder : *folders) {
    if (!folder.is_array() || folder.size() != 2 || !folder[0].is_string() || !folder[1].is_array()) throw malformed();
    std::vector<std::string>& named = names.emplace_back();
    named.reserve(folder[1].size());
    for (const Json& name : folder[1]) {
      if (!name.is_string()) throw malformed();
      named.push_back(name.get<std::string>());
    }
  }
  // Several folders are measured at once on the copy workers: a status waits on the file
  // system's lookups, not on the other folders. The answers still go out folder by folder, each
  // folder's progress once it is measured. Under a test's seam or fault points one at a time, in
  // the order they name.
  std::vector<std::vector<files::NameStatus>> found(names.size());
  std::vector<std::exception_ptr> errors(names.size());
  const auto measure = [&](size_t at) {
    try {
      found[at] = files::statuses_in((*folders)[at][0].get_ref<const std::string&>(), names[at]);
    } catch (...) {
      errors[at] = std::current_exception();
    }
  };
  std::optional<WorkerJobs> jobs;
  if (names.size() >= 2 && !files::detail::seam_installed() && !files::points_installed()) jobs.emplace(names.size(), measure);
  Json out = Json::array();
  int64_t count = 0;
  for (size_t at = 0; at < names.size(); ++at) {
    if (count > 0) call.progress("stat", count);
    if (jobs) {
      jobs->wait(at);
    } else {
      measure(at);
    }
    if (errors[at]) std::rethrow_exception(errors[at]);
    Json answers = Json::array();
    auto& items = answers.get_ref<Json::array_t&>();
    items.reserve(found[at].size());
    for (const files::NameStatus& each : found[at]) items.push_back(name_answer(each));
    count += static_cast<int64_t>(names[at].size());
    out.push_back(std::move(answers));
  }
  return out;
}

Json read_journal_operation(const OperationCall& call) {
  const files::Handle in = files::open_read(call.path);
  ::posix_fadvise(static_cast<int>(in.native()), 0, 0, POSIX_FADV_SEQUENTIAL);
  Json lines = Json::array();
  std::string pending;
  std::vector<char> block(BLOCK_SIZE);
  int64_t index = 0;
  while (const size_t got = in.read(block.data(), block.size())) {
    pending.append(block.data(), got);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (index % 128 == 0) call.progress("read", index);
      lines.push_back(parse_json(std::string_view(pending).substr(start, end - start)));
      ++index;
    }
    pending.erase(0, start);
  }
  // What is left lacks its line feed: a line torn by an interrupted append.
  return lines;
}

Json read_text_operation(const OperationCall& call) {
  const files::Handle in = files::open_read(call.path);
  ::posix_fadvise(static_cast<int>(in.native()), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string text;
  std::vector<char> block(BLOCK_SIZE);
  int64_t blocks = 0;
  while (const size_t got = in.read(block.data(), block.size())) {
    text.append(block.data(), got);
    call.progress("read", ++blocks);
  }
  return Json(std::move(text));
}

Json mkdir_operation(const OperationCall& call) {
  make_folders(call.path);
  if (!fs::is_directory(call.path)) throw_os_error(EEXIST, call.path);
  return nullptr;
}

Json rename_operation(const OperationCall& call) {
  const std::string& target = text_member(call.request, "target");
  struct stat st{};
  if (::lstat(target.c_str(), &st) == 0) throw RuntimeError(target);
  // The check above words the common case; the no-replace rename keeps a target that appears
  // meanwhile.
  files::_no_replace(call.path, target);
  return nullptr;
}

Json is_linked_operation(const OperationCall& call) {
  struct stat st{};
  if (::lstat(call.path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw_os_error(errno, call.path);
  }
  return S_ISLNK(st.st_mode);
}

Json append_json_operation(const OperationCall& call) {
  std::string text;
  const auto lines = call.request.find("text");
  const auto values = call.request.find("values");
  const auto value = call.request.find("value");
  // The lines rendered by the parent are written as they stand; the last must be complete, as a
  // reader drops a line without its line feed.
  const std::string* rendered = lines == call.request.end() ? nullptr : lines->get_ptr<const std::string*>();
  if (lines != call.request.end()) {
    if (!rendered || rendered->empty() || rendered->back() != '\n') {
      throw ValueError("the backup file request has no lines ended by a line feed");
    }
  } else if (values != call.request.end()) {
    if (!values->is_array()) throw ValueError("the backup file request has no list of values");
    for (const Json& each : *values) text += json_compact_unicode(each) + "\n";
  } else if (value != call.request.end()) {
    text = json_compact_unicode(*value) + "\n";
  } else {
    throw ValueError("the backup file request has no value");
  }
  const int fd = ::open(call.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (fd < 0) throw_os_error(errno, call.path);
  const files::Handle out(fd, call.path);
  const std::string& written = rendered ? *rendered : text;
  reach("before scratch write");
  out.write_all(written.data(), written.size());
  reach("after scratch write");
  reach("before scratch sync");
  out.sync();
  reach("after scratch sync");
  return nullptr;
}

Json atomic_json_operation(const OperationCall& call) {
  // A value the parent rendered already comes as its text, written as it stands.
  const auto rendered = call.request.find("text");
  const auto value = call.request.find("value");
  if (rendered != call.request.end()) {
    if (!rendered->is_string()) throw ValueError("the backup file request has no text");
  } else if (value == call.request.end()) {
    throw ValueError("the backup file request has no value");
  }
  const fs::path target = call.path;
  make_folders(target.parent_path());
  const fs::path scratch = target.parent_path() / publish_scratch_name(target.filename().string());
  const std::string own = rendered == call.request.end() ? json_pretty(*value, 2) : std::string();
  const std::string& text = rendered == call.request.end() ? own : rendered->get_ref<const std::string&>();
  publish_through_scratch(scratch, target, Publication::replace, [&](const files::Handle& out) {
    reach("before scratch write");
    out.write_all(text.data(), text.size());
    reach("after scratch write");
  });
  return nullptr;
}

}  // namespace corvane::backup_io

// ---- second part: publication of texts, listings, deletions ----

namespace corvane::backup_io {
namespace {

namespace files = platform::files;
namespace fs = std::filesystem;
using db::fault_points::reach;

bool lower_hex(std::string_view text, size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names of `path` below `root` as both are written, or none when the path is not inside.
std::optional<std::vector<std::string>> below(const std::string& path, const std::string& root) {
  if (root.empty()) return std::nullopt;
  std::string prefix = root;
  if (prefix.back() != '/') prefix += '/';
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& name : [&] {
         std::vector<std::string> out;
         size_t start = prefix.size();
         while (start <= path.size()) {
           const size_t end = std::min(path.find('/', start), path.size());
           if (end > start) out.push_back(path.substr(start, end - start));
           start = end + 1;
         }
         return out;
       }()) {
    names.push_back(name);
  }
  return names;
}

// Whether any entry from `path` up to the file-system root is a symbolic link.
bool through_link(const std::string& path) {
  fs::path at = fs::path(path).lexically_normal();
  for (;;) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    const fs::path up = at.parent_path();
    if (up == at || up.empty()) return false;
    at = up;
  }
}

// Whether another entry of the folder of `path` is the same file as `st` (a hard link beside it).
bool has_twin(const std::string& path, const struct stat& st) {
  const fs::path file(path);
  DIR* dir = ::opendir(file.parent_path().c_str());
  if (!dir) return false;
  const struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  const std::string own = file.filename().string();
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_ino != st.st_ino || own == entry->d_name) continue;
    struct stat other{};
    if (::fstatat(::dirfd(dir), entry->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(other.st_mode) &&
        other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

int64_t integer_of(const Json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_number_integer()) {
    throw ValueError(std::string("the backup file request has no number ") + name);
  }
  return it->get<int64_t>();
}

// The nearest existing entry at or above `path` as given.
std::string nearest_existing(const std::string& path) {
  fs::path at = fs::absolute(path);
  for (;;) {
    struct stat st{};
    if (::stat(at.c_str(), &st) == 0) return at.string();
    if ((errno != ENOENT && errno != ENOTDIR) || at == at.parent_path()) throw_os_error(errno, at.string());
    at = at.parent_path();
  }
}

bool is_fits_suffix(std::string suffix) {
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".fit" || suffix == ".fits" || suffix == ".fts";
}

struct Listing {
  CompanionFiles files;
};

// The companion listings of this process, one per folder, taken at the first request for it.
std::mutex listings_mutex;
std::map<std::string, Listing> listings;

Listing list_companions(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) throw_os_error(errno, folder.string());
  const struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  Listing listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) throw_os_error(errno, folder.string());
      break;
    }
    // Frames are never companions: their suffix rules them out before any status is read, and
    // most entries of a capture folder are frames.
    const std::string_view raw = entry->d_name;
    const size_t dot = raw.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && is_fits_suffix(std::string(raw.substr(dot)))) continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    const fs::path name = entry->d_name;
    listing.files.emplace_back(name.stem().string(), (folder / name).string());
  }
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

void glob_into(const fs::path& folder, const std::vector<std::string>& parts, size_t index, std::vector<std::string>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  const bool last = index + 1 == parts.size();
  for (;;) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::fnmatch(parts[index].c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    const fs::path path = folder / name;
    if (last) {
      out.push_back(path.string());
    } else {
      struct stat st{};
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) glob_into(path, parts, index + 1, out);
    }
  }
}

}  // namespace

bool copy_scratch(const std::string& name) {
  return name.size() == 18 && name.front() == '.' && name.ends_with(".part") &&
         lower_hex(std::string_view(name).substr(1, 12), 12);
}

bool scratch_name(const std::string& kind, const std::string& name) {
  if (name.size() < 7 || name.front() != '.' || !name.ends_with(".part")) return false;
  const std::string_view middle = std::string_view(name).substr(1, name.size() - 6);
  if (kind == "objects") {
    if (lower_hex(middle, 12)) return true;
    return middle.size() == 97 && lower_hex(middle.substr(0, 64), 64) && middle[64] == '.' &&
           lower_hex(middle.substr(65), 32);
  }
  std::vector<std::string_view> targets;
  if (kind == "runs") targets = {"inventory.json", "verification.json"};
  // A trash ledger's atomic write cut before its rename.
  if (kind == "trash") targets = {"deletion.json"};
  for (const std::string_view target : targets) {
    if (middle.size() == target.size() + 33 && middle.substr(0, target.size()) == target &&
        middle[target.size()] == '.' && lower_hex(middle.substr(target.size() + 1), 32)) {
      return true;
    }
  }
  return false;
}

Json publish_text_operation(const OperationCall& call) {
  const std::string& content = text_member(call.request, "content");
  const fs::path target = call.path;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::path scratch = folder / publish_scratch_name(target.filename().string());
  publish_through_scratch(scratch, target, Publication::no_replace, [&](const files::Handle& out) {
    size_t written = 0;
    while (written < content.size()) {
      const size_t slice = std::min(BLOCK_SIZE, content.size() - written);
      reach("before scratch write");
      out.write_all(content.data() + written, slice);
      reach("after scratch write");
      written += slice;
      call.progress("write", static_cast<int64_t>(written));
    }
  });
  return nullptr;
}

Json glob_operation(const OperationCall& call) {
  const std::string& pattern = text_member(call.request, "pattern");
  const auto recursive_member = call.request.find("recursive");
  const bool recursive = recursive_member != call.request.end() && recursive_member->is_boolean() &&
                         recursive_member->get<bool>();
  std::vector<std::string> parts;
  for (size_t start = 0; start <= pattern.size();) {
    const size_t end = std::min(pattern.find('/', start), pattern.size());
    if (end > start) parts.push_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> found;
  if (!parts.empty()) {
    std::vector<fs::path> folders{call.path};
    if (recursive) {
      std::error_code error;
      for (fs::recursive_directory_iterator it(call.path, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
      }
    }
    for (const fs::path& folder : folders) glob_into(folder, parts, 0, found);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  Json out = Json::array();
  for (size_t index = 0; index < found.size(); ++index) {
    if (index % 128 == 0) call.progress("list", static_cast<int64_t>(index));
    out.push_back(found[index]);
  }
  return out;
}

namespace {

// Appends the entries of `folder` (named below it as `prefix`) without following or entering a link.
void list_tree_into(const std::string& folder, const std::string& prefix, bool recursive, Json& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) throw_os_error(errno, folder);
  const struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) throw_os_error(errno, folder);
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      throw_os_error(errno, path);
    }
    const char* kind = S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "dir" : S_ISREG(st.st_mode) ? "file" : "other";
    const int64_t mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back(Json::array({relative, kind, static_cast<int64_t>(st.st_size), mtime_ns}));
    if (recursive && S_ISDIR(st.st_mode)) list_tree_into(path, relative, recursive, out);
  }
}

}  // namespace

Json list_tree_operation(const OperationCall& call) {
  Json out = Json::array();
  struct stat st{};
  if (::lstat(call.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return out;
    throw_os_error(errno, call.path);
  }
  if (!S_ISDIR(st.st_mode)) throw_os_error(ENOTDIR, call.path);
  const auto recursive = call.request.find("recursive");
  list_tree_into(call.path, "", recursive == call.request.end() || !recursive->is_boolean() || recursive->get<bool>(), out);
  return out;
}

std::vector<std::string> companions_in(const CompanionFiles& files, const fs::path& frame) {
  const std::string stem = frame.stem().string();
  const std::string own = frame.string();
  std::vector<std::string> out;
  for (const auto& [other_stem, path] : files) {
    if (path == own) continue;
    const bool same = other_stem == stem;
    const bool extends = other_stem.size() > stem.size() && other_stem.compare(0, stem.size(), stem) == 0 &&
                         std::string_view("_.-").find(other_stem[stem.size()]) != std::string_view::npos;
    if (same || extends) out.push_back(path);
  }
  return out;
}

Json companions_operation(const OperationCall& call) {
  const fs::path frame = call.path;
  const fs::path folder = frame.parent_path().empty() ? fs::path(".") : frame.parent_path();
  std::unique_lock lock(listings_mutex);
  auto it = listings.find(folder.string());
  if (it == listings.end()) it = listings.emplace(folder.string(), list_companions(folder)).first;
  return Json(companions_in(it->second.files, frame));
}

Json companion_files_operation(const OperationCall& call) {
  std::unique_lock lock(listings_mutex);
  auto it = listings.find(call.path);
  if (it == listings.end()) it = listings.emplace(call.path, list_companions(call.path)).first;
  Json out = Json::array();
  for (const auto& [stem, path] : it->second.files) out.push_back(Json::array({stem, path}));
  return out;
}

Json disk_usage_operation(const OperationCall& call) {
  const std::string at = nearest_existing(call.path);
  struct statvfs vfs{};
  if (::statvfs(at.c_str(), &vfs) != 0) throw_os_error(errno, at);
  const auto unit = static_cast<int64_t>(vfs.f_frsize);
  const int64_t total = static_cast<int64_t>(vfs.f_blocks) * unit;
  const int64_t used = static_cast<int64_t>(vfs.f_blocks - vfs.f_bfree) * unit;
  const int64_t free = static_cast<int64_t>(vfs.f_bavail) * unit;
  return Json::array({total, used, free});
}

Json write_probe_operation(const OperationCall& call) {
  const fs::path folder = nearest_existing(call.path);
  const fs::path probe = folder / copy_scratch_name();
  files::Handle made = files::create_exclusive(probe);
  made.close();
  files::unlink(probe);
  return folder.string();
}

Json validate_fits_operation(const OperationCall& call) {
  Pacer pacer = request_pacer(call.request);
  const FitsValidation result = validate_fits(call.path, call.progress, [&](int64_t bytes, int64_t count) {
    pacer.charge(bytes, call.progress, "fits", count);
  });
  Json out = Json::object();
  out["hdus"] = result.hdus;
  out["image_hdus"] = result.image_hdus;
  out["image_bytes"] = result.image_bytes;
  return out;
}

Json validate_database_operation(const OperationCall& call) {
  db::snapshots::validate_database(call.path);
  return nullptr;
}

Json unlink_scratch_operation(const OperationCall& call) {
  const std::string& root = text_member(call.request, "root");
  const int64_t size = integer_of(call.request, "size");
  const int64_t mtime_ns = integer_of(call.request, "mtime_ns");
  const int64_t min_age = integer_of(call.request, "min_age_seconds");
  const auto names = below(call.path, root);
  // A copy cut in a version folder leaves its scratch there or in its operation logs.
  const bool version_copy = names && names->size() == 5 && (*names)[1] == "runs" && (*names)[3] == "operation-logs" &&
                            copy_scratch((*names)[4]);
  if (!names || (names->size() != 4 && !version_copy) || (*names)[0] != ".corvane-backup" || (*names)[2] == "." ||
      (*names)[2] == ".." ||
      (!version_copy && !scratch_name((*names)[1], (*names)[3]) && !((*names)[1] == "runs" && copy_scratch((*names)[3])))) {
    throw ValueError("backup_scratch_unsafe");
  }
  if (through_link(call.path)) throw ValueError("backup_scratch_unsafe");
  struct stat st{};
  if (::lstat(call.path.c_str(), &st) != 0) throw_os_error(errno, call.path);
  const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t age_ns = clock::now_us() * 1000 - modified;
  // A copy killed between its publication and the removal of its scratch left the scratch as a
  // second name of the published file, beside it: asked for, that name goes and the file stays.
  const bool published_twin = st.st_nlink == 2 && flag(call.request, "published") && has_twin(call.path, st);
  if (!S_ISREG(st.st_mode) || (st.st_nlink != 1 && !published_twin) || st.st_size != size || modified != mtime_ns ||
      age_ns < min_age * 1000000000) {
    throw ValueError("backup_scratch_changed");
  }
  reach("before deletion");
  if (::unlink(call.path.c_str()) != 0) throw_os_error(errno, call.path);
  reach("after deletion");
  return nullptr;
}

Json checked_unlink_operation(const OperationCall& call) {
  const std::string& root = text_member(call.request, "root");
  const int64_t size = integer_of(call.request, "size");
  const int64_t mtime_ns = integer_of(call.request, "mtime_ns");
  const std::string& digest = text_member(call.request, "digest");
  const auto names = below(call.path, root);
  if (!names || names->empty() || std::find(names->begin(), names->end(), "..") != names->end() ||
      through_link(call.path)) {
    throw ValueError("backup_cleanup_unsafe");
  }
  const std::string real_root = resolve_path(root);
  const std::string real_path = resolve_path(call.path);
  if (!below(real_path, real_root)) throw ValueError("backup_cleanup_unsafe");
  // Held without following a link, so every check below reads the one file that is deleted.
  const files::Handle held = files::hold(real_path, true);
  const files::Status before = held.status();
  if (!before.is_regular() || before.links != 1 || before.size != static_cast<uint64_t>(size) || before.modified_ns != mtime_ns) {
    throw ValueError("backup_cleanup_changed");
  }
  call.progress("hash", 0);
  Sha256 hash;
  std::vector<char> block(BLOCK_SIZE);
  uint64_t offset = 0;
  double last_report = clock::monotonic_seconds();
  while (const size_t got = held.read_at(block.data(), block.size(), offset)) {
    hash.update(block.data(), got);
    offset += got;
    const double now = clock::monotonic_seconds();
    if (now - last_report >= PROGRESS_INTERVAL) {
      call.progress("hash", static_cast<int64_t>(offset));
      last_report = now;
    }
  }
  call.progress("hash", static_cast<int64_t>(offset));
  if (hash.hex_digest() != digest) throw ValueError("backup_cleanup_changed");
  const files::Status after = held.status();
  if (after.size != before.size || after.modified_ns != before.modified_ns || after.links != before.links ||
      after.file_id != before.file_id) {
    throw ValueError("backup_cleanup_changed");
  }
  // The name must still lead to the held file when it is removed.
  const auto now_there = files::status_if_exists(real_path, false);
  if (!now_there || now_there->file_id != before.file_id || now_there->device != before.device) {
    throw ValueError("backup_cleanup_changed");
  }
  reach("before deletion");
  if (::unlink(real_path.c_str()) != 0) throw_os_error(errno, real_path);
  reach("after deletion");
  return nullptr;
}

}  // namespace corvane::backup_io

// ---- destinations ----

namespace corvane::backup_io {

Json to_json(const DestinationInfo& info) {
  Json out = Json::object();
  out["identity"] = info.identity;
  out["kind"] = info.kind;
  out["total"] = info.total;
  out["free"] = info.free;
  out["folder_exists"] = info.folder_exists;
  return out;
}

DestinationInfo destination_info_from_json(const Json& value) {
  const auto bad = [] { return ValueError("the backup file helper sent malformed destination information"); };
  if (!value.is_object()) throw bad();
  DestinationInfo info;
  const auto text = [&](const char* name) {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_string()) throw bad();
    return it->get<std::string>();
  };
  const auto number = [&](const char* name) {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_number_integer()) throw bad();
    return it->get<int64_t>();
  };
  info.identity = text("identity");
  info.kind = text("kind");
  info.total = number("total");
  info.free = number("free");
  const auto exists = value.find("folder_exists");
  if (exists == value.end() || !exists->is_boolean()) throw bad();
  info.folder_exists = exists->get<bool>();
  return info;
}

namespace {

struct Probed {
  DestinationInfo info;
  uint64_t device = 0;
};

// The nearest existing entry at or above `path` and its volume's identity; a file there is
// refused unless `file_allowed`.
Probed probe_destination(const std::string& path, platform::VolumeFacts& facts, const VolumeName& volume_name,
                         bool file_allowed = false) {
  const platform::System system = facts.system();
  const std::string resolved = facts.resolve(path);
  std::string at = resolved;
  platform::FileStatus status;
  for (;;) {
    try {
      status = facts.status(at);
      break;
    } catch (const OSError& e) {
      // A file on the way answers "not a directory"; walking up finds it and names it below.
      const std::string up = native_paths::parent(at, system);
      if ((e.error_number() != ENOENT && e.error_number() != ENOTDIR) || native_paths::same(up, at, system)) throw;
      at = up;
    }
  }
  if (!status.is_directory && !file_allowed) throw RuntimeError("Not a directory: '" + at + "'");
  Probed out;
  out.device = status.device;
  DestinationInfo& info = out.info;
  info.identity = "device-" + std::to_string(status.device);
  info.kind = "filesystem";
  if (system == platform::System::Windows) {
    if (const auto network = network_identity(at)) {
      info.identity = *network;
      info.kind = "network";
    } else if (const auto volume = volume_name ? volume_name(at) : std::nullopt) {
      info.identity = casefold(*volume);
      info.kind = "windows-volume";
    }
  } else {
    try {
      const std::string derived = storage_identity::volume_info(at, facts).volume_id;
      const std::string volume = derived.substr(0, derived.find(".sub-"));
      if (volume.starts_with("fsuuid-")) {
        info.identity = volume;
      } else if (volume.starts_with("share-")) {
        info.identity = volume;
        info.kind = "network";
      }
    } catch (const Error&) {
      // A volume the scan cannot identify keeps the device number.
    }
  }
  const platform::StorageFacts storage = facts.storage(at, status.device);
  info.total = std::max<int64_t>(storage.bytes_total, 0);
  info.free = std::max<int64_t>(storage.bytes_available, 0);
  info.folder_exists = at == resolved && status.is_directory;
  return out;
}

struct FactsCache {
  std::mutex mutex;
  VolumeFactsSource source;
  bool keep = false;
  std::unique_ptr<platform::VolumeFacts> facts;
  std::set<uint64_t> met;
  int64_t reads = 0;

  std::unique_ptr<platform::VolumeFacts> read() {
    ++reads;
    return source ? source() : platform::read_volume_facts();
  }
};

FactsCache& facts_cache() {
  static FactsCache cache;
  return cache;
}

}  // namespace

DestinationInfo destination_info(const std::string& path, platform::VolumeFacts& facts, const VolumeName& volume_name) {
  return probe_destination(path, facts, volume_name).info;
}

namespace {

DestinationInfo probe_with_process_facts(const std::string& path, bool file_allowed) {
  FactsCache& cache = facts_cache();
  const std::lock_guard lock(cache.mutex);
  if (!cache.keep) return probe_destination(path, *cache.read(), windows_volume_name, file_allowed).info;
  const bool fresh = !cache.facts;
  if (fresh) cache.facts = cache.read();
  Probed probed = probe_destination(path, *cache.facts, windows_volume_name, file_allowed);
  if (!fresh && !cache.met.contains(probed.device)) {
    // A volume mounted since the snapshot was read.
    cache.facts = cache.read();
    probed = probe_destination(path, *cache.facts, windows_volume_name, file_allowed);
  }
  cache.met.insert(probed.device);
  return probed.info;
}

}  // namespace

DestinationInfo destination_info(const std::string& path) { return probe_with_process_facts(path, false); }

void set_volume_facts_source(VolumeFactsSource source, bool keep) {
  FactsCache& cache = facts_cache();
  const std::lock_guard lock(cache.mutex);
  cache.source = std::move(source);
  cache.keep = keep;
  cache.facts.reset();
  cache.met.clear();
  cache.reads = 0;
}

int64_t volume_facts_reads() {
  FactsCache& cache = facts_cache();
  const std::lock_guard lock(cache.mutex);
  return cache.reads;
}

std::optional<std::string> network_identity(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 3 || !separator(path[0]) || !separator(path[1]) || separator(path[2])) return std::nullopt;
  // Server and share: the two names after the leading pair of separators.
  size_t end = 2;
  for (int names = 0; names < 2; ++names) {
    const size_t start = end + (names == 0 ? 0 : 1);
    if (start >= path.size()) return std::nullopt;
    end = start;
    while (end < path.size() && !separator(path[end])) ++end;
    if (end == start) return std::nullopt;
  }
  std::string share = path.substr(0, end);
  std::replace(share.begin(), share.end(), '/', '\\');
  return "network:" + casefold(share);
}

Json destination_info_operation(const OperationCall& call) { return to_json(destination_info(call.path)); }

Json volume_operation(const OperationCall& call) { return probe_with_process_facts(call.path, true).identity; }

Json physical_storage_operation(const OperationCall& call) {
  const auto found = backup_storage::disks(call.path);
  if (!found) return nullptr;
  return Json(*found);
}

}  // namespace corvane::backup_io
