// Writing stacking output: the run manifest line by line, files that fail without stopping the
// run, refusals before anything is written, changed destinations, hard links, injected system
// failures, and the listing of recorded outputs.

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/stacking/output_fixture.hpp"
#include "domain/stacking/output_run.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"

namespace corvane::test {
namespace {

using namespace output_run;
using output_plan::OutputError;

// Adds nothing to OutputTest but a suite name. Many tests change something between plan() and
// execute(), then read the manifest back with lines_of(). outcomes() leaves out the "planned" and
// "intent" lines, so for three files to be written index 0 is the run line, 1 to 3 are a.fits,
// b.fits and c.fits, and 4 is the end line.
class OutputRun : public OutputTest {};

TEST_F(OutputRun, ATargetTakenAfterTheCheckFailsAloneAndNothingIsOverwritten) {
  const output_plan::OutputPlan reviewed = plan();
  ASSERT_TRUE(reviewed.can_execute());
  write_file(target("b.fits"), "somebody else's");
  const auto raws = files_below(raw());
  std::vector<int64_t> positions;
  // Progress is reported with a position counted from 1, for the file that fails as well: b.fits
  // is number 2 of 3, and the sequence 1, 2, 3 has no gap.
  const manifest::Manifest run = execute(db(), reviewed, [&](int64_t at, int64_t total, const auto&) {
    positions.push_back(at);
    EXPECT_EQ(total, 3);
  });
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(files_below(raw()), raws);
  EXPECT_EQ(read_file(target("b.fits")), "somebody else's");
  EXPECT_TRUE(partials(out()).empty());
  EXPECT_TRUE(std::regex_match(run.path().filename().string(),
                               std::regex(R"(stacking-output-\d{8}-\d{6}\.jsonl)")));

  const std::vector<Json> lines = outcomes(lines_of(run.path()));
  EXPECT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "move", "end"}));
  EXPECT_EQ(keys(lines[0]), (std::vector<std::string>{"kind", "run_kind", "started_at", "root", "dry_run", "journal",
                                                      "project_id", "project_name", "stacking_plan_id",
                                                      "stacking_plan_name", "output_mode"}));
  EXPECT_EQ(lines[0]["run_kind"], "stacking-output");
  EXPECT_EQ(lines[0]["project_name"], "M 31");
  EXPECT_EQ(lines[0]["output_mode"], "copy");
  EXPECT_EQ(keys(lines[1]), (std::vector<std::string>{"kind", "frame_id", "source", "target", "operation", "file_hash",
                                                      "size_bytes", "at", "op", "item", "written"}));
  EXPECT_EQ(lines[1]["operation"], "copy_verify");
  EXPECT_EQ(lines[1]["file_hash"], platform::file_hash(raw() / "n/a.fits"));
  EXPECT_EQ(lines[1]["size_bytes"], 4097);
  EXPECT_EQ(lines[1]["target"], target("a.fits").string());
  // A failed line carries op and item like a move line, but error and state take the place of
  // operation, file_hash, size_bytes and written: there is no finished copy to describe.
  EXPECT_EQ(keys(lines[2]), (std::vector<std::string>{"kind", "frame_id", "source", "target", "error", "at", "op", "item",
                                                      "state"}));
  EXPECT_EQ(lines[2]["state"], "not-moved");
  const std::string error = lines[2]["error"];
  EXPECT_TRUE(error.starts_with("FileExistsError: ")) << error;
  EXPECT_NE(error.find(target("b.fits").string()), std::string::npos) << error;
  EXPECT_EQ(lines[4]["moved"], 2);
  EXPECT_EQ(lines[4]["failed"], 1);
  EXPECT_FALSE(lines[4].contains("open"));
  EXPECT_EQ(platform::file_hash(target("c.fits")), platform::file_hash(raw() / "n/c.fits"));

  // A second run in the same second gets a name of its own; present files are recorded as its own
  // before anything is written.
  fs::remove(target("b.fits"));
  const manifest::Manifest second = execute(db(), plan());
  EXPECT_EQ(kinds(outcomes(lines_of(second.path()))),
            (std::vector<std::string>{"run", "present", "present", "move", "end"}));
  EXPECT_NE(second.path(), run.path());
  // Nothing ready: refused, no manifest.
  const auto before = manifest::list_manifests(manifest::STACKING_OUTPUT);
  try {
    execute(db(), plan());
    ADD_FAILURE();
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "the stacking output plan is not safe to execute");
  }
  EXPECT_EQ(manifest::list_manifests(manifest::STACKING_OUTPUT), before);
}

