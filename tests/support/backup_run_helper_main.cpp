// A second process for the backup run's crash tests: previews and runs a backup job on the
// catalogue of a data folder and kills itself with SIGKILL the first time the run reaches a
// named point.
//   run-dies <data folder> <file helper program> <job JSON> <point> [overlap]
// With "overlap" every new object overlaps with the next, however small.
// Prints "ok" when the run ends without reaching the point, "error <text>" when it fails.

#include <csignal>
#include <iostream>
#include <string>

#include "db/fault_points.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/run.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 6 || std::string(argv[1]) != "run-dies") return 2;
  try {
    paths::set_data_dir(std::filesystem::path(argv[2]));
    backup_io::Options options;
    options.command = {argv[3], "--backup-file-io"};
    const backup_io::Bounded scope(nullptr, nullptr, options);
    const backup_jobs::Job job = backup_jobs::job_from_json(parse_json(argv[4]));
    const backup_plan::Plan plan = backup_plan::build_plan(job);
    const std::string point = argv[5];
    if (argc > 6 && std::string(argv[6]) == "overlap") backup_run::_set_overlap_bytes(0);
    db::fault_points::install([point](std::string_view reached) {
      if (reached == point) std::raise(SIGKILL);
    });
    backup_run::execute(plan);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ok" << std::endl;
  return 0;
}
