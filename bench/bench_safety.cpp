// The safety overview, two ways.
//
// Verdicts alone: the generated 100,000-frame catalogue with every raw frame checksummed, a third
// of them catalogued again on a second volume and 100,000 valid independent evidence rows from
// two jobs; existence, mounted identity, stamps and the evidence summary answered from the stored
// values, so only the catalogue reads and the counting are timed. Target: within 200 ms.
//
// The whole call: 100,000 real 1 KiB files in 1,000 folders on this machine's disk, catalogued
// with their checksums, no evidence rows, every default in place, warm cache; beside a bare loop
// that opens, reads the status of and reads one byte of the same files. Target: at most 1.5 times
// the loop. CORVANE_BENCH_FRAMES changes the number of real files; naming "verdicts" or "files"
// on the command line runs that figure alone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/overview/safety.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "generated_archive.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 5;
constexpr int FOLDERS = 1000;
constexpr int64_t STORED_SIZE = 52183040;

// Median of the runs, with the fastest and slowest beside it: the machine may be shared.
// The processor time beside it shows the work alone, which waits for a processor do not inflate.
struct Timing {
  double median = 0;
  double low = 0;
  double high = 0;
  double cpu = 0;  // median processor time of this process
};

double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class F>
Timing timed(F&& fn) {
  std::vector<double> runs, cpu;
  for (int i = 0; i < RUNS; ++i) {
    const double cpu_started = cpu_ms();
    const auto started = std::chrono::steady_clock::now();
    fn();
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    cpu.push_back(cpu_ms() - cpu_started);
  }
  std::sort(runs.begin(), runs.end());
  std::sort(cpu.begin(), cpu.end());
  return Timing{runs[runs.size() / 2], runs.front(), runs.back(), cpu[cpu.size() / 2]};
}

// Every raw frame checksummed and stamped alike, a third of them again on a second volume, and
// two jobs' evidence for half of them each; returns the summary the evidence would give.
backup_evidence::EvidenceSummary prepare_generated(db::Session& db) {
  bench::fill_archive(db);
  db.exec("UPDATE storage_location SET last_known_mount = '/bench/' || label");
  db.exec("UPDATE frame SET file_hash = printf('%064x', id), file_size_bytes = ?, file_mtime = '1000' "
          "WHERE processing_origin IS NULL",
          {STORED_SIZE});
  db::StorageLocation second{.label = "Second", .volume_id = "fsuuid-bench-second", .last_known_mount = "/bench/Second"};
  db::insert(db, second);
  std::string columns;
  for (const db::Row& row : db.query("PRAGMA table_info(frame)")) {
    const std::string name = row.text(1);
    if (name == "id" || name == "storage_location_id") continue;
    columns += ", " + name;
  }
  db.exec("INSERT INTO frame (storage_location_id" + columns + ") SELECT ?" + columns +
              " FROM frame WHERE processing_origin IS NULL AND id % 3 = 0",
          {second.id});
  for (const char* id : {"job-a", "job-b"}) {
    db::BackupJob job{.id = id, .name = std::string("Bench ") + id, .root = std::string("/backup/") + id};
    db::insert(db, job);
  }
  backup_evidence::EvidenceSummary summary;
  int64_t rows = 0;
  const std::vector<db::Row> frames =
      db.query("SELECT id, file_hash FROM frame WHERE processing_origin IS NULL ORDER BY id LIMIT 50000");
  for (const char* job : {"job-a", "job-b"}) {
    for (const db::Row& frame : frames) {
      const std::string digest = frame.text(1);
      db::BackupEvidence row{.frame_id = frame.integer(0),
                             .job_id = job,
                             .source = "/bench/source",
                             .target = std::string("/backup/") + job + "/.corvane-backup/objects/" + digest.substr(0, 2) +
                                       "/" + digest,
                             .digest = digest,
                             .size_bytes = STORED_SIZE,
                             .volume_id = std::string("fsuuid-") + job,
                             .independent = true,
                             .verified_at = "2025-01-01T00:00:00+00:00"};
      db::insert(db, row);
      summary.records.insert(row.id);
      summary.backed_up.insert(row.frame_id);
      summary.independent.insert(row.frame_id);
      ++rows;
    }
  }
  std::printf("generated catalogue: %lld evidence rows\n", static_cast<long long>(rows));
  return summary;
}