// Files the check found already there are verified again before anything is written: each that
// still has its raw file's bytes is recorded as the output's with what was verified, one that no
// longer has them fails and is not the output's.
TEST_F(OutputRun, FilesFoundAlreadyThereAreVerifiedAgainAndRecordedAsTheOutputs) {
  execute(db(), plan());
  // One file has to be ready again: with all three present the plan would be refused, as the first
  // test shows, and there would be no run to inspect.
  fs::remove(target("a.fits"));
  const output_plan::OutputPlan reviewed = plan();
  ASSERT_EQ(reviewed.already_present(), 2);
  fs::remove(target("b.fits"));
  write_file(target("b.fits"), std::string(4097, 'x'));
  const manifest::Manifest run = execute(db(), reviewed);
  const std::vector<Json> lines = outcomes(lines_of(run.path()));
  // a.fits is first by name but comes last here: the files the review counted as present, b.fits
  // and c.fits, are settled before the one missing file is copied.
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "failed", "present", "move", "end"}));
  EXPECT_EQ(lines[1]["target"], target("b.fits").string());
  EXPECT_EQ(lines[1]["error"], "OutputError: the file found at the target no longer has the bytes of its raw file");
  const platform::files::Status c = platform::files::status(target("c.fits"), false);
  EXPECT_EQ(keys(lines[2]), (std::vector<std::string>{"kind", "frame_id", "source", "target", "operation", "file_hash",
                                                      "size_bytes", "at", "written"}));
  EXPECT_EQ(lines[2]["target"], target("c.fits").string());
  EXPECT_EQ(lines[2]["operation"], "copy_verify");
  EXPECT_EQ(lines[2]["file_hash"], platform::file_hash(raw() / "n/c.fits"));
  EXPECT_EQ(lines[2]["written"], Json::array({c.device, c.file_id, c.size, c.modified_ns}));
  EXPECT_EQ(lines[4]["moved"], 1);
  EXPECT_EQ(lines[4]["failed"], 1);
  EXPECT_EQ(lines[4]["present"], 1);
  EXPECT_EQ(read_file(target("b.fits")), std::string(4097, 'x'));
}

TEST_F(OutputRun, AChangedDestinationIsRefusedBeforeOrFailsEveryLaterFile) {
  fs::create_directories(out());
  const output_plan::OutputPlan reviewed = plan();
  // The folder is renamed and a link with its old name leads to it. The path still reaches the
  // same files, so a check that only asked whether the destination exists would pass, yet the run
  // counts it as changed.
  fs::rename(out(), root() / "moved");
  fs::create_directory_symlink(root() / "moved", out());
  EXPECT_THROW(execute(db(), reviewed), destination::AreaChangedError);
  EXPECT_TRUE(manifest::list_manifests(manifest::STACKING_OUTPUT).empty());
  // fs::remove takes away the link itself and not the folder behind it. With the folder back under
  // its old name the same reviewed plan is accepted again, so no new plan is needed below.
  fs::remove(out());
  fs::rename(root() / "moved", out());

  // The swap happens in the progress call for file 2, when a.fits is already written and b.fits is
  // not. The run therefore has to check the destination again for later files, not only at its
  // start.
  const manifest::Manifest run = execute(db(), reviewed, [&](int64_t at, int64_t, const auto&) {
    if (at != 2) return;
    fs::rename(out(), root() / "moved");
    fs::create_directory_symlink(root() / "moved", out());
  });
  const std::vector<Json> lines = outcomes(lines_of(run.path()));
  EXPECT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "failed", "end"}));
  for (const size_t i : {2U, 3U}) {
    const std::string error = lines[i]["error"];
    EXPECT_TRUE(error.starts_with("AreaChangedError: the destination folder ")) << error;
    EXPECT_NE(error.find(" is no longer the one that was checked: "), std::string::npos) << error;
  }
  EXPECT_EQ(lines[2]["error"], lines[3]["error"]);
  EXPECT_EQ(lines[4]["failed"], 2);
  EXPECT_FALSE(fs::exists(root() / "moved/M 31/Final/Ha - Ha/2024-03-05/b.fits"));
}

