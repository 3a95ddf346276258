// The version trash over real versions written by the real run, through the real helper, on a
// real catalogue: what a review counts as exclusive, what it refuses, the move and the way back,
// discovery in a new profile, and moves and restores cut at every point.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <set>

#include "db/crud.hpp"
#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/repository/verify.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_trash;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

class Trash : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    fs::copy_file(tree() / "n1/a.fits", tree() / "n1/b.fits");  // the same content twice
    capture("n2/c.fits", "Light Frame", 2);
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
  }
  void TearDown() override {
    db::fault_points::install(nullptr);
    helper_.reset();
    BackupTest::TearDown();
  }
  // A new version of the whole tree; with `seed` a new capture goes in first.
  std::string version(int seed = 0) {
    if (seed) {
      capture("n3/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
      scan();
    }
    repo::clear_resolved();
    const std::string id = backup_run::execute(backup_plan::build_plan(job()));
    EXPECT_EQ(row(id).status, "complete");
    return id;
  }
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  std::vector<db::BackupRun> rows() {
    return db::session_scope([](db::Session& db) { return db::select<db::BackupRun>(db, "ORDER BY id"); });
  }
  fs::path repository() const { return destination() / repo::DIRECTORY; }
  fs::path folder_of(const std::string& id) const { return repository() / repo::RUNS / id; }
  TrashPlan review(const std::string& id) {
    repo::clear_resolved();
    return plan(destination(), repo::inventory_path(id));
  }
  // The trash folders, by name.
  std::vector<fs::path> trash_folders() const {
    std::vector<fs::path> out;
    if (!fs::exists(repository() / TRASH)) return out;
    for (const auto& item : fs::directory_iterator(repository() / TRASH)) out.push_back(item.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  Json ledger(const fs::path& folder) const { return parse_json(test::read_file(folder / LEDGER)); }
  std::vector<db::BackupEvidence> evidence() {
    return db::session_scope([](db::Session& db) { return db::select<db::BackupEvidence>(db, "ORDER BY frame_id"); });
  }
  // The object paths of a version's inventory wherever its folder now is.
  std::set<std::string> objects_of(const fs::path& folder) const {
    std::set<std::string> out;
    const Json inventory = parse_json(test::read_file(folder / repo::INVENTORY));
    for (const Json& entry : inventory["entries"]) {
      out.insert(entry["object"].get<std::string>());
    }
    return out;
  }

  std::unique_ptr<backup_io::Bounded> helper_;
};

TEST_F(Trash, AReviewCountsAsExclusiveOnlyWhatNoOtherVersionStillReferences) {
  const std::string first = version();
  const std::string second = version();  // the same tree: every object shared
  const std::string third = version(7);  // one object of its own

  const TrashPlan shared = review(second);
  EXPECT_TRUE(shared.objects.empty());
  EXPECT_EQ(shared.shared, 2);  // a/b share one object, c the other
  int64_t own = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder_of(second))) {
    if (item.is_regular_file()) own += static_cast<int64_t>(item.file_size());
  }
  EXPECT_EQ(shared.size, own);
  EXPECT_EQ(shared.root, fs::canonical(destination()));

  const TrashPlan exclusive = review(third);
  ASSERT_EQ(exclusive.objects.size(), 1u);
  EXPECT_EQ(exclusive.shared, 2);
  EXPECT_EQ(exclusive.size - static_cast<int64_t>(fs::file_size(destination() / exclusive.objects.front())),
            [&] {
              int64_t bytes = 0;
              for (const auto& item : fs::recursive_directory_iterator(folder_of(third))) {
                if (item.is_regular_file()) bytes += static_cast<int64_t>(item.file_size());
              }
              return bytes;
            }());

  // Reviewed together, versions that share only with each other: the last one owns it all.
  repo::clear_resolved();
  const std::vector<TrashPlan> together =
      plans(destination(), {repo::inventory_path(first), repo::inventory_path(second)});
  ASSERT_EQ(together.size(), 2u);
  EXPECT_TRUE(together[0].objects.empty());
  EXPECT_EQ(together[0].shared, 2);
  EXPECT_EQ(together[1].objects.size(), 0u);  // the third version still holds both objects
  const auto requests = [&](const char* name) {
    const auto& sent = helper_->session().requests();
    const auto it = sent.find(name);
    return it == sent.end() ? int64_t{0} : it->second;
  };
  const int64_t reads = requests("inventory_objects") + requests("read_text");
  const int64_t hashes = requests("hash");
  const std::vector<TrashPlan> all = plans(
      destination(), {repo::inventory_path(first), repo::inventory_path(second), repo::inventory_path(third)});
  // One review reads each inventory and hashes each file journal once.
  EXPECT_EQ(requests("inventory_objects") + requests("read_text") - reads, 3);
  EXPECT_EQ(requests("hash") - hashes, 3);
  EXPECT_TRUE(all[0].objects.empty());
  EXPECT_TRUE(all[1].objects.empty());
  EXPECT_EQ(all[2].objects.size(), 3u);
  EXPECT_EQ(all[2].shared, 0);

  // The token changes with any version of the repository, not only the reviewed one.
  const TrashPlan before = review(first);
  version(8);
  EXPECT_NE(review(first).token, before.token);
}

