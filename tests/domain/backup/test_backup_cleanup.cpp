// The purge of trashed versions over real versions: the storage split and what a selection
// frees, what the review refuses, the purge reviewing again under its locks, a purge stopped or
// cut at any point and finished by the next one, and the repairs that keep a destination purgeable.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "db/named_locks.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "domain/backup/maintenance_fixture.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "support/process.hpp"

using namespace corvane;
using namespace corvane::backup_cleanup;
using test::MaintenanceTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Builds versions on a real destination through the maintenance fixture, trashes some, and drives
// the review and the purge over them. The plan that review() returns is what execute() takes, so a
// test that alters the disk or the catalogue between the two calls checks how a purge treats an
// old plan. Results are read back in several places that must agree: the plan's figures, the
// ledger in the trash folder, the catalogue row, the journal and the files on disk. Failures come
// from fault points, a helper made to fail or a killed process, and a fresh review then has to
// accept what they left.
class Cleanup : public MaintenanceTest {
 protected:
  // Clears the resolved repository state before planning, because the tests change files and rows
  // directly and a review must not lean on what an earlier call in this process had resolved.
  Plan review() {
    repo::clear_resolved();
    return plan(destination());
  }
  // Bytes of the regular files below `folder`.
  static int64_t bytes_below(const fs::path& folder) {
    int64_t out = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      // The iterator yields directories too, and the standard leaves their file_size open, so only
      // files are added.
      if (item.is_regular_file()) out += static_cast<int64_t>(item.file_size());
    }
    return out;
  }
  // `object` is the path an inventory entry records, relative to the destination and not to the
  // repository folder.
  int64_t object_size(const std::string& object) const {
    return static_cast<int64_t>(fs::file_size(destination() / object));
  }
  // A set, so that an object named by several entries counts once and the names come out sorted,
  // which set_intersection requires of its inputs.
  std::set<std::string> objects_of(const Json& inventory) const {
    std::set<std::string> out;
    for (const Json& entry : inventory["entries"]) out.insert(entry["object"].get<std::string>());
    return out;
  }
  // Two projects that share one content: x and y in the first, a copy of y and z in the second.
  std::pair<backup_jobs::Job, backup_jobs::Job> two_projects() {
    capture("p/x.fits", "Light Frame", 11);
    capture("p/y.fits", "Light Frame", 12);
    capture("q/z.fits", "Light Frame", 13);
    fs::create_directories(tree() / "q");
    // A byte copy and not another capture: equal content is what makes both jobs refer to one
    // object. It has to be there before scan(), or project Q would have no such file to pick up.
    fs::copy_file(tree() / "p/y.fits", tree() / "q/y.fits");
    scan();
    backup_jobs::Job second = job(std::vector<int64_t>{project("Q", {"q/y.fits", "q/z.fits"})});
    // Only the id and the name are replaced. The root stays as job() sets it, so the two jobs
    // write into the same destination and can share objects there.
    second.id = "fedcba9876543210fedcba9876543210";
    second.name = "Second copy";
    return {job(std::vector<int64_t>{project("P", {"p/x.fits", "p/y.fits"})}), second};
  }
  // Gives a pointer into plan.versions, valid only while that plan lives unchanged. nullptr means
  // the review does not show the version, as happens once its ledger says "purged".
  const Version* find(const Plan& plan, const std::string& id) const {
    for (const Version& version : plan.versions) {
      if (version.id == id) return &version;
    }
    return nullptr;
  }
};

