/*
 * Turns the bytes of header cards into typed values and converts those values to and from JSON,
 * numbers and text. `split_card` cuts a card into keyword and written value, a view into the
 * caller's bytes, and `parse_value` gives such a written value its type. A `Header` holds the
 * resulting cards in order with an index by keyword, which `find` and `first_present` use for
 * lookup. Input that cannot be read yields an empty result or false instead of an exception of its
 * own.
 */
#include "domain/headers/fits_header.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/text.hpp"

namespace corvane::fits_header {

// The index stores positions in `cards_`, not pointers, so it stays right when a Header is copied.
// It is built only here and must match `cards_`.
Header::Header(std::vector<Card> cards, std::vector<std::string> history)
    : cards_(std::move(cards)), history_(std::move(history)) {
  first_.reserve(cards_.size());
  // `try_emplace` leaves an existing entry alone, so of two cards GAIN = 1 and GAIN = 2 `find`
  // returns 1.
  for (size_t i = 0; i < cards_.size(); ++i) first_.try_emplace(cards_[i].keyword, i);
}

Header Header::from_json(const Json& raw_header) {
  std::vector<Card> cards;
  if (raw_header.is_object()) {
    cards.reserve(raw_header.size());
    // Keys are taken as written and `find` compares exactly, so a lower-case key is not found
    // under its upper-case name.
    for (const auto& [key, value] : raw_header.items()) cards.push_back({key, from_json_value(value)});
  }
  return Header(std::move(cards));
}

// The pointer leads into `cards_` and must not outlive the header.
const Value* Header::find(std::string_view keyword) const {
  const auto it = first_.find(std::string(keyword));
  return it == first_.end() ? nullptr : &cards_[it->second].value;
}

Json Header::raw_header() const {
  Json out = Json::object();
  for (const Card& card : cards_) {
    // Skipped before the assignment, so a later card without a value does not erase an earlier
    // one: GAIN = 1 followed by an undefined GAIN stores 1.
    if (card.keyword.empty() || std::holds_alternative<std::monostate>(card.value)) continue;
    out[card.keyword] = to_json(card.value);
  }
  return out;
}

bool is_present(const Value* value) {
  if (value == nullptr || std::holds_alternative<std::monostate>(*value)) return false;
  if (const auto* text = std::get_if<std::string>(value)) return !text->empty();
  return true;
}

const Value* first_present(const Header& header, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    const Value* value = header.find(keyword);
    // A card that exists but is undefined or empty text does not end the search; the next keyword
    // gets its turn.
    if (is_present(value)) return value;
  }
  return nullptr;
}

std::optional<double> to_real(const Value& value) {
  // Logicals are handled here because `to_number` gives none for them.
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return to_number(value);
}

std::optional<int64_t> to_whole(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    // Truncation of a real outside the 64-bit range has no whole number to give.
    const double t = std::trunc(*d);
    // The bounds are -2^63, which still fits, and 2^63, which is one past the largest int64_t;
    // hence `<` below but `>=` above. Casting a value outside them would be undefined behaviour.
    if (!std::isfinite(t) || t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<int64_t>(t);
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    const auto parsed = parse_int(*s);
    if (parsed) return static_cast<int64_t>(*parsed);
  }
  return std::nullopt;
}

std::optional<double> to_number(const Value& value) {
  std::optional<double> out;
  if (const auto* i = std::get_if<int64_t>(&value)) out = static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) out = *d;
  if (const auto* s = std::get_if<std::string>(&value)) out = parse_double(*s);
  if (out && !std::isfinite(*out)) return std::nullopt;
  return out;
}

std::string to_text(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return float_text(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  return {};
}

Json to_json(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  return nullptr;
}

Value from_json_value(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) {
    // An unsigned number above INT64_MAX would not fit the integer alternative, so it becomes a
    // real and may lose its low digits.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      return static_cast<double>(value.get<uint64_t>());
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) return value.get<double>();
  // Null, arrays and objects all end up without a value.
  return std::monostate{};
}

// ---------------------------------------------------------------------------------------------
// Cards.

namespace {

bool keyword_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Columns 1-8 upper-cased, trailing blanks dropped; `valid` tells whether they obey the
// keyword rules.
std::string keyword_field(std::string_view card, bool& valid) {
  size_t end = std::min<size_t>(8, card.size());
  while (end > 0 && card[end - 1] == ' ') --end;
  std::string keyword(end, ' ');
  valid = true;
  for (size_t i = 0; i < end; ++i) {
    // Only trailing blanks were cut, so a leading or inner blank is still in the field and makes
    // it invalid, while an entirely blank field stays valid.
    valid = valid && keyword_character(card[i]);
    keyword[i] = upper(card[i]);
  }
  return keyword;
}

bool commentary(std::string_view keyword) {
  return keyword.empty() || keyword == "COMMENT" || keyword == "HISTORY" || keyword == "END";
}

}  // namespace

