// The catalogue's declared tables, the schema they create, the revision chain that reaches the
// same schema from older catalogues, and the record layer's defaults and relationships.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "db/engine.hpp"
#include "db/migrations.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"
#include "util/time_text.hpp"

namespace corvane::db {
namespace {

using schema::LiveTable;
using testing::ElementsAre;
using testing::IsEmpty;

// The result refers into the vector passed in, so that vector must outlive it. A missing table
// throws, so a misspelt name fails the test with a clear message instead of comparing against an
// empty table.
const LiveTable& live_table(const std::vector<LiveTable>& all, std::string_view name) {
  for (const auto& t : all) {
    if (t.name == name) return t;
  }
  throw std::runtime_error("no table " + std::string(name));
}

// The order of the input is kept, so comparing two such lists also catches a difference in order.
std::vector<std::string> names_of(const std::vector<LiveTable>& all) {
  std::vector<std::string> out;
  for (const auto& t : all) out.push_back(t.name);
  return out;
}

// Runs the revision scripts like the upgrade does: foreign keys off, one transaction.
void migrate(Connection& c, const std::optional<std::string>& from, const std::string& to) {
  c.exec_script("PRAGMA foreign_keys=OFF");
  c.exec_script("BEGIN IMMEDIATE");
  migrations::apply(c, from, to);
  c.exec_script("COMMIT");
  c.exec_script("PRAGMA foreign_keys=ON");
}

// Builds the schema straight from the declarations and stamps it with the head, without running a
// script. The dereference needs the script folder to be found, since the head is read from there.
void create_head(Connection& c) {
  c.exec_script("BEGIN IMMEDIATE");
  schema::create_all(c);
  migrations::stamp(c, *migrations::head_revision());
  c.exec_script("COMMIT");
}

// Every row of a table as values, by the given columns, in row-id order.
std::vector<std::vector<Value>> rows_of(Connection& c, const std::string& table,
                                        const std::vector<std::string>& columns) {
  // SQLite cannot bind identifiers, so table and column names are joined into the statement
  // unquoted. Callers pass names that were read from the schema.
  std::string list;
  for (const auto& col : columns) list += (list.empty() ? "" : ", ") + col;
  std::vector<std::vector<Value>> out;
  // A fixed order makes the lists comparable before and after a rebuild. For tables with an
  // integer primary key the row id is that key, so it survives copying the rows into a new table.
  for (const auto& r : c.query("SELECT " + list + " FROM " + table + " ORDER BY rowid")) out.push_back(r.values());
  return out;
}

std::vector<std::string> columns_of(Connection& c, const std::string& table) {
  std::vector<std::string> out;
  // Field 1 of a table_info row is the column name; field 0 is its position.
  for (const auto& r : c.query("PRAGMA table_info(" + table + ")")) out.push_back(r.text(1));
  return out;
}

// The result is dereferenced unchecked, so the statement must yield a row. A bare count(*) does so
// even for an empty table.
int64_t count(Connection& c, const std::string& sql, const Params& params = {}) {
  return c.query_one(sql, params)->integer(0);
}

class SchemaTest : public test::ProfileTest {
 protected:
  fs::path file(const std::string& name) const { return root() / name; }
  // A test that needs two files must name at least one of them, as a second call with the default
  // name would try to create the tables again. Enforcement is switched on after the schema exists
  // and its transaction has ended.
  std::unique_ptr<Connection> created(const std::string& name = "head.sqlite3") {
    auto c = Connection::open(file(name));
    create_head(*c);
    c->exec_script("PRAGMA foreign_keys=ON");
    return c;
  }
};

// --- declarations and the created schema -------------------------------------------------

TEST_F(SchemaTest, DeclaresThirtyOneTablesParentsFirst) {
  // The order of this list is a rule: each foreign key must name a table declared earlier or its
  // own, so tables can be created and filled from front to back. A new table has to be placed
  // after its parents, and the count here raised.
  const auto& tables = schema::tables();
  ASSERT_EQ(tables.size(), 31u);
  std::set<std::string> seen;
  for (const schema::TableDef* t : tables) {
    // insert() reports false in second when the name was already there, so this one call records
    // the table and finds duplicates.
    EXPECT_TRUE(seen.insert(t->name).second) << t->name << " declared twice";
    EXPECT_EQ(schema::find_table(t->name), t);
    for (const auto& c : t->columns) {
      // The first test guards the dereference of an absent key. A column that refers to its own
      // table, such as project.mosaic_id, needs no earlier table.
      if (!c.foreign_key || c.foreign_key->table == t->name) continue;
      EXPECT_TRUE(seen.count(c.foreign_key->table)) << t->name << "." << c.name << " names a later table";
    }
    for (const auto& rel : t->relationships) {
      // A relationship is declared on the parent but rests on a column of the child. Following it
      // the other way checks that the column exists and that its foreign key leads back to this
      // table.
      const schema::TableDef* child = schema::find_table(rel.child_table);
      ASSERT_NE(child, nullptr) << rel.child_table;
      const schema::ColumnDef* col = child->column(rel.child_column);
      ASSERT_NE(col, nullptr) << rel.child_table << "." << rel.child_column;
      ASSERT_TRUE(col->foreign_key.has_value());
      EXPECT_EQ(col->foreign_key->table, t->name);
    }
  }
  EXPECT_EQ(schema::find_table("session")->record, "ObservingSession");

  auto c = created();
  // The set yields its 31 names in order, but the version table is appended at the end; sorting
  // again gives the 32 names in the order that table_names() returns.
  std::vector<std::string> expected(seen.begin(), seen.end());
  expected.push_back("alembic_version");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(schema::table_names(*c), expected);
}

TEST_F(SchemaTest, CreatedColumnsHaveTheirKindsNullabilityDefaultsAndKeys) {
  auto c = created();
  const auto live = schema::describe_live(*c);
  // The fields mirror what SQLite reports for a column. The default is the SQL text, so "0" is a
  // string here, and pk is the 1-based place within the primary key, or 0 for a column outside it.
  struct Case {
    const char* table;
    const char* column;
    const char* type;
    bool notnull;
    std::optional<std::string> default_value;
    int pk;
  };
  // backup_launch_check shows the composite case: job_id has place 1 and launch_id place 2, so one
  // job can have many launches. Columns such as analysis_status are NOT NULL without a default, so
  // plain SQL has to supply them.
  const Case cases[] = {
      {"frame", "id", "INTEGER", true, {}, 1},
      {"frame", "analysis_status", "VARCHAR", true, {}, 0},
      {"frame", "analysis_status_source", "VARCHAR", true, {}, 0},
      {"frame", "exposure_seconds", "FLOAT", false, {}, 0},
      {"frame", "raw_header", "JSON", false, {}, 0},
      {"frame", "created_at", "VARCHAR", true, {}, 0},
      {"project", "status", "VARCHAR", true, {}, 0},
      {"project", "hidden", "BOOLEAN", true, "0", 0},
      {"project", "in_statistics", "BOOLEAN", true, "1", 0},
      {"session", "session_date", "VARCHAR", false, {}, 0},
      {"session_merge", "source_session_id", "INTEGER", true, {}, 0},
      {"project_merge", "record", "JSON", true, {}, 0},
      {"observing_site", "latitude", "FLOAT", true, {}, 0},
      {"backup_run", "protected", "BOOLEAN", true, {}, 0},
      {"backup_run", "id", "VARCHAR", true, {}, 1},
      {"backup_launch_check", "job_id", "VARCHAR", true, {}, 1},
      {"backup_launch_check", "launch_id", "VARCHAR", true, {}, 2},
      {"task_summary", "payload", "JSON", true, {}, 0},
      {"app_setting", "key", "VARCHAR", true, {}, 1},
      {"app_setting", "value", "JSON", false, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.table) + "." + k.column);
    const auto& cols = live_table(live, k.table).columns;
    auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& x) { return x.name == k.column; });
    // Fatal on purpose: the checks below dereference the iterator, which must not be the end.
    ASSERT_NE(it, cols.end());
    EXPECT_EQ(it->type, k.type);
    EXPECT_EQ(it->notnull, k.notnull);
    EXPECT_EQ(it->default_value, k.default_value);
    EXPECT_EQ(it->pk, k.pk);
  }

  // Only the two project flags carry a database default; only backup tables have delete rules.
  std::vector<std::string> defaults, rules;
  for (const auto& t : live) {
    for (const auto& col : t.columns) {
      if (col.default_value) defaults.push_back(t.name + "." + col.name);
    }
    for (const auto& fk : t.foreign_keys) {
      // An empty on_delete means that no rule was declared. Tables whose names start with
      // "backup_" are left out here, and their rules are checked one by one in the next test.
      if (!fk.on_delete.empty() && t.name.rfind("backup_", 0) != 0) rules.push_back(t.name + "." + fk.from);
    }
  }
  EXPECT_THAT(defaults, ElementsAre("project.hidden", "project.in_statistics"));
  EXPECT_THAT(rules, IsEmpty());
  // GLOB is case-sensitive, so these patterns find the keywords in capitals. Rows without SQL
  // text, such as automatic indexes, give NULL and are not counted.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM sqlite_master WHERE sql GLOB '*CHECK*' OR sql GLOB '*AUTOINCREMENT*'"), 0);
}