TEST_F(Cleanup, TheReviewMeasuresTheDestinationAndASelectionFreesWhatOnlyItUses) {
  const auto [first, second] = two_projects();
  const std::string active = version(0, first);
  const std::string b = version(0, second);
  const std::string c = version(0, second);  // the same objects as b
  const Json a_inventory = inventory(active);
  const Json b_inventory = inventory(b);
  const std::set<std::string> a_objects = objects_of(a_inventory);
  const std::set<std::string> b_objects = objects_of(b_inventory);
  std::vector<std::string> shared;
  // The first job stores {x, y} and the second {y, z}, so exactly y must be left over; the figures
  // below rest on that.
  std::set_intersection(a_objects.begin(), a_objects.end(), b_objects.begin(), b_objects.end(), std::back_inserter(shared));
  ASSERT_EQ(shared.size(), 1u);
  std::string z;
  for (const std::string& object : b_objects) {
    if (object != shared.front()) z = object;
  }
  // Sizes are read from the disk now, while each object still exists; z is deleted further down,
  // but its size is still needed for the sums.
  const int64_t own_a = bytes_below(folder_of(active));
  const int64_t y = object_size(shared.front());
  const int64_t z_size = object_size(z);
  int64_t x = 0;
  for (const std::string& object : a_objects) x += object == shared.front() ? 0 : object_size(object);
  // trash() returns the operation id. The trash folder and its ledger are found by that id, the
  // catalogue row by the version id.
  const std::string b_operation = trash(b);
  // Seven bytes under the objects folder that no inventory names. They do not make the review
  // refuse; they turn up as the 7 in other_bytes.
  test::write_file(repository() / repo::OBJECTS / "00" / "stray", "1234567");

  // One trashed version: the split.
  const int64_t own_b = bytes_below(trashed(b_operation) / backup_trash::RUN);
  {
    const Plan split = review();
    const int64_t ledger_b = static_cast<int64_t>(fs::file_size(trashed(b_operation) / backup_trash::LEDGER));
    // y and z are counted here and again in shared_bytes, so shared is a part of active and the
    // four figures must not be added up to get the size of the destination.
    EXPECT_EQ(split.active_bytes, own_a + bytes_below(folder_of(c)) + x + y + z_size);  // c still holds y and z
    EXPECT_EQ(split.shared_bytes, y + z_size);
    EXPECT_EQ(split.trash_bytes, own_b);
    // The ledger is neither active nor freed by a purge, so it is counted with the stray file.
    EXPECT_EQ(split.other_bytes, ledger_b + 7);
    ASSERT_EQ(split.versions.size(), 1u);
    EXPECT_EQ(split.versions[0].id, b);
    EXPECT_EQ(split.versions[0].operation, b_operation);
    EXPECT_EQ(split.versions[0].state, "deleted");
    EXPECT_EQ(split.versions[0].files, 2);
    EXPECT_EQ(split.versions[0].logical_size, y + z_size);
    // b refers to y and z, but the first version holds y and c holds z, so purging b would free
    // only the files of its own folder.
    EXPECT_EQ(split.reclaimable({b}), own_b);
    EXPECT_EQ(split.root, fs::canonical(destination()));
    EXPECT_GT(split.total, 0);
  }

  // Two trashed versions sharing z: one alone leaves it, both delete it once; y, shared with the
  // active version, is never a candidate.
  const std::string c_operation = trash(c);
  // With c in the trash as well, z has no active user left: it moves from the active and shared
  // figures into trash_bytes, where it is counted once although two versions name it.
  const Plan both = review();
  const int64_t own_c = bytes_below(trashed(c_operation) / backup_trash::RUN);
  EXPECT_EQ(both.active_bytes, own_a + x + y);
  EXPECT_EQ(both.shared_bytes, y);
  EXPECT_EQ(both.trash_bytes, own_b + own_c + z_size);
  EXPECT_EQ(both.reclaimable({b}), own_b);
  // c is given before b to show that the order of the ids does not matter. z is added only because
  // all its users are selected.
  EXPECT_EQ(both.reclaimable({c, b}), own_b + own_c + z_size);
  for (const File& file : both.files) EXPECT_NE(file.relative, shared.front());
  // A repeated id, an active version and an unknown id. The size query and the purge must both
  // refuse them, so that no caller gets a figure for a selection that cannot be purged.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{b, b}, std::vector<std::string>{active}, std::vector<std::string>{"nothing"}}) {
    EXPECT_EQ(refusal([&] { both.selected_files(wrong); }), SELECTION);
    EXPECT_EQ(refusal([&] { execute(both, wrong); }), SELECTION);
  }
  // An empty selection is refused too; it does not pass as a purge that frees nothing.
  EXPECT_EQ(refusal([&] { execute(both, {}); }), SELECTION);

  // The return value is the number of bytes freed, the same figure that reclaimable({b}) promised.
  // z has to survive because c, still in the trash, could be restored and would need it.
  EXPECT_EQ(execute(both, {b}), own_b);
  EXPECT_TRUE(fs::exists(destination() / z));
  EXPECT_EQ(ledger(b_operation)["state"], "purged");
  EXPECT_TRUE(ledger(b_operation).contains("purge_finished_at"));
  // The purge empties the run folder but leaves the directory, and the ledger stays beside it as
  // the record that the version was purged.
  EXPECT_TRUE(fs::is_directory(trashed(b_operation) / backup_trash::RUN));
  EXPECT_EQ(row(b).status, "purged");
  EXPECT_EQ(state(destination(), b), "purged");
  // c lies in the trash with a ledger, but no purge has begun on it, so there is no purge state to
  // report.
  EXPECT_EQ(state(destination(), c), std::nullopt);
  // Needs a new review, since `both` still lists b. Now c is the last user of z, so its purge
  // frees z as well as its own files.
  EXPECT_EQ(execute(review(), {c}), own_c + z_size);
  EXPECT_FALSE(fs::exists(destination() / z));
  EXPECT_TRUE(fs::exists(destination() / shared.front()));
  EXPECT_EQ(row(c).status, "purged");

  // Nothing left in the trash: no version, no candidate, the split, and no selection.
  const Plan none = review();
  // The ledgers of b and c are still in the trash at this point; a ledger in state "purged" must
  // not be listed as a version to purge.
  EXPECT_TRUE(none.versions.empty());
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.active_bytes, own_a + x + y);
  EXPECT_EQ(none.trash_bytes, 0);
  EXPECT_EQ(refusal([&] { execute(none, {b}); }), SELECTION);
  fs::remove(repository() / repo::OBJECTS / "00" / "stray");
  expect_whole();
}

