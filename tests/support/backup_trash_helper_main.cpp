// A second process for the crash tests of the version trash and retention: moves a version to the
// trash, restores one, or runs a retention cleanup on the catalogue of a data folder, and kills
// itself with SIGKILL the first time it reaches a named point.
//   trash-dies <data folder> <file helper program> <destination> <inventory> <point>
//   restore-dies <data folder> <file helper program> <destination> <run id> <point>
//   retention-dies <data folder> <file helper program> <job id> <point> <run id>…
// Prints "ok" when the operation ends without reaching the point, "error <text>" when it fails.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "db/fault_points.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/repository/trash.hpp"
#include "platform/paths.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string mode = argv[1];
  try {
    paths::set_data_dir(std::filesystem::path(argv[2]));
    backup_io::Options options;
    options.command = {argv[3], "--backup-file-io"};
    const backup_io::Bounded scope(nullptr, nullptr, options);
    const std::string point = mode == "retention-dies" ? argv[5] : argv[6];
    // Reviews run before the point is armed: only the operation itself may die.
    if (mode == "trash-dies") {
      const backup_trash::TrashPlan plan = backup_trash::plan(argv[4], argv[5]);
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
      backup_trash::remove(plan);
    } else if (mode == "restore-dies") {
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
      backup_trash::restore(argv[4], argv[5]);
    } else if (mode == "retention-dies") {
      const backup_retention::Plan plan = backup_retention::plan(argv[4]);
      const std::vector<std::string> selected(argv + 6, argv + argc);
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
      backup_retention::execute(plan, selected);
    } else {
      return 2;
    }
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ok" << std::endl;
  return 0;
}
