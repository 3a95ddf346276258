// The program's headless schedule pass, for its crash tests: it ends itself with SIGKILL the first
// time it reaches a named point, and its file helper is the real one or the real one killed at a
// point of its own:
//   corvane_test_schedule_helper POINT HELPER_POINT --backup-schedule --profile DIR
// "-" for POINT never ends the pass; "-" for HELPER_POINT gives the real helper.
#include <csignal>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "db/fault_points.hpp"
#include "domain/backup/schedule/tasks.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string point = argv[1];
  const std::string helper_point = argv[2];
  if (point != "-") {
    db::fault_points::install([point](std::string_view reached) {
      if (reached == point) std::raise(SIGKILL);
    });
  }
  backup_io::Options helper;
  helper.command = helper_point == "-" ? std::vector<std::string>{CORVANE_EXECUTABLE, "--backup-file-io"}
                                       : std::vector<std::string>{CORVANE_KILLED_FILE_IO, helper_point};
  backup_tasks::set_helper_options(helper);
  std::vector<std::string> args{argv[0]};
  args.insert(args.end(), argv + 3, argv + argc);
  return app::dispatch(args);
}
