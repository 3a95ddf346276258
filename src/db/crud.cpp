/*
 * Builds SQL fragments from a table's declaration and deletes a row together with the rows that
 * depend on it.
 */
#include "db/crud.hpp"

namespace corvane::db::detail {

// Keeps the declared column order, which read_record() relies on when it reads values by index.
std::string select_list(const schema::TableDef& def) {
  std::string out;
  for (const auto& c : def.columns) {
    if (!out.empty()) out += ", ";
    out += c.name;
  }
  return out;
}

// A key of columns a and b gives "a = ? AND b = ?", so values must be bound in primary_key()
// order.
std::string pk_condition(const schema::TableDef& def) {
  std::string out;
  for (const auto& c : def.primary_key()) {
    if (!out.empty()) out += " AND ";
    out += c + " = ?";
  }
  return out;
}

void remove_row(Session& session, const schema::TableDef& def, const Params& key) {
  if (!def.relationships.empty()) {
    // Only the first key value is matched against the children's reference column.
    const Value& parent_id = key.at(0);
    for (const auto& rel : def.relationships) {
      const schema::TableDef* child = schema::find_table(rel.child_table);
      if (!child) throw Error("unknown table " + rel.child_table);
      if (rel.owns) {
        const auto child_pk = child->primary_key();
        std::string cols;
        for (const auto& c : child_pk) cols += (cols.empty() ? "" : ", ") + c;
        for (const auto& row : session.query("SELECT " + cols + " FROM " + child->name + " WHERE " + rel.child_column +
                                                 " = ?",
                                             {parent_id})) {
          // Recursion removes grandchildren first; the parent row goes last, when no declared
          // child refers to it.
          remove_row(session, *child, row.values());
        }
      } else {
        session.exec("UPDATE " + child->name + " SET " + rel.child_column + " = NULL WHERE " + rel.child_column + " = ?",
                     {parent_id});
      }
    }
  }
  session.exec("DELETE FROM " + def.name + " WHERE " + pk_condition(def), key);
}

}  // namespace corvane::db::detail