TEST_F(SchemaTest, CreatedIndexesAndForeignKeysAreTheDeclaredOnes) {
  auto c = created();
  const auto live = schema::describe_live(*c);
  // The where text is compared as written, so rewording the condition of a partial index counts as
  // a change even if it means the same.
  struct IndexCase {
    const char* table;
    const char* name;  // empty: an unnamed unique constraint
    std::vector<std::string> columns;
    bool unique;
    const char* where;
  };
  // The order of columns is part of the comparison, because SQLite can search an index just by its
  // leading columns. Moving session_id from the front of ix_frame_session_rollup would keep the
  // same set of columns but make the index useless for a lookup by session.
  const IndexCase indexes[] = {
      {"frame", "ix_frame_unreviewed", {"frame_type", "processing_origin"}, false, "analysis_detail IS NULL"},
      {"frame",
       "ix_frame_project_rollup",
       {"project_id", "frame_type", "capture_purpose", "processing_origin", "session_id", "exposure_seconds",
        "file_size_bytes", "analysis_status", "instrument", "storage_location_id"},
       false,
       ""},
      {"frame",
       "ix_frame_session_rollup",
       {"session_id", "frame_type", "capture_purpose", "processing_origin", "filter", "exposure_seconds",
        "analysis_status", "captured_at"},
       false,
       ""},
      {"frame",
       "ix_frame_type_rollup",
       {"frame_type", "project_id", "instrument", "gain", "offset", "set_temp_c", "exposure_seconds", "binning_x",
        "binning_y", "read_mode", "filter", "session_id", "telescope", "processing_origin", "capture_purpose",
        "analysis_status", "quarantined_at"},
       false,
       ""},
      {"frame", "uq_frame_location_path", {"storage_location_id", "relative_path"}, true, ""},
      {"frame", "ix_frame_scan_root_id", {"scan_root_id"}, false, ""},
      {"frame", "ix_frame_hash", {"file_hash"}, false, ""},
      {"frame",
       "ix_frame_file_evidence",
       {"id", "storage_location_id", "project_id", "processing_origin", "file_size_bytes", "file_mtime",
        "relative_path", "frame_type", "capture_purpose", "filter", "bayer_pattern", "frame_ra_deg", "frame_dec_deg"},
       false,
       "id IS NOT NULL"},
      {"frame",
       "ix_frame_not_present",
       {"id", "availability_state"},
       false,
       "availability_state IS NOT NULL AND availability_state <> 'present'"},
      {"session", "ix_session_date", {"session_date"}, false, ""},
      {"session", "ix_session_setup_id", {"setup_id"}, false, ""},
      {"session_merge", "ix_session_merge_key", {"session_date", "project_id", "instrument", "telescope"}, false, ""},
      {"capture_goal", "uq_capture_goal_project_kind_label", {"project_id", "kind", "normalized_label"}, true, ""},
      {"backup_evidence", "uq_backup_frame_job", {"frame_id", "job_id"}, true, ""},
      {"backup_recovery", "ix_backup_recovery_started_at", {"started_at"}, false, ""},
      {"object_alias", "", {"raw_object"}, true, ""},
      {"analysis_profile", "", {"normalized_name"}, true, ""},
  };
  for (const IndexCase& k : indexes) {
    SCOPED_TRACE(std::string(k.table) + " " + k.name);
    const schema::LiveIndex expected{k.name, k.columns, k.unique, k.where};
    // Contains compares the whole entry but tolerates other indexes on the table, so further ones
    // would pass unnoticed without a count.
    EXPECT_THAT(live_table(live, k.table).indexes, testing::Contains(expected));
  }
  // Nine of the twelve are spelled out above. The total catches an index that is added or lost
  // among the three that are not.
  EXPECT_EQ(live_table(live, "frame").indexes.size(), 12u);

  struct ForeignKeyCase {
    const char* table;
    schema::LiveForeignKey key;
  };
  // A key reads as column, parent table, parent column and delete rule. Settings and evidence go
  // with their job by CASCADE, while runs and recoveries stay as history with the reference set to
  // NULL. The last four have no rule, so deleting a parent that is still named is refused.
  const ForeignKeyCase keys[] = {
      {"backup_destination", {"job_id", "backup_job", "id", "CASCADE"}},
      {"backup_retention", {"job_id", "backup_job", "id", "CASCADE"}},
      {"backup_schedule", {"job_id", "backup_job", "id", "CASCADE"}},
      {"backup_launch_check", {"job_id", "backup_job", "id", "CASCADE"}},
      {"backup_evidence", {"frame_id", "frame", "id", "CASCADE"}},
      {"backup_evidence", {"job_id", "backup_job", "id", "CASCADE"}},
      {"backup_run", {"job_id", "backup_job", "id", "SET NULL"}},
      {"backup_recovery", {"backup_id", "backup_run", "id", "SET NULL"}},
      {"frame", {"session_id", "session", "id", ""}},
      {"frame", {"project_id", "project", "id", ""}},
      {"project", {"mosaic_id", "project", "id", ""}},
      {"session", {"setup_id", "equipment_setup", "id", ""}},
  };
  for (const ForeignKeyCase& k : keys) {
    SCOPED_TRACE(std::string(k.table) + "." + k.key.from);
    EXPECT_THAT(live_table(live, k.table).foreign_keys, testing::Contains(k.key));
  }
  // The exact match shows that source_session_id is a bare number without a foreign key. It can
  // therefore go on naming a session that no longer exists.
  EXPECT_THAT(live_table(live, "session_merge").foreign_keys,
              ElementsAre(schema::LiveForeignKey{"target_session_id", "session", "id", ""}));
}

