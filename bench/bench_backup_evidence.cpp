// Copy evidence judged over 100,000 evidence rows of generated small frames in 1,000 source
// folders (CORVANE_BENCH_FRAMES changes the number), catalogued directly, with their objects in
// the content-addressed folders of a destination, through the real helper (this program itself).
// Prints the time and the helper requests; the target is at most 2 requests per folder (source
// and object folders: one listing, one device identity) plus one per name missing from a listing.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/evidence.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Frame i goes to folder i % FOLDERS, so 100,000 frames put 100 files in each folder.
constexpr int FOLDERS = 1000;
// Must stay a multiple of 8, because main fills the buffer in whole 8-byte words; 64 bytes take
// eight of them.
constexpr size_t FRAME_BYTES = 64;

}  // namespace

int main(int argc, char** argv) {
  // Has to run before any setup: the helper processes are this program too, and without the early
  // return each would generate the whole tree again.
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  const char* wanted = std::getenv("CORVANE_BENCH_FRAMES");
  const int64_t frames = wanted ? std::atoll(wanted) : 100000;
  bench::DataFolder data("backup-evidence");
  // Archive and destination share one parent named after the process id, so a single removal at
  // the end clears both.
  const fs::path work = fs::temp_directory_path() / ("corvane-bench-evidence-tree-" + std::to_string(::getpid()));
  const fs::path archive = work / "archive";
  const fs::path destination = work / "destination";
  fs::create_directories(destination);
  db::init(paths::data_dir() / "corvane.sqlite3");

  std::printf("generating %lld frames of %zu bytes in %d folders with their evidence\n", static_cast<long long>(frames),
              FRAME_BYTES, FOLDERS);
  backup_jobs::Job job;
  job.id = "0123456789abcdef0123456789abcdef";
  job.name = "Bench";
  job.root = destination.string();
  job.include_catalogue = false;
  // The job is saved before the evidence, whose rows carry its id.
  db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, job); });
  // Taken from the real destination rather than invented, so the volume recorded in each evidence
  // row is the one this function reports for that folder.
  const std::string volume = backup_repository::volume_identity(destination);
  std::set<std::string> source_folders;
  std::set<std::string> object_folders;
  // The fixed seed gives the same contents, and so the same digests and object folders, on each
  // run with the same number of frames.
  std::mt19937_64 random(7);
  std::string bytes(FRAME_BYTES, '\0');
  // All rows are inserted in one session instead of opening one for each frame.
  db::session_scope([&](db::Session& db) {
    db::StorageLocation location;
    location.label = "Bench";
    location.volume_id = "bench-volume";
    location.last_known_mount = archive.string();
    db::insert(db, location);
    for (int64_t i = 0; i < frames; ++i) {
      const std::string relative = cat("night-", i % FOLDERS, "/light_", i, ".fits");
      const fs::path path = archive / relative;
      // The first 1,000 frames visit each folder once: frame 999 creates night-999, and frame 1000
      // returns to night-0, which exists by then. With fewer frames only the folders in use are
      // made.
      if (i < FOLDERS) fs::create_directories(path.parent_path());
      for (size_t at = 0; at < bytes.size(); at += 8) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      // The stream is a temporary, closed at the end of this statement. The copy and the size read
      // below therefore see the whole file.
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      const std::string digest = sha256_hex(bytes);
      const fs::path object = destination / backup_repository::object_path(digest);
      // The folder depends on the digest, not on i, so it cannot be prepared in the first round as
      // the source folders are.
      fs::create_directories(object.parent_path());
      fs::copy_file(path, object, fs::copy_options::overwrite_existing);
      source_folders.insert(path.parent_path().string());
      object_folders.insert(object.parent_path().string());
      // Size and modification time are read from the file itself and go into both the frame and
      // its evidence, so the two rows agree with each other and with the disk.
      const auto status = backup_io::stat_path(path.string());
      db::Frame frame;
      frame.storage_location_id = location.id;
      frame.relative_path = relative;
      frame.file_name = path.filename().string();
      frame.file_size_bytes = status.size;
      frame.file_hash = digest;
      frame.file_mtime = std::to_string(status.mtime_ns);
      frame.frame_type = "light";
      db::insert(db, frame);
      db::BackupEvidence evidence;
      // The frame has to be inserted first, as its id is used here.
      evidence.frame_id = frame.id;
      evidence.job_id = job.id;
      evidence.source = path.string();
      evidence.target = object.string();
      evidence.digest = digest;
      evidence.size_bytes = status.size;
      evidence.source_mtime_ns = status.mtime_ns;
      // The object is a separate file with a modification time of its own, so the source's time
      // cannot stand in for it.
      evidence.target_mtime_ns = backup_io::stat_path(object.string()).mtime_ns;
      evidence.volume_id = volume;
      evidence.independent = true;
      evidence.verified_at = "2024-01-01T00:00:00+00:00";
      db::insert(db, evidence);
    }
  });

  backup_repository::clear_resolved();
  // Opened only after the generation, so the session's request counts leave out the work of
  // building the tree.
  backup_io::Bounded scope(nullptr, nullptr, helper);
  const auto started = std::chrono::steady_clock::now();
  const backup_evidence::EvidenceSummary summary =
      db::session_scope([](db::Session& db) { return backup_evidence::evidence(db); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int64_t total = 0;
  std::printf("evidence over %lld rows: %.2f s, %zu backed up, %zu independent; requests:", static_cast<long long>(frames),
              seconds, summary.backed_up.size(), summary.independent.size());
  for (const auto& [operation, count] : scope.session().requests()) {
    std::printf(" %s=%lld", operation.c_str(), static_cast<long long>(count));
    total += count;
  }
  // Counts the folders really used. With 1,000 source folders and objects spread over 256 folders
  // this is 1,256, which allows 2,512 requests.
  const auto folders = static_cast<int64_t>(source_folders.size() + object_folders.size());
  std::printf("\n%lld requests for %lld folders (%.2f per folder); target at most %lld\n", static_cast<long long>(total),
              static_cast<long long>(folders), static_cast<double>(total) / static_cast<double>(folders),
              static_cast<long long>(2 * folders));
  db::reset();
  // With an error code the removal does not throw, so a file that cannot be deleted leaves the
  // result as it is.
  std::error_code ignored;
  fs::remove_all(work, ignored);
  // Succeeds only when every generated frame counts as backed up and the requests stay within the
  // target. A fast run that misses evidence therefore still returns 1.
  return static_cast<int64_t>(summary.backed_up.size()) == frames && total <= 2 * folders ? 0 : 1;
}
