// The backup plan over a real catalogue (small FITS files catalogued by the real scan), real
// folders and the real helper, whose request counts show what the plan asked of the drives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/fileops/file_output.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_plan;
using test::BackupTest;
namespace fs = std::filesystem;

namespace {

// Builds backup plans from scanned FITS files and checks their entries, problems, space needs and
// the requests they cost. SetUp lays out a small tree, each test scans it and often alters files,
// rows or the destination, and plan() then runs build_plan while the real helper is alive. The
// requests of that one plan are kept in a shared map, which the next plan() call replaces, so
// asked() has to be read before planning again. Objects and evidence from earlier backups are put
// in place by hand from the entries of a previous plan.
class Plans : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    fs::copy_file(tree() / "n1/a.fits", tree() / "n1/b.fits");  // the same content twice
    capture("n1/frame_1.fits", "Light Frame", 2);
    test::write_file(tree() / "n1/frame_1_thn.jpg", "thumbnail");
    // Starts with frame_1 like the companion above, but belongs to no frame. Matching by bare
    // prefix would bring it in as a fifth entry.
    test::write_file(tree() / "n1/frame_10.jpg", "not a companion");
  }
  void TearDown() override {
    // The helper would otherwise live until the fixture object is destroyed, which is after the
    // base class has torn down its folders and profile.
    helper_.reset();
    BackupTest::TearDown();
  }
  // The plan through the test's real helper, with the requests this plan sent.
  Plan plan(const PlanOptions& options = {}, std::optional<backup_jobs::Job> given = std::nullopt) {
    // Made at the first plan and kept for the whole test. build_plan is not handed the helper;
    // having it alive is enough for the plan to use it.
    if (!helper_) helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    const std::map<std::string, int64_t> before = helper_->session().requests();
    // Each plan finds its folders afresh, as a new preview would.
    backup_repository::clear_resolved();
    Plan out = build_plan(given ? *given : job(), options);
    requests = helper_->session().requests();
    // The session counts from its start, so the earlier totals are taken off: 2 hash requests
    // before and 5 after leave 3 for this plan.
    for (const auto& [operation, count] : before) requests[operation] -= count;
    return out;
  }
  // An operation that was never requested has no key in the map and counts as 0.
  int64_t asked(const std::string& operation) const {
    const auto it = requests.find(operation);
    return it == requests.end() ? 0 : it->second;
  }
  // Returns a reference into the given plan, so the plan must outlive it; with a temporary plan it
  // holds only to the end of that expression. Only the file name is compared, and the first match
  // wins.
  const Entry& entry(const Plan& plan, const std::string& name) {
    for (const Entry& e : plan.entries) {
      if (fs::path(e.source).filename() == name) return e;
    }
    throw std::runtime_error("no entry " + name);
  }
  void save(const backup_jobs::Job& given) {
    db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, given); });
  }
  // Stores the object of `source` at the destination (or `bytes` under its digest's name).
  fs::path store_object(const Entry& e, const std::optional<std::string>& bytes = std::nullopt) {
    const fs::path object = destination() / backup_repository::object_path(e.digest);
    fs::create_directories(object.parent_path());
    if (bytes) {
      // The file keeps the name of the expected digest while its content does not hash to it,
      // which is how a damaged object is imitated.
      test::write_file(object, *bytes);
    } else {
      // copy_file refuses an existing target, so this can be used once per digest; a.fits and
      // b.fits share one.
      fs::copy_file(e.source, object);
    }
    return object;
  }
  // Writes the record an earlier verified copy would have left. The sizes and times must be those
  // the files have now, or the plan would not trust the object. The entry needs a frame id, so
  // companions cannot be passed.
  void record_evidence(const Entry& e, const fs::path& object) {
    const auto status = backup_io::stat(object);
    db::session_scope([&](db::Session& db) {
      db::BackupEvidence row;
      row.frame_id = *e.frame_id;
      row.job_id = job().id;
      row.source = e.source;
      // Links in the folder part are resolved, but the object's own name is kept as it stands.
      row.target = (fs::canonical(object.parent_path()) / object.filename()).string();
      row.digest = e.digest;
      row.size_bytes = e.size;
      row.source_mtime_ns = e.mtime_ns;
      row.target_mtime_ns = status.mtime_ns;
      row.volume_id = "fsuuid-x";
      row.verified_at = "2024-03-01T21:00:00+00:00";
      db::insert(db, row);
    });
  }
  std::map<std::string, int64_t> requests;

 private:
  std::unique_ptr<backup_io::Bounded> helper_;
};

}  // namespace

