// The hidden-object setting of the target field: its stored form, reading values of any shape,
// and writing only exceptions.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/planning/field_preferences.hpp"

using namespace corvane;
using namespace corvane::field_preferences;

namespace {

class FieldPreferences : public test::ArchiveTest {
 protected:
  std::optional<std::string> stored() {
    const auto row = db().query_one("SELECT value FROM app_setting WHERE key = ?", {std::string(SETTINGS_KEY)});
    if (!row) return std::nullopt;
    return row->opt_text(0).value_or("NULL");
  }
  void store(const std::string& text) {
    db().exec("INSERT OR REPLACE INTO app_setting (key, value) VALUES (?, ?)", {std::string(SETTINGS_KEY), text});
  }
};

TEST_F(FieldPreferences, OnlyExceptionsAreStoredAndTheRowGoesWithTheLastOne) {
  EXPECT_TRUE(hidden_objects(db(), 7).empty());
  EXPECT_EQ(save_hidden_objects(db(), 7, {"NGC 7000"}), (std::set<std::string>{"NGC 7000"}));
  EXPECT_EQ(stored(), R"({"7": ["NGC 7000"]})");
  // Code-point order whatever the order given; empty names dropped.
  save_hidden_objects(db(), 7, {"NGC 7000", "IC 5070", "", "Ångström", "ngc 1"});
  EXPECT_EQ(stored(), R"({"7": ["IC 5070", "NGC 7000", "ngc 1", "\u00c5ngstr\u00f6m"]})");
  EXPECT_EQ(hidden_objects(db(), 7), (std::set<std::string>{"IC 5070", "NGC 7000", "ngc 1", "Ångström"}));
  save_hidden_objects(db(), 12, {"M 31"});
  save_hidden_objects(db(), 7, {});
  EXPECT_EQ(stored(), R"({"12": ["M 31"]})");
  EXPECT_TRUE(save_hidden_objects(db(), 12, {""}).empty());
  EXPECT_FALSE(stored().has_value());
  // Clearing a project that has nothing adds no row.
  save_hidden_objects(db(), 3, {});
  EXPECT_FALSE(stored().has_value());
}

TEST_F(FieldPreferences, StoredValuesOfAnyShapeReadSafely) {
  const std::pair<const char*, std::set<std::string>> cases[] = {
      {"\"garbage\"", {}},
      {"null", {}},
      {"[\"7\"]", {}},
      {R"({"7": "NGC 1"})", {}},
      {R"({"8": ["NGC 1"]})", {}},
      {R"({"7": ["NGC 1", 5, null, "", ["x"], {"a": 1}, "IC 2", "NGC 1"]})", {"IC 2", "NGC 1"}},
  };
  for (const auto& [text, names] : cases) {
    store(text);
    EXPECT_EQ(hidden_objects(db(), 7), names) << text;
  }
  // A value that is no object is replaced by a proper one at the next change; other members
  // (also of projects long gone) stay as they were.
  store("\"garbage\"");
  save_hidden_objects(db(), 7, {"NGC 1"});
  EXPECT_EQ(stored(), R"({"7": ["NGC 1"]})");
  store(R"({"999": ["gone"], "7": ["old"]})");
  save_hidden_objects(db(), 7, {"new"});
  EXPECT_EQ(stored(), R"({"999": ["gone"], "7": ["new"]})");
  save_hidden_objects(db(), 7, {});
  EXPECT_EQ(stored(), R"({"999": ["gone"]})");
}

TEST(FieldPreferenceValues, WithHiddenSetsOrRemovesOneMember) {
  EXPECT_EQ(with_hidden(Json(), 1, {"b", "a"}), (Json{{"1", {"a", "b"}}}));
  EXPECT_EQ(with_hidden(Json{{"1", {"x"}}, {"2", {"y"}}}, 1, {}), (Json{{"2", {"y"}}}));
  EXPECT_EQ(with_hidden(Json::array(), 1, {}), Json::object());
  EXPECT_EQ(hidden_in(Json{{"-3", {"z"}}}, -3), (std::set<std::string>{"z"}));
}

}  // namespace
