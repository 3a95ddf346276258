#pragma once
// Capture blocks of one night, project and rig that merges can join, setups and sites to
// assign, and a dump of every catalogue table to prove that a failed step left nothing behind.

#include <string>
#include <vector>

#include "domain/nights/nights_fixture.hpp"
#include "domain/nights/session_merge.hpp"
#include "util/text.hpp"

namespace corvane::test {

class SessionMergeTest : public NightsTest {
 protected:
  void SetUp() override {
    NightsTest::SetUp();
    project_ = project_at("M 31", "2024-01-01T00:00:00+00:00");
    for (int64_t id : {3, 4}) {
      db::EquipmentSetup setup{.id = id, .name = cat("Rig ", id), .camera_name = "ASI2600MM", .telescope_name = "RC8"};
      db::insert(db(), setup);
    }
    for (int64_t id : {1, 2}) {
      db::ObservingSite site{.id = id, .name = cat("Site ", id), .latitude = 48.0 + id, .longitude = 11.0};
      db::insert(db(), site);
    }
  }

  int64_t project_id() const { return project_; }

  // A block of the fixture's project on 2024-03-10, camera ASI2600MM, optic RC8 at 535 mm,
  // header filter L; change what a case needs.
  db::ObservingSession base() const {
    return {.project_id = project_,
            .session_date = "2024-03-10",
            .instrument = "ASI2600MM",
            .telescope = "RC8",
            .focal_length_mm = 535.0,
            .filter_name = "L"};
  }
  int64_t base_block() { return block(base()); }

  // A light of the block, filed under its project, five minutes long.
  int64_t light(int64_t session, std::string object = "M 31") {
    const auto project = db().query_one("SELECT project_id FROM session WHERE id = ?", {session})->opt_integer(0);
    return frame({.session_id = session,
                  .project_id = project,
                  .frame_type = "light",
                  .exposure_seconds = 300.0,
                  .object = std::move(object)});
  }

  std::vector<int64_t> frames_in(int64_t session) {
    std::vector<int64_t> ids;
    for (const auto& row : db().query("SELECT id FROM frame WHERE session_id = ? ORDER BY id", {session}))
      ids.push_back(row.integer(0));
    return ids;
  }
  bool exists(int64_t session) { return db().query_one("SELECT 1 FROM session WHERE id = ?", {session}).has_value(); }
  db::ObservingSession session_row(int64_t id) { return *db::get<db::ObservingSession>(db(), id); }

  // Every row of every table, in rowid order, as text.
  std::string dump() {
    std::string out;
    for (const auto& table : db().query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      const std::string name = table.text(0);
      out += "[" + name + "]\n";
      for (const auto& row : db().query("SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
        for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("NULL") : row.text(i)) + "|";
        out += "\n";
      }
    }
    return out;
  }

 private:
  int64_t project_ = 0;
};

}  // namespace corvane::test
