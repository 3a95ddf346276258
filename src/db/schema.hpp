#pragma once
// Declaring the catalogue's tables once. Each table is one record struct plus one declaration
// that binds every column to a struct member; nullability and column kind follow from the
// member's type (std::optional → null allowed; int64_t, std::string, double, bool, Json).
// The create path (DDL), the row mapping and the schema tests all read that declaration.
//
// Insert defaults are the record struct's member initialisers, except the default time
// ("now"), which a column declares and `insert` fills when the member is empty.

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/sqlite.hpp"

namespace corvane::db::schema {

enum class Kind { Integer, Text, Real, Boolean, Json };
std::string sql_type(Kind kind);  // INTEGER, VARCHAR, FLOAT, BOOLEAN, JSON

enum class OnDelete { None, Cascade, SetNull };

struct ForeignKey {
  std::string table;
  std::string column;
  OnDelete on_delete = OnDelete::None;
};

struct ColumnDef {
  std::string name;
  Kind kind = Kind::Text;
  bool nullable = false;
  bool primary_key = false;
  bool unique = false;      // unnamed unique constraint
  bool indexed = false;     // single-column index "ix_<table>_<column>"
  bool now_default = false; // insert default: the current time
  std::optional<std::string> server_default;  // database default (literal SQL)
  std::optional<ForeignKey> foreign_key;
  bool assigned_id = false;  // integer row-id primary key assigned by SQLite
};

struct UniqueDef {
  std::string name;
  std::vector<std::string> columns;
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
  std::string where;  // partial index condition, empty for none
};

// A relationship on the record layer: removing the parent through `remove` deletes owned
// children and nulls detached children's reference first.
struct Relationship {
  std::string child_table;
  std::string child_column;
  bool owns = false;
};

struct TableDef {
  std::string name;
  std::string record;  // record type name
  std::vector<ColumnDef> columns;
  std::vector<UniqueDef> uniques;
  std::vector<IndexDef> indexes;
  std::vector<Relationship> relationships;

  const ColumnDef* column(std::string_view name) const;
  std::vector<std::string> primary_key() const;
  // Every index, the single-column ones included, in creation order.
  std::vector<IndexDef> all_indexes() const;
};

// The statements that create a table and its indexes.
std::string create_table_sql(const TableDef& table);
std::vector<std::string> create_index_sql(const TableDef& table);

// Column options for the declaration.
struct Col {
  bool primary_key = false;
  bool unique = false;
  bool index = false;
  bool now = false;
  std::optional<std::string> server_default;
  std::optional<ForeignKey> foreign_key;
};
inline Col pk() { return Col{.primary_key = true}; }
inline Col now() { return Col{.now = true}; }
inline Col fk(std::string table, std::string column = "id", OnDelete on_delete = OnDelete::None, bool index = false) {
  return Col{.index = index, .foreign_key = ForeignKey{std::move(table), std::move(column), on_delete}};
}
inline Col indexed() { return Col{.index = true}; }
inline Col unique() { return Col{.unique = true}; }

// Type traits for record members.
template <class T>
struct ColumnType;
template <>
struct ColumnType<int64_t> {
  static constexpr Kind kind = Kind::Integer;
  static constexpr bool nullable = false;
};
template <>
struct ColumnType<std::string> {
  static constexpr Kind kind = Kind::Text;
  static constexpr bool nullable = false;
};
template <>
struct ColumnType<double> {
  static constexpr Kind kind = Kind::Real;
  static constexpr bool nullable = false;
};
template <>
struct ColumnType<bool> {
  static constexpr Kind kind = Kind::Boolean;
  static constexpr bool nullable = false;
};
template <>
struct ColumnType<Json> {
  static constexpr Kind kind = Kind::Json;
  static constexpr bool nullable = false;
};
template <class T>
struct ColumnType<std::optional<T>> {
  static constexpr Kind kind = ColumnType<T>::kind;
  static constexpr bool nullable = true;
};

// Reading and writing one member.
template <class T>
Value to_column(const T& v) {
  if constexpr (std::is_same_v<T, int64_t>) {
    return v;
  } else if constexpr (std::is_same_v<T, double>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return int64_t(v ? 1 : 0);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, Json>) {
    return json_value(v);
  } else {
    if (!v) return Value();
    return to_column(*v);
  }
}

template <class T>
void from_column(T& out, const Row& row, size_t i) {
  if constexpr (std::is_same_v<T, int64_t>) {
    out = row.integer(i);
  } else if constexpr (std::is_same_v<T, double>) {
    out = row.real(i);
  } else if constexpr (std::is_same_v<T, bool>) {
    out = row.boolean(i);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = row.text(i);
  } else if constexpr (std::is_same_v<T, Json>) {
    out = row.is_null(i) ? Json() : *row.opt_json(i);
  } else {
    if (row.is_null(i)) {
      out.reset();
    } else {
      typename T::value_type v{};
      from_column(v, row, i);
      out = std::move(v);
    }
  }
}

template <class T>
bool is_empty_member(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return v == 0;
  } else {
    return false;
  }
}

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <class R>
struct FieldIO {
  Value (*get)(const R&);
  void (*set)(R&, const Row&, size_t);
  bool (*empty)(const R&);
  void (*set_text)(R&, const std::string&);  // fills a "now" or text key member
  void (*set_int)(R&, int64_t);               // fills an assigned id
};