TEST_F(Trash, AReviewRefusesWhatTheEngineDidNotWrite) {
  const std::string id = version();
  const fs::path folder = folder_of(id);
  const std::string other = "fedcba9876543210fedcba9876543210";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string inventory;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"an unknown file", [&] { test::write_file(folder / "notes.txt", "x"); }, [&] { fs::remove(folder / "notes.txt"); },
       repo::inventory_path(id), "unknown file in the backup: notes.txt"},
      {"an unknown file in the logs folder", [&] { test::write_file(folder / "operation-logs/x.txt", "x"); },
       [&] { fs::remove_all(folder / "operation-logs"); }, repo::inventory_path(id),
       "unknown file in the backup: operation-logs/x.txt"},
      {"an unknown folder", [&] { fs::create_directories(folder / "extra/deeper"); }, [&] { fs::remove_all(folder / "extra"); },
       repo::inventory_path(id), "unknown directory in the backup: extra"},
      {"a link inside", [&] { fs::create_symlink(tree() / "n1/a.fits", folder / "catalogue.sqlite3"); },
       [&] { fs::remove(folder / "catalogue.sqlite3"); }, repo::inventory_path(id), LINKED},
      {"a linked version folder",
       [&] {
         fs::rename(folder, root() / "elsewhere");
         fs::create_directory_symlink(root() / "elsewhere", folder);
       },
       [&] {
         fs::remove(folder);
         fs::rename(root() / "elsewhere", folder);
       },
       repo::inventory_path(id), LINKED},
      {"an inventory in another folder", [&] { fs::copy(folder, folder.parent_path() / other, fs::copy_options::recursive); },
       [&] { fs::remove_all(folder.parent_path() / other); }, repo::inventory_path(id), ID_MISMATCH},
      {"a path that is no managed inventory", [] {}, [] {}, ".corvane-backup/runs/" + id + "/completed.jsonl", NOT_MANAGED},
      {"a protected version",
       [&] { db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_run SET protected = 1 WHERE id = ?", db::Params{id}); }); },
       [&] { db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_run SET protected = 0 WHERE id = ?", db::Params{id}); }); },
       repo::inventory_path(id), PROTECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    repo::clear_resolved();
    EXPECT_EQ(refusal([&] { plan(destination(), c.inventory); }), c.refusal);
    c.undo();
  }
  // Scratch files of the inventory's and the check's atomic writes are the engine's own.
  test::write_file(folder / ".inventory.json.0123456789abcdef0123456789abcdef.part", "{");
  test::write_file(folder / "operation-logs/organise-20240101-000000.jsonl", "{}\n");
  EXPECT_NO_THROW(review(id));
}

TEST_F(Trash, AMoveAndItsWayBackKeepLedgerCatalogueAndEvidenceInStep) {
  const std::string older = version();
  const std::string id = version(7);
  const TrashPlan reviewed = review(id);
  ASSERT_EQ(reviewed.objects.size(), 1u);
  const std::string exclusive = (fs::canonical(destination()) / reviewed.objects.front()).string();
  const std::string before_status = row(id).status;

  // A second writer of the destination refuses at once.
  {
    const db::named_locks::Held held = db::named_locks::hold_repository(destination());
    EXPECT_EQ(refusal([&] { remove(reviewed); }), "Another backup operation is already running.");
  }
  std::vector<backup_activity::Activity> heard;
  const std::string operation = remove(reviewed, nullptr, [&](const backup_activity::Activity& a) { heard.push_back(a); });
  EXPECT_TRUE(repo::is_identifier(operation));
  const fs::path trashed = repository() / TRASH / operation;
  EXPECT_FALSE(fs::exists(folder_of(id)));
  EXPECT_TRUE(fs::is_directory(trashed / RUN));
  const Json written = ledger(trashed);
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "run_id", "original_status", "inventory", "objects", "state", "at"}));
  EXPECT_EQ(written["format"], FORMAT);
  EXPECT_EQ(written["state"], "deleted");
  EXPECT_EQ(written["original_status"], before_status);
  EXPECT_EQ(written["objects"], Json(reviewed.objects));
  EXPECT_EQ(row(id).status, "deleted");
  EXPECT_EQ(heard.back().state, "complete");
  for (const db::BackupEvidence& e : evidence()) EXPECT_EQ(e.valid, e.target != exclusive) << e.target;
  EXPECT_TRUE(fs::exists(exclusive));  // nothing freed

  // The way back: occupied, then free.
  fs::create_directories(folder_of(id));
  EXPECT_EQ(refusal([&] { restore(destination(), id); }), OCCUPIED);
  fs::remove(folder_of(id));
  EXPECT_EQ(restore_preview(destination(), id), ledger(trashed));
  restore(destination(), id);
  EXPECT_TRUE(fs::exists(folder_of(id) / repo::INVENTORY));
  EXPECT_FALSE(fs::exists(trashed / RUN));
  EXPECT_EQ(ledger(trashed)["state"], "restored");
  EXPECT_EQ(row(id).status, before_status);
  for (const db::BackupEvidence& e : evidence()) {
    if (e.target == exclusive) {
      EXPECT_FALSE(e.valid);  // stays invalid until a check proves it again
    }
  }
  EXPECT_EQ(refusal([&] { restore(destination(), id); }), NO_ENTRY);
  EXPECT_TRUE(backup_verify::verify(destination(), repo::inventory_path(id)).empty());

  // Trash again: a second folder, only the newer ledger is live.
  const std::string again = remove(review(id));
  EXPECT_NE(again, operation);
  EXPECT_EQ(trash_folders().size(), 2u);
  EXPECT_EQ(restore_preview(destination(), id)["at"], ledger(repository() / TRASH / again)["at"]);
  EXPECT_EQ(ledger(trashed)["state"], "restored");
  EXPECT_EQ(refusal([&] { restore_preview(destination(), "not-an-id"); }), repo::INVALID_ID);

  // Trashing after the repository changed refuses.
  const TrashPlan stale = review(older);
  version(8);
  EXPECT_EQ(refusal([&] { remove(stale); }), CHANGED);
}

