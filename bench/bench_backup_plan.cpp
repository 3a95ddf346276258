// The backup preview on 100,000 generated small frames in 1,000 folders (CORVANE_BENCH_FRAMES
// changes the number), catalogued directly, through the real helper (this program itself):
//   a cold preview, every file hashed;
//   a preview reusing the catalogue's checksums, which must read no file content;
//   a preview where every object is stored and trusted from the job's evidence, which must read
//   no content and send at most 2 requests per source, 2 per folder and 1 listing per object
//   folder.
// Prints the time, the bytes read and the helper requests of each.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int FOLDERS = 1000;
// Must be a multiple of 8, as main fills the buffer in 8-byte words: 2,048 bytes take 256 of them.
constexpr size_t FRAME_BYTES = 2048;

// What one preview cost. total_requests is the sum of the counts in requests, which are kept by
// operation name.
struct Figures {
  double seconds = 0;
  int64_t bytes_read = 0;
  std::map<std::string, int64_t> requests;
  int64_t total_requests = 0;
};

// Runs one preview in a helper scope of its own, so the request counts of one run do not flow into
// the next. Only build_plan lies between the two clock readings; opening the scope and collecting
// the figures are left out.
Figures preview(const backup_jobs::Job& job, const backup_io::Options& helper, bool reuse) {
  Figures out;
  backup_activity::Activity last;
  backup_plan::PlanOptions options;
  options.reuse_catalogue_hashes = reuse;
  // Each report overwrites the one before, so after build_plan returns, last holds the final state
  // of the steps. It is declared outside the callback because it is read after the call.
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  backup_repository::clear_resolved();
  const backup_io::Bounded scope(nullptr, nullptr, helper);
  const auto started = std::chrono::steady_clock::now();
  const backup_plan::Plan plan = backup_plan::build_plan(job, options);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A problem is reported on stderr but does not stop the run, so figures printed after such a
  // message may describe an incomplete plan.
  if (!plan.errors.empty()) std::fprintf(stderr, "plan problem: %s\n", plan.errors.front().c_str());
  for (const char* step : {"source", "existing"}) {
    // The lookup gives a pointer that is null when the step is not in the last report; such a step
    // adds nothing to the bytes read.
    if (const auto* task = last.task(step)) out.bytes_read += task->done;
  }
  out.requests = const_cast<backup_io::Bounded&>(scope).session().requests();
  for (const auto& [name, count] : out.requests) out.total_requests += count;
  return out;
}

