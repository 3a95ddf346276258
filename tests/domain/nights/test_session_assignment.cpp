#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/nights/session_assignment.hpp"

using namespace corvane;

namespace {

using Assignment = test::ArchiveTest;

TEST_F(Assignment, OutstandingBlocksHoldARawLightAndLackASetupOrASite) {
  EXPECT_EQ(session_assignment::outstanding_blocks(db()), 0);

  db::EquipmentSetup setup{.name = "RC8", .camera_name = "QHY268M", .telescope_name = "RC8"};
  db::insert(db(), setup);
  db::ObservingSite site{.name = "Garden", .latitude = 48.1, .longitude = 11.6};
  db::insert(db(), site);

  const struct {
    const char* what;
    bool setup, site;
    std::vector<db::Frame> frames;
    bool outstanding;
  } cases[] = {
      {"darks only", false, false, {{.frame_type = "dark"}, {.frame_type = "bias"}}, false},
      {"science lights, nothing assigned", false, false, {{.frame_type = "light"}, {.frame_type = "light"}}, true},
      {"auxiliary lights without a site", true, false, {{.frame_type = "light", .capture_purpose = "auxiliary"}}, true},
      {"science light without a setup", false, true, {{.frame_type = "light", .capture_purpose = "science"}}, true},
      {"processed light only", false, false, {{.frame_type = "light", .processing_origin = "integrated"}}, false},
      {"fully assigned", true, true, {{.frame_type = "light"}}, false},
      {"no frames", false, false, {}, false},
  };
  int64_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db::ObservingSession s{.session_date = "2024-05-01"};
    if (c.setup) s.setup_id = setup.id;
    if (c.site) s.site_id = site.id;
    const int64_t id = block(s);
    for (db::Frame f : c.frames) {
      f.session_id = id;
      frame(f);
    }
    expected += c.outstanding;
    EXPECT_EQ(session_assignment::outstanding_blocks(db()), expected);
  }
}

}  // namespace
