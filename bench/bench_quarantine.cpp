// The working-set export beside plain hard links:
//   make <work> <frames>   a catalogue in <work> with <frames> small raw lights of one project on a
//                          dual-line filter, every line usable, each on disk below <work>/raw
//   export <work> <out>    prints the seconds one export into <out> takes (2 × <frames> links)
// bench/compare_quarantine.sh puts it beside `cp -l` making the same links.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/tidying/quarantine.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

int make(const fs::path& work, int frames) {
  fs::create_directories(work / "raw");
  paths::set_data_dir(work);
  auto engine = db::create_db_engine(work / "corvane.sqlite3");
  db::Session s(engine);
  db::StorageLocation volume{.label = "Bench", .volume_id = "fsuuid-bench", .last_known_mount = work.string()};
  db::insert(s, volume);
  db::Project project{.name = "NGC 7000"};
  db::insert(s, project);
  const Json detail{{"lines", Json::array({Json{{"line", "Ha"}, {"usable", true}, {"bandwidth_nm", 7.0}},
                                           Json{{"line", "OIII"}, {"usable", true}, {"bandwidth_nm", 7.0}}})}};
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "raw/L_%06d.fits", i);
    std::ofstream(work / name) << "frame " << i;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-08-%02dT%02d:%02d:%02d", 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60,
                  i % 60);
    db::Frame f{.project_id = project.id,
                .storage_location_id = volume.id,
                .relative_path = name,
                .captured_at = std::string(stamp),
                .frame_type = "light",
                .exposure_seconds = 300.0,
                .filter = "Duo",
                .analysis_status_source = "talix_window",
                .analysis_detail = detail};
    db::insert(s, f);
  }
  s.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s make <work> <frames> | export <work> <out>\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  const fs::path work = argv[2];
  if (command == "make") return make(work, std::stoi(argv[3]));
  if (command != "export") return 2;
  paths::set_data_dir(work);
  auto engine = db::create_db_engine(work / "corvane.sqlite3");
  db::Session s(engine);
  const auto start = std::chrono::steady_clock::now();
  const quarantine::ExportResult result = quarantine::export_working_sets(s, argv[3]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%zu sets, %lld members, %lld linked\n", result.sets.size(),
               static_cast<long long>(result.frames()), static_cast<long long>(result.linked));
  std::printf("%.6f\n", seconds);
  return 0;
}
