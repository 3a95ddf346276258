/*
 * Checks the figures drawn from processing output: which intermediate copies could be cleared, how
 * much each step and kind takes up, and which masters exist. Tests insert output rows directly,
 * without files on disk, and query them through the same session. Cleanup candidates are grouped
 * by run folder and signature, and a group counts only if it holds both a master and copies. The
 * remaining tests cover order, totals and the handling of absent names, sizes and signatures.
 */
#include <gtest/gtest.h>

#include "domain/ingest/import_fixture.hpp"
#include "domain/ingest/processing_figures.hpp"

using namespace corvane;
using processing_figures::StageSummary;

namespace {

// The two signatures differ only in the filter, so they are separate configurations within one
// run.
const std::string SIG_L = "light|bin1|6248x4176|exp300.0|filtL";
const std::string SIG_HA = "light|bin1|6248x4176|exp300.0|filtHa";

class Figures : public test::ImportTest {
 protected:
  void SetUp() override {
    // The base must open the session first, since the volume is inserted through it.
    ImportTest::SetUp();
    disk = volume("Archive", "fsuuid-a", "/mnt/a");
  }

  // A described output row of a batch run, as the recording stores it.
  int64_t output(const std::string& path, std::optional<std::string> stage, std::optional<std::string> signature,
                 std::optional<int64_t> size = 10, std::optional<int64_t> project = std::nullopt,
                 std::optional<int64_t> frames = std::nullopt, bool described = true) {
    db::PipelineArtifact row{.storage_location_id = disk,
                             .project_id = project,
                             .relative_path = path,
                             .file_size_bytes = size,
                             .pipeline_stage = std::move(stage),
                             .config_signature = std::move(signature),
                             .master_frame_count = frames};
    // Without this time the row counts as not yet described, which holds back its whole run.
    if (described) row.described_at = "2024-01-01T00:00:00+00:00";
    return artifact(row);
  }

  // A run with one master and `copies` calibrated and registered copies of one configuration.
  void run(const std::string& folder, const std::string& signature, int copies, std::optional<int64_t> project = {}) {
    // The master has its own size of 500 and a count of 40 frames, so it stands out if it leaks
    // into the totals of the copies.
    output(folder + "/master/masterLight_" + signature + ".xisf", "master", signature, 500, project, 40);
    // Takes the text after the last bar, so SIG_L gives group_filtL.
    const std::string group = "group_" + signature.substr(signature.rfind('|') + 1);
    // Each round adds two files, 100 bytes calibrated and 50 registered, so a run can free 150
    // bytes per copy.
    for (int i = 0; i < copies; ++i) {
      output(folder + "/calibrated/" + group + "/f" + std::to_string(i) + "_c.xisf", "calibrated", signature, 100,
             project);
      output(folder + "/registered/" + group + "/f" + std::to_string(i) + "_r.xisf", "registered", signature, 50,
             project);
    }
  }

  int64_t disk = 0;
};

// With 40 copies this gives 80 files and 4000 + 2000 = 6000 bytes. The master's 500 bytes are left
// out, since it is what remains after clearing the copies.
TEST_F(Figures, ARunWithMasterAndCopiesIsOneCandidateWithTwoStages) {
  const int64_t m31 = project("M 31");
  run("Archive/M31/pi", SIG_L, 40, m31);
  const auto candidates = processing_figures::cleanup_candidates(db());
  ASSERT_EQ(candidates.size(), 1u);
  const auto& found = candidates.front();
  EXPECT_EQ(found.run, "Archive/M31/pi");
  EXPECT_EQ(found.config_signature, SIG_L);
  EXPECT_EQ(found.configuration(), "Light · L · 300.0 s · 6248x4176 · bin 1");
  EXPECT_EQ(found.files(), 80);
  EXPECT_EQ(found.reclaimable_bytes(), 40 * 150);
  // Comes from the master row's frame count, not from counting copies.
  EXPECT_EQ(found.master_frames, 40);
  EXPECT_EQ(found.project_id, m31);
  EXPECT_EQ(found.project_name, "M 31");
  EXPECT_EQ(found.stages, (std::vector<StageSummary>{{"calibrated", 40, 4000}, {"registered", 40, 2000}}));
  EXPECT_EQ(found.master_files.size(), 1u);
}

// One open row blocks both configurations of its run, because nobody can yet say which of them it
// belongs to. The other run is unaffected.
TEST_F(Figures, AnUndescribedRowKeepsItsWholeRunOut) {
  run("Archive/M31/pi", SIG_L, 2);
  run("Archive/M31/pi", SIG_HA, 2);
  // Not yet described: no step or signature, so it would silently fall out of the grouping.
  output("Archive/M31/pi/calibrated/x/other.xisf", std::nullopt, std::nullopt, 10, {}, {}, false);
  run("Archive/M42/pi", SIG_L, 1);
  const auto candidates = processing_figures::cleanup_candidates(db());
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates.front().run, "Archive/M42/pi");
}

TEST_F(Figures, UnfinishedAndCleanedConfigurationsGiveNothing) {
  // Intermediates without a master, and a master whose copies are gone.
  output("R/pi/calibrated/a/f_c.xisf", "calibrated", SIG_L);
  // It shares the run with the calibrated copy above but has another signature, so the two must
  // not pair up.
  output("R/pi/master/masterLight_Ha.xisf", "master", SIG_HA);
  // A master whose name has no group name carries no signature and never groups.
  output("R/pi/master/final.xisf", "master", std::nullopt);
  EXPECT_TRUE(processing_figures::cleanup_candidates(db()).empty());
}

