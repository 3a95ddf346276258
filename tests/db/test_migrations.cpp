/*
 * Exercises the migration runner with a small script folder of its own, so revision ids and the
 * head are under the test's control. The fixture writes two scripts, open() runs ensure_current on
 * the catalogue the way a start would, and with_connection() inspects or damages the file between
 * opens. The tests cover a new file, an older one, a current one and several that must be refused.
 * Each refusal is checked for what it leaves on disk as well as for its exception.
 */
#include <gtest/gtest.h>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

namespace {

class Runner : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    scripts = root() / "migrations";
    // Without a down_revision line this script is the root of the chain; 0002 below hangs on it
    // through its header, not through its file name.
    script("0001_first.sql", "-- revision: 0001\n-- message: first\nCREATE TABLE frame (id INTEGER NOT NULL, PRIMARY KEY (id));\n");
    script("0002_second.sql",
           "-- revision: 0002\n-- down_revision: 0001\nCREATE TABLE extra (id INTEGER NOT NULL, frame_id INTEGER, "
           "PRIMARY KEY (id), FOREIGN KEY(frame_id) REFERENCES frame (id));\n");
    catalogue = data_dir() / "corvane.sqlite3";
    fs::create_directories(data_dir());
  }
  void script(const std::string& name, const std::string& text) { test::write_file(scripts / "versions" / name, text); }
  // The engine is disposed on success and on failure alike, so no pooled connection still holds
  // the file when the next step opens, compares or edits it.
  migrations::Outcome open() {
    auto engine = Engine::open_unmigrated(catalogue);
    try {
      auto outcome = migrations::ensure_current(*engine, scripts);
      engine->dispose();
      return outcome;
    } catch (...) {
      engine->dispose();
      throw;
    }
  }
  void with_connection(const std::function<void(Connection&)>& fn) {
    auto c = Connection::open(catalogue);
    fn(*c);
  }
  fs::path scripts, catalogue;
};

}  // namespace

TEST_F(Runner, ChainIsReadFromScriptHeaders) {
  const auto chain = migrations::chain(scripts);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].id, "0001");
  EXPECT_EQ(chain[0].message, "first");
  EXPECT_EQ(chain[1].down_revision, "0001");
  EXPECT_EQ(migrations::head_revision(scripts), "0002");
  EXPECT_EQ(migrations::head_revision(root() / "none"), std::nullopt);

  // 0003 names 0001 as its parent, just as 0002 does, so the chain forks and has no single head.
  // The reader must throw instead of picking one branch.
  script("0003_branch.sql", "-- revision: 0003\n-- down_revision: 0001\nSELECT 1;\n");
  EXPECT_THROW(migrations::chain(scripts), Error);
}

TEST_F(Runner, NewFileGetsTheDeclaredSchemaAtTheHeadWithoutACopy) {
  EXPECT_EQ(open(), migrations::Outcome::Created);
  with_connection([&](Connection& c) {
    EXPECT_EQ(migrations::stored_revision(c), "0002");
    const auto names = schema::table_names(c);
    // The tables come from the program's declarations, not from the two scripts, while the stamp
    // "0002" comes from the script folder.
    for (const auto* t : schema::tables()) {
      EXPECT_NE(std::find(names.begin(), names.end(), t->name), names.end()) << t->name;
    }
    EXPECT_EQ(c.query_one("PRAGMA journal_mode")->text(0), "wal");
  });
  EXPECT_FALSE(fs::exists(data_dir() / "backups"));
  EXPECT_EQ(open(), migrations::Outcome::Upgraded);  // current: nothing applied, no copy
  EXPECT_FALSE(fs::exists(data_dir() / "backups"));
}

TEST_F(Runner, RefusalsLeaveTheFileAsItWas) {
  // An unrelated database is refused and left byte for byte.
  with_connection([](Connection& c) { c.exec_script("CREATE TABLE notes (t VARCHAR); INSERT INTO notes VALUES ('x');"); });
  // The bytes are taken before the attempt, as even a change of journal mode would alter the file
  // header.
  const std::string before = test::read_file(catalogue);
  EXPECT_THROW(open(), CatalogueUpgradeBlocked);
  EXPECT_EQ(test::read_file(catalogue), before);
  EXPECT_FALSE(fs::exists(fs::path(catalogue.string() + "-wal")));
}

