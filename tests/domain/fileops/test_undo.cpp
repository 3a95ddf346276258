// Putting a recorded run back: newest file first, each return announced in the undo's own
// journal and committed on its own; refusals and failures leave each file where the run put it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/durable_run_fixture.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/fileops/run_summary.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

using namespace corvane;
using organizer::OrganisePlan;
using organizer::PlannedMove;
namespace fs = std::filesystem;

namespace {

// Adds two readers to the durable run fixture: one filters journal lines, the other asks the
// catalogue where a frame is.
class Undo : public test::DurableRun {
 protected:
  // Keeps the journal's order, which the tests rely on when they index the result. A line without
  // a kind counts as an empty kind and does not match.
  static std::vector<Json> of_kind(const std::vector<Json>& lines, const std::string& kind) {
    std::vector<Json> out;
    for (const Json& line : lines) {
      if (line.value("kind", "") == kind) out.push_back(line);
    }
    return out;
  }
  // Judges by the path in the catalogue, not by the disk, so tests can tell when the two disagree.
  // It relies on run targets lying below a folder whose name contains "organised".
  bool at_source(int64_t id) { return column(id, "relative_path").find("organised") == std::string::npos; }
};

}  // namespace

TEST_F(Undo, PutsBackWhatIsThereAndOffersTheRestAgain) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"});
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  // Deleted after the run, so the undo finds b missing in the middle of its work and has to carry
  // on to a.
  fs::remove(plan.moves[1].target);

  const run_summary::UndoResult result = organizer::undo(db(), run);
  EXPECT_EQ(result.restored, 2);
  ASSERT_EQ(result.failed, 1);
  EXPECT_EQ(result.failures[0].error, "FileNotFoundError: it is no longer there");
  EXPECT_EQ(result.failures[0].state, "not-moved");
  // Source and target swap roles in an undo: it moves from where the run put the file to where the
  // file came from, and its failures are reported in that direction.
  EXPECT_EQ(result.failures[0].source, plan.moves[1].target.string());
  EXPECT_EQ(result.failures[0].target, plan.moves[1].source.string());
  for (const size_t i : {0u, 2u}) {
    EXPECT_TRUE(fs::exists(plan.moves[i].source));
    EXPECT_FALSE(fs::exists(plan.moves[i].target));
    EXPECT_TRUE(at_source(plan.moves[i].frame_id));
  }
  // The file that could not be returned keeps its catalogue row at the run's target, since nothing
  // moved it.
  EXPECT_FALSE(at_source(plan.moves[1].frame_id));
  ASSERT_TRUE(result.record);
  const std::vector<Json> lines = lines_of(*result.record);
  EXPECT_EQ(lines[0]["run_kind"], "undo");
  EXPECT_EQ(lines[0]["undoes"], run.path().filename().string());
  EXPECT_EQ(lines[0]["undoes_kind"], "organise");
  EXPECT_EQ(count_kind(lines, "planned"), 0);
  // Newest first: c, then b (missing), then a.
  const std::vector<Json> intents = of_kind(lines, "intent");
  // Three moves give only two intents: b is found missing before anything is announced for it. The
  // first is therefore c (index 2) and the second a (index 0).
  ASSERT_EQ(intents.size(), 2u);
  EXPECT_EQ(intents[0]["role"], "undo");
  EXPECT_EQ(intents[0]["source"], plan.moves[2].target.string());
  EXPECT_EQ(intents[1]["source"], plan.moves[0].target.string());
  EXPECT_EQ(count_kind(lines, "route"), 0);
  // A failure alone does not keep the journal open. Two moved, one failed and none open is a
  // finished undo, while the run itself still has one move left to put back.
  EXPECT_EQ(end_of(lines)["moved"], 2);
  EXPECT_EQ(end_of(lines)["failed"], 1);
  EXPECT_EQ(end_of(lines)["open"], 0);
  EXPECT_FALSE(manifest::Manifest::open(*result.record).is_open());
  ASSERT_EQ(run_summary::remaining_moves(run).size(), 1u);

  // A second undo takes only what is left; once everything is back nothing is written at all.
  const run_summary::UndoResult again = organizer::undo(db(), run);
  EXPECT_EQ(again.restored, 0);
  EXPECT_EQ(again.failed, 1);
  // An undo that only fails still leaves a journal, unlike one with nothing to do, which returns
  // no record.
  ASSERT_TRUE(again.record);
  EXPECT_EQ(count_kind(lines_of(*again.record), "failed"), 1);
  test::write_file(plan.moves[1].source, "put back by hand");
  const manifest::Manifest second = durable_run::execute_plan(db(), plan_of({"d.fits"}));
  ASSERT_EQ(organizer::undo(db(), second).restored, 1);
  // Counted after the undo that restored d, so the later comparison shows that the repeated one
  // added no journal.
  const size_t undos = manifest::list_manifests(manifest::UNDO).size();
  const run_summary::UndoResult nothing = organizer::undo(db(), second);
  EXPECT_EQ(nothing.restored, 0);
  EXPECT_EQ(nothing.failed, 0);
  EXPECT_FALSE(nothing.record);
  EXPECT_EQ(manifest::list_manifests(manifest::UNDO).size(), undos);
}

