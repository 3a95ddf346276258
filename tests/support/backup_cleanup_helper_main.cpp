// A second process for the crash tests of the destination's tidying operations: reviews, then
// purges trashed versions, settles interrupted versions or removes scratch files on the
// catalogue of a data folder, and kills itself with SIGKILL the first time it reaches a point.
//   purge-dies <data folder> <file helper program> <destination> <point> <run id>…
//   settle-dies <data folder> <file helper program> <destination> <point>
//   scratch-dies <data folder> <file helper program> <destination> <point>
// Prints "ok" when the operation ends without reaching the point, "error <text>" when it fails.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "db/fault_points.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "platform/paths.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string mode = argv[1];
  try {
    paths::set_data_dir(std::filesystem::path(argv[2]));
    backup_io::Options options;
    options.command = {argv[3], "--backup-file-io"};
    const backup_io::Bounded scope(nullptr, nullptr, options);
    const std::filesystem::path destination = argv[4];
    const std::string point = argv[5];
    const auto arm = [&point] {
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
    };
    // Reviews run before the point is armed: only the operation itself may die.
    if (mode == "purge-dies") {
      const backup_cleanup::Plan plan = backup_cleanup::plan(destination);
      arm();
      backup_cleanup::execute(plan, std::vector<std::string>(argv + 6, argv + argc));
    } else if (mode == "settle-dies") {
      const backup_settle::Plan plan = backup_settle::plan(destination);
      arm();
      backup_settle::execute(plan);
    } else if (mode == "scratch-dies") {
      const backup_scratch::Plan plan = backup_scratch::plan(destination);
      arm();
      backup_scratch::execute(plan);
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
