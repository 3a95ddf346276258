#pragma once
// A catalogue of its own per test with one volume, and helpers that add rows to it through
// one open session (never committed: the rows live as long as the test).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/query.hpp"
#include "support/profile.hpp"

namespace corvane::test {

class ArchiveTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    session_.emplace(engine_);
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-archive"};
    db::insert(db(), volume);
    volume_id_ = volume.id;
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }

  db::Session& db() { return *session_; }

  // Inserts a frame on the test volume; a path is made up when none is given.
  int64_t frame(db::Frame f) {
    f.storage_location_id = volume_id_;
    if (f.relative_path.empty()) f.relative_path = "frames/" + std::to_string(++paths_) + ".fits";
    db::insert(db(), f);
    return f.id;
  }
  int64_t project(db::Project p) {
    db::insert(db(), p);
    return p.id;
  }
  int64_t block(db::ObservingSession s) {
    db::insert(db(), s);
    return s.id;
  }

  // The ids of the frames aliased "f" that meet a condition.
  std::set<int64_t> frames_where(const query::Sql& condition) {
    const query::Sql sql = query::Sql("SELECT f.id FROM frame AS f WHERE ") + condition;
    std::set<int64_t> ids;
    for (const auto& row : db().query(sql.text, sql.params)) ids.insert(row.integer(0));
    return ids;
  }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
  int64_t volume_id_ = 0;
  int paths_ = 0;
};

}  // namespace corvane::test
