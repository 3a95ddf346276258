// The durable run of an approved plan and the reconciliation of runs that stopped: what reaches
// the journal and the catalogue per unit, the stop rules, and a pass settling what a run left.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/durable_run_fixture.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::durable_run;
using organizer::OrganisePlan;
using organizer::PlannedMove;
namespace files = corvane::platform::files;
namespace fs = std::filesystem;
using DurableRun = test::DurableRun;


// Runs approved plans over small file trees and compares three things afterwards: the files on
// disk, the JSON lines of the run's journal and the frame rows of the catalogue. Some tests work
// in one process and bring in failures through an SQL trigger, a throwing progress callback or a
// seam on the file calls. Others write a journal by hand up to an intent, so that a pass meets the
// state a cut run leaves. The parameterised suites start a helper process on the same data folder,
// stop it or inject a failure at a named point, and reconcile afterwards; the catalogue is closed
// here while the helper works. Repeated passes are checked by comparing journal and catalogue text
// before and after.
TEST(DurableRunFingerprint, NamesThePlanInItsOrder) {
  OrganisePlan plan;
  plan.root = "/archive";
  plan.moves.push_back({1, "/src/a.fits", "/archive/P/a.fits", {}, std::nullopt});
  // A literal rather than a second call, so a change to what the fingerprint covers or how it is
  // encoded fails here even when the function still agrees with itself.
  EXPECT_EQ(fingerprint(plan), "6198161aa39ef231");
  plan.moves.push_back({2, "/src/b.fits", "/archive/P/b.fits", {"/src/b.xml"}, std::nullopt});
  const std::string two = fingerprint(plan);
  EXPECT_EQ(fingerprint(plan), two);
  // The swap keeps the same two moves, so a different fingerprint can come only from their order.
  std::swap(plan.moves[0], plan.moves[1]);
  EXPECT_NE(fingerprint(plan), two);
}

// Two edge cases on one plan. Without an area the run is refused by a PlanError before any journal
// exists; with an area but no moves it still writes a journal of two lines, the header and the end
// line.
TEST_F(DurableRun, APlanWithoutAreaOrMovesStillSaysWhatItDid) {
  OrganisePlan none;
  none.root = tree() / "organised";
  try {
    execute_plan(db(), none);
    // Reached only if execute_plan returns; without it a plan that was wrongly accepted would pass
    // through the try block unnoticed.
    FAIL() << "a plan without area ran";
  } catch (const organizer::PlanError& e) {
    EXPECT_STREQ(e.what(), "this plan carries no checked destination");
  }
  // The refusal has to come before the journal is created, because a journal without an end line
  // counts as an open run.
  EXPECT_TRUE(manifest::list_manifests(manifest::ORGANISE).empty());

  none.area = destination_area::approve(none.root);
  const manifest::Manifest run = execute_plan(db(), none);
  const std::vector<Json> lines = lines_of(run);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["items"], 0);
  // The header carries the fingerprint of the plan, which ties the journal to exactly the moves,
  // in the order, that were run.
  EXPECT_EQ(lines[0]["plan"], fingerprint(none));
  EXPECT_EQ(end_of(lines)["moved"], 0);
  EXPECT_EQ(end_of(lines)["failed"], 0);
  EXPECT_EQ(end_of(lines)["open"], 0);
  EXPECT_FALSE(run.is_open());
  // The value is optional and is read through on the next line, so its presence is asserted first.
  ASSERT_TRUE(run.settled_before);
  EXPECT_TRUE(run.settled_before->quiet());
}

// Three frames with one companion each go through a run without any failure. The counts show which
// journal lines are written per unit and which per file.
TEST_F(DurableRun, EachFrameIsAnnouncedMovedAndCommittedOnItsOwn) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"}, true);
  // The contents are read before the run, since the sources are gone after it. The map is keyed by
  // the expected target; a companion keeps its own file name and goes into the folder of its
  // frame's target.
  std::map<fs::path, std::string> bytes;
  for (const PlannedMove& move : plan.moves) {
    bytes[move.target] = test::read_file(move.source);
    bytes[move.target.parent_path() / move.companions[0].filename()] = test::read_file(move.companions[0]);
  }
  const manifest::Manifest run = execute_plan(db(), plan);
  for (const auto& [path, content] : bytes) EXPECT_EQ(test::read_file(path), content) << path;
  for (const PlannedMove& move : plan.moves) {
    EXPECT_FALSE(fs::exists(move.source));
    EXPECT_EQ(column(move.frame_id, "file_name"), move.target.filename().string());
    EXPECT_NE(column(move.frame_id, "relative_path").find("organised/P/"), std::string::npos);
  }
  const std::vector<Json> lines = lines_of(run);
  // Planned lines count units, while intent, move and route lines count files: 3 frames with one
  // companion each give 3 planned lines and 6 of each other kind. The end line's moved count is
  // per unit again, so it is 3.
  EXPECT_EQ(count_kind(lines, "planned"), 3);
  EXPECT_EQ(count_kind(lines, "intent"), 6);
  EXPECT_EQ(count_kind(lines, "move"), 6);
  EXPECT_EQ(count_kind(lines, "route"), 6);
  EXPECT_EQ(end_of(lines)["moved"], 3);
  EXPECT_EQ(end_of(lines)["open"], 0);
  const run_summary::RunSummary summary = run_summary::summarise(run);
  EXPECT_EQ(summary.complete, 3);
  EXPECT_TRUE(summary.clean());
}

// The callback is called before the first unit is touched, so throwing there leaves both sources
// in place. The exception does not leave execute_plan: its text becomes the error of each unit not
// attempted and the stop reason on the end line.
TEST_F(DurableRun, ARaisingProgressReportStopsBeforeAnythingMoves) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits"});
  const manifest::Manifest run =
      execute_plan(db(), plan, [](int64_t, int64_t, const PlannedMove&) { throw ValueError("stop here"); });
  for (const PlannedMove& move : plan.moves) EXPECT_TRUE(fs::exists(move.source));
  const std::vector<Json> lines = lines_of(run);
  int not_attempted = 0;
  for (const Json& line : lines) {
    if (line.value("kind", "") == "failed") {
      EXPECT_EQ(line["state"], "not-attempted");
      EXPECT_EQ(line["error"], "ValueError: stop here");
      ++not_attempted;
    }
  }
  EXPECT_EQ(not_attempted, 2);
  // Both units are written off as failed and nothing is left pending or half done, which is why
  // the run closes although it was stopped.
  EXPECT_EQ(end_of(lines)["failed"], 2);
  EXPECT_EQ(end_of(lines)["stopped"], "ValueError: stop here");
  EXPECT_FALSE(run.is_open());
}

