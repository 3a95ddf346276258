#include <gtest/gtest.h>

#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;

TEST(JsonText, StoredFormKeepsOrderAndNumberKinds) {
  Json j = Json::object();
  j["zeta"] = 1;
  j["alpha"] = 60.0;
  j["name"] = "M 31 Ä";
  j["list"] = Json::array({1, 2.5, nullptr, true});
  EXPECT_EQ(json_text(j), R"({"zeta": 1, "alpha": 60.0, "name": "M 31 \u00c4", "list": [1, 2.5, null, true]})");
  EXPECT_EQ(json_compact(j), R"({"zeta":1,"alpha":60.0,"name":"M 31 \u00c4","list":[1,2.5,null,true]})");
  EXPECT_EQ(json_text(Json("𝔸")), R"("\ud835\udd38")");
  EXPECT_EQ(json_text(Json(9007199254740993LL)), "9007199254740993");
}

TEST(JsonText, PrettyKeepsUnicode) {
  Json j = {{"a", "ü"}, {"b", Json::array({1})}};
  EXPECT_EQ(json_pretty(j), "{\n  \"a\": \"ü\",\n  \"b\": [\n    1\n  ]\n}");
}

TEST(JsonText, ShownSortsKeysAtEveryLevelAndKeepsUnicode) {
  const Json j = Json::parse(R"({"b": [1, {"z": 1, "a": 0.5}], "a": "Höhe", "ä": 1e-05})");
  EXPECT_EQ(json_shown(j), R"({"a": "Höhe", "b": [1, {"a": 0.5, "z": 1}], "ä": 1e-05})");
  EXPECT_EQ(json_shown(Json::array({1, 2})), "[1, 2]");
  EXPECT_EQ(json_shown(Json::object()), "{}");
}

TEST(JsonText, RoundTripTellsIntegersFromFloats) {
  const Json back = parse_json(json_text(Json{{"i", 3}, {"f", 3.0}}));
  EXPECT_TRUE(back["i"].is_number_integer());
  EXPECT_TRUE(back["f"].is_number_float());
  EXPECT_THROW(parse_json("{bad"), ValueError);
  EXPECT_THROW(parse_json("1e99999"), ValueError);  // a number the parser cannot hold
}

TEST(Truthiness, StoredValues) {
  const std::pair<Json, bool> cases[] = {
      {Json(false), false}, {Json(nullptr), false}, {Json(0), false}, {Json(0.0), false},
      {Json(""), false},    {Json::array(), false}, {Json::object(), false}, {Json(true), true},
      {Json(1), true},      {Json("false"), true},  {Json::array({0}), true},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(truthy(v), expected) << v.dump();
}
