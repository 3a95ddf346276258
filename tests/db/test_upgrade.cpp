/*
 * Brings catalogues built at older revisions up to the head and checks what remains. build_old()
 * writes the file directly, then init() or ensure_current() migrates it, and rows() or a
 * checked-out connection reads the outcome. On the way init() takes a migration copy of the old
 * file.
 */
#include <gtest/gtest.h>

#include "db/engine.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/snapshots.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

namespace {

class Upgrades : public test::ProfileTest {
 protected:
  fs::path catalogue() const { return data_dir() / "corvane.sqlite3"; }
  // A catalogue built by the revision scripts up to `revision`, with a few rows.
  void build_old(const std::string& revision, bool stamp_version = true) {
    fs::create_directories(data_dir());
    auto c = Connection::open(catalogue());
    c->exec_script("BEGIN");
    migrations::apply(*c, std::nullopt, revision);
    if (!stamp_version) c->exec_script("DROP TABLE alembic_version");
    c->exec_script(
        "INSERT INTO storage_location (id, label, volume_id) VALUES (1, 'Disk', 'fsuuid-1');"
        "INSERT INTO project (id, name, status, created_at) VALUES (1, 'M 31', 'active', '2024-01-01T00:00:00+00:00');"
        "INSERT INTO frame (id, project_id, storage_location_id, relative_path, analysis_status, "
        "analysis_status_source, created_at) VALUES (1, 1, 1, 'a.fits', 'included', 'auto', '2024-01-01T00:00:00+00:00');");
    c->exec_script("COMMIT");
  }
  // A connection of its own reads the file afresh, apart from the engine's connections. The table
  // goes into the SQL as it is, so pass a plain name.
  int64_t rows(const std::string& table) {
    auto c = Connection::open(catalogue(), OpenMode::ReadOnly);
    return c->query_one("SELECT COUNT(*) FROM " + table)->integer(0);
  }
};

}  // namespace

TEST_F(Upgrades, OlderCatalogueIsCopiedOnceThenUpgradedWithItsRows) {
  build_old("0037");
  auto engine = init();
  EXPECT_EQ(migrations::stored_revision(*engine), migrations::head_revision());
  EXPECT_EQ(snapshots::snapshots(std::string("migration")).size(), 1u);
  EXPECT_EQ(rows("frame"), 1);
  EXPECT_EQ(rows("project"), 1);
  reset();
  init();  // a current catalogue takes no second copy
  EXPECT_EQ(snapshots::snapshots(std::string("migration")).size(), 1u);
}

TEST_F(Upgrades, UnversionedCatalogueIsAdopted) {
  build_old("0001", false);
  auto engine = init();
  EXPECT_EQ(migrations::stored_revision(*engine), migrations::head_revision());
  EXPECT_EQ(rows("frame"), 1);
  const auto copies = snapshots::snapshots(std::string("migration"));
  ASSERT_EQ(copies.size(), 1u);
  snapshots::validate_database(copies[0].path);  // the unversioned copy passed its own checks
}

TEST_F(Upgrades, FailingScriptLeavesTheOldRevisionRowsAndForeignKeys) {
  build_old("0037");
  // The real chain plus a head whose script fails half-way.
  const fs::path dir = root() / "migrations";
  fs::create_directories(dir / "versions");
  for (const auto& r : migrations::chain()) fs::copy_file(r.file, dir / "versions" / r.file.filename());
  // The DELETE works and the INSERT fails, so the frame still counted below proves a rollback. The
  // stored revision 0037 shows that the steps from there to 0040 are undone as well.
  test::write_file(dir / "versions" / "0041_fails.sql",
                   "-- revision: 0041\n-- down_revision: 0040\n"
                   "DELETE FROM frame;\nINSERT INTO no_such_table VALUES (1);\n");
  // Opened unmigrated, so the catalogue is still at 0037 when the failing chain starts.
  auto engine = Engine::open_unmigrated(catalogue());
  EXPECT_THROW(migrations::ensure_current(*engine, dir), OperationalError);
  {
    auto c = engine->checkout();
    EXPECT_EQ(migrations::stored_revision(*c), "0037");
    EXPECT_EQ(c->query_one("SELECT COUNT(*) FROM frame")->integer(0), 1);
    EXPECT_EQ(c->query_one("PRAGMA foreign_keys")->integer(0), 1);
  }
  engine->dispose();
}

TEST_F(Upgrades, MigrationCopiesArePrunedToFive) {
  fs::create_directories(data_dir() / "backups");
  // Six old copies plus the one init() takes make seven; pruning keeps five.
  for (int d = 1; d <= 6; ++d) {
    test::write_file(data_dir() / "backups" / ("corvane-2024010" + std::to_string(d) + "T000000-migration.sqlite3"), "");
  }
  build_old("0037");
  init();
  EXPECT_EQ(snapshots::snapshots(std::string("migration")).size(), 5u);
}
