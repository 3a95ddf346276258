#pragma once
// A catalogue of its own per test, with helpers that add volumes, imports, frames, processing
// output, capture blocks and projects through one open session. The session is never committed
// by the helpers; tests that hand the catalogue to another session call `commit()`.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"

namespace corvane::test {

class ImportTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    session_.emplace(engine_);
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }

  db::Session& db() { return *session_; }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  void commit() { db().commit(); }

  int64_t volume(std::string label, std::string volume_id, std::optional<std::string> mount = std::nullopt) {
    db::StorageLocation row{.label = std::move(label), .volume_id = std::move(volume_id), .last_known_mount = mount};
    db::insert(db(), row);
    return row.id;
  }
  int64_t import_root(int64_t volume_id, std::string relative_path, std::string last_scanned_at = {}) {
    db::ScanRoot row{.storage_location_id = volume_id, .relative_path = std::move(relative_path)};
    if (!last_scanned_at.empty()) row.first_scanned_at = row.last_scanned_at = last_scanned_at;
    db::insert(db(), row);
    return row.id;
  }
  int64_t frame(db::Frame row) {
    db::insert(db(), row);
    return row.id;
  }
  int64_t artifact(db::PipelineArtifact row) {
    db::insert(db(), row);
    return row.id;
  }
  int64_t project(std::string name) {
    db::Project row{.name = std::move(name)};
    db::insert(db(), row);
    return row.id;
  }
  int64_t block(std::optional<int64_t> project_id, std::optional<std::string> night = "2024-03-01") {
    db::ObservingSession row{.project_id = project_id, .session_date = std::move(night)};
    db::insert(db(), row);
    return row.id;
  }
  int64_t count(const std::string& table) {
    return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM " + table));
  }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

}  // namespace corvane::test
