// Offloadable stacking runs as the free-up-space task lists them, and where each intermediate
// goes below the destination.

#include <gtest/gtest.h>

#include "domain/headers/wbpp.hpp"
#include "domain/tidying/offload.hpp"
#include "domain/tidying/tidying_fixture.hpp"

using namespace corvane;
using offload::OffloadGroup;

namespace {

// Checks how processing records are gathered into offloadable groups, and which path an
// intermediate gets below the destination. The tests write records with artifact, without files on
// disk, and read them back through offload::groups. A group joins the staged and signed records of
// one run and one configuration, and its key is the run folder, a bar and the signature.
class Offload : public test::TidyingTest {
 protected:
  // With described set to false the record has no described_at and counts as unread, which holds
  // back its whole run.
  void artifact(int64_t location, const std::string& path, std::optional<std::string> stage,
                std::optional<std::string> signature, int64_t size, bool described = true) {
    db::PipelineArtifact a{.storage_location_id = location, .relative_path = path, .file_size_bytes = size};
    a.pipeline_stage = std::move(stage);
    a.config_signature = std::move(signature);
    if (described) a.described_at = "2024-03-02T10:00:00Z";
    db::insert(db(), a);
  }
};

const std::string SIGNATURE = "light|bin1|6248x4176|exp300.0|filtL";

TEST_F(Offload, BelowTheRunOnlyTheRunFolderAndTheOneAboveItSurvive) {
  struct Case {
    const char* path;
    const char* run;
    const char* target;
  };
  // The run folder and its parent are kept, whatever lies above them is cut: Astro/2024/M31/pi
  // becomes M31/pi. A run at the top of the volume has no folder name to keep, so even the step
  // folders go and only the file name is left.
  const std::vector<Case> cases = {
      {"Astro/2024/M31/pi/calibrated/Light_BIN-1/frame_c.xisf", "Astro/2024/M31/pi",
       "M31/pi/calibrated/Light_BIN-1/frame_c.xisf"},
      {"pi/calibrated/Light_BIN-1/frame_c.xisf", "pi", "pi/calibrated/Light_BIN-1/frame_c.xisf"},
      {"calibrated/Light_BIN-1/frame_c.xisf", "", "frame_c.xisf"},
      {"registered/frame_r.xisf", "", "frame_r.xisf"},
      {"2023/M31/pi/registered/a.xisf", "2023/M31/pi", "M31/pi/registered/a.xisf"},
  };
  for (const Case& c : cases) {
    // An empty run is a valid answer, the top of the volume. The "?" keeps it apart from no run at
    // all.
    EXPECT_EQ(wbpp::pipeline_root(c.path).value_or("?"), c.run) << c.path;
    EXPECT_EQ(offload::relative_target(c.path, c.run), c.target) << c.path;
  }
}

TEST_F(Offload, EveryFinishedRunAndConfigurationIsOneGroup) {
  const int64_t disk = volume("Disk");
  const std::string run = "Astro/2024/M31/pi";
  artifact(disk, run + "/calibrated/Light_BIN-1/frame_c.xisf", "calibrated", SIGNATURE, 100);
  artifact(disk, run + "/registered/Light_BIN-1/frame_r.xisf", "registered", SIGNATURE, 200);
  // The master is named in master_files but is not offloaded: the group below counts 2 files and
  // 100 + 200 bytes, without its 50.
  artifact(disk, run + "/master/masterLight_BIN-1.xisf", "master", SIGNATURE, 50);
  artifact(disk, run + "/calibrated/stray.xisf", std::nullopt, SIGNATURE, 999);      // no stage: never counted
  artifact(disk, run + "/calibrated/nosig.xisf", "calibrated", std::nullopt, 999);   // no signature: never counted
  // A run with an unread record is never offered.
  artifact(disk, "Astro/2024/M33/pi/calibrated/a.xisf", "calibrated", SIGNATURE, 100);
  artifact(disk, "Astro/2024/M33/pi/master/m.xisf", "master", SIGNATURE, 100);
  // This one undescribed record hides the other two of M33, although they are complete.
  artifact(disk, "Astro/2024/M33/pi/registered/b.xisf", "registered", SIGNATURE, 100, false);
  // A run at the top of its volume.
  artifact(disk, "calibrated/a.xisf", "calibrated", SIGNATURE, 10);
  artifact(disk, "master/m.xisf", "master", SIGNATURE, 10);

  const std::vector<OffloadGroup> groups = offload::groups(db());
  ASSERT_EQ(groups.size(), 2u);
  // The configuration text is compared with itself, which takes it out of the comparison. The
  // check after this only asks that it is not empty.
  EXPECT_EQ(groups[0], (OffloadGroup{.key = run + "|" + SIGNATURE,
                                     .run = run,
                                     .configuration = groups[0].configuration,
                                     .project_name = std::nullopt,
                                     .master_files = {"masterLight_BIN-1.xisf"},
                                     .files = 2,
                                     .bytes = 300,
                                     .stages = {"calibrated", "registered"}}));
  EXPECT_FALSE(groups[0].configuration.empty());
  // An empty run leaves the key starting with the bar.
  EXPECT_EQ(groups[1].key, "|" + SIGNATURE);
  EXPECT_EQ(groups[1].run, "");
}

TEST_F(Offload, TheErrorsCarryTheirTexts) {
  EXPECT_EQ(offload::OffloadError(offload::NO_RUN_SELECTED).message(), "no stacking run selected");
  EXPECT_EQ(offload::OffloadError(offload::PLAN_NOT_SAFE).message(), "the offload plan is not safe to execute");
  EXPECT_EQ(offload::group_key("a/b", "sig"), "a/b|sig");
}

}  // namespace