TEST_F(Trash, ANewProfileFindsTrashedVersionsAndBadLedgersAreRefused) {
  const std::string kept = version();
  const std::string trashed = version(7);
  const std::string operation = remove(review(trashed));
  const db::BackupRun before = row(trashed);

  // A purged version of another trash folder, as the purge leaves it.
  const std::string purged_id = "00112233445566778899aabbccddeeff";
  const fs::path purged = repository() / TRASH / std::string(32, '0');  // listed first
  fs::create_directories(purged / RUN);
  Json inventory = parse_json(test::read_file(repository() / TRASH / operation / RUN / repo::INVENTORY));
  inventory["id"] = purged_id;
  Json purged_ledger = Json::object();
  purged_ledger["format"] = FORMAT;
  purged_ledger["run_id"] = purged_id;
  purged_ledger["original_status"] = "complete";
  purged_ledger["inventory"] = repo::inventory_path(purged_id);
  purged_ledger["objects"] = Json::array();
  purged_ledger["state"] = "purged";
  purged_ledger["at"] = "2024-01-01T00:00:00+00:00";
  purged_ledger["purge_inventory"] = inventory;
  test::write_file(purged / LEDGER, json_pretty(purged_ledger));

  db::session_scope([](db::Session& db) { db.exec("DELETE FROM backup_run"); });
  EXPECT_EQ(repo::discover(destination()), 3);
  EXPECT_EQ(row(kept).status, "imported");
  const db::BackupRun found = row(trashed);
  EXPECT_EQ(found.status, "deleted");
  EXPECT_EQ(found.name, before.name);
  EXPECT_EQ(found.started_at, before.started_at);
  EXPECT_EQ(found.finished_at, before.finished_at);
  EXPECT_EQ(found.file_count, before.file_count);
  EXPECT_EQ(found.size_bytes, before.size_bytes);
  EXPECT_EQ(found.inventory, repo::inventory_path(trashed));
  EXPECT_FALSE(found.job_id);
  EXPECT_EQ(row(purged_id).status, "purged");
  EXPECT_EQ(discover(destination()), 0);

  // Ledgers the search refuses, and one discovery cannot read at all.
  const fs::path path = repository() / TRASH / operation / LEDGER;
  const std::string good = test::read_file(path);
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"another inventory", [&](Json& l) { l["inventory"] = repo::inventory_path(kept); }, INVALID_JOURNAL},
      {"an unknown original status", [](Json& l) { l["original_status"] = "fine"; }, INVALID_JOURNAL},
      {"an object outside objects", [](Json& l) { l["objects"] = Json::array({".corvane-backup/runs/x"}); }, INVALID_OBJECT_PATH},
      {"an object path of another digest",
       [](Json& l) { l["objects"] = Json::array({".corvane-backup/objects/00/" + std::string(64, 'a')}); }, INVALID_OBJECT_PATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json changed = parse_json(good);
    c.change(changed);
    test::write_file(path, json_pretty(changed));
    EXPECT_EQ(refusal([&] { restore_preview(destination(), trashed); }), c.refusal);
    EXPECT_FALSE(reconcile(destination(), trashed));
  }
  db::session_scope([](db::Session& db) { db.exec("DELETE FROM backup_run"); });
  test::write_file(path, "{not json");
  EXPECT_NE(refusal([&] { repo::discover(destination()); }), "<no error>");
  EXPECT_EQ(rows().size(), 2u);  // the version in runs and the purged one came before it
  test::write_file(path, good);
  EXPECT_EQ(repo::discover(destination()), 1);
}