// --- the revision chain ------------------------------------------------------------------------

TEST_F(SchemaTest, ScriptsFormTheChainFromTheFirstRevisionToTheHead) {
  // The numbers need not be consecutive, as 0037 follows 0001 directly; the link is down_revision.
  // A new script changes the length, the last pair and the head checked here.
  const auto chain = migrations::chain();
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[0].id, migrations::INITIAL_REVISION);
  EXPECT_FALSE(chain[0].down_revision.has_value());
  EXPECT_EQ(chain[1].id, "0037");
  EXPECT_EQ(chain[1].down_revision, "0001");
  EXPECT_EQ(chain[2].id, "0038");
  EXPECT_EQ(chain[2].down_revision, "0037");
  EXPECT_EQ(chain[3].id, "0039");
  EXPECT_EQ(chain[3].down_revision, "0038");
  EXPECT_EQ(chain[4].id, "0040");
  EXPECT_EQ(chain[4].down_revision, "0039");
  EXPECT_EQ(migrations::head_revision(), "0040");
}

TEST_F(SchemaTest, MigratingAnEmptyFileToTheHeadGivesTheCreatedSchema) {
  // There are two ways to the head schema, the declarations and the scripts, and both must end the
  // same. A column added to one and not to the other shows up in this comparison.
  auto direct = created("direct.sqlite3");
  auto migrated = Connection::open(file("migrated.sqlite3"));
  migrate(*migrated, std::nullopt, "0001");
  EXPECT_EQ(schema::table_names(*migrated).size(), 9u);  // eight tables and the version table
  migrate(*migrated, "0001", "0037");
  migrate(*migrated, "0037", "0038");
  // This step crosses 0039 and 0040 in one transaction, while the earlier ones apply one revision
  // each, so both ways of walking the chain are used.
  migrate(*migrated, "0038", "0040");

  const auto a = schema::describe_live(*direct);
  const auto b = schema::describe_live(*migrated);
  // The readable difference comes first, so a failure says what differs. The plain equality below
  // backs it up, in case difference() overlooks something.
  EXPECT_EQ(schema::difference(a, b), "");
  EXPECT_EQ(names_of(a), names_of(b));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(migrations::stored_revision(*migrated), "0040");
  // The rebuilt tables keep no working names behind.
  EXPECT_EQ(count(*migrated, "SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_%' ESCAPE '\\'"), 0);
}

