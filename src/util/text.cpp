/*
 * Holds the text, number and digest rules that other code builds on. Number output goes through
 * std::to_chars and number input mainly through std::from_chars, so the C locale does not change
 * the decimal point; round_half_even joins both directions by formatting a value and parsing it
 * back. Case and normalization functions use ICU, with byte-wise shortcuts where the text is pure
 * ASCII. The digest functions wrap OpenSSL and share one hexadecimal writer. Functions keep no
 * state between calls, except a Sha256 object, which must be fed before its digest is taken.
 */
#include "util/text.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace corvane {
namespace {

// Bytes from 0x80 up do not count as space, so stripping and splitting cannot cut a multi-byte
// UTF-8 character apart.
bool is_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

// Maps each UTF-8 character through `map`, copying bytes that are not UTF-8 unchanged.
template <class Map>
std::string map_characters(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t at = 0;
  while (at < length) {
    const int32_t start = at;
    UChar32 c = 0;
    // Moves `at` past one character, or past a malformed sequence with `c` negative. It advances
    // by at least one byte either way, so the loop ends.
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
      continue;
    }
    const UChar32 mapped = map(c);
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t size = 0;
    UBool error = false;
    U8_APPEND(buffer, size, U8_MAX_LENGTH, mapped, error);
    (void)error;  // a mapped code point always fits the buffer
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  }
  return out;
}

std::string hex_of(const unsigned char* digest, unsigned length) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

// Takes the shortest digits and the exponent from to_chars, then places the decimal point itself,
// because the switch between plain and exponent form has to fall at fixed limits.
std::string float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Zero is handled apart so that its sign survives.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  // Without a precision argument to_chars writes the fewest digits that read back as the same
  // double.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = false;
  size_t pos = 0;
  if (sci[0] == '-') {
    negative = true;
    pos = 1;
  }
  const size_t epos = sci.find('e');
  std::string digits;
  for (size_t i = pos; i < epos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  // The exponent counts from the first digit: 1500.0 arrives as "1.5e+03", giving digits "15" and
  // exp 3.
  const int exp = std::stoi(sci.substr(epos + 1));
  std::string out = negative ? "-" : "";
  if (exp >= -4 && exp < 16) {
    if (exp >= 0) {
      const size_t int_len = static_cast<size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        // Digits end before the decimal point, so zeros fill the gap: "15" with exp 3 needs four
        // integer digits and becomes "1500.0".
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      // For 0.00015 the digits are "15" and exp is -4, so three zeros go in front: "0.00015".
      out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    const int a = std::abs(exp);
    // The exponent has at least two digits, so 1e-5 gives "1e-05".
    if (a < 10) out += "0";
    out += std::to_string(a);
  }
  return out;
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (decimals < 0) decimals = 0;
  // to_chars rounds the exact binary value like printf, but never follows the C locale.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // A result too long for the buffer falls back to the shortest form. The 309 integer digits of
  // the largest doubles fit, but a request for 600 decimals does not.
  if (res.ec != std::errc()) return float_text(value);
  return std::string(buf, res.ptr);
}

double round_half_even(double value, int ndigits) {
  if (!std::isfinite(value)) return value;
  if (ndigits >= 0) {
    // Goes through decimal text because scaling would round once more: 2.675 is stored slightly
    // below its written value, yet 2.675 * 100 comes out as 267.5 and would then round up to 268.
    const std::string text = format_fixed(value, ndigits);
    return parse_double(text).value_or(value);
  }
  // Negative `ndigits` rounds left of the decimal point. For 250 and -2, p is 100, the quotient
  // 2.5 goes to 2 in the default rounding mode, and the result is 200.
  const double p = std::pow(10.0, -ndigits);
  return std::nearbyint(value / p) * p;
}

std::string format_g(double value, int precision) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  if (res.ec != std::errc()) return float_text(value);
  return std::string(buf, res.ptr);
}

std::string strip(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && is_space(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && is_space(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !is_space(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would be found at `start` each time without moving on, so the loop would
  // not end.
  if (sep.empty()) throw std::invalid_argument("empty separator");
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      // The rest is added even when empty: "a," gives "a" and "", and an empty text gives one
      // empty piece.
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string casefold(std::string_view text) {
  // Pure ASCII folds to its lower case and nothing else; most names and paths are ASCII.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // ICU works on UTF-16, and this conversion turns malformed bytes into U+FFFD. Unlike in
  // simple_upper, they do not come back unchanged.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string simple_upper(std::string_view text) {
  // u_toupper maps one code point to one code point, unlike the full mapping in to_upper, which
  // turns "ß" into "SS".
  return map_characters(text, [](UChar32 c) { return u_toupper(c); });
}

std::string swap_case(std::string_view text) {
  return map_characters(text, [](UChar32 c) {
    if (u_isupper(c)) return u_tolower(c);
    if (u_islower(c)) return u_toupper(c);
    // Characters without case, such as digits, and title-case letters pass through.
    return c;
  });
}

std::string nfd(std::string_view text) {
  // ASCII characters have no decomposition, so such text is already in NFD.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(text);
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // Checks the whole text first, because fromUTF8 would replace malformed bytes with U+FFFD and
  // the original bytes would be lost.
  for (int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return std::string(text);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
  const icu::UnicodeString decomposed = normalizer->normalize(u, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  decomposed.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past it.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<double> parse_double(std::string_view text) {
  const std::string s = strip(text);
  if (s.empty()) return std::nullopt;
  if (s.find_first_of("xX") != std::string::npos) return std::nullopt;
  // from_chars is locale-independent: a German locale must not change what "1.5" means.
  const char* b = s.c_str();
  const char* e = b + s.size();
  // from_chars does not accept a leading plus, so one is skipped here; a second one makes the text
  // no number.
  if (*b == '+') ++b;
  if (b == e || *b == '+') return std::nullopt;
  double v = 0;
  auto res = std::from_chars(b, e, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Like float(): overflow gives infinity, underflow zero.
    return std::strtod(s.c_str(), nullptr);
  }
  // The number must reach the end of the stripped text, so "1.5 kg" is absent, not 1.5.
  if (res.ec != std::errc() || res.ptr != e) return std::nullopt;
  return v;
}

std::optional<long long> parse_int(std::string_view text) {
  const std::string s = strip(text);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  const char* b = s.c_str();
  if (*b == '+') ++b;
  auto res = std::from_chars(b, s.c_str() + s.size(), v);
  // A value outside the range of long long also sets an error, so it comes back absent, not
  // clamped.
  if (res.ec != std::errc() || res.ptr != s.c_str() + s.size()) return std::nullopt;
  return v;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  return hex_of(digest, len);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is released here.
    // EVP_MD_CTX_free accepts null, which covers a failed allocation.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::update(const void* data, size_t size) {
  // With size 0 `data` is not touched, so an empty view with a null pointer may be passed.
  if (size) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Finalizing ends the context's computation, so call this once, after the last update.
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &len);
  return hex_of(digest, len);
}

// Two digits come from each byte, so 16 bytes give 32 digits. `bytes` must not be negative, since
// it is also used as the buffer size.
std::string random_hex(int bytes) {
  std::string raw(static_cast<size_t>(bytes), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) {
    // Throws when the generator fails, so callers do not receive the zero-filled buffer as if it
    // were random.
    throw std::runtime_error("no random source");
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
  return out;
}

}  // namespace corvane
