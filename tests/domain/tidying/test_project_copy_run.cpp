// Writing a reviewed project copy: its record line by line, a safe stop, a destination swapped
// in the middle, failures of one file, the checks before anything is written, and the catalogue
// held for the whole run.

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/fileops/destination.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"
#include "domain/tidying/project_copy_fixture.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using archive_backup::BackupPlan;

// Copies a small real catalogue's files through archive_backup::execute and holds three things
// against each other: the manifest lines, the files on disk and the catalogue itself. Tests build
// a plan first and then run it; the progress callback doubles as the hook for changing folders or
// files in the middle of a run. SetUp seeds five frames that can be copied and one that cannot, so
// a full run records seven lines: a header, one line per file and an end line. Seams and fault
// points are installed after planning and cleared right after the run, so they touch nothing but
// that run.
class ProjectCopyRun : public ProjectCopyTest {
 protected:
  void SetUp() override {
    ProjectCopyTest::SetUp();
    m31_ = project("M 31");
    const int64_t block = night(m31_, "2024-03-01");
    lights_ = add({.count = 3, .block = block, .filter = "Ha"}, "m31", 5000);
    // The night carries no date, so this frame is planned as unplaceable: it is listed under the
    // header's omitted entries and never counts among the ready five.
    undated_ = one({.block = night(m31_, std::nullopt), .filter = "Ha"}, "m31/undated");
    add({.type = "dark", .count = 2}, "pool/darks");
    // Committed so that the sessions other tests open on the same engine see these rows, and no
    // seeding write is still pending when a run takes the catalogue.
    db().commit();
  }
  // Turns a thrown exception into its recorded text, which begins with the type name, as in
  // "CatalogueBusy: ". A step that throws nothing gives an empty string, so a starts_with check on
  // the result fails instead of passing by accident.
  std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      return recorded_text(e);
    }
    return "";
  }
  int64_t m31_ = 0, undated_ = 0;
  std::vector<int64_t> lights_;
};

TEST_F(ProjectCopyRun, EveryReadyFileIsCopiedVerifiedAndRecorded) {
  // The source folder and the catalogue are captured before planning and compared after the run,
  // which shows that neither planning nor copying changes them.
  const auto before = files_below(raw());
  const std::string catalogue = dump();
  const BackupPlan reviewed = plan(std::nullopt);
  ASSERT_EQ(reviewed.ready_items().size(), 5U);  // three lights, two darks
  std::vector<int64_t> positions;
  const manifest::Manifest run = archive_backup::execute(
      reviewed, [&](int64_t at, int64_t total, const archive_backup::BackupItem& item) {
        EXPECT_EQ(total, 5);
        // The position counts from 1 while the ready list counts from 0, hence at - 1.
        EXPECT_EQ(item.frame_id, reviewed.ready_items()[static_cast<size_t>(at - 1)].frame_id);
        positions.push_back(at);
      });
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(files_below(raw()), before);
  EXPECT_EQ(dump(), catalogue);

  EXPECT_TRUE(run.path().filename().string().starts_with("archive-backup-"));
  const std::vector<Json> lines = lines_of(run.path());
  // One header, five files and one end line.
  ASSERT_EQ(lines.size(), 7U);
  const Json& header = lines[0];
  // The whole key list is compared, so a key that is added, dropped or renamed in the header fails
  // here.
  EXPECT_EQ(keys(header), (std::vector<std::string>{"kind", "run_kind", "started_at", "root", "dry_run", "layout",
                                                    "projects", "with_calibration", "omitted", "already_present",
                                                    "missing_calibration_sets", "copy_items"}));
  EXPECT_EQ(header["run_kind"], "archive-backup");
  EXPECT_EQ(header["root"], destination::path_text(reviewed.root));
  EXPECT_EQ(header["dry_run"], false);
  EXPECT_EQ(header["layout"], "archive");
  EXPECT_EQ(header["projects"], Json::array({"M 31"}));
  EXPECT_EQ(header["with_calibration"], true);
  // Only the undated frame is omitted. Calibration sets that were not found are not listed here
  // but counted in a field of their own.
  ASSERT_EQ(header["omitted"].size(), 1U);
  EXPECT_EQ(header["omitted"][0]["frame_id"], undated_);
  EXPECT_EQ(header["omitted"][0]["status"], "unplaceable");
  EXPECT_EQ(header["omitted"][0]["reason"], "no observing night");
  EXPECT_EQ(header["already_present"], 0);
  EXPECT_EQ(header["missing_calibration_sets"], static_cast<int64_t>(reviewed.missing_sets().size()));
  ASSERT_EQ(header["copy_items"].size(), 5U);
  EXPECT_EQ(keys(header["copy_items"][0]), (std::vector<std::string>{"frame_id", "source", "target"}));

  const auto ready = reviewed.ready_items();
  for (size_t at = 1; at <= 5; ++at) {
    const Json& line = lines[at];
    const auto& item = ready[at - 1];
    EXPECT_EQ(line["kind"], "move");
    EXPECT_EQ(line["frame_id"], item.frame_id);
    EXPECT_EQ(line["operation"], "copy_verify");
    EXPECT_EQ(line["size_bytes"], item.size_bytes);
    // The recorded digest is checked against a fresh hash of the source, and the target is hashed
    // from disk as well, so a right record over a wrong copy would still fail.
    EXPECT_EQ(line["file_hash"], platform::file_hash(item.source));
    EXPECT_EQ(platform::file_hash(item.target), platform::file_hash(item.source));
  }
  // A run that reaches its end writes neither not_attempted nor stopped; those keys appear in the
  // end line of a stopped run.
  EXPECT_EQ(keys(lines[6]), (std::vector<std::string>{"kind", "finished_at", "moved", "failed"}));
  EXPECT_EQ(lines[6]["moved"], 5);
  EXPECT_EQ(lines[6]["failed"], 0);
  EXPECT_TRUE(run.ended().has_value());

  // Planned again: everything is there.
  const BackupPlan again = plan(std::nullopt);
  // All five targets now exist, which leaves nothing to copy and makes the plan not executable.
  // execute checks this itself and throws, so callers cannot skip the check by not asking
  // can_execute.
  EXPECT_EQ(again.already_present(), 5);
  EXPECT_FALSE(again.can_execute());
  EXPECT_EQ(error_of([&] { archive_backup::execute(again); }), "BackupError: the backup plan is not safe to execute");
}

