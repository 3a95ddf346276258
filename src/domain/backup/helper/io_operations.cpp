#include "domain/backup/helper/io_operations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "domain/backup/helper/file_facts.hpp"
#include "domain/backup/helper/io_inventory.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_io {
namespace {

using Table = std::map<std::string, Operation, std::less<>>;

// An empty path names the current folder, as "." does.
std::string native(const std::string& path) { return path.empty() ? std::string(".") : path; }

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The status of `path` (links followed), or the errno of a failure.
int status_of(const std::string& path, struct stat& st) {
  if (::stat(native(path).c_str(), &st) == 0) return 0;
  return errno;
}

// Failures that mean "no such entry" to the existence tests; anything else is a real failure.
bool means_missing(int err) { return err == ENOENT || err == ENOTDIR || err == EBADF || err == ELOOP; }

// Reads the status for a yes/no test: false when missing, the status otherwise.
bool present(const std::string& path, struct stat& st) {
  const int err = status_of(path, st);
  if (err == 0) return true;
  if (means_missing(err)) return false;
  throw_os_error(err, path);
}

int64_t integer_member(const Json& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_number_integer()) {
    throw ValueError(std::string("the backup file helper sent a status without ") + name);
  }
  return it->get<int64_t>();
}

uint64_t unsigned_member(const Json& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_number_integer() || (!it->is_number_unsigned() && it->get<int64_t>() < 0)) {
    throw ValueError(std::string("the backup file helper sent a status without ") + name);
  }
  return it->get<uint64_t>();
}

// The names of a path, without empty ones ("/a//b/" → "a", "b").
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The text of a symbolic link; false when it cannot be read (or is empty).
bool link_target(const std::string& link, std::string& target) {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(got));
      return !target.empty();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The operations only the helper answers; their callers have in-process code of their own.
const Table& helper_only() {
  static const Table table = {
      {"hash",
       [](const OperationCall& call) {
         Pacer pacer = request_pacer(call.request);
         return Json(hash_file(call.path, call.progress, "hash", &pacer));
       }},
      {"hash_files", hash_files_operation},
      {"copy", copy_operation},
      {"copy_batch", copy_batch_operation},
      {"companions", companions_operation},
      {"companion_files", companion_files_operation},
      {"disk_usage", disk_usage_operation},
      {"volume", volume_operation},
      {"physical_storage", physical_storage_operation},
      {"stat", [](const OperationCall& call) { return to_json(stat_path(call.path)); }},
      {"exists", [](const OperationCall& call) { return Json(path_exists(call.path)); }},
      {"is_file", [](const OperationCall& call) { return Json(path_is_file(call.path)); }},
      {"is_dir", [](const OperationCall& call) { return Json(path_is_dir(call.path)); }},
      {"resolve", [](const OperationCall& call) { return Json(resolve_path(call.path)); }},
  };
  return table;
}

// The shared table: answered by the helper and run in process by `file_operation`.
const Table& shared() {
  static const Table table = {
      {"scan_files", scan_files_operation},       {"read_journal", read_journal_operation},
      {"read_text", read_text_operation},         {"mkdir", mkdir_operation},
      {"rename", rename_operation},               {"is_linked", is_linked_operation},
      {"append_json", append_json_operation},     {"atomic_json", atomic_json_operation},
      {"publish_text", publish_text_operation},   {"glob", glob_operation},
      {"unlink_scratch", unlink_scratch_operation}, {"checked_unlink", checked_unlink_operation},
      {"validate_database", validate_database_operation},
      {"validate_fits", validate_fits_operation},
      {"destination_info", destination_info_operation},
      {"list_tree", list_tree_operation},
      {"write_probe", write_probe_operation},
      {"inventory_objects", inventory_objects_operation},
      {file_facts::EXISTS, file_facts::exists_operation},
      {file_facts::VOLUME_ID, file_facts::volume_id_operation},
      {file_facts::STAMP, file_facts::stamp_operation},
      {"stat_names", stat_names_operation},
      {"stat_folders", stat_folders_operation},
  };
  return table;
}

const Operation* find(const Table& table, const std::string& name) {
  const auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

Json to_json(const StatResult& status) {
  Json out = Json::object();
  out["st_size"] = status.size;
  out["st_mtime"] = status.mtime;
  out["st_mtime_ns"] = status.mtime_ns;
  out["st_dev"] = status.dev;
  out["st_nlink"] = status.nlink;
  return out;
}

StatResult stat_from_json(const Json& value) {
  if (!value.is_object()) throw ValueError("the backup file helper sent a status that is not an object");
  StatResult status;
  status.size = integer_member(value, "st_size");
  const auto mtime = value.find("st_mtime");
  if (mtime == value.end() || !mtime->is_number()) {
    throw ValueError("the backup file helper sent a status without st_mtime");
  }
  status.mtime = mtime->get<double>();
  status.mtime_ns = integer_member(value, "st_mtime_ns");
  status.dev = unsigned_member(value, "st_dev");
  status.nlink = unsigned_member(value, "st_nlink");
  return status;
}

StatResult stat_path(const std::string& path) {
  struct stat st{};
  if (const int err = status_of(path, st)) throw_os_error(err, path);
  StatResult status;
  status.size = static_cast<int64_t>(st.st_size);
  status.mtime_ns = nanoseconds(st.st_mtim);
  status.mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
  status.dev = static_cast<uint64_t>(st.st_dev);
  status.nlink = static_cast<uint64_t>(st.st_nlink);
  return status;
}

bool path_exists(const std::string& path) {
  struct stat st{};
  return present(path, st);
}

bool path_is_file(const std::string& path) {
  struct stat st{};
  return present(path, st) && S_ISREG(st.st_mode);
}

bool path_is_dir(const std::string& path) {
  struct stat st{};
  return present(path, st) && S_ISDIR(st.st_mode);
}

std::string resolve_path(const std::string& path) {
  // Component by component, as the system walks a path: a link is replaced by its target (also a
  // target that does not exist), ".." applies to what the path has resolved to so far, and from the
  // first missing entry on the rest is kept as written.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(native(path), error);
  if (error) throw_os_error(error.value(), path);
  std::deque<std::string> pending = components(absolute.string());
  std::string out = "/";
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      const size_t slash = out.rfind('/');
      out.erase(slash == 0 ? 1 : slash);
      continue;
    }
    const std::string candidate = out == "/" ? "/" + part : out + "/" + part;
    struct stat st{};
    std::string target;
    // A loop of links is left as written after as many links as the system itself follows.
    if (::lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ++links > 40 || !link_target(candidate, target)) {
      out = candidate;
      continue;
    }
    const std::deque<std::string> inner = components(target);
    pending.insert(pending.begin(), inner.begin(), inner.end());
    if (target.front() == '/') out = "/";
  }
  return out;
}

