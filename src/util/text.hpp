#pragma once
// Number and text rules that stored data and shown texts depend on. Each is written once here
// and tested with tables; nobody re-derives them inline.

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Shortest text that reads back as the same double; integral values keep ".0" ("60.0"),
// exponents from 1e16 and below 1e-4 ("1e-05", "1.5e+16"); "nan", "inf", "-inf".
std::string float_text(double value);

// Rounds half to even at `ndigits` decimals, on the exact binary value (2.675 → 2.67).
double round_half_even(double value, int ndigits = 0);

// Fixed-point text with `decimals` digits, rounding the exact binary value half to even
// (0.125 → "0.12"), as printf does.
std::string format_fixed(double value, int decimals);

// "%g"-style text with `precision` significant digits.
std::string format_g(double value, int precision = 6);

// Leading and trailing white space removed (Unicode white space of the ASCII range plus
// U+00A0-free ASCII rules: space, \t, \n, \r, \v, \f and the file/group/record separators).
std::string strip(std::string_view text);
// Split on runs of white space, empty pieces dropped.
std::vector<std::string> split(std::string_view text);
// Split on an exact separator, empty pieces kept.
std::vector<std::string> split(std::string_view text, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Full Unicode case folding of UTF-8 text ("Straße" → "strasse").
std::string casefold(std::string_view text);
// Unicode lower and upper case of UTF-8 text.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Every character replaced by its simple (one-character) upper-case mapping, so "ß" stays "ß"
// and the length in characters never changes. Bytes that are not UTF-8 stay as they are.
std::string simple_upper(std::string_view text);
// Upper-case letters made lower-case and lower-case letters upper-case, character by character
// (simple mappings). Bytes that are not UTF-8 stay as they are.
std::string swap_case(std::string_view text);
// Unicode canonical decomposition (NFD). Text that is not valid UTF-8 is returned unchanged.
std::string nfd(std::string_view text);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// Parses a whole text as a number after stripping white space; absent when it is not one.
std::optional<double> parse_double(std::string_view text);
std::optional<long long> parse_int(std::string_view text);

// Concatenates anything streamable.
template <class... Args>
std::string cat(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}

// SHA-256 of bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// SHA-256 fed piece by piece; `hex_digest` ends it.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // 64 lower-case hexadecimal digits; the object takes no further bytes afterwards.
  std::string hex_digest();

 private:
  void* context_;
};
// Random lower-case hexadecimal digits (2 per byte) from a cryptographic source.
std::string random_hex(int bytes = 16);

}  // namespace corvane