TEST_F(Plans, ACataloguedTreeBecomesEntriesWithCompanionsAndOneDecisionPerDigest) {
  scan();
  backup_jobs::Job with_catalogue = job();
  with_catalogue.include_catalogue = true;
  std::vector<std::tuple<int64_t, int64_t, std::string>> heard;
  PlanOptions options;
  options.progress = [&](int64_t done, int64_t total, const std::string& name) { heard.emplace_back(done, total, name); };
  std::optional<backup_activity::Activity> last;
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  const Plan p = plan(options, with_catalogue);

  ASSERT_TRUE(p.errors.empty()) << p.errors.front();
  ASSERT_EQ(p.entries.size(), 4U);
  const Entry& a = entry(p, "a.fits");
  const Entry& b = entry(p, "b.fits");
  const Entry& frame = entry(p, "frame_1.fits");
  const Entry& thumbnail = entry(p, "frame_1_thn.jpg");
  EXPECT_EQ(a.digest, b.digest);
  // copy_verified works out the digest on its own path, so the plan's value is not merely compared
  // with itself.
  EXPECT_EQ(a.digest, file_output::copy_verified(tree() / "n1/a.fits", root() / "check.fits"));
  EXPECT_EQ(a.kind, "light");
  EXPECT_TRUE(a.frame_id);
  EXPECT_FALSE(a.present);
  EXPECT_FALSE(a.independent);  // the same file system as the destination
  EXPECT_EQ(a.source, (fs::canonical(tree()) / "n1" / "a.fits").string());
  EXPECT_EQ(thumbnail.kind, "companion");
  EXPECT_FALSE(thumbnail.frame_id);
  // A companion goes beside its frame: everything up to the last slash is kept, so
  // "V/n1/frame_1.fits" leads to "V/n1/frame_1_thn.jpg".
  EXPECT_EQ(thumbnail.relative, frame.relative.substr(0, frame.relative.rfind('/') + 1) + "frame_1_thn.jpg");
  EXPECT_TRUE(frame.relative.ends_with("/n1/frame_1.fits")) << frame.relative;
  EXPECT_EQ(frame.size, static_cast<int64_t>(fs::file_size(tree() / "n1/frame_1.fits")));

  ASSERT_GT(p.database_bytes, 0);
  // b.fits has the digest of a.fits and needs no second object, so its size is missing here.
  // Including the catalogue adds twice the database size, and the fixed 1048576 comes on top.
  EXPECT_EQ(p.new_bytes(), a.size + frame.size + thumbnail.size + 2 * p.database_bytes + 1048576);
  ASSERT_TRUE(p.free_bytes);
  EXPECT_TRUE(p.can_execute());
  EXPECT_EQ(p.destination_id, backup_devices::probe(destination().string()).identity);

  // Objects lie in folders named after the first two characters of their digest, and each such
  // folder is listed once. The number is worked out because different digests may share a folder.
  std::set<std::string> folders;
  for (const Entry& e : p.entries) folders.insert(e.digest.substr(0, 2));
  EXPECT_EQ(asked("scan_files"), static_cast<int64_t>(folders.size()));
  EXPECT_EQ(asked("hash_files"), 1);  // every source once, read ahead together; no object exists yet
  EXPECT_EQ(asked("hash"), 0);
  EXPECT_EQ(asked("stat"), 0);  // the sources read are measured again by folder, not one by one
  EXPECT_EQ(asked("volume"), 2);     // the destination and the one source folder
  EXPECT_EQ(asked("disk_usage"), 1);

  // Four entries give five calls; the last reports 4 of 4 with an empty name.
  ASSERT_EQ(heard.size(), 5U);
  EXPECT_EQ(heard.back(), std::make_tuple(int64_t{4}, int64_t{4}, std::string()));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, "complete");
  // Progress counts the bytes of all four sources, b.fits included, although it adds nothing to
  // copy.
  EXPECT_EQ(last->task("source")->done, a.size + b.size + frame.size + thumbnail.size);
  EXPECT_EQ(last->task("inventory")->total, 4);
}

