// The purge review of a generated destination of 50 versions (CORVANE_BENCH_VERSIONS), each with
// a catalogue copy of 20 MB (CORVANE_BENCH_CATALOGUE_MB) and one object, half of them trashed,
// through the real helper (this program itself), beside `openssl dgst -sha256` over the same
// catalogue copies. The review reads every version file in full, so it can be no faster than
// hashing them; the target is at most 1.2 times the time of openssl.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_folder.hpp"
#include "db/engine.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Creates the parent folders first, because an ofstream opens no file in a folder that does not
// exist. Binary mode and the explicit length carry the null bytes of a catalogue block through
// unchanged.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Describes a complete version with a single entry. The entry's digest and its object path both
// come from object_bytes, so the object file that main writes at that path matches what the
// inventory says about it. The catalogue digest is passed in, as main already holds the large
// block and hashes it there.
Json inventory_of(const std::string& id, const std::string& object_bytes, const std::string& catalogue_digest) {
  const std::string digest = sha256_hex(object_bytes);
  Json entry = Json::object();
  entry["source"] = cat("/archive/night/", id, ".fits");
  entry["relative"] = cat("Archive-0123456789ab/night/", id, ".fits");
  entry["digest"] = digest;
  entry["size"] = static_cast<int64_t>(object_bytes.size());
  // The times are fixed numbers, not read from a file; the source under /archive/night is not
  // created by this program.
  entry["mtime_ns"] = 1700000000000000000;
  entry["frame_id"] = nullptr;
  entry["project"] = "M 31";
  entry["kind"] = "light";
  entry["present"] = false;
  entry["independent"] = true;
  entry["object"] = repo::object_path(digest);
  entry["verified_at"] = "2024-03-01T21:00:00+00:00";
  entry["target_mtime_ns"] = 1700000000000000001;
  Json inventory = Json::object();
  inventory["format"] = repo::FORMAT;
  inventory["id"] = id;
  inventory["name"] = "Bench";
  inventory["job"] = Json::object();
  inventory["version"] = "1";
  inventory["started_at"] = "2024-03-01T21:00:00+00:00";
  inventory["status"] = "complete";
  inventory["entries"] = Json::array({entry});
  // The path names the place under the runs folder for a trashed version too, though main then
  // writes the copy into the trash. It records where the version was made, not where it lies now.
  inventory["catalogue"] = Json{{"path", cat(repo::DIRECTORY, "/", repo::RUNS, "/", id, "/", repo::CATALOGUE)},
                                {"digest", catalogue_digest}};
  inventory["errors"] = Json::array();
  inventory["retry_of"] = nullptr;
  inventory["planned_files"] = 1;
  inventory["skipped"] = Json::array();
  inventory["destination"] = Json::object();
  inventory["finished_at"] = "2024-03-01T22:00:00+00:00";
  return inventory;
}

}  // namespace

int main(int argc, char** argv) {
  // The helper is this same executable started with one argument. The test has to come before
  // everything else, or each helper process would start generating a destination of its own.
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  // Resolving /proc/self/exe gives the real path of the running binary, so the helper starts
  // whatever the working folder or argv[0] is.
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  const char* versions_wanted = std::getenv("CORVANE_BENCH_VERSIONS");
  const char* size_wanted = std::getenv("CORVANE_BENCH_CATALOGUE_MB");
  const int64_t versions = versions_wanted ? std::atoll(versions_wanted) : 50;
  const int64_t megabytes = size_wanted ? std::atoll(size_wanted) : 20;
  bench::DataFolder data("backup-cleanup");
  const fs::path destination = fs::temp_directory_path() / ("corvane-bench-cleanup-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same process id would add its versions to the
  // ones counted here.
  fs::remove_all(destination);
  db::init(paths::data_dir() / "corvane.sqlite3");

  std::printf("generating %lld versions with catalogue copies of %lld MB\n", static_cast<long long>(versions),
              static_cast<long long>(megabytes));
  std::vector<std::string> catalogues;
  // One buffer serves all versions, so memory stays at one catalogue copy: 20 MB is 20,971,520
  // bytes.
  std::string block(static_cast<size_t>(megabytes) * 1048576, '\0');
  for (int64_t v = 0; v < versions; ++v) {
    // Ids are the first 32 hex digits of a hash of the number, so they repeat from run to run. The
    // other prefix used for operation gives the trash folder a name different from the version's
    // id.
    const std::string id = sha256_hex(cat("version-", v)).substr(0, 32);
    // Changes one byte in every 4096, which is cheap but gives neighbouring versions different
    // digests. The cast keeps the low eight bits: for version 3 the byte of page 300 is 303,
    // stored as 47.
    for (size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(v + static_cast<int64_t>(i / 4096));
    const std::string object = cat("object of version ", v);
    const Json inventory = inventory_of(id, object, sha256_hex(block));
    // Half of the versions lie in the trash, as a ledger says after a move.
    const bool trashed = v % 2 == 1;
    const std::string operation = sha256_hex(cat("operation-", v)).substr(0, 32);
    // A trashed version lies one level deeper, in a subfolder of its operation, because the ledger
    // written below sits beside that subfolder. A version that was not moved lies directly under
    // its id.
    const fs::path folder = trashed ? destination / repo::DIRECTORY / backup_trash::TRASH / operation / backup_trash::RUN
                                    : destination / repo::DIRECTORY / repo::RUNS / id;
    write(folder / repo::INVENTORY, json_pretty(inventory));
    write(folder / repo::CATALOGUE, block);
    // The object goes to its usual place for trashed versions as well, which fits the empty object
    // list of their ledger. Reading the path back from the inventory keeps file and record in
    // step.
    write(destination / inventory["entries"][0]["object"].get<std::string>(), object);
    catalogues.push_back((folder / repo::CATALOGUE).string());
    if (trashed) {
      Json ledger = Json::object();
      ledger["format"] = backup_trash::FORMAT;
      ledger["run_id"] = id;
      ledger["original_status"] = "complete";
      ledger["inventory"] = repo::inventory_path(id);
      ledger["objects"] = Json::array();
      ledger["state"] = "deleted";
      ledger["at"] = "2024-03-02T21:00:00+00:00";
      write(folder.parent_path() / backup_trash::LEDGER, json_pretty(ledger));
    }
  }

  std::string command = "openssl dgst -sha256";
  // The single quotes keep a path with spaces together as one argument of the shell.
  for (const std::string& file : catalogues) command += " '" + file + "'";
  command += " > /dev/null";
  // This time includes starting the shell and openssl. It is taken before the review, so the
  // review reads files that were read a moment ago and are likely still in the page cache.
  const auto hashed = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double openssl = std::chrono::duration<double>(std::chrono::steady_clock::now() - hashed).count();

  repo::clear_resolved();
  // The scope is not passed to plan, so it must stay alive during the call. Building it before the
  // clock starts keeps its setup out of the measured time.
  backup_io::Bounded scope(nullptr, nullptr, helper);
  const auto started = std::chrono::steady_clock::now();
  const backup_cleanup::Plan plan = backup_cleanup::plan(destination);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The trashed count comes from the plan, not from the generator, so it shows whether the review
  // found them: 50 versions should give 25, the odd numbers. The ratio is only printed and does
  // not change the exit code.
  std::printf("purge review of %lld versions (%zu trashed): %.2f s; openssl dgst -sha256 over the catalogue copies: "
              "%.2f s (exit %d); ratio %.2f (target at most 1.2)\n",
              static_cast<long long>(versions), plan.versions.size(), seconds, openssl, status,
              openssl > 0 ? seconds / openssl : 0.0);
  fs::remove_all(destination);
  return 0;
}
