// Run summaries per plan item and the undo bookkeeping read from the "undo" series.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "domain/fileops/manifest.hpp"
#include "domain/fileops/run_summary.hpp"
#include "platform/paths.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::manifest;
using namespace corvane::run_summary;

namespace {

// Writes small manifests in the test profile's manifests folder and checks what the summary, undo
// and digest readers make of them. The helpers only write record lines, so paths such as
// /in/a.fits never have to exist. A journaled file gets an intent line and then a move or failure
// line with the same op, while the item number ties both to the plan. Tests end a run with finish
// or leave it open, since the readers treat the two differently. Undo runs are journaled manifests
// whose metadata names the run they put back.
class Summaries : public test::ProfileTest {
 protected:
  static Manifest journaled(std::string_view kind = ORGANISE, const Json& metadata = Json::object()) {
    return Manifest::create("/archive/organised",
                            {.kind = std::string(kind), .metadata = metadata, .evidence = true, .journal = true});
  }
  // The op pairs this announcement with the move or failure written later, and the item ties it to
  // its plan entry. Companions carry no frame id.
  static Intent intent(int64_t op, int64_t item, std::string_view role, std::optional<int64_t> frame_id,
                       const std::string& source, const std::string& target) {
    Intent out;
    out.op = op;
    out.item = item;
    out.role = std::string(role);
    out.frame_id = frame_id;
    out.source = source;
    out.target = target;
    // The half second keeps the fixed times in order: announced at 12:00:00.5, moved at 12:00:01,
    // failed at 12:00:02. It also puts a fractional second into the records.
    out.at = "2025-01-01T12:00:00.5+00:00";
    return out;
  }
  // The op is the first argument here but sits near the end of the record, just before the item.
  // Both are integers, so a swap would still compile. Leaving both empty gives the line of a run
  // without journal.
  static MoveRecord move(std::optional<int64_t> op, std::optional<int64_t> frame_id, const std::string& source,
                         const std::string& target, std::optional<int64_t> item = std::nullopt) {
    return {frame_id, source, target, "rename", std::nullopt, std::nullopt, "2025-01-01T12:00:01+00:00", op, item};
  }
  // The target is the same for every failure, which is why expected problems name
  // /archive/organised/x whatever the source was. An empty state is reported as "failed" by the
  // summary.
  static FailureRecord failure(std::optional<int64_t> op, std::optional<int64_t> item, std::optional<int64_t> frame_id,
                               const std::string& source, std::optional<std::string> state,
                               const std::string& error = "OSError: [Errno 5] Input/output error") {
    return {frame_id, source, "/archive/organised/x", error, "2025-01-01T12:00:02+00:00", op, item, std::move(state)};
  }
  // A journaled run of one frame per item, each announced and moved.
  static void move_item(Manifest& run, int64_t item, int64_t frame_id, const std::string& source,
                        const std::string& target, std::string_view role = ROLE_PRIMARY) {
    // One op is taken and used for both lines, because a second next_op call would leave the
    // intent without its move. The frame id is dropped for a companion even when the caller passes
    // one.
    const int64_t op = run.next_op();
    run.intend(intent(op, item, role, role == ROLE_COMPANION ? std::nullopt : std::optional(frame_id), source, target));
    run.record(move(op, role == ROLE_COMPANION ? std::nullopt : std::optional(frame_id), source, target, item));
  }
  static PlannedItem planned(int64_t item, int64_t frame_id, const std::string& source, const std::string& target,
                             std::vector<std::pair<std::string, std::string>> companions = {}) {
    return {item, frame_id, source, target, std::move(companions)};
  }
  // Three planned frames: the first moved, the second in flight, the third never reached.
  static Manifest cut_in_second_frame() {
    Manifest run = journaled();
    run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits"), planned(2, 12, "/in/b.fits", "/out/b.fits"),
                     planned(3, 13, "/in/c.fits", "/out/c.fits", {{"/in/c.xml", "/out/c.xml"}})});
    move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
    // The intent gets no move or failure line, so this op stays open. Item 3 exists only in the
    // plan, and without a finish line the run reads as cut off.
    run.intend(intent(run.next_op(), 2, ROLE_PRIMARY, 12, "/in/b.fits", "/out/b.fits"));
    return run;
  }
  // A frame moved without its two companions (one failed, one not attempted), the run stopped.
  static Manifest companions_left_behind() {
    Manifest run = journaled();
    run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits", {{"/in/a.xml", "/out/a.xml"}, {"/in/a.jpg", "/out/a.jpg"}})});
    move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
    const int64_t op = run.next_op();
    run.intend(intent(op, 1, ROLE_COMPANION, std::nullopt, "/in/a.xml", "/out/a.xml"));
    // The first companion was announced, so its failure carries that op. The second was never
    // announced and has only the item to tie it to its frame.
    run.record_failure(failure(op, 1, std::nullopt, "/in/a.xml", "not-moved"));
    run.record_failure(failure(std::nullopt, 1, std::nullopt, "/in/a.jpg", "not-attempted", "stopped"));
    run.finish(1, 2, std::nullopt, {{"stopped", "the volume was removed"}});
    return run;
  }
  static size_t files_in_manifests() {
    size_t count = 0;
    // Counts directory entries of whatever kind. A directory iterator throws when the folder is
    // missing, so the caller creates a manifest first.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(paths::manifest_dir())) ++count;
    return count;
  }
};

}  // namespace

// Without a journal there are no items to group by, so the frame ids decide: two moves with an id
// make two complete frames, and the thumbnail without one adds only to files_moved, which is 3.
TEST_F(Summaries, RunWithoutJournalCountsItsLines) {
  Manifest run = Manifest::create("/archive/organised");
  run.record(move(std::nullopt, 1, "/in/a.fits", "/archive/organised/a.fits"));
  run.record(move(std::nullopt, 2, "/in/b.fits", "/archive/organised/b.fits"));
  run.record(move(std::nullopt, std::nullopt, "/in/b_thn.jpg", "/archive/organised/b_thn.jpg"));
  run.record_failure(failure(std::nullopt, std::nullopt, 3, "/in/c.fits", std::nullopt));
  run.finish(3, 1);
  const RunSummary summary = summarise(run);
  EXPECT_EQ(summary.complete, 2);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.files_moved, 3);
  ASSERT_EQ(summary.problems.size(), 1u);
  EXPECT_EQ(summary.problems[0], (Problem{"failed", "primary", "/in/c.fits", "/archive/organised/x",
                                          "OSError: [Errno 5] Input/output error", true}));
  EXPECT_TRUE(summary.closed);
  EXPECT_EQ(summary.open_ops, 0);
  // A finish line makes the run closed, but one failure is enough to keep it from being clean.
  EXPECT_FALSE(summary.clean());
}

TEST_F(Summaries, RunCutInItsSecondFrame) {
  const Manifest run = cut_in_second_frame();
  const RunSummary summary = summarise(run);
  // The three planned frames fall into three counts: item 1 is complete, item 2 with its open op
  // is unresolved, and item 3, never started, counts as failed although no failure line was
  // written.
  EXPECT_EQ(summary.complete, 1);
  EXPECT_EQ(summary.unresolved, 1);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.files_moved, 1);
  EXPECT_EQ(summary.open_ops, 1);
  EXPECT_FALSE(summary.closed);
  ASSERT_EQ(summary.problems.size(), 2u);
  EXPECT_EQ(summary.problems[0], (Problem{"in-flight", "primary", "/in/b.fits", "/out/b.fits",
                                          "the run ended while this file was being moved", false}));
  // The later frame was never attempted (its companion goes only with it, so it is not listed).
  EXPECT_EQ(summary.problems[1], (Problem{"interrupted", "primary", "/in/c.fits", "/out/c.fits",
                                          "Interrupted: the run ended before this file was attempted", true}));
  EXPECT_TRUE(summary.interrupted());
  // There are two problems but only one interrupted file and frame: the file in flight is counted
  // as unresolved instead.
  EXPECT_EQ(summary.interrupted_files(), 1);
  EXPECT_EQ(summary.interrupted_frames(), 1);
}

TEST_F(Summaries, FrameMovedWithoutAllItsCompanionsIsPartial) {
  const Manifest run = companions_left_behind();
  const RunSummary summary = summarise(run);
  // The primary moved, so the frame is not failed, and its two companions stayed behind, so it is
  // not complete. It counts once, as partial, while each companion gets a problem of its own.
  EXPECT_EQ(summary.partial, 1);
  EXPECT_EQ(summary.complete, 0);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.stopped, "the volume was removed");
  ASSERT_EQ(summary.problems.size(), 2u);
  EXPECT_EQ(summary.problems[0].state, "not-moved");
  EXPECT_EQ(summary.problems[1], (Problem{"not-attempted", "companion", "/in/a.jpg", "/archive/organised/x", "stopped", true}));
  EXPECT_TRUE(summary.closed);
  EXPECT_FALSE(summary.clean());
}

TEST_F(Summaries, ClosingLinesDecidePendingAndOpenOperations) {
  {
    Manifest run = journaled();
    run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits")});
    move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
    // This finish line does not close the run: with unsynced set and a third argument of 1, closed
    // stays false, although the frame is complete and no op is open.
    run.finish(1, 0, 1, {{"unsynced", true}});
    const RunSummary summary = summarise(run);
    EXPECT_EQ(summary.open_ops, 0);
    EXPECT_TRUE(summary.unsynced);
    EXPECT_FALSE(summary.closed);
    EXPECT_FALSE(summary.clean());
    EXPECT_EQ(summary.complete, 1);
  }
  {
    Manifest run = journaled();
    run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits"), planned(2, 12, "/in/b.fits", "/out/b.fits")});
    move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
    move_item(run, 2, 12, "/in/b.fits", "/out/b.fits");
    // Both files have move lines, yet the reconcile line leaves both ops open. Only the first,
    // whose op and item are both 1, is given a state, so pending is 1 and only that file becomes a
    // problem.
    run.record_reconciled(2, {{1, "catalogue-write-failed"}});
    const RunSummary summary = summarise(run);
    EXPECT_EQ(summary.pending, 1);
    EXPECT_EQ(summary.open_ops, 2);
    ASSERT_EQ(summary.problems.size(), 1u);
    EXPECT_EQ(summary.problems[0], (Problem{"catalogue-write-failed", "primary", "/in/a.fits", "/out/a.fits",
                                            "the recorded transfer still needs checking", false}));
  }
  {
    Manifest run = journaled();
    run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits")});
    move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
    // The pending count comes from the closing line alone here, since no reconcile line was
    // written. Unlike the unsynced case, the run still counts as closed.
    run.finish(1, 0, std::nullopt, {{"pending", 1}});
    const RunSummary summary = summarise(run);
    EXPECT_EQ(summary.pending, 1);
    EXPECT_TRUE(summary.closed);
  }
}

TEST_F(Summaries, UndoneNamesCountsOnlyRunsPutBackInFull) {
  Manifest run = journaled();
  move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
  move_item(run, 2, 12, "/in/b.fits", "/out/b.fits");
  run.finish(2, 0);
  const std::string name = run.path().filename().string();

  // The undo names the run by file name only, and its moves swap the run's source and target. That
  // reversed pair is what marks a move as put back.
  Manifest first = journaled(UNDO, {{"undoes", name}, {"undoes_kind", "organise"}});
  move_item(first, 1, 11, "/out/a.fits", "/in/a.fits", ROLE_UNDO);
  move_item(first, 2, 12, "/out/b.fits", "/in/b.fits", ROLE_UNDO);
  first.finish(2, 0);
  EXPECT_TRUE(undone_names().contains(name));
  EXPECT_TRUE(remaining_moves(run).empty());
  EXPECT_TRUE(unfinished_undos(run).empty());

  // A second undo still open: the run is not counted as put back.
  Manifest second = journaled(UNDO, {{"undoes", name}, {"undoes_kind", "organise"}});
  second.intend(intent(second.next_op(), 1, ROLE_UNDO, 11, "/out/a.fits", "/in/a.fits"));
  // The first undo restored both files, yet one open undo is enough to take the run out of the set
  // again.
  EXPECT_FALSE(undone_names().contains(name));
  const auto unfinished = unfinished_undos(run);
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_EQ(unfinished[0].path(), second.path());

  // An undo record without journal that left two files: not put back.
  Manifest other = Manifest::create("/archive/organised");
  other.record(move(std::nullopt, 21, "/in/c.fits", "/out/c.fits"));
  other.finish(1, 0);
  // Nothing was restored, but two failures are worth recording, so a record file is written. It
  // must not make the run look put back.
  const UndoResult result = conclude_undo(other, "/archive/organised", 0,
                                          {failure(std::nullopt, std::nullopt, 21, "/out/c.fits", std::nullopt),
                                           failure(std::nullopt, std::nullopt, 22, "/out/d.fits", std::nullopt)});
  EXPECT_EQ(result.failed, 2);
  ASSERT_TRUE(result.record);
  EXPECT_TRUE(fs::exists(*result.record));
  EXPECT_FALSE(undone_names().contains(other.path().filename().string()));
  // An undo record that put everything back counts without reading the run.
  Manifest third = Manifest::create("/archive/organised");
  third.record(move(std::nullopt, 31, "/in/e.fits", "/out/e.fits"));
  // One move was made and one is reported restored with no failures, so the run counts as undone
  // even though it never got a finish line of its own.
  conclude_undo(third, "/archive/organised", 1, {});
  EXPECT_TRUE(undone_names().contains(third.path().filename().string()));
}

TEST_F(Summaries, RemainingMovesAfterAnUndoOfTheCompanionOnly) {
  Manifest run = journaled();
  move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
  move_item(run, 1, 11, "/in/a_thn.jpg", "/out/a_thn.jpg", ROLE_COMPANION);
  run.finish(2, 0);
  const std::string name = run.path().filename().string();
  Manifest undo = journaled(UNDO, {{"undoes", name}});
  // Item and frame id are the same as the primary's, so only the pair of paths can tell that the
  // thumbnail went back and the frame did not.
  move_item(undo, 1, 11, "/out/a_thn.jpg", "/in/a_thn.jpg", ROLE_UNDO);
  undo.finish(1, 1);
  // The pairs are in the undo's direction, from the organised path back to the original one.
  EXPECT_EQ(restored_pairs(name), (std::set<std::pair<std::string, std::string>>{{"/out/a_thn.jpg", "/in/a_thn.jpg"}}));
  const auto remaining = remaining_moves(run);
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].source, "/in/a.fits");
  EXPECT_FALSE(undone_names().contains(name));
}

TEST_F(Summaries, ConcludingAnUndoThatDidNothingWritesNoFile) {
  Manifest run = Manifest::create("/archive/organised");
  // Counted after the run's own manifest exists, so any difference later could only come from
  // conclude_undo.
  const size_t before = files_in_manifests();
  const UndoResult result = conclude_undo(run, "/archive/organised", 0, {});
  EXPECT_EQ(result.restored, 0);
  EXPECT_EQ(result.failed, 0);
  EXPECT_FALSE(result.record);
  EXPECT_EQ(files_in_manifests(), before);
}

TEST_F(Summaries, AnUndoNamingAPathOutsideTheManifestsFolderOpensNothing) {
  // A run without moves beside the manifests folder: had it been opened, it would count as put back.
  const fs::path outside = paths::manifest_dir().parent_path() / "x.jsonl";
  {
    Manifest stray = journaled();
    stray.finish(0, 0);
    fs::rename(stray.path(), outside);
  }
  // The names try a parent folder, an absolute path, a wrong extension and an extension with no
  // stem. Only the first has a real file behind it, the one moved out above.
  for (const std::string undoes : {"../x.jsonl", "/abs/x.jsonl", "x.txt", ".jsonl"}) {
    Manifest undo = journaled(UNDO, {{"undoes", undoes}});
    // The undo is finished, so a name is kept out because of what it is and not because its undo
    // is still open.
    undo.finish(0, 0);
    EXPECT_FALSE(undone_names().contains(undoes)) << undoes;
  }
}

// The listing's one-pass digest says what the full readers say, on runs of every shape, and a
// record whose lines all go the general parser's way gives the same digest as one read the
// short way.
TEST_F(Summaries, DigestAgreesWithTheFullReaders) {
  // Appends bytes past the Manifest class, which would not write broken lines itself. The
  // temporary stream closes at the end of the statement, so the bytes are on disk before the file
  // is opened again.
  const auto raw = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  };
  // Each case is a function, so its manifests are written only when the loop reaches it. All cases
  // share one manifests folder, and undo records are told apart by the run name they carry.
  const std::vector<std::pair<std::string, std::function<fs::path()>>> cases{
      {"without journal, a failure",
       [] {
         Manifest run = Manifest::create("/archive/organised");
         run.record(move(std::nullopt, 1, "/in/a.fits", "/out/a.fits"));
         run.record(move(std::nullopt, std::nullopt, "/in/a_thn.jpg", "/out/a_thn.jpg"));
         run.record_failure(failure(std::nullopt, std::nullopt, 3, "/in/c.fits", std::nullopt));
         run.finish(2, 1);
         return run.path();
       }},
      {"cut in its second frame", [] { return cut_in_second_frame().path(); }},
      {"companions left behind, stopped", [] { return companions_left_behind().path(); }},
      {"reconciled with open states, an unresolved line",
       [] {
         Manifest run = journaled();
         run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits"), planned(2, 12, "/in/b.fits", "/out/b.fits"),
                          planned(3, 13, "/in/c.fits", "/out/c.fits")});
         move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
         move_item(run, 2, 12, "/in/b.fits", "/out/b.fits");
         const int64_t op = run.next_op();
         run.intend(intent(op, 3, ROLE_PRIMARY, 13, "/in/c.fits", "/out/c.fits"));
         run.record_unresolved(op, "both-present", "both copies are there");
         // The three ops end in different ways: 1 and 2 have moves but are left with a state here,
         // while 3 was announced and then recorded as unresolved.
         run.record_reconciled(3, {{1, "catalogue-write-failed"}, {2, "target-unproven"}}, true);
         return run.path();
       }},
      {"malformed lines among good ones",
       [&raw] {
         Manifest run = journaled();
         run.record_plan({planned(1, 11, "/in/a.fits", "/out/a.fits"), planned(2, 12, "/in/b.fits", "/out/b.fits")});
         move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
         // Each line breaks in its own way: no JSON, an array, missing fields, an item that is
         // text, a source that is a number, a fractional op, a byte that is not valid UTF-8, and a
         // last line cut off without a newline.
         raw(run.path(), "not json at all\n[1, 2]\n{\"kind\": \"intent\", \"op\": 9}\n{\"kind\": \"planned\", \"item\": \"x\"}\n"
                         "{\"kind\": \"move\", \"source\": 5, \"target\": \"/out/z\", \"operation\": \"rename\"}\n"
                         "{\"kind\": \"failed\", \"source\": \"/in/q\", \"target\": \"/out/q\", \"error\": \"e\", \"op\": 1.5}\n"
                         "{\"kind\": \"move\", \"bad\": \"\xff\"}\n{\"kind\": \"move\", \"source\": \"/in/torn");
         // The run goes on through a newly opened manifest, so good lines follow the torn one and
         // both readers have to agree on where reading picks up again.
         Manifest again = Manifest::open(run.path());
         static_cast<void>(again.next_op());  // op 1 is taken
         move_item(again, 2, 12, "/in/b.fits", "/out/b.fits");
         again.finish(2, 0);
         return again.path();
       }},
      {"partly put back, another undo open",
       [] {
         Manifest run = journaled();
         move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
         move_item(run, 1, 11, "/in/a_thn.jpg", "/out/a_thn.jpg", ROLE_COMPANION);
         move_item(run, 2, 12, "/in/b.fits", "/out/b.fits");
         run.finish(3, 0);
         const std::string name = run.path().filename().string();
         Manifest undo = journaled(UNDO, {{"undoes", name}});
         move_item(undo, 1, 11, "/out/a_thn.jpg", "/in/a_thn.jpg", ROLE_UNDO);
         undo.finish(1, 0);
         Manifest open = journaled(UNDO, {{"undoes", name}});
         // This undo is announced but has no move line and no finish, so it sits open beside one
         // that restored the thumbnail.
         open.intend(intent(open.next_op(), 2, ROLE_UNDO, 12, "/out/b.fits", "/in/b.fits"));
         return run.path();
       }},
      {"put back in full",
       [] {
         Manifest run = journaled();
         move_item(run, 1, 11, "/in/a.fits", "/out/a.fits");
         run.finish(1, 0);
         Manifest undo = journaled(UNDO, {{"undoes", run.path().filename().string()}});
         move_item(undo, 1, 11, "/out/a.fits", "/in/a.fits", ROLE_UNDO);
         undo.finish(1, 0);
         return run.path();
       }},
      {"names beyond ASCII and escapes",
       [] {
         Manifest run = journaled();
         // Quotes, backslashes and the real tab in the next path must be escaped in JSON, while
         // the accented letters take several bytes in UTF-8. A reader that cuts strings straight
         // from the line has to handle both.
         move_item(run, 1, 11, "/in/Nébuleuse \"Nord\".fits", "/out/Nébuleuse \"Nord\".fits");
         move_item(run, 2, 12, "C:\\in\\b\tc.fits", "C:\\out\\b\tc.fits");
         run.record_failure(failure(std::nullopt, 3, 13, "/in/Ω.fits", std::nullopt, "nicht lesbar: ü"));
         run.finish(2, 1);
         return run.path();
       }},
  };
  int twin = 0;
  for (const auto& [label, make] : cases) {
    SCOPED_TRACE(label);
    const fs::path path = make();
    const Manifest run = Manifest::open(path);
    // Read once and used for both digests. The twin written below has another file name, which no
    // undo mentions, so looking up its own pairs would find none and change the remaining count.
    const auto restored = restored_pairs(path.filename().string());
    const RunDigest read = digest(run, restored);
    EXPECT_EQ(read.summary, summarise(run));
    EXPECT_EQ(read.moves, static_cast<int64_t>(run.moves().size()));
    EXPECT_EQ(read.remaining, static_cast<int64_t>(remaining_moves(run).size()));
    EXPECT_EQ(read.failures, !run.failures().empty());
    EXPECT_EQ(read.ended, run.ended().has_value());

    // Every "kind" spelled with an escape the short way declines: the same values, read the long way.
    std::ifstream in(path, std::ios::binary);
    // Read as binary and in one piece, so that invalid bytes and a torn last line reach the twin
    // unchanged.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string spelled;
    for (size_t at = 0; at < text.size();) {
      const size_t found = text.find("\"kind\"", at);
      spelled += text.substr(at, found == std::string::npos ? std::string::npos : found - at);
      if (found == std::string::npos) break;
      spelled += "\"\\u006bind\"";
      at = found + 6;
    }
    // The counter gives each case its own twin, as reusing a name would overwrite the one before.
    const fs::path other = paths::manifest_dir() / ("twin-" + std::to_string(++twin) + ".jsonl");
    std::ofstream(other, std::ios::binary) << spelled;
    const RunDigest long_way = digest(Manifest::open(other), restored);
    EXPECT_EQ(long_way.summary, read.summary);
    EXPECT_EQ(long_way.moves, read.moves);
    EXPECT_EQ(long_way.remaining, read.remaining);
    EXPECT_EQ(long_way.failures, read.failures);
    EXPECT_EQ(long_way.ended, read.ended);
  }
}
