#pragma once
// Records read from a few of their columns, straight from a stepping statement: a plan over a
// large catalogue then neither sorts nor copies the columns it never looks at (a frame row holds
// its whole header). The members not listed keep their defaults.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/sqlite.hpp"
#include "util/json.hpp"

namespace corvane::db {

namespace detail {

// One column of the current row into a record's member, converted as db::Row converts.
inline void assign(int64_t& out, const Statement& row, int i, std::string&) { out = row.integer(i); }
inline void assign(std::string& out, const Statement& row, int i, std::string& scratch) {
  out = row.text(i, scratch);
}
inline void assign(double& out, const Statement& row, int i, std::string&) {
  const Value value = row.column(i);
  if (const auto* number = std::get_if<double>(&value)) {
    out = *number;
  } else if (const auto* whole = std::get_if<int64_t>(&value)) {
    out = static_cast<double>(*whole);
  } else {
    out = Row({value}, nullptr).real(0);
  }
}
inline void assign(Json& out, const Statement& row, int i, std::string& scratch) {
  out = parse_json(row.text(i, scratch));
}
template <class T>
void assign(std::optional<T>& out, const Statement& row, int i, std::string& scratch) {
  if (row.is_null(i)) {
    out.reset();
    return;
  }
  T value{};
  assign(value, row, i, scratch);
  out = std::move(value);
}

template <class>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
};

}  // namespace detail

template <class Record>
struct Column {
  std::string_view name;
  void (*read)(Record&, const Statement&, int, std::string&);
};

// The column `name` read into `Member`.
template <auto Member>
Column<typename detail::member_of<decltype(Member)>::record> column(std::string_view name) {
  using Record = typename detail::member_of<decltype(Member)>::record;
  return {name, [](Record& record, const Statement& row, int i, std::string& scratch) {
            detail::assign(record.*Member, row, i, scratch);
          }};
}

// "alias.a, alias.b, …" for a SELECT.
template <class Record>
std::string select_list(const std::vector<Column<Record>>& columns, std::string_view alias) {
  std::string out;
  for (const auto& column : columns) {
    if (!out.empty()) out += ", ";
    out += std::string(alias) + "." + std::string(column.name);
  }
  return out;
}

// One record out of the current row, its columns starting at `first`.
template <class Record>
void read_columns(Record& record, const std::vector<Column<Record>>& columns, const Statement& row, int first,
                  std::string& scratch) {
  for (size_t i = 0; i < columns.size(); ++i) columns[i].read(record, row, first + static_cast<int>(i), scratch);
}

}  // namespace corvane::db
