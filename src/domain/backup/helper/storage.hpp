#pragma once
// Conservative physical-disk identities of a path's volume, which keep two operations on one
// physical disk from running at once. Only internal ATA, SATA and NVMe disks with a real serial
// number are proven; anything else (USB, RAID, a virtual disk, a storage pool) yields none, and
// so does every system but Windows. The byte-layout readers are pure, for tests on buffers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::backup_storage {

// The identity of one storage device descriptor (the Windows layout of STORAGE_DEVICE_DESCRIPTOR
// as returned): "windows-device-" and the SHA-256 of vendor, NUL, product, NUL, serial; none for a
// short descriptor, another bus, a missing or all-zero serial, or a virtual or RAID device.
std::optional<std::string> descriptor_identity(const std::optional<std::string_view>& descriptor);

// The distinct disk numbers of a volume's disk extents answer (VOLUME_DISK_EXTENTS), sorted; none
// for a short answer or an extent count outside 1 to 64.
std::optional<std::vector<uint32_t>> extent_disks(std::string_view answer);

// The physical storage of `path`: the sorted distinct identities of every disk its volume spans,
// or none when any of them cannot be proven. Always none outside Windows.
std::optional<std::vector<std::string>> disks(const std::string& path);

}  // namespace corvane::backup_storage