TEST_F(Plans, AnExistingObjectIsTrustedFromEvidenceReadWhenAskedAndRefusedWhenDamaged) {
  // This form of the scan leaves content checksums in the catalogue, which the reuse option below
  // takes instead of reading the frames.
  scan(true);
  save(job());
  // Planned while the destination is still empty; its entries supply the digests and times for the
  // objects stored next.
  const Plan cold = plan();
  const Entry& a = entry(cold, "a.fits");
  // a.fits gets an object with evidence, frame_1.fits only an object. The warm plan can trust the
  // first but has to read the second.
  record_evidence(a, store_object(a));
  const Entry& frame = entry(cold, "frame_1.fits");
  store_object(frame);

  PlanOptions reuse;
  reuse.reuse_catalogue_hashes = true;
  const Plan warm = plan(reuse);
  ASSERT_TRUE(warm.errors.empty());
  EXPECT_TRUE(entry(warm, "a.fits").present);
  EXPECT_TRUE(entry(warm, "a.fits").trusted_mtime_ns);
  // The decision is made per digest, so b.fits shares it although the evidence names only a.fits.
  EXPECT_EQ(entry(warm, "b.fits").trusted_mtime_ns, entry(warm, "a.fits").trusted_mtime_ns);
  EXPECT_TRUE(entry(warm, "frame_1.fits").present);  // read once, equal, not trusted
  EXPECT_FALSE(entry(warm, "frame_1.fits").trusted_mtime_ns);
  // Only the companion (no catalogue checksum) and the untrusted object are read.
  EXPECT_EQ(asked("hash"), 2);
  // Only the thumbnail has no object yet. This job leaves the catalogue out, so no database size
  // is added.
  EXPECT_EQ(warm.new_bytes(), entry(warm, "frame_1_thn.jpg").size + 1048576);

  PlanOptions verify = reuse;
  verify.verify_existing = true;
  const Plan checked = plan(verify);
  EXPECT_TRUE(entry(checked, "a.fits").present);
  EXPECT_FALSE(entry(checked, "a.fits").trusted_mtime_ns);
  // The companion and the object of frame_1.fits as before, and now the object of a.fits too,
  // whose evidence no longer spares the read.
  EXPECT_EQ(asked("hash"), 3);

  const Entry& thumbnail = entry(cold, "frame_1_thn.jpg");
  store_object(thumbnail, "damaged bytes");
  const Plan damaged = plan(reuse);
  EXPECT_EQ(damaged.errors, std::vector<std::string>{thumbnail.source + ": " + OBJECT_DAMAGED});
  EXPECT_FALSE(damaged.can_execute());
}

TEST_F(Plans, CatalogueChecksumsSpareReadingUnchangedFrames) {
  scan(true);
  PlanOptions reuse;
  reuse.reuse_catalogue_hashes = true;
  const Plan p = plan(reuse);
  EXPECT_EQ(p.entries.size(), 4U);
  EXPECT_EQ(asked("hash"), 1);  // the companion only
  // The second plan runs without the option and reads the file, so this compares the catalogue's
  // checksum with a fresh one.
  EXPECT_EQ(entry(p, "a.fits").digest, entry(plan(), "a.fits").digest);
}

TEST_F(Plans, TheSelectionNamesItsProblems) {
  scan();
  const int64_t m31 = project("M 31", {"n1/a.fits"});
  struct Case {
    std::optional<std::vector<int64_t>> projects;
    std::vector<std::string> errors;
    size_t entries;
  };
  // An empty selection is refused and does not mean the whole catalogue. A missing project (999)
  // is reported beside the frames still found, which stay in the plan but cannot run. M 31 gives
  // one entry although b.fits has the same content, since frames are selected and not contents.
  const std::vector<Case> cases = {
      {std::vector<int64_t>{}, {NO_PROJECT}, 0},
      {std::vector<int64_t>{m31}, {}, 1},
      {std::vector<int64_t>{m31, 999}, {PROJECT_GONE}, 1},
      {std::vector<int64_t>{999}, {NO_RAW_FRAMES, PROJECT_GONE}, 0},
  };
  for (const Case& c : cases) {
    const Plan p = plan({}, job(c.projects));
    EXPECT_EQ(p.errors, c.errors);
    EXPECT_EQ(p.entries.size(), c.entries);
    EXPECT_EQ(p.can_execute(), c.errors.empty());
  }
  EXPECT_EQ(entry(plan({}, job(std::vector<int64_t>{m31})), "a.fits").project, "M 31");
}

