// Linux volume facts: the mount table from mountinfo, sizes from statfs, disk UUIDs and labels
// from the links of /dev/disk.
#if defined(__linux__)

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <system_error>

#include "platform/fs.hpp"
#include "platform/mount_table.hpp"
#include "platform/volume_facts.hpp"
#include "util/error.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// Names in /dev/disk escape awkward bytes as "\xHH".
std::string unescape_link_name(const std::string& name) {
  // Only a complete escape is decoded: in `My\x20Disk` hex 20 is 32, a space, which gives `My
  // Disk`. The `i += 3` skips the rest of the escape and the loop's own step the last digit; an
  // incomplete or non-hex sequence is copied as it stands.
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// Reads the mount table once, in the constructor, and works out the facts of a mount the first
// time `storage` meets it. `cache_` runs parallel to the table's entries, and `uuids_` keeps
// misses as well as hits.
class LinuxVolumeFacts final : public VolumeFacts {
 public:
  explicit LinuxVolumeFacts(const LinuxFactSources& sources) : disk_folder_(sources.disk_folder) {
    // An unreadable mount table leaves every path without storage, which callers refuse as
    // unidentifiable rather than guess.
    try {
      table_ = MountTable(parse_mountinfo(read_file(sources.mountinfo)));
    } catch (const std::exception&) {
      table_ = MountTable();
    }
    // One empty slot per entry, so the index that `table_.find` gives also addresses the cache.
    cache_.resize(table_.entries().size());
  }

  System system() const override { return System::Linux; }

  std::string resolve(const std::string& path) override { return resolved(fs::path(path)).string(); }

  FileStatus status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw_os_error(errno, path);
    return FileStatus{static_cast<uint64_t>(st.st_dev), S_ISDIR(st.st_mode)};
  }

  MountKey mount_key(const std::string& path) override {
    struct statx st {};
    // Only ENOSYS falls back to the device alone; other failures raise. A kernel that has statx
    // but no mount ids succeeds and leaves the bit out of `stx_mask`, so the key then carries no
    // id.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &st) != 0) {
      if (errno != ENOSYS) throw_os_error(errno, path);
      return VolumeFacts::mount_key(path);  // a kernel without statx
    }
    MountKey key{makedev(st.stx_dev_major, st.stx_dev_minor), std::nullopt};
    if (st.stx_mask & STATX_MNT_ID) key.mount_id = st.stx_mnt_id;
    return key;
  }

  bool exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  StorageFacts storage(const std::string& path, std::optional<uint64_t> device) override {
    if (!device) {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) return {};
      device = static_cast<uint64_t>(st.st_dev);
    }
    const auto index = table_.find(path, device);
    if (!index) return {};
    auto& cached = cache_[*index];
    // Runs at most once per mount, so the sizes stay as first read, and a failed size query is
    // kept too.
    if (!cached) cached = describe(table_.entries()[*index]);
    return *cached;
  }

  std::optional<std::string> disk_uuid(const std::string& device) override {
    const auto known = uuids_.find(device);
    if (known != uuids_.end()) return known->second;
    std::optional<std::string> found;
    try {
      found = link_naming(disk_folder_ / "by-uuid", device);
    } catch (const std::exception&) {
      found = std::nullopt;
    }
    // A miss is stored too, so the folder is not searched again for the same device.
    uuids_[device] = found;
    return found;
  }

 private:
  StorageFacts describe(const MountEntry& entry) {
    StorageFacts f;
    f.valid = true;
    f.root_path = entry.mount_point;
    f.device = entry.source;
    f.subvolume = mount_subvolume(entry);
    f.file_system_type = entry.file_system_type;
    f.device_number = entry.device;
    struct statfs sf {};
    // On failure the facts stay valid but not ready, with both sizes at -1. A size is a block
    // count times the unit, so 1000 blocks of 4096 bytes give 4096000; f_bsize stands in when
    // f_frsize is zero.
    if (::statfs(entry.mount_point.c_str(), &sf) == 0) {
      f.ready = true;
      const auto unit = static_cast<int64_t>(sf.f_frsize ? sf.f_frsize : sf.f_bsize);
      f.bytes_total = static_cast<int64_t>(sf.f_blocks) * unit;
      f.bytes_available = static_cast<int64_t>(sf.f_bavail) * unit;
    }
    if (entry.source.rfind("/dev/", 0) == 0) {
      // Listing the folder throws when it is missing or unreadable. The label is optional, so the
      // name then stays empty and the mount root becomes the display name.
      try {
        if (auto label = link_naming(disk_folder_ / "by-label", entry.source)) f.name = unescape_link_name(*label);
      } catch (const std::exception&) {
        f.name.clear();
      }
    }
    f.display_name = f.name.empty() ? f.root_path : f.name;
    return f;
  }

  // The name of the first link in `folder` (by name) that resolves to the same file as `device`.
  static std::optional<std::string> link_naming(const fs::path& folder, const std::string& device) {
    if (device.rfind("/dev/", 0) != 0) return std::nullopt;
    // Both sides are resolved, because `device` may itself be a link and the two texts need not
    // match before that.
    const fs::path target = resolved(device);
    std::vector<fs::path> links;
    for (const auto& item : fs::directory_iterator(folder)) links.push_back(item.path());
    // Directory order is not fixed, so sorting keeps the choice the same when several links lead
    // to one device.
    std::sort(links.begin(), links.end());
    for (const auto& link : links) {
      if (resolved(link) == target) return link.filename().string();
    }
    return std::nullopt;
  }

  MountTable table_;
  fs::path disk_folder_;
  std::vector<std::optional<StorageFacts>> cache_;
  std::map<std::string, std::optional<std::string>> uuids_;
};

}  // namespace

std::unique_ptr<VolumeFacts> linux_volume_facts(const LinuxFactSources& sources) {
  return std::make_unique<LinuxVolumeFacts>(sources);
}

}  // namespace corvane::platform

#endif
