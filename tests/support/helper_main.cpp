// A second process for tests: takes catalogue ownership or a named lock, reports, and holds it
// until its standard input closes.
//   hold-catalogue <catalogue>      process ownership of a catalogue file
//   open-catalogue <catalogue>      creates an engine (schema included) and holds it
//   hold-lock <data folder> <key>   a named lock file
//   hold-file-lock <file>           an exclusive lock on one file (a task owner's lease)
//   restore-dies <data folder> <copy> <point>
//                                   restores a catalogue copy and dies at a named point
// Prints "held" once holding, "busy" when refused, "error <text>" on any other failure.
// Log actions configure the log in the given data folder first:
//   crash <data folder>             starts threads "crash-alpha" and "crash-beta", then SIGSEGV
//   crash-fault <data folder>       the same threads, then a real access violation
//   throw-in-thread <data folder>   an error escapes the thread "thrower"
//   throw-in-main <data folder>     an error escapes the main thread
//   log-qt-warning <data folder>    a toolkit warning naming "widget.cpp" line 42; prints "ok"

#include <sys/resource.h>

#include <QtGlobal>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/thread_name.hpp"

using namespace corvane;

namespace {
void wait_for_stdin_end() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

// Threads that stay blocked until the process ends, each named.
std::vector<std::thread> blocked_threads(const std::vector<std::string>& names) {
  static std::mutex mutex;
  static std::condition_variable never;
  std::latch named(static_cast<std::ptrdiff_t>(names.size()));
  std::vector<std::thread> out;
  for (const std::string& name : names) {
    out.emplace_back([&named, name] {
      threads::set_current_name(name);
      named.count_down();
      std::unique_lock lock(mutex);
      never.wait(lock, [] { return false; });
    });
  }
  named.wait();
  return out;
}

// Actions that end the process abnormally or only log; they must not run inside main's
// catch-all, which would swallow the error they raise.
int log_action(const std::string& action, const std::filesystem::path& folder) {
  // Intended crashes leave no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  paths::set_data_dir(folder);
  logs::configure();
  if (action == "crash" || action == "crash-fault") {
    auto threads = blocked_threads({"crash-alpha", "crash-beta"});
    if (action == "crash") {
      std::raise(SIGSEGV);
    } else {
      volatile uintptr_t address = 16;  // not null, so the sanitizers let the access through
      *reinterpret_cast<volatile int*>(address) = 1;
    }
    for (auto& t : threads) t.join();  // not reached
    return 0;
  }
  if (action == "throw-in-thread") {
    std::thread thrower([] {
      threads::set_current_name("thrower");
      throw RuntimeError("broken in a worker");
    });
    thrower.join();
    return 0;
  }
  if (action == "throw-in-main") throw RuntimeError("broken in main");
  if (action == "log-qt-warning") {
    QMessageLogger("widget.cpp", 42, nullptr).warning("style sheet could not be parsed");
    std::cout << "ok" << std::endl;
    return 0;
  }
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string action = argv[1];
  if (action == "crash" || action == "crash-fault" || action == "throw-in-thread" || action == "throw-in-main" || action == "log-qt-warning") {
    return log_action(action, std::filesystem::path(argv[2]));
  }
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
