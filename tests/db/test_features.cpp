/*
 * Checks how the stored feature switches are read and written, against a real SQLite file that
 * holds just the app_setting table. The fixture opens an engine without migrations and creates
 * that table itself; store() then puts raw JSON text in place and load() reads it through the code
 * under test. The engine is disposed before the base tear-down runs.
 */
#include <gtest/gtest.h>

#include "db/engine.hpp"
#include "db/features.hpp"
#include "db/records.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;

class Features : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine = Engine::open_unmigrated(data_dir() / "corvane.sqlite3");
    session_scope(engine, [](Session& s) { s.exec(schema::create_table_sql(table_of<AppSetting>().def)); });
  }
  void TearDown() override {
    engine->dispose();
    ProfileTest::TearDown();
  }
  // The old row goes first, so a null pointer stands for "no row" and other text becomes the
  // single row, stored unparsed.
  void store(const char* json) {
    session_scope(engine, [&](Session& s) {
      s.exec("DELETE FROM app_setting");
      if (json) s.exec("INSERT INTO app_setting (key, value) VALUES ('features', ?)", {std::string(json)});
    });
  }
  features::Features load() {
    return session_scope(engine, [](Session& s) { return features::load(s); });
  }
  std::shared_ptr<Engine> engine;
};

TEST_F(Features, StoredMembersCountByTheirTruthValue) {
  // Truthiness decides, not type: 1 is on, 0 is off, and the non-empty string "false" is on. JSON
  // that is no object, or lacks the member, reads as off.
  const std::pair<const char*, bool> cases[] = {
      {nullptr, false},          {"[true]", false},          {"\"on\"", false}, {"{\"talix\": 1}", true},
      {"{\"talix\": 0}", false}, {"{\"other\": true}", false}, {"{\"talix\": \"false\"}", true},
  };
  for (auto [json, talix] : cases) {
    store(json);
    EXPECT_EQ(load().talix, talix) << (json ? json : "no row");
  }
}

TEST_F(Features, SaveWritesEveryFieldIntoOneRow) {
  session_scope(engine, [](Session& s) { features::save(s, {.talix = true}); });
  // The second save must replace the row; a plain insert would give two rows or a key conflict.
  session_scope(engine, [](Session& s) { features::save(s, {.talix = true}); });
  const auto rows = session_scope(engine, [](Session& s) { return s.query("SELECT key, value FROM app_setting"); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text(1), "{\"talix\": true}");
  EXPECT_TRUE(session_scope(engine, [](Session& s) { return features::talix_enabled(s); }));
  session_scope(engine, [](Session& s) { features::save(s, features::DEFAULTS); });
  EXPECT_FALSE(load().talix);
}
