// The one-time refresh of stored frame positions as the start runs it: in a unit of work of its
// own, and never a reason to stop.

#include <gtest/gtest.h>

#include <numbers>

#include "app/app.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"
#include "util/log.hpp"

namespace corvane::test {
namespace {

// Turns degrees into radians, the unit that the header below declares.
constexpr double RAD = std::numbers::pi / 180.0;

class StartupPositions : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    frame_id_ = db::session_scope(engine_, [](db::Session& s) {
      db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-startup"};
      db::insert(s, volume);
      // The stored position is close to the header's values in radians: 150 degrees is about 2.618
      // and -30 degrees about -0.524. Reading the header with its unit gives 150 instead of 2.6,
      // which is how a test sees that a refresh took place.
      db::Frame f{.storage_location_id = volume.id,
                  .relative_path = "legacy/1.fits",
                  .frame_type = "light",
                  .frame_ra_deg = 2.6,
                  .frame_dec_deg = -0.5,
                  .raw_header = Json{{"NAXIS1", 100},         {"NAXIS2", 100},       {"CTYPE1", "RA---TAN"},
                                     {"CTYPE2", "DEC--TAN"},  {"CRVAL1", 150 * RAD}, {"CRVAL2", -30 * RAD},
                                     {"CRPIX1", 50.5},        {"CRPIX2", 50.5},      {"CDELT1", -1e-3 * RAD},
                                     {"CDELT2", 1e-3 * RAD},  {"CUNIT1", "rad"},     {"CUNIT2", "rad"}}};
      db::insert(s, f);
      // Marks the stored positions as made under rule 2, which is what makes a refresh due.
      db::AppSetting rule{"frame_position_rule", Json{{"rule", 2}}};
      db::insert(s, rule);
      return f.id;
    });
    log::add_sink([this](const std::string& record) { records_.push_back(record); });
  }
  void TearDown() override {
    engine_->dispose();
    ProfileTest::TearDown();
  }
  std::optional<double> stored_ra() {
    // Opens a session of its own, so it sees what was committed and not what an unfinished unit of
    // work holds.
    return db::session_scope(engine_, [&](db::Session& s) { return db::get<db::Frame>(s, frame_id_)->frame_ra_deg; });
  }
  std::shared_ptr<db::Engine> engine_;
  int64_t frame_id_ = 0;
  std::vector<std::string> records_;
};

TEST_F(StartupPositions, RefreshesOnceAndCommits) {
  EXPECT_EQ(app::refresh_frame_positions(engine_), 1);
  // Pixel 50.5 is the middle of an axis of 100, (1 + 100) / 2, so the centre of the frame falls
  // exactly on the reference value of 150 degrees.
  EXPECT_NEAR(*stored_ra(), 150.0, 1e-8);
  EXPECT_EQ(app::refresh_frame_positions(engine_), std::nullopt);
}

TEST_F(StartupPositions, AFailureIsLoggedAndLeavesThePositions) {
  // Every update of a setting now aborts, so the refresh cannot store its new rule.
  db::session_scope(engine_, [](db::Session& s) {
    s.exec("CREATE TRIGGER refuse_marker BEFORE UPDATE ON app_setting BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });

  EXPECT_EQ(app::refresh_frame_positions(engine_), std::nullopt);

  // The frame must keep its old value too: position and rule belong to one unit of work and are
  // stored together or not at all. The empty result also means "nothing to do", so only the log
  // tells the two apart.
  EXPECT_EQ(stored_ra(), 2.6);
  ASSERT_FALSE(records_.empty());
  const std::string& last = records_.back();
  EXPECT_NE(last.find("ERROR"), std::string::npos) << last;
  EXPECT_NE(last.find("could not re-derive the frame positions; they stay as they were"), std::string::npos) << last;
  EXPECT_NE(last.find("refused"), std::string::npos) << last;
}

}  // namespace
}  // namespace corvane::test
