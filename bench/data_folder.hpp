#pragma once
// A private per-user data folder for one benchmark (manifests, settings), removed at its end.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/paths.hpp"

namespace corvane::bench {

class DataFolder {
 public:
  explicit DataFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    paths::set_data_dir(path_);
  }
  ~DataFolder() {
    paths::set_data_dir(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::bench
