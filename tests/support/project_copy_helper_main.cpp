// A second process for the project copy's crash tests: plans a copy of every project into a
// folder and writes it, stopping at a named point and waiting there until it is killed (or its
// standard input closes).
//   copy-stops <data folder> <root> <point> <occurrence>
// <point> is a fault point of the run or of the verified copy, or "half written": the second
// chunk written into a partial copy. Prints "at <point>" there, "ok" at the end, "error <text>"
// on failure. The catalogue is the one in the data folder; the parent has closed it.

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/tidying/archive_backup.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void wait_here(const std::string& point) {
  std::cout << "at " << point << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  _exit(9);
}

void stop_at(const std::string& point, int occurrence) {
  // The hooks are copied for each call, so the counts live outside them.
  auto seen = std::make_shared<int>(0);
  if (point == "half written") {
    platform::files::install_seam({[occurrence, seen](platform::files::Call call, const fs::path& path) {
      if (call == platform::files::Call::write && path.filename().string().ends_with(".corvane-part") &&
          ++*seen == occurrence) {
        wait_here("half written");
      }
      return 0;
    }});
    return;
  }
  db::fault_points::install([point, occurrence, seen](std::string_view reached) {
    if (reached == point && ++*seen == occurrence) wait_here(point);
  });
}

int copy_stops(char** argv) {
  paths::set_data_dir(fs::path(argv[2]));
  archive_backup::BackupPlan plan;
  {
    auto engine = db::create_db_engine(fs::path(argv[2]) / "corvane.sqlite3");
    {
      db::Session session(engine);
      plan = archive_backup::build_plan(session, std::nullopt, argv[3]);
    }
    engine->dispose();
  }
  stop_at(argv[4], std::stoi(argv[5]));
  archive_backup::execute(plan);
  std::cout << "ok" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  try {
    if (std::string(argv[1]) == "copy-stops") return copy_stops(argv);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  return 2;
}