TEST_F(Plans, UnreadableSourcesAreSkippedOnlyWhenAskedAndAChangeWhileHashingNever) {
  scan();
  // Removed after the scan, so the catalogue still lists it.
  fs::remove(tree() / "n1/b.fits");
  const std::string missing = (fs::canonical(tree()) / "n1" / "b.fits").string();
  const Plan strict = plan();
  ASSERT_EQ(strict.errors.size(), 1U);
  EXPECT_TRUE(strict.errors[0].starts_with(missing + ": [Errno 2]")) << strict.errors[0];

  PlanOptions lenient;
  lenient.skip_unavailable = true;
  Plan skipping = plan(lenient);
  EXPECT_TRUE(skipping.errors.empty());
  ASSERT_EQ(skipping.skipped.size(), 1U);
  EXPECT_TRUE(skipping.skipped[0].starts_with(missing + ": ")) << skipping.skipped[0];
  // Skipping moves the problem out of the errors, but the plan waits until the skipped sources are
  // accepted.
  EXPECT_FALSE(skipping.can_execute());
  skipping.accept_skipped = true;
  EXPECT_TRUE(skipping.can_execute());

  // A stored path the volumes' join rule refuses is never opened either.
  const int64_t a = frame_id("n1/a.fits");
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE frame SET relative_path = '../../../etc/passwd' WHERE id = ?", db::Params{a});
  });
  const Plan refused = plan(lenient);
  // Two by now: b.fits is still missing and a.fits has a path that is refused.
  ASSERT_EQ(refused.skipped.size(), 2U);
  EXPECT_EQ(std::count_if(refused.skipped.begin(), refused.skipped.end(),
                          [](const std::string& t) { return t.ends_with(std::string("../../../etc/passwd: ") + NO_PATH); }),
            1);

  // A volume without a known folder: its frames are never opened.
  db::session_scope([](db::Session& db) { db.exec("UPDATE storage_location SET last_known_mount = NULL"); });
  const Plan unplugged = plan(lenient);
  EXPECT_TRUE(unplugged.entries.empty());
  // Three frames and not four files: the thumbnail is found only through its frame's folder, so it
  // is neither planned nor reported.
  EXPECT_EQ(unplugged.skipped.size(), 3U);
  for (const std::string& text : unplugged.skipped) EXPECT_TRUE(text.ends_with(std::string(": ") + NO_PATH)) << text;
  EXPECT_EQ(asked("hash"), 0);
  EXPECT_EQ(asked("stat"), 0);
}

TEST_F(Plans, SourcesReadAheadTellTheProblemsTheirOwnReadsWouldInPlanOrder) {
  scan();
  // Two unreadable sources among readable ones: pipes are measured but never read.
  for (const char* name : {"n1/a.fits", "n1/frame_1.fits"}) {
    fs::remove(tree() / name);
    // A pipe can be measured like a file, but reading one could wait forever for a writer, so it
    // stands in for a source that exists and cannot be read.
    ASSERT_EQ(::mkfifo((tree() / name).c_str(), 0600), 0);
  }
  const Plan strict = plan();
  // One request covers all sources, including those that turn out to be unreadable.
  EXPECT_EQ(asked("hash_files"), 1);
  const fs::path folder = fs::canonical(tree()) / "n1";
  std::vector<std::string> expected;
  for (const char* name : {"a.fits", "frame_1.fits"}) {
    // The helper's own answer for that one file.
    expected.push_back((folder / name).string() + ": " + refusal([&] { digest_file(folder / name); }));
  }
  // Guards the comparison below: had digest_file accepted the pipe, the expected text would end in
  // "<no error>".
  EXPECT_TRUE(expected[0].find("[Errno 22]") != std::string::npos) << expected[0];
  EXPECT_EQ(strict.errors, expected);
  ASSERT_EQ(strict.entries.size(), 2U);
  for (const Entry& e : strict.entries) {
    EXPECT_EQ(e.digest, sha256_hex(test::read_file(e.source))) << e.source;
    EXPECT_EQ(e.size, static_cast<int64_t>(fs::file_size(e.source)));
  }

  // The same problems in the same order now count as skipped, and the readable entries do not
  // change.
  PlanOptions lenient;
  lenient.skip_unavailable = true;
  const Plan skipping = plan(lenient);
  EXPECT_TRUE(skipping.errors.empty());
  EXPECT_EQ(skipping.skipped, expected);
  EXPECT_EQ(skipping.entries, strict.entries);
}

