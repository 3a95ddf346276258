/*
 * Decides whether header text names a target and gives catalogue designations one spelling. Both
 * public paths walk the text byte by byte and let `space_length` say how many bytes of white space
 * to skip. `is_target` drops that white space, folds ASCII case and looks the rest up in the list
 * of non-targets. `normalise_target_name` collapses it instead, then tries the prefix table from
 * the top; the first prefix whose remainder reads completely as a designation decides the result.
 */
#include "domain/reference/target_names.hpp"

#include <algorithm>
#include <array>

namespace corvane::target_names {

namespace {

// Byte length of the white-space character at `i` (the characters that count as white space
// in any script, as UTF-8), or 0.
size_t space_length(std::string_view s, size_t i) {
  // Plain `char` may be signed, which would make UTF-8 bytes from 0x80 up negative and break the
  // comparisons below.
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F)) return 1;
  // Bytes below 0xC2 start no valid multi-byte character, and a sequence cut off by the end of the
  // text counts as no white space, so nothing is read past the end.
  if (c < 0xC2 || i + 1 >= s.size()) return 0;
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if (c == 0xC2) return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
  if (i + 2 >= s.size()) return 0;
  const auto c2 = static_cast<unsigned char>(s[i + 2]);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;
  // Covers U+2000 to U+200A, U+2028, U+2029 and U+202F.
  if (c == 0xE2 && c1 == 0x80) return (c2 <= 0x8A && c2 >= 0x80) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
  if (c == 0xE2 && c1 == 0x81) return c2 == 0x9F ? 3 : 0;
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;
  return 0;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Prefix {
  std::string_view written;  // lower case
  std::string_view canonical;
};

// Longer spellings first, so "messier" is tried before "m" and "sh2" before "sh"; a spelling
// whose remainder does not read as a number falls back to the shorter ones.
constexpr std::array<Prefix, 18> PREFIXES{{{"collinder", "Cr"},
                                           {"messier", "M"},
                                           {"barnard", "B"},
                                           {"melotte", "Mel"},
                                           {"abell", "Abell"},
                                           {"ngc", "NGC"},
                                           {"sh2", "Sh2"},
                                           {"lbn", "LBN"},
                                           {"ldn", "LDN"},
                                           {"mel", "Mel"},
                                           {"ugc", "UGC"},
                                           {"pgc", "PGC"},
                                           {"vdb", "vdB"},
                                           {"ic", "IC"},
                                           {"sh", "Sh2"},
                                           {"cr", "Cr"},
                                           {"m", "M"},
                                           {"b", "B"}}};

// Only `text` is folded here; the prefix has to be lower case already, or it can never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    if (lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// The designation after a prefix: blanks, at most one "-", "_" or blank, blanks, digits,
// blanks, at most one letter, blanks, end. Collapsed text holds single blanks only.
bool read_designation(std::string_view rest, std::string_view& digits, char& letter) {
  size_t i = 0;
  const auto blanks = [&] {
    while (i < rest.size() && rest[i] == ' ') ++i;
  };
  blanks();
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '_')) ++i;
  blanks();
  const size_t start = i;
  while (i < rest.size() && is_digit(rest[i])) ++i;
  if (i == start) return false;
  // A view into the caller's text, valid only while that text lives unchanged.
  digits = rest.substr(start, i - start);
  blanks();
  letter = 0;
  if (i < rest.size() && is_letter(rest[i])) letter = rest[i++];
  blanks();
  // Leftover text rejects the reading: "M 31 core" gives 31 and the letter "c", then stops at
  // "ore", so the name is not cut down to a designation.
  return i == rest.size();
}

}  // namespace

bool is_target(const std::optional<std::string>& value) { return value && is_target(std::string_view(*value)); }

bool is_target(std::string_view value) {
  std::string squeezed;
  squeezed.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    if (const size_t n = space_length(value, i)) {
      i += n;
      continue;
    }
    // Folding touches ASCII letters only, so the bytes of other characters pass through intact.
    squeezed += lower(value[i++]);
  }
  if (squeezed.empty()) return false;
  return std::find(std::begin(NON_TARGET_OBJECTS), std::end(NON_TARGET_OBJECTS), squeezed) ==
         std::end(NON_TARGET_OBJECTS);
}

std::string normalise_target_name(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = space_length(text, i)) {
      // Leading white space sets no gap, and a gap is written only before a following character,
      // so both ends come out trimmed.
      gap = !collapsed.empty();
      i += n;
      continue;
    }
    if (gap) collapsed += ' ';
    gap = false;
    collapsed += text[i++];
  }

  for (const Prefix& prefix : PREFIXES) {
    if (!starts_with_ignoring_case(collapsed, prefix.written)) continue;
    std::string_view digits;
    char letter = 0;
    if (!read_designation(std::string_view(collapsed).substr(prefix.written.size()), digits, letter)) continue;
    // "031" starts at index 1 and gives "31". For "000" the search finds nothing, and the minimum
    // keeps the last digit, giving "0". `read_designation` guarantees at least one digit, so the
    // subtraction cannot wrap.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    std::string out;
    out.reserve(prefix.canonical.size() + 2 + digits.size());
    out += prefix.canonical;
    out += ' ';
    out += digits.substr(first);
    if (letter) out += upper(letter);
    return out;
  }
  // Reached by proper names too: "Bubble Nebula" matches the prefix "b", but "ubble Nebula" holds
  // no number.
  return collapsed;
}

}  // namespace corvane::target_names