std::string hash_file(const std::string& path, const Progress& progress, const std::string& phase, Pacer* pacer) {
  progress(phase, 0);
  // Not blocking on open keeps a named pipe from holding the helper before the type check.
  const int fd = ::open(native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw_os_error(errno, path);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw_os_error(errno, path);
  // Only regular files have an end: a device or pipe would be read for ever.
  if (!S_ISREG(st.st_mode)) throw_os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  Sha256 hash;
  // One block per thread for all its files: a fresh one would be zeroed for every small file.
  thread_local std::vector<unsigned char> block(BLOCK_SIZE);
  int64_t total = 0;
  bool reported = false;
  double last_report = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    if (got == 0) break;
    hash.update(block.data(), static_cast<size_t>(got));
    total += got;
    if (pacer) pacer->charge(got, progress, phase, total);
    const double now = clock::monotonic_seconds();
    if (!reported || now - last_report >= PROGRESS_INTERVAL) {
      progress(phase, total);
      reported = true;
      last_report = now;
    }
  }
  progress(phase, total);
  return hash.hex_digest();
}

Json hash_files_operation(const OperationCall& call) {
  const auto listed = call.request.find("paths");
  if (listed == call.request.end() || !listed->is_array()) throw ValueError("hash_files needs paths");
  std::vector<std::string> paths;
  paths.reserve(listed->size());
  for (const Json& path : *listed) {
    if (!path.is_string()) throw ValueError("hash_files needs paths");
    paths.push_back(path.get<std::string>());
  }
  const size_t count = paths.size();
  std::vector<std::string> digests(count);
  std::vector<std::exception_ptr> failures(count);
  Pacer pacer = request_pacer(call.request);
  call.progress("hash", 0);
  if (pacer.rate() > 0 || count < 2) {
    // One file after another under one pacer: threads would only share the same limit.
    int64_t base = 0;
    for (size_t i = 0; i < count; ++i) {
      int64_t last = 0;
      const Progress told = [&](const std::string&, int64_t done) {
        last = done;
        call.progress("hash", base + done);
      };
      try {
        digests[i] = hash_file(paths[i], told, "hash", &pacer);
      } catch (...) {
        failures[i] = std::current_exception();
      }
      base += last;
    }
  } else {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> read{0};
    std::atomic<bool> abandoned{false};
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0;
    const size_t threads = std::min<size_t>({HASH_THREADS, count, std::max(1U, std::thread::hardware_concurrency())});
    {
      std::vector<std::jthread> workers;
      workers.reserve(threads);
      for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
          for (size_t i = next++; i < count && !abandoned; i = next++) {
            int64_t last = 0;
            const Progress heard = [&](const std::string&, int64_t done) {
              read += done - last;
              last = done;
            };
            try {
              digests[i] = hash_file(paths[i], heard, "hash", nullptr);
            } catch (...) {
              failures[i] = std::current_exception();
            }
            {
              const std::lock_guard lock(mutex);
              ++finished;
            }
            changed.notify_one();
          }
        });
      }
      // Progress only when bytes were read: a file on a drive that stopped answering keeps the
      // helper silent, so the parent's silence limit still ends it.
      int64_t told = 0;
      try {
        std::unique_lock lock(mutex);
        while (finished < count) {
          changed.wait_for(lock, std::chrono::duration<double>(PROGRESS_INTERVAL));
          const int64_t now = read.load();
          if (now == told) continue;
          told = now;
          lock.unlock();
          call.progress("hash", now);
          lock.lock();
        }
      } catch (...) {
        abandoned = true;
        throw;
      }
    }
    call.progress("hash", read.load());
  }
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!failures[i]) {
      items.emplace_back(std::move(digests[i]));
      continue;
    }
    const FailureReport failure = describe_failure(failures[i]);
    Json error = Json::object();
    error["error"] = failure.text;
    error["errno"] = failure.number ? Json(*failure.number) : Json(nullptr);
    items.push_back(std::move(error));
  }
  return out;
}

const Operation* helper_operation(const std::string& name) {
  if (const Operation* operation = find(helper_only(), name)) return operation;
  return find(shared(), name);
}

const Operation* shared_operation(const std::string& name) { return find(shared(), name); }

}  // namespace corvane::backup_io
