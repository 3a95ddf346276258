#pragma once
// Which volume a folder lives on, under an identity that survives a changed drive letter or
// mount path wherever the system offers such a fact, with the volume's mount root, label and
// sizes. Everything is worked out from `platform::VolumeFacts`; nothing here touches the system
// or the catalogue, and no state is kept between calls (a facts object is one snapshot).
//
// Identity forms: "vol-" + 8 upper-case hex digits (Windows serial), "guid-" + digest of a
// Windows volume GUID path, "share-" + digest of a network share, "fsuuid-" + a lower-case file
// system UUID, each optionally + ".sub-" + digest of a subvolume; "mount-" + digest of what
// little is known; "offline-" + digest of a never reached root; a bare drive root; "/" for the
// one namespace of catalogues older than volume identities. Digests are SHA-256, lower-case hex.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/volume_facts.hpp"
#include "util/error.hpp"

namespace corvane::storage_identity {

using platform::System;
using platform::VolumeFacts;

// Raised when the mounted storage cannot be identified safely.
class StorageIdentityError : public ValueError {
 public:
  StorageIdentityError();
  std::string kind() const override { return "StorageIdentityError"; }
};
// Raised when two mounted storages report one identity (a cloned disk beside its original).
class DuplicateStorageIdentityError : public ValueError {
 public:
  DuplicateStorageIdentityError();
  std::string kind() const override { return "DuplicateStorageIdentityError"; }
};

// What the scan keeps of a volume. An offline description carries neither sizes nor
// `case_sensitive`.
struct VolumeDescription {
  std::string volume_id;
  std::string label;
  std::string last_known_mount;
  std::optional<int64_t> total_bytes;
  std::optional<int64_t> free_bytes;
  std::optional<bool> case_sensitive;
  std::optional<std::string> legacy_id;  // Windows: the identity before the share was recognised
  bool operator==(const VolumeDescription&) const = default;
};

// The serial identity of a Windows drive root and its volume name; both absent on failure.
struct WindowsIdentity {
  std::optional<std::string> volume_id;
  std::optional<std::string> label;
  bool operator==(const WindowsIdentity&) const = default;
};
using WindowsIdentityProvider = std::function<WindowsIdentity(const std::string& drive_root)>;

// The legacy namespace of catalogues written before volumes were identified.
inline constexpr const char* LEGACY_NAMESPACE = "/";

// "vol-" and the serial as 8 upper-case hex digits, with the volume name (absent when empty),
// for a drive root such as "E:\"; both absent when the system cannot say.
WindowsIdentity windows_volume_id(const std::string& drive_root, VolumeFacts& facts);
// The provider form of `windows_volume_id` over one facts snapshot.
WindowsIdentityProvider windows_provider(VolumeFacts& facts);

// Describes the volume holding `root`. An operating-system error of the root itself passes
// unchanged; a volume that cannot be identified safely raises StorageIdentityError.
VolumeDescription describe(const std::string& root, VolumeFacts& facts,
                           const WindowsIdentityProvider& provider = nullptr);
// `describe` with the Windows serial provider: the form callers use.
VolumeDescription volume_info(const std::string& root, VolumeFacts& facts);
VolumeDescription volume_info(const std::string& root);

// The nearest existing ancestor of the resolved path (itself when it exists). Only absence
// moves up; a permission or input-output error passes to the caller, as does absence at the
// file-system root.
std::string existing_ancestor(const std::string& path, VolumeFacts& facts);
// The mount root of the volume holding the path or its nearest existing ancestor;
// StorageIdentityError when it cannot be known.
std::string mounted_root(const std::string& path, VolumeFacts& facts);
// The same for a resolved, existing path whose device number the caller already holds (from
// its own status call): one lookup in the snapshot, no file-system call for a known volume.
std::string mounted_root_of(const std::string& resolved_path, uint64_t device, VolumeFacts& facts);

// Whether the identity stays the same when the drive letter or mount path changes.
bool is_stable(const std::string& identity);

// Whether a move from `source` to `target` (which need not exist yet) is expected to stay on
// one file system. Any error gives false.
bool same_filesystem(const std::string& source, const std::string& target, VolumeFacts& facts);

// Run when a volume is met whose identity is catalogued with `recorded_mount`: raises
// DuplicateStorageIdentityError when a second, different volume mounted there now reports the
// same identity; a volume that merely moved raises nothing.
void check_relocation(const std::string& recorded_mount, const VolumeDescription& volume, VolumeFacts& facts,
                      const WindowsIdentityProvider& provider = nullptr);

// Identity forms, pure.
// The share namespace of a device text: user removed; for "smb" host and share case-folded.
std::string share_namespace(const std::string& protocol, const std::string& device);
std::string share_identity(const std::string& protocol, const std::string& device);
std::string mount_identity(System system, const std::string& mount_root, const std::string& device,
                           const std::string& subvolume);
std::string offline_identity(const std::string& root_path);
// A file-system UUID is 4 to 128 ASCII letters, digits or hyphens.
bool is_valid_uuid(const std::string& uuid);

}  // namespace corvane::storage_identity
