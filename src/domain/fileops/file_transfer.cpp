#include "domain/fileops/file_transfer.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#endif

#include "db/fault_points.hpp"
#include "domain/fileops/destination.hpp"
#include "util/block_hasher.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::file_transfer {
namespace {

namespace files = platform::files;
using destination::path_text;

const log::Logger& logger() {
  static const log::Logger instance("corvane.fileops.file_transfer");
  return instance;
}

// How much a large copy writes before the device is asked to start on it.
constexpr uint64_t WRITEBACK_BYTES = 8 * CHUNK_BYTES;

// One read buffer per thread: a move of many small files must not map a fresh megabyte for
// every read.
std::vector<char>& chunk_buffer() {
  thread_local std::vector<char> buffer(CHUNK_BYTES);
  return buffer;
}

[[noreturn]] void not_regular(const fs::path& path) {
  throw OSError(os_error_text(EINVAL, "not a regular file", path_text(path)), EINVAL);
}

// What the engine compares to tell that a file is still the one it saw.
bool same_status(const files::Status& a, const files::Status& b) {
  return a.device == b.device && a.file_id == b.file_id && a.size == b.size && a.modified_ns == b.modified_ns;
}

// The open file's inode change time, which a write moves even when the modification time is set
// back afterwards; 0 where the system keeps none.
int64_t changed_ns(const files::Handle& handle) {
#if defined(_WIN32)
  (void)handle;
  return 0;
#else
  struct stat st {};
  if (::fstat(static_cast<int>(handle.native()), &st) != 0) throw_os_error(errno, path_text(handle.path()));
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
}

// Asks the system to start writing `size` bytes from `from` of `out` to the device now, so that
// the flush of a large copy waits for its last blocks instead of the whole file. A hint: the flush
// still decides, and a system that refuses it loses nothing.
void start_writeback(const files::Handle& out, uint64_t from, uint64_t size) {
#if defined(__linux__)
  (void)::sync_file_range(static_cast<int>(out.native()), static_cast<off64_t>(from), static_cast<off64_t>(size),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)out;
  (void)from;
  (void)size;
#endif
}

// The second buffer of a copy or read that hashes one block while it reads the next.
std::vector<char>& second_buffer() {
  thread_local std::vector<char> buffer(CHUNK_BYTES);
  return buffer;
}

// SHA-256 of an open file from its start, read in chunks; when `size` says the file is large,
// each block is hashed on a second thread while the next one is read.
std::string hash_through(const files::Handle& handle, const std::function<void(uint64_t)>& on_progress = {},
                         uint64_t size = 0) {
  char* const buffers[2] = {chunk_buffer().data(), second_buffer().data()};
  BlockHasher hash(size > 4 * CHUNK_BYTES);
  uint64_t done = 0;
  if (on_progress) on_progress(0);
  for (int k = 0;; k ^= 1) {
    const size_t got = handle.read_at(buffers[k], CHUNK_BYTES, done);
    if (got == 0) break;
    hash.wait();
    hash.start(buffers[k], got);
    done += got;
    if (on_progress) on_progress(done);
  }
  hash.wait();
  return hash.hex_digest();
}

// The file read again by its name.
std::string hash_by_name(const fs::path& path, uint64_t size) { return hash_through(files::open_read(path), {}, size); }

// Drops the cached pages of a flushed file; a hint that a system may ignore.
void release_cached(const files::Handle& handle) {
#if defined(__linux__)
  (void)::posix_fadvise(static_cast<int>(handle.native()), 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)handle;
#endif
}

Transfer _transfer(std::optional<std::string> digest, const files::Status& status) {
  if (status.file_id == 0) return Transfer{std::move(digest), std::nullopt, std::string(NO_FILE_ID)};
  return Transfer{std::move(digest), Identity{status.file_id, status.size}, std::nullopt};
}

// Removes the partial copy of this call if it is there; never raises.
void _discard(const fs::path& partial) noexcept {
  try {
    try {
      files::unlink(partial);
    } catch (const OSError& e) {
      if (e.error_number() == ENOENT) return;
      if (e.error_number() != EACCES && e.error_number() != EPERM) throw;
      files::make_owner_writable(partial);
      files::unlink(partial);
    }
  } catch (const std::exception& e) {
    logger().warning("could not remove the partial copy " + path_text(partial) + ": " + recorded_text(e));
  } catch (...) {
    logger().warning("could not remove the partial copy " + path_text(partial) + ": unknown error");
  }
}

struct Copied {
  std::string digest;
  files::Status before;
};

Copied _copy_verified(const fs::path& source, const fs::path& target, const std::optional<Identity>& expected = {},
                      SourceCheck check = SourceCheck::read_again, const std::optional<std::string>& recorded = {},
                      CopyCache cache = CopyCache::keep, const ReadAhead* ahead = nullptr,
                      const std::optional<std::string>& partial_name = std::nullopt) {
  if (files::status_if_exists(target, false)) {
    throw FileExistsError(os_error_text(EEXIST, "target already exists", path_text(target)), EEXIST);
  }
  const files::Status before = files::status(source, true);
  // A folder or a device read by name would give a copy of whatever it yields.
  if (!before.is_regular()) not_regular(source);
  if (expected && (before.file_id != expected->file_id || before.size != expected->size)) {
    throw SourceChangedError(EAGAIN, "the source is no longer the file that was checked", source);
  }
  const fs::path partial = partial_name ? target.parent_path() / *partial_name : partial_path(target);
  files::Handle out = files::create_exclusive(partial);
  std::string digest;
  try {
    db::fault_points::reach("partial created");
    const auto changed = [&] {
      return SourceChangedError(EAGAIN, "the source changed while it was being copied", source);
    };
    // Kept open until the copy has been read back when its status is what proves the source.
    files::Handle in = files::open_read(source);
    const bool by_status = check == SourceCheck::status;
    int64_t changed_at = 0;
    if (by_status) {
      changed_at = changed_ns(in);
      if (!same_status(in.status(), before)) throw changed();
    }
    // A source unchanged since it was read ahead holds the bytes that were hashed then.
    const bool foreseen = by_status && ahead && changed_at != 0 && ahead->source == source &&
                          same_status(ahead->status, before) && ahead->changed_ns == changed_at;
    {
      // Two buffers in turn: one is hashed while the other is read and written.
      char* const buffers[2] = {chunk_buffer().data(), second_buffer().data()};
      BlockHasher hash(!foreseen && before.size > 4 * CHUNK_BYTES);
      uint64_t written = 0;
      uint64_t handed = 0;  // bytes already handed to the device
      for (int k = 0;; k ^= 1) {
        const size_t got = in.read(buffers[k], CHUNK_BYTES);
        if (got == 0) break;
        if (!foreseen) {
          hash.wait();
          hash.start(buffers[k], got);
        }
        out.write_all(buffers[k], got);
        written += got;
        if (written - handed >= WRITEBACK_BYTES) {
          start_writeback(out, handed, written - handed);
          handed = written;
        }
      }
      hash.wait();
      digest = foreseen ? ahead->digest : hash.hex_digest();
    }
    if (!by_status) in.close();
    out.sync();
    out.close();
    db::fault_points::reach("partial flushed");
    {
      const files::Handle back = files::open_read(partial);
      if (hash_through(back, {}, before.size) != digest) throw CopyNotVerifiedError(partial);
      if (cache == CopyCache::release) release_cached(back);
    }
    if (by_status && (!same_status(in.status(), before) || changed_ns(in) != changed_at)) throw changed();
    in.close();
    if (!same_status(files::status(source, true), before)) throw changed();
    const bool proven = by_status && (!recorded || *recorded == digest);
    if (!proven && hash_by_name(source, before.size) != digest) {
      throw SourceChangedError(EAGAIN, "the source no longer has the bytes that were copied", source);
    }
    files::copy_metadata(source, before, partial);
    publish(partial, target);
    db::fault_points::reach("copy published");
  } catch (...) {
    out.close();
    _discard(partial);
    throw;
  }
  // The new name must be on the device before the source goes.
  try {
    files::sync_folder(target.parent_path());
  } catch (const std::exception&) {
    // A folder that cannot be flushed leaves the name as durable as the system makes it.
  }
  return {std::move(digest), before};
}

files::Status _remove_source(const fs::path& source, const fs::path& target, const files::Status& before,
                             const std::string& digest) {
  auto not_confirmed = [&] { return DestinationNotConfirmedError(source, target, std::current_exception()); };
  auto not_removed = [&] { return SourceNotRemovedError(source, target, std::current_exception(), digest); };
  files::Handle copy;
  try {
    copy = files::hold(target, false);
  } catch (...) {
    throw not_confirmed();
  }
  files::Status confirmed;
  try {
    confirmed = copy.status();
    if (!confirmed.is_regular()) throw DestinationChangedError(EINVAL, "the final name is no longer a regular file", target);
    if (confirmed.size != before.size || hash_through(copy, {}, before.size) != digest) {
      throw DestinationChangedError(EIO, "the copy no longer holds the verified bytes", target);
    }
  } catch (...) {
    throw not_confirmed();
  }
  try {
    db::fault_points::reach("copy confirmed");
    if (!same_status(files::status(source, true), before)) {
      throw SourceChangedError(EAGAIN, "the source changed after it was copied", source);
    }
  } catch (...) {
    throw not_removed();
  }
  if (!destination::WINDOWS) {
    // On Windows the hold keeps the name from changing; elsewhere it must still lead to the copy.
    try {
      const files::Status now = files::status(target, false);
      if (now.device != confirmed.device || now.file_id != confirmed.file_id) {
        throw DestinationChangedError(ENOENT, "the final name no longer refers to the confirmed copy", target);
      }
    } catch (...) {
      throw not_confirmed();
    }
  }
  try {
    files::unlink(source);
  } catch (...) {
    throw not_removed();
  }
  db::fault_points::reach("source removed");
  copy.close();
  return confirmed;
}

}  // namespace

