#pragma once
// The file facts the safety overview asks of a drive, answered in process or by the backup file
// helper: a drive that stops answering then costs the overview's read one killed helper, never a
// thread blocked in the kernel.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "domain/backup/helper/io_wire.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::file_facts {

// The helper's operations (also run in process by `backup_io::file_operation` without a session).
inline constexpr const char* EXISTS = "safety_exists";
inline constexpr const char* VOLUME_ID = "safety_volume_id";
inline constexpr const char* STAMP = "safety_stamp";

Json exists_operation(const backup_io::OperationCall& call);
Json volume_id_operation(const backup_io::OperationCall& call);
Json stamp_operation(const backup_io::OperationCall& call);

// The identity the scan derives now for the volume mounted at `mount`; none when it cannot be
// derived. The second form reads the given snapshot instead of a fresh one.
std::optional<std::string> mounted_volume_id(const std::string& mount);
std::optional<std::string> mounted_volume_id(const std::string& mount, platform::VolumeFacts& facts);

// Opens without waiting (a FIFO never blocks), checks for a regular file ("not a regular raw
// file" otherwise, a ValueError), reads one byte and returns (size, modification time in ns).
std::pair<int64_t, int64_t> stamp(const std::string& path);

}  // namespace corvane::file_facts
