#pragma once
// The Linux mount table as /proc/self/mountinfo lists it, read once per snapshot, and the lookup
// of the mount that holds a path: by device number first (a hash lookup), by the longest mount
// point that contains the path when a device is mounted more than once or not listed at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::platform {

// One line of the mount table; texts are unescaped ("\040" is a blank).
struct MountEntry {
  uint64_t device = 0;      // the kernel's encoding of major:minor, as stat reports it
  std::string root;         // the folder of the file system mounted here ("/" for all of it)
  std::string mount_point;  // absolute
  std::string file_system_type;
  std::string source;         // the device text ("/dev/sda1", "//nas/share", "host:/export")
  std::string super_options;  // "rw,subvol=/@"
  bool operator==(const MountEntry&) const = default;
};

// The device number Linux's stat reports for major:minor.
uint64_t linux_device_number(uint64_t major, uint64_t minor);

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The btrfs "subvol=" option of a mount, else the mounted folder when it is not the whole file
// system; empty when the mount has neither.
std::string mount_subvolume(const MountEntry& entry);

class MountTable {
 public:
  MountTable() = default;
  explicit MountTable(std::vector<MountEntry> entries);
  const std::vector<MountEntry>& entries() const { return entries_; }
  // Index of the mount that holds `path` (absolute, links resolved). Among mounts whose mount
  // point contains the path, one listed with `device` wins; of equals the longest mount point,
  // then the one mounted last (it hides the others).
  std::optional<size_t> find(std::string_view path, std::optional<uint64_t> device) const;

 private:
  std::optional<size_t> longest(std::string_view path, const std::vector<size_t>& candidates) const;
  std::vector<MountEntry> entries_;
  std::vector<size_t> all_;
  std::unordered_map<uint64_t, std::vector<size_t>> by_device_;
};

// Whether the absolute POSIX path `path` is `folder` or lies below it.
bool posix_path_within(std::string_view path, std::string_view folder);

}  // namespace corvane::platform
