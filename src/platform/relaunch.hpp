#pragma once
// Starting a fresh copy of the program after the catalogue was replaced, so that every page is
// built against the new catalogue.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

struct Command {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  bool operator==(const Command&) const = default;
};

// The running executable's own path, without arguments: a restart always brings back the
// plain windowed application.
Command relaunch_command();
// Starts `command` as a detached process in the current working folder; true when it started.
bool start_detached(const Command& command);
// start_detached(relaunch_command()).
bool relaunch();

}  // namespace corvane::platform
