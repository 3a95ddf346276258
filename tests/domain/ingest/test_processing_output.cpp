// Processing output: what is claimed by name, how it is recorded and described in two passes,
// master counts from a run's logs, and routing to existing projects only.

#include <atomic>

#include "db/crud.hpp"
#include "domain/headers/xisf_reader.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "domain/ingest/processing_output.hpp"
#include "domain/ingest/scan_bookkeeping.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using processing_output::Classification;

// Each case pairs a name with its kind and the evidence for it. The extension is quoted in lower
// case, and a second note appears only when a word in the name decided the kind. Only the last
// extension counts, so "sequence.tif.bak" is not claimed, and ".tif" alone is a name without an
// extension.
TEST(ClassifyFile, ClaimsImageAndDocumentFormatsByNameAlone) {
  const std::string camera = " is not a format a camera writes";
  const std::vector<std::pair<std::string, std::optional<Classification>>> cases = {
      {"stack_M31.tif", Classification{"stack", {".tif" + camera, "named like a stack"}}},
      {"FINAL.XISF", Classification{"stack", {".xisf" + camera, "named like a stack"}}},
      {"frame_0001_c.xisf", Classification{"intermediate", {".xisf" + camera}}},
      {"reg.xdrz", Classification{"intermediate", {".xdrz" + camera}}},
      {"final.jpg", Classification{"preview", {".jpg" + camera}}},
      {"M42_thumb.psd", Classification{"preview", {".psd" + camera, "named like a preview"}}},
      {"Snapshot.PNG", Classification{"preview", {".png" + camera, "named like a preview"}}},
      {"edit.xcf", Classification{"document", {".xcf" + camera}}},
      {"notes.txt", std::nullopt},
      {"light.fits", std::nullopt},
      {"sequence.tif.bak", std::nullopt},
      {".tif", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    // Nothing exists below /x, so a classifier that opened or tested the file could not pass.
    EXPECT_EQ(processing_output::classify_file(fs::path("/x") / name), expected) << name;
  }
}

constexpr const char* RUN = "M33/pi";
// A registered frame's folder and the master made from that group differ in prefix and in the case
// of "Mono", but both must reduce to the same signature. The inheritance of projects rests on that
// match.
constexpr const char* GROUP = "Light_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_Mono";
constexpr const char* MASTER = "masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_mono.xisf";

class ProcessingOutputTest : public IngestTest {
 protected:
  // Writes a file made of nothing but a header with these keywords. Text values carry their own
  // single quotes, as in header cards.
  void xisf(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& keywords) {
    bytes(rel, fx::xisf_bytes(fx::xisf_header_xml(keywords)));
  }
  int64_t project(const std::string& name) {
    db::Project p{.name = name};
    db::insert(db(), p);
    db().commit();
    return p.id;
  }
  // Returns a copy of the first row whose path ends in name, so the suffix must be unique within
  // the test. If nothing matches, the test is marked as failed but runs on with an empty row.
  db::PipelineArtifact artifact(const std::string& name) {
    for (auto& row : db::select<db::PipelineArtifact>(db())) {
      if (ends_with(row.relative_path, name)) return row;
    }
    ADD_FAILURE() << "no artifact " << name;
    return {};
  }
  // Entries of every file below `folder`, as the scan hands them over.
  std::vector<processing_output::Entry> entries(const db::StorageLocation& location, const std::string& folder) {
    std::vector<processing_output::Entry> out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(tree() / folder)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting makes the list the same on every run.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      // Every file below folder must be one that classify_file claims, since its result is used
      // without a check. The location needs a known mount too, because the relative path is worked
      // out from it.
      out.push_back({p, scan_bookkeeping::relative_to_anchor(p.string(), *location.last_known_mount),
                     *processing_output::classify_file(p)});
    }
    return out;
  }
};