// The rows of the last unversioned schema survive the whole chain with every value.
TEST_F(SchemaTest, UpgradingFromTheFirstRevisionKeepsEveryRow) {
  const fs::path path = file("old.sqlite3");
  // The column names are saved before the upgrade because later revisions add columns. Selecting
  // by the old names compares just what the old rows held.
  std::map<std::string, std::vector<std::string>> old_columns;
  std::map<std::string, std::vector<std::vector<Value>>> old_rows;
  {
    // The connection lives in this inner block, so it is closed before the engine further down
    // opens the same file.
    auto c = Connection::open(path);
    migrate(*c, std::nullopt, "0001");
    // Each kind of row comes with values that are easily damaged in a rebuild: a time with an
    // offset, a 19-digit file time kept as text, a quote within a name, JSON text and many NULLs.
    // The ids start at 7 and 11, so a copy that numbered the rows afresh would be noticed.
    c->exec_script(R"sql(
      BEGIN;
      INSERT INTO storage_location (id, label, volume_id, last_known_mount)
        VALUES (1, 'Archive disk', 'uuid:1234', '/media/archive'), (2, 'Second disk', 'uuid:5678', NULL);
      INSERT INTO ignored_path (storage_location_id, relative_path, created_at)
        VALUES (1, 'tmp', '2024-05-01T10:00:00+00:00');
      INSERT INTO project (id, name, catalog_id, ra, dec, status, rating, notes, created_at)
        VALUES (1, 'Orion nebula', 'M42', 83.82, -5.39, 'active', 4, 'deep', '2024-05-01T10:00:00.250000+00:00'),
               (2, 'Heart', NULL, NULL, NULL, 'completed', NULL, NULL, '2024-05-02T10:00:00+00:00');
      INSERT INTO object_alias (raw_object, project_id) VALUES ('M 42', 1), ('IC1805', 2);
      INSERT INTO equipment_alias (kind, raw_name, canonical_name) VALUES ('telescope', 'RC8', 'GSO RC 8"');
      INSERT INTO session (id, project_id, session_date, instrument, telescope, focal_length_mm, filter_name, notes)
        VALUES (7, 1, '2024-04-30', 'ZWO ASI2600MM', 'RC8', 1624.0, 'Ha', 'windy');
      INSERT INTO frame (id, session_id, project_id, storage_location_id, relative_path, file_name, file_size_bytes,
                         file_hash, file_mtime, captured_at, frame_type, exposure_seconds, filter, gain, binning_x,
                         object, frame_ra, analysis_status, analysis_status_reason, raw_header, created_at)
        VALUES (11, 7, 1, 1, 'M42/light_001.fits', 'light_001.fits', 51840000, 'ab12', '1714510000123456789',
                '2024-04-30T22:01:02.5+02:00', 'light', 300.0, 'Ha', 100.0, 1, 'M 42', '05 35 17',
                'excluded', 'clouds', '{"EXPTIME": 300.0, "OBJECT": "M 42"}', '2024-05-01T10:00:00+00:00'),
               (12, NULL, NULL, 2, 'darks/dark_001.fits', 'dark_001.fits', NULL, NULL, NULL, NULL, 'dark', 300.0,
                NULL, NULL, NULL, NULL, NULL, 'included', NULL, NULL, '2024-05-01T10:00:01+00:00');
      COMMIT;
    )sql");
    for (const auto& name : schema::table_names(*c)) {
      // The version row is meant to change with the upgrade, so it cannot be part of the
      // comparison.
      if (name == migrations::VERSION_TABLE) continue;
      old_columns[name] = columns_of(*c, name);
      // A verdict source the old schema left unknown becomes "auto" (checked below).
      std::erase(old_columns[name], "analysis_status_source");
      // The rows are read after the column has been dropped from the list; the later read uses the
      // same list, so both sides have the same width.
      old_rows[name] = rows_of(*c, name, old_columns[name]);
    }
    // All the revisions up to the head run in a single transaction here, as for a user who skipped
    // every release in between.
    migrate(*c, "0001", *migrations::head_revision());

    for (const auto& [name, columns] : old_columns) {
      SCOPED_TRACE(name);
      EXPECT_EQ(rows_of(*c, name, columns), old_rows[name]);
    }
    // Switching enforcement back on does not examine existing rows, so references broken while it
    // was off would stay hidden without this check. An empty result means that there are none.
    EXPECT_THAT(c->query("PRAGMA foreign_key_check"), IsEmpty());
    // What the later revisions add to old rows.
    EXPECT_EQ(count(*c, "SELECT count(*) FROM frame WHERE analysis_status_source = 'auto'"), 2);
    // IS treats two NULLs as equal, which = does not. Frame 11 has 'Ha' in both columns and frame
    // 12 has NULL in both, so the count is 2; with = it would be 1.
    EXPECT_EQ(count(*c, "SELECT count(*) FROM frame WHERE filter_header IS filter"), 2);
    EXPECT_EQ(count(*c, "SELECT count(*) FROM project WHERE hidden = 0 AND in_statistics = 1"), 2);
  }

  // The upgraded file opens at the head as it is and reads through the record layer.
  auto engine = create_db_engine(path);
  Session session(engine);
  const auto frame = get<Frame>(session, 11);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->session_id, 7);
  EXPECT_EQ(frame->file_size_bytes, 51840000);
  // The time comes back as the text that was stored, with its +02:00 offset and single decimal,
  // and is not converted to UTC.
  EXPECT_EQ(frame->captured_at, "2024-04-30T22:01:02.5+02:00");
  EXPECT_EQ(frame->analysis_status, "excluded");
  EXPECT_EQ(frame->analysis_status_source, "auto");
  // The comparison is between parsed values, so spacing in the stored text does not matter.
  EXPECT_EQ(frame->raw_header, (Json{{"EXPTIME", 300.0}, {"OBJECT", "M 42"}}));
  EXPECT_EQ(frame->created_at, "2024-05-01T10:00:00+00:00");
  const auto project = get<Project>(session, 1);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->dec, -5.39);
  EXPECT_TRUE(project->in_statistics);
}

