// The real file-I/O helper that stops answering at the first request of one operation, after one
// progress line, so the parent sees the operation under way and waits on it until it is killed:
//   corvane_stalled_file_io OPERATION
#include <unistd.h>

#include <string>

#include "wrapped_file_io.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string stalled = argv[1];
  return corvane::test::serve_wrapped(
      [&](const std::string& name, const corvane::backup_io::Operation* original) -> corvane::backup_io::Operation {
        if (name != stalled) return *original;
        return [](const corvane::backup_io::OperationCall& call) -> corvane::Json {
          call.progress("stalled", 0);
          for (;;) ::pause();
        };
      });
}
