// A second process for tests: takes catalogue ownership or a named lock, reports, and holds it
// until its standard input closes.
//   hold-catalogue <catalogue>      process ownership of a catalogue file
//   open-catalogue <catalogue>      creates an engine (schema included) and holds it
//   hold-lock <data folder> <key>   a named lock file
//   hold-file-lock <file>           an exclusive lock on one file (a task owner's lease)
//   restore-dies <data folder> <copy> <point>
//                                   restores a catalogue copy and dies at a named point
// Prints "held" once holding, "busy" when refused, "error <text>" on any other failure.

#include <iostream>
#include <string>

#include <unistd.h>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

using namespace corvane;

namespace {
void wait_for_stdin_end() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string action = argv[1];
  try {
    if (action == "hold-catalogue") {
      auto lease = db::ownership::hold(std::filesystem::path(argv[2]));
      std::cout << "held" << std::endl;
      wait_for_stdin_end();
      return 0;
    }
    if (action == "open-catalogue") {
      auto engine = db::create_db_engine(std::filesystem::path(argv[2]));
      std::cout << "held" << std::endl;
      wait_for_stdin_end();
      engine->dispose();
      return 0;
    }
    if (action == "restore-dies" && argc >= 5) {
      paths::set_data_dir(std::filesystem::path(argv[2]));
      const std::string point = argv[4];
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) _exit(9);
      });
      db::snapshots::Snapshot copy{std::filesystem::path(argv[3]), db::snapshots::ROUTINE, 0, 0, std::nullopt};
      db::catalogue_recovery::restore(copy);
      std::cout << "ok" << std::endl;
      return 0;
    }
    if (action == "hold-file-lock") {
      auto lock = platform::FileLock::try_lock(std::filesystem::path(argv[2]));
      std::cout << "held" << std::endl;
      wait_for_stdin_end();
      return 0;
    }
    if (action == "hold-lock" && argc >= 4) {
      paths::set_data_dir(std::filesystem::path(argv[2]));
      auto held = db::named_locks::hold(argv[3]);
      std::cout << "held" << std::endl;
      wait_for_stdin_end();
      return 0;
    }
  } catch (const db::CatalogueBusy&) {
    std::cout << "busy" << std::endl;
    return 3;
  } catch (const db::BackupBusy&) {
    std::cout << "busy" << std::endl;
    return 3;
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  return 2;
}
