/*
 * Checks that keywords come out of an XISF header with the right values and types, and that
 * damaged or unsuitable input gives no result. The file tests build header XML, wrap it in the
 * binary preamble and read it from disk or straight from memory; both routes must agree. The value
 * tests then cover the steps behind this: turning raw text into typed JSON, and deriving frame
 * type and object name from the keywords.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "domain/headers/readers_fixtures.hpp"
#include "domain/headers/xisf_reader.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::xisf_reader;
namespace fx = corvane::test::fixtures;

namespace {

// File name and content are chosen separately, so a test can put good bytes under a bad name and
// the reverse.
class XisfFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_.path() / name;
    fx::write_bytes(path, bytes);
    return path;
  }
  test::TempDir dir_;
};

// Overwrites only the little-endian length field at offset 8, so the claimed length no longer fits
// the real header: 300 becomes the bytes 2C 01 00 00. The input needs at least 12 bytes; it is
// taken by value, so the caller's good copy stays intact.
std::string with_length(std::string bytes, uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(8 + i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

TEST_F(XisfFiles, ReadsTheKeywordsOfTheHeaderOnly) {
  // OBJECT appears twice: the later value wins but keeps the place of the first. EXPTIME turns
  // into a float, NCOMBINE into an integer, and T stays text.
  const std::string xml = fx::xisf_header_xml({{"IMAGETYP", "'Master Dark Flat'"}, {"OBJECT", "'NGC869 '"},
                                               {"EXPTIME", "60."}, {"NCOMBINE", "12"}, {"ROWORDER", "T"},
                                               {"OBJECT", "'NGC 869'"}, {"NOTE", "'a & b'"}});
  // Pixel data behind the header is never looked at.
  const fs::path path = write("Master Dark.XISF", fx::xisf_bytes(xml) + std::string(8192, '\xff'));
  // The upper-case suffix must be accepted as well.
  const auto keywords = read_keywords(path);
  ASSERT_TRUE(keywords);
  // Comparing the text rather than the JSON value also fixes the order of the keywords.
  EXPECT_EQ(json_text(*keywords),
            R"({"IMAGETYP": "Master Dark Flat", "OBJECT": "NGC 869", "EXPTIME": 60.0, "NCOMBINE": 12, )"
            R"("ROWORDER": "T", "NOTE": "a & b"})");
  EXPECT_EQ(frame_type_of(keywords), "dark_flat");
  EXPECT_EQ(object_of(keywords), "NGC 869");
  EXPECT_EQ(parse_keywords(fx::file_bytes(path)), keywords);
}

// Each case spoils one condition of an otherwise readable file.
TEST_F(XisfFiles, AnythingButAReadableHeaderGivesNothing) {
  const std::string good = fx::xisf_bytes(fx::xisf_header_xml({{"OBJECT", "'M 27'"}}));
  // Entity b would expand to six times ten characters. The header is refused rather than expanded.
  const std::string xml_with_dtd =
      "<?xml version=\"1.0\"?><!DOCTYPE xisf [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
      "<xisf><FITSKeyword name=\"OBJECT\" value=\"&b;\"/></xisf>";
  // The two length cases fail for different reasons: MAX_HEADER_BYTES + 1 is over the limit, while
  // MAX_HEADER_BYTES is allowed but claims more than the file holds.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"registration.xdrz", good},
      {"no suffix", good},
      {"signature.xisf", "XISF0200" + good.substr(8)},
      {"zero length.xisf", with_length(good, 0)},
      {"too long.xisf", with_length(good, MAX_HEADER_BYTES + 1)},
      {"longest claimed.xisf", with_length(good, MAX_HEADER_BYTES)},
      {"truncated.xisf", good.substr(0, good.size() - 1)},
      {"short.xisf", good.substr(0, 10)},
      {"empty.xisf", ""},
      {"broken xml.xisf", fx::xisf_bytes("<xisf><FITSKeyword name=\"A\" value=\"1\"></xisf>")},
      {"entities.xisf", fx::xisf_bytes(xml_with_dtd)},
      {"undeclared entity.xisf", fx::xisf_bytes("<xisf><FITSKeyword name=\"A\" value=\"&lol;\"/></xisf>")},
      {"unbound prefix.xisf", fx::xisf_bytes("<x:xisf><x:FITSKeyword name=\"A\" value=\"1\"/></x:xisf>")},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(read_keywords(write(name, bytes))) << name;
  }
  EXPECT_FALSE(read_keywords(dir_.path() / "missing.xisf"));
  // A matching suffix is not enough; the path must lead to a file.
  fs::create_directory(dir_.path() / "folder.xisf");
  EXPECT_FALSE(read_keywords(dir_.path() / "folder.xisf"));
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.xisf").c_str(), 0600), 0);
  EXPECT_FALSE(read_keywords(dir_.path() / "pipe.xisf"));  // refused, never waited on
  // One byte short of the 16 that come before the XML.
  EXPECT_FALSE(parse_keywords(good.substr(0, 15)));
  // The control: the same bytes under a proper name do read, so the refusals above come from what
  // each case changed.
  EXPECT_TRUE(read_keywords(write("good.xisf", good)));
}

TEST_F(XisfFiles, KeywordElementsWithAndWithoutNamespace) {
  // Elements count with or without the namespace prefix. Those lacking a name or a value
  // attribute, or with an empty name, are skipped, while an empty value is kept. The OBJECT value
  // starts with blanks, not with a quote, so it is trimmed but keeps its quotes.
  const auto prefixed = parse_keywords(
      fx::xisf_bytes("<?xml version=\"1.0\"?><x:xisf xmlns:x=\"http://www.pixinsight.com/xisf\">"
                     "<x:FITSKeyword name=\"OBJECT\" value=\"  'M 27'\"/><FITSKeyword name=\"\" value=\"1\"/>"
                     "<FITSKeyword name=\"NOVALUE\"/><FITSKeyword value=\"1\"/><FITSKeyword name=\"EMPTY\" value=\"\"/>"
                     "<Property id=\"OBJECT\" value=\"'ignored'\"/></x:xisf>"));
  ASSERT_TRUE(prefixed);
  EXPECT_EQ(json_text(*prefixed), R"({"OBJECT": "'M 27'", "EMPTY": ""})");

  // A readable header without keywords gives an empty object, which callers can tell from no
  // result.
  const auto none = parse_keywords(fx::xisf_bytes(fx::xisf_header_xml({})));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(frame_type_of(none));
  EXPECT_FALSE(object_of(none));
  EXPECT_FALSE(frame_type_of(std::nullopt));
  EXPECT_FALSE(object_of(std::nullopt));
}

TEST(XisfValues, ParseValue) {
  // Only plain decimal numbers are converted: hex and 1e999, which overflows a double, stay text.
  // A single quote is no quoted pair and is kept.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"'NGC869 '", "NGC869"}, {"'  M 27'", "M 27"}, {"60.", 60.0},    {"1.5E2", 150.0}, {"12", 12},
      {" -7 ", -7},            {"T", "T"},           {"", ""},         {"''", ""},       {"'", "'"},
      {"1e999", "1e999"},      {"1.2.3", "1.2.3"},   {"0x10", "0x10"}, {" abc ", "abc"},
  };
  for (const auto& [raw, expected] : cases) {
    const Json got = parse_value(raw);
    EXPECT_EQ(got, expected) << raw;
    // Number equality may not tell 60 from 60.0, so the type is compared separately.
    EXPECT_EQ(got.type(), expected.type()) << raw;
  }
}

TEST(XisfValues, FrameTypeAndObject) {
  // Dark and flat together mean dark_flat, so neither word may decide alone. Master by itself
  // names no type, and a number is no type either.
  const std::vector<std::pair<Json, std::optional<std::string>>> types = {
      {"Master Dark Flat", "dark_flat"}, {"MasterBias", "bias"}, {"Master Light", "light"}, {"Flat Field", "flat"},
      {"Master", std::nullopt},          {"ZERO", "bias"},        {"Dark", "dark"},         {"", std::nullopt},
      {12, std::nullopt},
  };
  for (const auto& [value, expected] : types) {
    EXPECT_EQ(frame_type_of(Json{{"IMAGETYP", value}}), expected) << value.dump();
  }
  EXPECT_FALSE(object_of(Json{{"OBJECT", "   "}}));
  EXPECT_EQ(object_of(Json{{"OBJECT", " M 31 "}}), "M 31");
  // Unlike the frame type, an object name may be a number and is turned into text.
  EXPECT_EQ(object_of(Json{{"OBJECT", 31}}), "31");
  EXPECT_FALSE(object_of(Json{{"IMAGETYP", "Light"}}));
}
