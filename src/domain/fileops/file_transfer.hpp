#pragma once
// The one engine through which every catalogued file is moved or copied.
//
// `move` renames without replacing when source and target share a file system; across file
// systems it writes a private partial copy, flushes it, reads it back, publishes it under the
// final name by a rename that refuses an existing file, and removes the source only while the
// published copy is held and still holds the verified bytes and the source is still the file
// that was copied. `copy` does the same without touching the source. Nothing here overwrites a
// file, and nothing here removes a file under its final name.
//
// What each outcome leaves, for callers that judge a failed move:
// - target exists (FileExistsError), a destination refusal, a failure of `Pinned` or of the
//   announce step: nothing changed;
// - any failure while copying: the source untouched, the partial removed, the final name
//   untouched unless publishing itself succeeded;
// - SourceNotRemovedError: a confirmed copy under the final name and the source, both with the
//   same bytes: report both, never "nothing done";
// - DestinationNotConfirmedError: the source kept; the final name left alone;
// - SubstitutedError: the file that was put under the held name sits at the target.
//
// A `Pinned` and every hold belong to the thread running the transfer. Points reached through
// db::fault_points for tests: "partial created", "partial flushed", "copy published",
// "copy confirmed", "source removed" (and "link made" in the rename's link fallback).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "util/error.hpp"

namespace corvane::file_transfer {

namespace fs = std::filesystem;

inline constexpr size_t CHUNK_BYTES = 1048576;
inline constexpr uint64_t SAMPLE_BYTES = 1048576;
inline constexpr std::string_view SAMPLE_TAG = "corvane-sample-1:";
inline constexpr std::string_view PARTIAL_SUFFIX = ".corvane-part";
inline constexpr std::string_view NO_FILE_ID = "the file system reports no file id for this file";
inline constexpr std::string_view NOT_HELD = "the file is no longer held";

// (file id, size) of one file.
struct Identity {
  uint64_t file_id = 0;
  uint64_t size = 0;
  bool operator==(const Identity&) const = default;
};

// What a move did.
struct Transfer {
  // SHA-256 of the verified copy when the move copied across file systems; absent for a rename.
  std::optional<std::string> digest;
  // The file now at the target, read while it was held; absent without a file id.
  std::optional<Identity> identity;
  // Why there is no identity (NO_FILE_ID).
  std::optional<std::string> unproven;
  bool operator==(const Transfer&) const = default;
};

class Pinned;

// The bytes of a file as they were when a run moved it: its full SHA-256, or else its sample.
struct Reference {
  std::optional<std::string> digest;
  std::optional<std::string> sample;
  bool is_set() const { return digest.has_value() || sample.has_value(); }
  // Whether the held file has these bytes (by digest, else by sample; true when neither is set).
  bool holds_for(const Pinned& pin) const;
  bool operator==(const Reference&) const = default;
};

// A source file held open as the one file a transfer is about; closed when it goes out of scope.
// Elsewhere than Windows it is opened read-only without following a link and without blocking,
// and no lock is taken: the descriptor keeps the file, so what is read through it belongs to it.
// On Windows only reading is shared (and DELETE access taken when movable), so nobody else can
// write, rename or delete it while held.
class Pinned {
 public:
  // Holds `path`; a system error when it cannot be held, OSError EINVAL "not a regular file" for
  // anything but a regular file (a link, a folder, a FIFO: never followed, never waited on).
  // `sharing` as for platform::files::hold.
  explicit Pinned(const fs::path& path, bool movable = true,
                  platform::files::Sharing sharing = platform::files::Sharing::read);
  static Pinned take(const fs::path& path, bool movable = true) { return Pinned(path, movable); }
  Pinned(Pinned&&) noexcept = default;
  Pinned& operator=(Pinned&&) noexcept = default;
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  // The name the file was held by.
  const fs::path& path() const { return path_; }
  bool held() const { return handle_.is_open(); }
  // Whether the hold allows the file to be renamed and deleted through it (Windows).
  bool movable() const { return movable_; }
  const platform::files::Handle& handle() const { return handle_; }

