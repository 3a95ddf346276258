// The review of the version trash over a generated repository of 200 versions of 500 entries
// each (CORVANE_BENCH_VERSIONS and CORVANE_BENCH_ENTRIES change the numbers), each version adding
// five objects of its own, through the real helper (this program itself): all versions reviewed
// together, as a retention cleanup does. Prints the time, the bytes of inventories and file
// journals, and how often the helper read and hashed a file: every inventory and file journal
// must be read or hashed once per review.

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
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

Json entry(int64_t object) {
  const std::string digest = sha256_hex(std::to_string(object));
  Json out = Json::object();
  out["source"] = cat("/archive/night/light_", object, ".fits");
  out["relative"] = cat("Archive-0123456789ab/night/light_", object, ".fits");
  out["digest"] = digest;
  out["size"] = 2048;
  out["mtime_ns"] = 1700000000000000000;
  out["frame_id"] = object;
  out["project"] = "M 31";
  out["kind"] = "light";
  out["present"] = false;
  out["independent"] = true;
  out["object"] = repo::object_path(digest);
  out["verified_at"] = "2024-03-01T21:00:00+00:00";
  out["target_mtime_ns"] = 1700000000000000001;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  const char* versions_wanted = std::getenv("CORVANE_BENCH_VERSIONS");
  const char* entries_wanted = std::getenv("CORVANE_BENCH_ENTRIES");
  const int64_t versions = versions_wanted ? std::atoll(versions_wanted) : 200;
  const int64_t entries = entries_wanted ? std::atoll(entries_wanted) : 500;
  bench::DataFolder data("backup-trash");
  const fs::path destination = fs::temp_directory_path() / ("corvane-bench-trash-" + std::to_string(::getpid()));
  fs::remove_all(destination);
  db::init(paths::data_dir() / "corvane.sqlite3");

  std::printf("generating %lld versions of %lld entries\n", static_cast<long long>(versions), static_cast<long long>(entries));
  std::vector<std::string> inventories;
  int64_t file_bytes = 0;
  for (int64_t v = 0; v < versions; ++v) {
    const std::string id = sha256_hex(cat("version-", v)).substr(0, 32);
    Json inventory = Json::object();
    inventory["format"] = repo::FORMAT;
    inventory["id"] = id;
    inventory["name"] = "Bench";
    inventory["job"] = Json::object();
    inventory["version"] = "1";
    inventory["started_at"] = "2024-03-01T21:00:00+00:00";
    inventory["status"] = "complete";
    inventory["entries"] = Json::array();
    std::string journal;
    // Five objects of its own, the rest shared with the versions before it.
    for (int64_t e = 0; e < entries; ++e) {
      const Json line = entry(e < entries - 5 ? e : entries + v * 5 + (e - (entries - 5)));
      inventory["entries"].push_back(line);
      journal += json_compact(line) + "\n";
    }
    inventory["catalogue"] = nullptr;
    inventory["errors"] = Json::array();
    inventory["retry_of"] = nullptr;
    inventory["planned_files"] = entries;
    inventory["skipped"] = Json::array();
    inventory["destination"] = Json::object();
    inventory["finished_at"] = "2024-03-01T22:00:00+00:00";
    const std::string text = json_pretty(inventory);
    const fs::path folder = destination / repo::DIRECTORY / repo::RUNS / id;
    write(folder / repo::INVENTORY, text);
    write(folder / repo::JOURNAL, journal);
    file_bytes += static_cast<int64_t>(text.size() + journal.size());
    inventories.push_back(repo::inventory_path(id));
  }
  std::sort(inventories.begin(), inventories.end());

  repo::clear_resolved();
  backup_io::Bounded scope(nullptr, nullptr, helper);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<backup_trash::TrashPlan> plans = backup_trash::plans(destination, inventories);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto& requests = scope.session().requests();
  const auto count = [&](const char* name) {
    const auto it = requests.find(name);
    return it == requests.end() ? int64_t{0} : it->second;
  };
  int64_t exclusive = 0;
  for (const backup_trash::TrashPlan& plan : plans) exclusive += static_cast<int64_t>(plan.objects.size());
  // An inventory is read and hashed by one request; a journal by a "hash" request.
  const int64_t inventory_reads = count("inventory_objects") + count("read_text");
  std::printf("trash review of %lld versions: %.2f s (target 3 s), %lld bytes of inventories and journals, "
              "inventory reads=%lld journal hashes=%lld (each file once: %s), %lld exclusive objects\n",
              static_cast<long long>(versions), seconds, static_cast<long long>(file_bytes),
              static_cast<long long>(inventory_reads), static_cast<long long>(count("hash")),
              inventory_reads == versions && count("hash") == versions ? "yes" : "no", static_cast<long long>(exclusive));
  fs::remove_all(destination);
  return 0;
}