// ----- Errors -----

CopyNotVerifiedError::CopyNotVerifiedError(const fs::path& partial)
    : OSError(os_error_text(EIO, "the copy did not read back as written", path_text(partial)), EIO) {}

SourceChangedError::SourceChangedError(int error_number, std::string_view text, const fs::path& path)
    : OSError(os_error_text(error_number, text, path_text(path)), error_number) {}

DestinationChangedError::DestinationChangedError(int error_number, std::string_view text, const fs::path& path)
    : OSError(os_error_text(error_number, text, path_text(path)), error_number) {}

SubstitutedError::SubstitutedError(const fs::path& target)
    : OSError(os_error_text(EAGAIN, "the file that was renamed is not the file that was checked", path_text(target)),
              EAGAIN) {}

SourceKeptError::SourceKeptError(std::string message, fs::path source, fs::path target, std::exception_ptr cause)
    : OSError(std::move(message), error_number_of(cause)),
      source_(std::move(source)),
      target_(std::move(target)),
      cause_(std::move(cause)) {}

SourceNotRemovedError::SourceNotRemovedError(const fs::path& source, const fs::path& target, std::exception_ptr cause,
                                             std::string digest)
    : SourceKeptError("verified copy confirmed at " + path_text(target) + ", but the source " + path_text(source) +
                          " was kept: " + recorded_text(cause),
                      source, target, cause),
      digest_(std::move(digest)) {}