TEST_F(Cleanup, AFolderWithoutRepositoryIsEmptyUntilTheCatalogueRecordsAVersionThere) {
  const Plan empty = review();
  EXPECT_TRUE(empty.versions.empty());
  EXPECT_TRUE(empty.files.empty());
  EXPECT_EQ(empty.active_bytes + empty.trash_bytes + empty.shared_bytes + empty.other_bytes, 0);
  // The id is well formed, so it is refused for not being in the plan and not for its shape.
  EXPECT_EQ(refusal([&] { execute(empty, {"0123456789abcdef0123456789abcdef"}); }), SELECTION);
  version();
  // Only the disk loses the version; its catalogue row stays. An absent repository then no longer
  // means an unused folder, and reporting zero bytes would hide the loss.
  fs::remove_all(repository());
  EXPECT_EQ(refusal([&] { review(); }), UNSAFE);
}

// Each case breaks one thing in a destination that is otherwise in order, with one active and one
// trashed version, and names the refusal it must cause.
TEST_F(Cleanup, TheReviewRefusesWhatItCannotVouchFor) {
  const std::string active = version();
  const std::string gone = version(7);
  const std::string operation = trash(gone);
  const fs::path folder = folder_of(active);
  const fs::path inventory_file = folder / repo::INVENTORY;
  // The original text is kept so that undo can put the file back byte for byte; rewrite() formats
  // the JSON again and could leave a file that differs.
  const std::string inventory_text = test::read_file(inventory_file);
  const fs::path ledger_file = trashed(operation) / backup_trash::LEDGER;
  const std::string ledger_text = test::read_file(ledger_file);
  const std::string object = inventory(active)["entries"][0]["object"].get<std::string>();
  const std::string object_bytes = test::read_file(destination() / object);
  const auto rewrite = [](const fs::path& file, const std::function<void(Json&)>& change) {
    Json value = parse_json(test::read_file(file));
    change(value);
    test::write_file(file, json_pretty(value));
  };
  const auto restore_ledger = [&] { test::write_file(ledger_file, ledger_text); };
  // `undo` must restore everything `arrange` changed, because the cases share one destination and
  // run one after another.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string refusal;
  };
  // The lambdas hold the locals above by reference, so the table can be used only inside this
  // test. The case with another size appends one byte, which the review can notice without reading
  // the content.
  const std::vector<Case> cases = {
      {"a running inventory", [&] { rewrite(inventory_file, [](Json& v) { v["status"] = "running"; }); },
       [&] { test::write_file(inventory_file, inventory_text); }, RUNNING},
      {"a scratch file in a version folder",
       [&] { test::write_file(folder / ".inventory.json.0123456789abcdef0123456789abcdef.part", "{"); },
       [&] { fs::remove(folder / ".inventory.json.0123456789abcdef0123456789abcdef.part"); }, UNSAFE},
      {"a copy's scratch file in a version folder", [&] { test::write_file(folder / ".0123456789ab.part", "x"); },
       [&] { fs::remove(folder / ".0123456789ab.part"); }, UNSAFE},
      {"a ledger's scratch file in a trash folder",
       [&] { test::write_file(trashed(operation) / ".deletion.json.0123456789abcdef0123456789abcdef.part", "{"); },
       [&] { fs::remove(trashed(operation) / ".deletion.json.0123456789abcdef0123456789abcdef.part"); }, UNSAFE},
      {"a protected trashed version", [&] { sql("UPDATE backup_run SET protected = 1 WHERE id = ?", db::Params{gone}); },
       [&] { sql("UPDATE backup_run SET protected = 0 WHERE id = ?", db::Params{gone}); }, PROTECTED},
      {"a restoring ledger", [&] { rewrite(ledger_file, [](Json& v) { v["state"] = "restoring"; }); }, restore_ledger, UNSAFE},
      {"a ledger of a version also in runs", [&] { rewrite(ledger_file, [&](Json& v) {
         // The id and the inventory path are changed together, so the ledger agrees with itself
         // and the conflict is with the version folder that exists under the same id.
         v["run_id"] = active;
         v["inventory"] = repo::inventory_path(active);
       }); },
       restore_ledger, UNSAFE},
      {"an object of another size", [&] { test::write_file(destination() / object, object_bytes + "x"); },
       [&] { test::write_file(destination() / object, object_bytes); }, UNSAFE},
      {"a missing object", [&] { fs::remove(destination() / object); },
       [&] { test::write_file(destination() / object, object_bytes); }, UNSAFE},
      {"a file with a second link", [&] { fs::create_hard_link(inventory_file, root() / "second"); },
       [&] { fs::remove(root() / "second"); }, UNSAFE},
      {"a link inside the repository",
       [&] { fs::create_directory_symlink(root(), repository() / repo::OBJECTS / "zz"); },
       [&] { fs::remove(repository() / repo::OBJECTS / "zz"); }, UNSAFE},
      {"a catalogue row of this destination without its version",
       [&] {
         // A copy of a good row with a new id and the inventory path that belongs to it, so the
         // only thing wrong is that no such version lies in the destination.
         db::BackupRun stray = row(active);
         stray.id = std::string(32, 'e');
         stray.inventory = repo::inventory_path(stray.id);
         db::session_scope([&](db::Session& db) { db::insert(db, stray); });
       },
       [&] { sql("DELETE FROM backup_run WHERE id = ?", db::Params{std::string(32, 'e')}); }, UNSAFE},
      {"another identity bound to the destination",
       [&] { sql("UPDATE backup_destination SET identity = 'fsuuid-elsewhere'"); },
       [&] {
         // Probed again instead of remembered: the real identity of the test's folder depends on
         // the machine the test runs on.
         sql("UPDATE backup_destination SET identity = ?", db::Params{backup_devices::probe(destination().string()).identity});
       },
       "backup_destination_changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(refusal([&] { review(); }), c.refusal);
    c.undo();
    // refusal() gives "<no error>" when nothing was thrown. This shows that the undo worked, so a
    // later case cannot pass because of an earlier one's damage.
    EXPECT_EQ(refusal([&] { review(); }), "<no error>");
  }
  // A path that does not exist is refused, while an existing folder without a repository gives an
  // empty plan.
  EXPECT_EQ(refusal([&] { plan(root() / "nowhere"); }), UNSAFE);
  // The link leads to a destination that passes its review, so it is refused for being a link and
  // not for what it holds.
  fs::create_directory_symlink(destination(), root() / "linked");
  EXPECT_EQ(refusal([&] { plan(root() / "linked"); }), UNSAFE);
}

