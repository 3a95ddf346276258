#pragma once
// A Backup manager workspace the size the benchmarks measure: 50 jobs, a coverage row per
// project and 2,000 versions, as a catalogue-only read and as a drive check leaves it.

#include <string>

#include "domain/backup/overview/workspace.hpp"

namespace corvane::bench {

inline backup_workspace::Snapshot quiet_read(int projects) {
  backup_workspace::Snapshot snapshot;
  for (int i = 0; i < 50; ++i) {
    backup_jobs::Job job;
    job.id = std::string(30, '0') + std::to_string(10 + i);
    job.name = "Job " + std::to_string(i);
    job.root = "/mnt/backup/" + std::to_string(i);
    snapshot.jobs.push_back(job);
  }
  for (int i = 0; i < projects; ++i) {
    snapshot.coverage.push_back({.project_id = i, .name = "Project " + std::to_string(i), .files = 1000,
                                 .bytes = 1000LL << 24});
  }
  for (int i = 0; i < 2000; ++i) {
    backup_workspace::Run run;
    run.id = std::string(28, 'a') + std::to_string(1000 + i);
    run.name = "Version " + std::to_string(i);
    run.root = "/mnt/backup/" + std::to_string(i % 50);
    run.status = "complete";
    run.file_count = 1200;
    run.size_bytes = 48LL << 30;
    snapshot.runs.push_back(run);
  }
  return snapshot;
}

// The same catalogue as a drive check left it.
inline backup_workspace::Snapshot checked(backup_workspace::Snapshot snapshot) {
  for (size_t i = 0; i < snapshot.coverage.size(); ++i) {
    snapshot.coverage[i].backed_up = static_cast<int64_t>(i);
    snapshot.coverage[i].independent = static_cast<int64_t>(i / 2);
  }
  for (const backup_jobs::Job& job : snapshot.jobs) {
    snapshot.availability[job.id] = true;
    snapshot.capacity[job.id] = {4LL << 40, 1LL << 40};
    snapshot.destination_state[job.id] = backup_workspace::BOUND;
  }
  snapshot.coverage_checked_at = "2026-03-01T21:30:00+00:00";
  return snapshot;
}

}  // namespace corvane::bench