  // The held file's own status; ValueError NOT_HELD after release.
  platform::files::Status stat() const;
  // The status read when the file was held (what proved it a regular file), kept: the steps that
  // follow the hold at once (an intent, a sample, a check of identity) need no second read of it.
  // ValueError NOT_HELD after release.
  const platform::files::Status& held_status() const;
  // (file id, size), absent when the file system reports file id 0.
  std::optional<Identity> identity() const;
  // The identity a status of the held file gives, for a caller that needs both from one look.
  static std::optional<Identity> identity_of(const platform::files::Status& status);
  // Renames the held file without replacing (by its held name; on Windows through the handle).
  void rename(const fs::path& target);
  // After a rename: the transfer, once it is proven that the held file is what now sits at
  // `target` (SubstitutedError otherwise).
  Transfer landed(const fs::path& target) const;
  // SHA-256 of the held file read through its handle from the start; `on_progress` hears 0, then
  // the bytes read so far after every chunk.
  std::string digest(const std::function<void(uint64_t)>& on_progress = {}) const;
  // SHA-256 of the tag, the size (8 bytes little-endian) and the first and last 1 MiB; the size is
  // the one read when the file was held.
  std::string sample() const;
  // Removes the held file's name, once it is proven the name still leads to it.
  void unlink();
  // Closes the file (a step that must read it by name); `close` does the same and may repeat.
  void release();
  void close();

