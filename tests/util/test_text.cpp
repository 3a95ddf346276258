/*
 * Checks the text helpers: float formatting and rounding, splitting and case mapping, number
 * parsing and SHA-256. The expected values pin down edge cases such as ties, bytes that are not
 * UTF-8 and text with trailing characters. The last test switches the process's numeric locale and
 * restores it at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "util/text.hpp"

using namespace corvane;

TEST(FloatText, ShortestRoundTripLikeStoredData) {
  const std::pair<double, const char*> cases[] = {
      {60.0, "60.0"},       {0.1, "0.1"},        {-2.5, "-2.5"},          {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},  {1e-5, "1e-05"},     {0.0001, "0.0001"},      {123456789012345.0, "123456789012345.0"},
      {0.0, "0.0"},         {1.0 / 3, "0.3333333333333333"}, {1e22, "1e+22"}, {9.98936, "9.98936"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(float_text(v), text) << v;
  EXPECT_EQ(float_text(NAN), "nan");
  EXPECT_EQ(float_text(-INFINITY), "-inf");
}

TEST(Rounding, HalfToEvenOnTheExactBinaryValue) {
  // 0.125 and 0.375 are exact in binary, so both are true ties and go to the even last digit: 0.12
  // and 0.38.
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(format_fixed(0.375, 2), "0.38");
  EXPECT_EQ(format_fixed(2.675, 2), "2.67");  // binary value lies below the tie
  EXPECT_EQ(format_fixed(12.0, 1), "12.0");
  EXPECT_DOUBLE_EQ(round_half_even(2.5), 2.0);
  EXPECT_DOUBLE_EQ(round_half_even(3.5), 4.0);
  EXPECT_DOUBLE_EQ(round_half_even(-0.5), -0.0);
  EXPECT_DOUBLE_EQ(round_half_even(1.005, 2), 1.0);
  EXPECT_EQ(format_g(0.0001234), "0.0001234");
  EXPECT_EQ(format_g(1234567.0), "1.23457e+06");
}

TEST(Words, StripSplitAndCaseFolding) {
  EXPECT_EQ(strip("  a b \t\n"), "a b");
  EXPECT_EQ(split("  M 31  \t Andromeda "), (std::vector<std::string>{"M", "31", "Andromeda"}));
  EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(casefold("Straße"), "strasse");
  EXPECT_EQ(casefold("ÄÖÜ"), "äöü");
  EXPECT_EQ(casefold("M 31 / NGC_7000 [Ha] @~"), "m 31 / ngc_7000 [ha] @~");
  EXPECT_EQ(casefold("Kelvin K"), "kelvin k");
  EXPECT_EQ(to_upper("ngc ä"), "NGC Ä");
}

TEST(Words, SimpleUpperCaseSwapAndDecomposition) {
  // Simple mappings keep one character for one: ß has no one-character upper case.
  EXPECT_EQ(simple_upper("straße ä ǆ"), "STRAßE Ä Ǆ");
  EXPECT_EQ(swap_case("Lights ÄbC"), "lIGHTS äBc");
  EXPECT_EQ(swap_case("2024-03-01_01"), "2024-03-01_01");
  const std::string bad = "a\xFF" "b";
  // A byte that is not UTF-8 passes through unchanged while the letters on both sides of it are
  // still mapped.
  EXPECT_EQ(simple_upper(bad), "A\xFF" "B");
  EXPECT_EQ(nfd("\u00E9"), "e\u0301");
  EXPECT_EQ(nfd("e\u0301"), "e\u0301");
  EXPECT_EQ(nfd("plain"), "plain");
  EXPECT_EQ(nfd(bad), bad);
}

TEST(Numbers, WholeTextOnly) {
  EXPECT_EQ(parse_double(" 30 "), 30.0);
  EXPECT_EQ(parse_double("1e3"), 1000.0);
  EXPECT_FALSE(parse_double("abc"));
  EXPECT_FALSE(parse_double("12abc"));
  // The C library's strtod would read this as 16; here hexadecimal is refused.
  EXPECT_FALSE(parse_double("0x10"));
  EXPECT_FALSE(parse_double(""));
  EXPECT_EQ(parse_int("+42"), 42);
  EXPECT_FALSE(parse_int("4.2"));
}

TEST(Digest, Sha256AndRandomHex) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string r = random_hex(16);
  EXPECT_EQ(r.size(), 32u);
  EXPECT_NE(r, random_hex(16));
}

TEST(Digest, StreamedSha256EqualsTheWholeDigest) {
  Sha256 pieces;
  pieces.update("a");
  // An empty piece must leave the running digest as it was.
  pieces.update(std::string_view());
  pieces.update("bc");
  EXPECT_EQ(pieces.hex_digest(), sha256_hex("abc"));
  EXPECT_EQ(Sha256().hex_digest(), sha256_hex(""));
}

TEST(Numbers, NeverFollowTheCLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied before the switch, because a later setlocale call may overwrite the text that previous
  // points to.
  const std::string saved = previous ? previous : "C";
  // A null result means the locale is not installed; the numeric locale is then unchanged, so
  // stopping here leaves nothing to restore.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/install-deps.sh generates this locale";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(parse_double("1.5"), 1.5);
  EXPECT_EQ(format_fixed(2.25, 1), "2.2");
  EXPECT_EQ(format_g(1234567.0), "1.23457e+06");
  EXPECT_DOUBLE_EQ(round_half_even(2.675, 2), 2.67);
  std::setlocale(LC_NUMERIC, saved.c_str());
}
