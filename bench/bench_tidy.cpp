// The duplicate clean-up and the offload on generated files. bench/compare_tidy.sh times them
// beside plain tools on the same files:
//   bench_tidy duplicates <folder> [groups]   writes <folder>/data/corvane.sqlite3 with 100,000
//                                             frames, of which `groups` (10,000) groups of three
//                                             32 KiB files are on disk below <folder>/volume
//   bench_tidy plan <folder>                  `groups` and `build_plan` of every group into
//                                             <folder>/volume/Surplus; prints the seconds
//   bench_tidy run <folder>                   runs that plan, prints the seconds of the run
//                                             alone (its processor seconds on standard error),
//                                             then undoes it (untimed)
//   bench_tidy reference <folder>            the durable reference loop over the same surplus
//                                             copies: per file one journal line appended and
//                                             flushed to the device, then a rename that never
//                                             replaces into <folder>/volume/Reference; prints the
//                                             seconds, then moves everything back (untimed)
//   bench_tidy intermediates <folder> [files] writes a finished run of `files` (4,000) 256 KiB
//                                             intermediates and a master below <folder>/volume
//   bench_tidy offload <folder> <destination> plans and runs the offload of that run into the
//                                             destination, prints the seconds, then undoes it

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/offload.hpp"
#include "platform/paths.hpp"
#include "tool_support.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int FRAMES = 100000;

using bench::open_catalogue;
using bench::seconds_of;

// The processor time of the process (user and system): what a run costs beyond waiting for the
// disk, which other load on the machine leaves nearly alone, unlike the wall clock.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string random_bytes(std::mt19937_64& random, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t word = random();
    std::memcpy(out.data() + i, &word, 8);
  }
  return out;
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

int duplicates_files(const fs::path& folder, int groups) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  const fs::path volume = folder / "volume";
  fs::create_directories(volume);
  const db::StorageLocation location = organizer::location_for(s, volume);
  std::mt19937_64 random(42);
  int64_t frames = 0;
  for (int g = 0; g < groups; ++g) {
    const std::string bytes = random_bytes(random, 32768);
    const std::string hash = sha256_hex(bytes);
    const std::string name = "g" + std::to_string(g) + ".fits";
    const std::string night = "night" + std::to_string(g / 100);
    for (const std::string top : {"Archive", "Lights", "copy"}) {
      const fs::path path = volume / top / night / name;
      write(path, bytes);
      db::Frame frame;
      frame.storage_location_id = location.id;
      frame.relative_path = organizer::relative_to_volume(path, location);
      frame.file_name = name;
      frame.frame_type = "light";
      frame.file_hash = hash;
      frame.file_size_bytes = 32768;
      db::insert(s, frame);
      ++frames;
    }
  }
  for (; frames < FRAMES; ++frames) {
    db::Frame frame;
    frame.storage_location_id = location.id;
    frame.relative_path = "Catalogued/" + std::to_string(frames) + ".fits";
    frame.frame_type = "light";
    frame.file_hash = sha256_hex(std::to_string(frames));
    frame.file_size_bytes = 32768;
    db::insert(s, frame);
  }
  s.commit();
  engine->dispose();
  return 0;
}

std::set<std::string> duplicate_keys(db::Session& s) {
  std::set<std::string> keys;
  for (const auto& group : duplicates::groups(s)) keys.insert(group.key);
  return keys;
}

int plan(const fs::path& folder) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  size_t items = 0;
  const double t = seconds_of([&] { items = duplicates::build_plan(s, duplicate_keys(s), folder / "volume/Surplus").items.size(); });
  std::fprintf(stderr, "%zu surplus copies\n", items);
  std::printf("%.6f\n", t);
  engine->dispose();
  return 0;
}