 private:
  fs::path path_;
  bool movable_ = true;
  platform::files::Handle handle_;
  platform::files::Status held_status_;
};

// Called with the held file before anything is renamed or copied; what it raises ends the move.
using Announce = std::function<void(Pinned&)>;

// Moves `source` to `target`, never replacing a file (see the outcomes above). `pin`, when given,
// is the caller's hold on the source; it is released when the move has to copy. `partial`, when
// given, is the file name a copy is written under beside the target (a journaled move records it
// before the copy, so whatever a cut copy leaves can be found); else a fresh one is chosen.
Transfer move(const fs::path& source, const fs::path& target, Pinned* pin = nullptr, const Announce& announce = {},
              const std::optional<std::string>& partial = std::nullopt);
// How a copy proves that the source still holds the bytes it copied.
enum class SourceCheck {
  // The source read again by name and its SHA-256 compared.
  read_again,
  // One read of the source: the open source's status (device, file id, size, modification time
  // and, where the system keeps one, its change time) must be the same from before the copy until
  // the copy has been read back, and its name must still lead to it. A `recorded` SHA-256 that
  // differs from the bytes read falls back to reading the source again.
  status,
};
// Whether a verified copy's bytes stay in the system's file cache.
enum class CopyCache {
  keep,
  // Dropped once the copy has been flushed and read back: a copy that nobody reads soon would push
  // other files out, and the next copy's writes reuse the memory it held instead of fresh pages,
  // which a virtual machine may have to fetch from its host one by one.
  release,
};
// The SHA-256 of a source read before its copy, with the source's status and change time as they
// were while it was read.
struct ReadAhead {
  fs::path source;
  platform::files::Status status;
  int64_t changed_ns = 0;
  std::string digest;
};
// Reads and hashes `source` for a later copy with `SourceCheck::status`, so that one file can be
// hashed while another is flushed and read back. Nothing when the source cannot be read, changes
// while it is read, where the system keeps no change time, or once `cancelled` (asked between
// blocks) says so. Reads only.
std::optional<ReadAhead> read_ahead(const fs::path& source, const std::function<bool()>& cancelled = {});
// A verified copy of `source` at `target`; returns its SHA-256. The source is never touched.
// `ahead`, with `SourceCheck::status`: when the open source still shows the status and change time
// it had while it was read ahead, its bytes are not hashed again; the copy is still read back and
// compared with that digest. Otherwise it is ignored.
// `partial`, when given, is the name the copy is written under beside the target (an announced
// copy records it first); `expected`, when given, is the source's identity as announced, and a
// source that is no longer that file is refused before anything is written.
std::string copy(const fs::path& source, const fs::path& target, SourceCheck check = SourceCheck::read_again,
                 const std::optional<std::string>& recorded = std::nullopt, CopyCache cache = CopyCache::keep,
                 const ReadAhead* ahead = nullptr, const std::optional<std::string>& partial = std::nullopt,
                 const std::optional<Identity>& expected = std::nullopt);
// The private name a copy is written under beside `target`: "." and 16 hex digits of a fresh
// version-4 UUID and ".corvane-part" (30 characters).
fs::path partial_path(const fs::path& target);
// Whether `name` has the form partial_path gives: nothing else is ever removed as a partial copy.
bool is_partial_name(std::string_view name);
// Removes the partial copy a cut copy to `target` may have left under `name` (a regular file of
// the partial form beside the target, nothing else); true when one was removed. Never raises.
bool discard_left_partial(const fs::path& target, std::string_view name) noexcept;

// A rename within one file system refusing an existing target; with `pin`, the held file moves.
void rename_no_replace(const fs::path& source, const fs::path& target, Pinned* pin = nullptr);
// Gives a verified partial copy its final name; an existing final name fails.
void publish(const fs::path& partial, const fs::path& target);
using platform::files::crosses_file_system;
using platform::files::NoReplaceUnsupportedError;

// ----- Errors -----

// The partial copy did not read back as the bytes read from the source (EIO).
class CopyNotVerifiedError : public OSError {
 public:
  explicit CopyNotVerifiedError(const fs::path& partial);
  std::string kind() const override { return "CopyNotVerifiedError"; }
};

// The source differs from the file, or the bytes, that were checked or copied (EAGAIN; ENOENT
// for a held name that changed).
class SourceChangedError : public OSError {
 public:
  SourceChangedError(int error_number, std::string_view text, const fs::path& path);
  std::string kind() const override { return "SourceChangedError"; }
};

// The final name no longer holds the verified copy (the cause inside DestinationNotConfirmedError).
class DestinationChangedError : public OSError {
 public:
  DestinationChangedError(int error_number, std::string_view text, const fs::path& path);
  std::string kind() const override { return "DestinationChangedError"; }
};

// On macOS and Linux: the file a rename moved is not the held file (EAGAIN).
class SubstitutedError : public OSError {
 public:
  explicit SubstitutedError(const fs::path& target);
  std::string kind() const override { return "SubstitutedError"; }
};

// A copy was published and the source was not removed; carries the underlying error.
class SourceKeptError : public OSError {
 public:
  SourceKeptError(std::string message, fs::path source, fs::path target, std::exception_ptr cause);
  std::string kind() const override { return "SourceKeptError"; }
  const fs::path& source() const { return source_; }
  const fs::path& target() const { return target_; }
  std::exception_ptr cause() const { return cause_; }

 private:
  fs::path source_;
  fs::path target_;
  std::exception_ptr cause_;
};

// The copy stands confirmed under its final name while the source still exists.
class SourceNotRemovedError : public SourceKeptError {
 public:
  SourceNotRemovedError(const fs::path& source, const fs::path& target, std::exception_ptr cause, std::string digest);
  std::string kind() const override { return "SourceNotRemovedError"; }
  const std::string& digest() const { return digest_; }

 private:
  std::string digest_;
};

// The published copy is gone, replaced, changed or unreadable; the source was kept and whatever
// sits under the final name was left alone.
class DestinationNotConfirmedError : public SourceKeptError {
 public:
  DestinationNotConfirmedError(const fs::path& source, const fs::path& target, std::exception_ptr cause);
  std::string kind() const override { return "DestinationNotConfirmedError"; }
};

}  // namespace corvane::file_transfer