TEST_F(Cleanup, APurgeReviewsAgainUnderItsLocksAndDeletesOnlyWhatWasReviewed) {
  version();
  const std::string gone = version(7);
  const std::string operation = trash(gone);
  Plan reviewed = review();

  // A writer of the destination, or a protection change of a trashed version, refuses at once.
  for (const std::string& key : {db::named_locks::repository_key(destination()), "backup-run-protection:" + gone}) {
    // Held until the end of the loop body, so each key is tried alone: either one is enough to
    // refuse the purge.
    const db::named_locks::Held held = db::named_locks::hold(key);
    EXPECT_EQ(refusal([&] { execute(reviewed, {gone}); }), "Another backup operation is already running.");
  }
  // A version of another destination that finished since the review.
  backup_jobs::Job elsewhere = job();
  elsewhere.id = "fedcba9876543210fedcba9876543210";
  // Another root, so the new version touches nothing in the reviewed destination. The plan is out
  // of date all the same, because the catalogue has changed since the review.
  elsewhere.root = (root() / "other-drive").string();
  fs::create_directories(elsewhere.root);
  version(0, elsewhere);
  EXPECT_EQ(refusal([&] { execute(reviewed, {gone}); }), CHANGED);
  // The refusal came before the purge wrote anything: the ledger was not moved on to "purging" and
  // each reviewed file is still there.
  EXPECT_EQ(ledger(operation)["state"], "deleted");
  for (const File& file : reviewed.files) EXPECT_TRUE(fs::exists(destination() / file.relative)) << file.relative;

  // An object whose bytes no longer match its name is refused by the helper and stays.
  reviewed = review();
  const File* object = nullptr;
  // Without a break the last object found is kept; any object will do. The pointer leads into
  // reviewed.files, so `reviewed` must not be assigned again before the path is taken from it.
  for (const File& file : reviewed.files) {
    if (file.relative.starts_with(".corvane-backup/objects/")) object = &file;
  }
  ASSERT_NE(object, nullptr);
  const fs::path object_path = destination() / object->relative;
  const std::string bytes = test::read_file(object_path);
  const auto modified = fs::last_write_time(object_path);
  std::string changed = bytes;
  // Flips one bit and keeps the length. With the modification time put back as well, only reading
  // the content can show the change.
  changed[changed.size() / 2] ^= 1;
  test::write_file(object_path, changed);
  fs::last_write_time(object_path, modified);
  // The review inside the lambda passes, as the "purging" ledger below proves: the refusal comes
  // from the purge when it reaches the object.
  EXPECT_EQ(refusal([&] { execute(review(), {gone}); }), CHANGED);
  EXPECT_TRUE(fs::exists(object_path));
  EXPECT_EQ(ledger(operation)["state"], "purging");
  EXPECT_EQ(row(gone).status, "purging");
  EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "outcome").back()["state"], "failed");

  // Back to its bytes, the purge is finished by the next one, which journals every deletion.
  test::write_file(object_path, bytes);
  fs::last_write_time(object_path, modified);
  // Set by hand so that the check for an empty verified_at after the purge has something to clear.
  sql("UPDATE backup_run SET verified_at = '2024-01-01T00:00:00+00:00' WHERE id = ?", db::Params{gone});
  const Plan again = review();
  ASSERT_EQ(again.versions.size(), 1u);
  EXPECT_EQ(again.versions[0].state, "purging");
  std::vector<backup_activity::Activity> heard;
  // No stop event is passed. The listener keeps each activity, so the last one can be compared
  // with the bytes freed.
  const int64_t freed = execute(again, {gone}, nullptr, [&](const backup_activity::Activity& a) { heard.push_back(a); });
  EXPECT_EQ(freed, again.reclaimable({gone}));
  EXPECT_EQ(heard.back().state, "complete");
  EXPECT_EQ(heard.back().task("cleanup_verify")->done, freed);
  EXPECT_EQ(row(gone).status, "purged");
  EXPECT_FALSE(row(gone).verified_at);
  const std::vector<Json> lines = journal(JOURNAL_KIND);
  EXPECT_EQ(lines[0]["reversible"], false);
  EXPECT_EQ(lines[0]["selected"], Json::array({gone}));
  EXPECT_EQ(lines[0]["expected_bytes_freed"], freed);
  // The opening line records the selection, the expected bytes and the files before any deletion,
  // so the journal tells what was planned even if the purge breaks off.
  EXPECT_EQ(lines[0]["files"].size(), again.files.size());
  const std::vector<Json> intents = lines_of(lines, "delete-intent");
  const std::vector<Json> deleted = lines_of(lines, "deleted");
  ASSERT_EQ(intents.size(), again.files.size());
  ASSERT_EQ(deleted.size(), again.files.size());
  for (size_t i = 0; i < intents.size(); ++i) {
    // Each deletion is announced by an intent line and confirmed by a second line, in the same
    // order, so an intent without its partner marks the place where a purge broke off.
    EXPECT_EQ(intents[i]["relative"], deleted[i]["relative"]);
    EXPECT_FALSE(fs::exists(destination() / intents[i]["relative"].get<std::string>()));
  }
  // Objects first, the version's inventory last.
  EXPECT_TRUE(intents.front()["relative"].get<std::string>().starts_with(".corvane-backup/objects/"));
  EXPECT_TRUE(intents.back()["relative"].get<std::string>().ends_with(repo::INVENTORY));
  EXPECT_EQ(lines_of(lines, "outcome").back()["state"], "complete");
  EXPECT_EQ(lines_of(lines, "outcome").back()["bytes_freed"], freed);
  expect_whole();
}

