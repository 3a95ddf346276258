#pragma once
// The safety overview's file questions asked of the backup file helper: a drive that stops
// answering then costs the overview's read one killed helper, never a thread blocked in the
// kernel. Each answer is the one the overview's in-process default gives.

#include "domain/backup/helper/file_facts.hpp"
#include "domain/backup/overview/safety.hpp"

namespace corvane::safety_files {

// Options whose existence, mounted identity and stamp go through the calling thread's current
// helper session (in process when there is none); the evidence keeps its default, which reads
// through the same session.
safety::Options through_helper();

}  // namespace corvane::safety_files
