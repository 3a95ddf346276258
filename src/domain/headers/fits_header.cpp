#include "domain/headers/fits_header.hpp"

#include <cmath>
#include <cstdint>

#include "util/text.hpp"

namespace corvane::fits_header {

Header::Header(std::vector<Card> cards, std::vector<std::string> history)
    : cards_(std::move(cards)), history_(std::move(history)) {
  first_.reserve(cards_.size());
  for (size_t i = 0; i < cards_.size(); ++i) first_.try_emplace(cards_[i].keyword, i);
}

Header Header::from_json(const Json& raw_header) {
  std::vector<Card> cards;
  if (raw_header.is_object()) {
    cards.reserve(raw_header.size());
    for (const auto& [key, value] : raw_header.items()) cards.push_back({key, from_json_value(value)});
  }
  return Header(std::move(cards));
}

const Value* Header::find(std::string_view keyword) const {
  const auto it = first_.find(std::string(keyword));
  return it == first_.end() ? nullptr : &cards_[it->second].value;
}

Json Header::raw_header() const {
  Json out = Json::object();
  for (const Card& card : cards_) {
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
    if (is_present(value)) return value;
  }
  return nullptr;
}

std::optional<double> to_real(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return to_number(value);
}

std::optional<int64_t> to_whole(const Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    // Truncation of a real outside the 64-bit range has no whole number to give.
    const double t = std::trunc(*d);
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
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      return static_cast<double>(value.get<uint64_t>());
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) return value.get<double>();
  return std::monostate{};
}

}  // namespace corvane::fits_header
