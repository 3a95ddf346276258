/*
 * Tests how the catalogue is opened, owned and refused, using real files in a temporary profile
 * and a helper process as the competing owner. init() creates or returns one process-wide engine
 * and reset() gives it up, so a test resets before it edits the file directly or lets the helper
 * take it. Refusals are checked together with what they leave behind: the file's bytes, the backup
 * folder and the ownership.
 */
#include <gtest/gtest.h>

#include "db/engine.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/session.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

// Leaves the catalogue closed, so a test can prepare the file before anything opens it.
class Engines : public test::ProfileTest {
 protected:
  fs::path catalogue() const { return data_dir() / "corvane.sqlite3"; }
};

TEST_F(Engines, FirstOpenCreatesTheCatalogueAtTheHeadInWalMode) {
  auto engine = init();
  EXPECT_EQ(engine->path(), catalogue());
  EXPECT_TRUE(fs::is_regular_file(catalogue()));
  // foreign_keys is a setting of the single connection in SQLite, so it is read from one the
  // engine hands out.
  auto c = engine->checkout();
  EXPECT_EQ(c->query_one("PRAGMA journal_mode")->text(0), "wal");
  EXPECT_EQ(c->query_one("PRAGMA foreign_keys")->integer(0), 1);
  const auto names = schema::table_names(*c);
  EXPECT_EQ(names.size(), 32u);  // 31 tables and the version table
  EXPECT_EQ(schema::tables().size(), 31u);
  EXPECT_EQ(migrations::stored_revision(*c), migrations::head_revision());
  EXPECT_EQ(migrations::head_revision(), "0040");
  EXPECT_FALSE(fs::exists(data_dir() / "backups"));  // a new catalogue needs no copy
}

TEST_F(Engines, InitKeepsTheFirstEngineAndRetriesAfterAnError) {
  auto first = init();
  // The other path is ignored while an engine is open.
  auto second = init(root() / "elsewhere.sqlite3");
  EXPECT_EQ(first, second);
  // first and second still point to the engine, so reset() has to release the file itself;
  // otherwise the helper below could not hold it.
  reset();
  reset();  // safe when nothing is open

  test::Helper other({"hold-catalogue", QString::fromStdString(catalogue().string())});
  // Waiting for this line ensures that the other process owns the file before the session is
  // tried.
  ASSERT_EQ(other.first_line(), "held");
  try {
    session_scope([](Session&) {});
    FAIL();
  } catch (const CatalogueBusy& e) {
    EXPECT_EQ(std::string(e.what()),
              "The catalogue is in use. Close the other CORVANE window or wait for the running operation to "
              "finish, then try again.");
  }
  // A failed opening must not stay registered, or the later init() would return it instead of
  // trying again.
  EXPECT_EQ(current_engine(), nullptr);
  other.finish();
  EXPECT_NE(init(), nullptr);
}

TEST_F(Engines, SecondProcessIsRefusedWhileTheFirstOwnsTheCatalogue) {
  auto engine = init();
  test::Helper other({"open-catalogue", QString::fromStdString(catalogue().string())});
  EXPECT_EQ(other.first_line(), "busy");
  // The refused process must not have disturbed the owner, which can still write.
  session_scope([](Session& s) { s.exec("INSERT INTO app_setting (key, value) VALUES ('k', NULL)"); });
}

TEST_F(Engines, HardLinkedCatalogueIsRefused) {
  init();
  reset();
  // The second name lies outside the data directory, so looking through that folder would not
  // reveal it.
  fs::create_hard_link(catalogue(), root() / "second-name.sqlite3");
  try {
    init();
    FAIL();
  } catch (const CatalogueUnsafe& e) {
    EXPECT_EQ(std::string(e.what()),
              "This catalogue has hard-linked file names. Use a separate catalogue copy so that its database and "
              "recovery files have one safe location.");
  }
}

TEST_F(Engines, ForeignAndNewerDatabasesAreRefusedUntouched) {
  fs::create_directories(data_dir());
  {
    auto c = Connection::open(catalogue());
    c->exec_script("CREATE TABLE photos (name VARCHAR); INSERT INTO photos VALUES ('x');");
  }
  // Read after the block has closed its connection, so the bytes are final.
  const std::string before = test::read_file(catalogue());
  EXPECT_THROW(init(), CatalogueUpgradeBlocked);
  EXPECT_EQ(test::read_file(catalogue()), before);
  // The failed engine gave its ownership back.
  test::Helper other({"hold-catalogue", QString::fromStdString(catalogue().string())});
  EXPECT_EQ(other.first_line(), "held");
  other.finish();

  fs::remove(catalogue());
  init();
  reset();
  {
    auto c = Connection::open(catalogue());
    c->exec_script("UPDATE alembic_version SET version_num = '0099'");
  }
  EXPECT_THROW(init(), CatalogueUpgradeBlocked);
  // fs::is_empty throws for a missing path, so the folder itself must exist.
  EXPECT_TRUE(fs::is_empty(data_dir() / "backups"));  // the refused copy was removed
}

TEST_F(Engines, FailingConnectionSettingsLeaveTheEngineUsable) {
  test::write_file(catalogue(), std::string(4096, 'x'));  // not a database: the settings fail
  auto engine = Engine::open_unmigrated(catalogue());
  // Opening does not touch the content; the settings run at checkout and meet the invalid file
  // there.
  EXPECT_THROW(engine->checkout(), CorruptError);
  // The failed connection must not stay counted. After the bad file is removed, the same engine
  // connects again.
  EXPECT_EQ(engine->guard().connections(), 0u);
  fs::remove(catalogue());
  { auto c = engine->checkout(); }
  engine->dispose();
  EXPECT_FALSE(engine->guard().holds_lease());
}