// Both runs hold the same signature, so only the run folder keeps them apart.
TEST_F(Figures, RunsAreTellingApartMastersOfOneConfiguration) {
  run("A/pi", SIG_L, 1);
  run("B/pi", SIG_L, 3);
  const auto candidates = processing_figures::cleanup_candidates(db());
  ASSERT_EQ(candidates.size(), 2u);
  // Largest reclaimable first.
  EXPECT_EQ(candidates[0].run, "B/pi");
  // Three copies in two steps make 6 files and 450 bytes, against 2 files and 150 bytes for the
  // other run.
  EXPECT_EQ(candidates[0].files(), 6);
  EXPECT_EQ(candidates[1].run, "A/pi");
  EXPECT_EQ(candidates[1].files(), 2);
}

// The filter applies to rows before grouping, so one group can look different per project: 3
// copies in all, 1 for the first project. The second has two copies but no master among its own
// rows, and so no candidate.
TEST_F(Figures, AProjectFilterCountsOnlyThatProjectsRowsOfTheGroup) {
  const int64_t mine = project("Mine");
  const int64_t other = project("Other");
  output("R/pi/master/masterLight.xisf", "master", SIG_L, 500, mine, 40);
  output("R/pi/calibrated/g/a_c.xisf", "calibrated", SIG_L, 100, mine);
  output("R/pi/calibrated/g/b_c.xisf", "calibrated", SIG_L, 100, other);
  output("R/pi/calibrated/g/c_c.xisf", "calibrated", SIG_L, 100, other);
  const auto all = processing_figures::cleanup_candidates(db());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.front().files(), 3);
  const auto filtered = processing_figures::cleanup_candidates(db(), mine);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered.front().files(), 1);
  // The other project's rows alone hold no master.
  EXPECT_TRUE(processing_figures::cleanup_candidates(db(), other).empty());
}

TEST_F(Figures, StageSummaryFollowsTheStepOrderWithLooseOutputLast) {
  output("x/pi/registered/g/a.xisf", "registered", SIG_L, 7);
  // Has neither step nor size: it is counted as one file with zero bytes and listed last.
  output("export/final.tif", std::nullopt, std::nullopt, std::nullopt);
  output("x/pi/calibrated/g/a.xisf", "calibrated", SIG_L, 3);
  output("x/pi/calibrated/g/b.xisf", "calibrated", SIG_L, 4);
  output("x/pi/master/m.xisf", "master", SIG_L, 100);
  const auto stages = processing_figures::stage_summary(db());
  // Rows go in shuffled, so the order must come from the steps, not from insertion or size.
  // Calibrated sums 3 + 4 = 7 bytes.
  EXPECT_EQ(stages, (std::vector<StageSummary>{{"calibrated", 2, 7},
                                               {"registered", 1, 7},
                                               {"master", 1, 100},
                                               {std::nullopt, 1, 0}}));
  EXPECT_TRUE(stages[2].is_master());
}

// Output without a step is still summed, 5 + 6 = 11 bytes, instead of being dropped.
TEST_F(Figures, OnlyExportsGiveOneEntryWithoutAStep) {
  output("exports/a.tif", std::nullopt, std::nullopt, 5);
  output("exports/b.tif", std::nullopt, std::nullopt, 6);
  EXPECT_EQ(processing_figures::stage_summary(db()), (std::vector<StageSummary>{{std::nullopt, 2, 11}}));
}

TEST_F(Figures, MastersFallBackToThePathAndToZeroBytes) {
  const int64_t p = project("P");
  // Carries a file name that differs from its path and has no signature; rows made by output()
  // have no file name and fall back to the last part of the path.
  db::PipelineArtifact named{.storage_location_id = disk,
                             .project_id = p,
                             .relative_path = "r/master/b.xisf",
                             .file_name = "b_named.xisf",
                             .file_size_bytes = 9,
                             .pipeline_stage = "master"};
  artifact(named);
  output("r/master/a.xisf", "master", SIG_L, std::nullopt, p);
  output("s/master/c.xisf", "master", SIG_L, 1);
  // The filter leaves out s/master/c.xisf, which belongs to no project; the unfiltered call at the
  // end finds all three.
  const auto found = processing_figures::masters(db(), p);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].file_name, "a.xisf");
  // An unknown size reads as zero.
  EXPECT_EQ(found[0].bytes, 0);
  EXPECT_EQ(found[0].configuration(), "Light · L · 300.0 s · 6248x4176 · bin 1");
  EXPECT_EQ(found[1].file_name, "b_named.xisf");
  // Without a signature the description is a dash.
  EXPECT_EQ(found[1].configuration(), "-");
  EXPECT_EQ(processing_figures::masters(db()).size(), 3u);
}

// Order goes by the total of a kind, not by its largest file: two intermediates of 60 make 120 and
// come before a single stack of 100.
TEST_F(Figures, SummaryTotalsEachKindLargestFirst) {
  for (const auto& [kind, size] : std::vector<std::pair<std::string, int64_t>>{
           {"stack", 100}, {"preview", 5}, {"intermediate", 60}, {"intermediate", 60}}) {
    // The current row count serves as the file name, so the paths run from o/0 to o/3 and stay
    // distinct.
    artifact({.storage_location_id = disk,
              .relative_path = "o/" + std::to_string(count("pipeline_artifact")),
              .file_size_bytes = size,
              .kind = kind});
  }
  EXPECT_EQ(processing_figures::summary(db()), (std::vector<processing_figures::ArtifactSummary>{
                                                   {"intermediate", 2, 120}, {"stack", 1, 100}, {"preview", 1, 5}}));
}

}  // namespace
