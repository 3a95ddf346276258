#pragma once
// Volume facts made up by a test: mounted volumes with their storage facts, existing paths, and
// the per-system identity answers, so Windows and macOS rules run here and nothing depends on
// the machine's own disks. Paths are absolute texts of the chosen system, already resolved.

#include <cerrno>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "domain/volumes/native_paths.hpp"
#include "platform/volume_facts.hpp"
#include "util/error.hpp"

namespace corvane::test {

class FakeVolumeFacts : public platform::VolumeFacts {
 public:
  explicit FakeVolumeFacts(platform::System system) : system_(system) {}

  // A volume mounted at `root`; its device number is its place in the list unless given.
  platform::StorageFacts& mount(const std::string& root, const std::string& device, const std::string& type,
                                uint64_t device_number = 0) {
    platform::StorageFacts f;
    f.valid = f.ready = true;
    f.root_path = root;
    f.device = device;
    f.file_system_type = type;
    f.display_name = root;
    f.device_number = device_number ? device_number : mounts_.size() + 1;
    f.bytes_total = 1000;
    f.bytes_available = 400;
    mounts_.push_back(f);
    exists_.insert(root);
    return mounts_.back();
  }
  void unmount(const std::string& root) {
    std::erase_if(mounts_, [&](const auto& m) { return m.root_path == root; });
  }
  // Makes a path exist, with its folders.
  void add(const std::string& path) {
    std::string p = path;
    while (exists_.insert(p).second) {
      const std::string up = native_paths::parent(p, system_);
      if (up == p) break;
      p = up;
    }
  }
  // A path whose status cannot be read for lack of permission.
  void deny(const std::string& path) { denied_.insert(path); }

  std::map<std::string, std::string> uuids;  // device text → UUID name
  std::map<std::string, platform::WindowsVolume> windows_volumes;
  std::map<std::string, platform::DriveKind> drive_kinds;
  std::map<std::string, std::string> universal_names;
  std::map<std::string, platform::MacVolume> mac_resources;
  std::map<std::string, platform::MacVolume> mac_diskutil;
  int diskutil_calls = 0;

  platform::System system() const override { return system_; }
  std::string resolve(const std::string& path) override {
    return native_paths::without_trailing_separators(path, system_);
  }
  platform::FileStatus status(const std::string& path) override {
    const std::string p = resolve(path);
    if (denied_.count(p)) throw_os_error(EACCES, p);
    if (!exists_.count(p)) throw_os_error(ENOENT, p);
    const auto* m = holding(p);
    return platform::FileStatus{m ? m->device_number : 0, true};
  }
  bool exists(const std::string& path) override { return exists_.count(resolve(path)) > 0; }
  platform::StorageFacts storage(const std::string& path, std::optional<uint64_t>) override {
    const auto* m = holding(resolve(path));
    return m ? *m : platform::StorageFacts{};
  }
  std::optional<std::string> disk_uuid(const std::string& device) override {
    const auto it = uuids.find(device);
    return it == uuids.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<platform::WindowsVolume> windows_volume(const std::string& drive_root) override {
    const auto it = windows_volumes.find(drive_root);
    return it == windows_volumes.end() ? std::nullopt : std::optional(it->second);
  }
  platform::DriveKind drive_kind(const std::string& drive_root) override {
    const auto it = drive_kinds.find(drive_root);
    return it == drive_kinds.end() ? platform::DriveKind::Local : it->second;
  }
  std::optional<std::string> universal_name(const std::string& path) override {
    const auto it = universal_names.find(path);
    return it == universal_names.end() ? std::nullopt : std::optional(it->second);
  }
  platform::MacVolume mac_resource_facts(const std::string& root) override {
    const auto it = mac_resources.find(root);
    return it == mac_resources.end() ? platform::MacVolume{} : it->second;
  }
  std::optional<platform::MacVolume> mac_diskutil_facts(const std::string& root) override {
    ++diskutil_calls;
    const auto it = mac_diskutil.find(root);
    return it == mac_diskutil.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  const platform::StorageFacts* holding(const std::string& path) const {
    const platform::StorageFacts* best = nullptr;
    for (const auto& m : mounts_) {
      if (native_paths::within(path, m.root_path, system_) &&
          (!best || m.root_path.size() >= best->root_path.size())) {
        best = &m;
      }
    }
    return best;
  }

  platform::System system_;
  std::deque<platform::StorageFacts> mounts_;  // references stay valid as mounts are added
  std::set<std::string> exists_;
  std::set<std::string> denied_;
};

}  // namespace corvane::test
