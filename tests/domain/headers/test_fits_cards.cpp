// Cards and values by the FITS standard's rules, read without any file.
#include <gtest/gtest.h>

#include "domain/headers/fits_header.hpp"
#include "util/json.hpp"

using namespace corvane;
using namespace corvane::fits_header;
using namespace std::string_literals;

namespace {

// Pads to a full card of 80 bytes; a longer text would be cut.
std::string card(std::string text) {
  text.resize(CARD_BYTES, ' ');
  return text;
}

}  // namespace

TEST(FitsCards, KeywordAndWrittenValue) {
  struct Case {
    std::string text;
    std::string keyword;
    std::string value;
    bool valid = true;
  };
  // The position of "=" decides most cases. In "  OBJECT= 'M 31'" it falls in column 9, so the
  // value is read although the leading blanks make the keyword invalid. In "OBJECT= 'M 31'" it
  // falls in column 7, so it becomes part of the keyword field and there is no value.
  const std::vector<Case> cases = {
      {"OBJECT  = 'M 31'           / target", "OBJECT", "'M 31'"},
      {"object  = 'M 31'", "OBJECT", "'M 31'"},
      {"DATE-OBS= '2024-03-01'", "DATE-OBS", "'2024-03-01'"},
      {"EXPTIME =                 300. / seconds", "EXPTIME", "300."},
      {"SLASH   = 12/3", "SLASH", "12"},
      {"QUOTE   = 'it''s' / it is", "QUOTE", "'it''s'"},
      {"EMPTYTXT= ''", "EMPTYTXT", "''"},
      {"CPLX    = (1.5, -2) / pair", "CPLX", "(1.5, -2)"},
      {"NOVALUE =                      / only a comment", "NOVALUE", ""},
      {"NOVALUE =", "NOVALUE", ""},
      // Values that cannot be delimited are no values.
      {"OPEN    = 'no closing quote", "OPEN", ""},
      {"OPEN    = (1.5, -2", "OPEN", ""},
      // The value indicator belongs in columns 9 and 10; elsewhere the card is commentary.
      {"EXPTIME  =                300.", "EXPTIME", ""},
      {"EXPTIME =300.", "EXPTIME", ""},
      {"COMMENT = 'not a value'", "COMMENT", ""},
      {"HISTORY = 1", "HISTORY", ""},
      {"        = 5", "", ""},
      {"CONTINUE  'more&'  / go on", "CONTINUE", "'more&'"},
      {"HIERARCH ESO DET CHIP NAME = 'chip 1' / name", "ESO DET CHIP NAME", "'chip 1'"},
      {"HIERARCH without a value", "HIERARCH", ""},
      // Keyword fields against the rules.
      {"ZIMAGE =                     T", "ZIMAGE =", "", false},
      {"OBJECT= 'M 31'", "OBJECT=", "", false},
      {"  OBJECT= 'M 31'", "  OBJECT", "'M 31'", false},
      {"GA\x01N    =                  120", "GA\x01N", "120", false},
      {"GAIN\xc3\xa9  =                  120", "GAIN\xc3\xa9", "120", false},
  };
  for (const Case& c : cases) {
    const std::string bytes = card(c.text);
    const CardFields fields = split_card(bytes);
    EXPECT_EQ(fields.keyword, c.keyword) << c.text;
    EXPECT_EQ(fields.value, c.value) << c.text;
    EXPECT_EQ(fields.valid_keyword, c.valid) << c.text;
  }
  // A text may close in the last column.
  const std::string last = "LONG    = '" + std::string(68, 'x') + "'";
  // Ten columns of keyword and indicator, two quotes and 68 characters make exactly 80. Without
  // the closing quote the same text has no value.
  ASSERT_EQ(last.size(), CARD_BYTES);
  EXPECT_EQ(split_card(last).value, last.substr(10));
  EXPECT_EQ(split_card(card("LONG    = '" + std::string(68, 'x'))).value, "");
  // Short input is read as far as it goes.
  EXPECT_EQ(split_card("GAIN").keyword, "GAIN");
  EXPECT_EQ(split_card("GAIN    = 12").value, "12");
  EXPECT_EQ(split_card("").keyword, "");
}

TEST(FitsCards, TypedValues) {
  struct Case {
    std::string written;
    Value expected;
  };
  // Quoted text loses trailing blanks but keeps leading ones. An unquoted number tries integer,
  // then double: the 24-digit one is too large for int64_t and becomes a double, while 1E999 is
  // too large for a double and stays text. D works as an exponent letter like E. Only a lone T or
  // F is a bool, and nothing written gives the undefined value.
  const std::vector<Case> cases = {
      {"'  M 31  '", "  M 31"s},
      {"'it''s'", "it's"s},
      {"''", ""s},
      {"'&'", "&"s},
      {"T", true},
      {"F", false},
      {"TRUE", "TRUE"s},
      {"120", int64_t{120}},
      {"+5", int64_t{5}},
      {"-0", int64_t{0}},
      {"12\t", int64_t{12}},
      {"300.", 300.0},
      {"1.5D2", 150.0},
      {"1.5d-1", 0.15},
      {"-2.5E+3", -2500.0},
      {"123456789012345678901234", 123456789012345678901234.0},
      {"1E999", "1E999"s},
      {"(1.5, -2)", "(1.5, -2)"s},
      {"1-2", "1-2"s},
      {"nan", "nan"s},
      {"\xa0", "\xa0"s},
      {"", Value{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_value(c.written), c.expected) << c.written << " gave " << json_text(to_json(parse_value(c.written)));
  }
}

// The keyword field must be END in either case, starting in the first column; what follows the
// field is ignored. A bare three-byte "END" is refused because it is shorter than a card.
TEST(FitsCards, EndCards) {
  EXPECT_TRUE(is_end_card(card("END")));
  EXPECT_TRUE(is_end_card(card("end")));
  EXPECT_TRUE(is_end_card(card("END     trailing text")));
  EXPECT_FALSE(is_end_card(card("ENDING  = 1")));
  EXPECT_FALSE(is_end_card(card(" END")));
  EXPECT_FALSE(is_end_card("END"));
}