TEST_F(ProjectCopyRun, AStopBeforeTheFirstFileRecordsEveryFileAsNotAttempted) {
  const BackupPlan reviewed = plan(std::nullopt);
  int progress = 0;
  // The third argument is asked whether to stop. It says yes from the start, so the run ends
  // before the first progress call.
  const manifest::Manifest run = archive_backup::execute(
      reviewed, [&](int64_t, int64_t, const archive_backup::BackupItem&) { ++progress; }, [] { return true; });
  EXPECT_EQ(progress, 0);
  const std::vector<Json> lines = lines_of(run.path());
  // Even a run that copies nothing leaves a header and an end line, and the counts still add up to
  // the plan: 0 moved, 0 failed, 5 not attempted.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(keys(lines[1]),
            (std::vector<std::string>{"kind", "finished_at", "moved", "failed", "not_attempted", "stopped"}));
  EXPECT_EQ(lines[1]["moved"], 0);
  EXPECT_EQ(lines[1]["failed"], 0);
  EXPECT_EQ(lines[1]["not_attempted"], 5);
  EXPECT_EQ(lines[1]["stopped"], "cancelled");
  // A run stopped at once does not even create the destination folder, which is why the same plan
  // can be run again below.
  EXPECT_FALSE(fs::exists(out()));

  // A stop asked during the second file: that file is finished first.
  std::atomic<bool> stop{false};
  // The callback for a file comes before its copy, so the flag is already up while file 2 is being
  // written and is honoured only before file 3.
  const manifest::Manifest partly = archive_backup::execute(
      reviewed, [&](int64_t at, int64_t, const archive_backup::BackupItem&) { stop = at == 2; },
      [&] { return stop.load(); });
  const std::vector<Json> later = lines_of(partly.path());
  // A header, two copied files and the end line; 2 moved and 3 not attempted make up the five.
  ASSERT_EQ(later.size(), 4U);
  EXPECT_EQ(later[3]["moved"], 2);
  EXPECT_EQ(later[3]["not_attempted"], 3);
}