TEST_F(ProcessingOutputTest, MastersGoToExistingProjectsAndSubframesInheritTheirRun) {
  const int64_t m33 = project("M 33");
  capture("M33/light.fits", {.object = "M 33"});
  xisf(cat(RUN, "/master/", MASTER), {{"IMAGETYP", "'Master Light'"}, {"OBJECT", "'m33'"}});
  xisf(cat(RUN, "/registered/", GROUP, "/frame_0001_r.xisf"), {{"IMAGETYP", "'Light Frame'"}});
  // Names an object no project has. Processing output is only routed to projects that exist, so
  // this must stay unrouted and create nothing.
  xisf("M101/pi/master/masterLight_BIN-1_100x100_EXPOSURE-60s.xisf", {{"OBJECT", "'m 101'"}});
  bytes("M33/export/stack_M33.tif", "tiff");

  const scanner::ScanResult result = scan();
  EXPECT_EQ(result.projects_created, 0);
  EXPECT_EQ(count("project"), 1);  // nothing for M 101
  // Three .xisf files and the .tif; light.fits is a camera format and not counted here. The .tif
  // lies in no pipeline folder and so is missing from the stage totals below.
  EXPECT_EQ(result.artifacts.added, 4);
  EXPECT_EQ(result.artifacts.described, 4);
  EXPECT_EQ(result.artifacts.by_stage, (std::map<std::string, int64_t>{{"master", 2}, {"registered", 1}}));

  const auto master = artifact(MASTER);
  // The header says "m33" and the project is called "M 33", so the match ignores case and spacing.
  EXPECT_EQ(master.project_id, m33);
  EXPECT_EQ(master.object, "m33");
  EXPECT_EQ(master.pipeline_stage, "master");
  EXPECT_EQ(master.config_signature, "light|bin1|6248x4176|exp300.0|filtL");
  EXPECT_EQ(master.source_frame_type, "light");
  EXPECT_TRUE(master.described_at);
  EXPECT_EQ(master.evidence, Json::parse(R"([".xisf is not a format a camera writes", "named like a stack"])"));

  const auto sub = artifact("frame_0001_r.xisf");
  // The frame's header names no object. Its project comes from the master with the same signature,
  // and the evidence says so, to tell it from one found by the file's own object.
  EXPECT_EQ(sub.project_id, m33);
  EXPECT_EQ(sub.config_signature, master.config_signature);
  EXPECT_EQ(sub.evidence, Json::parse(R"([".xisf is not a format a camera writes",
                                          "project taken from the rest of this pipeline run"])"));
  EXPECT_EQ(artifact("masterLight_BIN-1_100x100_EXPOSURE-60s.xisf").project_id, std::nullopt);
  const auto tif = artifact("stack_M33.tif");
  EXPECT_EQ(tif.evidence, Json::parse(R"([".tif is not a format a camera writes", "named like a stack"])"));
  EXPECT_EQ(tif.pipeline_stage, std::nullopt);
  // Lying below M33 and having M33 in its name is not enough to give the file a project.
  EXPECT_EQ(tif.project_id, std::nullopt);

  // A project of its own later takes the note away again.
  db().exec("INSERT INTO object_alias (raw_object, project_id) VALUES ('Sub', ?)", {m33});
  db().exec("UPDATE pipeline_artifact SET object = 'Sub' WHERE id = ?", {sub.id});
  db().commit();
  // The frame now reaches M 33 through its own object and the alias. The project is the same as
  // before, so no row counts as rerouted, but the note about the run no longer applies and goes.
  EXPECT_EQ(processing_output::reroute_projects(db()), 0);
  EXPECT_EQ(artifact("frame_0001_r.xisf").evidence, Json::parse(R"([".xisf is not a format a camera writes"])"));
}

TEST_F(ProcessingOutputTest, AmbiguousSignatureStaysUnrouted) {
  const int64_t a = project("M 1");
  const int64_t b = project("M 2");
  xisf("run/master/masterLight_BIN-1_10x10_EXPOSURE-60s_FILTER-R.xisf", {{"OBJECT", "'M 1'"}});
  // The drizzle ending does not enter the signature, so both masters share one while naming
  // different projects.
  xisf("run/master/masterLight_BIN-1_10x10_EXPOSURE-60s_FILTER-R_drizzle_1x.xisf", {{"OBJECT", "'M 2'"}});
  xisf("run/registered/Light_BIN-1_10x10_EXPOSURE-60s_FILTER-R_Mono/f_r.xisf", {});
  // No master has this filter, so the only thing left to go by is the run as a whole.
  xisf("run/registered/Light_BIN-1_10x10_EXPOSURE-60s_FILTER-G_Mono/g_r.xisf", {});
  scan();
  EXPECT_EQ(artifact("FILTER-R.xisf").project_id, a);
  EXPECT_EQ(artifact("drizzle_1x.xisf").project_id, b);
  EXPECT_EQ(artifact("f_r.xisf").project_id, std::nullopt);  // its signature names two projects
  EXPECT_EQ(artifact("g_r.xisf").project_id, std::nullopt);  // no signature set; the run names two
}

