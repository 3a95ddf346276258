/*
 * Turns the facts of a mounted volume into an identity text and a description. `describe` is the
 * core: it resolves the path, finds its mount, picks an identity from what the system offers and
 * falls back to a digest of the mount. The path queries share one walk to the nearest existing
 * ancestor and one mount lookup, `mounted_root_of`. `check_relocation` runs `describe` again on a
 * recorded mount to tell a moved volume from a clone. All facts come through the `VolumeFacts`
 * passed in, and a mount that fails the checks raises StorageIdentityError.
 */
#include "domain/volumes/storage_identity.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstdio>

#include "domain/volumes/native_paths.hpp"
#include "util/text.hpp"

namespace corvane::storage_identity {
namespace {

std::string tr(const char* text) { return QCoreApplication::translate("StorageIdentity", text).toStdString(); }

constexpr std::array CASE_INSENSITIVE_TYPES{"ntfs", "vfat", "exfat", "msdos", "fuseblk", "ntfs-3g"};
constexpr std::array SHARE_TYPES{"nfs", "cifs", "nfs4", "smb3", "smbfs"};
constexpr std::array MAC_NETWORK_TYPES{"nfs", "nfs4", "smbfs"};

template <size_t N>
bool one_of(const std::string& value, const std::array<const char*, N>& set) {
  return std::any_of(set.begin(), set.end(), [&](const char* v) { return value == v; });
}

// The length must match exactly. Only the serial form passes `upper_allowed`; digests must be
// lower case.
bool is_hex(const std::string& text, size_t n, bool upper_allowed) {
  return text.size() == n && std::all_of(text.begin(), text.end(), [&](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upper_allowed && c >= 'A' && c <= 'F');
         });
}

bool uuid_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Gives a Windows share the "//host/share" spelling that `share_namespace` looks for when it
// removes a user.
std::string with_forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The share a Windows root lies on ("//host/share"), or absent. A mapped drive that cannot name
// its share cannot be identified safely.
std::optional<std::string> windows_share(const std::string& root, VolumeFacts& facts) {
  const std::string drive = native_paths::drive(root, System::Windows);
  // A drive letter part such as "E:" has two characters, so anything longer is already a
  // "\\host\share" text and needs no lookup.
  if (drive.size() > 2) return with_forward_slashes(drive);
  if (drive.empty()) return std::nullopt;
  // A local drive is no share; returning nothing lets `describe` keep the serial or GUID identity.
  if (facts.drive_kind(drive + "\\") != platform::DriveKind::Remote) return std::nullopt;
  const auto universal = facts.universal_name(root);
  if (!universal) throw StorageIdentityError();
  const std::string share = native_paths::drive(*universal, System::Windows);
  // The universal name must itself lead to a share. One that yields only a drive letter, or no
  // drive at all, is refused rather than hashed.
  if (share.size() <= 2) throw StorageIdentityError();
  return with_forward_slashes(share);
}

// The mount root as the Windows serial call wants it: trailing separators off, one backslash on.
std::string drive_root_text(const std::string& mount) {
  size_t end = mount.size();
  while (end > 0 && (mount[end - 1] == '\\' || mount[end - 1] == '/')) --end;
  // "E:", "E:/" and "E:\" all come out as "E:\".
  return mount.substr(0, end) + "\\";
}

}  // namespace

StorageIdentityError::StorageIdentityError()
    : ValueError(tr("The mounted storage could not be identified safely. Reconnect it and select a folder on that "
                    "storage.")) {}

DuplicateStorageIdentityError::DuplicateStorageIdentityError()
    : ValueError(tr("Two mounted storages report the same identity. Their catalogue entries were not combined. "
                    "Disconnect the other storage and review the filesystem identifiers.")) {}

// The range is wide enough for the short identifiers of FAT volumes: "1A2B-3C4D" has 9 characters
// and passes, while "abc" is too short.
bool is_valid_uuid(const std::string& uuid) {
  return uuid.size() >= 4 && uuid.size() <= 128 && std::all_of(uuid.begin(), uuid.end(), uuid_char);
}

