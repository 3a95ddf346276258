// Settling of interrupted versions written by the real run, stopped after its last file: what
// the review finishes, blocks and refuses, the settlement reviewing again under every lock of
// the destination, and settlements cut before their inventory write.
#include <gtest/gtest.h>

#include <cerrno>

#include "db/named_locks.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "domain/backup/maintenance_fixture.hpp"
#include "support/process.hpp"

using namespace corvane;
using namespace corvane::backup_settle;
using test::MaintenanceTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// The helpers read the plan and the files on disk separately, so a test can compare what a
// settlement wrote with the journal it was built from.
class Settle : public MaintenanceTest {
 protected:
  // Each call plans from scratch after clear_resolved, so a test can change files or rows between
  // two calls and compare the plans.
  Plan review() {
    repo::clear_resolved();
    return plan(destination());
  }
  // Parses the version's journal, one JSON value per line, in file order; tests use that order as
  // the expected order of the inventory's entries.
  std::vector<Json> journalled(const std::string& id) const {
    std::vector<Json> out;
    const std::string text = test::read_file(folder_of(id) / repo::JOURNAL);
    // Only text ended by a newline counts: "{a}\n{b}" yields just {a}, and an empty journal yields
    // no entries.
    for (size_t start = 0, end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
      out.push_back(parse_json(text.substr(start, end - start)));
    }
    return out;
  }
  // Where the review puts the version: "finishable" or the reason it is blocked.
  static std::string verdict(const Plan& plan, const std::string& id) {
    // Finishable versions are searched before blocked ones. A version in neither list gives
    // "absent", which no case expects, so one dropped by the review shows up as a mismatch.
    for (const Version& version : plan.versions) {
      if (version.id == id) return "finishable";
    }
    for (const Blocked& blocked : plan.blocked) {
      if (blocked.id == id) return blocked.reason;
    }
    return "absent";
  }
};

