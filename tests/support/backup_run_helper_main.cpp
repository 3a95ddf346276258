// A second process for the backup run's crash tests: previews and runs a backup job on the
// catalogue of a data folder and kills itself with SIGKILL the first time the run reaches a
// named point.
//   run-dies <data folder> <file helper program> <job JSON> <point> [overlap|alone] [group]
// With "overlap" every new object overlaps with the next, however small. With "group" its file
// helper dies with it, as when the whole process group is killed.
//   restore-dies <data folder> <file helper program> <catalogue copy> <point>
// Restores the catalogue from a version's copy as "Restore catalogue…" does, then settles as the
// next start does, dying at the point ("" dies nowhere).
// Prints "ok" when the run ends without reaching the point, "error <text>" when it fails.

#include <csignal>
#include <iostream>
#include <string>

#include "db/database_reset.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/run.hpp"
#include "platform/child_process.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"
#include "util/time_text.hpp"

using namespace corvane;

namespace {

int restore_dies(char** argv) {
  paths::set_data_dir(std::filesystem::path(argv[2]));
  const std::string point = argv[5];
  db::fault_points::install([point](std::string_view reached) {
    if (reached == point) std::raise(SIGKILL);
  });
  db::snapshots::Snapshot copy;
  copy.path = argv[4];
  copy.kind = db::snapshots::ROUTINE;
  copy.taken_at_us = clock::now_us();
  copy.size_bytes = static_cast<int64_t>(std::filesystem::file_size(copy.path));
  db::restore_catalogue(copy);
  backup_io::Options options;
  options.command = {argv[3], "--backup-file-io"};
  backup_io::Bounded scope(nullptr, nullptr, options);
  backup_jobs::reconcile_interrupted();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "restore-dies") {
    try {
      restore_dies(argv);
    } catch (const std::exception& e) {
      std::cout << "error " << e.what() << std::endl;
      return 1;
    }
    std::cout << "ok" << std::endl;
    return 0;
  }
  if (argc < 6 || std::string(argv[1]) != "run-dies") return 2;
  try {
    paths::set_data_dir(std::filesystem::path(argv[2]));
    backup_io::Options options;
    options.command = {argv[3], "--backup-file-io"};
    backup_io::Bounded scope(nullptr, nullptr, options);
    const backup_jobs::Job job = backup_jobs::job_from_json(parse_json(argv[4]));
    const backup_plan::Plan plan = backup_plan::build_plan(job);
    const std::string point = argv[5];
    if (argc > 6 && std::string(argv[6]) == "overlap") backup_run::_set_overlap_bytes(0);
    const bool group = argc > 7 && std::string(argv[7]) == "group";
    db::fault_points::install([point, group, &scope](std::string_view reached) {
      if (reached != point) return;
      if (group) {
        if (platform::ChildProcess* helper = scope.session().process()) helper->kill();
      }
      std::raise(SIGKILL);
    });
    backup_run::execute(plan);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ok" << std::endl;
  return 0;
}