TEST_F(Trash, ARestoreCutAfterItsRenameBackIsFinishedByTheNextRestoreOrRepair) {
  const std::string id = version();
  const std::string status = row(id).status;
  for (const bool by_restore : {true, false}) {
    SCOPED_TRACE(by_restore ? "restore" : "reconcile");
    const std::string operation = remove(review(id));
    const fs::path folder = repository() / TRASH / operation;
    // The state a restore killed right after its rename back leaves.
    Json cut = ledger(folder);
    cut["state"] = "restoring";
    test::write_file(folder / LEDGER, json_pretty(cut));
    fs::rename(folder / RUN, folder_of(id));
    ASSERT_EQ(row(id).status, "deleted");
    if (by_restore) {
      restore(destination(), id);
    } else {
      EXPECT_FALSE(reconcile(destination(), id));
    }
    EXPECT_EQ(row(id).status, status);
    EXPECT_EQ(ledger(folder)["state"], "restored");
  }
  // A lost catalogue update after a move: the repair marks the version deleted.
  const std::string operation = remove(review(id));
  db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_run SET status = 'complete' WHERE id = ?", db::Params{id}); });
  EXPECT_TRUE(reconcile(destination(), id));
  EXPECT_EQ(row(id).status, "deleted");
  EXPECT_TRUE(fs::exists(repository() / TRASH / operation / RUN));
}