// Both versions start with an inventory that says "running" and a row that says "complete". The
// settlement has to carry the row's outcome into the inventory and fill its entries from the
// journal, with and without a catalogue copy.
TEST_F(Settle, AFinishableVersionGetsTheJournalledEntriesAndTheRowsOutcome) {
  const std::string plain = interrupted(20);
  const std::string with_catalogue = interrupted(21, true);
  for (const std::string& id : {plain, with_catalogue}) {
    ASSERT_EQ(inventory(id)["status"], "running");
    ASSERT_EQ(row(id).status, "complete");
  }
  EXPECT_EQ(refusal([&] { backup_cleanup::plan(destination()); }), backup_cleanup::RUNNING);

  // Each version folder and each object folder is listed once.
  std::set<std::string> object_folders;
  for (const std::string& id : {plain, with_catalogue}) {
    // The set merges folders shared by several objects or by both versions, because the expected
    // number of scans counts each folder once.
    for (const Json& line : journalled(id)) object_folders.insert(fs::path(line["object"].get<std::string>()).parent_path());
  }
  // The counter has no "scan_files" key until the first such request, and at() would throw then,
  // so a missing key reads as zero. The test compares two readings, which leaves out scans made
  // during setup.
  const auto scans = [&] {
    const auto& requests = helper_->session().requests();
    return requests.contains("scan_files") ? requests.at("scan_files") : 0;
  };
  const int64_t scanned = scans();
  const Plan reviewed = review();
  // The 2 stands for the two version folders; the rest are the distinct object folders. Scanning
  // once per object or once per version would push the count higher.
  EXPECT_EQ(scans() - scanned, static_cast<int64_t>(2 + object_folders.size()));
  ASSERT_EQ(reviewed.versions.size(), 2u);
  EXPECT_TRUE(reviewed.blocked.empty());
  // The ids are random, so the position of the plain version is worked out by comparing them,
  // which relies on the plan being in ascending id order. The id check that follows confirms it.
  const Version& first = reviewed.versions[plain < with_catalogue ? 0 : 1];
  EXPECT_EQ(first.id, plain);
  // The planned status comes from the row, since the inventory on disk still says "running" at
  // this point.
  EXPECT_EQ(first.status, "complete");
  EXPECT_EQ(first.files, inventory(plain)["planned_files"].get<int64_t>());
  EXPECT_FALSE(first.catalogue);
  EXPECT_EQ(first.inventory, repo::inventory_path(plain));
  // The plan carries the exact inventory text it read, not a parsed form; the intent line later
  // records the same bytes.
  EXPECT_EQ(first.previous, test::read_file(folder_of(plain) / repo::INVENTORY));

  EXPECT_EQ(execute(reviewed), 2);
  for (const std::string& id : {plain, with_catalogue}) {
    SCOPED_TRACE(id);
    const Json settled = inventory(id);
    EXPECT_EQ(settled["status"], "complete");
    const std::vector<Json> lines = journalled(id);
    ASSERT_EQ(settled["entries"].size(), lines.size());
    int64_t size = 0;
    // Entries are matched by position, so a settlement that reordered the journal would fail even
    // with the same set of objects. The summed sizes are then checked against the row.
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(settled["entries"][i]["object"], lines[i]["object"]);
      size += lines[i]["size"].get<int64_t>();
    }
    EXPECT_EQ(settled["settled"]["previous_status"], "running");
    EXPECT_EQ(settled["settled"]["version"], paths::version());
    // The finish time is the one the row already held, not the moment of the settlement.
    EXPECT_EQ(settled["finished_at"], *row(id).finished_at);
    EXPECT_EQ(row(id).file_count, static_cast<int64_t>(lines.size()));
    EXPECT_EQ(row(id).size_bytes, size);
    EXPECT_EQ(row(id).status, "complete");
  }
  const Json catalogue = inventory(with_catalogue)["catalogue"];
  EXPECT_EQ(catalogue["path"], ".corvane-backup/runs/" + with_catalogue + "/" + repo::CATALOGUE);
  // The digest is taken over the copy in the version folder, so the recorded value must match the
  // bytes that the recorded path leads to.
  EXPECT_EQ(catalogue["digest"], sha256_hex(test::read_file(folder_of(with_catalogue) / repo::CATALOGUE)));

  const std::vector<Json> lines = journal(JOURNAL_KIND);
  EXPECT_EQ(lines[0]["reversible"], true);
  EXPECT_EQ(lines[0]["versions"].size(), 2u);
  const std::vector<Json> intents = lines_of(lines, "settle-intent");
  ASSERT_EQ(intents.size(), 2u);
  // The intents follow the review's order, which is not the order of the two random ids.
  const auto intent = std::find_if(intents.begin(), intents.end(),
                                   [&](const Json& line) { return line["run_id"] == first.id; });
  ASSERT_NE(intent, intents.end());
  // The intent holds the whole former inventory and its SHA-256. That is what lets the journal's
  // first line call the operation reversible: the overwritten text can be read back from it.
  EXPECT_EQ((*intent)["previous"], first.previous);
  EXPECT_EQ((*intent)["previous_sha256"], sha256_hex(first.previous));
  EXPECT_EQ(lines_of(lines, "settled").size(), 2u);
  EXPECT_EQ(lines_of(lines, "outcome").back()["settled"], 2);
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& line) {
    return line.find("interrupted version settlement finished") != std::string::npos;
  }));

  // A settled version is no longer offered, so a second run has an empty plan and is refused
  // rather than reported as zero versions settled.
  EXPECT_EQ(refusal([&] { execute(review()); }), NOTHING);
  EXPECT_NO_THROW(backup_cleanup::plan(destination()));
  expect_whole();
}