int run(const fs::path& folder) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  const duplicates::DuplicatePlan planned = duplicates::build_plan(s, duplicate_keys(s), folder / "volume/Surplus");
  std::optional<manifest::Manifest> record;
  const double cpu = cpu_seconds();
  const double t = seconds_of([&] { record.emplace(duplicates::execute(s, planned)); });
  const double used = cpu_seconds() - cpu;
  std::fprintf(stderr, "%zu moved, cpu %.3f s\n", record->moves().size(), used);
  duplicates::undo(s, *record);
  std::printf("%.6f\n", t);
  engine->dispose();
  return 0;
}

int reference(const fs::path& folder) {
  const fs::path volume = folder / "volume";
  std::vector<std::pair<fs::path, fs::path>> moves;
  for (const std::string top : {"Lights", "copy"}) {
    for (const auto& entry : fs::recursive_directory_iterator(volume / top)) {
      if (!entry.is_regular_file()) continue;
      moves.emplace_back(entry.path(), volume / "Reference" / fs::relative(entry.path(), volume));
    }
  }
  for (const auto& [from, to] : moves) fs::create_directories(to.parent_path());
  const int journal = ::open((folder / "reference.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (journal < 0) return 1;
  const double t = seconds_of([&] {
    for (const auto& [from, to] : moves) {
      const std::string line = "{\"source\": \"" + from.string() + "\", \"target\": \"" + to.string() + "\"}\n";
      if (::write(journal, line.data(), line.size()) < 0 || ::fdatasync(journal) != 0) throw std::runtime_error("journal");
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw std::runtime_error("rename");
      }
    }
  });
  ::close(journal);
  for (const auto& [from, to] : moves) fs::rename(to, from);
  fs::remove_all(volume / "Reference");
  fs::remove(folder / "reference.jsonl");
  std::printf("%.6f\n", t);
  return 0;
}

int intermediates(const fs::path& folder, int files) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  const fs::path volume = folder / "volume";
  fs::create_directories(volume);
  const db::StorageLocation location = organizer::location_for(s, volume);
  std::mt19937_64 random(7);
  const auto add = [&](const fs::path& path, const std::string& stage, const std::string& bytes) {
    write(path, bytes);
    db::PipelineArtifact artifact{.storage_location_id = location.id,
                                  .relative_path = organizer::relative_to_volume(path, location),
                                  .file_size_bytes = static_cast<int64_t>(bytes.size())};
    artifact.file_name = path.filename().string();
    artifact.kind = stage == "master" ? "master" : "intermediate";
    artifact.pipeline_stage = stage;
    artifact.config_signature = "light|bin1|exp300.0|filtL";
    artifact.described_at = "2025-01-01T00:00:00Z";
    db::insert(s, artifact);
  };
  const fs::path run = volume / "Astro/M31/pi";
  add(run / "master/masterLight.xisf", "master", random_bytes(random, 4096));
  for (int i = 0; i < files; ++i) {
    const std::string stage = i % 2 ? "registered" : "calibrated";
    add(run / stage / "Light_BIN-1" / ("frame" + std::to_string(i) + ".xisf"), stage, random_bytes(random, 262144));
  }
  s.commit();
  engine->dispose();
  return 0;
}

int offload_run(const fs::path& folder, const fs::path& destination) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  std::optional<manifest::Manifest> record;
  const double t = seconds_of([&] {
    std::set<std::string> keys;
    for (const auto& group : offload::groups(s)) keys.insert(group.key);
    record.emplace(offload::execute(s, offload::build_plan(s, keys, destination)));
  });
  std::fprintf(stderr, "%zu moved\n", record->moves().size());
  offload::undo(s, *record);
  std::printf("%.6f\n", t);
  engine->dispose();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string action = argv[1];
  const fs::path folder = argv[2];
  try {
    if (action == "duplicates") return duplicates_files(folder, argc > 3 ? std::stoi(argv[3]) : 10000);
    if (action == "plan") return plan(folder);
    if (action == "run") return run(folder);
    if (action == "reference") return reference(folder);
    if (action == "intermediates") return intermediates(folder, argc > 3 ? std::stoi(argv[3]) : 4000);
    if (action == "offload" && argc > 3) return offload_run(folder, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", recorded_text(e).c_str());
    return 1;
  }
  return 2;
}