// The file is moved first and its catalogue row written afterwards, so a refused row leaves a
// moved file with an old entry. The run stops there and stays open, and a later pass brings the
// row in line without moving the file again.
TEST_F(DurableRun, ARefusedCatalogueWriteStopsTheRunAndTheNextPassCatchesUp) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits"}, true);
  // A TEMP trigger exists only on this connection, which is enough because the run uses the same
  // one. It fires on updates that set relative_path, and RAISE(ABORT) makes that statement fail
  // and undoes its changes.
  db().exec("CREATE TEMP TRIGGER refuse_moves BEFORE UPDATE OF relative_path ON frame "
            "BEGIN SELECT RAISE(ABORT, 'the catalogue is refused'); END");
  db().commit();
  const manifest::Manifest run = execute_plan(db(), plan);
  // The first frame moved and stays moved; its companion and the second item were not attempted.
  EXPECT_TRUE(fs::exists(plan.moves[0].target));
  EXPECT_TRUE(fs::exists(plan.moves[0].companions[0]));
  EXPECT_TRUE(fs::exists(plan.moves[1].source));
  const std::vector<Json> lines = lines_of(run);
  // The two units give three counts: a.fits is pending because its row was not written, its unit
  // is partial because the companion stayed behind, and the unit of b.fits is failed because it
  // was not attempted.
  EXPECT_EQ(end_of(lines)["pending"], 1);
  EXPECT_EQ(end_of(lines)["partial"], 1);
  EXPECT_EQ(end_of(lines)["failed"], 1);
  EXPECT_GE(end_of(lines)["open"].get<int64_t>(), 1);
  // rfind with position 0 looks only at the start of the string, so this is a prefix test. The
  // rest of the message, which depends on the catalogue's own error, is left free.
  EXPECT_EQ(end_of(lines)["stopped"].get<std::string>().rfind("RunStoppedError: the catalogue cannot be written", 0), 0u);
  EXPECT_TRUE(run.is_open());
  // Disk and catalogue disagree at this stage: the file stands at its target while the row still
  // names the old place. This is the gap the pass below has to close.
  EXPECT_EQ(column(plan.moves[0].frame_id, "file_name"), "a.fits");
  EXPECT_EQ(column(plan.moves[0].frame_id, "relative_path").find("organised"), std::string::npos);

  // With the trigger gone the same update can succeed, so what the pass repairs is exactly the one
  // row that was refused.
  db().exec("DROP TRIGGER refuse_moves");
  db().commit();
  const reconcile::Report report = reconcile::run(db());
  EXPECT_FALSE(report.busy);
  EXPECT_EQ(report.runs, 1);
  EXPECT_EQ(report.repaired_frames, 1);
  EXPECT_NE(column(plan.moves[0].frame_id, "relative_path").find("organised/P/a.fits"), std::string::npos);
  // The journal is opened afresh from its path, so the answer comes from the lines the pass
  // appended and not from the object the run returned.
  EXPECT_FALSE(manifest::Manifest::open(run.path()).is_open());
  // A second pass finds nothing open and writes nothing.
  const std::string journal = test::read_file(run.path());
  const reconcile::Report again = reconcile::run(db());
  EXPECT_EQ(again.runs, 0);
  EXPECT_EQ(test::read_file(run.path()), journal);
}

// A unit is moved as a whole or not begun: a taken companion target keeps the frame at its source
// too, so the two are not separated.
TEST_F(DurableRun, ACompanionTargetTakenAfterPlanningKeepsTheWholeUnit) {
  OrganisePlan plan = plan_of({"a.fits"}, true);
  // Written after plan_of has built the plan, so only a check made during the run can notice it.
  // The name is the one the companion of a.fits would take.
  test::write_file(plan.root / "P" / "a.xml", "late");
  const manifest::Manifest run = execute_plan(db(), plan);
  EXPECT_TRUE(fs::exists(plan.moves[0].source));
  EXPECT_TRUE(fs::exists(plan.moves[0].companions[0]));
  EXPECT_FALSE(fs::exists(plan.moves[0].target));
  const std::vector<Json> lines = lines_of(run);
  // No intent line means the conflict was found before any file of the unit was announced, which
  // leaves nothing for a later pass to settle.
  EXPECT_EQ(count_kind(lines, "intent"), 0);
  // One failed line stands for the whole unit, although it holds two files.
  ASSERT_EQ(count_kind(lines, "failed"), 1);
  EXPECT_EQ(end_of(lines)["failed"], 1);
}

// The runs a pass settles are told by their last line, and a closed run's header is never read:
// a closed run with a damaged header is passed over as it was when the header was read first.
TEST_F(DurableRun, OpenRunsAreThoseNotClosedByTheirLastLine) {
  const fs::path root = tree() / "out";
  // Leaves one journal in a chosen state and returns its path. With closed set, finish writes an
  // end line stating open_ops operations still open; without it there is no end line and open_ops
  // is not used. Only an end line with 0 open makes a run closed, so made(2, true, false) is
  // finished and still open.
  const auto made = [&](std::optional<int64_t> open_ops, bool closed, bool damaged) {
    manifest::Manifest run = manifest::Manifest::create(root, {.evidence = true, .journal = true});
    if (closed) run.finish(0, 0, open_ops);
    if (damaged) {
      std::string text = test::read_file(run.path());
      // Replaces only the first line, up to but not including its newline, with a JSON object that
      // is cut short and cannot be parsed. The end line stays intact, so the run can still be
      // judged by it.
      text.replace(0, text.find('\n'), "{\"run_kind\": ");
      test::write_file(run.path(), text);
    }
    return run.path();
  };
  const fs::path closed = made(0, true, false);
  const fs::path left_open = made(2, true, false);
  const fs::path unfinished = made(std::nullopt, false, false);
  const fs::path closed_damaged = made(0, true, true);
  const fs::path open_damaged = made(1, true, true);
  const std::vector<fs::path> open = reconcile::open_runs();
  // Exactly one match is required, so a run listed twice would fail as well as one left out.
  const auto listed = [&](const fs::path& path) { return std::count(open.begin(), open.end(), path) == 1; };
  EXPECT_FALSE(listed(closed));
  EXPECT_TRUE(listed(left_open));
  EXPECT_TRUE(listed(unfinished));
  EXPECT_FALSE(listed(closed_damaged));
  // Its last line does not close it, so the header is needed, and that cannot be read. Such a run
  // is left out of the list rather than making the call fail, which leaves two of the five.
  EXPECT_FALSE(listed(open_damaged));
  EXPECT_EQ(open.size(), 2u);
  EXPECT_TRUE(manifest::Manifest::closed_at_end(closed));
  EXPECT_TRUE(manifest::Manifest::closed_at_end(closed_damaged));
  EXPECT_FALSE(manifest::Manifest::closed_at_end(left_open));
  EXPECT_FALSE(manifest::Manifest::closed_at_end(unfinished));
  // A path with no file gives false instead of an exception.
  EXPECT_FALSE(manifest::Manifest::closed_at_end(tree() / "missing.jsonl"));
}

// Writes by hand the journal of a run that ended right after announcing its one file: a plan, an
// intent and no end line, with the file untouched at its source. The pass has to write the move
// off as failed and close the run.
TEST_F(DurableRun, APassSettlesAnIntentWhoseFileNeverMoved) {
  OrganisePlan plan = plan_of({"a.fits"});
  const PlannedMove& move = plan.moves[0];
  manifest::Manifest run = manifest::Manifest::create(plan.root, {.evidence = true, .journal = true});
  run.record_plan({{1, move.frame_id, move.source.string(), move.target.string(), {}}});
  const files::Status status = files::status(move.source, false);
  manifest::Intent intent;
  intent.op = run.next_op();
  // Items are numbered from 1, so this points at the single entry passed to record_plan above.
  intent.item = 1;
  intent.role = "primary";
  intent.frame_id = move.frame_id;
  intent.source = move.source.string();
  intent.target = move.target.string();
  // File id and size are read from the source before any move, so they describe the file itself
  // and can be compared with whatever is later found at either place.
  intent.identity = file_transfer::Identity{status.file_id, status.size};
  intent.size = status.size;
  intent.device = status.device;
  intent.at = "2025-01-01T12:00:00.000000+00:00";
  run.intend(intent);
  // The intent alone, with no end line after it, is enough for the run to be listed as open.
  EXPECT_EQ(reconcile::open_runs(), std::vector<fs::path>{run.path()});

  const reconcile::Report report = reconcile::run(db());
  ASSERT_EQ(report.resolved.size(), 1u);
  EXPECT_EQ(report.resolved[0].state, "not-moved");
  const std::vector<Json> lines = lines_of(run);
  // The pass appends the outcome first and its closing line last, so the failed line is the one
  // before the end.
  const Json& failed = lines[lines.size() - 2];
  EXPECT_EQ(failed["kind"], "failed");
  EXPECT_EQ(failed["error"], "Interrupted: the run ended before this file was moved");
  EXPECT_EQ(failed["state"], "interrupted");
  EXPECT_EQ(end_of(lines)["kind"], "reconciled");
  EXPECT_EQ(end_of(lines)["open"], 0);
  EXPECT_FALSE(reconcile::needs_a_person());
  // Taken after the run has been settled; a further pass must leave the journal the same byte for
  // byte, otherwise it would grow with each pass.
  const std::string journal = test::read_file(run.path());
  reconcile::run(db());
  EXPECT_EQ(test::read_file(run.path()), journal);
}

