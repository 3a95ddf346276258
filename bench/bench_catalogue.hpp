#pragma once
// A catalogue of its own for one benchmark process: a fresh data folder under the system's
// temporary folder, removed again when the process ends.

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "db/engine.hpp"
#include "platform/paths.hpp"

namespace corvane::bench {

class TempCatalogue {
 public:
  explicit TempCatalogue(const std::string& name) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
  }
  ~TempCatalogue() {
    engine_->dispose();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempCatalogue(const TempCatalogue&) = delete;
  TempCatalogue& operator=(const TempCatalogue&) = delete;

  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

}  // namespace corvane::bench