TEST_F(ProjectCopyRun, ADestinationSwappedMidRunFailsEveryLaterFile) {
  // The destination has to exist before planning, so that there is a particular folder to
  // recognise and the later swap puts a different one at the same path.
  fs::create_directories(out());
  const BackupPlan reviewed = plan(std::nullopt);
  const manifest::Manifest run = archive_backup::execute(
      reviewed, [&](int64_t at, int64_t, const archive_backup::BackupItem&) {
        // This runs before file 3 is copied: files 1 and 2 went into the folder that is renamed
        // away, and file 3 is the first to meet the new one.
        if (at != 3) return;
        fs::rename(out(), root() / "moved away");
        fs::create_directories(out());
      });
  const std::vector<Json> lines = lines_of(run.path());
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_EQ(lines[1]["kind"], "move");
  EXPECT_EQ(lines[2]["kind"], "move");
  // Only the beginning of the message is fixed here; what follows the colon may vary, but the loop
  // requires it to be the same for all three failures.
  const std::string prefix = "AreaChangedError: the destination folder " + destination::path_text(out()) +
                             " is no longer the one that was checked: ";
  for (size_t at = 3; at <= 5; ++at) {
    EXPECT_EQ(lines[at]["kind"], "failed");
    EXPECT_TRUE(lines[at]["error"].get<std::string>().starts_with(prefix)) << lines[at]["error"];
    EXPECT_EQ(lines[at]["error"], lines[3]["error"]);
  }
  // The run is not stopped by the swap. It goes through files 3 to 5 and records each as failed,
  // so the end line has no stopped key and counts 2 moved and 3 failed.
  EXPECT_EQ(keys(lines[6]), (std::vector<std::string>{"kind", "finished_at", "moved", "failed"}));
  EXPECT_EQ(lines[6]["moved"], 2);
  EXPECT_EQ(lines[6]["failed"], 3);
  EXPECT_TRUE(fs::is_empty(out())) << "nothing was written into the new folder";
}

TEST_F(ProjectCopyRun, AFailingFileIsRecordedAndTheRunGoesOn) {
  const BackupPlan reviewed = plan(std::nullopt);
  const fs::path second = reviewed.ready_items()[1].source;
  // The seam is asked about file calls with their path; a value other than 0 is taken as the error
  // number of that call, and 0 lets it through. Only reads of this one source fail.
  platform::files::install_seam({[&](platform::files::Call call, const fs::path& path) {
    return call == platform::files::Call::read && path == second ? EIO : 0;
  }});
  const manifest::Manifest run = archive_backup::execute(reviewed);
  platform::files::clear_seam();
  const std::vector<Json> lines = lines_of(run.path());
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_EQ(lines[2]["kind"], "failed");
  // A failed line carries the error and its time in place of the operation, size and hash of a
  // copied one.
  EXPECT_EQ(keys(lines[2]), (std::vector<std::string>{"kind", "frame_id", "source", "target", "error", "at"}));
  EXPECT_TRUE(lines[2]["error"].get<std::string>().starts_with("OSError: ")) << lines[2]["error"];
  EXPECT_FALSE(fs::exists(reviewed.ready_items()[1].target));
  EXPECT_EQ(lines[6]["moved"], 4);
  EXPECT_EQ(lines[6]["failed"], 1);
  // No partial copy stays behind.
  for (const auto& entry : fs::recursive_directory_iterator(out())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".corvane-part")) << entry.path();
  }
}

// The next file's source is read ahead while one is copied: a source rewritten after that, to the
// same size with its time set back, is copied as it is when its turn comes.
TEST_F(ProjectCopyRun, ASourceRewrittenAfterItWasReadAheadIsCopiedAsItIsThen) {
  const BackupPlan reviewed = plan(std::nullopt);
  const std::vector<archive_backup::BackupItem> ready = reviewed.ready_items();
  ASSERT_EQ(ready.size(), 5U);
  const fs::path source = ready[2].source;
  std::string rewritten = read_file(source);
  // Changing one byte keeps the length, so the size cannot give the rewrite away.
  rewritten[0] = rewritten[0] == 'x' ? 'y' : 'x';
  const manifest::Manifest run = archive_backup::execute(
      reviewed, [&](int64_t at, int64_t, const archive_backup::BackupItem&) {
        // The callback for file 3 comes before its copy and after file 2 is done, which is late
        // enough for its source to have been read ahead.
        if (at != 3) return;
        const auto stamp = fs::last_write_time(source);
        std::ofstream(source, std::ios::binary | std::ios::trunc) << rewritten;
        fs::last_write_time(source, stamp);
      });
  const std::vector<Json> lines = lines_of(run.path());
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_EQ(lines[3]["kind"], "move");
  // The digest must belong to the bytes that were really copied. A hash kept from the earlier read
  // would differ here, because the first byte changed.
  EXPECT_EQ(lines[3]["file_hash"], sha256_hex(rewritten));
  EXPECT_EQ(read_file(ready[2].target), rewritten);
  EXPECT_EQ(lines[6]["moved"], 5);
}