TEST_F(Cleanup, APurgeStoppedAfterSomeFilesIsShownAgainAndFinishedByTheNextOne) {
  version();
  const std::string gone = version(7);
  version(8);
  const std::string other = version(9);
  const std::string operation = trash(gone);
  trash(other);
  const Plan reviewed = review();
  // Shared between the hook and execute(): the hook sets it after the first deletion, and the
  // purge stops before the next one.
  auto stop = std::make_shared<task_adapters::StopEvent>();
  db::fault_points::install([&](std::string_view point) {
    if (point == "purge-deleted") stop->set();
  });
  EXPECT_THROW(execute(reviewed, {gone, other}, stop), backup_io::OperationStopped);
  db::fault_points::install(nullptr);
  EXPECT_EQ(ledger(operation)["state"], "purging");
  EXPECT_EQ(row(gone).status, "purging");
  EXPECT_EQ(state(destination(), gone), "purging");
  const Json saved = ledger(operation);
  // The ledger keeps a copy of the inventory and the list of files. The next purge can work from
  // these even when files of the version are already gone.
  EXPECT_EQ(saved["purge_inventory"]["id"], gone);
  EXPECT_FALSE(saved["purge_files"].empty());
  EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "outcome").back()["state"], "stopped");
  // Exactly one file was deleted, so the stop took effect between two files and not at the end of
  // a version.
  EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "deleted").size(), 1u);

  const Plan next = review();
  // `other` is "purging" too, although only one file went: both versions were marked before the
  // first deletion.
  for (const Version& version : next.versions) EXPECT_EQ(version.state, "purging");
  EXPECT_LT(next.trash_bytes, reviewed.trash_bytes);
  // Given no stop event, and the hook was removed above, so this purge runs to its end.
  execute(next, {gone, other});
  EXPECT_EQ(ledger(operation)["state"], "purged");
  EXPECT_EQ(row(gone).status, "purged");
  EXPECT_EQ(row(other).status, "purged");
  EXPECT_TRUE(review().versions.empty());
  expect_whole();
}