TEST_F(Runner, NewerOrUnknownRevisionsAreRefused) {
  EXPECT_EQ(open(), migrations::Outcome::Created);
  // "0099" is in no script, so the runner has no path from it to the head and must leave the stamp
  // as it is.
  with_connection([&](Connection& c) { migrations::stamp(c, "0099"); });
  EXPECT_THROW(open(), CatalogueUpgradeBlocked);
  with_connection([&](Connection& c) { EXPECT_EQ(migrations::stored_revision(c), "0099"); });
  // A version table without a row is refused too; it must not be taken for a new file.
  with_connection([&](Connection& c) { c.exec_script("DELETE FROM alembic_version"); });
  EXPECT_THROW(open(), CatalogueUpgradeBlocked);
  EXPECT_TRUE(fs::is_empty(data_dir() / "backups"));  // refused copies are removed
}

TEST_F(Runner, OlderRevisionIsUpgradedAfterOneCopy) {
  EXPECT_EQ(open(), migrations::Outcome::Created);
  // The file already holds the full declared schema, so only the stamp goes back. Upgrading then
  // runs 0002 alone, whose table extra is not among the declared ones and so does not clash;
  // running 0001 again would fail on the existing frame table.
  with_connection([&](Connection& c) { migrations::stamp(c, "0001"); });
  EXPECT_EQ(open(), migrations::Outcome::Upgraded);
  with_connection([&](Connection& c) {
    EXPECT_EQ(migrations::stored_revision(c), "0002");
    const auto names = schema::table_names(c);
    EXPECT_NE(std::find(names.begin(), names.end(), "extra"), names.end());
  });
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir() / "backups"), fs::directory_iterator()), 1);
}

TEST_F(Runner, InterruptedRestoreKeepsTheCatalogueClosed) {
  EXPECT_EQ(open(), migrations::Outcome::Created);
  // A record's name carries a 32-character id between the catalogue name and the suffix. The
  // 31-character one below must be ignored, or a stray file could keep the catalogue closed.
  const auto record = data_dir() / (".corvane.sqlite3." + std::string(32, 'a') + ".restore-pending");
  test::write_file(record, "{}");
  test::write_file(data_dir() / (".corvane.sqlite3." + std::string(31, 'a') + ".restore-pending"), "{}");  // not a record
  EXPECT_EQ(catalogue_recovery::pending(catalogue), std::vector<fs::path>{record});
  try {
    open();
    FAIL();
  } catch (const CatalogueRecoveryRequired& e) {
    EXPECT_NE(std::string(e.what()).find("A catalogue restore was interrupted."), std::string::npos);
  }
  fs::remove(record);
  EXPECT_EQ(open(), migrations::Outcome::Upgraded);
}

TEST_F(Runner, BrokenReferencesAreRefusedOnEveryOpenAndForeignKeysComeBack) {
  EXPECT_EQ(open(), migrations::Outcome::Created);
  with_connection([](Connection& c) {
    // Enforcement is switched off on this connection so that a frame can name storage location 77,
    // which has no row.
    c.exec_script("PRAGMA foreign_keys=OFF");
    c.exec_script("INSERT INTO frame (storage_location_id, relative_path, analysis_status, analysis_status_source, "
                  "created_at) VALUES (77, 'a.fits', 'included', 'auto', '2024-01-01T00:00:00+00:00')");
  });
  // The stamp is already at the head, so this shows that references are checked even when no
  // script has to run, and that one refusal does not let the next open through.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(open(), CatalogueUpgradeBlocked);
  auto engine = Engine::open_unmigrated(catalogue);
  EXPECT_THROW(migrations::ensure_current(*engine, scripts), CatalogueUpgradeBlocked);
  {
    // The same engine is used after the refusal: a connection handed out again with enforcement
    // still off would accept broken rows without an error.
    auto c = engine->checkout();
    EXPECT_EQ(c->query_one("PRAGMA foreign_keys")->integer(0), 1);
  }
  engine->dispose();
}

TEST_F(Runner, ApplyRunsEveryScriptAfterTheStartAndStamps) {
  auto c = Connection::open(root() / "plain.sqlite3");
  // The caller owns the transaction around apply(), which runs the scripts and stamps inside it.
  c->exec_script("BEGIN IMMEDIATE");
  migrations::apply(*c, std::nullopt, "0002", scripts);
  c->exec_script("COMMIT");
  EXPECT_EQ(migrations::stored_revision(*c), "0002");
  EXPECT_EQ(schema::table_names(*c), (std::vector<std::string>{"alembic_version", "extra", "frame"}));

  // A script with its own COMMIT would end the caller's transaction halfway and make a later
  // rollback useless, so apply() must throw.
  script("0003_commits.sql", "-- revision: 0003\n-- down_revision: 0002\nCOMMIT;\n");
  c->exec_script("BEGIN IMMEDIATE");
  EXPECT_THROW(migrations::apply(*c, std::string("0002"), "0003", scripts), Error);
}