// The copy reads each source once: what it compares afterwards must still catch a source that
// changed while it was copied, also one rewritten to the same size with its time set back.
TEST_F(ProjectCopyRun, ASourceChangedWhileItIsCopiedIsRefused) {
  struct Case {
    const char* name;
    bool append;         // grown rather than rewritten to the same size
    bool time_set_back;  // the modification time restored after the change
    bool stale_record;   // the catalogue's checksum no longer matches the file
    bool changed;        // whether the source is changed after it was read
  };
  // The rows remove one clue after another: growth shows in the size, a plain rewrite in the
  // modification time, and a rewrite with its time set back in neither. The last row changes
  // nothing and checks that a recorded checksum that does not match is no reason to refuse by
  // itself.
  const Case cases[] = {
      {"grown after it was read", true, false, false, true},
      {"rewritten to the same size", false, false, false, true},
#if defined(__unix__)  // the change time that a rewrite with its time set back still moves
      {"rewritten with its time set back", false, true, false, true},
#endif
      {"rewritten with its time set back, recorded checksum stale", false, true, true, true},
      {"unchanged, recorded checksum stale", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its copies here; without clearing them the new plan would find them
    // present and have fewer than five ready items.
    fs::remove_all(out());
    BackupPlan reviewed = plan(std::nullopt);
    ASSERT_EQ(reviewed.ready_items().size(), 5U);
    auto& first = *std::find_if(reviewed.items.begin(), reviewed.items.end(),
                                [&](const auto& item) { return item.status == archive_backup::READY; });
    if (c.stale_record) first.file_hash = std::string(64, '0');
    const fs::path source = first.source;
    const std::string original = read_file(source);
    bool done = false;
    db::fault_points::install([&](std::string_view point) {
      // The point is reached again for later files; done limits the change to the first one, whose
      // source would otherwise be altered again during their copies.
      if (point != "partial flushed" || done || !c.changed) return;
      done = true;
      // Taken before the write, since writing moves the modification time.
      const auto stamp = fs::last_write_time(source);
      if (c.append) {
        std::ofstream(source, std::ios::binary | std::ios::app) << "grown";
      } else {
        std::string other = original;
        other[0] = other[0] == 'x' ? 'y' : 'x';
        std::ofstream(source, std::ios::binary | std::ios::trunc) << other;
      }
      if (c.time_set_back) fs::last_write_time(source, stamp);
    });
    const manifest::Manifest run = archive_backup::execute(reviewed);
    db::fault_points::clear();
    const std::vector<Json> lines = lines_of(run.path());
    ASSERT_EQ(lines.size(), 7U);
    if (c.changed) {
      EXPECT_EQ(lines[1]["kind"], "failed");
      EXPECT_TRUE(lines[1]["error"].get<std::string>().starts_with("SourceChangedError: ")) << lines[1]["error"];
      EXPECT_FALSE(fs::exists(first.target));
      EXPECT_EQ(lines[6]["failed"], 1);
    } else {
      EXPECT_EQ(lines[1]["kind"], "move");
      EXPECT_EQ(read_file(first.target), original);
      EXPECT_EQ(lines[6]["failed"], 0);
    }
    // A refused source costs only itself: the other four files are still copied.
    EXPECT_EQ(lines[6]["moved"], c.changed ? 4 : 5);
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".corvane-part")) << entry.path();
    }
    // Puts the original content back, so that the next case plans and compares against the same
    // file and not one already grown or rewritten.
    write_file(source, original);
  }
}