void verdicts_alone() {
  bench::DataFolder data("safety-verdicts");
  const auto engine = db::create_db_engine(paths::data_dir() / "corvane.sqlite3");
  backup_evidence::EvidenceSummary summary;
  db::session_scope(engine, [&](db::Session& db) { summary = prepare_generated(db); });
  db::session_scope(engine, [&](db::Session& db) {
    std::map<std::string, std::string> identities;
    for (const db::Row& row : db.query("SELECT last_known_mount, volume_id FROM storage_location")) {
      identities[row.text(0)] = row.text(1);
    }
    // One summary per run, copied before the clock starts: building it is the evidence's work.
    std::vector<backup_evidence::EvidenceSummary> summaries(RUNS, summary);
    size_t handed = 0;
    const safety::Options options{
        .path_exists = [](const std::string&) { return true; },
        .mounted_volume_id = [&](const std::string& mount) -> std::optional<std::string> { return identities.at(mount); },
        .file_stamp = [](const std::string&) { return std::pair<int64_t, int64_t>{STORED_SIZE, 1000}; },
        .evidence = [&](db::Session&) { return std::move(summaries.at(handed++)); }};
    safety::SafetyOverview found;
    const Timing ms = timed([&] { found = safety::overview(db, options); });
    std::printf("verdicts alone: median %.1f ms (%.1f-%.1f), processor %.1f ms (target 200 ms): %zu projects "
                "(%lld protected, %lld attention, %lld critical), %zu volumes, %lld archive files, %lld evidenced\n",
                ms.median, ms.low, ms.high, ms.cpu, found.projects.size(),
                static_cast<long long>(found.protected_projects()),
                static_cast<long long>(found.attention_projects()), static_cast<long long>(found.critical_projects()),
                found.volumes.size(), static_cast<long long>(found.files()),
                static_cast<long long>(found.verified_files()));
  });
  engine->dispose();
}

void whole_call() {
  const char* wanted = std::getenv("CORVANE_BENCH_FRAMES");
  const int64_t count = wanted ? std::atoll(wanted) : 100000;
  bench::DataFolder data("safety-files");
  const fs::path tree = fs::temp_directory_path() / ("corvane-bench-safety-tree-" + std::to_string(::getpid()));
  const auto engine = db::create_db_engine(paths::data_dir() / "corvane.sqlite3");
  std::vector<std::string> files;
  files.reserve(static_cast<size_t>(count));
  const std::string bytes(1024, 'x');
  db::session_scope(engine, [&](db::Session& db) {
    fs::create_directories(tree);
    db::StorageLocation location{.label = "Disk",
                                 .volume_id = storage_identity::volume_info(tree.string()).volume_id,
                                 .last_known_mount = tree.string()};
    db::insert(db, location);
    std::vector<int64_t> projects;
    for (int i = 0; i < 100; ++i) {
      db::Project project{.name = "Project " + std::to_string(i)};
      db::insert(db, project);
      projects.push_back(project.id);
    }
    for (int64_t i = 0; i < count; ++i) {
      const std::string relative = cat("night-", i % FOLDERS, "/light_", i, ".fits");
      const fs::path path = tree / relative;
      if (i < FOLDERS) fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      struct stat st{};
      ::stat(path.c_str(), &st);
      db::Frame frame{.project_id = projects[static_cast<size_t>(i % 100)],
                      .storage_location_id = location.id,
                      .relative_path = relative,
                      .file_size_bytes = st.st_size,
                      .file_hash = sha256_hex(relative),
                      .file_mtime = std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                                   st.st_mtim.tv_nsec),
                      .frame_type = "light"};
      db::insert(db, frame);
      files.push_back(path.string());
    }
  });

  const auto bare = [&] {
    char byte = 0;
    for (const std::string& path : files) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st{};
      ::fstat(fd, &st);
      (void)!::read(fd, &byte, 1);
      ::close(fd);
    }
  };
  int64_t calls = 0;
  safety::SafetyOverview found;
  db::session_scope(engine, [&](db::Session& db) {
    const safety::Options options{.file_stamp = [&](const std::string& path) {
      ++calls;
      return safety::stamp(path);
    }};
    found = safety::overview(db, options);  // warms the cache
    bare();
    const Timing loop_ms = timed(bare);
    calls = 0;
    const Timing call_ms = timed([&] { found = safety::overview(db, options); });
    std::printf("whole call over %lld real files: median %.1f ms (%.1f-%.1f), processor %.1f ms, %lld file calls per "
                "call; bare open/fstat/read loop: median %.1f ms (%.1f-%.1f), processor %.1f ms; ratio of medians %.2f "
                "(target at most 1.50); "
                "%lld archive files, %lld evidenced\n",
                static_cast<long long>(count), call_ms.median, call_ms.low, call_ms.high, call_ms.cpu,
                static_cast<long long>(calls / RUNS), loop_ms.median, loop_ms.low, loop_ms.high, loop_ms.cpu,
                call_ms.median / loop_ms.median,
                static_cast<long long>(found.files()), static_cast<long long>(found.verified_files()));
  });
  engine->dispose();
  std::error_code ignored;
  fs::remove_all(tree, ignored);
}

}  // namespace

// Either figure alone when named: "verdicts" or "files".
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "verdicts") verdicts_alone();
  if (only.empty() || only == "files") whole_call();
  return 0;
}