// A trash move stopped before its rename, a restore cut after its rename back, and a run whose
// first write to the destination failed each leave a destination the purge review takes.
TEST_F(Cleanup, InterruptedTrashMovesRestoresAndRunsLeaveTheDestinationPurgeable) {
  const std::string moved = version();
  const std::string restored = version(7);
  // Trashed before the hook is installed; the hook would otherwise break this move as well.
  trash(restored);
  // One hook for both operations: the first point is passed only by the trash move and the second
  // by the restore, and each fails with an input/output error.
  db::fault_points::install([](std::string_view point) {
    if (point == "trash-moving-ledger" || point == "restore-renamed") throw OSError("[Errno 5] Input/output error", EIO);
  });
  EXPECT_ANY_THROW(trash(moved));
  EXPECT_ANY_THROW(backup_trash::restore(destination(), restored));
  db::fault_points::install(nullptr);
  // Both versions must lie among the active ones: the first was not renamed yet, the second had
  // already been renamed back.
  ASSERT_TRUE(fs::exists(folder_of(moved)));
  ASSERT_TRUE(fs::exists(folder_of(restored)));
  {
    backup_io::Options options = test::real_helper();
    options.command = {CORVANE_KILLED_FILE_IO, "before scratch write", "eio"};
    // Not used by name again. What counts is its lifetime: it stands in as the helper for the run
    // below and is gone at the end of the block, before the review.
    const backup_io::Bounded read_only(nullptr, nullptr, options);
    const std::string failed = version(8);
    EXPECT_EQ(row(failed).status, "failed");
    EXPECT_EQ(row(failed).file_count, 0);
    // Every write failed; a read-only destination would not even have taken the folder.
    if (fs::exists(folder_of(failed))) fs::remove(folder_of(failed));
  }
  // The failed run has a catalogue row but no folder. Unlike the stray row of a finished version,
  // which makes a review refuse, this one must be accepted.
  const Plan repaired = review();
  EXPECT_TRUE(repaired.versions.empty());
  expect_whole();
}