TEST_F(OutputRun, SpaceIsCheckedAgainOnlyForCopies) {
  output_plan::OutputPlan copies = plan();
  copies.required_bytes = int64_t{1} << 60;
  copies.free_bytes.reset();  // the review could not read it; the run reads it again
  try {
    execute(db(), copies);
    ADD_FAILURE();
  } catch (const destination::AreaChangedError& e) {
    EXPECT_EQ(e.issue().code(), "no_space");
  }
  EXPECT_TRUE(manifest::list_manifests(manifest::STACKING_OUTPUT).empty());

  int free_space_reads = 0;
  const output_plan::OutputPlan links = plan(output_plan::MODE_HARDLINK);
  // The seam is asked before a system call goes ahead: returning 0 lets it happen, an error number
  // such as EIO makes it fail. This one only counts, so the run itself is unaffected.
  platform::files::install_seam({[&](platform::files::Call call, const fs::path&) {
    if (call == platform::files::Call::free_space) ++free_space_reads;
    return 0;
  }});
  const manifest::Manifest run = execute(db(), links);
  platform::files::clear_seam();
  EXPECT_EQ(free_space_reads, 0);
  const std::vector<Json> lines = outcomes(lines_of(run.path()));
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "move", "move", "end"}));
  EXPECT_EQ(lines[0]["output_mode"], "hardlink");
  EXPECT_EQ(lines[1]["operation"], "hardlink");
  const auto raw_status = platform::files::status(raw() / "n/a.fits", false);
  const auto linked = platform::files::status(target("a.fits"), false);
  // Equal device and file id mean that both names lead to one file. The link count of 2 is the raw
  // name plus the target.
  EXPECT_EQ(linked.device, raw_status.device);
  EXPECT_EQ(linked.file_id, raw_status.file_id);
  EXPECT_EQ(raw_status.links, 2U);
  EXPECT_EQ(lines[1]["file_hash"], platform::file_hash(raw() / "n/a.fits"));
}

TEST_F(OutputRun, ABusyCatalogueRefusesBeforeAnythingIsWritten) {
  const output_plan::OutputPlan reviewed = plan();
  db().commit();
  const auto held = db::ownership::activity_resolved(db().engine().path(), false);
  // The attempt has a thread and a session of its own while this thread keeps the activity in
  // held. An exception comes back as its kind in text, and get() waits for the thread before
  // anything is checked.
  const std::string kind = std::async(std::launch::async, [&] {
                             db::Session other(db().engine_ptr());
                             try {
                               execute(other, reviewed);
                             } catch (const std::exception& e) {
                               return kind_of(e);
                             }
                             return std::string("ran");
                           }).get();
  EXPECT_EQ(kind, "CatalogueBusy");
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_TRUE(manifest::list_manifests(manifest::STACKING_OUTPUT).empty());
}

TEST_F(OutputRun, InjectedSystemFailuresFailOnlyTheirFile) {
  for (const std::string_view mode : {output_plan::MODE_COPY, output_plan::MODE_HARDLINK}) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(error));
      // Files left by the previous round would be found as present and leave nothing to write.
      // Removing them also brings the link count of the raw files back to 1, which the last check
      // of the loop relies on.
      fs::remove_all(out());
      const output_plan::OutputPlan reviewed = plan(mode);
      std::vector<fs::path> seen;  // the partial copies in the order they are written
      platform::files::install_seam({[&](platform::files::Call call, const fs::path& path) {
        if (mode == output_plan::MODE_HARDLINK) {
          return call == platform::files::Call::link && path.filename() == "b.fits" ? error : 0;
        }
        // In copy mode the file is picked by order instead of by name: seen gathers distinct
        // partial paths, and repeated writes to one path add nothing. For a.fits the size is 1 and
        // the write passes, for b.fits it is 2 and the path is the last one, so the write fails,
        // and for c.fits the size is 3 and writes pass again.
        if (call != platform::files::Call::write || !path.filename().string().ends_with(".corvane-part")) return 0;
        if (std::find(seen.begin(), seen.end(), path) == seen.end()) seen.push_back(path);
        return seen.size() == 2 && seen.back() == path ? error : 0;
      }});
      const manifest::Manifest run = execute(db(), reviewed);
      platform::files::clear_seam();
      const std::vector<Json> lines = outcomes(lines_of(run.path()));
      ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "move", "end"}));
      const std::string text = lines[2]["error"];
      EXPECT_NE(text.find("[Errno " + std::to_string(error) + "]"), std::string::npos) << text;
      EXPECT_FALSE(fs::exists(target("b.fits")));
      EXPECT_TRUE(partials(out()).empty());
      EXPECT_EQ(fs::hard_link_count(raw() / "n/b.fits"), 1U);
    }
  }
}