// The requests per file are divided by the number of generated frames, so frames must not be zero
// for a meaningful figure.
void print(const char* name, const Figures& figures, int64_t frames) {
  std::printf("%-34s %8.2f s  %12lld bytes read  %8lld requests (%.2f per file):", name, figures.seconds,
              static_cast<long long>(figures.bytes_read), static_cast<long long>(figures.total_requests),
              static_cast<double>(figures.total_requests) / static_cast<double>(frames));
  for (const auto& [operation, count] : figures.requests) std::printf(" %s=%lld", operation.c_str(), static_cast<long long>(count));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // The helper processes are this same program. Returning here, before any setup, keeps them from
  // generating frames themselves.
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  const char* wanted = std::getenv("CORVANE_BENCH_FRAMES");
  const int64_t frames = wanted ? std::atoll(wanted) : 100000;
  bench::DataFolder data("backup-plan");
  const fs::path work = fs::temp_directory_path() / ("corvane-bench-plan-tree-" + std::to_string(::getpid()));
  const fs::path archive = work / "archive";
  const fs::path destination = work / "destination";
  fs::create_directories(destination);
  db::init(paths::data_dir() / "corvane.sqlite3");

  std::printf("generating %lld frames of %zu bytes in %d folders\n", static_cast<long long>(frames), FRAME_BYTES, FOLDERS);
  // A fixed seed repeats the same contents on every run, which keeps the figures of separate runs
  // comparable.
  std::mt19937_64 random(7);
  std::string bytes(FRAME_BYTES, '\0');
  db::session_scope([&](db::Session& db) {
    db::StorageLocation location;
    location.label = "Bench";
    location.volume_id = "bench-volume";
    location.last_known_mount = archive.string();
    db::insert(db, location);
    for (int64_t i = 0; i < frames; ++i) {
      const std::string relative = cat("night-", i % FOLDERS, "/light_", i, ".fits");
      const fs::path path = archive / relative;
      // The first 1,000 frames meet each folder once, so later frames find theirs already there:
      // frame 1000 goes to night-0, made by frame 0.
      if (i < FOLDERS) fs::create_directories(path.parent_path());
      for (size_t at = 0; at < bytes.size(); at += 8) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // The temporary stream above has closed by now, so this sees the full size and the final
      // modification time.
      const auto status = backup_io::stat_path(path.string());
      db::Frame frame;
      frame.storage_location_id = location.id;
      frame.relative_path = relative;
      frame.file_name = path.filename().string();
      frame.file_size_bytes = status.size;
      // The true checksum of the bytes just written, with size and time from the same file. The
      // preview that reuses checksums relies on this row describing the file as it is on disk.
      frame.file_hash = sha256_hex(bytes);
      frame.file_mtime = std::to_string(status.mtime_ns);
      frame.frame_type = "light";
      db::insert(db, frame);
    }
  });
  backup_jobs::Job job;
  job.id = "0123456789abcdef0123456789abcdef";
  job.name = "Bench";
  job.root = destination.string();
  job.include_catalogue = false;
  // The first two previews run with this job saved but without evidence; the rows are added only
  // after them.
  db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, job); });

  // The order matters: both of these must run before the block below stores the objects and their
  // evidence, or they would no longer measure an empty destination.
  const Figures cold = preview(job, helper, false);
  const Figures reused = preview(job, helper, true);

  // Every object stored and recorded as verified evidence of this job.
  {
    // This plan only supplies the entries to store. Its scope ends with the block, so its requests
    // are not part of any printed figure.
    backup_io::Bounded scope(nullptr, nullptr, helper);
    // The function is called on the spot to set the one option, so this extra plan can use the
    // catalogue's checksums too.
    const backup_plan::Plan plan = backup_plan::build_plan(job, [] {
      backup_plan::PlanOptions options;
      options.reuse_catalogue_hashes = true;
      return options;
    }());
    db::session_scope([&](db::Session& db) {
      // The evidence names its target by the resolved path, with symbolic links followed, while
      // the copying below uses the path as it was built.
      const std::string resolved = fs::canonical(destination).string();
      for (const backup_plan::Entry& entry : plan.entries) {
        const fs::path object = destination / backup_repository::object_path(entry.digest);
        fs::create_directories(object.parent_path());
        // Two entries with equal content share one object path; overwriting lets the second copy
        // succeed instead of throwing.
        fs::copy_file(entry.source, object, fs::copy_options::overwrite_existing);
        db::BackupEvidence evidence;
        // Requires an entry that came from a catalogued frame. That holds here, as the generated
        // frames are the job's only files and its catalogue copy is switched off.
        evidence.frame_id = *entry.frame_id;
        evidence.job_id = job.id;
        evidence.source = entry.source;
        evidence.target = resolved + "/" + backup_repository::object_path(entry.digest);
        evidence.digest = entry.digest;
        evidence.size_bytes = entry.size;
        evidence.source_mtime_ns = entry.mtime_ns;
        // Read after the copy, since the stored object has its own modification time, separate
        // from the source's.
        evidence.target_mtime_ns = backup_io::stat_path(object.string()).mtime_ns;
        evidence.volume_id = "bench";
        evidence.verified_at = "2024-01-01T00:00:00+00:00";
        db::insert(db, evidence);
      }
    });
  }
  // The same call as for reused; the difference between the two rows of figures comes from the
  // stored objects and their evidence.
  const Figures trusted = preview(job, helper, true);

  print("cold (every file hashed)", cold, frames);
  print("catalogue checksums reused", reused, frames);
  print("every object trusted", trusted, frames);
  // An upper bound on the object folders: there are at most 256, and never more than there are
  // objects, so 100 frames count as 100.
  const int64_t object_folders = std::min<int64_t>(256, frames);
  // With the defaults this is 200,000 + 2,000 + 256 = 202,256 requests. The target is printed for
  // comparison with the last row and does not affect the exit code.
  std::printf("target for the trusted preview: at most %lld requests (2 per source, 2 per folder, 1 per object folder)\n",
              static_cast<long long>(2 * frames + 2 * FOLDERS + object_folders));
  db::reset();
  // A failed removal is ignored, as the figures have been printed by then.
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
