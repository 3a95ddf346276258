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

#include "db/engine.hpp"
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
  s.exec("INSERT INTO storage_location (label, volume_id, last_known_mount) VALUES ('Bench', 'fsuuid-bench', ?)",
         {work.string()});
  const int64_t volume = std::get<int64_t>(*s.scalar("SELECT MAX(id) FROM storage_location"));
  s.exec("INSERT INTO project (name) VALUES ('NGC 7000')");
  const int64_t project = std::get<int64_t>(*s.scalar("SELECT MAX(id) FROM project"));
  const std::string detail = json_compact(Json{
      {"lines", Json::array({Json{{"line", "Ha"}, {"usable", true}, {"bandwidth_nm", 7.0}},
                             Json{{"line", "OIII"}, {"usable", true}, {"bandwidth_nm", 7.0}}})}});
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "raw/L_%06d.fits", i);
    std::ofstream(work / name) << "frame " << i;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-08-%02dT%02d:%02d:%02d", 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60,
                  i % 60);
    s.exec(
        "INSERT INTO frame (project_id, storage_location_id, relative_path, captured_at, frame_type, exposure_seconds,"
        " filter, analysis_status_source, analysis_detail) VALUES (?, ?, ?, ?, 'light', 300, 'Duo', 'talix_window', ?)",
        {project, volume, std::string(name), std::string(stamp), detail});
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