TEST_F(OutputRun, RecordedOutputsOfOneProjectNewestFirst) {
  const manifest::Manifest first = execute(db(), plan());
  fs::remove_all(out());
  const manifest::Manifest second = execute(db(), plan());
  const fs::path folder = paths::manifest_dir();
  // Four files that must not be listed: unreadable JSON, a project id stored as text, another
  // project's id, and a removal run of the right project. Their names are dated 2099, so one that
  // slipped through would sort ahead of the real manifests.
  write_file(folder / "stacking-output-20990101-000000.jsonl", "not json\n");
  write_file(folder / "stacking-output-20990101-000001.jsonl",
             R"({"kind": "run", "run_kind": "stacking-output", "root": "/x", "project_id": "1"})" "\n");
  write_file(folder / "stacking-output-20990101-000002.jsonl",
             R"({"kind": "run", "run_kind": "stacking-output", "root": "/x", "project_id": 99999})" "\n");
  write_file(folder / "stacking-output-removal-20990101-000003.jsonl",
             R"({"kind": "run", "run_kind": "stacking-output-removal", "root": "/x", "project_id": )" +
                 std::to_string(project_) + "}\n");
  std::vector<fs::path> found;
  for (const manifest::Manifest& m : output_manifests(project_)) found.push_back(m.path());
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].filename(), std::max(first.path().filename(), second.path().filename()));
  EXPECT_TRUE(output_manifests(99998).empty());
}

// Each file is announced before it is touched: the plan of ready files, then per file an intent
// naming the held source (identity, size, sample) and the partial name its copy is written under;
// the move line carries the identity of the file it left at the target.
TEST_F(OutputRun, EachFileIsAnnouncedBeforeItIsWrittenAndRecordedWithItsIdentity) {
  const manifest::Manifest run = execute(db(), plan());
  const std::vector<Json> lines = lines_of(run.path());
  // Read without outcomes(), the lines stand at: 0 the run, 1 to 3 the plan, 4 and 5 a.fits, 6 and
  // 7 b.fits, 8 and 9 c.fits, 10 the end. The whole plan is on record before the first intent.
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "planned", "planned", "planned", "intent", "move", "intent",
                                                    "move", "intent", "move", "end"}));
  EXPECT_EQ(lines[0]["journal"], 1);
  EXPECT_EQ(lines[2]["item"], 2);
  EXPECT_EQ(lines[2]["target"], target("b.fits").string());
  const Json& intent = lines[6];
  EXPECT_EQ(intent["op"], 2);
  EXPECT_EQ(intent["item"], 2);
  EXPECT_EQ(intent["source"], (raw() / "n/b.fits").string());
  const auto raw_b = platform::files::status(raw() / "n/b.fits", false);
  EXPECT_EQ(intent["identity"], Json::array({raw_b.file_id, raw_b.size}));
  EXPECT_EQ(intent["sample"].get<std::string>().size(), 64U);
  const std::string partial = intent["partial"];
  EXPECT_TRUE(partial.starts_with(".") && partial.ends_with(".corvane-part")) << partial;
  const auto written = platform::files::status(target("b.fits"), false);
  EXPECT_EQ(lines[7]["op"], 2);
  EXPECT_EQ(lines[7]["written"], Json::array({written.device, written.file_id, written.size, written.modified_ns}));
  EXPECT_FALSE(run.is_open());
  EXPECT_EQ(output_state(manifest::Manifest::open(run.path())), "written");
}

