#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"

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

TEST(JsonText, PrettyPiecesPutTogetherAreThePrettyTextOfTheWhole) {
  const Json items = Json::array({Json::object(), Json::array(), Json{{"a", Json::array({1, Json{{"b", nullptr}}})}},
                                  "\xe2\x80\x93 Stra\xdf" "e", 2.5});
  struct Case {
    const char* name;
    Json object;  // "items" is filled from the items below
    size_t count;
    int indent;
  };
  const Case cases[] = {
      {"no items", Json{{"items", nullptr}}, 0, 2},
      {"first and only member", Json{{"items", nullptr}}, items.size(), 2},
      {"between other members", Json{{"before", Json{{"x", 1}}}, {"items", nullptr}, {"after", "\xc3\xa9"}}, items.size(), 2},
      {"one item, wider indent", Json{{"s", "t"}, {"items", nullptr}}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json whole = c.object;
    whole["items"] = Json::array();
    std::vector<std::string> texts;
    for (size_t i = 0; i < c.count; ++i) {
      whole["items"].push_back(items[i]);
      texts.push_back(json_pretty_at(items[i], 2, c.indent));
    }
    EXPECT_EQ(json_pretty_with_items(c.object, "items", texts, c.indent), json_pretty(whole, c.indent));
  }
  // At the top, a piece is the value's own pretty text.
  EXPECT_EQ(json_pretty_at(items, 0), json_pretty(items));
}

// The quick reader of flat lines reads a line as the general parser does, or leaves it to it.
TEST(JsonText, FlatLinesAreReadAsTheGeneralParserReadsThem) {
  const struct {
    std::string line;
    bool flat;
  } cases[] = {
      {R"({"operation": "atomic_json", "speed_limit_mibps": 0, "path": "/r/inventory.json", "text": "{\n  \"a\": \"\\\/\"\n}"})", true},
      {R"( { "a" : -12 , "b":true,"c":false,"d":null,"e":"" } )", true},
      {R"({})", true},
      {R"({"max": 999999999999999999, "neg": -0, "zero": 0})", true},
      {R"({"e": "\u00e9\u20ac\ud83d\udd2d\u0001\b\f\r\t\"\\"})", true},
      {R"({"A": "\u00C9"})", true},
      // A marked text is unmarked, as the general reader unmarks it; a malformed one stays as it is.
      {R"({"p": "\u0000Stra%dfe", "\u0000%ff": "\u0000%zz"})", true},
      // Left to the general reader: nesting, floats, long or odd numbers, repeated names, other bytes.
      {R"({"v": [1]})", false},
      {R"({"v": {}})", false},
      {R"({"v": 1.5})", false},
      {R"({"v": 1e3})", false},
      {R"({"v": 1234567890123456789})", false},
      {R"({"v": 01})", false},
      {R"({"v": -})", false},
      {R"({"a": 1, "a": 2})", false},
      {"{\"v\": \"\xc3\xa9\"}", false},
      {"{\"v\": \"tab\there\"}", false},
      {R"({"v": "\x"})", false},
      {R"({"v": "\udc00"})", false},
      {R"({"v": "\ud83d"})", false},
      {R"({"v": "\ud83d\u0041"})", false},
      {R"({"v": "\u12"})", false},
      {R"({"v": tru})", false},
      {R"({"v": true} x)", false},
      {R"({"v": "open)", false},
      {R"({"v": 1,})", false},
      {R"({"v" 1})", false},
      {R"([1])", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Json> flat = parse_flat_json(c.line);
    ASSERT_EQ(flat.has_value(), c.flat);
    if (!flat) continue;
    const Json general = parse_json(c.line);
    EXPECT_EQ(*flat, general);
    EXPECT_EQ(json_text(*flat), json_text(general));
  }
}

// Long texts go through in stretches, eight bytes tested at once: every character needing an
// escape, at every place in such a group and across a stretch's end, is written as the library
// writes it and read back by the quick reader as the general parser reads it.
TEST(JsonText, LongTextsAreWrittenAndReadAsEachCharacterOnItsOwn) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::string pieces[] = {"\"", "\\", "\n", "\r", "\t", "\b", "\f", "\x01", "\x1f", "/",
                                "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x94\xb8", "\\\"", "\\\\\"", "\"\\"};
  std::vector<std::string> texts;
  for (const std::string& piece : pieces) {
    for (size_t at = 0; at <= 17; ++at) texts.push_back(plain.substr(0, at) + piece + plain.substr(at));
    texts.push_back(piece + piece + piece);
  }
  // Journal lines many times a stretch long, with escapes landing on each side of its ends.
  std::string journal;
  for (int k = 0; journal.size() < 70000; ++k) {
    journal += "{\"path\": \"/n/" + std::to_string(k) + (k % 7 == 0 ? "\xc3\xa9" : "") + "\", \"b\": \"\\\\\\\"\"}\n";
  }
  texts.push_back(journal);
  texts.push_back(std::string(16375, 'x') + "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\n\n\n\n\n\n\x01\x01\x01" + std::string(9, 'y'));
  texts.push_back(std::string(16383, ' ') + "\\" + std::string(20000, '\\'));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    const Json value(text);
    const std::string written = json_text(value);
    EXPECT_EQ(written, value.dump(-1, ' ', true));
    EXPECT_EQ(json_text_unicode(value), value.dump(-1, ' ', false));
    const std::string line = "{\"text\": " + written + ", \"after\": \"x\"}";
    const std::optional<Json> flat = parse_flat_json(line);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ((*flat)["text"].get_ref<const std::string&>(), text);
    EXPECT_EQ(*flat, parse_json(line));
  }
  // DEL is no control character here (the library escapes it).
  EXPECT_EQ(json_text(Json(plain + "\x7f" + plain)), "\"" + plain + "\x7f" + plain + "\"");
  // Bytes that are no UTF-8 still make the whole text marked, wherever they come in a long text.
  const std::string odd = std::string(20000, 'a') + "\xff" + std::string(10, 'b');
  EXPECT_EQ(json_text(Json(odd)), "\"\\u0000" + std::string(20000, 'a') + "%ff" + std::string(10, 'b') + "\"");
  EXPECT_EQ(parse_flat_json("{\"t\": " + json_text(Json(odd)) + "}").value()["t"], odd);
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

