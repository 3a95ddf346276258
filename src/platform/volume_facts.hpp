#pragma once
// What the operating system tells about mounted storage: which volume holds a path, its mount
// root, device text, subvolume, file-system type and sizes, plus the few identity facts one
// system offers (a Linux disk UUID, a Windows volume serial and share name, a macOS volume UUID).
// Nothing here decides an identity: the domain builds identities from these facts, so every
// system's rules can be tested here with a fake `VolumeFacts`.
//
// One `VolumeFacts` object is one snapshot for one scan or operation: the mount table is read
// when it is made, and each volume's facts are worked out once per device number and kept, never
// re-read per file. An object is used by one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::platform {

enum class System { Linux, MacOS, Windows, Other };

// The system this program was built for.
System current_system();
// The name a system goes by in identity digests: "linux", "darwin", "win32"; "unix" for others.
std::string system_name(System system);

// Status of an existing file or folder, links followed.
struct FileStatus {
  uint64_t device = 0;
  bool is_directory = false;
  bool operator==(const FileStatus&) const = default;
};

// The mount an existing path is reached through, links followed: its device and, where the
// system tells it (Linux 5.8 and later), the mount's id, which tells apart two mounts of one
// device (a bind mount, one disk mounted twice) and is never shared by two mounts at once.
struct MountKey {
  uint64_t device = 0;
  std::optional<uint64_t> mount_id;
  bool operator==(const MountKey&) const = default;
};

// The storage information of one mounted volume. Paths are native text (backslashes on
// Windows); `root_path` is absolute with links resolved. Sizes are as the system reports them,
// negative when unknown.
struct StorageFacts {
  bool valid = false;  // a mounted volume was found for the path
  bool ready = false;  // and it answered
  std::string root_path;
  std::string device;     // bytes as the system gives them
  std::string subvolume;  // empty when the storage has none
  std::string file_system_type;
  std::string name;          // the volume label, often empty
  std::string display_name;  // the label, else the root path
  uint64_t device_number = 0;
  int64_t bytes_total = -1;
  int64_t bytes_available = -1;
  bool operator==(const StorageFacts&) const = default;
};

// A Windows volume as the serial call reports it for a drive root.
struct WindowsVolume {
  uint32_t serial = 0;
  std::string name;
  bool operator==(const WindowsVolume&) const = default;
};
// How Windows classifies a drive root; `Unknown` when the call cannot be made.
enum class DriveKind { Unknown, Local, Remote };

// Volume facts macOS gives for a mount root; each is absent when not found.
struct MacVolume {
  std::optional<std::string> uuid;
  std::optional<bool> case_sensitive;
  std::optional<std::string> personality;
  bool operator==(const MacVolume&) const = default;
};
class VolumeFacts {
 public:
  virtual ~VolumeFacts() = default;
  virtual System system() const = 0;
  // Absolute path with links resolved where they exist (a missing tail stays as written).
  virtual std::string resolve(const std::string& path) = 0;
  // Status of an existing path; failures raise the OSError kinds with the path.
  virtual FileStatus status(const std::string& path) = 0;
  // Whether the path exists (links followed); never raises.
  virtual bool exists(const std::string& path) = 0;
  // The mount of an existing path; failures raise as `status` does. Without a mount id from the
  // system it is `status`'s device alone.
  virtual MountKey mount_key(const std::string& path);
  // The storage holding an existing, resolved path. A caller that already holds the path's
  // device number passes it, so no file-system call is needed for an already seen volume. A
  // path that cannot be examined gives invalid facts.
  virtual StorageFacts storage(const std::string& path, std::optional<uint64_t> device = std::nullopt) = 0;

  // Linux: the UUID name of the disk whose link resolves to the same device file as `device`.
  virtual std::optional<std::string> disk_uuid(const std::string& device);
  // Windows: serial and name of a drive root ("E:\"), absent when the call fails.
  virtual std::optional<WindowsVolume> windows_volume(const std::string& drive_root);
  virtual DriveKind drive_kind(const std::string& drive_root);
  // Windows: the universal (UNC) name of a path on a mapped drive, absent when the call fails.
  virtual std::optional<std::string> universal_name(const std::string& path);
  // macOS: the resource properties of a mount root, and the disk utility's property list about
  // it (absent when the program fails, times out, says too much or nothing parseable).
  virtual MacVolume mac_resource_facts(const std::string& mount_root);
  virtual std::optional<MacVolume> mac_diskutil_facts(const std::string& mount_root);
};

// A fresh snapshot of this system's volume facts.
std::unique_ptr<VolumeFacts> read_volume_facts();

// Where the Linux facts are read from; tests point them at files of their own.
struct LinuxFactSources {
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  std::filesystem::path disk_folder = "/dev/disk";  // holds "by-uuid" and "by-label"
};
#if defined(__linux__)
std::unique_ptr<VolumeFacts> linux_volume_facts(const LinuxFactSources& sources = {});
#endif

}  // namespace corvane::platform
