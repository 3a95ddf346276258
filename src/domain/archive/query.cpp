/*
 * Builds SQL conditions out of smaller ones. Fragments are joined through `operator+=`, which
 * appends text and values in the same order, so the nth "?" still meets the nth value. Names given
 * with an alias go through `column`, which throws before any fragment exists, while `in_list` uses
 * its column text as given.
 */
#include "domain/archive/query.hpp"

#include <algorithm>

#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::query {
namespace {

Sql joined(std::initializer_list<Sql> parts, std::string_view separator, const char* none) {
  // "()" is no valid condition, so an empty list becomes the neutral value: "1" changes nothing
  // inside an AND, "0" nothing inside an OR.
  if (parts.size() == 0) return Sql(none);
  // The parentheses keep a nested OR whole: `all_of({a, any_of({b, c})})` gives "(a AND (b OR
  // c))".
  Sql out("(");
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out.text += separator;
    first = false;
    out += part;
  }
  out.text += ")";
  return out;
}

bool identifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Sql& Sql::operator+=(const Sql& other) {
  text += other.text;
  params.insert(params.end(), other.params.begin(), other.params.end());
  return *this;
}

Sql operator+(Sql left, const Sql& right) {
  left += right;
  return left;
}

Sql all_of(std::initializer_list<Sql> parts) { return joined(parts, " AND ", "1"); }
Sql any_of(std::initializer_list<Sql> parts) { return joined(parts, " OR ", "0"); }

std::string column(std::string_view alias, std::string_view name) {
  if (!identifier(alias) || !identifier(name)) {
    throw ValueError("not an SQL identifier: '" + std::string(alias) + "." + std::string(name) + "'");
  }
  std::string out(alias);
  out += '.';
  out += name;
  return out;
}

Sql in_list(std::string_view column, const std::vector<int64_t>& ids) {
  // No ids give "IN ()", which SQLite accepts and which matches no row.
  return Sql(std::string(column) + " IN (" + placeholders(ids.size()) + ")", db::Params(ids.begin(), ids.end()));
}

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

std::vector<Sql> in_chunks(std::string_view alias, std::string_view name, const std::vector<int64_t>& ids) {
  const std::string target = column(alias, name);
  std::vector<Sql> chunks;
  for (size_t from = 0; from < ids.size(); from += ID_CHUNK) {
    // The last chunk may be short: 1200 ids give chunks of 500, 500 and 200.
    const size_t to = std::min(ids.size(), from + ID_CHUNK);
    Sql in(target + " IN (");
    for (size_t i = from; i < to; ++i) {
      in.text += i == from ? "?" : ", ?";
      in.params.emplace_back(ids[i]);
    }
    in.text += ")";
    chunks.push_back(std::move(in));
  }
  return chunks;
}

Sql in_texts(std::string_view alias, std::string_view name, const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(text);
  // An empty list is bound as "[]", from which `json_each` yields no rows, so the condition holds
  // for none.
  return Sql(column(alias, name) + " IN (SELECT value FROM json_each(?))", {json_compact(list)});
}

}  // namespace corvane::query