// A large file is hashed on a second thread while it is written, a small one as it is read: both
// must give the digest of the whole file, around the size where one gives way to the other.
TEST_F(ProjectCopyRun, LargeAndSmallFilesRecordTheDigestOfTheirWholeContent) {
  const int64_t m33 = project("M 33");
  const int64_t block = night(m33, "2024-03-02");
  const int64_t mib = 1048576;
  // With a MiB of 1048576 bytes these are 4194304, 4194305 and 9437187 bytes: exactly 4 MiB, one
  // byte above it, and a larger file that ends in the middle of a MiB.
  for (const int64_t bytes : {4 * mib, 4 * mib + 1, 9 * mib + 3}) add({.block = block, .filter = "L"}, "m33", bytes);
  db().commit();
  // Limited to M 33 and without calibration, so the five files from SetUp stay out and the
  // manifest has 3 + 2 lines.
  const BackupPlan reviewed = plan(std::set<int64_t>{m33}, archive_backup::LAYOUT_ARCHIVE, false);
  ASSERT_EQ(reviewed.ready_items().size(), 3U);
  const std::vector<Json> lines = lines_of(archive_backup::execute(reviewed).path());
  ASSERT_EQ(lines.size(), 5U);
  const auto ready = reviewed.ready_items();
  for (size_t at = 1; at <= 3; ++at) {
    const auto& item = ready[at - 1];
    SCOPED_TRACE(item.size_bytes);
    EXPECT_EQ(lines[at]["kind"], "move");
    EXPECT_EQ(lines[at]["file_hash"], platform::file_hash(item.source));
    EXPECT_EQ(read_file(item.target), read_file(item.source));
  }
}

TEST_F(ProjectCopyRun, RefusalsBeforeTheRunWriteNothing) {
  BackupPlan shrunk = plan(std::nullopt);
  // Room that shrank since planning: more is needed now than the disk has.
  shrunk.free_bytes.reset();
  for (auto& item : shrunk.items) {
    // Each ready item claims 2^60 bytes. Five of them make 5 * 2^60, still below the int64_t limit
    // of 2^63 - 1, so the sum is huge without overflowing.
    if (item.status == "ready") item.size_bytes = int64_t{1} << 60;
  }
  EXPECT_TRUE(error_of([&] { archive_backup::execute(shrunk); }).starts_with("AreaChangedError: "));

  // Planned here while the catalogue is free, and run further down while it is held.
  BackupPlan moved = plan(std::nullopt);
  fs::remove_all(root() / "gone");
  const std::string gone = error_of([&] {
    // The plan is made for a folder whose parent does not exist yet. The parent then appears as a
    // link to another folder, so the same path would now lead into "elsewhere", and the run must
    // refuse it.
    BackupPlan elsewhere = archive_backup::build_plan(db(), std::nullopt, root() / "gone" / "deeper");
    fs::create_directories(root() / "elsewhere");
    fs::create_directory_symlink(root() / "elsewhere", root() / "gone");
    archive_backup::execute(elsewhere);
  });
  EXPECT_TRUE(gone.starts_with("AreaChangedError: ")) << gone;

  // Held by this thread until the test ends, while the run is tried from a second thread and so
  // meets a hold that is not its own.
  const auto held = db::ownership::activity_resolved(db().engine().path(), false);
  const std::string busy = std::async(std::launch::async, [&] {
                             return error_of([&] { archive_backup::execute(moved); });
                           }).get();
  EXPECT_TRUE(busy.starts_with("CatalogueBusy: ")) << busy;
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_FALSE(fs::exists(root() / "elsewhere" / "deeper"));
  // No manifest exists after the three refusals, so the checks come before the record is opened as
  // well as before any file is written.
  EXPECT_TRUE(manifest::list_manifests(manifest::ARCHIVE_BACKUP).empty());
}

TEST_F(ProjectCopyRun, ACatalogueWriteFromAnotherThreadIsRefusedWhileTheCopyRuns) {
  const BackupPlan reviewed = plan(std::nullopt);
  std::string during;
  archive_backup::execute(reviewed, [&](int64_t at, int64_t, const archive_backup::BackupItem&) {
    if (at != 2) return;
    // The write is tried on another thread in the middle of the run. Waiting with get() keeps the
    // copy inside this callback until the answer is in, so the attempt cannot slip past the end of
    // the run.
    during = std::async(std::launch::async, [&] {
               return error_of([&] {
                 db::Session other(engine_);
                 other.exec("UPDATE project SET notes = 'x'");
                 other.commit();
               });
             }).get();
  });
  EXPECT_TRUE(during.starts_with("CatalogueBusy: ")) << during;
  // Reads go on meanwhile; afterwards writes are taken again.
  db::Session after(engine_);
  after.exec("UPDATE project SET notes = 'y'");
  after.commit();
}

}  // namespace
}  // namespace corvane::test
