// A second process for the crash tests of recoveries and recovery tests: plans one over the
// catalogue of a data folder, then carries it out, killing itself with SIGKILL the first time it
// reaches a named point.
//   recover-dies <data folder> <file helper program…> <root> <inventory> <target folder> <point>
//   test-dies    <data folder> <file helper program…> <root> <inventory> <parent folder>  <point>
// The file helper program is given as one argument, its words separated by "|". Prints "ok" when
// the work ends without reaching the point, "error <text>" when it fails.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "db/fault_points.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "platform/paths.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 8) return 2;
  const std::string mode = argv[1];
  if (mode != "recover-dies" && mode != "test-dies") return 2;
  try {
    paths::set_data_dir(std::filesystem::path(argv[2]));
    backup_io::Options options;
    std::string words = argv[3];
    for (size_t cut; (cut = words.find('|')) != std::string::npos; words.erase(0, cut + 1)) {
      options.command.push_back(words.substr(0, cut));
    }
    options.command.push_back(words);
    const backup_io::Bounded scope(nullptr, nullptr, options);
    const std::string point = argv[7];
    if (mode == "recover-dies") {
      backup_recovery::PlanOptions planning;
      planning.verify_sources = false;
      const backup_recovery::RecoveryPlan plan = backup_recovery::recovery_plan(argv[4], argv[5], argv[6], planning);
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
      backup_recovery::recover(plan);
    } else {
      backup_recovery_test::PlanOptions planning;
      planning.mode = "full";
      const backup_recovery_test::TestPlan plan = backup_recovery_test::plan(argv[4], argv[5], argv[6], planning);
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      });
      backup_recovery_test::execute(plan);
    }
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ok" << std::endl;
  return 0;
}