// Every move and restore cut at any point leaves each version usable where it is: in `runs`
// verifying clean, or in the trash with a ledger a restore takes; the repair functions bring the
// catalogue in line and every restored version still matches its sources bit for bit.
TEST_F(Trash, MovesAndRestoresCutAtAnyPointLoseNothing) {
  const std::string shared = version();
  std::map<std::string, std::string> sources;  // digest of every captured file
  const auto hash_sources = [&] {
    for (const auto& item : fs::recursive_directory_iterator(tree())) {
      if (item.is_regular_file()) sources[sha256_hex(test::read_file(item.path()))] = item.path().string();
    }
  };
  // After a cut: put the version where a restore leaves it and prove it whole.
  const auto settle = [&](const std::string& id) {
    repo::clear_resolved();
    if (fs::exists(folder_of(id))) {
      reconcile(destination(), id);  // a cut restore is finished
    } else {
      EXPECT_NO_THROW(restore_preview(destination(), id));
      reconcile(destination(), id);
      EXPECT_EQ(row(id).status, "deleted");
      restore(destination(), id);
    }
    ASSERT_TRUE(fs::exists(folder_of(id) / repo::INVENTORY));
    EXPECT_EQ(row(id).status, "complete");
    EXPECT_TRUE(backup_verify::verify(destination(), repo::inventory_path(id)).empty());
    // Every object of every version is there, and holds its source's bytes.
    for (const auto& item : fs::recursive_directory_iterator(repository())) {
      if (item.path().filename() != repo::INVENTORY) continue;
      for (const std::string& object : objects_of(item.path().parent_path())) {
        ASSERT_TRUE(fs::exists(destination() / object)) << object;
        const std::string digest = sha256_hex(test::read_file(destination() / object));
        EXPECT_EQ(fs::path(object).filename().string(), digest);
        EXPECT_TRUE(sources.contains(digest)) << object;
      }
    }
  };
  struct Cut {
    std::string how;
    bool restore_cut;
    const char* point;
  };
  std::vector<Cut> cuts;
  for (const std::string how : {"process killed", "EIO"}) {
    for (const char* point : {"trash-moving-ledger", "trash-renamed", "trash-catalogue-updated", "trash-deleted-ledger"}) {
      cuts.push_back({how, false, point});
    }
    for (const char* point : {"restore-restoring-ledger", "restore-renamed", "restore-catalogue-updated"}) {
      cuts.push_back({how, true, point});
    }
  }
  // The helper dies inside the ledger write that opens the operation: with its scratch file on
  // the disk, or right after it published the ledger.
  for (const bool restore_cut : {false, true}) {
    for (const char* point : {"after scratch sync", "after publication"}) cuts.push_back({"helper killed", restore_cut, point});
  }
  // One version goes through every cut: each leaves it back in `runs`, whole.
  const std::string id = version(20);
  hash_sources();
  for (const Cut& cut : cuts) {
    const std::string& how = cut.how;
    const bool restore_cut = cut.restore_cut;
    const char* point = cut.point;
    SCOPED_TRACE(how + " at " + point + (restore_cut ? " of a restore" : " of a move"));
    if (restore_cut) remove(review(id));
    if (how == "process killed") {
      helper_.reset();
      db::init()->dispose();
      std::string out;
      const QString data = QString::fromStdString(data_dir().string());
      const QStringList arguments =
          restore_cut ? QStringList{"restore-dies", data, CORVANE_EXECUTABLE, QString::fromStdString(destination().string()),
                                    QString::fromStdString(id), point}
                      : QStringList{"trash-dies", data, CORVANE_EXECUTABLE, QString::fromStdString(destination().string()),
                                    QString::fromStdString(repo::inventory_path(id)), point};
      EXPECT_EQ(test::run_program(CORVANE_BACKUP_TRASH_HELPER, arguments, &out), -1) << out;
      helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    } else if (how == "helper killed") {
      backup_io::Options options = test::real_helper();
      options.command = {CORVANE_KILLED_FILE_IO, point};
      const std::optional<TrashPlan> reviewed = restore_cut ? std::nullopt : std::optional(review(id));
      {
        const backup_io::Bounded killed(nullptr, nullptr, options);
        repo::clear_resolved();
        if (restore_cut) {
          EXPECT_ANY_THROW(restore(destination(), id));
        } else {
          EXPECT_ANY_THROW(remove(*reviewed));
        }
      }
    } else {
      db::fault_points::install([point](std::string_view reached) {
        if (reached == point) throw OSError("[Errno 5] Input/output error", EIO);
      });
      if (restore_cut) {
        EXPECT_EQ(refusal([&] { restore(destination(), id); }), "[Errno 5] Input/output error");
      } else {
        EXPECT_EQ(refusal([&] { remove(review(id)); }), "[Errno 5] Input/output error");
      }
      db::fault_points::install(nullptr);
    }
    settle(id);
  }
  settle(shared);
}

}  // namespace