template <auto Member>
FieldIO<typename member_traits<decltype(Member)>::record> field_io() {
  using R = typename member_traits<decltype(Member)>::record;
  using T = typename member_traits<decltype(Member)>::type;
  FieldIO<R> io;
  io.get = [](const R& r) { return to_column(r.*Member); };
  io.set = [](R& r, const Row& row, size_t i) { from_column(r.*Member, row, i); };
  io.empty = [](const R& r) { return is_empty_member(r.*Member); };
  io.set_text = [](R& r, const std::string& text) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) r.*Member = text;
  };
  io.set_int = [](R& r, int64_t v) {
    if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, std::optional<int64_t>>) r.*Member = v;
  };
  return io;
}

// A table with its record mapping.
template <class R>
struct Table {
  TableDef def;
  std::vector<FieldIO<R>> fields;  // in column order
};

template <class R>
class TableBuilder {
 public:
  TableBuilder(std::string table, std::string record) {
    table_.def.name = std::move(table);
    table_.def.record = std::move(record);
  }

  template <auto Member>
  TableBuilder& column(std::string name, Col options = {}) {
    using T = typename member_traits<decltype(Member)>::type;
    ColumnDef c;
    c.name = std::move(name);
    c.kind = ColumnType<T>::kind;
    c.nullable = ColumnType<T>::nullable;
    c.primary_key = options.primary_key;
    c.unique = options.unique;
    c.indexed = options.index;
    c.now_default = options.now;
    c.server_default = options.server_default;
    c.foreign_key = options.foreign_key;
    c.assigned_id = options.primary_key && c.kind == Kind::Integer && std::is_same_v<T, int64_t> && c.name == "id";
    table_.def.columns.push_back(std::move(c));
    table_.fields.push_back(field_io<Member>());
    return *this;
  }
  TableBuilder& unique(std::string name, std::vector<std::string> columns) {
    table_.def.uniques.push_back(UniqueDef{std::move(name), std::move(columns)});
    return *this;
  }
  TableBuilder& index(std::string name, std::vector<std::string> columns, std::string where = {}) {
    table_.def.indexes.push_back(IndexDef{std::move(name), std::move(columns), false, std::move(where)});
    return *this;
  }
  TableBuilder& owns(std::string child_table, std::string child_column) {
    table_.def.relationships.push_back(Relationship{std::move(child_table), std::move(child_column), true});
    return *this;
  }
  TableBuilder& detaches(std::string child_table, std::string child_column) {
    table_.def.relationships.push_back(Relationship{std::move(child_table), std::move(child_column), false});
    return *this;
  }
  Table<R> build() { return std::move(table_); }

 private:
  Table<R> table_;
};

// Every table of the catalogue, in creation order (parents before children).
const std::vector<const TableDef*>& tables();
const TableDef* find_table(std::string_view name);

// Creates every table and index on a connection (inside the caller's transaction).
void create_all(Connection& connection);

// A canonical description of a live schema for comparisons: tables with their columns (by
// name: type, not null, default, primary-key position), named and unnamed unique
// constraints, foreign keys, and indexes with their columns and partial conditions.
struct LiveColumn {
  std::string name, type;
  bool notnull = false;
  std::optional<std::string> default_value;
  int pk = 0;
  bool operator==(const LiveColumn&) const = default;
};
struct LiveForeignKey {
  std::string from, table, to, on_delete;
  bool operator==(const LiveForeignKey&) const = default;
  auto operator<=>(const LiveForeignKey&) const = default;
};
struct LiveIndex {
  std::string name;  // empty for a constraint's automatic index
  std::vector<std::string> columns;
  bool unique = false;
  std::string where;
  bool operator==(const LiveIndex&) const = default;
  auto operator<=>(const LiveIndex&) const = default;
};
struct LiveTable {
  std::string name;
  std::vector<LiveColumn> columns;        // sorted by name
  std::vector<LiveForeignKey> foreign_keys;  // sorted
  std::vector<LiveIndex> indexes;           // sorted; unique constraints carry their names
  bool operator==(const LiveTable&) const = default;
};
std::vector<LiveTable> describe_live(Connection& connection);
// The names of the user tables of a connection (SQLite's own tables excluded).
std::vector<std::string> table_names(Connection& connection);
// A readable difference between two descriptions, empty when equal.
std::string difference(const std::vector<LiveTable>& a, const std::vector<LiveTable>& b);

}  // namespace corvane::db::schema