DestinationNotConfirmedError::DestinationNotConfirmedError(const fs::path& source, const fs::path& target,
                                                           std::exception_ptr cause)
    : SourceKeptError("the source " + path_text(source) + " was kept: the copy published at " + path_text(target) +
                          " could not be confirmed: " + recorded_text(cause),
                      source, target, cause) {}

// ----- Pinned -----

Pinned::Pinned(const fs::path& path, bool movable, files::Sharing sharing) : path_(path), movable_(movable) {
  try {
    handle_ = files::hold(path, movable, sharing);
  } catch (const OSError& e) {
    // A link at the last name is refused by the open itself; say what it is rather than "too
    // many levels of links".
    if (e.error_number() == ELOOP) {
      const auto own = files::status_if_exists(path, false);
      if (own && own->is_link()) not_regular(path);
    }
    throw;
  }
  held_status_ = handle_.status();
  if (!held_status_.is_regular()) {
    handle_.close();
    not_regular(path);
  }
}

files::Status Pinned::stat() const {
  if (!held()) throw ValueError(std::string(NOT_HELD));
  return handle_.status();
}

const files::Status& Pinned::held_status() const {
  if (!held()) throw ValueError(std::string(NOT_HELD));
  return held_status_;
}

std::optional<Identity> Pinned::identity() const { return identity_of(stat()); }