TEST_F(ProcessingOutputTest, MasterCountsComeFromTheRunsOwnLogsLaterLogWinning) {
  xisf("A/pi/master/masterDark_BIN-1_10x10_EXPOSURE-300.00s.xisf", {});
  xisf("A/pi/master/masterFlat_BIN-1_10x10_FILTER-L.xisf", {});
  // The same file name as in run A, so a count looked up by name alone, without regard to the run,
  // would mix the two.
  xisf("B/pi/master/masterDark_BIN-1_10x10_EXPOSURE-300.00s.xisf", {});
  // A count is tied to a master by three lines in turn: the number of images, the writing notice
  // and the path. Only the file name in that path can match, as the folders are those of another
  // machine. The logs below show that timestamps are optional.
  const std::string dark_log =
      "[2024-03-01 10:00:00] Integration of 50 images:\n"
      "[2024-03-01 10:00:01] * Writing master Dark frame:\n"
      "[2024-03-01 10:00:01] C:/WBPP/master/masterDark_BIN-1_10x10_EXPOSURE-300.00s.xisf\n";
  bytes("A/pi/logs/20240301.log", dark_log);
  bytes("A/pi/logs/20240302.log", "Integration of 20 images:\n* Writing master Dark frame:\nx/masterDark_BIN-1_10x10_EXPOSURE-300.00s.xisf\n");
  bytes("B/pi/logs/run.log", "Integration of 7 images:\n* Writing master Dark frame:\nmasterDark_BIN-1_10x10_EXPOSURE-300.00s.xisf\n");
  scan();
  const auto rows = db::select<db::PipelineArtifact>(db(), "ORDER BY relative_path");
  ASSERT_EQ(rows.size(), 3u);
  // Run A's first log says 50 and its second 20, so 20 stands.
  EXPECT_EQ(rows[0].master_frame_count, 20);
  // No log mentions the flat, so its count stays unset and is not reported as zero.
  EXPECT_EQ(rows[1].master_frame_count, std::nullopt);
  EXPECT_EQ(rows[2].master_frame_count, 7);
}

TEST_F(ProcessingOutputTest, StoppedDescribePassLeavesRowsWantingAndTheNextRecordingBackfillsThem) {
  for (int i = 0; i < 30; ++i) xisf(cat("pi/calibrated/", GROUP, "/f_", 100 + i, ".xisf"), {});
  capture("light.fits", {.object = "M31"});
  // Skipping XISF still records the 30 rows but leaves them undescribed, which is the state the
  // rest of the test starts from.
  scan("", {.skip_xisf = true});
  const db::StorageLocation location = db::select<db::StorageLocation>(db())[0];
  const auto list = entries(location, "pi");

  std::atomic<int> opened{0};
  processing_output::RecordOptions options;
  int asked = 0;
  // Answers false ten times and true on the eleventh call. With one question before each file,
  // exactly ten files are opened.
  options.should_stop = [&] { return ++asked > 10; };
  // Wraps the real reader to count how many files are opened.
  options.read_keywords = [&](const fs::path& p) {
    ++opened;
    return xisf_reader::read_keywords(p);
  };
  const auto stopped = processing_output::record(db(), location, list, std::nullopt, "S1", options);
  db().commit();
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.unchanged, 30);
  // Counts the rows found wanting a description, not those that got one: all 30 wanted it, and 10
  // were described before the stop.
  EXPECT_EQ(stopped.backfilled, 30);
  EXPECT_EQ(stopped.described, 10);
  EXPECT_EQ(opened, 10);
  EXPECT_EQ(count("pipeline_artifact", "described_at IS NULL"), 20);

  // Clears the stop but keeps the counting reader for the passes that follow.
  options.should_stop = nullptr;
  const auto next = processing_output::record(db(), location, list, std::nullopt, "S2", options);
  db().commit();
  // The ten rows described before the stop are not taken up again.
  EXPECT_EQ(next.backfilled, 20);
  EXPECT_EQ(next.described, 20);
  EXPECT_FALSE(next.stopped);
  EXPECT_EQ(count("pipeline_artifact", "described_at IS NULL"), 0);
  // The ten finished rows are stamped with the new scan as well, though they were not read again.
  EXPECT_EQ(count("pipeline_artifact", "pipeline_stage = 'calibrated' AND scanned_at = 'S2'"), 30);

  // Unchanged and described: nothing is opened again.
  opened = 0;
  const auto again = processing_output::record(db(), location, list, std::nullopt, "S3", options);
  EXPECT_EQ(again.unchanged, 30);
  EXPECT_EQ(again.described, 0);
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(again.files(), 30);
}

TEST_F(ProcessingOutputTest, ChangedFileIsDescribedAgainAndVanishedFileEndsTheRecording) {
  xisf("pi/master/masterLight_BIN-1_10x10.xisf", {{"OBJECT", "'M 1'"}});
  scan();
  const db::StorageLocation location = db::select<db::StorageLocation>(db())[0];
  auto list = entries(location, "pi");
  // The list was built before this rewrite, but its entries hold paths and not contents, so it
  // still serves. The added comment lengthens the header, so the change does not rest on the write
  // time alone.
  xisf("pi/master/masterLight_BIN-1_10x10.xisf", {{"OBJECT", "'NGC 1'"}, {"COMMENT", "'longer now'"}});
  const auto changed = processing_output::record(db(), location, list, std::nullopt, "S", {});
  EXPECT_EQ(changed.unchanged, 0);
  EXPECT_EQ(changed.described, 1);
  EXPECT_EQ(artifact("masterLight_BIN-1_10x10.xisf").object, "NGC 1");

  fs::remove(list[0].path);
  // A listed file that is gone raises an error instead of being skipped, so the caller has to be
  // ready for it.
  EXPECT_THROW(processing_output::record(db(), location, list, std::nullopt, "S", {}), FileNotFoundError);
}

}  // namespace
}  // namespace corvane::test