// A run cut in the middle of a frame's copy (a) and one cut right after the next frame arrived
// (b): the pass removes the partial copy each operation's intent names, and no other, and once b
// is proven moved its companion, due only after it, is recorded as never attempted and counted.
TEST_F(DurableRun, APassSettlingAnOperationClearsItsPartialAndRecordsTheCompanionsLeft) {
  // The two operations are given different outcomes on purpose, so one pass has to settle a file
  // that stayed and a file that arrived, and treat their companions differently.
  OrganisePlan plan = plan_of({"a.fits", "b.fits"}, true);
  manifest::Manifest run = manifest::Manifest::create(plan.root, {.evidence = true, .journal = true});
  std::vector<manifest::PlannedItem> items;
  for (size_t i = 0; i < plan.moves.size(); ++i) {
    const PlannedMove& move = plan.moves[i];
    // The companion's target is not stored in the plan; it is the frame's target folder plus the
    // companion's own name, and the journal needs it spelled out.
    const fs::path companion_target = move.target.parent_path() / move.companions[0].filename();
    items.push_back({static_cast<int64_t>(i + 1), move.frame_id, move.source.string(), move.target.string(),
                     {{move.companions[0].string(), companion_target.string()}}});
  }
  run.record_plan(items);
  // The partial copies and the renamed frame are put into this folder by hand, so it has to exist
  // before them.
  fs::create_directories(plan.root / "P");
  const std::vector<std::string> partials{".0123456789ab4def.corvane-part", ".00000000aaaa4bbb.corvane-part"};
  for (size_t i = 0; i < plan.moves.size(); ++i) {
    const PlannedMove& move = plan.moves[i];
    const files::Status status = files::status(move.source, false);
    manifest::Intent intent;
    intent.op = run.next_op();
    intent.item = static_cast<int64_t>(i + 1);
    intent.role = "primary";
    intent.frame_id = move.frame_id;
    intent.source = move.source.string();
    intent.target = move.target.string();
    intent.identity = file_transfer::Identity{status.file_id, status.size};
    intent.size = status.size;
    intent.device = status.device;
    // The digest lets the pass prove that the file found at b's target is the announced one.
    intent.digest = sha256_hex(test::read_file(move.source));
    intent.partial = partials[i];
    intent.at = "2025-01-01T12:00:00.000000+00:00";
    run.intend(intent);
    // Both partials are written, also the one of b, whose frame arrives below. The pass must clear
    // the partial of an operation that turns out moved as well as of one that did not.
    test::write_file(plan.root / "P" / partials[i], "half a frame");
  }
  // It has the same suffix but no intent names it. It must survive, which shows that the pass
  // removes partials by their recorded name and not by their pattern.
  const fs::path another = plan.root / "P" / ".fedcba9876544321.corvane-part";
  test::write_file(another, "someone else's");
  // Only the frame is renamed. Its companion stays at the source and has no intent of its own, so
  // the pass can learn of it only from the planned item.
  fs::rename(plan.moves[1].source, plan.moves[1].target);

  const reconcile::Report report = reconcile::run(db());
  ASSERT_EQ(report.resolved.size(), 2u);
  EXPECT_EQ(report.resolved[0].state, "not-moved");
  EXPECT_EQ(report.resolved[1].state, "moved");
  EXPECT_EQ(partials_under(plan.root), std::vector<fs::path>{another});
  // Only b's companion is counted. The companion of a is not, since its frame did not move and the
  // unit is still whole at the source.
  EXPECT_EQ(report.not_attempted, 1);
  const std::vector<Json> lines = lines_of(run);
  // The proven move first, then the companion that never went.
  EXPECT_EQ(lines[lines.size() - 3]["kind"], "move");
  // The last three lines are the proven move, this failed line for the companion and the closing
  // line, in that order.
  const Json& failed = lines[lines.size() - 2];
  EXPECT_EQ(failed["kind"], "failed");
  EXPECT_EQ(failed["source"], plan.moves[1].companions[0].string());
  EXPECT_EQ(failed["error"], "Interrupted: the run ended before this file was attempted");
  EXPECT_EQ(end_of(lines)["open"], 0);
  // The unit of b has its frame at the target and its companion at the source, so the settled run
  // still reports one partial unit.
  EXPECT_EQ(run_summary::summarise(run).partial, 1);
  EXPECT_EQ(catalogued_file(plan.moves[1].frame_id), plan.moves[1].target);
  EXPECT_TRUE(reconcile::open_runs().empty());
  const std::string journal = test::read_file(run.path());
  reconcile::run(db());
  EXPECT_EQ(test::read_file(run.path()), journal);
}

// One intent is judged against a series of disk states. Each step changes what the step before
// left behind, so the steps cannot be reordered on their own.
TEST_F(DurableRun, ClassifyTellsWhereTheFileIsFromItsBytes) {
  const fs::path source = tree() / "src.fits";
  const fs::path target = tree() / "dst.fits";
  // Writes the source and takes id, size and device from the real file, so the intent matches what
  // is on disk. The digest is optional, because a later step needs an intent without proof by
  // content.
  const auto intent_for = [&](const std::string& content, bool digest) {
    test::write_file(source, content);
    const files::Status status = files::status(source, false);
    manifest::Intent intent;
    intent.op = 1;
    intent.item = 1;
    intent.role = "primary";
    intent.frame_id = 1;
    intent.source = source.string();
    intent.target = target.string();
    intent.identity = file_transfer::Identity{status.file_id, status.size};
    intent.size = status.size;
    intent.device = status.device;
    if (digest) intent.digest = sha256_hex(content);
    return intent;
  };
  // Still at its source.
  manifest::Intent intent = intent_for("light", true);
  EXPECT_EQ(reconcile::classify(intent).state, "not-moved");
  // A hard link: both names lead to the same file.
  files::link(source, target);
  reconcile::Verdict verdict = reconcile::classify(intent);
  EXPECT_EQ(verdict.state, "both-present");
  EXPECT_EQ(verdict.detail, "both names lead to the same file");
  // Renamed: proven by the digest and the held id.
  fs::remove(source);
  verdict = reconcile::classify(intent);
  EXPECT_EQ(verdict.state, "moved");
  EXPECT_EQ(verdict.operation, "rename");
  // Another file of the same size at the target: unproven.
  fs::remove(target);
  // Both words have five bytes, so the size recorded for "light" fits "other" too, and only the
  // content can tell that this is a different file.
  test::write_file(target, "other");
  EXPECT_EQ(reconcile::classify(intent).state, "target-unproven");
  // No digest nor sample recorded: nothing can prove it.
  intent.digest.reset();
  verdict = reconcile::classify(intent);
  EXPECT_EQ(verdict.state, "target-unproven");
  EXPECT_NE(verdict.detail.find("the run recorded no hash or sample of the file to tell it from another file"),
            std::string::npos);
  // Neither place, a folder at the target, and a relative path.
  fs::remove(target);
  EXPECT_EQ(reconcile::classify(intent).state, "neither-present");
  // A folder where a file was announced is neither a missing file nor another file, and gets a
  // state of its own.
  fs::create_directories(target);
  EXPECT_EQ(reconcile::classify(intent).state, "unexpected-entry");
  // A relative path would depend on the current folder of the process that runs the pass, so it is
  // not accepted as a place to look for the file.
  intent.target = "relative/dst.fits";
  verdict = reconcile::classify(intent);
  EXPECT_EQ(verdict.state, "unreachable");
  EXPECT_NE(verdict.detail.find("the path is not a full path"), std::string::npos);
}

