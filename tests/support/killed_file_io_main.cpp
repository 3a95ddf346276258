// The real file-I/O helper that ends itself with SIGKILL when it reaches a named fault point,
// as a pulled plug or a killed process would end it there:
//   corvane_killed_file_io POINT
#include <signal.h>

#include <string>
#include <string_view>

#include "db/fault_points.hpp"
#include "domain/backup/backup_io.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string point = argv[1];
  corvane::db::fault_points::install([point](std::string_view reached) {
    if (reached == point) ::raise(SIGKILL);
  });
  return corvane::backup_io::worker_main();
}
