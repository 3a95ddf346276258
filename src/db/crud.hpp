#pragma once
// Whole-record access through a session, driven by each table's one declaration: insert with
// the insert defaults filled, read by key or condition, update every column by key, and
// remove with the owning and detaching relationships applied.

#include <string>
#include <vector>

#include "db/schema.hpp"
#include "db/session.hpp"
#include "util/time_text.hpp"

namespace corvane::db {

// Specialised once per record type next to the table declarations.
template <class R>
const schema::Table<R>& table_of();

namespace detail {
std::string select_list(const schema::TableDef& def);
std::string pk_condition(const schema::TableDef& def);
void remove_row(Session& session, const schema::TableDef& def, const Params& key);
}  // namespace detail

// Inserts a record. A zero integer `id` is assigned by SQLite and written back; an empty
// "now" column gets the current time.
template <class R>
void insert(Session& session, R& record) {
  const auto& t = table_of<R>();
  std::string columns, marks;
  Params params;
  params.reserve(t.fields.size());
  std::optional<std::string> now;
  size_t id_field = t.fields.size();
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const auto& c = t.def.columns[i];
    const auto& io = t.fields[i];
    if (c.assigned_id && io.empty(record)) {
      id_field = i;
      continue;
    }
    if (c.now_default && io.empty(record)) {
      if (!now) now = now_text();
      io.set_text(record, *now);
    }
    if (!columns.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += c.name;
    marks += "?";
    params.push_back(io.get(record));
  }
  session.exec("INSERT INTO " + t.def.name + " (" + columns + ") VALUES (" + marks + ")", params);
  if (id_field < t.fields.size()) t.fields[id_field].set_int(record, session.last_insert_id());
}

template <class R>
R read_record(const Row& row) {
  const auto& t = table_of<R>();
  R record{};
  for (size_t i = 0; i < t.fields.size(); ++i) t.fields[i].set(record, row, i);
  return record;
}

// Records matching an SQL tail ("WHERE …", "ORDER BY …"); values only through `params`.
template <class R>
std::vector<R> select(Session& session, std::string_view tail = {}, const Params& params = {}) {
  const auto& t = table_of<R>();
  std::string sql = "SELECT " + detail::select_list(t.def) + " FROM " + t.def.name;
  if (!tail.empty()) {
    sql += " ";
    sql += tail;
  }
  std::vector<R> out;
  session.each(sql, params, [&](const Row& row) { out.push_back(read_record<R>(row)); });
  return out;
}

// The record with the given primary-key values, or absent.
template <class R>
std::optional<R> get(Session& session, const Params& key) {
  const auto& t = table_of<R>();
  auto rows = select<R>(session, "WHERE " + detail::pk_condition(t.def), key);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}
template <class R>
std::optional<R> get(Session& session, int64_t id) {
  return get<R>(session, Params{id});
}

template <class R>
Params key_of_record(const R& record) {
  const auto& t = table_of<R>();
  Params key;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    if (t.def.columns[i].primary_key) key.push_back(t.fields[i].get(record));
  }
  return key;
}

// Writes every column of the record by its primary key; returns the number of rows changed.
template <class R>
int64_t update(Session& session, const R& record) {
  const auto& t = table_of<R>();
  std::string sets;
  Params params;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    if (t.def.columns[i].primary_key) continue;
    if (!sets.empty()) sets += ", ";
    sets += t.def.columns[i].name + " = ?";
    params.push_back(t.fields[i].get(record));
  }
  for (auto& v : key_of_record(record)) params.push_back(std::move(v));
  return session.exec("UPDATE " + t.def.name + " SET " + sets + " WHERE " + detail::pk_condition(t.def), params);
}

// Removes a record: owned children go with it, detached children lose their reference first.
template <class R>
void remove(Session& session, const R& record) {
  detail::remove_row(session, table_of<R>().def, key_of_record(record));
}

}  // namespace corvane::db