TEST_F(Undo, TheFoldersLeftEmptyGoAndEverythingElseStays) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits"});
  // Puts b two levels deep in a branch of its own, so that one branch can empty completely while
  // the other keeps a file at its upper level.
  plan.moves[1].target = plan.root / "Q" / "deep" / "b.fits";
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  test::write_file(plan.root / "Q" / "notes.txt", "written by hand meanwhile");
  const run_summary::UndoResult result = organizer::undo(db(), run);
  ASSERT_EQ(result.restored, 2);
  // P held only a.fits and goes. In the other branch deep empties and goes, but Q stays because of
  // notes.txt: clearing climbs from the emptied folder and stops at the first one that still holds
  // something.
  EXPECT_FALSE(fs::exists(plan.root / "P"));
  EXPECT_FALSE(fs::exists(plan.root / "Q" / "deep"));
  // A folder holding anything else stays, and so does the chosen folder itself.
  EXPECT_TRUE(fs::exists(plan.root / "Q" / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(plan.root));
  EXPECT_TRUE(fs::exists(tree() / "in" / "a.fits"));
}

TEST_F(Undo, AReplacedFileIsLeftAloneAndCompanionsComeBackFirst) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits"}, true);
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  // Another file of the same name now sits where the run left b.fits.
  fs::remove(plan.moves[1].target);
  // The name is the same but the file is not the one the run placed, so a check of existence alone
  // would move a stranger's file to b's source.
  test::write_file(plan.moves[1].target, "someone else's file");
  const std::string catalogue = column(plan.moves[1].frame_id, "relative_path");

  std::vector<std::string> heard;
  const run_summary::UndoResult result = durable_run::undo(
      db(), run, [&](const manifest::MoveRecord& record) { heard.push_back(fs::path(record.target).filename().string()); });
  // b's companion comes back (it is still the file the run left), b itself is refused.
  EXPECT_EQ(heard, (std::vector<std::string>{"b.xml", "a.xml", "a.fits"}));
  EXPECT_EQ(result.restored, 3);
  ASSERT_EQ(result.failed, 1);
  EXPECT_EQ(result.failures[0].state, "not-moved");
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(result.failures[0].error.rfind("TargetRefusedError: ", 0), 0u) << result.failures[0].error;
  EXPECT_EQ(test::read_file(plan.moves[1].target), "someone else's file");
  EXPECT_FALSE(fs::exists(plan.moves[1].source));
  EXPECT_EQ(column(plan.moves[1].frame_id, "relative_path"), catalogue);
  EXPECT_TRUE(at_source(plan.moves[0].frame_id));
  const std::vector<Json> lines = lines_of(*result.record);
  const std::vector<Json> moves = of_kind(lines, "move");
  ASSERT_EQ(moves.size(), 3u);
  // The first move line belongs to b.xml. A companion has no catalogue row, so its frame_id may be
  // absent or null; the third line, for a.fits, carries one.
  EXPECT_FALSE(moves[0].contains("frame_id") && !moves[0]["frame_id"].is_null());
  EXPECT_EQ(moves[2]["frame_id"], plan.moves[0].frame_id);
  EXPECT_EQ(moves[2]["operation"], "rename");
  EXPECT_EQ(count_kind(lines, "intent"), 3);  // the refusal came before its announcement
}

