#include <gtest/gtest.h>

#include "util/similarity.hpp"

using namespace corvane;

TEST(Similarity, RatioOfMatchingBlocks) {
  const struct {
    const char* a;
    const char* b;
    size_t matched;
    double ratio;
  } cases[] = {
      {"asi 294mc", "asi294mc", 8, 16.0 / 17},   // one blank apart: both halves of the split match
      {"edgehd 8", "edgehd 11", 7, 14.0 / 17},   // the common prefix only
      {"redcat 51", "redcat 51", 9, 1.0},
      {"abcd", "bcde", 3, 0.75},
      {"abc", "xyz", 0, 0.0},
      {"", "", 0, 1.0},
      {"abc", "", 0, 0.0},
      // The earliest longest block is taken first and the rest is matched on either side of it:
      // "t" pairs with the last letter of "diet", leaving nothing to its right.
      {"tide", "diet", 1, 0.25},
      {"diet", "tide", 2, 0.5},
      // Blocks on both sides of the longest one count.
      {"xaybzc", "aabbcc", 3, 0.5},
      // Code points, not bytes: "ö" is one character.
      {"fös", "fos", 2, 2.0 * 2 / 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(matching_characters(code_points(c.a), code_points(c.b)), c.matched);
    EXPECT_DOUBLE_EQ(similarity_ratio(std::string_view(c.a), std::string_view(c.b)), c.ratio);
  }
}

TEST(Similarity, MalformedUtf8StillCompares) {
  const std::string broken("ab\xff\xfe", 4);
  EXPECT_GT(similarity_ratio(std::string_view(broken), std::string_view("ab")), 0.0);
  EXPECT_DOUBLE_EQ(similarity_ratio(std::string_view(broken), std::string_view(broken)), 1.0);
}