std::optional<Identity> Pinned::identity_of(const files::Status& status) {
  if (status.file_id == 0) return std::nullopt;
  return Identity{status.file_id, status.size};
}

void Pinned::rename(const fs::path& target) {
#if defined(_WIN32)
  const files::Status own = stat();
  const files::Status folder = files::status(target.parent_path(), true);
  if (folder.device != own.device) throw_os_error(EXDEV, path_text(path_), path_text(target));
  files::_rename_through(handle_, path_, target);
#else
  if (!held()) throw ValueError(std::string(NOT_HELD));
  files::_no_replace(path_, target);
#endif
}

Transfer Pinned::landed(const fs::path& target) const {
  const files::Status own = stat();
  if (!destination::WINDOWS && own.file_id != 0) {
    const auto there = files::status_if_exists(target, false);
    if (!there || there->device != own.device || there->file_id != own.file_id) throw SubstitutedError(target);
  }
  return _transfer(std::nullopt, own);
}

std::string Pinned::digest(const std::function<void(uint64_t)>& on_progress) const {
  if (!held()) throw ValueError(std::string(NOT_HELD));
  return hash_through(handle_, on_progress);
}

std::string Pinned::sample() const {
  const uint64_t size = held_status().size;
  Sha256 hash;
  hash.update(SAMPLE_TAG);
  unsigned char size_bytes[8];
  for (int i = 0; i < 8; ++i) size_bytes[i] = static_cast<unsigned char>(size >> (8 * i));
  hash.update(size_bytes, sizeof size_bytes);
  std::vector<char>& buffer = chunk_buffer();
  // Reads [from, to) through the handle; a read that returns nothing ends the stretch.
  auto stretch = [&](uint64_t from, uint64_t to) {
    uint64_t at = from;
    while (at < to) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(to - at, buffer.size()));
      const size_t got = handle_.read_at(buffer.data(), want, at);
      if (got == 0) break;
      hash.update(buffer.data(), got);
      at += got;
    }
    return at - from;
  };
  const uint64_t head = stretch(0, std::min(size, SAMPLE_BYTES));
  stretch(std::max(head, size > SAMPLE_BYTES ? size - SAMPLE_BYTES : 0), size);
  return hash.hex_digest();
}

void Pinned::unlink() {
#if defined(_WIN32)
  (void)stat();  // refuses a released hold
  if (!movable_) throw ValueError("the file was held without delete access");
  files::delete_through(handle_);
  handle_.close();
#else
  const files::Status own = stat();
  const auto now = files::status_if_exists(path_, false);
  if (!now || now->device != own.device || now->file_id != own.file_id) {
    throw SourceChangedError(ENOENT, "the held name changed", path_);
  }
  files::unlink(path_);
#endif
}

void Pinned::release() { handle_.close(); }

void Pinned::close() { handle_.close(); }

bool Reference::holds_for(const Pinned& pin) const {
  if (digest) return pin.digest() == *digest;
  if (sample) return pin.sample() == *sample;
  return true;
}