// The rows an old release wrote at "0037" (those the acceptance audit writes, plus backup
// records) survive the step to the head; the rebuilt tables keep their references working.
TEST_F(SchemaTest, UpgradingFromRelease0037KeepsItsRowsAndReferences) {
  auto c = Connection::open(file("release.sqlite3"));
  migrate(*c, std::nullopt, "0037");
  // migrate() leaves enforcement on, so parents are inserted before the rows that name them:
  // projects, sessions and the location before frames, and the job before its schedule and
  // evidence. The three frames carry the sources talix_window, manual and NULL, of which just the
  // NULL may change.
  c->exec_script(R"sql(
    BEGIN;
    INSERT INTO project (id, name, status, notes, ra, dec, created_at)
      VALUES (1, 'Kept target', 'active', 'Keep explicit target', 83.82, -5.39, '2026-01-01T00:00:00+00:00'),
             (2, 'Legacy filter', 'active', 'Keep explicit target', 83.82, -5.39, '2026-01-01T00:00:00+00:00');
    INSERT INTO session (id, project_id, session_date, notes)
      VALUES (1, 1, '2026-08-06', 'Keep night notes'), (2, 2, '2026-08-06', 'Keep night notes');
    INSERT INTO storage_location (id, label, volume_id)
      VALUES (1, 'Synthetic legacy archive', 'synthetic-legacy-volume');
    INSERT INTO frame (id, project_id, session_id, storage_location_id, relative_path, file_name, frame_type, filter,
                       filter_header, frame_ra_deg, frame_dec_deg, analysis_status, analysis_status_source,
                       analysis_status_reason, analysis_detail, raw_header, quality, created_at)
      VALUES (1, 1, 1, 1, 'legacy/1.fits', '1.fits', 'light', 'Ha', 'Ha', 2.6, -0.5, 'included', 'talix_window',
              'old model', '{"model": "talix_window", "filter": "Ha", "lines": [{"line": "Ha"}]}',
              '{"SIMPLE": true, "OBJECT": "Kept target"}', '{"background": 12.0}', '2026-01-01T00:00:00+00:00'),
             (2, 1, 1, 1, 'legacy/2.fits', '2.fits', 'light', 'Ha', 'Ha', 2.6, -0.5, 'included', 'manual',
              'Keep my legacy decision', '{"model": "talix_window", "manual": {"note": "Keep my legacy decision"}}',
              '{"SIMPLE": true}', '{"background": 12.0}', '2026-01-01T00:00:00+00:00'),
             (3, 2, 2, 1, 'legacy/3.fits', '3.fits', 'light', 'OIII', 'Ha', 37.9, 89.3, 'included', NULL,
              'old model', NULL, NULL, NULL, '2026-01-01T00:00:00+00:00');
    INSERT INTO app_setting (key, value) VALUES ('frame_position_rule', '{"rule": 2}');
    INSERT INTO backup_job (id, name, root, include_outputs, include_catalogue, speed_limit_mibps)
      VALUES ('job-1', 'Nightly', '/backup', 0, 1, 0);
    INSERT INTO backup_schedule (job_id, enabled, frequency, at_time, weekday, background, check_days, warning_days,
                                 revision, cancel_requested, test_after_backup, test_days, test_sample_size,
                                 test_catalogue, test_parent, test_sequence, notifications, notification_language)
      VALUES ('job-1', 1, 'weekly', '23:30', 4, 0, 7, 9, 3, 0, 1, 30, 50, 0, '/tests', 2, 'problems', 'en');
    INSERT INTO backup_evidence (frame_id, job_id, source, target, digest, size_bytes, source_mtime_ns,
                                 target_mtime_ns, volume_id, independent, verified_at, valid)
      VALUES (1, 'job-1', '/a/1.fits', '/backup/1.fits', 'ff', 10, 1, 2, 'vol', 1, '2026-01-02T00:00:00+00:00', 1);
    COMMIT;
  )sql");
  std::map<std::string, std::vector<std::string>> columns;
  std::map<std::string, std::vector<std::vector<Value>>> before;
  for (const auto& name : schema::table_names(*c)) {
    if (name == migrations::VERSION_TABLE) continue;
    columns[name] = columns_of(*c, name);
    // Here all columns are kept, including analysis_status_source, so the one expected change has
    // to be handled by hand below.
    before[name] = rows_of(*c, name, columns[name]);
  }
  migrate(*c, "0037", "0038");
  migrate(*c, "0038", "0040");

  for (const auto& [name, cols] : columns) {
    if (name == "frame") continue;  // one value changes, checked below
    SCOPED_TRACE(name);
    EXPECT_EQ(rows_of(*c, name, cols), before[name]);
  }
  auto frames = rows_of(*c, "frame", columns["frame"]);
  const auto& frame_columns = columns["frame"];
  // The position is looked up because the values of a row follow the column order of the old
  // table.
  const size_t source = static_cast<size_t>(
      std::find(frame_columns.begin(), frame_columns.end(), "analysis_status_source") - frame_columns.begin());
  ASSERT_EQ(frames.size(), 3u);
  // Rows come in row-id order, so index 2 is frame 3, the one written with a NULL source.
  EXPECT_EQ(frames[2][source], Value(std::string("auto")));
  // Putting the old NULL back and then comparing everything proves that this was the sole change
  // in the table. A talix_window or manual verdict that had been overwritten would still fail the
  // comparison.
  frames[2][source] = null_value();
  EXPECT_EQ(frames, before["frame"]);
  // The insert above names neither of these columns, so the values show what an old schedule is
  // given: its launch check follows the schedule.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM backup_schedule WHERE startup_check = 'schedule' AND last_launch_only = 0"),
            1);
  EXPECT_THAT(c->query("PRAGMA foreign_key_check"), IsEmpty());

  // The rebuilt frame table is still the parent of the copy evidence.
  c->exec("DELETE FROM frame WHERE id = 1");
  // The evidence row names frame 1 and goes by CASCADE. Had the rebuild left the foreign key
  // pointing at a working name, this delete would fail or leave the row behind.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM backup_evidence"), 0);
  // And the rebuilt schedule still goes with its job.
  c->exec("DELETE FROM backup_job");
  EXPECT_EQ(count(*c, "SELECT count(*) FROM backup_schedule"), 0);
}

// --- the record layer on a catalogue created by the program ------------------------------------

class CatalogueTest : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A new path gives a catalogue that is already at the head, so the tests can insert at once,
    // and automatic ids start from 1.
    engine_ = create_db_engine(file("catalogue.sqlite3"));
  }
  void TearDown() override {
    // The engine is let go before the base class tears down the profile in which its file lies.
    engine_.reset();
    SchemaTest::TearDown();
  }
  template <class F>
  auto scope(F&& fn) {
    // Every call is a session scope of its own, so a later call reads what was stored and not the
    // objects of an earlier one. When fn throws, the scope undoes its changes and passes the
    // exception on; the refusal tests rely on both.
    return session_scope(engine_, std::forward<F>(fn));
  }
  // Within this fixture the name hides the free count(), which takes a Connection. This one opens
  // its own scope, so it must not be used to look at uncommitted rows of another.
  int64_t count(const std::string& sql, const Params& params = {}) {
    return scope([&](Session& s) { return s.query_one(sql, params)->integer(0); });
  }
  // insert() fills in the generated id, so the record is returned after the insert and its id can
  // be used as a parent key straight away.
  StorageLocation volume(Session& s, const std::string& id) {
    StorageLocation v{.label = id, .volume_id = id};
    insert(s, v);
    return v;
  }
  // Just the two fields that form the unique key are given, so a second frame with the same
  // location and path is refused, and all the rest shows the defaults.
  Frame frame(Session& s, int64_t location, const std::string& path) {
    Frame f{.storage_location_id = location, .relative_path = path};
    insert(s, f);
    return f;
  }
  std::shared_ptr<Engine> engine_;
};

