// The organiser on the 100,000-frame generated catalogue with a small file at every catalogued
// path. bench/compare_organise.sh times it beside plain tools on the same tree:
//   bench_organise generate <folder>   writes <folder>/data/corvane.sqlite3 and a 64-byte file at
//                                      every catalogued path below <folder>/volume and
//                                      <folder>/copy (the two volumes' mounts)
//   bench_organise plan <folder>       builds the organise plan into <folder>/organised and prints
//                                      the seconds of `build_plan` alone (its processor seconds
//                                      on standard error, as "cpu <seconds>")
//   bench_organise list <folder> <n>   prints the volume-relative paths of the first n frames of
//                                      the first volume (the files the runs below move)
//   bench_organise run <folder> <n> [<root>]   organises those frames into <root> (by default
//                                      <folder>/organised; the durable run: one flushed intent
//                                      and one commit per file) and prints the seconds of the run
//                                      alone (its processor seconds, which the disk's flush
//                                      latency does not move, on stderr)
//   bench_organise undo <folder>       puts the newest organise run back; prints its seconds
//   bench_organise reference <from> <to> <journal>   the reference loop: per listed file (read
//                                      from standard input) one appended line flushed to the
//                                      device, then a no-replace rename into the same place
//                                      below <to>; prints its seconds
//   bench_organise lines <journal>     the reference loop's journal alone: per listed file one
//                                      appended line flushed to the device; prints its seconds
// The plan writes nothing (its only catalogue writes, hashes of colliding frames, are rolled back).

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "tool_support.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

using bench::open_catalogue;
using bench::seconds_of;

// The processor time of the process (user and system), which other load on the machine leaves
// nearly alone, unlike the wall clock.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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
  const double cpu_before = cpu_seconds();
  const double seconds = seconds_of([&] { made = organizer::build_plan(s, folder / "organised"); });
  const double cpu = cpu_seconds() - cpu_before;
  s.rollback();
  engine->dispose();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "moves %zu, skipped %zu, in place %lld\ncpu %.6f\n", made.moves.size(), made.skipped.size(),
               static_cast<long long>(made.already_in_place), cpu);
  return 0;
}

std::vector<std::pair<int64_t, std::string>> first_frames(db::Session& s, int n) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const auto& row : s.query("SELECT f.id, f.relative_path FROM frame f JOIN storage_location l "
                                 "ON l.id = f.storage_location_id WHERE l.volume_id = 'fsuuid-bench' "
                                 "ORDER BY f.id LIMIT ?",
                                 {n})) {
    out.emplace_back(row.integer(0), row.text(1));
  }
  return out;
}

int list(const fs::path& folder, int n) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  for (const auto& [id, path] : first_frames(s, n)) std::printf("%s\n", path.c_str());
  s.rollback();
  engine->dispose();
  return 0;
}

int run(const fs::path& folder, int n, const fs::path& root) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  std::set<int64_t> ids;
  for (const auto& [id, path] : first_frames(s, n)) ids.insert(id);
  organizer::OrganisePlan made = organizer::build_plan(s, root, organizer::DEFAULT_PROJECT_TEMPLATE,
                                                       organizer::DEFAULT_POOL_TEMPLATE, true, ids);
  s.commit();
  std::optional<manifest::Manifest> journal;
  const double cpu = cpu_seconds();
  const double seconds = seconds_of([&] { journal.emplace(durable_run::execute_plan(s, made)); });
  const double used = cpu_seconds() - cpu;
  engine->dispose();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "moves %zu, cpu %.3f s\n", made.moves.size(), used);
  return 0;
}

int undo(const fs::path& folder) {
  auto engine = open_catalogue(folder);
  db::Session s(engine);
  const auto runs = manifest::list_manifests(manifest::ORGANISE);
  if (runs.empty()) return 1;
  const manifest::Manifest newest = manifest::Manifest::open(runs.front());
  run_summary::UndoResult result;
  const double cpu = cpu_seconds();
  const double seconds = seconds_of([&] { result = durable_run::undo(s, newest); });
  const double used = cpu_seconds() - cpu;
  engine->dispose();
  std::printf("%.6f\n", seconds);
  std::fprintf(stderr, "restored %lld, failed %lld, cpu %.3f s\n", static_cast<long long>(result.restored),
               static_cast<long long>(result.failed), used);
  return 0;
}

// The reference loop, or its journal alone when there is no `to`.
int reference(const fs::path& from, const std::optional<fs::path>& to, const fs::path& journal) {
  std::vector<std::string> names;
  for (std::string line; std::getline(std::cin, line);) names.push_back(line);
  const int out = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return 1;
  const double seconds = seconds_of([&] {
    for (const std::string& name : names) {
      const std::string line = "{\"kind\": \"intent\", \"source\": \"" + name + "\"}\n";
      if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fdatasync(out) != 0) {
        std::exit(1);
      }
      if (!to) continue;
      const fs::path target = *to / name;
      fs::create_directories(target.parent_path());
      if (::renameat2(AT_FDCWD, (from / name).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) std::exit(1);
    }
  });
  ::close(out);
  std::printf("%.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 3) return generate(fs::absolute(argv[2]));
  if (mode == "plan" && argc == 3) return plan(fs::absolute(argv[2]));
  if (mode == "list" && argc == 4) return list(fs::absolute(argv[2]), std::stoi(argv[3]));
  if (mode == "run" && (argc == 4 || argc == 5)) {
    const fs::path folder = fs::absolute(argv[2]);
    return run(folder, std::stoi(argv[3]), argc == 5 ? fs::absolute(argv[4]) : folder / "organised");
  }
  if (mode == "lines" && argc == 3) return reference({}, std::nullopt, fs::absolute(argv[2]));
  if (mode == "undo" && argc == 3) return undo(fs::absolute(argv[2]));
  if (mode == "reference" && argc == 5) return reference(fs::absolute(argv[2]), fs::absolute(argv[3]), fs::absolute(argv[4]));
  std::fprintf(stderr, "usage: %s [generate|plan <folder> | list <folder> <n> | run <folder> <n> [<root>] | undo <folder> | "
               "reference <from> <to> <journal> | lines <journal>]\n", argv[0]);
  return 2;
}