// ----- Transfers -----

fs::path partial_path(const fs::path& target) {
  // The first 16 hex digits of a version-4 UUID: random, with the version digit 4 13th.
  std::string digits = random_hex(8);
  digits[12] = '4';
  return target.parent_path() / ("." + digits + std::string(PARTIAL_SUFFIX));
}

bool is_partial_name(std::string_view name) {
  const std::string_view suffix = PARTIAL_SUFFIX;
  if (name.size() != 17 + suffix.size() || name[0] != '.' || !name.ends_with(suffix)) return false;
  return std::all_of(name.begin() + 1, name.begin() + 17,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool discard_left_partial(const fs::path& target, std::string_view name) noexcept {
  if (!is_partial_name(name) || target.parent_path().empty()) return false;
  const fs::path partial = target.parent_path() / fs::path(std::string(name));
  try {
    const std::optional<files::Status> status = files::status_if_exists(partial, false);
    if (!status || !status->is_regular()) return false;
  } catch (const std::exception&) {
    return false;  // a place that cannot be read now is looked at again by the next pass
  }
  _discard(partial);
  return true;
}

void rename_no_replace(const fs::path& source, const fs::path& target, Pinned* pin) {
  if (pin) {
    pin->rename(target);
  } else {
    files::_no_replace(source, target);
  }
}

void publish(const fs::path& partial, const fs::path& target) { files::_no_replace(partial, target); }

Transfer move(const fs::path& source, const fs::path& target, Pinned* pin, const Announce& announce,
              const std::optional<std::string>& partial) {
  std::optional<Pinned> own;
  Pinned* held = pin;
  if (!held) held = &own.emplace(source, true);
  if (announce) announce(*held);
  try {
    rename_no_replace(source, target, held);
    return held->landed(target);
  } catch (const std::exception& e) {
    if (!crosses_file_system(e)) throw;
  }
  // What the copy expects of its source is read while the file is still held (only a move that
  // has to copy needs it, so a rename reads no status for it).
  const std::optional<Identity> expected = held->identity();
  // The copy reads the source by name, which Windows refuses while the file is held.
  held->release();
  own.reset();
  const Copied copied =
      _copy_verified(source, target, expected, SourceCheck::read_again, std::nullopt, CopyCache::keep, nullptr, partial);
  const files::Status status = _remove_source(source, target, copied.before, copied.digest);
  return _transfer(copied.digest, status);
}

std::optional<ReadAhead> read_ahead(const fs::path& source, const std::function<bool()>& cancelled) {
#if defined(_WIN32)
  // Without a change time a rewrite that sets its time back would pass for the bytes read ahead.
  (void)source;
  (void)cancelled;
  return std::nullopt;
#else
  struct Cancelled {};
  try {
    const files::Handle in = files::open_read(source);
    const files::Status status = in.status();
    if (!status.is_regular()) return std::nullopt;
    const int64_t changed = changed_ns(in);
    const auto between_blocks = [&](uint64_t) {
      if (cancelled && cancelled()) throw Cancelled{};
    };
    std::string digest = hash_through(in, between_blocks, status.size);
    if (changed == 0 || !same_status(in.status(), status) || changed_ns(in) != changed) return std::nullopt;
    return ReadAhead{source, status, changed, std::move(digest)};
  } catch (const Cancelled&) {
    return std::nullopt;
  } catch (const std::exception&) {
    // The copy itself reads the source again and reports what fails.
    return std::nullopt;
  }
#endif
}

std::string copy(const fs::path& source, const fs::path& target, SourceCheck check,
                 const std::optional<std::string>& recorded, CopyCache cache, const ReadAhead* ahead,
                 const std::optional<std::string>& partial, const std::optional<Identity>& expected) {
  return _copy_verified(source, target, expected, check, recorded, cache, ahead, partial).digest;
}

}  // namespace corvane::file_transfer
