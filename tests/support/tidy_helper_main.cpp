// A second process for the duplicate and offload crash tests.
//   tidy-stops <data folder> <duplicates|offload> <destination> <point>
//       plans every group of the catalogue "corvane.sqlite3" in the data folder into the
//       destination and runs the plan; prints "at <point>" the first time the run reaches the
//       point and waits there to be killed. Prints "ok" or "error <text>" when it ends.

#include <unistd.h>

#include <iostream>
#include <set>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/offload.hpp"
#include "platform/paths.hpp"

using namespace corvane;

namespace {

int tidy_stops(char** argv) {
  const std::filesystem::path data(argv[2]);
  paths::set_data_dir(data);
  const std::string kind = argv[3];
  const std::filesystem::path destination = argv[4];
  const std::string point = argv[5];
  auto engine = db::create_db_engine(data / "corvane.sqlite3");
  db::Session session(engine);
  db::fault_points::install([point, seen = std::make_shared<bool>(false)](std::string_view reached) {
    if (reached != point || *seen) return;
    *seen = true;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
  std::set<std::string> keys;
  if (kind == "duplicates") {
    for (const auto& group : duplicates::groups(session)) keys.insert(group.key);
    duplicates::execute(session, duplicates::build_plan(session, keys, destination));
  } else {
    for (const auto& group : offload::groups(session)) keys.insert(group.key);
    offload::execute(session, offload::build_plan(session, keys, destination));
  }
  std::cout << "ok" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::string(argv[1]) != "tidy-stops") return 2;
  try {
    return tidy_stops(argv);
  } catch (const std::exception& e) {
    std::cout << "error " << recorded_text(e) << std::endl;
    return 1;
  }
}