std::string share_namespace(const std::string& protocol, const std::string& device) {
  std::string text = device;
  if (starts_with(text, "//")) {
    // The search for "@" stops at the end of the host, so an "@" further down the path is left
    // alone. In "//bob@nas/media" the host ends at 9, "@" is found at 5 and the text becomes
    // "//nas/media". Without a slash after the host, the text's end is the limit.
    const size_t host_end = std::min(text.find('/', 2), text.size());
    const size_t at = text.rfind('@', host_end == 0 ? 0 : host_end - 1);
    if (at != std::string::npos && at >= 2) text = "//" + text.substr(at + 1);
  }
  // Other protocols keep their letter case, because their export paths may differ by case alone.
  if (protocol != "smb") return text;
  auto parts = split(text, "/");
  // "//NAS/Media/Sub" splits into two empty parts, the host, the share and "Sub". The limit of
  // four therefore folds host and share and leaves the folder below as it was spelled.
  for (size_t i = 0; i < parts.size() && i < 4; ++i) parts[i] = casefold(parts[i]);
  return join(parts, "/");
}

std::string share_identity(const std::string& protocol, const std::string& device) {
  // The zero byte keeps protocol and namespace apart in the digest. It is built with a count
  // because a plain "\0" literal would convert to an empty string. Changing this layout would
  // change the identity of every catalogued share.
  return "share-" + sha256_hex(protocol + std::string(1, '\0') + share_namespace(protocol, device));
}

std::string mount_identity(System system, const std::string& mount_root, const std::string& device,
                           const std::string& subvolume) {
  // Without a separator, mount "/a" with device "b" would hash like mount "/" with device "ab".
  // Paths cannot hold a zero byte, so it marks the borders clearly.
  const std::string nul(1, '\0');
  return "mount-" + sha256_hex(platform::system_name(system) + nul + mount_root + nul + device + nul + subvolume);
}

std::string offline_identity(const std::string& root_path) { return "offline-" + sha256_hex(root_path); }

// Takes off and checks the subvolume suffix first, then judges the base by its prefix and body.
// "mount-", "offline-", a bare drive root and the legacy "/" match no prefix and so count as
// unstable.
bool is_stable(const std::string& identity) {
  std::string base = identity;
  const size_t sub = identity.find(".sub-");
  if (sub != std::string::npos) {
    if (!is_hex(identity.substr(sub + 5), 64, false)) return false;
    base = identity.substr(0, sub);
  }
  if (starts_with(base, "vol-")) return is_hex(base.substr(4), 8, true);
  if (starts_with(base, "fsuuid-")) {
    const std::string uuid = base.substr(7);
    return !uuid.empty() && std::all_of(uuid.begin(), uuid.end(), uuid_char);
  }
  if (starts_with(base, "share-")) return is_hex(base.substr(6), 64, false);
  if (starts_with(base, "guid-")) return is_hex(base.substr(5), 64, false);
  return false;
}

WindowsIdentity windows_volume_id(const std::string& drive_root, VolumeFacts& facts) {
  try {
    const auto volume = facts.windows_volume(drive_root);
    if (!volume) return {};
    // Room for eight digits and the closing zero. Small serials are padded: 0x1A2B gives
    // "vol-00001A2B".
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08X", static_cast<unsigned>(volume->serial));
    WindowsIdentity out{"vol-" + std::string(serial), std::nullopt};
    if (!volume->name.empty()) out.label = volume->name;
    return out;
  } catch (const std::exception&) {
    // A failed lookup looks the same as an unknown volume, so `describe` can go on to the GUID or
    // mount identity.
    return {};
  }
}

// The returned function holds a reference to `facts` and must not outlive it.
WindowsIdentityProvider windows_provider(VolumeFacts& facts) {
  return [&facts](const std::string& drive_root) { return windows_volume_id(drive_root, facts); };
}

