// The parts of the file-system interface every system shares: handle ownership, the seam and
// named points, the Windows rename block (built and tested here, used by the Windows file) and
// the recognition of a file-system boundary.
#include "platform/file_system.hpp"

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include "util/log.hpp"

namespace corvane::platform::files {
namespace {

// Lets seam() skip the mutex while no seam is installed.
std::atomic<bool> seam_active{false};
std::mutex seam_mutex;
std::shared_ptr<const Seam> current_seam;

std::atomic<bool> point_active{false};
std::mutex point_mutex;
std::shared_ptr<const std::function<void(std::string_view)>> point_hook;

// Hands out shared ownership, so a caller can finish with its seam after clear_seam has dropped
// it, and the hook runs without the mutex held.
std::shared_ptr<const Seam> seam() {
  if (!seam_active.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(seam_mutex);
  return current_seam;
}

const log::Logger& logger() {
  static const log::Logger instance("corvane.platform.file_system");
  return instance;
}

bool link_refused(int err) {
  return err == EPERM || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK;
}

// Writes the lowest byte first whatever the host's byte order; out must already reach at + 4.
void put_u32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

Handle::Handle(Handle&& other) noexcept : native_(other.native_), path_(std::move(other.path_)) {
  // Ownership has moved; without this both destructors would close the same native handle.
  other.native_ = INVALID;
}

Handle& Handle::operator=(Handle&& other) noexcept {
  // On self-assignment close() would give up the very handle being kept.
  if (this != &other) {
    close();
    native_ = other.native_;
    path_ = std::move(other.path_);
    other.native_ = INVALID;
  }
  return *this;
}

Handle::~Handle() { close(); }

NoReplaceUnsupportedError::NoReplaceUnsupportedError(int error_number, std::string_view target)
    : OSError(os_error_text(error_number, NO_REPLACE_UNSUPPORTED, target), error_number) {}

bool crosses_file_system(const std::exception& error) {
  const auto* os = dynamic_cast<const OSError*>(&error);
  return os && (os->error_number() == EXDEV || os->windows_code() == 17);
}

// Rethrows to get at the stored object. An empty pointer, or something not derived from
// std::exception, counts as no crossing.
bool crosses_file_system(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return crosses_file_system(e);
  } catch (...) {
    return false;
  }
}

// With 8-byte pointers the flags are at 0, the folder handle at 8, the length at 16 and the name
// at 20; with 4-byte pointers the name starts at 12.
size_t rename_info_name_offset(size_t pointer_size) {
  // A 32-bit flags word, the root folder handle aligned to its own size, the 32-bit name length.
  return 2 * pointer_size + 4;
}

std::vector<unsigned char> rename_info_buffer(std::u16string_view target, size_t pointer_size) {
  const size_t name_bytes = target.size() * 2;
  const size_t offset = rename_info_name_offset(pointer_size);
  // Zero filling supplies the null folder handle, the padding and the final NUL. Four characters
  // with 8-byte pointers take 20 + 8 + 2 = 30 bytes.
  std::vector<unsigned char> out(offset + name_bytes + 2, 0);
  put_u32(out, 0, 0);                                               // never replace
  put_u32(out, 2 * pointer_size, static_cast<uint32_t>(name_bytes));  // without the terminator
  for (size_t i = 0; i < target.size(); ++i) {
    out[offset + 2 * i] = static_cast<unsigned char>(target[i] & 0xFF);
    out[offset + 2 * i + 1] = static_cast<unsigned char>(target[i] >> 8);
  }
  return out;
}

std::wstring without_long_path_prefix(std::wstring_view path) {
  constexpr std::wstring_view UNC = L"\\\\?\\UNC\\";
  constexpr std::wstring_view LONG = L"\\\\?\\";
  // The longer prefix is tested first because it also begins with the shorter one; otherwise
  // \\?\UNC\srv\x would become UNC\srv\x instead of \\srv\x.
  if (path.substr(0, UNC.size()) == UNC) return L"\\\\" + std::wstring(path.substr(UNC.size()));
  if (path.substr(0, LONG.size()) == LONG) return std::wstring(path.substr(LONG.size()));
  return std::wstring(path);
}

void _link_then_unlink(const fs::path& source, const fs::path& target) {
  try {
    link(source, target);
  } catch (const OSError& e) {
    // Only errors that mean hard links are not to be had here are translated; others, such as
    // EEXIST for a taken target, pass through unchanged.
    if (link_refused(e.error_number())) {
      throw NoReplaceUnsupportedError(e.error_number(), target.string());
    }
    throw;
  }
  reach("link made");
  try {
    unlink(source);
  } catch (...) {
    // Kept so that the caller gets the failed removal, not an error from the clean-up.
    const std::exception_ptr failure = std::current_exception();
    bool one_file = false;
    try {
      const Status now_target = status(target, true);
      const Status now_source = status(source, true);
      // The target is taken back only after both names were read and matched. If the source is
      // gone, its status raises and the target stays, as it may be the last name of the file.
      one_file = now_target.device == now_source.device && now_target.file_id == now_source.file_id;
    } catch (...) {
      one_file = false;
    }
    if (one_file) {
      try {
        unlink(target);
      } catch (const std::exception& e) {
        logger().warning("could not take back the new name " + target.string() + ": " + recorded_text(e));
      }
    }
    std::rethrow_exception(failure);
  }
}

void install_seam(Seam s) {
  std::lock_guard lock(seam_mutex);
  current_seam = std::make_shared<const Seam>(std::move(s));
  // Set after the seam is stored, so a reader that sees the flag finds a seam unless it has been
  // cleared meanwhile.
  seam_active.store(true, std::memory_order_release);
}

void clear_seam() {
  std::lock_guard lock(seam_mutex);
  current_seam.reset();
  seam_active.store(false, std::memory_order_release);
}

void reach(std::string_view point) {
  if (!point_active.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void(std::string_view)>> hook;
  {
    std::lock_guard lock(point_mutex);
    hook = point_hook;
  }
  // Called outside the lock on a copy, so the hook may block, raise or install another hook
  // without a deadlock.
  if (hook && *hook) (*hook)(point);
}

bool points_installed() { return point_active.load(std::memory_order_acquire); }

void install_point_hook(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(point_mutex);
  // An empty function uninstalls the hook. The flag is taken before the move, which leaves hook
  // unspecified.
  const bool active = static_cast<bool>(hook);
  point_hook = active ? std::make_shared<const std::function<void(std::string_view)>>(std::move(hook)) : nullptr;
  point_active.store(active, std::memory_order_release);
}

namespace detail {

int seam_error(Call call, const fs::path& path) {
  const auto s = seam();
  if (!s || !s->before) return 0;
  return s->before(call, path);
}

void seam_status(Status& status) {
  const auto s = seam();
  if (s && s->no_file_ids) status.file_id = 0;
}

bool seam_installed() { return seam_active.load(std::memory_order_acquire); }

// Answers keep the order of names. A name that fails stores its exception in its own slot and the
// loop goes on, so one missing file does not hide the others.
std::vector<NameStatus> statuses_by_path(const fs::path& folder, const std::vector<fs::path::string_type>& names) {
  std::vector<NameStatus> out(names.size());
  for (size_t at = 0; at < names.size(); ++at) {
    try {
      out[at].status = status(folder / names[at], true);
    } catch (const std::exception&) {
      out[at].error = std::current_exception();
    }
  }
  return out;
}

}  // namespace detail

}  // namespace corvane::platform::files