// Each case changes one healthy version, reviews it and puts it back. Nothing is executed here, so
// the verdicts come from the review alone.
TEST_F(Settle, VersionsTheProfileCannotVouchForStayAsTheyAre) {
  const std::string id = interrupted(20);
  const std::string with_catalogue = interrupted(21, true);
  const db::BackupRun kept = row(id);
  const fs::path journal_file = folder_of(id) / repo::JOURNAL;
  const std::string journal_text = test::read_file(journal_file);
  // The search starts before the final newline, so it finds the end of the line before the last.
  // For "A\nB\n" it starts at index 2, finds the newline at 1 and keeps "A\n"; a journal of one
  // line becomes empty.
  const std::string without_last = journal_text.substr(0, journal_text.rfind('\n', journal_text.size() - 2) + 1);
  const fs::path inventory_file = folder_of(id) / repo::INVENTORY;
  const std::string inventory_text = test::read_file(inventory_file);
  const std::string object = journalled(id).back()["object"].get<std::string>();
  const std::string object_bytes = test::read_file(destination() / object);
  // Deleting before inserting makes this work both when the row is present and after the case that
  // removed it.
  const auto put_row = [&](const db::BackupRun& value) {
    db::session_scope([&](db::Session& db) {
      db.exec("DELETE FROM backup_run WHERE id = ?", db::Params{id});
      db::BackupRun stored = value;
      db::insert(db, stored);
    });
  };
  // Every change starts from the kept row, not from the stored one, so changes from earlier cases
  // cannot add up.
  const auto with = [&](const std::function<void(db::BackupRun&)>& change) {
    db::BackupRun changed = kept;
    change(changed);
    put_row(changed);
  };
  struct Case {
    const char* name;
    std::string version;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string verdict;
  };
  // Restores the row, journal, inventory and object together, whichever of them a case touched. It
  // covers only the first version, so the catalogue case, which moves a file of the second, needs
  // its own undo.
  const auto back = [&] {
    put_row(kept);
    test::write_file(journal_file, journal_text);
    test::write_file(inventory_file, inventory_text);
    test::write_file(destination() / object, object_bytes);
  };
  // The first two cases share the same shortened journal: with a "stopped" row it is finishable,
  // with a "complete" row it is damaged. The row's outcome decides whether missing entries are
  // acceptable.
  const std::vector<Case> cases = {
      {"a stopped run with fewer entries", id,
       [&] {
         with([](db::BackupRun& r) { r.status = "stopped"; });
         test::write_file(journal_file, without_last);
       },
       back, "finishable"},
      {"a complete run one entry short", id, [&] { test::write_file(journal_file, without_last); }, back, "damaged"},
      {"a missing object", id, [&] { fs::remove(destination() / object); }, back, "damaged"},
      {"an object of another size", id, [&] { test::write_file(destination() / object, object_bytes + "x"); }, back, "damaged"},
      {"a complete run without the catalogue copy its job included", with_catalogue,
       [&] { fs::rename(folder_of(with_catalogue) / repo::CATALOGUE, root() / "kept-catalogue"); },
       [&] { fs::rename(root() / "kept-catalogue", folder_of(with_catalogue) / repo::CATALOGUE); }, "damaged"},
      {"a row still running", id, [&] { with([](db::BackupRun& r) { r.status = "running"; }); }, back, "running"},
      {"no row", id, [&] { sql("DELETE FROM backup_run WHERE id = ?", db::Params{id}); }, back, "unknown"},
      {"a row of another root", id, [&] { with([&](db::BackupRun& r) { r.root = (root() / "other").string(); }); }, back,
       "unknown"},
      {"a row without a finish time", id, [&] { with([](db::BackupRun& r) { r.finished_at.reset(); }); }, back, "unknown"},
      {"entries already listed", id,
       [&] {
         // Only the entries are filled in; the status stays "running". The review does not take
         // such a mixed inventory as its own unfinished work.
         Json value = parse_json(inventory_text);
         value["entries"] = Json(journalled(id));
         test::write_file(inventory_file, json_pretty(value));
       },
       back, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // EXPECT, unlike ASSERT, carries on after a mismatch, so the undo still runs and the next case
    // starts from a healthy version.
    EXPECT_EQ(verdict(review(), c.version), c.verdict);
    c.undo();
  }
  // Both versions must be finishable again, which shows that the undo steps restored everything
  // and that no verdict above was left over from an earlier case.
  const Plan whole = review();
  EXPECT_EQ(verdict(whole, id), "finishable");
  EXPECT_EQ(verdict(whole, with_catalogue), "finishable");

  // An inventory whose id is not its folder's refuses the whole review.
  Json other = parse_json(inventory_text);
  // This differs from a blocked version: the review throws, so the healthy second version is not
  // offered either.
  other["id"] = std::string(32, 'f');
  test::write_file(inventory_file, json_pretty(other));
  EXPECT_EQ(refusal([&] { review(); }), UNSAFE);
  test::write_file(inventory_file, inventory_text);
  // The repository directory exists but is empty, and that alone does not make the destination a
  // repository.
  fs::create_directories(root() / "empty" / repo::DIRECTORY);
  EXPECT_EQ(refusal([&] { plan(root() / "empty"); }), NO_REPOSITORY);
  // Nothing was written by any review.
  EXPECT_EQ(test::read_file(inventory_file), inventory_text);
}

// One plan is used for every attempt. Each refused attempt must leave the disk as it was, or the
// final execution of that same plan would be refused too.
TEST_F(Settle, TheSettlementReviewsAgainUnderEveryLockOfTheDestination) {
  const std::string id = interrupted(20, true);
  const fs::path folder = folder_of(id);
  const Plan reviewed = review();
  ASSERT_EQ(reviewed.versions.size(), 1u);
  const std::string inventory_text = test::read_file(folder / repo::INVENTORY);
  // The journal and the catalogue copy touched, the inventory rewritten: nothing is written.
  for (const fs::path& touched : {folder / repo::JOURNAL, folder / repo::CATALOGUE, folder / repo::INVENTORY}) {
    SCOPED_TRACE(touched.filename().string());
    // The original time is kept because a changed timestamp alone is enough for a refusal.
    const auto before = fs::last_write_time(touched);
    if (touched.filename() == repo::INVENTORY) {
      // An extra newline leaves the JSON value the same but not its bytes, so the comparison must
      // be on the text.
      test::write_file(touched, inventory_text + "\n");
    } else {
      age(touched, 3600);
    }
    EXPECT_EQ(refusal([&] { execute(reviewed); }), CHANGED);
    if (touched.filename() == repo::INVENTORY) test::write_file(touched, inventory_text);
    // This has to follow the rewrite of the inventory, which sets a new time of its own.
    fs::last_write_time(touched, before);
    EXPECT_EQ(test::read_file(folder / repo::INVENTORY), inventory_text);
  }
  // The job's own spelling of the destination, held by another writer.
  fs::create_directory_symlink(destination(), root() / "drive-link");
  // The job now names the same folder through a link, while the plan still holds the direct path.
  // A writer holding the link's lock must stop the settlement all the same.
  sql("UPDATE backup_job SET root = ?", db::Params{(root() / "drive-link").string()});
  {
    const db::named_locks::Held held = db::named_locks::hold_repository(root() / "drive-link");
    EXPECT_EQ(refusal([&] { execute(reviewed); }), "Another backup operation is already running.");
  }
  // The lock was released at the end of the block above, and the plan is still valid: changing the
  // job's spelling of the root does not count as a change to the version.
  EXPECT_EQ(execute(reviewed), 1);
  EXPECT_EQ(inventory(id)["status"], "complete");
}

// A settlement cut before its inventory write leaves the running inventory, which the next one
// finishes; one cut after it leaves a finished inventory the purge takes.
TEST_F(Settle, SettlementsCutAtAnyPointAreFinishedByTheNextOne) {
  struct Cut {
    std::string how;
    std::string point;
  };
  // The first three cuts fall before the inventory is replaced, the last two after it.
  const std::vector<Cut> cuts = {{"process killed", "settle-intent"},   {"EIO", "settle-intent"},
                                 {"helper killed", "after scratch sync"}, {"process killed", "settle-published"},
                                 {"EIO", "settle-row-updated"}};
  int seed = 30;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.how + " at " + cut.point);
    // Each pass gets a new version, with seeds 31 to 35. Earlier ones are settled by then, so the
    // counts below concern only the new one.
    const std::string id = interrupted(++seed);
    const Plan reviewed = review();
    cut_at(cut.how, cut.point, "settle-dies", [&] { execute(reviewed); });
    if (cut.how == "helper killed") {
      // The killed write's scratch file is the engine's own: a day later scratch removal takes it.
      for (const auto& item : fs::directory_iterator(folder_of(id))) {
        // Twice the minimum age puts the file well past the limit; a fresh one would be counted as
        // recent and not listed.
        if (item.path().filename().string().ends_with(".part")) age(item.path(), 2 * backup_scratch::MIN_AGE_SECONDS);
      }
      repo::clear_resolved();
      EXPECT_EQ(backup_scratch::plan(destination()).fragments.size(), 1u);
      // The leftover must go before the end of the pass, since a listed scratch file makes the
      // purge's plan refuse. Removing it does not settle the version, which still reads "running"
      // below.
      backup_scratch::execute(backup_scratch::plan(destination()));
    }
    const bool written = cut.point == "settle-published" || cut.point == "settle-row-updated";
    EXPECT_EQ(inventory(id)["status"], written ? "complete" : "running");
    const Plan next = review();
    EXPECT_EQ(next.versions.size(), written ? 0u : 1u);
    // After a late cut the plan is empty, and executing an empty plan is refused, so the second
    // settlement runs only when there is something left to finish.
    if (!written) {
      EXPECT_EQ(execute(next), 1);
    }
    EXPECT_EQ(inventory(id)["status"], "complete");
    // Checked for both kinds of cut: the entries must be whole whether the interrupted settlement
    // wrote them or the next one did.
    EXPECT_EQ(inventory(id)["entries"].size(), journalled(id).size());
    EXPECT_NO_THROW(backup_cleanup::plan(destination()));
  }
  expect_whole();
}

}  // namespace