VolumeDescription describe(const std::string& root, VolumeFacts& facts, const WindowsIdentityProvider& provider) {
  const System system = facts.system();
  const std::string resolved = facts.resolve(root);
  const auto status = facts.status(resolved);
  const auto storage = facts.storage(resolved, status.device);
  if (!storage.valid || !storage.ready || storage.root_path.empty()) throw StorageIdentityError();
  const std::string& mount = storage.root_path;
  // The reported mount must contain the resolved path; otherwise the identity of some other volume
  // would be given to this folder.
  if (!native_paths::within(resolved, mount, system)) throw StorageIdentityError();

  const std::string& device = storage.device;
  const std::string& subvolume = storage.subvolume;
  // The type tables above are lower case, so "NTFS" has to be lowered before it can match.
  const std::string type = ascii_lower(storage.file_system_type);

  std::optional<std::string> identity;
  std::optional<std::string> label;
  VolumeDescription out;
  // A starting value from the system alone; macOS facts and then the type table below may replace
  // it.
  out.case_sensitive = system != System::Windows;

  if (system == System::Windows) {
    if (provider) {
      const auto windows = provider(drive_root_text(mount));
      identity = windows.volume_id;
      label = windows.label;
    }
    if (!identity && starts_with(device, "\\\\?\\Volume{")) identity = "guid-" + sha256_hex(casefold(device));
    // A share identity takes precedence over the serial or GUID. The replaced one goes into
    // `legacy_id`, by which `adopt_share` finds a row catalogued before the share was recognised.
    if (const auto share = windows_share(resolved, facts)) {
      out.legacy_id = identity;
      identity = share_identity("smb", *share);
    }
  } else if (system == System::MacOS) {
    platform::MacVolume known = facts.mac_resource_facts(mount);
    const bool valid_uuid = known.uuid && is_valid_uuid(*known.uuid);
    // The second lookup is made only when the first gave no usable UUID. Network types skip it, as
    // their identity comes from the share further down.
    if (!valid_uuid && !one_of(type, MAC_NETWORK_TYPES)) {
      // The disk utility fills only what the resource properties left open.
      if (const auto more = facts.mac_diskutil_facts(mount)) {
        if (!known.uuid) known.uuid = more->uuid;
        if (!known.case_sensitive) known.case_sensitive = more->case_sensitive;
        if (!known.personality) known.personality = more->personality;
      }
    }
    if (known.uuid && is_valid_uuid(*known.uuid)) identity = "fsuuid-" + ascii_lower(*known.uuid);
    if (known.case_sensitive) {
      out.case_sensitive = *known.case_sensitive;
    } else if (known.personality) {
      // "Case-sensitive APFS" matches, while a name with "case-insensitive" does not contain the
      // searched text.
      out.case_sensitive = to_lower(*known.personality).find("case-sensitive") != std::string::npos;
    }
  } else if (system == System::Linux && starts_with(device, "/dev/")) {
    const auto uuid = facts.disk_uuid(device);
    if (uuid && is_valid_uuid(*uuid)) identity = "fsuuid-" + ascii_lower(*uuid);
  }

  // The file system type outranks the system's default: an exFAT disk is case-insensitive on Linux
  // too.
  if (one_of(type, CASE_INSENSITIVE_TYPES)) out.case_sensitive = false;
  // This replaces an identity found above. "nfs" and "nfs4" both hash under "nfs", the remaining
  // types under "smb", so a changed protocol version keeps the identity.
  if (one_of(type, SHARE_TYPES) && !device.empty()) {
    identity = share_identity(starts_with(type, "nfs") ? "nfs" : "smb", device);
  }
  // Subvolumes of one file system share its UUID, and the suffix keeps them apart. It must come
  // before the fallback below, whose digest already includes the subvolume.
  if (identity && !subvolume.empty() && subvolume != "/") *identity += ".sub-" + sha256_hex(subvolume);
  if (!identity) identity = mount_identity(system, mount, device, subvolume);

  out.volume_id = *identity;
  if (label && !label->empty()) {
    out.label = *label;
  } else if (!storage.display_name.empty()) {
    out.label = storage.display_name;
  } else {
    out.label = mount;
  }
  out.last_known_mount = mount;
  // A negative size means unknown and leaves the field absent, which later keeps the catalogue's
  // earlier figures.
  if (storage.bytes_total >= 0) out.total_bytes = storage.bytes_total;
  if (storage.bytes_available >= 0) out.free_bytes = storage.bytes_available;
  return out;
}

