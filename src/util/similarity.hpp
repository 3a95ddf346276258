#pragma once
// How alike two names are: the classic longest-matching-block ratio 2·M/T, where T is the two
// lengths added and M the characters in matching blocks (the longest common block, then
// recursively the blocks to its left and to its right). Lengths count Unicode code points.
// Two empty texts are alike (1.0). Pure; safe on any thread.

#include <string>
#include <string_view>

namespace corvane {

// Ratio of two UTF-8 texts (malformed bytes compare as U+FFFD).
double similarity_ratio(std::string_view a, std::string_view b);
// Ratio of two texts already decoded into code points.
double similarity_ratio(std::u32string_view a, std::u32string_view b);

// The characters of all matching blocks (M above). Ties between equally long blocks go to the
// one starting earliest in `a`, then earliest in `b`, which decides which blocks remain on
// either side.
size_t matching_characters(std::u32string_view a, std::u32string_view b);

// UTF-8 decoded into code points.
std::u32string code_points(std::string_view utf8);

}  // namespace corvane
