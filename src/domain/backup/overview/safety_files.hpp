#pragma once
// The safety overview's file questions asked of the backup file helper: a drive that stops
// answering then costs the overview's read one killed helper, never a thread blocked in the
// kernel. Each answer is the one the overview's in-process default gives.

#include <optional>
#include <string>
#include <utility>

#include "domain/backup/helper/io_wire.hpp"
#include "domain/backup/overview/safety.hpp"

namespace corvane::safety_files {

// The helper's operations (also run in process by `backup_io::file_operation` without a session).
inline constexpr const char* EXISTS = "safety_exists";
inline constexpr const char* VOLUME_ID = "safety_volume_id";
inline constexpr const char* STAMP = "safety_stamp";

Json exists_operation(const backup_io::OperationCall& call);
Json volume_id_operation(const backup_io::OperationCall& call);
Json stamp_operation(const backup_io::OperationCall& call);

// Options whose existence, mounted identity and stamp go through the calling thread's current
// helper session (in process when there is none); the evidence keeps its default, which reads
// through the same session.
safety::Options through_helper();

}  // namespace corvane::safety_files
