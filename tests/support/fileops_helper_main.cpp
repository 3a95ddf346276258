// A second process for the file-operation tests: moves one file and stops at a named point.
//   move-stops <source> <target> <point> [no-native-rename]
// Prints "at <point>" when the move reaches the point and then waits there until it is killed
// (or its standard input closes); prints "ok" when the move ends without reaching it, "error
// <text>" when it fails. With "no-native-rename" the system's no-replace rename answers EINVAL,
// as on a file system without it, so the move takes the link fallback.

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "db/fault_points.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "platform/file_system.hpp"

using namespace corvane;

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[1]) != "move-stops") return 2;
  const std::string point = argv[4];
  if (argc >= 6 && std::string(argv[5]) == "no-native-rename") {
    platform::files::install_seam(
        {[](platform::files::Call call, const std::filesystem::path&) { return call == platform::files::Call::rename ? EINVAL : 0; }});
  }
  db::fault_points::install([point](std::string_view reached) {
    if (reached != point) return;
    std::cout << "at " << point << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    _exit(9);
  });
  try {
    file_transfer::move(argv[2], argv[3]);
    std::cout << "ok" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
}