// A stop asked for while the output runs takes effect before the next file: what was written is
// recorded, every later file gets its "not-attempted" line, the end line names the stop, and a
// new check offers the rest again.
TEST_F(OutputRun, AStopEndsTheRunBeforeItsNextFile) {
  int asked = 0;
  // The question is asked before a file is begun. Before a.fits asked becomes 1 and the answer is
  // no; before b.fits it becomes 2 and the answer is yes. A third question would make it 3 and be
  // answered no, so c.fits would be copied if the run did not remember the stop.
  const manifest::Manifest run = execute(db(), plan(), {}, [&] { return ++asked == 2; });
  EXPECT_TRUE(fs::exists(target("a.fits")));
  EXPECT_FALSE(fs::exists(target("b.fits")));
  EXPECT_FALSE(fs::exists(target("c.fits")));
  EXPECT_EQ(asked, 2);  // never asked again once stopped
  const std::vector<Json> lines = outcomes(lines_of(run.path()));
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "failed", "end"}));
  for (const size_t i : {2U, 3U}) {
    EXPECT_EQ(lines[i]["state"], "not-attempted");
    EXPECT_EQ(lines[i]["error"], "RunStoppedError: the output was stopped on request");
    // No op, because no intent was written for these files.
    EXPECT_FALSE(lines[i].contains("op"));
  }
  EXPECT_EQ(lines[4]["moved"], 1);
  EXPECT_EQ(lines[4]["failed"], 2);
  EXPECT_EQ(lines[4]["stopped"], "the output was stopped on request");
  // A stopped run is still a finished one: its end line closes the manifest, and the state reads
  // "stopped" rather than "interrupted".
  EXPECT_FALSE(run.is_open());
  EXPECT_EQ(output_state(manifest::Manifest::open(run.path())), "stopped");

  const output_plan::OutputPlan again = plan();
  EXPECT_EQ(again.items[0].status, "already_present");
  EXPECT_EQ(again.items[1].status, "ready");
  EXPECT_EQ(again.items[2].status, "ready");
}

// A move line that cannot be written leaves no unrecorded copy: the copy is removed again and
// the run stops; the next check of interrupted runs completes the record.
TEST_F(OutputRun, ACopyWhoseRecordCannotBeWrittenIsRemovedAgain) {
  const output_plan::OutputPlan reviewed = plan();
  // The record starts to fail only after the second intent is on disk. a.fits has its move line by
  // then; b.fits is announced and copied, and the append of its move line gets ENOSPC.
  int intents = 0;
  bool refuse = false;
  db::fault_points::install([&](std::string_view point) {
    if (point == "output intent flushed" && ++intents == 2) refuse = true;
  });
  platform::files::install_seam({[&](platform::files::Call call, const fs::path& path) {
    const bool record = path.filename().string().starts_with("stacking-output-");
    return refuse && record && call == platform::files::Call::append ? ENOSPC : 0;
  }});
  const manifest::Manifest run = execute(db(), reviewed);
  // Both hooks go before the reconcile below, which has to append to the same manifest.
  platform::files::clear_seam();
  db::fault_points::clear();
  EXPECT_TRUE(fs::exists(target("a.fits")));
  EXPECT_FALSE(fs::exists(target("b.fits")));
  EXPECT_FALSE(fs::exists(target("c.fits")));
  EXPECT_TRUE(partials(out()).empty());
  EXPECT_EQ(run.moves().size(), 1U);
  // With refuse still set the end line could not be written either, so the manifest stays open for
  // the reconcile to finish.
  ASSERT_TRUE(run.is_open());

  const reconcile::Report settled = reconcile::run(db());
  // The two are b.fits, whose intent has no copy left, and c.fits, which was planned but not
  // begun.
  EXPECT_EQ(settled.copies_not_written, 2);
  EXPECT_EQ(settled.copies_recorded, 0);
  EXPECT_FALSE(manifest::Manifest::open(run.path()).is_open());
  EXPECT_EQ(output_state(manifest::Manifest::open(run.path())), "interrupted");
}

}  // namespace
}  // namespace corvane::test