// A pass that cannot get the lock returns at once with busy set and no run counted. The lock is
// held by this very process, so holding it does not let the same process start a pass.
TEST_F(DurableRun, APassWhileAnotherHoldsTheLockChangesNothing) {
  // Kept in a named variable so that the lock lasts until the end of the test; a temporary would
  // be destroyed at the end of the statement.
  const file_operations::Held held = file_operations::hold();
  const reconcile::Report report = reconcile::run(db());
  EXPECT_TRUE(report.busy);
  EXPECT_EQ(report.runs, 0);
}

namespace {

// One stop of the helper process. The values go to it as arguments, and they also form the name of
// the test case.
struct CrashCase {
  const char* kind;
  // A bare name means the process is killed there. A word before an "@", as in "eio@intent
  // flushed", names a failure to inject at that point, after which the run goes on.
  const char* point;
  // Which arrival at the point is meant, starting at 1, so that a stop can fall on a later file or
  // unit than the first.
  int occurrence;
  bool tmpfs = false;  // the plan's root is on a memory file system: each file is copied, then its source removed
};

// Adds to the shared fixture the case parameter and a way to compare all journals at once.
class DurableRunCrashes : public DurableRun, public ::testing::WithParamInterface<CrashCase> {
 protected:
  // Joins the path and content of every journal of the journaled kinds into one text. Because the
  // paths are included, a journal created or removed by a pass shows up as well as a changed one.
  std::string journals() {
    std::string out;
    for (const std::string_view kind : reconcile::JOURNALED_KINDS) {
      for (const fs::path& path : manifest::list_manifests(kind)) out += path.string() + "\n" + test::read_file(path);
    }
    return out;
  }
};

}  // namespace