// parse_json builds objects its own way (indexed past a few dozen members): it must read every
// text exactly as the library's parser does, order, repeated keys and errors included.
TEST(JsonText, ParseAgreesWithTheLibraryParser) {
  const auto many = [](int count, int repeat_every, const std::string& value) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
      const int name = repeat_every > 0 && i % repeat_every == repeat_every - 1 ? i / 2 : i;
      text += (i ? ", \"k" : "\"k") + std::to_string((name * 7919) % 1000) + "\": " + value + std::to_string(i) + "]";
    }
    return text + "}";
  };
  const std::string texts[] = {
      R"({"b": 1, "a": {"z": [1, 2.0, "x"], "y": null}, "b": 3})",  // a repeated key keeps its place
      many(31, 0, "["),                                              // just below the index
      many(32, 0, "["),                                              // the index starts at the last key
      many(2000, 5, "["),                                            // repeats found through the index
      many(40, 7, "[{\"n\": " + many(50, 3, "[") + "}, "),        // indexed objects inside indexed ones
      R"([{"a": 1, "a": {"a": [true, false]}}, [], {}, "\u00e9", -0.0, 18446744073709551615])",
      "  42 ",
  };
  for (const auto& text : texts) {
    const Json ours = parse_json(text);
    const Json library = Json::parse(text);
    EXPECT_EQ(json_text(ours), json_text(library)) << text.substr(0, 80);
  }
  const std::string bad_texts[] = {"{bad", "[1, 2", "{\"a\": 1} x", "", many(40, 0, "[").substr(1)};
  for (const auto& bad : bad_texts) {
    std::string library_message;
    try {
      const Json ignored = Json::parse(bad);
    } catch (const Json::exception& e) {
      library_message = std::string("invalid JSON: ") + e.what();
    }
    try {
      const Json ignored = parse_json(bad);
      ADD_FAILURE() << bad;
    } catch (const ValueError& e) {
      EXPECT_EQ(e.what(), library_message);
    }
  }
}