TEST_F(Plans, AFileChangedWhileHashedIsAProblemEvenWhenSkipping) {
  scan();
  PlanOptions options;
  options.skip_unavailable = true;
  // The callback runs inside build_plan, which lets the test alter the file while the plan is at
  // work on it. The temporary stream closes at the end of its statement, so the added bytes are
  // written at once.
  options.progress = [&](int64_t, int64_t, const std::string& name) {
    if (name.ends_with("frame_1.fits")) {
      std::ofstream(tree() / "n1/frame_1.fits", std::ios::app) << "more";
    }
  };
  const Plan p = plan(options);
  // skip_unavailable covers sources that cannot be read, not those that change, so this stays an
  // error and nothing is skipped.
  EXPECT_EQ(p.errors, std::vector<std::string>{(fs::canonical(tree()) / "n1/frame_1.fits").string() + ": " + SOURCE_CHANGED});
  EXPECT_TRUE(p.skipped.empty());
}

TEST_F(Plans, TheDestinationIsCheckedBeforeAnythingElse) {
  scan();
  save(job());
  // Binds the job to an identity that the real destination does not have, as if another disk were
  // mounted at its path.
  db::session_scope([&](db::Session& db) {
    backup_devices::bind(db, job().id, destination().string(),
                         backup_devices::DestinationInfo{"fsuuid-another-disk", "filesystem", 0, 0, true});
  });
  std::optional<backup_activity::Activity> last;
  PlanOptions options;
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  const Plan changed = plan(options);
  EXPECT_EQ(changed.errors, std::vector<std::string>{DESTINATION_CHANGED});
  // The plan ends at this check: no entries, no free space measured and no database size.
  EXPECT_TRUE(changed.entries.empty());
  EXPECT_FALSE(changed.free_bytes);
  EXPECT_EQ(changed.database_bytes, 0);
  EXPECT_EQ(last->state, "failed");

  backup_jobs::Job inside_scan = job();
  // A different id keeps the binding made above out of the following cases.
  inside_scan.id = std::string(32, '9');
  inside_scan.root = (tree() / "n1" / "backups").string();
  EXPECT_EQ(plan({}, inside_scan).errors, std::vector<std::string>{std::string(file_output::INSIDE_SCANNED)});
  backup_jobs::Job inside_profile = inside_scan;
  inside_profile.root = (data_dir() / "backups").string();
  EXPECT_EQ(plan({}, inside_profile).errors, std::vector<std::string>{INSIDE_PROFILE});
  // The profile folder itself is refused, not only folders below it.
  inside_profile.root = data_dir().string();
  EXPECT_EQ(plan({}, inside_profile).errors, std::vector<std::string>{INSIDE_PROFILE});

  test::write_file(root() / "a-file", "x");
  backup_jobs::Job on_a_file = inside_scan;
  on_a_file.root = (root() / "a-file" / "backups").string();
  // A file in the middle of the path makes build_plan throw; this does not come back as an entry
  // in the errors.
  EXPECT_NE(refusal([&] { plan({}, on_a_file); }), "<no error>");

  auto stop = std::make_shared<task_adapters::StopEvent>();
  // Set before planning starts, so the stop is already there at the first look. The root is a new
  // folder, which leaves no destination problem to be reported first.
  stop->set();
  PlanOptions stopped;
  stopped.stop = stop;
  backup_jobs::Job fresh = inside_scan;
  fresh.root = (root() / "second").string();
  EXPECT_EQ(refusal([&] { plan(stopped, fresh); }), STOPPED_TEXT);
}