// Every purge cut at any point (the engine's process killed, the helper killed, an input/output
// error) loses nothing an active version needs: the next review shows the version "purging", a
// second purge ends "purged", ledgers and rows agree, and every version left is whole.
TEST_F(Cleanup, PurgesCutAtAnyPointLoseNothingAndTheNextPurgeFinishes) {
  version();
  struct Cut {
    std::string how;
    std::string point;
  };
  // Seventeen cuts: seven points each for a killed process and for an input/output error, and
  // three inside the helper. The engine's points are listed in the order a purge passes them.
  std::vector<Cut> cuts;
  for (const std::string how : {"process killed", "EIO"}) {
    for (const char* point : {"purge-purging-ledger", "purge-purging-row", "purge-evidence", "purge-delete-intent",
                              "purge-deleted", "purge-purged-ledger", "purge-purged-row"}) {
      cuts.push_back({how, point});
    }
  }
  for (const char* point : {"after publication", "before deletion", "after deletion"}) cuts.push_back({"helper killed", point});
  int seed = 40;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.how + " at " + cut.point);
    // Starts at 41 and rises with each cut, so every round purges a version made from a seed of
    // its own.
    const std::string id = version(++seed);
    const std::string operation = trash(id);
    const Plan reviewed = review();
    cut_at(cut.how, cut.point, "purge-dies", [&] { execute(reviewed, {id}); }, {QString::fromStdString(id)});
    // Even the earliest cut comes after the ledger was written as "purging", so the start of the
    // purge is on disk in each case.
    EXPECT_NE(ledger(operation)["state"], "deleted");
    const Plan next = review();
    // Two outcomes are valid. A cut before the final ledger leaves the version listed and the
    // purge is repeated; a cut after it leaves nothing to select, so execute() would refuse the
    // id.
    if (find(next, id)) {
      EXPECT_EQ(find(next, id)->state, "purging");
      execute(next, {id});
    } else {
      // The ledger says purged; the lost catalogue update is read back from it.
      repo::discover(destination());
    }
    EXPECT_EQ(ledger(operation)["state"], "purged");
    EXPECT_EQ(row(id).status, "purged");
    EXPECT_FALSE(row(id).verified_at);
    // The purged ledgers of the earlier rounds pile up in the trash, and the review has to pass
    // over all of them.
    EXPECT_TRUE(review().versions.empty());
    expect_whole();
  }
}