TEST(JsonText, BytesThatAreNotUtf8AreMarkedAndReadBackByteForByte) {
  // A file name is bytes: every text reads back as the bytes it was, through every writer.
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"caf\xe9", R"("\u0000caf%e9")"},                          // a Latin-1 name
      {"M42_Stra\xdf" "e_001.fits", R"("\u0000M42_Stra%dfe_001.fits")"},
      {"\xed\xa0\x80x", R"("\u0000%ed%a0%80x")"},               // an encoded surrogate
      {"\xf6\x84\xdd\x8b", R"("\u0000%f6%84\u074b")"},          // no lead byte beyond U+10FFFF
      {"\xf4\x90\x80\x80", R"("\u0000%f4%90%80%80")"},           // U+110000
      {"\xc0\xaf", R"("\u0000%c0%af")"},                         // overlong "/"
      {"\xe2\x82", R"("\u0000%e2%82")"},                         // cut off
      {"\x80" "a\xc3\xa9", R"("\u0000%80a\u00e9")"},              // stray continuation byte, then UTF-8
      {"100% \xff", R"("\u0000100%25 %ff")"},                    // a "%" among marked bytes
      {std::string("\0abc", 4), R"("\u0000%00abc")"},            // the marker itself leads
      {"\xf0\x9d\x94\xb8", R"("\ud835\udd38")"},                 // well-formed, four bytes
      {"50% \xc3\xa9", R"("50% \u00e9")"},                        // UTF-8 stays as it is
      {std::string("a\0b", 3), R"("a\u0000b")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_text(Json(c.bytes)), c.text);
    EXPECT_EQ(parse_json(json_text(Json(c.bytes))).get<std::string>(), c.bytes);
    Json keyed = Json::object();
    keyed[c.bytes] = Json::array({c.bytes});
    for (const std::string& text : {json_text(keyed), json_compact(keyed), json_pretty(keyed), json_text_unicode(keyed)}) {
      EXPECT_EQ(parse_json(text), keyed);
    }
  }
  EXPECT_EQ(marked_text("Stra\xdf" "e"), std::string("\0Stra%dfe", 9));
  EXPECT_EQ(unmarked_text(std::string("\0Stra%DFe", 9)), "Stra\xdf" "e");
  // Malformed escapes are no marked text, and read as they are.
  for (const std::string& text : {std::string("\0%"), std::string("\0%4"), std::string("\0%zz"), std::string("plain")}) {
    EXPECT_FALSE(unmarked_text(text)) << text;
  }
  EXPECT_EQ(parse_json(R"("\u0000%zz")").get<std::string>(), std::string("\0%zz", 4));
}

TEST(JsonText, JournalFormWritesUnicodeAsItselfAndAlwaysReadsBack) {
  Json j = Json::object();
  j["name"] = "Nächte 𝔸\t\"x\"";
  j["id"] = UINT64_MAX;
  j["low"] = INT64_MIN;
  j["ratio"] = 60.0;
  EXPECT_EQ(json_text_unicode(j), "{\"name\": \"Nächte 𝔸\\t\\\"x\\\"\", \"id\": 18446744073709551615, "
                                  "\"low\": -9223372036854775808, \"ratio\": 60.0}");
  const Json back = parse_json(json_text_unicode(j));
  EXPECT_EQ(back["id"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(back["low"].get<int64_t>(), INT64_MIN);
  // Bytes that are no UTF-8 character (a stray continuation, a cut end, an overlong form, a
  // surrogate) make the text marked, still valid UTF-8; a float that is not finite becomes null.
  const struct {
    std::string bytes;
    std::string written;
  } cases[] = {
      {"a\x80" "b", "\"\\u0000a%80b\""},
      {"\xC3", "\"\\u0000%c3\""},
      {"\xC0\xAF", "\"\\u0000%c0%af\""},
      {"\xED\xA0\x80", "\"\\u0000%ed%a0%80\""},
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_text_unicode(Json(c.bytes)), c.written);
    EXPECT_EQ(parse_json(json_text_unicode(Json(c.bytes))).get<std::string>(), c.bytes);
  }
  EXPECT_EQ(json_text_unicode(Json::array({std::nan(""), INFINITY})), "[null, null]");
}

TEST(Truthiness, StoredValues) {
  const std::pair<Json, bool> cases[] = {
      {Json(false), false}, {Json(nullptr), false}, {Json(0), false}, {Json(0.0), false},
      {Json(""), false},    {Json::array(), false}, {Json::object(), false}, {Json(true), true},
      {Json(1), true},      {Json("false"), true},  {Json::array({0}), true},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(truthy(v), expected) << v.dump();
}