VolumeDescription volume_info(const std::string& root, VolumeFacts& facts) {
  return describe(root, facts, windows_provider(facts));
}

VolumeDescription volume_info(const std::string& root) {
  const auto facts = platform::read_volume_facts();
  return volume_info(root, *facts);
}

namespace {

// The nearest existing ancestor with its status.
std::pair<std::string, platform::FileStatus> ancestor_status(const std::string& path, VolumeFacts& facts) {
  const System system = facts.system();
  std::string current = facts.resolve(path);
  while (true) {
    try {
      return {current, facts.status(current)};
    } catch (const FileNotFoundError&) {
      const std::string up = native_paths::parent(current, system);
      // An anchor is its own parent, so an unchanged path means there is nothing left to try.
      // Rethrowing the absence here also ends the loop.
      if (native_paths::same(up, current, system)) throw;
      current = up;
    }
  }
}

}  // namespace

std::string existing_ancestor(const std::string& path, VolumeFacts& facts) {
  return ancestor_status(path, facts).first;
}

std::string mounted_root_of(const std::string& resolved_path, uint64_t device, VolumeFacts& facts) {
  const auto storage = facts.storage(resolved_path, device);
  if (!storage.valid || !storage.ready || storage.root_path.empty()) throw StorageIdentityError();
  if (!native_paths::within(resolved_path, storage.root_path, facts.system())) throw StorageIdentityError();
  return storage.root_path;
}

std::string mounted_root(const std::string& path, VolumeFacts& facts) {
  const auto [ancestor, status] = ancestor_status(path, facts);
  return mounted_root_of(ancestor, status.device, facts);
}

bool same_filesystem(const std::string& source, const std::string& target, VolumeFacts& facts) {
  // Conservative: a move that is wrongly thought to cross volumes only costs a copy, and the
  // move verifies held files anyway.
  try {
    const std::string from = facts.resolve(source);
    // The source is checked directly and must exist; only the target may fall back to an ancestor.
    const auto a = facts.status(from);
    const auto [to, b] = ancestor_status(target, facts);
    // Device number 0 is taken as unknown, so two zeros do not count as a match.
    if (a.device == 0 || a.device != b.device) return false;
    // Equal device numbers are not enough: a rename between two mounts of one file system fails on
    // Linux, so the mount roots must agree as well.
    return native_paths::same(mounted_root_of(from, a.device, facts), mounted_root_of(to, b.device, facts),
                              facts.system());
  } catch (const std::exception&) {
    return false;
  }
}

void check_relocation(const std::string& recorded_mount, const VolumeDescription& volume, VolumeFacts& facts,
                      const WindowsIdentityProvider& provider) {
  const System system = facts.system();
  // No recorded mount, or the same one as now, leaves no second place to compare.
  if (recorded_mount.empty() || native_paths::same(recorded_mount, volume.last_known_mount, system)) return;
  VolumeDescription there;
  try {
    there = describe(recorded_mount, facts, provider);
  } catch (const OSError&) {
    return;  // nothing is mounted there any more: the volume moved
  } catch (const StorageIdentityError&) {
    return;
  }
  // An empty mount point is described as the volume beneath it. If "/mnt/usb" is unmounted, this
  // sees the volume of "/", whose identity differs, and the move is accepted.
  if (there.volume_id != volume.volume_id) return;
  const auto old_status = facts.status(there.last_known_mount);
  const auto new_status = facts.status(volume.last_known_mount);
  const auto old_storage = facts.storage(there.last_known_mount, old_status.device);
  const auto new_storage = facts.storage(volume.last_known_mount, new_status.device);
  // One volume reachable under two mount paths shares its device; a clone does not.
  if (old_status.device != new_status.device || old_storage.device != new_storage.device) {
    throw DuplicateStorageIdentityError();
  }
}

}  // namespace corvane::storage_identity