// After a backup killed in its copy loop: the interrupted run is recorded as ended, its version
// settled, another version trashed and purged, and every version left verifies and recovers.
TEST_F(Cleanup, TheWholeChainAfterABackupKilledInItsCopyLoop) {
  const std::string first = version();
  // Two files that the first version does not have, so the run that is killed has something new to
  // copy.
  capture("n4/k1.fits", "Light Frame", 61);
  capture("n4/k2.fits", "Light Frame", 62);
  scan();
  // The helper and the database connections of this process are given up first, because the
  // program started below works on the same data folder.
  helper_.reset();
  db::init()->dispose();
  std::string out;
  // The result must be -1, which is no normal exit code: the program has to die at the named
  // point, and a run that ended by itself would fail the test.
  EXPECT_EQ(test::run_program(CORVANE_BACKUP_RUN_HELPER,
                              {"run-dies", QString::fromStdString(data_dir().string()), CORVANE_EXECUTABLE,
                               QString::fromStdString(json_compact(backup_jobs::to_json(job()))), "backup-evidence-batch"},
                              &out),
            -1)
      << out;
  helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
  // The killed run could not close its inventory, which still says "running". The purge review
  // does not decide by itself that such a run is dead.
  EXPECT_EQ(refusal([&] { review(); }), RUNNING);

  // Has to come before the settling: the run must first be recorded as ended, and only then can
  // its version be settled.
  EXPECT_EQ(backup_jobs::reconcile_interrupted(), 1);
  // backup_settle::plan is called directly here and not through review(), so the resolved state
  // has to be cleared by hand.
  repo::clear_resolved();
  const backup_settle::Plan settle = backup_settle::plan(destination());
  ASSERT_EQ(settle.versions.size(), 1u);
  EXPECT_TRUE(settle.blocked.empty());
  EXPECT_EQ(backup_settle::execute(settle), 1);
  const std::string killed = settle.versions[0].id;
  // The settled inventory accounts for four files although the run was killed midway.
  EXPECT_EQ(inventory(killed)["entries"].size(), 4u);

  trash(first);
  // The same review that answered RUNNING before the settling now succeeds and offers only the
  // version just trashed.
  const Plan purge = review();
  ASSERT_EQ(purge.versions.size(), 1u);
  execute(purge, {first});
  EXPECT_EQ(row(first).status, "purged");
  expect_whole();
}

}  // namespace