bool is_end_card(std::string_view card) {
  if (card.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (upper(card[i]) != "END     "[i]) return false;
  }
  return true;
}

std::string_view value_field(std::string_view card, size_t from) {
  size_t at = from;
  while (at < card.size() && card[at] == ' ') ++at;
  if (at >= card.size() || card[at] == '/') return {};
  if (card[at] == '\'') {
    for (size_t i = at + 1; i < card.size(); ++i) {
      if (card[i] != '\'') continue;
      // A doubled quote stands for one quote inside the text, so both are stepped over: 'it''s'
      // ends at its last quote, not at the third character after the opening one. A slash inside
      // the quotes is likewise part of the text.
      if (i + 1 < card.size() && card[i + 1] == '\'') {
        ++i;
        continue;
      }
      return card.substr(at, i + 1 - at);
    }
    return {};
  }
  if (card[at] == '(') {
    const size_t close = card.find(')', at);
    if (close == std::string_view::npos) return {};
    return card.substr(at, close + 1 - at);
  }
  // A bare value ends at a blank or at the slash of a comment, so "30.0/ s" gives "30.0".
  size_t end = at;
  while (end < card.size() && card[end] != ' ' && card[end] != '/') ++end;
  return card.substr(at, end - at);
}

CardFields split_card(std::string_view card) {
  CardFields out;
  out.keyword = keyword_field(card, out.valid_keyword);
  if (out.keyword == "HIERARCH" && card.size() > 8) {
    // The long-name convention: the name runs up to the first "=", the value follows it.
    const size_t eq = card.find('=', 8);
    // Without "=" the keyword stays HIERARCH and the value empty. `valid_keyword` speaks for the
    // first eight columns only, not for the long name.
    if (eq == std::string_view::npos) return out;
    out.keyword = ascii_upper(strip(card.substr(8, eq - 8)));
    out.value = value_field(card, eq + 1);
    return out;
  }
  if (commentary(out.keyword)) return out;
  if (out.keyword == "CONTINUE") {
    out.value = value_field(card, 10);
    return out;
  }
  // Both indicator bytes are required: "GAIN    =1" keeps its keyword but gets no value.
  if (card.size() >= 10 && card[8] == '=' && card[9] == ' ') out.value = value_field(card, 10);
  return out;
}

std::string quoted_text(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  // Starts past the opening quote without checking it; the caller must pass a text that begins
  // with one.
  for (size_t i = 1; i < quoted.size(); ++i) {
    if (quoted[i] == '\'') {
      if (i + 1 < quoted.size() && quoted[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      break;
    }
    out += quoted[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool parse_fits_integer(std::string_view text, int64_t& out) {
  // `from_chars` accepts a minus sign but no plus sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed: "12.5" stops at the point and fails, though `out` already
  // holds 12. Use `out` only after true.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parse_fits_real(std::string_view text, double& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // The length limit keeps the copy below within `buffer`.
  if (text.empty() || text.size() > 128) return false;
  char buffer[128];
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // `from_chars` knows only E as exponent, so "1.5D3" is read as "1.5E3", 1500. The character
    // check also keeps out "inf" and "nan", which it would accept.
    if (c == 'D' || c == 'd') c = 'E';
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != 'E' && c != 'e' && c != '-' && c != '+') {
      return false;
    }
    buffer[i] = c;
  }
  if (!digit) return false;
  const auto r = std::from_chars(buffer, buffer + text.size(), out);
  return r.ec == std::errc() && r.ptr == buffer + text.size() && std::isfinite(out);
}

Value parse_value(std::string_view written) {
  const std::string raw = strip(written);
  if (raw.empty()) return {};
  if (raw[0] == '\'') return quoted_text(raw);
  if (raw == "T") return true;
  if (raw == "F") return false;
  int64_t i = 0;
  // Integer comes before real, so "42" stays an integer, while 9223372036854775808 overflows here
  // and is read as a real.
  if (parse_fits_integer(raw, i)) return i;
  double d = 0;
  if (parse_fits_real(raw, d)) return d;
  return raw;
}

}  // namespace corvane::fits_header