TEST_F(CatalogueTest, NewFrameGetsItsInsertDefaultsAndKeepsAbsentJsonAsNull) {
  const auto f = scope([&](Session& s) {
    const auto v = volume(s, "uuid:a");
    Frame absent = frame(s, v.id, "a.fits");
    // An explicit JSON null and an absent value are different in memory but must be stored alike,
    // as SQL NULL.
    Frame json_null{.storage_location_id = v.id, .relative_path = "b.fits", .raw_header = Json(nullptr)};
    insert(s, json_null);
    return absent;
  });
  EXPECT_GT(f.id, 0);
  // The record is read again in a new scope, so the checks below see the stored row.
  const auto stored = scope([&](Session& s) { return *get<Frame>(s, f.id); });
  EXPECT_EQ(stored.analysis_status, "included");
  EXPECT_EQ(stored.analysis_status_source, "auto");
  EXPECT_TRUE(std::regex_match(stored.created_at,
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?\+00:00)")))
      << stored.created_at;
  // insert() writes the defaults it applied back into the caller's record; otherwise the returned
  // frame would lack the status and time that the stored one has.
  EXPECT_EQ(stored, f);
  // The JSON text null would fail here and in the next check: it is not NULL, and its type is
  // text.
  EXPECT_EQ(count("SELECT count(*) FROM frame WHERE raw_header IS NULL"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM frame WHERE typeof(raw_header) = 'null'"), 2);

  // A time at a whole second has no fraction; any other keeps six digits.
  const int64_t second = 1767225600LL * 1000000;  // 2026-01-01T00:00:00Z
  // The clock counts in microseconds. Adding 120 gives .000120, padded to six digits, whereas a
  // whole second drops the fraction entirely.
  for (const auto& [at, text] : {std::pair{second, std::string("2026-01-01T00:00:00+00:00")},
                                 std::pair{second + 120, std::string("2026-01-01T00:00:00.000120+00:00")}}) {
    // The capture copies the value, so the clock source does not depend on the loop variable.
    clock::set_source([at = at] { return at; });
    const auto goal = scope([&](Session& s) {
      Project p{.name = "Timed"};
      insert(s, p);
      return p;
    });
    EXPECT_EQ(goal.created_at, text);
  }
}

TEST_F(CatalogueTest, NewRecordsGetTheirConstantDefaults) {
  scope([&](Session& s) {
    // Each record names just what has no default, so everything checked in the next scope was
    // filled in by the record layer.
    Project p{.name = "Same name"};
    Project twin{.name = "Same name"};  // names are not unique
    insert(s, p);
    insert(s, twin);
    FilterDefinition f{.raw_name = "Ha"};
    insert(s, f);
    ObservingSite site{.name = "Garden", .latitude = 50.0, .longitude = 7.0};
    insert(s, site);
    EquipmentSetup setup{.name = "RC8", .camera_name = "ASI2600", .telescope_name = "RC8"};
    insert(s, setup);
    BackupJob job{.id = "job", .name = "Nightly", .root = "/backup"};
    insert(s, job);
    BackupSchedule schedule{.job_id = "job"};
    insert(s, schedule);
  });
  // Reading in a second scope proves that the defaults reached the file. Every table is new, so
  // the first row of each with a number as key has id 1.
  scope([&](Session& s) {
    const auto p = *get<Project>(s, 1);
    EXPECT_EQ(p.status, "active");
    EXPECT_FALSE(p.hidden);
    EXPECT_TRUE(p.in_statistics);
    auto f = *get<FilterDefinition>(s, 1);
    EXPECT_EQ(f.kind, "unassigned");
    EXPECT_FALSE(f.assigned());
    // assigned() is worked out from kind: anything but "unassigned" counts, and no separate flag
    // has to be kept in step.
    f.kind = "narrowband";
    EXPECT_TRUE(f.assigned());
    EXPECT_EQ(get<ObservingSite>(s, 1)->color, "#4f8fda");
    EXPECT_EQ(get<EquipmentSetup>(s, 1)->color, "#8b6fcf");
    // A record with a text key is fetched through Params; the plain number form above serves
    // integer keys.
    const auto job = *get<BackupJob>(s, Params{std::string("job")});
    EXPECT_TRUE(job.include_catalogue);
    // An absent list is not the same as an empty one, so it must come back without a value.
    EXPECT_FALSE(job.project_ids.has_value());
    const auto sc = *get<BackupSchedule>(s, Params{std::string("job")});
    EXPECT_EQ(sc.frequency, "daily");
    EXPECT_EQ(sc.at_time, "22:00");
    EXPECT_EQ(sc.weekday, 0);
    EXPECT_EQ(sc.notifications, "off");
    EXPECT_EQ(sc.notification_language, "de");
    EXPECT_EQ(sc.startup_check, "schedule");
    EXPECT_EQ(sc.test_sample_size, 20);
    EXPECT_TRUE(sc.test_catalogue);
    EXPECT_EQ(sc.test_parent, "");
    // A new schedule has neither a next nor a last time; they are absent, not empty text or the
    // time of creation.
    EXPECT_FALSE(sc.next_backup_at || sc.next_check_at || sc.next_test_at || sc.last_started_at ||
                 sc.last_finished_at);
  });
  // A row written without naming the two flags takes them from the database.
  scope([&](Session& s) {
    // Status and creation time must be spelled out in plain SQL, because their defaults exist in
    // the record layer alone.
    s.exec("INSERT INTO project (name, status, created_at) VALUES ('Raw', 'active', '2026-01-01T00:00:00+00:00')");
  });
  EXPECT_EQ(count("SELECT count(*) FROM project WHERE name = 'Raw' AND hidden = 0 AND in_statistics = 1"), 1);
}

TEST_F(CatalogueTest, UniqueRulesRefuseDuplicatesOnly) {
  // The statements below name locations 1 and 2 and project 1 as literals, which holds because
  // these are the first rows of a new file.
  scope([&](Session& s) {
    const auto a = volume(s, "uuid:a");
    const auto b = volume(s, "uuid:b");
    frame(s, a.id, "light/1.fits");
    frame(s, b.id, "light/1.fits");  // the same path on another volume
    Project p{.name = "P"};
    insert(s, p);
  });
  // Each case: a statement accepted once, then the duplicate refused; `other` is accepted.
  struct Case {
    const char* first;
    const char* duplicate;
    const char* other;
  };
  // Uniqueness is judged on the normalised column, not on the label shown: 'HA ' clashes with 'Ha'
  // because both carry 'ha'. The database does not normalise anything itself, so whoever writes a
  // row has to. The third statement changes one part of the key and must pass, which shows that
  // the rule is no wider than intended.
  const Case cases[] = {
      {"INSERT INTO frame (storage_location_id, relative_path, analysis_status, analysis_status_source, created_at) "
       "VALUES (1, 'x.fits', 'included', 'auto', 't')",
       "INSERT INTO frame (storage_location_id, relative_path, analysis_status, analysis_status_source, created_at) "
       "VALUES (1, 'x.fits', 'included', 'auto', 't')",
       "INSERT INTO frame (storage_location_id, relative_path, analysis_status, analysis_status_source, created_at) "
       "VALUES (2, 'x.fits', 'included', 'auto', 't')"},
      {"INSERT INTO equipment_alias (kind, raw_name, canonical_name) VALUES ('telescope', 'RC8', 'RC 8')",
       "INSERT INTO equipment_alias (kind, raw_name, canonical_name) VALUES ('telescope', 'RC8', 'other')",
       "INSERT INTO equipment_alias (kind, raw_name, canonical_name) VALUES ('mount', 'RC8', 'Mount')"},
      {"INSERT INTO capture_goal (project_id, kind, label, normalized_label, target_seconds, created_at, updated_at) "
       "VALUES (1, 'filter', 'Ha', 'ha', 3600, 't', 't')",
       "INSERT INTO capture_goal (project_id, kind, label, normalized_label, target_seconds, created_at, updated_at) "
       "VALUES (1, 'filter', 'HA ', 'ha', 7200, 't', 't')",
       "INSERT INTO capture_goal (project_id, kind, label, normalized_label, target_seconds, created_at, updated_at) "
       "VALUES (1, 'signal', 'Ha', 'ha', 3600, 't', 't')"},
      {"INSERT INTO object_alias (raw_object, project_id) VALUES ('M 42', 1)",
       "INSERT INTO object_alias (raw_object, project_id) VALUES ('M 42', 1)",
       "INSERT INTO object_alias (raw_object, project_id) VALUES ('M42', 1)"},
      {"INSERT INTO analysis_profile (name, normalized_name, created_at, updated_at) VALUES ('Dark Sky', 'dark sky', "
       "'t', 't')",
       "INSERT INTO analysis_profile (name, normalized_name, created_at, updated_at) VALUES (' dark  SKY', "
       "'dark sky', 't', 't')",
       "INSERT INTO analysis_profile (name, normalized_name, created_at, updated_at) VALUES ('Moon', 'moon', 't', "
       "'t')"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first);
    EXPECT_NO_THROW(scope([&](Session& s) { s.exec(k.first); }));
    // Each statement has its own scope, so undoing the refused duplicate leaves the first row
    // stored, and the next statement starts afresh.
    EXPECT_THROW(scope([&](Session& s) { s.exec(k.duplicate); }), IntegrityError);
    EXPECT_NO_THROW(scope([&](Session& s) { s.exec(k.other); }));
  }
  // The same refusal must come through the record layer as through plain SQL.
  EXPECT_THROW(scope([&](Session& s) { frame(s, 1, "light/1.fits"); }), IntegrityError);
}

TEST_F(CatalogueTest, RemovingAVolumeTakesItsRulesAndFailsWhileFramesNameIt) {
  const auto [kept, busy] = scope([&](Session& s) {
    auto a = volume(s, "uuid:a");
    auto b = volume(s, "uuid:b");
    // Both volumes get the same two rules and just the second gets a frame, so the frame is the
    // one thing that can make the outcomes differ.
    for (const auto& v : {a, b}) {
      IgnoredPath ignored{.storage_location_id = v.id, .relative_path = "tmp"};
      insert(s, ignored);
      CapturePurposeRule rule{.storage_location_id = v.id, .relative_path = "framing", .purpose = "auxiliary"};
      insert(s, rule);
    }
    frame(s, b.id, "light.fits");
    return std::pair{a, b};
  });

  // remove() takes the rules along with the volume, yet the frame makes the database refuse the
  // volume. Whatever had been deleted by then must be back, so the two counts below are 1 and not
  // 0.
  EXPECT_THROW(scope([&](Session& s) { remove(s, busy); }), IntegrityError);
  EXPECT_EQ(count("SELECT count(*) FROM ignored_path WHERE storage_location_id = ?", {busy.id}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM capture_purpose_rule WHERE storage_location_id = ?", {busy.id}), 1);

  scope([&](Session& s) { remove(s, kept); });
  // The busy volume and its rules are what is left, one row in each table.
  EXPECT_EQ(count("SELECT count(*) FROM storage_location"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM ignored_path"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM capture_purpose_rule"), 1);
}

TEST_F(CatalogueTest, ProjectsAreRemovedWithWhatTheyOwnButNotWhileFramesNameThem) {
  const auto ids = scope([&](Session& s) {
    const auto v = volume(s, "uuid:a");
    Project mosaic{.name = "Mosaic"};
    insert(s, mosaic);
    Project panel{.name = "Panel", .mosaic_id = mosaic.id};
    insert(s, panel);
    Project named{.name = "Named by a frame"};
    insert(s, named);
    // The night belongs to the mosaic, and the frame after it names just the night, not the
    // project. That frame therefore tests detaching, while the frame of the third project tests
    // refusal.
    ObservingSession night{.project_id = mosaic.id, .session_date = "2026-08-06"};
    insert(s, night);
    Frame f{.session_id = night.id, .storage_location_id = v.id, .relative_path = "a.fits"};
    insert(s, f);
    Frame g{.project_id = named.id, .storage_location_id = v.id, .relative_path = "b.fits"};
    insert(s, g);
    CaptureGoal goal{.project_id = mosaic.id, .kind = "filter", .label = "Ha", .normalized_label = "ha",
                     .target_seconds = 3600};
    insert(s, goal);
    StackingPlan plan{.project_id = mosaic.id, .name = "A", .normalized_name = "a", .selection = Json::object()};
    insert(s, plan);
    ProjectMerge merge{.target_id = mosaic.id, .source_name = "Old", .record = Json::object()};
    insert(s, merge);
    // The records are copied out so that they can be removed in later scopes; frame f is needed by
    // id alone.
    return std::tuple{mosaic, named, f.id};
  });
  const auto& [mosaic, named, frame_id] = ids;

  // Plain SQL meets the foreign key directly. The record layer in the next line must end in the
  // same refusal and must not detach the frame to get its way.
  EXPECT_THROW(scope([&](Session& s) { s.exec("DELETE FROM project WHERE id = ?", {named.id}); }), IntegrityError);
  EXPECT_THROW(scope([&](Session& s) { remove(s, named); }), IntegrityError);

  // The mosaic owns one row in each of the four tables checked below, all of which go with it.
  scope([&](Session& s) { remove(s, mosaic); });
  for (const char* table : {"session", "capture_goal", "stacking_plan", "project_merge"}) {
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // The frame outlives its night: the session goes with the project, and the reference is cleared
  // first, since the foreign key would otherwise block the delete.
  EXPECT_EQ(count("SELECT count(*) FROM frame WHERE id = ? AND session_id IS NULL", {frame_id}), 1);
  // A panel is a project in its own right, so losing the mosaic clears its link and keeps the
  // panel.
  EXPECT_EQ(count("SELECT count(*) FROM project WHERE name = 'Panel' AND mosaic_id IS NULL"), 1);
}

TEST_F(CatalogueTest, DeletingABackupJobCascadesAndKeepsItsVersions) {
  scope([&](Session& s) {
    const auto v = volume(s, "uuid:a");
    const auto f = frame(s, v.id, "a.fits");
    BackupJob job{.id = "job", .name = "Nightly", .root = "/backup"};
    insert(s, job);
    BackupDestination destination{.job_id = "job", .root = "/backup", .identity = "uuid:b", .kind = "local",
                                  .bound_at = "2026-01-01T00:00:00+00:00"};
    insert(s, destination);
    BackupRetention retention{.job_id = "job"};
    insert(s, retention);
    BackupSchedule schedule{.job_id = "job"};
    insert(s, schedule);
    // Two checks for one job are accepted because launch_id is the second part of the key.
    for (const char* launch : {"launch-1", "launch-2"}) {
      BackupLaunchCheck check{.job_id = "job", .launch_id = launch, .requested_at = "2026-01-01T00:00:00+00:00"};
      insert(s, check);
    }
    BackupEvidence evidence{.frame_id = f.id, .job_id = "job", .source = "/a", .target = "/b", .digest = "ff",
                            .volume_id = "uuid:b", .independent = true, .verified_at = "2026-01-01T00:00:00+00:00"};
    insert(s, evidence);
    BackupRun run{.id = "run", .job_id = "job", .name = "Nightly", .root = "/backup",
                  .started_at = "2026-01-01T00:00:00+00:00", .inventory = "run/inventory.json"};
    insert(s, run);
    BackupRecovery recovery{.id = "rec", .backup_id = "run", .name = "Nightly", .source_root = "/a",
                            .destination = "/restore", .started_at = "2026-01-02T00:00:00+00:00",
                            .manifest = "rec.jsonl"};
    insert(s, recovery);
  });
  // The values of a composite key are given in key order, job first and launch second.
  EXPECT_TRUE(scope([](Session& s) {
    return get<BackupLaunchCheck>(s, Params{std::string("job"), std::string("launch-2")});
  }));

  // Plain SQL is used so that the rules of the database do the work, without help from the record
  // layer.
  scope([](Session& s) { s.exec("DELETE FROM backup_job WHERE id = 'job'"); });
  for (const char* table :
       {"backup_destination", "backup_retention", "backup_schedule", "backup_launch_check", "backup_evidence"}) {
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // The run describes files that still exist, so it stays and merely loses its link to the job.
  EXPECT_EQ(count("SELECT count(*) FROM backup_run WHERE id = 'run' AND job_id IS NULL"), 1);

  // The same rule holds one level down: a recovery stays when the run it came from is deleted.
  scope([](Session& s) { s.exec("DELETE FROM backup_run"); });
  EXPECT_EQ(count("SELECT count(*) FROM backup_recovery WHERE id = 'rec' AND backup_id IS NULL"), 1);
}

TEST_F(CatalogueTest, RemovingASetupOrSessionDetachesAndMergeTargetsStayProtected) {
  scope([&](Session& s) {
    EquipmentSetup setup{.name = "RC8", .camera_name = "ASI2600", .telescope_name = "RC8"};
    insert(s, setup);
    ObservingSession night{.session_date = "2026-08-06", .setup_id = setup.id};
    insert(s, night);
    ObservingSession target{.session_date = "2026-08-07"};
    insert(s, target);
    // No session has id 99. The insert passes because a merge keeps its source as a plain number,
    // whereas the target is a real reference.
    SessionMerge merge{.target_session_id = target.id, .source_session_id = 99, .batch = "b", .record = Json::object()};
    insert(s, merge);
    remove(s, setup);
  });
  // Both sessions count: the night has just lost its setup, and the target never had one.
  EXPECT_EQ(count("SELECT count(*) FROM session WHERE setup_id IS NULL"), 2);
  // Session 2 is the merge target, as it was inserted second. The merge has no delete rule and is
  // not detached by remove(), so the session cannot go while the merge names it.
  EXPECT_THROW(scope([](Session& s) { remove(s, *get<ObservingSession>(s, 2)); }), IntegrityError);
}

}  // namespace
}  // namespace corvane::db
