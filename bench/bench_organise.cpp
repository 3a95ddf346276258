// The organiser on the 100,000-frame generated catalogue with a small file at every catalogued
// path. bench/compare_organise.sh times it beside plain tools on the same tree:
//   bench_organise generate <folder>   writes <folder>/data/corvane.sqlite3 and a 64-byte file at
//                                      every catalogued path below <folder>/volume and
//                                      <folder>/copy (the two volumes' mounts)
//   bench_organise plan <folder>       builds the organise plan into <folder>/organised and prints
//                                      the seconds of `build_plan` alone
// The plan writes nothing (its only catalogue writes, hashes of colliding frames, are rolled back).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/fileops/organizer.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<db::Engine> open_catalogue(const fs::path& folder) {
  fs::create_directories(folder / "data");
  paths::set_data_dir(folder / "data");
  return db::create_db_engine(folder / "data" / "corvane.sqlite3");
}

template <class F>
double seconds_of(F&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int generate(const fs::path& folder) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  bench::fill_archive(s);
  const fs::path volume = folder / "volume";
  const fs::path copy = folder / "copy";
  s.exec("UPDATE storage_location SET last_known_mount = ? WHERE volume_id = 'fsuuid-bench'", {volume.string()});
  s.exec("UPDATE storage_location SET last_known_mount = ? WHERE volume_id = 'fsuuid-bench-copy'", {copy.string()});
  s.commit();
  const std::string bytes(64, 'x');
  int64_t files = 0;
  for (const auto& row : s.query("SELECT l.last_known_mount, f.relative_path FROM frame f "
                                 "JOIN storage_location l ON l.id = f.storage_location_id")) {
    const fs::path path = fs::path(row.text(0)) / row.text(1);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ++files;
  }
  engine->dispose();
  std::fprintf(stderr, "%lld files\n", static_cast<long long>(files));
  return 0;
}

int plan(const fs::path& folder) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  organizer::OrganisePlan made;
  const double seconds = seconds_of([&] { made = organizer::build_plan(s, folder / "organised"); });
  s.rollback();
  engine->dispose();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "moves %zu, skipped %zu, in place %lld\n", made.moves.size(), made.skipped.size(),
               static_cast<long long>(made.already_in_place));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 3) return generate(fs::absolute(argv[2]));
  if (mode == "plan" && argc == 3) return plan(fs::absolute(argv[2]));
  std::fprintf(stderr, "usage: %s [generate <folder> | plan <folder>]\n", argv[0]);
  return 2;
}
