// The plain project copy beside plain tools; bench/compare_project_copy.sh runs it. Every timed
// command prints the seconds of its measured step alone (counts go to the error stream):
//   bench_project_copy make-copy <folder> <lights> <MiB>   a project of <lights> lights of <MiB>
//                       MiB each, with a few darks (in the shared pool) and flats of the same size,
//                       below <folder>/raw, and a catalogue of just that
//   bench_project_copy make-plan <folder> <lights>          the 100,000-frame generated catalogue
//                       plus a project of <lights> small lights with darks and flats below
//                       <folder>/raw
//   bench_project_copy candidates <folder>                 the candidate list (with file checks)
//   bench_project_copy plan <folder>                       `build_plan` of the added project into
//                       <folder>/out, with its calibration
//   bench_project_copy copy <folder>                       `execute` of that plan (planned first,
//                       untimed)

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/tidying/archive_backup.hpp"
#include "generated_archive.hpp"
#include "tool_support.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr const char* PROJECT = "Copy bench";
constexpr const char* CAMERA = "Bench camera";

void write_bytes(const fs::path& path, size_t bytes, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 17);
  for (size_t left = bytes; left > 0;) {
    for (uint64_t& word : block) word = random();
    const size_t n = std::min(left, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// The project with its files; the darks sit in the shared pool, the flats in the project's night.
void add_project(db::Session& s, const fs::path& folder, int lights, int calibration, size_t bytes) {
  std::mt19937_64 random(42);
  const fs::path raw = folder / "raw";
  db::StorageLocation volume{.label = "Bench disk", .volume_id = "fsuuid-copy-bench", .last_known_mount = raw.string()};
  db::insert(s, volume);
  db::Project project{.name = PROJECT};
  db::insert(s, project);
  db::ObservingSession block{.project_id = project.id, .session_date = "2024-03-05"};
  db::insert(s, block);
  const auto add = [&](const std::string& rel, const std::string& type, std::optional<int64_t> project_id,
                       std::optional<int64_t> session_id, double exposure) {
    write_bytes(raw / rel, bytes, random);
    db::Frame f{.session_id = session_id,
                .project_id = project_id,
                .storage_location_id = volume.id,
                .relative_path = rel,
                .file_name = fs::path(rel).filename().string(),
                .file_size_bytes = static_cast<int64_t>(bytes),
                .captured_at = "2024-03-05T21:00:00+00:00",
                .frame_type = type,
                .exposure_seconds = exposure,
                .filter = type == "dark" ? std::nullopt : std::optional<std::string>("Ha"),
                .gain = 100,
                .offset = 50,
                .set_temp_c = -10,
                .binning_x = 1,
                .binning_y = 1,
                .instrument = CAMERA};
    db::insert(s, f);
  };
  for (int i = 0; i < lights; ++i) {
    add("lights/" + std::to_string(i / 500) + "/light_" + std::to_string(i) + ".fits", "light", project.id, block.id, 300);
  }
  for (int i = 0; i < calibration; ++i) {
    add("darks/dark_" + std::to_string(i) + ".fits", "dark", std::nullopt, std::nullopt, 300);
    add("flats/flat_" + std::to_string(i) + ".fits", "flat", project.id, block.id, 2);
  }
}

int make(const fs::path& folder, bool generated, int lights, int calibration, size_t bytes) {
  auto engine = bench::open_catalogue(folder);
  {
    db::Session s(engine);
    if (generated) bench::fill_archive(s);
    add_project(s, folder, lights, calibration, bytes);
    s.commit();
  }
  engine->dispose();
  return 0;
}

// The process's processor time: on a loaded machine a steadier figure than the wall clock.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int64_t project_id(db::Session& s) {
  return s.query_one("SELECT id FROM project WHERE name = ?", {PROJECT})->integer(0);
}

archive_backup::BackupPlan planned(db::Session& s, const fs::path& folder) {
  return archive_backup::build_plan(s, std::set<int64_t>{project_id(s)}, folder / "out");
}

int run(const std::string& command, const fs::path& folder) {
  auto engine = bench::open_catalogue(folder);
  double seconds = 0;
  {
    db::Session s(engine);
    if (command == "candidates") {
      size_t found = 0;
      seconds = bench::seconds_of([&] { found = archive_backup::candidates(s, true).size(); });
      std::fprintf(stderr, "%zu candidates\n", found);
    } else if (command == "plan") {
      archive_backup::BackupPlan plan;
      const double cpu_start = cpu_seconds();
      seconds = bench::seconds_of([&] { plan = planned(s, folder); });
      const double cpu = cpu_seconds() - cpu_start;
      std::fprintf(stderr, "%zu items, %zu ready, %lld calibration, %zu needs, %.6f s of processor time\n",
                   plan.items.size(), plan.ready_items().size(), static_cast<long long>(plan.calibration_items()),
                   plan.needs.size(), cpu);
    } else if (command == "copy") {
      const archive_backup::BackupPlan plan = planned(s, folder);
      s.rollback();
      seconds = bench::seconds_of([&] { archive_backup::execute(plan); });
      std::fprintf(stderr, "%zu files copied\n", plan.ready_items().size());
    } else {
      return 2;
    }
  }
  engine->dispose();
  std::printf("%.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make-copy|make-plan|candidates|plan|copy <folder> …\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  const fs::path folder = argv[2];
  try {
    if (command == "make-copy" && argc == 5) {
      return make(folder, false, std::stoi(argv[3]), 2, std::stoul(argv[4]) * 1024 * 1024);
    }
    if (command == "make-plan" && argc == 4) return make(folder, true, std::stoi(argv[3]), 50, 4096);
    return run(command, folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