// A helper process runs the plan and is killed at a named point; a pass then settles the run.
// Every file stands with its bytes at its source or its target, no frame row is lost, the
// catalogue and the stamps follow the disk, and a second pass writes nothing. Across file
// systems a stop between the published copy and the removal of its source leaves the file at
// both places: the pass deletes nothing and leaves that run open for a person.
TEST_P(DurableRunCrashes, AKillAtAnyPointLosesNoFileAndNoRow) {
  const CrashCase c = GetParam();
  // The mount is made only inside a private mount namespace, so that it does not reach the rest of
  // the system; elsewhere a case that needs it ends here.
  if (c.tmpfs && !test::in_private_namespace()) return;
  if (c.tmpfs) test::mount_tmpfs(other(), "4m");
  const bool quarantine = std::string(c.kind) == "quarantine";
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"}, true, c.tmpfs ? other() / "organised" : fs::path());
  std::map<fs::path, std::pair<fs::path, std::string>> files_of;  // source → (target, SHA-256)
  // The helper takes the data folder, the kind of run, the point, its occurrence and the plan's
  // root, followed by one argument per move.
  QStringList args{"run-stops", QString::fromStdString(data_dir().string()), c.kind, c.point,
                   QString::number(c.occurrence), QString::fromStdString(plan.root.string())};
  for (const PlannedMove& move : plan.moves) {
    files_of[move.source] = {move.target, sha256_hex(test::read_file(move.source))};
    // Each move travels as one argument with fields joined by "|": frame id, source, target, then
    // the companions. The companions' targets are not sent, as they follow from the frame's target
    // folder.
    std::string arg = std::to_string(move.frame_id) + "|" + move.source.string() + "|" + move.target.string();
    for (const fs::path& companion : move.companions) {
      files_of[companion] = {move.target.parent_path() / companion.filename(), sha256_hex(test::read_file(companion))};
      arg += "|" + companion.string();
    }
    args << QString::fromStdString(arg);
  }
  const auto rows = [&] { return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM frame")); };
  // Counted before the catalogue is closed, so that a row lost in the stopped run or in the pass
  // shows up later.
  const int64_t rows_before = rows();
  // The helper works on the same data folder, so this process lets go of the catalogue first and
  // takes it up again once the helper is gone.
  close_catalogue();
  {
    test::Helper helper(QString::fromUtf8(CORVANE_FILEOPS_HELPER), args);
    // Cuts off the injected failure: in "eio@intent flushed" the "@" is at 3, so the text from 4
    // on, "intent flushed", remains. Without an "@", find returns npos, adding 1 wraps to 0 and
    // the whole name is kept. A difference from c.point therefore means that a failure was
    // injected.
    const std::string point = std::string(c.point).substr(std::string(c.point).find('@') + 1);
    const std::string first = helper.first_line();
    EXPECT_EQ(first, "at " + point);
    // An injected failure lets the run go on to its end; otherwise the process dies there.
    if (point != c.point) {
      EXPECT_EQ(helper.finish(), 0);
    } else {
      // Killed while it waits at the point it has just reported, so nothing after that point is
      // carried out.
      helper.kill();
    }
  }
  reopen_catalogue();
  const reconcile::Report report = reconcile::run(db());
  EXPECT_FALSE(report.busy);
  // The message is evaluated only when the check fails, which is exactly when the optional holds a
  // value.
  EXPECT_FALSE(report.error) << *report.error;
  // The number of files standing at both places. It decides below whether the run has to be closed
  // or has to stay open with that many findings.
  const int doubled = places_checked(files_of, c.tmpfs);
  EXPECT_EQ(partials_under(root()), std::vector<fs::path>{});
  if (doubled) {
    int both = 0;
    // Each comparison adds 0 or 1, so this counts the findings of that one state and ignores
    // others.
    for (const reconcile::Finding& finding : report.open) both += finding.state == reconcile::BOTH_PRESENT;
    EXPECT_EQ(both, doubled);
    EXPECT_EQ(reconcile::open_runs().size(), 1u);
    EXPECT_TRUE(reconcile::needs_a_person());
  } else {
    EXPECT_TRUE(reconcile::open_runs().empty());
  }
  EXPECT_EQ(rows(), rows_before);
  for (const PlannedMove& move : plan.moves) {
    // Moved needs the target present and the source gone. A frame standing at both places
    // therefore counts as not moved, and its row must still name the source.
    const bool moved = fs::exists(move.target) && !fs::exists(move.source);
    EXPECT_EQ(column(move.frame_id, "relative_path").find("organised/P/") != std::string::npos, moved) << move.source;
    EXPECT_EQ(catalogued_file(move.frame_id), moved ? move.target : move.source);
    if (quarantine) {
      // The stamp must be set for exactly the frames that moved; column gives the text "NULL" for
      // an empty field.
      EXPECT_EQ(column(move.frame_id, "quarantined_at") != "NULL", moved) << move.source;
    }
  }
  if (c.tmpfs) expect_copies_proven(c.kind);
  const std::string journal_text = journals();
  const std::string catalogue = dump();
  const reconcile::Report again = reconcile::run(db());
  // A run left open for a person is looked at again by each pass, so it is counted once more, yet
  // the comparisons below require that nothing is written for it.
  EXPECT_EQ(again.runs, doubled ? 1 : 0);
  EXPECT_EQ(journals(), journal_text);
  EXPECT_EQ(dump(), catalogue);
}

// The points of a copy, from "partial created" to "source removed", are listed only with the
// memory file system, because a rename within one file system has no such steps. The other points
// are used both ways.
INSTANTIATE_TEST_SUITE_P(
    Points, DurableRunCrashes,
    ::testing::ValuesIn(std::vector<CrashCase>{
        {"organise", "intent flushed", 1},         {"organise", "intent flushed", 2},
        {"organise", "transfer done", 1},          {"organise", "transfer done", 3},
        {"organise", "route and move lines written", 1}, {"organise", "catalogue committed", 1},
        {"organise", "catalogue committed", 2},    {"organise", "before the checkpoint", 1},
        {"organise", "before the end line", 1},    {"quarantine", "intent flushed", 1},
        {"quarantine", "transfer done", 1},        {"quarantine", "route and move lines written", 3},
        {"quarantine", "catalogue committed", 1},  {"quarantine", "before the end line", 1},
        {"organise", "eio@intent flushed", 2},     {"organise", "enospc@transfer done", 1},
        {"organise", "refuse@intent flushed", 1},  {"organise", "refuse@catalogue committed", 1},
        {"organise", "eio@before the checkpoint", 1}, {"organise", "enospc@before the end line", 1},
        {"quarantine", "eio@route and move lines written", 1}, {"quarantine", "refuse@transfer done", 2},
        {"quarantine", "enospc@intent flushed", 3},
        // Across onto a memory file system: killed at every point of a copied unit.
        {"organise", "intent flushed", 1, true},   {"organise", "partial created", 1, true},
        {"organise", "partial flushed", 1, true},  {"organise", "copy published", 1, true},
        {"organise", "copy confirmed", 2, true},   {"organise", "source removed", 1, true},
        {"organise", "source removed", 2, true},   {"organise", "transfer done", 1, true},
        {"organise", "route and move lines written", 2, true}, {"organise", "catalogue committed", 2, true},
        {"organise", "before the checkpoint", 1, true}, {"organise", "before the end line", 1, true},
        {"quarantine", "copy published", 2, true}, {"quarantine", "source removed", 3, true},
        {"quarantine", "catalogue committed", 1, true},
        // Across, with a failure injected there.
        {"organise", "eio@partial flushed", 1, true}, {"organise", "enospc@partial created", 2, true},
        {"organise", "eio@copy published", 1, true}, {"organise", "refuse@source removed", 1, true},
        {"quarantine", "eio@source removed", 2, true}, {"quarantine", "enospc@copy confirmed", 1, true}}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      // The names go through GoogleTest, which wants them unique and made of letters, digits and
      // underscores: "eio@intent flushed" at 2 becomes "organise_eio_intent_flushed_2". The suffix
      // is needed, since the same kind, point and occurrence appear both with and without the
      // memory file system.
      std::string name = std::string(info.param.kind) + "_" + info.param.point + "_" + std::to_string(info.param.occurrence) +
                         (info.param.tmpfs ? "_tmpfs" : "");
      for (char& ch : name) {
        // isalnum is undefined for negative values other than EOF, and a plain char can be
        // negative, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

namespace {

// One stop that leaves a file at both places. There is no flag for the memory file system, because
// every case needs two file systems.
struct UndoneCrash {
  const char* kind;
  const char* point;  // between a copy's publication and the removal of its source
  int occurrence;
  bool altered = false;  // the copy at the target no longer has the source's bytes before the undo
};

// Empty on purpose: it only joins the shared fixture with this suite's own parameter type, as
// TEST_P needs.
class DurableRunUndone : public DurableRun, public ::testing::WithParamInterface<UndoneCrash> {};

}  // namespace

// A run across file systems killed between a published copy and the removal of its source, then
// undone: the undo removes the copy once its bytes are proven to be the source's, brings back the
// rest, and the run closes. Two passes later nothing is open, nothing stands in the destination,
// and every file has its bytes at its source. A copy with other bytes is left with its source, and
// the undo says so.
TEST_P(DurableRunUndone, AKillBetweenCopyAndRemovalIsUndoneWholly) {
  const UndoneCrash c = GetParam();
  if (!test::in_private_namespace()) return;
  test::mount_tmpfs(other(), "4m");
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"}, true, other() / "organised");
  std::map<fs::path, std::string> sha_of;  // source → SHA-256
  QStringList args{"run-stops", QString::fromStdString(data_dir().string()), c.kind, c.point,
                   QString::number(c.occurrence), QString::fromStdString(plan.root.string())};
  for (const PlannedMove& move : plan.moves) {
    // Only the sources' hashes are kept, since after the undo each file has to be back there with
    // the same bytes.
    sha_of[move.source] = sha256_hex(test::read_file(move.source));
    sha_of[move.companions[0]] = sha256_hex(test::read_file(move.companions[0]));
    args << QString::fromStdString(std::to_string(move.frame_id) + "|" + move.source.string() + "|" +
                                   move.target.string() + "|" + move.companions[0].string());
  }
  close_catalogue();
  {
    test::Helper helper(QString::fromUtf8(CORVANE_FILEOPS_HELPER), args);
    EXPECT_EQ(helper.first_line(), std::string("at ") + c.point);
    helper.kill();
  }
  reopen_catalogue();
  const std::vector<fs::path> journals = manifest::list_manifests(c.kind);
  // Exactly one run was started, and the next line takes the first entry, so the count is asserted
  // and not merely expected.
  ASSERT_EQ(journals.size(), 1u);
  const manifest::Manifest run = manifest::Manifest::open(journals[0]);
  fs::path doubled;
  // The loop binds to a member of the returned report, which keeps the whole temporary alive until
  // the loop ends.
  for (const reconcile::Finding& finding : reconcile::run(db()).open) {
    EXPECT_EQ(finding.state, "both-present");
    doubled = finding.target;
  }
  // An empty path means the pass found nothing at both places, and the rest of the test would then
  // check an undo of a different situation.
  ASSERT_FALSE(doubled.empty());
  // Changed after the pass has looked and before the undo starts, so the undo has to compare the
  // bytes itself and cannot build on what the pass found.
  if (c.altered) test::write_file(doubled, "not the same bytes");

  const run_summary::UndoResult undone = organizer::undo(db(), run);
  if (c.altered) {
    ASSERT_EQ(undone.failed, 1);
    EXPECT_EQ(undone.failures[0].state, "both-present");
    EXPECT_EQ(undone.failures[0].error, durable_run::DOUBLED_DIFFERS);
    // The altered copy must still be there unchanged: a copy that cannot be proven equal to its
    // source is not removed, and the run stays open.
    EXPECT_EQ(test::read_file(doubled), "not the same bytes");
    EXPECT_EQ(reconcile::open_runs().size(), 1u);
    // The checks below describe a run that was undone completely and closed, which does not hold
    // for an altered copy.
    return;
  }
  EXPECT_EQ(undone.failed, 0) << (undone.failures.empty() ? "" : undone.failures[0].error);
  // This first pass may still write what the undo left to settle. The snapshots are therefore
  // taken after it, and only the second pass has to change nothing.
  const reconcile::Report first = reconcile::run(db());
  EXPECT_TRUE(first.open.empty());
  const std::string catalogue = dump();
  const std::string journal = test::read_file(run.path());
  const reconcile::Report second = reconcile::run(db());
  EXPECT_EQ(second.runs, 0);
  EXPECT_TRUE(second.open.empty() && second.resolved.empty());
  EXPECT_EQ(dump(), catalogue);
  EXPECT_EQ(test::read_file(run.path()), journal);
  EXPECT_TRUE(reconcile::open_runs().empty());
  EXPECT_FALSE(reconcile::needs_a_person());
  for (const auto& [source, sha] : sha_of) EXPECT_EQ(sha256_hex(test::read_file(source)), sha) << source;
  for (const PlannedMove& move : plan.moves) EXPECT_EQ(catalogued_file(move.frame_id), move.source);
  // Folders made by the run may remain; only regular files count as something left behind.
  for (const auto& entry : fs::recursive_directory_iterator(plan.root)) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " is left in the destination";
  }
  EXPECT_EQ(partials_under(root()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Points, DurableRunUndone,
                         ::testing::ValuesIn(std::vector<UndoneCrash>{{"organise", "copy published", 1},
                                                                      {"organise", "copy confirmed", 2},
                                                                      {"organise", "copy published", 3},
                                                                      {"quarantine", "copy confirmed", 1},
                                                                      {"organise", "copy published", 2, true}}),
                         [](const ::testing::TestParamInfo<UndoneCrash>& info) {
                           // Same naming rule as in the suite before; the altered case reads
                           // "organise_copy_published_2_altered".
                           std::string name = std::string(info.param.kind) + "_" + info.param.point + "_" +
                                              std::to_string(info.param.occurrence) +
                                              (info.param.altered ? "_altered" : "");
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A flush is slow, so their number is part of what is promised: each intent must be on the device
// before its file moves, while the other lines of a unit need no flush of their own.
TEST_F(DurableRun, FlushesEachIntentAndNothingElseOfAUnit) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"});
  const fs::path folder = paths::manifest_dir();
  std::map<fs::path, int> flushes;
  // The seam sees the file calls as they are made. Returning 0 lets a call go ahead, so this one
  // only counts the flushes of the journal folder and of files directly in it, and leaves flushes
  // elsewhere out.
  files::install_seam({[&](files::Call call, const fs::path& path) {
    if (call == files::Call::sync && (path.parent_path() == folder || path == folder)) ++flushes[path];
    return 0;
  }});
  const manifest::Manifest run = execute_plan(db(), plan);
  // The seam refers to local variables of this test, so it has to be removed before they go out of
  // scope.
  files::clear_seam();
  // Header, plan, three intents and the end line; the folder once, for the new file's name.
  EXPECT_EQ(flushes[run.path()], 6);
  EXPECT_EQ(flushes[folder], 1);
  // Two keys, the journal and its folder, so no other file in that folder was flushed.
  EXPECT_EQ(flushes.size(), 2u);
}

// A run and an undo let the catalogue checkpoint rarely while files move (each automatic
// checkpoint flushes the device twice) and give the connection back as they found it; the run's
// own full checkpoint still leaves every commit in the catalogue file.
TEST_F(DurableRun, CheckpointsRarelyWhileFilesMoveAndAsBeforeAfterwards) {
  // The setting found before a run and the one expected while files move.
  struct Case {
    int64_t before;
    int64_t during;
  };
  // A setting of 1000 is raised to 8192. 0 switches automatic checkpoints off in SQLite and must
  // stay, since raising it would turn them on. 20000 is already rarer than 8192 and must not be
  // lowered.
  const Case cases[] = {{1000, 8192}, {0, 0}, {20000, 20000}};
  // The setting belongs to a connection and is not stored in the database, so it has to be read
  // through the same one the run uses.
  const auto setting = [&] { return db().connection().query_one("PRAGMA wal_autocheckpoint")->integer(0); };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::string sql = "PRAGMA wal_autocheckpoint = ";
    sql += std::to_string(c.before);
    db().connection().query_one(sql);
    // Each round needs fresh names, as the files of earlier rounds still exist. Elements of a
    // braced list are evaluated from left to right, so the increment in the first name is done
    // when the second reads n: r1 and s1, then r2 and s2.
    OrganisePlan plan = plan_of({"r" + std::to_string(++n) + ".fits", "s" + std::to_string(n) + ".fits"});
    std::vector<int64_t> seen;
    // The progress callback reads the setting from inside the run, once per move, which gives two
    // values for two files.
    const manifest::Manifest run =
        execute_plan(db(), plan, [&](int64_t, int64_t, const PlannedMove&) { seen.push_back(setting()); });
    EXPECT_EQ(seen, (std::vector<int64_t>{c.during, c.during}));
    EXPECT_EQ(setting(), c.before);
    EXPECT_EQ(end_of(lines_of(run))["open"], 0);
    const auto wal = db().connection().query_one("PRAGMA wal_checkpoint(PASSIVE)");
    EXPECT_EQ(wal->integer(1), wal->integer(2)) << "pages left in the log";

    seen.clear();
    // The undo has to raise and restore the setting in the same way, so the same samples are taken
    // from its own callback.
    const run_summary::UndoResult back = organizer::undo(
        db(), run, [&](const manifest::MoveRecord&) { seen.push_back(setting()); });
    EXPECT_EQ(back.restored, 2);
    EXPECT_EQ(seen, (std::vector<int64_t>{c.during, c.during}));
    EXPECT_EQ(setting(), c.before);
  }
}

// The destination was checked when the plan was approved, and the run must notice when it stops
// being that folder. The first file has gone in by then, so the stop falls between two files.
TEST_F(DurableRun, ARootReplacedByALinkStopsTheRunBeforeTheNextFile) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"});
  const fs::path elsewhere = tree() / "elsewhere";
  // The index starts at 1 and the callback comes before the move, so at 2 the first file has
  // arrived and the second has not been touched.
  const manifest::Manifest run = execute_plan(db(), plan, [&](int64_t index, int64_t, const PlannedMove&) {
    if (index != 2) return;
    // The folder is renamed and a link to it takes its old name. Every path below the root still
    // resolves to the same files, so testing whether the root exists would not reveal the change.
    fs::rename(plan.root, elsewhere);
    fs::create_directory_symlink(elsewhere, plan.root);
  });
  EXPECT_TRUE(fs::exists(elsewhere / "P" / "a.fits"));
  EXPECT_TRUE(fs::exists(plan.moves[1].source));
  EXPECT_TRUE(fs::exists(plan.moves[2].source));
  const std::vector<Json> lines = lines_of(run);
  std::vector<std::string> states;
  for (const Json& line : lines) {
    if (line.value("kind", "") == "failed") states.push_back(line["state"]);
  }
  // The second file was taken up and refused, the third not tried at all, which gives two
  // different states. Only the first file has an intent, so the refusal came before the second was
  // announced.
  EXPECT_EQ(states, (std::vector<std::string>{"not-moved", "not-attempted"}));
  EXPECT_EQ(count_kind(lines, "intent"), 1);
  EXPECT_EQ(end_of(lines)["moved"], 1);
  EXPECT_EQ(end_of(lines)["stopped"].get<std::string>().rfind("AreaChangedError: ", 0), 0u) << end_of(lines);
}

// The outcome is judged by where the file is and not by the error code: a rename that reports EIO
// although the file arrived is recorded as a move, and the catalogue follows.
TEST_F(DurableRun, ARenameReportingAFailureAfterTheFileArrivedCountsAsMoved) {
  OrganisePlan plan = plan_of({"a.fits"});
  const PlannedMove move = plan.moves[0];
  bool failed_once = false;
  files::install_seam({[&](files::Call call, const fs::path&) {
    // Other calls pass through, and so do renames made before the target's folder exists, because
    // the rename below would fail without it. The flag limits the injected failure to one.
    if (call != files::Call::rename || failed_once || !fs::exists(move.target.parent_path())) return 0;
    failed_once = true;
    fs::rename(move.source, move.target);  // the file arrives, and the system still reports EIO
    return EIO;
  }});
  const manifest::Manifest run = execute_plan(db(), plan);
  // The seam holds references to locals, so it is cleared before the checks.
  files::clear_seam();
  // Without this the test would also pass if the failure had not been injected at all.
  ASSERT_TRUE(failed_once);
  EXPECT_TRUE(fs::exists(move.target));
  const std::vector<Json> lines = lines_of(run);
  EXPECT_EQ(count_kind(lines, "move"), 1);
  EXPECT_EQ(count_kind(lines, "failed"), 0);
  EXPECT_EQ(end_of(lines)["moved"], 1);
  EXPECT_EQ(end_of(lines)["open"], 0);
  EXPECT_NE(column(move.frame_id, "relative_path").find("organised/P/a.fits"), std::string::npos);
}

// An intent is followed by a plain copy at the target while the source stays, so the file is at
// both places with equal bytes. The pass does not choose between them; it records the finding
// once, and later passes report it without writing it again.
TEST_F(DurableRun, BothPlacesSeenTwiceAreToldOnce) {
  OrganisePlan plan = plan_of({"a.fits"});
  const PlannedMove& move = plan.moves[0];
  manifest::Manifest run = manifest::Manifest::create(plan.root, {.evidence = true, .journal = true});
  run.record_plan({{1, move.frame_id, move.source.string(), move.target.string(), {}}});
  const files::Status status = files::status(move.source, false);
  manifest::Intent intent;
  intent.op = run.next_op();
  intent.item = 1;
  intent.role = "primary";
  intent.frame_id = move.frame_id;
  intent.source = move.source.string();
  intent.target = move.target.string();
  intent.identity = file_transfer::Identity{status.file_id, status.size};
  intent.size = status.size;
  intent.device = status.device;
  intent.digest = sha256_hex(test::read_file(move.source));
  intent.at = "2025-01-01T12:00:00.000000+00:00";
  run.intend(intent);
  fs::create_directories(move.target.parent_path());
  // copy_file makes a separate file, not a second name, so this differs from the hard link case
  // although both are reported as both-present.
  fs::copy_file(move.source, move.target);

  const reconcile::Report first = reconcile::run(db());
  ASSERT_EQ(first.open.size(), 1u);
  EXPECT_EQ(first.open[0].state, "both-present");
  // fresh tells a finding met for the first time from one already in the journal; on the second
  // pass it must be false.
  EXPECT_TRUE(first.open[0].fresh);
  const std::string journal = test::read_file(run.path());
  const reconcile::Report second = reconcile::run(db());
  ASSERT_EQ(second.open.size(), 1u);
  EXPECT_FALSE(second.open[0].fresh);
  EXPECT_EQ(test::read_file(run.path()), journal);
  const std::vector<Json> lines = lines_of(run);
  // One line of each kind after two passes, so the second added neither another finding nor
  // another closing line.
  EXPECT_EQ(count_kind(lines, "unresolved"), 1);
  EXPECT_EQ(count_kind(lines, "reconciled"), 1);
  EXPECT_TRUE(reconcile::needs_a_person());
}

// A run, its undo and each run a pass settles leave one INFO line each in the log, naming the
// journal and its counts.
TEST_F(DurableRun, RunsUndosAndSettledRunsEachLeaveOneInfoLine) {
  // Three operations are run with a sink on the log, and the whole list of captured lines is
  // compared, so an extra line fails as well as a missing or changed one.
  std::vector<std::string> lines;
  const int sink = log::add_sink([&](const std::string& record) {
    // Only INFO records of the file operations loggers are kept, since the sink also receives
    // records from elsewhere.
    if (record.find(" INFO ") != std::string::npos && record.find("corvane.fileops.") != std::string::npos) {
      // Keeps what follows the first ": ", so the part in front of the message does not enter the
      // comparison.
      lines.push_back(record.substr(record.find(": ") + 2));
    }
  });
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"});
  // Removed after planning, so this move must fail: the first run then reports 1 moved and 1
  // failed.
  fs::remove(plan.moves[1].source);
  // The run gets only the first two moves; the third is kept back for the run that is cut by hand
  // below.
  OrganisePlan two = plan;
  two.moves.pop_back();
  const manifest::Manifest run = execute_plan(db(), two);
  const std::string run_name = run.path().filename().string();
  const run_summary::UndoResult undone = organizer::undo(db(), run);
  // The record's path is optional and is read through on the next line.
  ASSERT_TRUE(undone.record);
  const std::string undo_name = undone.record->filename().string();

  // A run cut after announcing its one file, which never moved.
  const PlannedMove& move = plan.moves[2];
  manifest::Manifest cut = manifest::Manifest::create(plan.root, {.evidence = true, .journal = true});
  cut.record_plan({{1, move.frame_id, move.source.string(), move.target.string(), {}}});
  manifest::Intent intent;
  intent.op = cut.next_op();
  intent.item = 1;
  intent.role = "primary";
  intent.frame_id = move.frame_id;
  intent.source = move.source.string();
  intent.target = move.target.string();
  // This intent records no identity, size or digest. A file still standing at its source can be
  // settled without them, as the expected "1 settled" and "0 still open" show.
  intent.at = "2025-01-01T12:00:00.000000+00:00";
  cut.intend(intent);
  reconcile::run(db());
  // The sink writes to a local vector, so it must be gone before the test ends.
  log::remove_sink(sink);

  EXPECT_EQ(lines, (std::vector<std::string>{
                       "organise run " + run_name +
                           " ended: 1 moved, 0 partial, 1 failed, 0 unresolved, 0 pending, 0 open",
                       "undo " + undo_name + " of " + run_name +
                           " ended: 1 put back, 0 not put back, 0 pending, 0 open",
                       "checked the interrupted run " + cut.path().filename().string() +
                           ": 1 settled, 0 catalogue entries brought in line, 0 never attempted, 0 still open"}));
}

// An undo cut after the copy it published at home and before it removed the file it copied left
// that file at both places. A pass completes the return only when the two are separate files with
// the bytes the undo recorded; otherwise both stay, and the finding says why.
TEST_F(DurableRun, AnUndosReturnFoundAtBothPlacesIsCompletedOnlyWhenProven) {
  // One way for a copy to stand beside the file at home, with the outcome the pass must reach.
  struct Case {
    const char* what;
    std::function<void(const fs::path& home, const fs::path& copy)> make_copy;
    bool recorded_bytes;  // the undo recorded the file's own SHA-256
    std::optional<std::string_view> stays;  // why both stay; nothing: the return is completed
  };
  // Shared by the first and the last case: there the disk looks the same, and only the digest in
  // the journal differs.
  const auto copied = [](const fs::path& home, const fs::path& copy) { fs::copy_file(home, copy); };
  const std::vector<Case> cases = {
      {"a separate copy with the recorded bytes", copied, true, std::nullopt},
      {"a copy with other bytes", [](const fs::path&, const fs::path& copy) { test::write_file(copy, "other bytes"); },
       true, reconcile::DOUBLE_DIFFERS},
      {"a second name of the same file",
       [](const fs::path& home, const fs::path& copy) { fs::create_hard_link(home, copy); }, true,
       reconcile::SAME_FILE_TWICE},
      {"equal bytes that are not the recorded ones", copied, false, reconcile::DOUBLE_DIFFERS},
  };
  // The planned moves are not run. Their sources serve as homes and their targets as the places an
  // undo would take files back from.
  const OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits", "d.fits"});
  std::map<std::string, std::string> sha_of;  // home → SHA-256
  for (size_t i = 0; i < cases.size(); ++i) {
    const PlannedMove& move = plan.moves[i];
    fs::create_directories(move.target.parent_path());
    cases[i].make_copy(move.source, move.target);
    sha_of[move.source.string()] = sha256_hex(test::read_file(move.source));
    Json undoes = Json::object();
    undoes["undoes"] = "organise-20250101-120000.jsonl";
    undoes["undoes_kind"] = "organise";
    // Each case gets a journal of its own, so one pass meets four interrupted undos and each can
    // end differently.
    manifest::Manifest undo =
        manifest::Manifest::create(plan.root, {.kind = "undo", .metadata = undoes, .journal = true});
    // Read from the copy, because that is the file an undo moves.
    const files::Status status = files::status(move.target, false);
    manifest::Intent intent;
    intent.op = undo.next_op();
    intent.item = 1;
    intent.role = "undo";
    intent.frame_id = move.frame_id;
    // Source and target are the reverse of the plan: an undo goes from the plan's target back to
    // its source.
    intent.source = move.target.string();
    intent.target = move.source.string();
    intent.identity = file_transfer::Identity{status.file_id, status.size};
    intent.size = status.size;
    intent.device = status.device;
    // In the unproven case the digest belongs to other content. The two files then agree with each
    // other but not with the journal, and that must not be enough to remove one.
    intent.digest = cases[i].recorded_bytes ? sha_of[move.source.string()] : sha256_hex("something else");
    intent.at = "2025-01-01T12:00:00.000000+00:00";
    undo.intend(intent);
  }

  const reconcile::Report report = reconcile::run(db());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const PlannedMove& move = plan.moves[i];
    // Findings are looked up by the copy's path, so the test does not depend on the order in which
    // the pass visits the journals.
    const auto open = std::find_if(report.open.begin(), report.open.end(),
                                   [&](const reconcile::Finding& f) { return f.source == move.target.string(); });
    const auto resolved = std::find_if(report.resolved.begin(), report.resolved.end(),
                                       [&](const reconcile::Finding& f) { return f.source == move.target.string(); });
    // Whatever the outcome, the file at home keeps its bytes and the row names it; the cases
    // differ only in what happens to the copy.
    EXPECT_EQ(sha256_hex(test::read_file(move.source)), sha_of[move.source.string()]);
    EXPECT_EQ(catalogued_file(move.frame_id), move.source);
    if (c.stays) {
      ASSERT_NE(open, report.open.end());
      EXPECT_EQ(open->state, "both-present");
      EXPECT_EQ(open->detail, *c.stays);
      EXPECT_TRUE(fs::exists(move.target));
    } else {
      EXPECT_EQ(open, report.open.end());
      ASSERT_NE(resolved, report.resolved.end());
      EXPECT_EQ(resolved->state, "moved");
      EXPECT_FALSE(fs::exists(move.target));
    }
  }
  // Four undos were cut and one return was completed, so three stay open.
  EXPECT_EQ(reconcile::open_runs().size(), 3u);
}

namespace {

// Two stops in a row: one for the run that leaves work behind, and one for the pass that takes it
// up.
struct PassCrash {
  const char* run_point;  // where the run is killed; nothing: the run ends with b's entry refused
  // As with the run's own points, a word before an "@" injects a failure instead of having the
  // process killed.
  const char* pass_point;
  bool tmpfs = false;  // the run copied its files onto a memory file system
};

// Only joins the shared fixture with the parameter type of this suite.
class ReconcileCrashes : public DurableRun, public ::testing::WithParamInterface<PassCrash> {};

}  // namespace

// A run killed after its files moved leaves a pass to do; the pass itself is killed (or meets a
// failure) at its own points, and the next pass still settles everything.
TEST_P(ReconcileCrashes, APassCutShortIsFinishedByTheNext) {
  const PassCrash c = GetParam();
  if (c.tmpfs && !test::in_private_namespace()) return;
  if (c.tmpfs) test::mount_tmpfs(other(), "4m");
  const std::string where = c.pass_point;
  const std::string point = where.substr(where.find('@') + 1);
  OrganisePlan plan = plan_of({"a.fits", "b.fits"}, true, c.tmpfs ? other() / "organised" : fs::path());
  // Without a run point the helper is told to stop at the second catalogue commit. a's entry is
  // the first and b's is refused by the trigger, so the second is not reached and the helper runs
  // to its end and prints "ok".
  QStringList args{"run-stops", QString::fromStdString(data_dir().string()), "quarantine",
                   c.run_point ? c.run_point : "catalogue committed", c.run_point ? "1" : "2",
                   QString::fromStdString(plan.root.string())};
  std::map<fs::path, std::pair<fs::path, std::string>> files_of;  // source → (target, SHA-256)
  for (const PlannedMove& move : plan.moves) {
    files_of[move.source] = {move.target, sha256_hex(test::read_file(move.source))};
    files_of[move.companions[0]] = {move.target.parent_path() / move.companions[0].filename(),
                                    sha256_hex(test::read_file(move.companions[0]))};
    args << QString::fromStdString(std::to_string(move.frame_id) + "|" + move.source.string() + "|" +
                                   move.target.string() + "|" + move.companions[0].string());
  }
  const auto rows = [&] { return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM frame")); };
  const int64_t rows_before = rows();
  // Unlike a TEMP trigger, this one is stored in the database, because the connection it has to
  // stop belongs to the helper process.
  if (!c.run_point) {
    // b's catalogue entry is refused: the run stops with it pending and b's companion not moved.
    db().exec("CREATE TRIGGER hold_b BEFORE UPDATE OF relative_path ON frame WHEN OLD.file_name = 'b.fits' "
              "BEGIN SELECT RAISE(ABORT, 'not yet'); END");
    db().commit();
  }
  close_catalogue();
  {
    test::Helper run(QString::fromUtf8(CORVANE_FILEOPS_HELPER), args);
    if (c.run_point) {
      EXPECT_EQ(run.first_line(), std::string("at ") + c.run_point);
      run.kill();
    } else {
      EXPECT_EQ(run.first_line(), "ok");
      run.finish();
    }
  }
  // The catalogue is opened here only to drop the trigger, then closed again so that the pass in
  // the second helper can work on it. IF EXISTS covers the cases with a run point, which did not
  // create one.
  reopen_catalogue();
  db().exec("DROP TRIGGER IF EXISTS hold_b");
  db().commit();
  close_catalogue();
  {
    // The second helper runs only a pass, stopped the first time it reaches the given point.
    test::Helper pass(QString::fromUtf8(CORVANE_FILEOPS_HELPER),
                      {"reconcile-stops", QString::fromStdString(data_dir().string()), QString::fromStdString(where), "1"});
    EXPECT_EQ(pass.first_line(), "at " + point);
    // A difference means that a failure was injected: the pass then has to cope with it and end
    // normally with 0. Otherwise the process is killed at the point.
    if (point != where) {
      EXPECT_EQ(pass.finish(), 0);
    } else {
      pass.kill();
    }
  }
  reopen_catalogue();
  // The pass that has to finish what the cut one began. What is checked from here on is the final
  // state.
  const reconcile::Report report = reconcile::run(db());
  EXPECT_FALSE(report.error) << *report.error;
  for (const auto& [source, place] : files_of) {
    const auto& [target, sha] = place;
    // Exactly one of the two places may hold the file. It is asserted because the next line reads
    // from whichever exists.
    ASSERT_NE(fs::exists(source), fs::exists(target)) << source;
    EXPECT_EQ(sha256_hex(test::read_file(fs::exists(target) ? target : source)), sha) << source;
  }
  EXPECT_EQ(rows(), rows_before);
  for (const PlannedMove& move : plan.moves) {
    // The target alone decides here, since the loop above has shown that source and target do not
    // exist together.
    const bool moved = fs::exists(move.target);
    EXPECT_EQ(column(move.frame_id, "relative_path").find("organised/P/") != std::string::npos, moved) << move.source;
    EXPECT_EQ(column(move.frame_id, "quarantined_at") != "NULL", moved) << move.source;
    EXPECT_EQ(catalogued_file(move.frame_id), moved ? move.target : move.source);
  }
  if (c.tmpfs) expect_copies_proven(manifest::QUARANTINE);
  EXPECT_TRUE(reconcile::open_runs().empty());
  const std::string catalogue = dump();
  // No run is taken up again and the catalogue stays as it was, so nothing was left half settled.
  EXPECT_EQ(reconcile::run(db()).runs, 0);
  EXPECT_EQ(dump(), catalogue);
}

INSTANTIATE_TEST_SUITE_P(Points, ReconcileCrashes,
                         ::testing::ValuesIn(std::vector<PassCrash>{
                             {nullptr, "reconcile repair committed"},
                             {nullptr, "eio@reconcile repair committed"},
                             {"transfer done", "reconcile move lines written"},
                             {"transfer done", "eio@reconcile move lines written"},
                             {"transfer done", "refuse@reconcile move lines written"},
                             {"transfer done", "reconcile repair committed"},
                             // Across onto a memory file system: a run killed once its copies
                             // stand and their sources are gone leaves proof by bytes to the pass.
                             {nullptr, "reconcile repair committed", true},
                             {"source removed", "reconcile move lines written", true},
                             {"source removed", "eio@reconcile move lines written", true},
                             {"source removed", "reconcile repair committed", true},
                             {"transfer done", "refuse@reconcile move lines written", true}}),
                         [](const ::testing::TestParamInfo<PassCrash>& info) {
                           // The name tells only whether the run was killed or refused, not at
                           // which point. Two cases that differ in the run point alone would get
                           // the same name, which GoogleTest does not accept, so a new case of
                           // that sort needs the point added here.
                           std::string name = std::string(info.param.run_point ? "killed_run_" : "refused_run_") +
                                              info.param.pass_point + (info.param.tmpfs ? "_tmpfs" : "");
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });
