// The run journal: names, header and line formats, device flushes, reading back damaged files,
// folding operations, unattempted files, routes, and whether a run is open.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <random>

#include "db/fault_points.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/manifest_reading.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "support/profile.hpp"
#include "util/json_lines.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::manifest;
namespace files = corvane::platform::files;

namespace {

constexpr int64_t NOON_2025 = int64_t{1735732800} * 1000000;  // 2025-01-01T12:00:00Z
constexpr uint64_t MAX64 = UINT64_MAX;

// Test fixture that stops the clock at NOON_2025 and keeps the log output, so that names,
// timestamps and warnings can be compared exactly. Tests add their own seams and fault points on
// top of it.
class Journal : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // With the clock standing still, runs created in one test share a second unless the test sets
    // a new source. That is what forces the serial numbers in their names.
    clock::set_source([] { return NOON_2025; });
    sink_ = log::add_sink([this](const std::string& record) { records_.push_back(record); });
  }
  void TearDown() override {
    // Tests install callbacks that capture their own locals by reference. Those locals are gone by
    // now, so the callbacks must be removed before the base teardown runs.
    files::clear_seam();
    db::fault_points::clear();
    ProfileTest::TearDown();
  }
  // Both options are on here: `journal` lets a run count as open, and `evidence` makes route_for()
  // answer for every move, if only with an "unavailable" record.
  static Manifest journaled(const Json& metadata = Json::object()) {
    return Manifest::create("/archive/organised", {.metadata = metadata, .evidence = true, .journal = true});
  }
  // Lines of the file, without their line feeds.
  static std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> out;
    const std::string text = test::read_file(path);
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
      out.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    // A tail without a line feed is returned as a line too, so a torn fragment counts in the sizes
    // the tests compare.
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
  }
  // Appends raw bytes as another process would have left them.
  static void append_raw(const fs::path& path, const std::string& bytes) {
    // There is no O_CREAT, so the run must already exist. The write goes around Manifest, which
    // therefore adds no line feed and learns nothing of the change.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  // How many log records carry `text`.
  int logged(const std::string& text) const {
    int count = 0;
    // Each comparison adds 0 or 1, so a record that holds the text twice still counts once.
    for (const std::string& record : records_) count += record.find(text) != std::string::npos;
    return count;
  }
  // The one-pass outline says what the full readers say (read alone and inside a snapshot).
  static void expect_outline_agrees(const Manifest& run) {
    // Compares position by position, so the order of the operations is checked along with their
    // contents. The ASSERT leaves only this lambda when the sizes differ, which keeps the indexing
    // below in range.
    const auto check = [&] {
      const RunOutline outline = run.outline();
      const std::vector<OpState> ops = run.ops();
      ASSERT_EQ(outline.ops.size(), ops.size());
      for (size_t i = 0; i < ops.size(); ++i) {
        const OpBrief& brief = outline.ops[i];
        EXPECT_EQ(brief.op, ops[i].intent.op);
        EXPECT_EQ(brief.item, ops[i].intent.item);
        EXPECT_EQ(brief.role, ops[i].intent.role);
        EXPECT_EQ(brief.source, ops[i].intent.source);
        EXPECT_EQ(brief.target, ops[i].intent.target);
        EXPECT_EQ(brief.outcome, ops[i].outcome);
        EXPECT_EQ(brief.unresolved, ops[i].unresolved);
        EXPECT_EQ(brief.detail, ops[i].detail);
        // The outline notes that a failed line was seen even if the operation later moved. It is a
        // separate fact from the outcome.
        EXPECT_EQ(brief.failed_line, ops[i].failure.has_value());
        if (ops[i].failure) {
          EXPECT_EQ(brief.failure_error, ops[i].failure->error);
        }
      }
      EXPECT_EQ(outline.unattempted(), run.unattempted());
      EXPECT_EQ(outline.failures, run.failures());
      EXPECT_EQ(outline.planned, run.planned());
      EXPECT_EQ(outline.moves, static_cast<int64_t>(run.moves().size()));
      EXPECT_EQ(outline.closing, run.closing());
      EXPECT_EQ(outline.ended, run.ended());
    };
    check();
    // The second check runs while this object is alive, and its lifetime is what bounds the
    // snapshot. It needs a name, since an unnamed temporary would end before check() is called.
    const auto snapshot = run.snapshot();
    check();
  }
  // Leaves identity, size, device, route, sample and parent unset; tests that need them fill them
  // in before calling intend(). The half second in `at` shows that the text is written as given
  // and not reformatted.
  static Intent intent(int64_t op, int64_t item, std::string_view role, std::optional<int64_t> frame_id,
                       const std::string& source, const std::string& target = "/archive/organised/x") {
    Intent out;
    out.op = op;
    out.item = item;
    out.role = std::string(role);
    out.frame_id = frame_id;
    out.source = source;
    out.target = target;
    out.at = "2025-01-01T12:00:00.5+00:00";
    return out;
  }
  // The fields are filled by position: hash and size are unset before the time, and the item is
  // unset after `op`. Reordering the members of MoveRecord would silently change what this builds
  // where the types still fit.
  static MoveRecord move(int64_t op, std::optional<int64_t> frame_id, const std::string& source,
                         const std::string& target = "/archive/organised/x") {
    return {frame_id, source, target, "rename", std::nullopt, std::nullopt, "2025-01-01T12:00:01+00:00", op, std::nullopt};
  }
  // An unset op, item or state leaves its key out of the line, whereas an unset frame_id is
  // written as null. Without an op the failure belongs to no operation when the lines are folded.
  static FailureRecord failure(std::optional<int64_t> op, std::optional<int64_t> item, std::optional<int64_t> frame_id,
                               const std::string& source, std::optional<std::string> state,
                               const std::string& error = "OSError: [Errno 5] Input/output error") {
    return {frame_id, source, "/archive/organised/x", error, "2025-01-01T12:00:02+00:00", op, item, std::move(state)};
  }

  std::vector<std::string> records_;

 private:
  int sink_ = 0;
};

}  // namespace

TEST_F(Journal, RunsOfOneSecondGetSerialNamesListedPlainNameFirst) {
  const Manifest first = Manifest::create("/archive");
  const Manifest second = Manifest::create("/archive");
  const Manifest third = Manifest::create("/archive");
  EXPECT_EQ(first.path(), paths::manifest_dir() / "organise-20250101-120000.jsonl");
  EXPECT_EQ(second.path().filename(), "organise-20250101-120000-1.jsonl");
  EXPECT_EQ(third.path().filename(), "organise-20250101-120000-2.jsonl");
  clock::set_source([] { return NOON_2025 + 1000000; });
  const Manifest later = Manifest::create("/archive");
  EXPECT_EQ(later.path().filename(), "organise-20250101-120001.jsonl");
  test::write_file(paths::manifest_dir() / "organise-notes.txt", "x");
  // The order equals descending byte order of the names. The later second comes first; within one
  // second '.' sorts above '-', so the plain name precedes -2, and -2 precedes -1. The .txt file
  // is not listed.
  EXPECT_EQ(list_manifests(), (std::vector<fs::path>{later.path(), first.path(), third.path(), second.path()}));

  const Manifest output = Manifest::create("/out", {.kind = "stacking-output"});
  const Manifest removal = Manifest::create("/out", {.kind = "stacking-output-removal"});
  // The kind selects by the start of the name, so "stacking-output" also finds the removal run.
  // That one comes first because 'r' sorts above the digit that follows the prefix in the other
  // name.
  EXPECT_EQ(list_manifests("stacking-output"), (std::vector<fs::path>{removal.path(), output.path()}));
  // The longer kind matches only its own run, so the prefix works in one direction.
  EXPECT_EQ(list_manifests("stacking-output-removal"), std::vector<fs::path>{removal.path()});
  EXPECT_TRUE(list_manifests("undo").empty());
  // The kind becomes part of the file name, so one that would lead out of the manifest folder is
  // refused.
  EXPECT_THROW(Manifest::create("/archive", {.kind = "../escape"}), ValueError);
}

TEST_F(Journal, HeaderMembersComeInTheirOrder) {
  const Manifest run = journaled({{"undoes", "organise-20241231-220000.jsonl"}, {"plan", "0123456789abcdef"}, {"items", 2}});
  // `dry_run` is one of the header's own members, so this metadata changes its value in place from
  // false to true. It is not added a second time at the end.
  const Manifest plain = Manifest::create("/Bilder/Nächte", {.kind = "archive-backup", .metadata = {{"dry_run", true}}});
  EXPECT_EQ(lines_of(run.path()), std::vector<std::string>{
      R"({"kind": "run", "run_kind": "organise", "started_at": "2025-01-01T12:00:00+00:00", "root": "/archive/organised", )"
      R"("dry_run": false, "route_evidence": 1, "journal": 1, "undoes": "organise-20241231-220000.jsonl", )"
      R"("plan": "0123456789abcdef", "items": 2})"});
  // Writer keys merge last; one of the header's own keeps its place. Non-ASCII is kept as itself.
  EXPECT_EQ(lines_of(plain.path()), std::vector<std::string>{
      R"({"kind": "run", "run_kind": "archive-backup", "started_at": "2025-01-01T12:00:00+00:00", )"
      "\"root\": \"/Bilder/N\xC3\xA4" "chte\", \"dry_run\": true}"});
  EXPECT_TRUE(run.journaled());
  EXPECT_TRUE(run.keeps_route_evidence());
  // A run created without the two options has no "route_evidence" or "journal" key in its header,
  // and a missing key reads as false.
  EXPECT_FALSE(plain.journaled());
  EXPECT_FALSE(plain.keeps_route_evidence());
  const Manifest opened = Manifest::open(run.path());
  // The header held in memory by the creating object must equal the one parsed back from disk,
  // including the merged metadata.
  EXPECT_EQ(opened.run(), run.run());
  EXPECT_EQ(opened.run()["items"], 2);
}

TEST_F(Journal, DeviceFlushesFollowTheLineKind) {
  std::map<std::string, int> flushes;
  std::string step;
  files::install_seam({[&](files::Call call, const fs::path&) {
    // The callback sees every file call and counts only the flushes, under whichever step is
    // current. Returning 0 lets the real call go ahead; a nonzero value would be raised as that
    // errno.
    if (call == files::Call::sync) ++flushes[step];
    return 0;
  }});
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "journaled" : "not journaled");
    flushes.clear();
    step = "header";
    Manifest run = Manifest::create("/archive", {.evidence = journal, .journal = journal});
    step = "planned";
    // Two items go in with one call and cost one flush together, while the two intents below cost
    // one each.
    run.record_plan({{1, 7, "/a/1.fits", "/b/1.fits", {}}, {2, 8, "/a/2.fits", "/b/2.fits", {}}});
    step = "intent";
    run.intend(intent(run.next_op(), 1, ROLE_PRIMARY, 7, "/a/1.fits"));
    run.intend(intent(run.next_op(), 2, ROLE_PRIMARY, 8, "/a/2.fits"));
    step = "records";
    // From here to _write() come the lines that report what has already happened. Losing one in a
    // crash still leaves the flushed intent, which then reads as an operation in flight.
    run.record_move(move(1, 7, "/a/1.fits"), route_record("/a/1.fits", "/b/1.fits", "/a", {}));
    run.record(move(1, 7, "/a/1.fits"));
    run.record_route(route_record("/a/1.fits", "/b/1.fits", "/a", {}));
    run.record_failure(failure(2, 2, 8, "/a/2.fits", std::string(FAILED_NOT_MOVED)));
    run.record_unresolved(2, "both-present", "two copies");
    run._write({{"kind", "outcome"}, {"value", 1}});
    step = "end";
    run.finish(1, 1, 0);
    step = "reconciled";
    run.record_reconciled(0, {});
    // A journaled header is flushed with its folder.
    EXPECT_EQ(flushes["header"], journal ? 2 : 0);
    // Plans and intents are flushed whether or not the run is journaled, so these two counts do
    // not depend on `journal`.
    EXPECT_EQ(flushes["planned"], 1);
    EXPECT_EQ(flushes["intent"], 2);
    // The step never reached the map if nothing was flushed, and operator[] then supplies the 0
    // that is compared.
    EXPECT_EQ(flushes["records"], 0);
    // Only a journaled run flushes its end line, but the reconciled line below is flushed in both
    // modes.
    EXPECT_EQ(flushes["end"], journal ? 1 : 0);
    EXPECT_EQ(flushes["reconciled"], 1);
  }
}

TEST_F(Journal, LinesAreWrittenInTheirFormAndReadBack) {
  Manifest run = journaled();
  const PlannedItem planned{1, 11, "/capture/é/a.fits", "/archive/organised/a.fits",
                            {{"/capture/é/a.txt", "/archive/organised/a.txt"}}};
  run.record_plan({planned, {2, std::nullopt, "/capture/b.fits", "/archive/organised/b.fits", {}}});
  Intent first = intent(run.next_op(), 1, ROLE_PRIMARY, 11, "/capture/é/a.fits", "/archive/organised/a.fits");
  // Values above the signed 64-bit range show that ids, sizes and devices are written and read as
  // unsigned. Passing them through int64_t or a double would change them.
  first.identity = file_transfer::Identity{MAX64, MAX64 - 1};
  first.size = MAX64 - 1;
  first.device = MAX64;
  first.route = "/capture/é";
  first.sample = std::string(64, 'f');
  run.intend(first);
  Intent companion = intent(run.next_op(), 1, ROLE_COMPANION, std::nullopt, "/capture/é/a.txt", "/archive/organised/a.txt");
  companion.identity = file_transfer::Identity{0, 12};  // no file id: written as null
  // The parent is the op number of the primary's intent, which is 1 here because next_op() starts
  // at 1 in a new run.
  companion.parent = 1;
  run.intend(companion);
  const MoveRecord moved{11, "/capture/é/a.fits", "/archive/organised/a.fits", "copy_verify", std::string(64, 'c'),
                         int64_t{1} << 40, "2025-01-01T12:00:01+00:00", 1, 1};
  const RouteRecord route{"/capture/é/a.fits", "/archive/organised/a.fits", "/capture/é", MAX64, 4096,
                          std::string(EVIDENCE_HELD), std::nullopt};
  // Writes two lines, the route first and then the move, so a run cut between them holds a proof
  // without a move and not the reverse.
  run.record_move(moved, route);
  run.record(move(2, std::nullopt, "/capture/é/a.txt", "/archive/organised/a.txt"));
  run.record_failure(failure(std::nullopt, std::nullopt, std::nullopt, "/x", std::nullopt));

  const std::vector<std::string> lines = lines_of(run.path());
  // One header, two planned items, two intents, the route with its move, the companion's move and
  // the failure make 1 + 2 + 2 + 2 + 1 + 1 = 9 lines.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], R"({"kind": "planned", "item": 1, "frame_id": 11, "source": "/capture/é/a.fits", )"
                      R"("target": "/archive/organised/a.fits", "companions": [["/capture/é/a.txt", "/archive/organised/a.txt"]]})");
  // Most unset members are written as null so that the line keeps its shape. `sample` is
  // different: it is left out when it is unset, as it is here.
  EXPECT_EQ(lines[4], R"({"kind": "intent", "op": 2, "item": 1, "role": "companion", "frame_id": null, )"
                      R"("source": "/capture/é/a.txt", "target": "/archive/organised/a.txt", "identity": null, )"
                      R"("size": null, "digest": null, "route": null, "parent": 1, "at": "2025-01-01T12:00:00.5+00:00", )"
                      R"("device": null})");
  EXPECT_EQ(lines[5], R"({"kind": "route", "source": "/capture/é/a.fits", "target": "/archive/organised/a.fits", )"
                      R"("source_route": "/capture/é", "target_inode": 18446744073709551615, "target_size": 4096, )"
                      R"("evidence": "held", "evidence_note": null})");
  // `frame_id`, `file_hash` and `size_bytes` stay as nulls, but the unset `item` leaves no key.
  // Only `op` follows the time.
  EXPECT_EQ(lines[7], R"({"kind": "move", "frame_id": null, "source": "/capture/é/a.txt", "target": "/archive/organised/a.txt", )"
                      R"("operation": "rename", "file_hash": null, "size_bytes": null, "at": "2025-01-01T12:00:01+00:00", "op": 2})");
  EXPECT_EQ(lines[8], R"({"kind": "failed", "frame_id": null, "source": "/x", "target": "/archive/organised/x", )"
                      R"("error": "OSError: [Errno 5] Input/output error", "at": "2025-01-01T12:00:02+00:00"})");

  const Manifest read = Manifest::open(run.path());
  EXPECT_EQ(read.planned()[0], planned);
  // A planned item may have a null frame_id and still be read. What makes such a line incomplete
  // is the missing key, as BadFilesAndBadLines shows.
  EXPECT_FALSE(read.planned()[1].frame_id);
  const std::vector<OpState> ops = read.ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].intent, first);  // 64-bit ids, sizes and devices exactly
  EXPECT_FALSE(ops[1].intent.identity);
  EXPECT_FALSE(ops[1].intent.sample);
  EXPECT_EQ(ops[0].moved, moved);
  EXPECT_EQ(read.moves()[0], moved);
  // A failure without an op is still listed here, although it can be tied to no operation in
  // ops().
  EXPECT_EQ(read.failures().size(), 1u);
  // Routes are looked up by the pair of source and target, so two moves of one source to different
  // targets keep separate proofs.
  EXPECT_EQ(read.routes().at({route.source, route.target}), route);
  EXPECT_EQ(route.target_identity(), (file_transfer::Identity{MAX64, 4096}));
  EXPECT_EQ(logged("not readable"), 0);
}

TEST_F(Journal, NamesThatAreNotUtf8ReadBackAsTheirBytes) {
  // A Latin-1 folder and file name, as the scan catalogues them: the journal keeps every byte.
  Manifest run = journaled();
  // The literals are split after the hex escapes because 'c' and 'e' are hex digits themselves and
  // would otherwise be read as part of the escape.
  const std::string source = "/capture/N\xe4" "chte/M42_Stra\xdf" "e_001.fits";
  // The target holds a literal percent sign beside a byte that is not UTF-8. Both must come back
  // unchanged, so the written form must not confuse the one with the other.
  const std::string target = "/archive/100% \xff/M42_Stra\xdf" "e_001.fits";
  const PlannedItem planned{1, 11, source, target, {{source + ".txt", target + ".txt"}}};
  run.record_plan({planned});
  Intent first = intent(run.next_op(), 1, ROLE_PRIMARY, 11, source, target);
  first.route = "/capture/N\xe4" "chte";
  run.intend(first);
  const MoveRecord moved{11, source, target, "rename", std::nullopt, std::nullopt, "2025-01-01T12:00:01+00:00", 1, 1};
  run.record(moved);

  for (const std::string& line : lines_of(run.path())) {
    for (const char c : line) EXPECT_NE(c, '\xdf') << line;  // never the raw byte, never U+FFFD
    EXPECT_EQ(line.find("\xef\xbf\xbd"), std::string::npos) << line;
  }
  const Manifest read = Manifest::open(run.path());
  // Equality covers the companion paths as well, which carry the same bytes as the main pair.
  EXPECT_EQ(read.planned()[0], planned);
  ASSERT_EQ(read.ops().size(), 1u);
  EXPECT_EQ(read.ops()[0].intent, first);
  ASSERT_EQ(read.moves().size(), 1u);
  EXPECT_EQ(read.moves()[0], moved);
  EXPECT_EQ(logged("not readable"), 0);
}

TEST_F(Journal, EndLinesLeaveOutWhatIsZero) {
  Manifest run = journaled();
  // Every extra here is zero, empty or false and vanishes from the line. `moved`, `failed` and
  // `open` are fixed members and are written even at 0.
  run.finish(0, 0, 0, {{"partial", 0}, {"unresolved", 0}, {"pending", 0}, {"stopped", ""}, {"unsynced", false}});
  run.finish(3, 1, 2, {{"partial", 1}, {"unresolved", 0}, {"pending", 1}, {"stopped", "RunStoppedError: x"}, {"unsynced", true}});
  Manifest plain = Manifest::create("/out", {.kind = "archive-backup"});
  // An unset open count leaves the key out altogether, unlike the 0 in the first call.
  plain.finish(4, 0, std::nullopt, {{"not_attempted", 2}});
  const std::vector<std::string> lines = lines_of(run.path());
  EXPECT_EQ(lines[1], R"({"kind": "end", "finished_at": "2025-01-01T12:00:00+00:00", "moved": 0, "failed": 0, "open": 0})");
  // The extras that remain keep the order they were given in and stand between `failed` and
  // `open`; the zero `unresolved` is gone.
  EXPECT_EQ(lines[2], R"({"kind": "end", "finished_at": "2025-01-01T12:00:00+00:00", "moved": 3, "failed": 1, "partial": 1, )"
                      R"("pending": 1, "stopped": "RunStoppedError: x", "unsynced": true, "open": 2})");
  EXPECT_EQ(lines_of(plain.path())[1],
            R"({"kind": "end", "finished_at": "2025-01-01T12:00:00+00:00", "moved": 4, "failed": 0, "not_attempted": 2})");
  // A run can hold several end lines, and the last one counts. With no reconciled line after it,
  // ended() and closing() give the same object.
  EXPECT_EQ(run.ended(), parse_json(lines[2]));
  EXPECT_EQ(run.closing(), parse_json(lines[2]));
}

TEST_F(Journal, WhenARunIsOpen) {
  Manifest run = journaled();
  EXPECT_TRUE(run.is_open());  // cut after its header
  EXPECT_TRUE(run.planned().empty());
  EXPECT_TRUE(run.unattempted().empty());
  run.finish(0, 0, 0);
  EXPECT_FALSE(run.is_open());
  run.record_unresolved(1, "both-present", std::nullopt);
  // The end line said 0 open, but it is no longer the last line. Anything written after a closing
  // line makes the run open again until another one closes it.
  EXPECT_TRUE(run.is_open());
  // A closing line alone is not enough: its open count must be 0. This one reports 1, so the run
  // stays open.
  run.record_reconciled(1, {{1, "both-present"}}, true);
  EXPECT_TRUE(run.is_open());
  // The op numbers become strings because JSON object keys have to be strings.
  EXPECT_EQ(lines_of(run.path()).back(),
            R"({"kind": "reconciled", "at": "2025-01-01T12:00:00+00:00", "open": 1, "states": {"1": "both-present"}, "unsynced": true})");
  run.record_reconciled(0, {});
  EXPECT_FALSE(run.is_open());
  // closing() takes the last line that is either an end or a reconciled line, while ended() keeps
  // to end lines and still finds the earlier one.
  EXPECT_EQ((*run.closing())["kind"], "reconciled");
  EXPECT_EQ((*run.ended())["kind"], "end");
  // Blank lines after the closing line change nothing.
  append_raw(run.path(), "\n  \n");
  EXPECT_FALSE(run.is_open());

  // A run without journal is never open, with or without an end line.
  Manifest plain = Manifest::create("/out", {.kind = "stacking-output"});
  EXPECT_FALSE(plain.is_open());
  // Even an end line that reports 3 open files does not make a run open when its header has no
  // journal mark.
  plain.finish(1, 0, 3);
  EXPECT_FALSE(plain.is_open());

  // A closing line longer than the tail that is read: its end is not readable, so the run is open.
  Manifest long_line = journaled();
  std::map<int64_t, std::string> states;
  // At roughly 27 bytes per state, 5000 of them give a line of about 130 KB. The size check below
  // guards the premise: if TAIL_BYTES grew past this, the case would no longer test anything.
  for (int64_t op = 1; op <= 5000; ++op) states[op] = "target-unproven";
  long_line.record_reconciled(0, states);
  EXPECT_GT(test::read_file(long_line.path()).size(), TAIL_BYTES + 1000);
  // The tail begins in the middle of the line, so no whole line can be read from it. The answer is
  // then "open" although the line says 0, which errs towards examining the run again.
  EXPECT_FALSE(long_line.last_line());
  EXPECT_TRUE(long_line.is_open());
  EXPECT_EQ((*long_line.closing())["open"], 0);  // a full reading still finds it
}

TEST_F(Journal, TornLinesAreClosedOffAndSkipped) {
  struct Case {
    const char* name;
    std::string fragment;
  };
  const Case cases[] = {
      {"in the middle", R"({"kind": "move", "frame_id": 3, "source": "/cap)"},
      {"inside a multi-byte character", "{\"kind\": \"move\", \"source\": \"/capture/N\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture and one second, so warnings from the case before are dropped
    // here.
    records_.clear();
    Manifest run = Manifest::create("/archive", {.evidence = true, .journal = true});
    run.record(move(1, 1, "/capture/a.fits"));
    append_raw(run.path(), c.fragment);
    // The last piece of the file is a fragment and closes nothing, so the run counts as open.
    EXPECT_TRUE(run.is_open());
    // The fragment costs only itself; the complete move before it is still read.
    EXPECT_EQ(Manifest::open(run.path()).moves().size(), 1u);

    Manifest next = Manifest::open(run.path());
    // The first append through a newly opened manifest finds that the file does not end in a line
    // feed and writes one first. Otherwise this record would join the fragment and both would be
    // lost.
    next.record_unresolved(1, "unreachable", "the volume is not there");
    next.record_unresolved(2, "unreachable", std::nullopt);  // examined once: nothing added now
    const std::vector<std::string> lines = lines_of(run.path());
    // Header, move, fragment and two unresolved lines. An extra line feed before the second append
    // would show up here as a sixth, empty line.
    ASSERT_EQ(lines.size(), 5u);
    // The fragment is kept byte for byte; closing it off adds a line feed and removes nothing.
    EXPECT_EQ(lines[2], c.fragment);
    EXPECT_EQ(parse_json(lines[3])["kind"], "unresolved");
    const std::string file = run.path().filename().string();
    records_.clear();
    EXPECT_EQ(next.moves().size(), 1u);
    EXPECT_EQ(logged(file + ": line 3 is not readable and is skipped"), 1);
    const auto snapshot = next.snapshot();
    EXPECT_EQ(next.moves().size(), 1u);
    EXPECT_EQ(next.failures().size(), 0u);
    EXPECT_EQ(logged(file + ": line 3 is not readable and is skipped"), 2);  // once for the snapshot
  }
}

TEST_F(Journal, BadFilesAndBadLines) {
  const fs::path folder = paths::manifest_dir();
  // In turn: an empty file, a first line that is not an object, a header that comes only on the
  // second line, a header cut before its brace, and bytes that are not UTF-8. The first line has
  // to be a whole header object.
  const std::pair<const char*, std::string> unopenable[] = {
      {"organise-20240101-000000.jsonl", ""},
      {"organise-20240101-000001.jsonl", "[1, 2]\n"},
      {"organise-20240101-000002.jsonl", "garbage\n{\"kind\": \"run\"}\n"},
      {"organise-20240101-000003.jsonl", "{\"kind\": \"run\", \"journal\": 1"},
      {"organise-20240101-000004.jsonl", "\xFF\xFE{}\n"},
  };
  for (const auto& [name, bytes] : unopenable) {
    test::write_file(folder / name, bytes);
    EXPECT_THROW(Manifest::open(folder / name), ValueError) << name;
  }
  EXPECT_THROW(Manifest::open(folder / "missing.jsonl"), FileNotFoundError);
  // A directory with a matching name is listed by name like a run but cannot be opened, so
  // open_manifests() has to step over it too.
  fs::create_directory(folder / "organise-20240101-000005.jsonl");
  Manifest run = journaled();
  run.record_plan({{1, 1, "/a/1.fits", "/b/1.fits", {}}});
  append_raw(run.path(),
             "not json at all\n"
             "[\"an\", \"array\"]\n"
             "42\n"
             "{\"kind\": \"planned\", \"item\": \"two\", \"frame_id\": 2, \"source\": \"/a/2\", \"target\": \"/b/2\"}\n"
             "{\"kind\": \"planned\", \"item\": 3, \"source\": \"/a/3\", \"target\": \"/b/3\"}\n"
             "{\"kind\": \"planned\", \"item\": 4, \"frame_id\": 4, \"source\": \"/a/4\", \"target\": \"/b/4\", \"companions\": [[\"/c\"]]}\n"
             "{\"kind\": \"intent\", \"op\": 1, \"item\": 1, \"role\": \"primary\", \"frame_id\": 1, \"source\": \"/a/1.fits\"}\n"
             "{\"kind\": \"intent\", \"op\": 2, \"item\": 1, \"role\": \"primary\", \"frame_id\": 1, \"source\": \"/a/1.fits\", "
             "\"target\": \"/b/1.fits\", \"identity\": [1, -2]}\n"
             "{\"kind\": \"intent\", \"op\": 3, \"item\": 1, \"role\": \"primary\", \"frame_id\": 1, \"source\": \"/a/1.fits\", "
             "\"target\": \"/b/1.fits\", \"identity\": [], \"future\": {\"nested\": [1]}}\n"
             "{\"kind\": \"checksum-audit\", \"op\": 3}\n"
             "{\"kind\": \"move\", \"op\": 3, \"source\": \"/a/1.fits\"}\n"
             "{\"kind\": \"move\", \"op\": 3, \"source\": \"/a/1.fits\", \"target\": \"/b/1.fits\", \"operation\": \"rename\", "
             "\"at\": \"2025-01-01T12:00:01Z\", \"size_bytes\": 10, \"extra\": true}\n"
             "{\"kind\": 7}\n"
             "{}\n");
  const std::string file = run.path().filename().string();
  EXPECT_EQ(run.planned().size(), 1u);
  // The count is 1 because only one reader has run so far; outside a snapshot each further full
  // reading logs the line again.
  EXPECT_EQ(logged(file + ": line 3 is not readable and is skipped"), 1);
  // The three are an item given as text, a line without a frame_id key, and a companion entry with
  // one path where a pair is needed. A bad companion discards the whole planned line.
  EXPECT_EQ(logged(file + ": a planned line is incomplete and is skipped"), 3);
  EXPECT_EQ(logged("line 4 is not readable"), 0);  // parsed, just not an object
  const std::vector<OpState> ops = run.ops();
  // Op 1 has no target, and op 2 has a negative number in its identity. Op 3 passes: its empty
  // identity reads as none, and the unknown "future" member is ignored.
  EXPECT_EQ(logged(file + ": an intent line is incomplete and is skipped"), 2);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].intent.op, 3);
  EXPECT_FALSE(ops[0].intent.identity);
  EXPECT_EQ(ops[0].outcome, "moved");
  // This is the second move line for op 3. The first lacks a target and is skipped, and the
  // unknown "extra" member does not harm this one.
  EXPECT_EQ(ops[0].moved->size_bytes, 10);
  EXPECT_EQ(run.moves().size(), 1u);
  // The last line is an empty object, which parses but closes nothing.
  EXPECT_TRUE(run.is_open());

  // Every listing skips what cannot be opened.
  std::vector<fs::path> opened;
  for (const Manifest& m : open_manifests()) opened.push_back(m.path());
  EXPECT_EQ(opened, std::vector<fs::path>{run.path()});
  // Five files with bad headers, the directory and the real run make seven. Listing goes by name
  // alone and does not look inside.
  EXPECT_EQ(list_manifests().size(), 7u);
}

TEST_F(Journal, OperationsFoldToTheirLatestTerminalLine) {
  Manifest run = journaled();
  // next_op() hands out 1 to 6 here, so op n has item n and the source "/a/" followed by n - 1,
  // and it is found at ops[n - 1].
  for (int i = 0; i < 6; ++i) run.intend(intent(run.next_op(), i + 1, ROLE_PRIMARY, i + 1, "/a/" + std::to_string(i)));
  // 1: a doubt, then a move settles it.
  run.record_failure(failure(1, 1, 1, "/a/0", "target-unproven", "the copy cannot be proven"));
  run.record(move(1, 1, "/a/0"));
  // 2: moved; an unresolved line afterwards changes nothing.
  run.record(move(2, 2, "/a/1"));
  run.record_unresolved(2, "both-present", "two copies");
  // 3: failed for good.
  run.record_failure(failure(3, 3, 3, "/a/2", std::string(FAILED_NOT_MOVED)));
  // 4: in flight, then reported unresolved.
  run.record_unresolved(4, "unreachable", "the volume is not there");
  // 5: announced again: the second intent starts afresh.
  run.record(move(5, 5, "/a/4"));
  // Uses number 5 again on purpose, with another source, so that the test can tell which intent
  // was kept.
  Intent again = intent(5, 5, ROLE_PRIMARY, 5, "/a/again");
  run.intend(again);
  // 6: in flight. Lines for an op without intent are ignored.
  run.record(move(7, 7, "/a/7"));
  // It names item 6 but no op. Folding goes by op number, so op 6 stays in flight and has no
  // failure.
  run.record_failure(failure(std::nullopt, 6, 6, "/a/5", std::string(FAILED_NOT_MOVED)));

  const std::vector<OpState> ops = run.ops();
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].outcome, "moved");
  // The settled doubt leaves its failure on record while `unresolved` is cleared, so a present
  // failure does not mean that the operation failed.
  EXPECT_TRUE(ops[0].failure);
  EXPECT_FALSE(ops[0].unresolved);
  EXPECT_EQ(ops[1].outcome, "moved");
  // An unresolved line cannot undo a move already recorded. A failed line with an open state can,
  // as the end of this test shows.
  EXPECT_FALSE(ops[1].unresolved);
  EXPECT_EQ(ops[2].outcome, "failed");
  EXPECT_EQ(ops[2].failure->state, "not-moved");
  // With no outcome the operation is still pending; the unresolved state and its detail tell why.
  EXPECT_FALSE(ops[3].outcome);
  EXPECT_EQ(ops[3].unresolved, "unreachable");
  EXPECT_EQ(ops[3].detail, "the volume is not there");
  EXPECT_EQ(ops[4].intent, again);
  EXPECT_FALSE(ops[4].outcome);
  // The new intent discards the move recorded under the same number, not just the outcome.
  EXPECT_FALSE(ops[4].moved);
  EXPECT_FALSE(ops[5].outcome);
  EXPECT_FALSE(ops[5].failure);
  expect_outline_agrees(run);

  // An open-state failure after a move reopens the doubt.
  run.record_failure(failure(2, 2, 2, "/a/1", "catalogue-conflict", "the catalogue moved on"));
  const OpState reopened = run.ops()[1];
  EXPECT_FALSE(reopened.outcome);
  // The failure's state becomes the unresolved reason and its error text becomes the detail,
  // taking the place of the earlier "both-present" doubt.
  EXPECT_EQ(reopened.unresolved, "catalogue-conflict");
  EXPECT_EQ(reopened.detail, "the catalogue moved on");
  expect_outline_agrees(run);
}

TEST_F(Journal, FilesTheRunNeverGotTo) {
  Manifest run = journaled();
  // Item 1 has two companions and items 2 and 3 have one each, so a missing companion can be seen
  // next to a moved, a failed and an untouched primary.
  run.record_plan({{1, 11, "/a/1.fits", "/b/1.fits", {{"/a/1.txt", "/b/1.txt"}, {"/a/1.xml", "/b/1.xml"}}},
                   {2, 12, "/a/2.fits", "/b/2.fits", {{"/a/2.txt", "/b/2.txt"}}},
                   {3, 13, "/a/3.fits", "/b/3.fits", {{"/a/3.txt", "/b/3.txt"}}},
                   {4, 14, "/a/4.fits", "/b/4.fits", {}},
                   {5, 15, "/a/5.fits", "/b/5.fits", {}}});
  // 1 moved with one companion moved and one without any line.
  run.intend(intent(run.next_op(), 1, ROLE_PRIMARY, 11, "/a/1.fits"));
  // The helpers put their default target in these lines, not the planned "/b/..." path, so a
  // planned file has to be recognised without comparing targets.
  run.record(move(1, 11, "/a/1.fits"));
  Intent companion = intent(run.next_op(), 1, ROLE_COMPANION, std::nullopt, "/a/1.txt");
  companion.parent = 1;
  run.intend(companion);
  run.record(move(2, std::nullopt, "/a/1.txt"));
  // 2 failed: its companions never travel.
  run.intend(intent(run.next_op(), 2, ROLE_PRIMARY, 12, "/a/2.fits"));
  run.record_failure(failure(3, 2, 12, "/a/2.fits", std::string(FAILED_NOT_MOVED)));
  // 4 recorded as not attempted when the run stopped; 3 and 5 have no line at all.
  run.record_failure(failure(std::nullopt, 4, 14, "/a/4.fits", std::string(FAILED_NOT_ATTEMPTED)));
  // For item 3 only the primary is listed; its companion is not named separately while the primary
  // itself was never tried. Item 1's leftover companion is listed because its primary did move.
  EXPECT_EQ(run.unattempted(), (std::vector<Unattempted>{{1, "companion", std::nullopt, "/a/1.xml", "/b/1.xml"},
                                                         {3, "primary", 13, "/a/3.fits", "/b/3.fits"},
                                                         {5, "primary", 15, "/a/5.fits", "/b/5.fits"}}));
  // A companion's failed line (no id) counts it as seen.
  run.record_failure(failure(std::nullopt, 1, std::nullopt, "/a/1.xml", std::string(FAILED_NOT_MOVED)));
  // Items 3 and 5 remain. The companion was matched by its item and source, since the failure
  // carries no op.
  EXPECT_EQ(run.unattempted().size(), 2u);
  expect_outline_agrees(run);
  // Operations announced out of order are outlined in op order.
  run.intend(intent(9, 5, ROLE_PRIMARY, 15, "/a/5.fits"));
  run.intend(intent(8, 3, ROLE_PRIMARY, 13, "/a/3.fits"));
  expect_outline_agrees(run);
}

TEST_F(Journal, RoutesOfMoves) {
  Manifest with = journaled();
  Manifest without = Manifest::create("/archive", {.kind = "undo", .journal = true});
  const MoveRecord moved = move(1, 1, "/a/1.fits", "/b/1.fits");
  // The run keeps no route evidence, so there is no route to speak of and the result is empty. A
  // run that promises evidence gets the "unavailable" record below instead, which tells a caller
  // that a proof is lacking.
  EXPECT_FALSE(without.route_for(moved));
  const std::optional<RouteRecord> missing = with.route_for(moved);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, (RouteRecord{"/a/1.fits", "/b/1.fits", std::nullopt, std::nullopt, std::nullopt, "unavailable",
                                   "the run's record holds no proof for this file"}));
  EXPECT_TRUE(missing->unproven());
  EXPECT_FALSE(missing->target_identity());

  // An identity makes the evidence "held". The second record has none and carries the given note
  // as its reason.
  const RouteRecord first = route_record("/a/1.fits", "/b/1.fits", "/a", {std::nullopt, file_transfer::Identity{5, 6}, {}});
  const RouteRecord second = route_record("/a/1.fits", "/b/1.fits", std::nullopt, {std::nullopt, std::nullopt, "no ids"});
  with.record_move(moved, first);
  EXPECT_EQ(with.route_for(moved), first);
  with.record_route(second);  // a later line for the same pair replaces the earlier one
  const Routes routes = with.routes();
  // The lookup also takes a table read beforehand with routes(), and has to find the same latest
  // line in it.
  EXPECT_EQ(with.route_for(moved, &routes), second);
  EXPECT_EQ(first.evidence, "held");
  EXPECT_EQ(first.target_identity(), (file_transfer::Identity{5, 6}));
  EXPECT_EQ(second.evidence_note, "no ids");
  EXPECT_EQ(route_record("s", "t", std::nullopt, {}).evidence_note, "no proof of the file was captured");
  // An empty note counts as no note, so the default reason replaces it and the record never lacks
  // an explanation.
  EXPECT_EQ(route_record("s", "t", std::nullopt, {std::nullopt, std::nullopt, ""}).evidence_note,
            "no proof of the file was captured");
  // A file id of 0 proves nothing.
  const RouteRecord zero{"s", "t", std::nullopt, 0, 10, "held", std::nullopt};
  EXPECT_FALSE(zero.target_identity());
  // The identity needs both halves: an inode without a size gives none, just as the id of 0 does
  // above.
  EXPECT_FALSE((RouteRecord{"s", "t", std::nullopt, 3, std::nullopt, "held", std::nullopt}).target_identity());
}

TEST_F(Journal, ASnapshotReadsTheFileOnce) {
  Manifest run = journaled();
  run.record_plan({{1, 1, "/a/1.fits", "/b/1.fits", {}}});
  int opens = 0;
  // Installed after the header and the plan were written, so the opens those needed are not
  // counted.
  files::install_seam({[&](files::Call call, const fs::path&) {
    opens += call == files::Call::open;
    return 0;
  }});
  {
    const auto snapshot = run.snapshot();
    run.record(move(1, 1, "/a/1.fits"));  // written meanwhile, not seen inside the block
    // The answer comes from the content as it was when the snapshot was taken, which includes the
    // plan but not the move.
    EXPECT_EQ(run.planned().size(), 1u);
    EXPECT_TRUE(run.moves().empty());
    (void)run.ops();
    (void)run.unattempted();
    (void)run.failures();
    (void)run.routes();
    (void)run.closing();
    (void)run.ended();
    {
      // An inner snapshot reads the file afresh and so sees the move. When it ends, the outer and
      // older view applies again.
      const auto inner = run.snapshot();
      EXPECT_EQ(run.moves().size(), 1u);
    }
    EXPECT_TRUE(run.moves().empty());
  }
  // Each snapshot read the file once; the append did not need to look at it again.
  EXPECT_EQ(opens, 2);
  // With no snapshot alive the file is read again. This stands after the check of `opens` because
  // it would add to the count.
  EXPECT_EQ(run.moves().size(), 1u);
}

TEST_F(Journal, AskingWhetherARunIsOpenReadsOnlyItsHeaderAndTail) {
  Manifest run = journaled();
  // 5 MB of record lines made sparse, then an end line.
  ASSERT_EQ(::truncate(run.path().c_str(), 5 << 20), 0);
  // The hole left by truncate() reads as zero bytes with no line feed. This closes it off so that
  // the end line starts on a line of its own.
  append_raw(run.path(), "\n");
  run.finish(1, 0, 0);
  std::vector<files::Call> calls;
  files::install_seam({[&](files::Call call, const fs::path&) {
    calls.push_back(call);
    return 0;
  }});
  const Manifest opened = Manifest::open(run.path());
  EXPECT_FALSE(opened.is_open());
  // One read fetches the header in open() and one the tail in is_open(). The count would rise if
  // either began to walk through the 5 MB between them.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), files::Call::read), 2);
}

TEST_F(Journal, WriteFailuresReachTheCaller) {
  for (const int err : {ENOSPC, EIO}) {
    for (const files::Call call : {files::Call::write, files::Call::sync}) {
      SCOPED_TRACE(std::to_string(err) + (call == files::Call::write ? " writing" : " flushing"));
      // Created before the seam is installed, so the header is written normally and only the later
      // calls fail.
      Manifest run = journaled();
      // Fails just the chosen kind of call with the chosen errno; the other calls go through, so a
      // flush failure comes after a write that succeeded.
      files::install_seam({[&](files::Call c, const fs::path&) { return c == call ? err : 0; }});
      // Returns the errno carried by the OSError, or 0 if nothing was thrown, so an error that was
      // swallowed shows up as a mismatch.
      const auto error_of = [](auto action) {
        try {
          action();
        } catch (const OSError& e) {
          return e.error_number();
        }
        return 0;
      };
      EXPECT_EQ(error_of([&] { run.intend(intent(run.next_op(), 1, ROLE_PRIMARY, 1, "/a")); }), err);
      EXPECT_EQ(error_of([&] { run.record_plan({{1, 1, "/a", "/b", {}}}); }), err);
      EXPECT_EQ(error_of([&] { run.finish(0, 0, 0); }), err);
      // The journal option matters here: without it a header is not flushed, and the flushing case
      // would not fail.
      EXPECT_EQ(error_of([&] { (void)Manifest::create("/archive", {.journal = true}); }), err);
      files::clear_seam();
      // The failed intent took number 1. Its line may have reached the file even though the flush
      // failed, so handing out 1 again could give two operations the same number.
      EXPECT_EQ(run.next_op(), 2);  // a number whose intent failed is never reused
    }
  }
  // A header that could not be written leaves no file behind.
  for (const fs::path& path : list_manifests()) EXPECT_NO_THROW(Manifest::open(path)) << path;
}

TEST_F(Journal, AFragmentLeftByAFailedWriteIsClosedOffByTheNextAppend) {
  Manifest run = journaled();
  run.record_plan({{1, 1, "/a/1.fits", "/b/1.fits", {}}});
  db::fault_points::install([](std::string_view point) {
    // The fault point lies inside the writing of a line, so the throw leaves part of the intent in
    // the file, as a full disk would.
    if (point == "half a line") throw OSError("[Errno 28] No space left on device", ENOSPC);
  });
  EXPECT_THROW(run.intend(intent(run.next_op(), 1, ROLE_PRIMARY, 1, "/a/1.fits")), OSError);
  db::fault_points::clear();
  // The fragment is not an operation, but reading past it logs the first of the two warnings
  // counted at the end.
  EXPECT_TRUE(run.ops().empty());
  // The same object that failed goes on writing. It has to remember or detect the unfinished line
  // and put a line feed before this one.
  run.intend(intent(run.next_op(), 1, ROLE_PRIMARY, 1, "/a/1.fits"));
  const std::vector<OpState> ops = run.ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].intent.op, 2);
  // Header, plan, fragment and the second intent; the fragment is closed off, not overwritten.
  EXPECT_EQ(lines_of(run.path()).size(), 4u);
  EXPECT_EQ(logged(run.path().filename().string() + ": line 3 is not readable and is skipped"), 2);
}

namespace {

// The same value with the same type at every level (operator== takes 1 and 1u for equal).
bool same_value(const Json& a, const Json& b) {
  // The type check comes first because 1 and 1u compare equal. Later steps rely on the equality:
  // both sides then have the same number of members, so walking them together stays in range.
  if (a.type() != b.type() || a != b) return false;
  if (a.is_object()) {
    auto x = a.begin();
    for (auto y = b.begin(); y != b.end(); ++x, ++y) {
      // Recursion is needed because equality higher up says nothing about the number types further
      // down.
      if (x.key() != y.key() || !same_value(x.value(), y.value())) return false;
    }
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i])) return false;
    }
  }
  return true;
}

}  // namespace

// A move line written from its fields is the line of the record built as a value, whatever it holds.
TEST(JournalLines, MoveLinesWrittenFromTheirFieldsAreTheGeneralOnes) {
  // The records cover the corners of the fast writer: everything optional unset, characters that
  // need escaping, text outside ASCII, a byte that is not UTF-8, an embedded NUL, and the limits
  // of the signed and unsigned ranges. The NUL string needs its explicit length, or it would end
  // before its first character.
  const std::vector<MoveRecord> moves{
      MoveRecord{.source = "", .target = "", .operation = "copy_verify", .at = ""},
      MoveRecord{.frame_id = 7,
                 .source = "/in/Ω Cen/a \"b\"\\\t\x01.fits",
                 .target = "/out/Straße 😀",
                 .operation = "rename",
                 .file_hash = std::string(64, 'f'),
                 .size_bytes = -3,
                 .at = "2026-01-01T00:00:01+00:00",
                 .op = 12,
                 .item = 0},
      MoveRecord{.frame_id = std::numeric_limits<int64_t>::min(),
                 .source = "/in/M42_Stra\xdf" "e 100%.fits",
                 .target = std::string("\0x", 2),
                 .operation = "copy",
                 .file_hash = "",
                 .size_bytes = std::numeric_limits<int64_t>::max(),
                 .at = "t",
                 .written = WrittenFile{std::numeric_limits<uint64_t>::max(), 0, 5760, -1}},
  };
  for (const MoveRecord& move : moves) {
    SCOPED_TRACE(move.source);
    // Starts with text in the buffer to show that append_line() adds to it and does not replace
    // it.
    std::string out = "before\n";
    append_line(out, move);
    EXPECT_EQ(out, "before\n" + json_text_unicode(line_of(move)) + "\n");
  }
}

// The short way for the writer's flat lines reads what the general parser reads, and turns down
// exactly what it turns down.
TEST(JournalLines, ReadAsTheGeneralParserReadsThem) {
  const std::string canonical = json_text_unicode(line_of(MoveRecord{.frame_id = 7,
                                                                     .source = "/in/a \"b\".fits",
                                                                     .target = "C:\\archive\\a.fits",
                                                                     .operation = "rename",
                                                                     .size_bytes = -3,
                                                                     .at = "2026-01-01T00:00:01+00:00",
                                                                     .op = 12}));
  // The first twelve entries are the pool for the random changes below, so new cases belong after
  // them. The long numbers straddle the integer limits: 18446744073709551616 is one above the
  // unsigned 64-bit maximum, and -9223372036854775809 is one below the signed minimum.
  const std::vector<std::string> lines{
      canonical,
      canonical + "\r",
      "{}",
      " { } ",
      "\t{ \"a\" : 1 , \"b\":2 }\r",
      R"({"": 0, "z": -0, "n": null, "t": true, "f": false})",
      R"({"big": 123456789012345678, "neg": -123456789012345678})",
      R"({"big": 1234567890123456789, "huge": 18446744073709551616, "neg": -9223372036854775809})",
      R"({"x": 1.5, "y": 1e3, "z": -2E-1})",
      R"({"a": 1, "b": 2, "a": 3})",
      R"({"esc": "\/\b\f\n\r\t\\\"", "u": "\u00e9\ud83d\ude00"})",
      "{\"raw\": \"\xc3\xa9 \xe2\x87\x89\"}",
      "{\"del\": \"\x7f\"}",
      R"({"nested": [1, {"a": null}], "o": {"b": [true]}})",
      R"([1, 2])",
      R"("text")",
      "5",
      "\xef\xbb\xbf{\"a\": 1}",
      // Not JSON: each must be turned down by both.
      "{\"bad\": \"\xff\"}",
      "{\"bad\": \"\xc3\"}",
      "{\"bad\": \"\xed\xa0\x80\"}",
      "{\"tab\": \"a\tb\"}",
      std::string("{\"nul\": \"a\0b\"}", 13),
      R"({"a": 01})",
      R"({"a": +1})",
      R"({"a": -})",
      R"({"a": 1.})",
      R"({"a": tru})",
      R"({"a": nul, "b": 1})",
      R"({"a": 1,})",
      R"({,})",
      R"({"a" 1})",
      R"({"a": 1} x)",
      R"({"a": 1},)",
      R"({"a": "\x"})",
      R"({"a": "\u12"})",
      R"({'a': 1})",
      R"({"kind": "move", "source": "/in/a)",
      R"({"a": 1)",
      "",
      "   ",
  };
  // And every line with one byte changed, dropped or doubled, from a fixed seed.
  std::vector<std::string> all = lines;
  // The standard fixes the output of mt19937 for a given seed, so a failing line comes back on the
  // next run. Plain remainders are used because the library's distributions may differ between
  // platforms.
  std::mt19937 random(70);
  // Mostly characters that mean something in JSON, plus control characters and bytes that break
  // UTF-8, so that a single change often lands on a decision of the parser.
  const std::string bytes = "{}[]\",:\\/-+.0123456789eEtfnulrsabu \t\r\x01\x7f\x80\xc3\xff";
  for (int round = 0; round < 4000; ++round) {
    // Draws from the unchanged `lines` and not from `all`, so each result is exactly one edit away
    // from a line listed above.
    std::string line = lines[random() % 12];
    if (line.empty()) continue;
    const size_t at = random() % line.size();
    switch (random() % 3) {
      case 0: line[at] = bytes[random() % bytes.size()]; break;
      case 1: line.erase(at, 1); break;
      default: line.insert(at, 1, line[at]); break;
    }
    all.push_back(std::move(line));
  }
  for (const std::string& line : all) {
    // With exceptions turned off a syntax error gives a discarded value, which serves as the
    // reference for what parse_line() must refuse.
    const Json general = Json::parse(line.begin(), line.end(), nullptr, false);
    const std::optional<Json> read = parse_line(line);
    if (general.is_discarded()) {
      EXPECT_FALSE(read) << line;
    } else {
      // Must be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE(read) << line;
      // Compares types as well as values, so a number read as signed by one parser and as unsigned
      // or floating by the other is a failure.
      EXPECT_TRUE(same_value(*read, general)) << line << "\n" << read->dump() << "\n" << general.dump();
    }
  }
}