// A destination that refuses new files (an immutable or read-only folder) is named in the
// preview, which then cannot start; found by making and removing one file where the run would
// write first. Here the file system refuses through its seam, in this process, as `chattr +i`
// refuses root: the plan runs without a helper so the seam sees the probe.
TEST_F(Plans, ADestinationThatRefusesNewFilesIsAProblemOfThePreview) {
  scan();
  save(job());
  std::vector<fs::path> refused_at;
  // Returning 0 lets a call through, any other value is the error it fails with. Only the creation
  // of names ending in .part is refused, so the rest of the plan works as usual.
  platform::files::install_seam({[&](platform::files::Call call, const fs::path& path) {
    if (call != platform::files::Call::create || !path.filename().string().ends_with(".part")) return 0;
    refused_at.push_back(path);
    return EPERM;
  }});
  // plan() does this itself, but build_plan is called directly here.
  backup_repository::clear_resolved();
  const Plan refused = build_plan(job());
  // Has to come before the next plan, which must be able to write, and before refused_at goes out
  // of scope, since the lambda holds a reference to it.
  platform::files::clear_seam();
  ASSERT_EQ(refused_at.size(), 1u);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0],
            std::string(UNWRITABLE) + "[Errno 1] Operation not permitted: '" + refused_at[0].string() + "'");
  EXPECT_FALSE(refused.can_execute());
  EXPECT_EQ(refused.entries.size(), 4u);  // reviewed in full all the same

  // A writable destination passes, and the probe leaves nothing behind.
  const Plan fine = plan();
  EXPECT_TRUE(fine.errors.empty());
  EXPECT_TRUE(fine.can_execute());
  // The preview need not have created the destination, so this climbs to the nearest folder that
  // exists, searches everything below it and stops there.
  for (fs::path at = destination(); !at.empty(); at = at.parent_path()) {
    if (!fs::exists(at)) continue;
    for (const auto& item : fs::recursive_directory_iterator(at)) {
      EXPECT_FALSE(item.path().filename().string().ends_with(".part")) << item.path();
    }
    break;
  }
}

TEST_F(Plans, WhetherAPlanCanRunDependsOnRoomProblemsAndSkippedSources) {
  Plan p;
  p.job = job();
  // Three entries for two digests: the first two share an object and the third is already present.
  // Only 100 bytes are to be copied, and a database of 10 adds 20.
  Entry one{"/s/a", "V/a", std::string(64, 'a'), 100, 1, 1, "", "light", false, false, std::nullopt};
  Entry same = one;
  same.source = "/s/b";
  Entry stored = one;
  stored.digest = std::string(64, 'b');
  stored.present = true;
  p.entries = {one, same, stored};
  p.database_bytes = 10;
  EXPECT_EQ(p.new_bytes(), 100 + 20 + 1048576);
  // Exactly enough room will do and one byte less will not. Unknown free space does not hold the
  // plan back.
  for (const auto& [free, runs] : std::vector<std::pair<std::optional<int64_t>, bool>>{
           {p.new_bytes(), true}, {p.new_bytes() - 1, false}, {std::nullopt, true}}) {
    p.free_bytes = free;
    EXPECT_EQ(p.can_execute(), runs);
  }
  Plan empty;
  empty.job = job();
  // With no entries there is nothing to back up, unless the job includes the catalogue, which is
  // enough by itself.
  EXPECT_FALSE(empty.can_execute());
  empty.job.include_catalogue = true;
  EXPECT_TRUE(empty.can_execute());
  empty.errors = {"x"};
  EXPECT_FALSE(empty.can_execute());
}

TEST_F(Plans, ProjectLightsPullInTheirMatchedCalibrationFromNoProject) {
  for (int i = 0; i < 3; ++i) {
    capture("darks/dark_" + std::to_string(i) + ".fits", "Dark Frame", 10 + i, "");
    capture("n1/flat_" + std::to_string(i) + ".fits", "Flat Frame", 20 + i, "Ha", 2.0);
  }
  scan();
  const int64_t m31 = project("M 31", {"n1/a.fits", "n1/b.fits"});
  const std::vector<int64_t> lights{frame_id("n1/a.fits"), frame_id("n1/b.fits")};
  const auto found = db::session_scope([&](db::Session& db) { return selected_sets::selected_sets(db, lights); });
  std::set<int64_t> expected;
  for (const auto& set : found) {
    // Sets marked as not needed are left out, because the plan is not expected to contain their
    // frames.
    if (set.status != "not needed") expected.insert(set.frame_ids.begin(), set.frame_ids.end());
  }
  // Pins the number, so the comparison further down cannot pass with two empty sets.
  ASSERT_EQ(expected.size(), 6U);  // three darks and three flats
  const Plan p = plan({}, job(std::vector<int64_t>{m31}));
  ASSERT_TRUE(p.errors.empty()) << p.errors.front();
  std::set<int64_t> calibration;
  for (const Entry& e : p.entries) {
    if (e.kind == "light") continue;
    calibration.insert(*e.frame_id);
    // Calibration is brought in by the matching and belongs to no project, even though the lights
    // that need it do.
    EXPECT_EQ(e.project, "");
  }
  EXPECT_EQ(calibration, expected);
  // Two lights and six calibration frames. frame_1.fits is not in the project, so neither it nor
  // its thumbnail appears.
  EXPECT_EQ(p.entries.size(), 8U);
}
