#pragma once
// One FITS header as the readers see it: keyword cards in file order with typed values, and the
// HISTORY texts beside them. The same type stands for a header read from a file and for a
// stored `raw_header` map, so every rule that reads keywords works on both. Plain values: safe
// to copy across threads; not safe to modify from two threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "util/json.hpp"

namespace corvane::fits_header {

// A card's value: no value (an undefined card, or a stored null), a logical, an integer, a
// real number or a text (without the trailing blanks FITS does not count).
using Value = std::variant<std::monostate, bool, int64_t, double, std::string>;

struct Card {
  std::string keyword;  // upper case; HIERARCH keywords without the HIERARCH prefix
  Value value;
  bool operator==(const Card&) const = default;
};

class Header {
 public:
  Header() = default;
  explicit Header(std::vector<Card> cards, std::vector<std::string> history = {});

  // The header of a stored `raw_header`; null or anything but an object gives an empty header.
  static Header from_json(const Json& raw_header);

  // The value of the keyword's first card, or nullptr when no card has that keyword.
  const Value* find(std::string_view keyword) const;
  bool contains(std::string_view keyword) const { return find(keyword) != nullptr; }
  const std::vector<Card>& cards() const { return cards_; }
  const std::vector<std::string>& history() const { return history_; }

  // The stored form: one entry per keyword in the order of first occurrence, the value of its
  // last card; cards without a value are left out.
  Json raw_header() const;

  bool operator==(const Header& other) const { return cards_ == other.cards_ && history_ == other.history_; }

 private:
  std::vector<Card> cards_;
  std::vector<std::string> history_;
  std::unordered_map<std::string, size_t> first_;
};

// Present in the sense of the alias lookup: the card exists and holds a value that is not null
// and not empty text.
bool is_present(const Value* value);

// The first present value of the keywords, in order; nullptr when none is present.
const Value* first_present(const Header& header, std::initializer_list<std::string_view> keywords);

// A real number for the alias lookup: numbers, logicals (1 or 0) and texts holding a decimal
// number; anything that is not finite is none.
std::optional<double> to_real(const Value& value);
// A whole number for the alias lookup: integers, reals truncated toward zero, logicals and
// texts holding a plain whole number.
std::optional<int64_t> to_whole(const Value& value);
// A number in the reading of world coordinates: numbers and decimal texts, finite; a logical is
// not a number.
std::optional<double> to_number(const Value& value);
// The value as text, the way stored text columns write it: texts as they are, integers in
// decimal, reals in their shortest form ("358.806", "60.0"), logicals "True"/"False", no value "".
std::string to_text(const Value& value);

Json to_json(const Value& value);
Value from_json_value(const Json& value);

// ---------------------------------------------------------------------------------------------
// Cards as the FITS standard lays them out: 80 columns, keyword in 1-8, the value indicator "= "
// in 9-10, the value from 11 on. Pure functions over the bytes; nothing here reads a file.

inline constexpr size_t CARD_BYTES = 80;
inline constexpr size_t BLOCK_BYTES = 2880;

// One card split into its fields. `value` points into the card's bytes.
struct CardFields {
  // Upper case (lower-case letters are read as upper case); the long name of a HIERARCH card;
  // empty for a blank keyword field.
  std::string keyword;
  // The value as written: a quoted text with its quotes, T or F, a number, a complex pair. Empty
  // for a card without a value, and for one whose value cannot be delimited (a text without its
  // closing quote, a pair without its closing parenthesis).
  std::string_view value;
  // False when the keyword field holds anything but letters, digits, "-" and "_", left-justified
  // and padded with blanks.
  bool valid_keyword = true;
};

// Splits a card of CARD_BYTES bytes (a shorter one is read as far as it goes). COMMENT, HISTORY, blank and END cards never have a
// value; a CONTINUE card's text starts in column 11 without a value indicator.
CardFields split_card(std::string_view card);

// The value written from byte `from` of a card on (see CardFields::value).
std::string_view value_field(std::string_view card, size_t from);

// The typed value of a written value: a text (see quoted_text), a logical for T and F, an
// integer, a real (exponent E or D; also an integer too long for 64 bits), and the written text
// itself for anything else, such as a complex pair. Empty text gives no value.
Value parse_value(std::string_view written);

// The text of a quoted value: without its quotes, doubled quotes made single, trailing blanks
// dropped.
std::string quoted_text(std::string_view quoted);

// Integers and reals as FITS writes them, read without the locale; false for anything else.
bool parse_fits_integer(std::string_view text, int64_t& out);
bool parse_fits_real(std::string_view text, double& out);

// The END card: "END" and blanks in columns 1-8 (upper or lower case).
bool is_end_card(std::string_view card);

}  // namespace corvane::fits_header
