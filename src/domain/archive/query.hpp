#pragma once
// SQL fragments that carry their bound values, so shared conditions can be combined into a
// caller's query without a value ever entering the SQL text. Parameters are positional: a
// fragment's values follow its text, and joining fragments keeps text and values in step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace corvane::query {

// SQL text with "?" placeholders and the values they stand for, in order.
struct Sql {
  std::string text;
  db::Params params;

  Sql() = default;
  Sql(std::string text, db::Params params = {}) : text(std::move(text)), params(std::move(params)) {}
  Sql(const char* text) : text(text) {}

  Sql& operator+=(const Sql& other);
  bool operator==(const Sql&) const = default;
};

Sql operator+(Sql left, const Sql& right);

// "(a AND b …)" and "(a OR b …)"; an empty list gives a condition that always or never holds.
Sql all_of(std::initializer_list<Sql> parts);
Sql any_of(std::initializer_list<Sql> parts);

// "alias.column". Both come from the program's own code; anything but a plain identifier
// raises ValueError, so no caller text can reach the SQL through an alias.
std::string column(std::string_view alias, std::string_view name);

// Id lists are bound this many at a time, so no statement carries an unbounded list.
inline constexpr size_t ID_CHUNK = 500;

// "column IN (?, …)" over all of `ids` at once; `column` comes from the program's own code.
Sql in_list(std::string_view column, const std::vector<int64_t>& ids);

// "?, ?, …": n placeholders.
std::string placeholders(size_t n);

// Runs `fn(list, params)` once per consecutive chunk of at most ID_CHUNK ids, in their order,
// `list` being "(?, …)" and `params` that chunk's ids; never for no ids.
template <class F>
void in_chunks(std::span<const int64_t> ids, F&& fn) {
  for (size_t at = 0; at < ids.size(); at += ID_CHUNK) {
    const size_t n = std::min(ID_CHUNK, ids.size() - at);
    db::Params params(ids.begin() + static_cast<std::ptrdiff_t>(at), ids.begin() + static_cast<std::ptrdiff_t>(at + n));
    fn("(" + placeholders(n) + ")", params);
  }
}

// "alias.name IN (?, …)" over consecutive chunks of at most ID_CHUNK ids, in their order;
// no fragment for no ids.
std::vector<Sql> in_chunks(std::string_view alias, std::string_view name, const std::vector<int64_t>& ids);

// "alias.name IN (…)" over a list of texts bound as one JSON value, so a list of any length is
// one parameter and never part of the SQL text.
Sql in_texts(std::string_view alias, std::string_view name, const std::vector<std::string>& texts);

// A named condition over one table, built afresh for the alias the caller gives that table
// (the table's own name when none is given).
class Condition {
 public:
  using Build = Sql (*)(std::string_view alias);
  constexpr Condition(std::string_view table, Build build) : table_(table), build_(build) {}
  Sql operator()(std::string_view alias = {}) const { return build_(alias.empty() ? table_ : alias); }

 private:
  std::string_view table_;
  Build build_;
};

// A named sub-select (a list of ids) for "IN (…)".
class Subquery {
 public:
  using Build = Sql (*)();
  constexpr explicit Subquery(Build build) : build_(build) {}
  Sql operator()() const { return build_(); }

 private:
  Build build_;
};

}  // namespace corvane::query
