// A second process for the quarantine crash tests:
//   quarantine-stops <data folder> <quarantine|restore> <point> <occurrence> <root> <kill|fail>
//       plans a quarantine (or a return) of the data folder's catalogue into <root> and carries
//       it out. With "kill" it prints "at <point>" the <occurrence>th time the run reaches the
//       point and waits there to be killed; with "fail" the point raises an input/output error
//       instead and the run goes on as it would after such an error. Prints "ok" when the run
//       returns, "error <text>" when it raises.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/tidying/quarantine.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 8 || std::string(argv[1]) != "quarantine-stops") return 2;
  const std::filesystem::path data(argv[2]);
  const bool quarantining = std::string(argv[3]) == "quarantine";
  const std::string point = argv[4];
  const int occurrence = std::stoi(argv[5]);
  const std::filesystem::path root(argv[6]);
  const bool fail = std::string(argv[7]) == "fail";
  try {
    paths::set_data_dir(data);
    auto engine = db::create_db_engine(data / "corvane.sqlite3");
    db::Session session(engine);
    const organizer::OrganisePlan plan = quarantining ? quarantine::build_quarantine_plan(session, root)
                                                      : quarantine::build_restore_plan(session, root);
    session.commit();
    auto seen = std::make_shared<int>(0);
    db::fault_points::install([point, occurrence, seen, fail](std::string_view reached) {
      if (reached != point || ++*seen != occurrence) return;
      if (fail) throw OSError("injected failure at " + point, EIO);
      std::cout << "at " << point << std::endl;
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      _exit(9);
    });
    quarantine::execute(session, plan, quarantining);
    std::cout << "ok" << std::endl;
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