// The quarantine stamp after the run and after its undo, by run kind.
TEST_F(Undo, TheStampFollowsTheUndoneKind) {
  // Each flag says whether quarantined_at is set at that stage: before the run, after it, and
  // after its undo.
  struct Case {
    const char* kind;
    bool stamped_before;
    bool stamped_after_run;
    bool stamped_after_undo;
  };
  // A quarantine sets the stamp and its undo clears it. A restore clears the stamp and its undo
  // does not set it again. An organise run leaves an existing stamp alone in both directions.
  const Case cases[] = {{"quarantine", false, true, false}, {"restore", true, false, false}, {"organise", true, true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The counter gives each round new names (q1 and r1, then q2 and r2), so frames and stamps of
    // one kind do not mix with those of the next.
    OrganisePlan plan = plan_of({"q" + std::to_string(++n) + ".fits", "r" + std::to_string(n) + ".fits"});
    if (c.stamped_before) {
      for (const PlannedMove& move : plan.moves) {
        db().exec("UPDATE frame SET quarantined_at = '2025-01-01T00:00:00+00:00' WHERE id = ?", {move.frame_id});
      }
      db().commit();
    }
    const manifest::Manifest run = durable_run::execute_plan(db(), plan, {}, c.kind);
    // column() gives a missing value as the text "NULL", so the comparison is with that word.
    for (const PlannedMove& move : plan.moves) EXPECT_EQ(column(move.frame_id, "quarantined_at") != "NULL", c.stamped_after_run);
    // The second frame does not come back and keeps what the run left.
    fs::remove(plan.moves[1].target);
    const run_summary::UndoResult result = organizer::undo(db(), run);
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(column(plan.moves[0].frame_id, "quarantined_at") != "NULL", c.stamped_after_undo);
    // The frame whose file is gone is not returned, so it keeps the stamp the run left, even where
    // the undo changed the other frame's.
    EXPECT_EQ(column(plan.moves[1].frame_id, "quarantined_at") != "NULL", c.stamped_after_run);
  }
}

TEST_F(Undo, ARefusedCatalogueStopsTheUndoAndTheNextPassCatchesUp) {
  OrganisePlan plan = plan_of({"a.fits", "b.fits", "c.fits"});
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  // Created after the run, so only the undo's updates of relative_path are refused. RAISE(ABORT)
  // fails the statement and undoes its changes; as a TEMP trigger it exists on this connection
  // alone.
  db().exec("CREATE TEMP TRIGGER refuse_moves BEFORE UPDATE OF relative_path ON frame "
            "BEGIN SELECT RAISE(ABORT, 'the catalogue is refused'); END");
  db().commit();
  const run_summary::UndoResult result = organizer::undo(db(), run);
  // The newest file came back and stays back; the others were not attempted.
  EXPECT_EQ(result.restored, 1);
  EXPECT_TRUE(fs::exists(plan.moves[2].source));
  EXPECT_FALSE(fs::exists(plan.moves[2].target));
  EXPECT_TRUE(fs::exists(plan.moves[0].target));
  // The remaining two, b and a, are listed as failures although nothing was tried. Going on would
  // leave more files whose rows are behind the disk.
  ASSERT_EQ(result.failed, 2);
  for (const auto& failure : result.failures) {
    EXPECT_EQ(failure.state, "not-attempted");
    EXPECT_EQ(failure.error.rfind("RunStoppedError: the catalogue cannot be written", 0), 0u) << failure.error;
  }
  const std::vector<Json> lines = lines_of(*result.record);
  // The journal keeps the return the catalogue lacks as pending and stays open, and that is how
  // the later pass finds the work. Until then the row of c still names the run's target.
  EXPECT_EQ(end_of(lines)["pending"], 1);
  EXPECT_GE(end_of(lines)["open"].get<int64_t>(), 1);
  EXPECT_TRUE(manifest::Manifest::open(*result.record).is_open());
  EXPECT_FALSE(at_source(plan.moves[2].frame_id));

  db().exec("DROP TRIGGER refuse_moves");
  db().commit();
  const reconcile::Report report = reconcile::run(db());
  // With the trigger gone, the pass brings the one row that was behind up to date and closes the
  // journal. It does not resume the undo: a and b are still to be put back.
  EXPECT_EQ(report.repaired_frames, 1);
  EXPECT_TRUE(at_source(plan.moves[2].frame_id));
  EXPECT_TRUE(reconcile::open_runs().empty());
  EXPECT_EQ(run_summary::remaining_moves(run).size(), 2u);
}

TEST_F(Undo, ARunWithoutRootIsPutBackWithoutResolvingTheWorkingFolder) {
  OrganisePlan plan = plan_of({"a.fits"});
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  // An older journal: its header names no root.
  std::string text = test::read_file(run.path());
  // Only the header line is replaced. The kept remainder starts at the newline itself, so the new
  // header is still ended properly.
  const size_t first = text.find('\n');
  Json header = Json::parse(text.substr(0, first));
  header.erase("root");
  test::write_file(run.path(), json_text(header) + text.substr(first));
  // Opened again from the path, so that the undo works from the edited journal and not from the
  // object made before the edit.
  const run_summary::UndoResult result = organizer::undo(db(), manifest::Manifest::open(run.path()));
  EXPECT_EQ(result.restored, 1);
  EXPECT_TRUE(fs::exists(plan.moves[0].source));
  ASSERT_TRUE(result.record);
  // The undo's own header says "." when the run names no root; the working folder's full path is
  // not written in its place.
  EXPECT_EQ(lines_of(*result.record)[0]["root"], ".");
}

TEST_F(Undo, IsRefusedWhileAnotherFileOperationRuns) {
  OrganisePlan plan = plan_of({"a.fits"});
  const manifest::Manifest run = durable_run::execute_plan(db(), plan);
  // Kept in a named variable so that the hold is still alive when the undo is called. The undo
  // throws instead of waiting, and the file stays where the run put it.
  const file_operations::Held held = file_operations::hold();
  EXPECT_THROW(organizer::undo(db(), run), file_operations::FileOperationsBusy);
  EXPECT_TRUE(fs::exists(plan.moves[0].target));
}

namespace {

struct UndoCrash {
  // A bare point means the helper is killed there. With a prefix, as in "eio@copy published", a
  // failure is injected at the point after the @ and the helper runs to its end.
  const char* point;
  // Which passing of the point counts, from 1. A run of two frames with a companion each has four
  // files to return, so a point can be passed several times.
  int occurrence;
  bool tmpfs = false;  // the run put its files on a memory file system: each comes back as a copy
  const char* kind = "quarantine";
};

// Combines the undo fixture with the parameter, so each crash case gets its own catalogue and
// folders.
class UndoCrashes : public Undo, public ::testing::WithParamInterface<UndoCrash> {};

}  // namespace

// A helper process undoing a run is killed at a named point; a fresh pass settles the undo.
// Every file stands with its bytes at the run's target or back at its source, never at both, no
// row is lost, the catalogue follows the disk, nothing is left for a person, a second pass finds
// nothing, and a repeated undo takes what is left, so every file ends at home. Across file
// systems a stop between the copy published at home and the removal of the run's file leaves
// it at both places: the pass completes the return once both have the recorded bytes.
TEST_P(UndoCrashes, AKillAtAnyPointLosesNoFileAndNoRow) {
  const UndoCrash c = GetParam();
  // Only the cases across file systems need the namespace; the others run without it.
  if (c.tmpfs && !test::in_private_namespace()) return;
  if (c.tmpfs) test::mount_tmpfs(other(), "4m");
  OrganisePlan plan = plan_of({"a.fits", "b.fits"}, true, c.tmpfs ? other() / "organised" : fs::path());
  const manifest::Manifest run = durable_run::execute_plan(db(), plan, {}, c.kind);
  std::map<fs::path, std::pair<fs::path, std::string>> placed;  // source → (target, SHA-256)
  // Records four files, two frames and their companions, with digests taken where the run left
  // them. This has to happen before the helper starts, as it is the reference for every later
  // check of the bytes.
  for (const PlannedMove& move : plan.moves) {
    placed[move.source] = {move.target, sha256_hex(test::read_file(move.target))};
    const fs::path companion = move.target.parent_path() / move.companions[0].filename();
    placed[move.companions[0]] = {companion, sha256_hex(test::read_file(companion))};
  }
  const auto rows = [&] { return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM frame")); };
  const int64_t rows_before = rows();
  // The helper opens the same catalogue from its own process, so this one lets go of it first and
  // opens it again only after the helper has ended.
  close_catalogue();
  {
    test::Helper helper(QString::fromUtf8(CORVANE_FILEOPS_HELPER),
                        {"undo-stops", QString::fromStdString(data_dir().string()), c.point,
                         QString::number(c.occurrence), QString::fromStdString(run.path().string())});
    // Without an @, find() gives npos, and adding 1 wraps it to 0, so the whole name is kept. For
    // "eio@partial flushed" it gives 3, and the name starts at 4.
    const std::string point = std::string(c.point).substr(std::string(c.point).find('@') + 1);
    EXPECT_EQ(helper.first_line(), "at " + point);
    // An injected failure lets the undo go on to its end; otherwise the process dies there.
    if (point != c.point) {
      // The injected failure is dealt with inside the undo, so the helper still ends with exit
      // code 0.
      EXPECT_EQ(helper.finish(), 0);
    } else {
      helper.kill();
    }
  }
  reopen_catalogue();
  // Newest first: the undo announced the run's moves in reverse order.
  std::vector<std::string> newest_first;
  // Inserting each target at the front reverses the journal's order.
  for (const Json& line : of_kind(lines_of(run), "move")) newest_first.insert(newest_first.begin(), line["target"]);
  for (const fs::path& journal : manifest::list_manifests(manifest::UNDO)) {
    const std::vector<Json> intents = of_kind(lines_of(journal), "intent");
    ASSERT_LE(intents.size(), newest_first.size());
    // A stopped undo has fewer intents than the run has moves, so they are compared as a beginning
    // of the reversed list: no file may be skipped or taken out of turn.
    for (size_t i = 0; i < intents.size(); ++i) EXPECT_EQ(intents[i]["source"], newest_first[i]) << i;
  }
  const reconcile::Report report = reconcile::run(db());
  EXPECT_FALSE(report.busy);
  // The message is evaluated only when the expectation fails, so the error is not dereferenced
  // while it is empty.
  EXPECT_FALSE(report.error) << *report.error;
  EXPECT_TRUE(report.open.empty()) << report.open.front().state << ": " << report.open.front().detail;
  EXPECT_EQ(places_checked(placed, false), 0);
  EXPECT_EQ(partials_under(root()), std::vector<fs::path>{});
  const bool quarantine = std::string(c.kind) == "quarantine";
  // Used twice: after the pass, when some files may be back and others not, and after the final
  // undo, when all are.
  const auto check = [&] {
    for (const PlannedMove& move : plan.moves) {
      // Back means at the source and no longer at the target, so a file standing at both places
      // does not count as returned.
      const bool back = fs::exists(move.source) && !fs::exists(move.target);
      EXPECT_EQ(at_source(move.frame_id), back) << move.source;
      EXPECT_EQ(catalogued_file(move.frame_id), back ? move.source : move.target);
      // The stamp must be missing if the frame is back or the run was no quarantine. A quarantined
      // frame still at its target must keep it; for the organise case it is missing either way.
      EXPECT_EQ(column(move.frame_id, "quarantined_at") == "NULL", back || !quarantine) << move.source;
    }
    EXPECT_EQ(rows(), rows_before);
    EXPECT_TRUE(reconcile::open_runs().empty());
    EXPECT_FALSE(reconcile::needs_a_person());
  };
  check();
  if (c.tmpfs) expect_copies_proven(manifest::UNDO);
  const std::string catalogue = dump();
  const reconcile::Report second = reconcile::run(db());
  EXPECT_EQ(second.runs, 0);
  EXPECT_TRUE(second.open.empty() && second.resolved.empty());
  // The whole catalogue is compared, so a second pass may not change even a row that the other
  // checks do not read.
  EXPECT_EQ(dump(), catalogue);

  // Read before the undo, which uses up the remaining moves. It is 0 if the helper got every file
  // home, and the undo must then restore none.
  const size_t left = run_summary::remaining_moves(run).size();
  const run_summary::UndoResult rest = organizer::undo(db(), run);
  EXPECT_EQ(rest.restored, static_cast<int64_t>(left));
  EXPECT_EQ(rest.failed, 0) << rest.failures.front().error;
  check();
  // Goes by the digests recorded before the crash, so the companions are proven too, which the
  // frame checks do not cover.
  for (const auto& [home, place] : placed) {
    EXPECT_FALSE(fs::exists(place.first)) << place.first;
    EXPECT_EQ(sha256_hex(test::read_file(home)), place.second) << home;
  }
}

// The points of a copy appear only in cases marked true, because a return within one file system
// makes no copy. Rows without a fourth value undo a quarantine.
INSTANTIATE_TEST_SUITE_P(Points, UndoCrashes,
                         ::testing::ValuesIn(std::vector<UndoCrash>{{"undo intent flushed", 1},
                                                                    {"undo intent flushed", 2},
                                                                    {"undo transfer done", 2},
                                                                    {"undo move line written", 1},
                                                                    {"undo catalogue committed", 2},
                                                                    {"undo before the end line", 1},
                                                                    {"eio@undo intent flushed", 1},
                                                                    {"enospc@undo intent flushed", 3},
                                                                    {"refuse@undo transfer done", 2},
                                                                    {"eio@undo move line written", 2},
                                                                    {"refuse@undo catalogue committed", 1},
                                                                    {"eio@undo before the end line", 1},
                                                                    // Back from a memory file system, at every point of a copied return.
                                                                    {"undo intent flushed", 1, true},
                                                                    {"partial created", 1, true},
                                                                    {"partial flushed", 2, true},
                                                                    {"copy published", 1, true},
                                                                    {"copy confirmed", 1, true, "organise"},
                                                                    {"copy confirmed", 2, true},
                                                                    {"source removed", 1, true},
                                                                    {"source removed", 3, true},
                                                                    {"undo transfer done", 2, true},
                                                                    {"undo move line written", 1, true},
                                                                    {"undo catalogue committed", 1, true},
                                                                    {"undo before the end line", 1, true},
                                                                    {"eio@partial flushed", 1, true},
                                                                    {"enospc@copy published", 2, true},
                                                                    {"refuse@source removed", 1, true},
                                                                    {"eio@source removed", 2, true}}),
                         [](const ::testing::TestParamInfo<UndoCrash>& info) {
                           // Made a std::string so that the comparison below is of text and not of
                           // two pointers.
                           const std::string kind = info.param.kind;
                           // The suffixes keep names distinct where the same point and occurrence
                           // appear both with and without the memory file system; duplicate test
                           // names are not accepted.
                           std::string name = std::string(info.param.point) + "_" + std::to_string(info.param.occurrence) +
                                              (info.param.tmpfs ? "_tmpfs" : "") + (kind == "quarantine" ? "" : "_" + kind);
                           // Test names may hold only letters, digits and underscores, so
                           // "eio@partial flushed" with occurrence 1 on a memory file system
                           // becomes eio_partial_flushed_1_tmpfs. The cast is needed because
                           // isalnum is undefined for negative values.
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });
