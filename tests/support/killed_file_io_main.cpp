// The real file-I/O helper that ends itself with SIGKILL when it reaches a named fault point,
// as a pulled plug or a killed process would end it there:
//   corvane_killed_file_io POINT
//   corvane_killed_file_io POINT eio
//   corvane_killed_file_io POINT OPERATION [ERRNO]
// With "eio" every time the point is reached fails the operation there with an input/output
// error, as a failing disk would. With an operation, only the point reached while answering a
// request of that operation counts ("*": any; "copy@.jsonl": only copies whose target ends so);
// with an error number, the first time it is reached fails that request with the error instead
// (a failing disk, a full one), and the helper goes on answering.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "db/fault_points.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_operations.hpp"
#include "util/error.hpp"
#include "wrapped_file_io.hpp"

namespace {

using namespace corvane;

// The operation being answered. The hook may run on a thread of that request (a copy's sync) or
// of an earlier deferred copy while a later request is answered: the name is shared under a lock.
std::mutex answering_mutex;
std::string answering;

std::string answered() {
  const std::lock_guard lock(answering_mutex);
  return answering;
}

void answer(const std::string& name) {
  const std::lock_guard lock(answering_mutex);
  answering = name;
}

int serve_with_operation_filter(const std::string& point, const std::string& chosen, int error_number) {
  const size_t at = chosen.find('@');
  const std::string operation = chosen.substr(0, at);
  const std::string target = at == std::string::npos ? std::string() : chosen.substr(at + 1);
  // The copies of one request may reach the point on several threads at once: one of them fails.
  std::atomic<bool> failed{false};
  db::fault_points::install([&](std::string_view reached) {
    if (reached != point || (operation != "*" && answered() != operation)) return;
    if (error_number == 0) ::raise(SIGKILL);
    if (failed.exchange(true)) return;
    throw_os_error(error_number, std::string(reached));
  });
  // Each operation is wrapped so the hook knows which request reached the point.
  return test::serve_wrapped([target](const std::string& name, const backup_io::Operation* original) -> backup_io::Operation {
    return [name, original, target](const backup_io::OperationCall& call) {
      const auto given = call.request.find("target");
      const bool aimed = target.empty() || (given != call.request.end() && given->is_string() &&
                                            given->get<std::string>().ends_with(target));
      answer(aimed ? name : std::string());
      struct Reset {
        ~Reset() { answer(""); }
      } reset;
      return (*original)(call);
    };
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return 2;
  const std::string point = argv[1];
  const bool eio = argc == 3 && std::string_view(argv[2]) == "eio";
  if (argc == 2 || eio) {
    db::fault_points::install([point, eio](std::string_view reached) {
      if (reached != point) return;
      if (eio) throw_os_error(EIO, "injected at " + point);
      ::raise(SIGKILL);
    });
    return backup_io::worker_main();
  }
  return serve_with_operation_filter(point, argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
}
