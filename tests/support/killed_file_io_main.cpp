// The real file-I/O helper that ends itself with SIGKILL when it reaches a named fault point,
// as a pulled plug or a killed process would end it there; with "eio" it fails the operation
// there with an input/output error instead, as a failing disk would:
//   corvane_killed_file_io POINT [eio]
#include <signal.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "db/fault_points.hpp"
#include "domain/backup/backup_io.hpp"
#include "util/error.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const std::string point = argv[1];
  const bool eio = argc == 3 && std::string_view(argv[2]) == "eio";
  corvane::db::fault_points::install([point, eio](std::string_view reached) {
    if (reached != point) return;
    if (eio) corvane::throw_os_error(EIO, "injected at " + point);
    ::raise(SIGKILL);
  });
  return corvane::backup_io::worker_main();
}
