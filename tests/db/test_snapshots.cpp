/*
 * Follows catalogue copies through their life: taken and verified, listed from their file names,
 * compared with the open catalogue, judged due, pruned and validated. Tests that depend on age set
 * the clock themselves, so stamps and ages are exact. Tests about names, order and pruning use
 * zero-byte files, because those steps read the file name; tests about rows take real copies. A
 * due() answer depends on the newest copy before it, so the order of clock changes, inserts and
 * takes matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "db/catalogue_fixture.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

namespace {

class Snapshots : public test::CatalogueTest {
 protected:
  // A hook left installed would run in later tests, with references into a fixture that is gone.
  void TearDown() override {
    fault_points::clear();
    CatalogueTest::TearDown();
  }
  // Sets the clock to a UTC time given as ISO text.
  static void at(const char* iso) {
    const int64_t us = parse_iso(iso)->epoch_us;
    clock::set_source([us] { return us; });
  }
  fs::path backups() const { return data_dir() / "backups"; }
};

}  // namespace

TEST_F(Snapshots, TakeWritesAVerifiedCopyNamedByItsStampAndKind) {
  add_frames(3);
  at("2026-03-01T21:04:05");
  const auto copy = snapshots::take(*engine);
  EXPECT_EQ(copy.path, backups() / "corvane-20260301T210405-routine.sqlite3");
  EXPECT_EQ(copy.kind, "routine");
  EXPECT_EQ(snapshots::snapshot_counts(copy.path).at("frame"), 3);
  EXPECT_THROW(snapshots::take(*engine), FileExistsError);  // same kind within the same second
  EXPECT_THROW(snapshots::take(*engine, "recovery"), ValueError);
  const auto migration = snapshots::take(*engine, "migration");
  EXPECT_EQ(migration.path.filename(), "corvane-20260301T210405-migration.sqlite3");
}

TEST_F(Snapshots, ACopyThatLostOrGainedRowsIsRefusedAndRemoved) {
  add_frames(2);
  fault_points::install([&](std::string_view point) {
    if (point != "snapshot-copied") return;
    // Another writer commits between the copy and its comparison.
    auto c = Connection::open(catalogue());
    c->exec("INSERT INTO app_setting (key, value) VALUES ('late', NULL)");
  });
  try {
    snapshots::take(*engine);
    FAIL();
  } catch (const RuntimeError& e) {
    // The late row is in the source and not in the copy, hence source=1, copy=0. The refused file
    // is deleted as well, so it cannot be listed as a good copy.
    EXPECT_EQ(std::string(e.what()), "database copy lost or gained rows (app_setting: source=1, copy=0)");
  }
  EXPECT_TRUE(snapshots::snapshots().empty());
}

TEST_F(Snapshots, NamesAreReadBackStrictly) {
  fs::create_directories(backups());
  const char* listed[] = {"corvane-20260301T210405-routine.sqlite3", "corvane-20260302T000000-migration.sqlite3",
                          "replaced-20260303T000000-0a1b2c3d.sqlite3", "prepared-20260304T000000-deadbeef.sqlite3"};
  // Each of the first four breaks one rule: text after the kind, upper-case hex digits, recovery
  // under the corvane- prefix, a date of seven digits.
  const char* ignored[] = {"corvane-20260301T210405-routine-old.sqlite3", "replaced-20260303T000000-0A1B2C3D.sqlite3",
                           "corvane-20260301T210405-recovery.sqlite3", "corvane-2026030T210405-routine.sqlite3",
                           "restore-resolved-00000000000000000000000000000000.json", "notes.txt"};
  for (const char* n : listed) test::write_file(backups() / n, "");
  for (const char* n : ignored) test::write_file(backups() / n, "");
  const auto all = snapshots::snapshots();
  ASSERT_EQ(all.size(), 4u);
  // Newest first by the stamp in the name, and a replaced- file reads as kind recovery. The files
  // were all written just now, so the times cannot come from the file system.
  EXPECT_EQ(all[0].kind, "prepared");
  EXPECT_EQ(all[1].kind, "recovery");
  EXPECT_EQ(all[3].path.filename(), listed[0]);
  EXPECT_EQ(iso_utc(all[3].taken_at_us), "2026-03-01T21:04:05+00:00");
  EXPECT_EQ(snapshots::snapshots(std::string("migration")).size(), 1u);
}

TEST_F(Snapshots, LabelReadsLikeTheList) {
  snapshots::Snapshot s{"x", "routine", parse_iso("2026-03-01T21:04:00Z")->epoch_us, 2460000, std::nullopt};
  // Sizes are in decimal megabytes: 2460000 / 1000000 = 2.46, shown as 2.5. The time goes to the
  // minute, and a kind without a text of its own appears as it is.
  EXPECT_EQ(s.label(), "2026-03-01 21:04 UTC · Weekly catalogue copy · 2.5 MB");
  s.kind = "other";
  EXPECT_EQ(s.label(), "2026-03-01 21:04 UTC · other · 2.5 MB");
}

TEST_F(Snapshots, ChecksCompareWithTheOpenCatalogue) {
  add_frames(2);
  at("2026-03-01T00:00:00");
  const auto copy = snapshots::take(*engine);
  add_frames(1, "g");
  test::write_file(backups() / "corvane-20260302T000000-routine.sqlite3", "");  // zero bytes
  const auto list = snapshots::inspect_snapshots(*engine);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_TRUE(list[0].check && list[1].check);
  EXPECT_TRUE(list[0].check->suspicious());  // the empty file cannot be compared
  // SQLite opens a zero-byte file as a database without tables, so either an error or missing
  // tables is a valid finding.
  EXPECT_TRUE(list[0].check->error || !list[0].check->missing_tables.empty());
  EXPECT_EQ(list[1].check->missing_rows, 3);  // a volume, a project and a frame since
  EXPECT_TRUE(list[1].check->suspicious());

  // The open catalogue's counts come first, the copy's second: 5 - 1 = 4 extra frames, with the
  // alembic_version row left out of the sum.
  const auto fewer = snapshots::compare_counts({{"frame", 1}}, {{"frame", 5}, {"alembic_version", 1}});
  EXPECT_EQ(fewer.extra_rows, 4);
  EXPECT_FALSE(fewer.suspicious());  // an older state with more rows is fine
  // One version row does not keep a copy from counting as empty when its data tables hold nothing.
  const auto empty = snapshots::compare_counts({{"frame", 1}, {"alembic_version", 1}}, {{"frame", 0}, {"alembic_version", 1}});
  EXPECT_TRUE(empty.empty);
}

TEST_F(Snapshots, DueAfterSevenDaysOrWhenATableGrew) {
  add_frames(1);
  at("2026-03-01T00:00:00");
  snapshots::take(*engine);
  const struct {
    const char* now;
    bool due;
  } cases[] = {{"2026-03-07T21:36:00", false}, {"2026-03-08T00:00:00", true}};  // 6.9 and 7.0 days
  for (const auto& c : cases) {
    at(c.now);
    EXPECT_EQ(snapshots::due("routine", 7, engine.get()), c.due) << c.now;
  }
  // Two days after the copy, age cannot make one due, so the change below comes from the added row
  // alone.
  at("2026-03-03T00:00:00");
  EXPECT_FALSE(snapshots::due("routine", 7, engine.get()));
  session_scope([](Session& s) { s.exec("INSERT INTO app_setting (key, value) VALUES ('grown', NULL)"); });
  EXPECT_TRUE(snapshots::due("routine", 7, engine.get()));
  EXPECT_FALSE(snapshots::due("routine", 7));  // without a source engine only the age counts
  const auto taken = snapshots::take_if_due(*engine);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(snapshots::take_if_due(*engine));
}

TEST_F(Snapshots, TaskRowsTheProgramWritesItselfDoNotMakeACopyDueThoughTheCheckCountsThem) {
  // A copy of a catalogue without data: a task row alone must neither count as growth nor
  // turn the copy into an "empty" one.
  at("2026-03-01T00:00:00");
  snapshots::take(*engine);
  int task = 0;
  const auto task_row = [&task] {
    session_scope([&task](Session& s) {
      s.exec("INSERT INTO task_summary (id, owner, state, revision, created_at, payload) "
             "VALUES (?, 'owner', 'succeeded', 1, '2026-03-01T00:00:00+00:00', '{}')",
             {"task-" + std::to_string(++task)});
    });
  };
  const auto setting = [] {
    session_scope([](Session& s) { s.exec("INSERT INTO app_setting (key, value) VALUES ('grown', NULL)"); });
  };
  // The cases share one catalogue and run in this order. Task rows pile up without effect; the
  // setting makes a copy due, and the copy then taken is the new baseline, so the task row after
  // it is no growth either.
  const struct {
    const char* grown;
    std::function<void()> grow;
    bool due;
  } cases[] = {
      {"one task row", task_row, false},
      {"two more task rows", [&] { task_row(), task_row(); }, false},
      {"a setting", setting, true},
      {"a task row after a fresh copy", task_row, false},
      {"a frame", [this] { add_frames(1); }, true},
  };
  int64_t minutes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grown);
    c.grow();
    // One minute (60000000 microseconds) per case keeps the age far below seven days and gives
    // each copy a stamp of its own, as a second routine copy in the same second would throw.
    const int64_t now = parse_iso("2026-03-01T00:00:00")->epoch_us + ++minutes * 60000000;
    clock::set_source([now] { return now; });
    EXPECT_EQ(snapshots::due("routine", 7, engine.get()), c.due);
    if (c.due) {
      ASSERT_TRUE(snapshots::take_if_due(*engine));
    }
  }
  EXPECT_EQ(snapshots::snapshots(std::string("routine")).size(), 3u);

  // The copy's own check still counts every table.
  task_row();
  const auto newest = snapshots::inspect_snapshots(*engine, std::string("routine")).at(0);
  ASSERT_TRUE(newest.check);
  EXPECT_EQ(newest.check->missing_rows, 1);
  EXPECT_TRUE(newest.check->suspicious());
  EXPECT_FALSE(snapshots::due("routine", 7, engine.get()));
}

TEST_F(Snapshots, PruneKeepsFiveOfEachKindAndNeverTouchesRecoveryCopies) {
  fs::create_directories(backups());
  for (int day = 1; day <= 7; ++day) {
    const std::string d = (day < 10 ? "0" : "") + std::to_string(day);
    test::write_file(backups() / ("corvane-202603" + d + "T000000-routine.sqlite3"), "");
    test::write_file(backups() / ("corvane-202603" + d + "T000000-migration.sqlite3"), "");
  }
  // Older than the others, so these would be the first to go if one limit covered every kind.
  test::write_file(backups() / "replaced-20260101T000000-00000000.sqlite3", "");
  test::write_file(backups() / "prepared-20260101T000000-00000000.sqlite3", "");
  const auto removed = snapshots::prune();
  // Seven of each kind less the five newest leaves days 1 and 2 of both, so 2 + 2 files go.
  EXPECT_EQ(removed.size(), 4u);
  EXPECT_EQ(removed[0].filename(), "corvane-20260302T000000-routine.sqlite3");
  EXPECT_EQ(snapshots::snapshots(std::string("routine")).size(), 5u);
  EXPECT_EQ(snapshots::snapshots(std::string("migration")).size(), 5u);
  EXPECT_EQ(snapshots::snapshots(std::string("recovery")).size(), 1u);
  EXPECT_EQ(snapshots::snapshots(std::string("prepared")).size(), 1u);
}

TEST_F(Snapshots, ValidationTexts) {
  add_frames(1);
  const auto good = snapshots::take(*engine).path;
  snapshots::validate_database(good);

  // Every variant is a fresh file copied from the valid one with one script run on it, so the
  // message can be traced to that script.
  auto variant = [&](const std::string& name, const std::string& sql) {
    const fs::path p = root() / name;
    fs::copy_file(good, p);
    auto c = Connection::open(p);
    c->exec_script(sql);
    return p;
  };
  // The broken case turns enforcement off so that a frame can point at project 999, which does not
  // exist.
  const struct {
    fs::path path;
    const char* text;
  } cases[] = {
      {variant("nocat.sqlite3", "DROP TABLE frame"), "This file is not a CORVANE catalogue."},
      {variant("newer.sqlite3", "UPDATE alembic_version SET version_num = '0099'"),
       "This catalogue requires a different CORVANE version."},
      {variant("norow.sqlite3", "DELETE FROM alembic_version"), "This catalogue requires a different CORVANE version."},
      {variant("broken.sqlite3", "PRAGMA foreign_keys=OFF; UPDATE frame SET project_id = 999"),
       "The catalogue failed its integrity check."},
      {variant("oldschema.sqlite3", "DROP TABLE alembic_version; DROP TABLE object_alias"),
       "This unversioned catalogue is not a supported initial schema."},
  };
  for (const auto& c : cases) {
    try {
      snapshots::validate_database(c.path);
      FAIL() << c.path;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.text) << c.path;
    }
  }
  // A missing version table is accepted as long as the rest of the schema is complete; oldschema
  // above fails because object_alias is gone too.
  snapshots::validate_database(variant("unversioned.sqlite3", "DROP TABLE alembic_version"));
}
