#pragma once
// A profile whose catalogue is open, with helpers that fill it with a few rows.

#include "db/engine.hpp"
#include "db/records.hpp"
#include "support/profile.hpp"

namespace corvane::test {

class CatalogueTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine = db::init();
  }
  void TearDown() override {
    engine.reset();
    db::reset();
    ProfileTest::TearDown();
  }
  fs::path catalogue() const { return data_dir() / "corvane.sqlite3"; }
  // Adds a volume, a project and `frames` light frames; returns the project id.
  int64_t add_frames(int frames, const std::string& prefix = "f") {
    return db::session_scope([&](db::Session& s) {
      db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-" + prefix};
      db::insert(s, volume);
      db::Project project{.name = "M 31 " + prefix};
      db::insert(s, project);
      for (int i = 0; i < frames; ++i) {
        db::Frame f{.project_id = project.id,
                    .storage_location_id = volume.id,
                    .relative_path = prefix + "/light_" + std::to_string(i) + ".fits",
                    .frame_type = "light"};
        db::insert(s, f);
      }
      return project.id;
    });
  }
  int64_t count(const std::string& table) {
    return db::session_scope([&](db::Session& s) { return s.query_one("SELECT COUNT(*) FROM " + table)->integer(0); });
  }
  std::shared_ptr<db::Engine> engine;
};

}  // namespace corvane::test
