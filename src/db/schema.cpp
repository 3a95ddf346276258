#include "db/schema.hpp"

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "util/text.hpp"

namespace corvane::db::schema {

// INTEGER has to stay exactly this word: SQLite makes a single-column primary key an alias of the
// rowid only for that declared type. BOOLEAN and JSON get numeric affinity, VARCHAR gets text
// affinity.
std::string sql_type(Kind kind) {
  switch (kind) {
    case Kind::Integer: return "INTEGER";
    case Kind::Text: return "VARCHAR";
    case Kind::Real: return "FLOAT";
    case Kind::Boolean: return "BOOLEAN";
    case Kind::Json: return "JSON";
  }
  return "VARCHAR";
}

// Exact, case-sensitive match; null when there is no such column. The pointer refers into
// `columns` and is invalidated when that vector changes.
const ColumnDef* TableDef::column(std::string_view n) const {
  for (const auto& c : columns) {
    if (c.name == n) return &c;
  }
  return nullptr;
}

// Key columns come in declaration order, which is also the column order of a composite key.
std::vector<std::string> TableDef::primary_key() const {
  std::vector<std::string> out;
  for (const auto& c : columns) {
    if (c.primary_key) out.push_back(c.name);
  }
  return out;
}

// Indexes flagged on a column come first, non-unique and without a condition: column `c` of table
// `t` gives `ix_t_c`. The explicitly declared ones follow.
std::vector<IndexDef> TableDef::all_indexes() const {
  std::vector<IndexDef> out;
  for (const auto& c : columns) {
    if (c.indexed) out.push_back(IndexDef{"ix_" + name + "_" + c.name, {c.name}, false, {}});
  }
  out.insert(out.end(), indexes.begin(), indexes.end());
  return out;
}

namespace {

std::string column_list(const std::vector<std::string>& cols) { return join(cols, ", "); }

// Empty means no ON DELETE clause. SQLite then reports NO ACTION, which `describe_live` turns back
// into an empty string.
std::string on_delete_text(OnDelete d) {
  switch (d) {
    case OnDelete::Cascade: return "CASCADE";
    case OnDelete::SetNull: return "SET NULL";
    case OnDelete::None: return "";
  }
  return "";
}

}  // namespace

// Names are inserted unquoted, so they must be plain identifiers that are not reserved words.
// Keys, uniques and foreign keys all follow the columns as table constraints, since SQLite accepts
// no column definition after a table constraint.
std::string create_table_sql(const TableDef& table) {
  std::vector<std::string> lines;
  for (const auto& c : table.columns) {
    std::string line = c.name + " " + sql_type(c.kind);
    // The default is pasted in as SQL, so a text default must bring its own quotes.
    if (c.server_default) line += " DEFAULT " + *c.server_default;
    // Needed on key columns too: SQLite lets NULL into a primary key that is not the rowid unless
    // NOT NULL is declared.
    if (!c.nullable) line += " NOT NULL";
    lines.push_back(line);
  }
  const auto pk = table.primary_key();
  if (!pk.empty()) lines.push_back("PRIMARY KEY (" + column_list(pk) + ")");
  for (const auto& u : table.uniques) lines.push_back("CONSTRAINT " + u.name + " UNIQUE (" + column_list(u.columns) + ")");
  for (const auto& c : table.columns) {
    if (c.unique) lines.push_back("UNIQUE (" + c.name + ")");
  }
  for (const auto& c : table.columns) {
    if (!c.foreign_key) continue;
    std::string line = "FOREIGN KEY(" + c.name + ") REFERENCES " + c.foreign_key->table + " (" + c.foreign_key->column + ")";
    const std::string od = on_delete_text(c.foreign_key->on_delete);
    if (!od.empty()) line += " ON DELETE " + od;
    lines.push_back(line);
  }
  std::string sql = "CREATE TABLE " + table.name + " (\n\t";
  sql += join(lines, ", \n\t");
  sql += "\n)";
  return sql;
}

std::vector<std::string> create_index_sql(const TableDef& table) {
  std::vector<std::string> out;
  for (const auto& ix : table.all_indexes()) {
    std::string sql = std::string(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + ix.name + " ON " + table.name +
                      " (" + column_list(ix.columns) + ")";
    if (!ix.where.empty()) sql += " WHERE " + ix.where;
    out.push_back(sql);
  }
  return out;
}

const TableDef* find_table(std::string_view name) {
  for (const TableDef* t : tables()) {
    if (t->name == name) return t;
  }
  return nullptr;
}

// Each table is created before its indexes, which need it. There is no IF NOT EXISTS, so a table
// already present makes its statement fail, and no transaction is opened here.
void create_all(Connection& connection) {
  for (const TableDef* t : tables()) {
    connection.exec_script(create_table_sql(*t));
    for (const auto& sql : create_index_sql(*t)) connection.exec_script(sql);
  }
}

std::vector<std::string> table_names(Connection& connection) {
  std::vector<std::string> out;
  // The underscore is escaped because LIKE treats it as a wildcard; this leaves out SQLite's own
  // tables, such as `sqlite_sequence`.
  for (const auto& row :
       connection.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                        "ORDER BY name")) {
    out.push_back(row.text(0));
  }
  return out;
}

namespace {

// A blank is written only once a further character follows, so runs shrink to one space and both
// ends are trimmed.
std::string normalise_space(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string unquote(std::string s) {
  s = strip(s);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '`' || s.front() == '[')) s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::vector<LiveTable> describe_live(Connection& connection) {
  std::vector<LiveTable> out;
  for (const std::string& name : table_names(connection)) {
    LiveTable t;
    t.name = name;
    const std::string quoted = quote_identifier(name);
    for (const auto& r : connection.query("PRAGMA table_info(" + quoted + ")")) {
      LiveColumn c;
      c.name = r.text(1);
      c.type = ascii_upper(r.text(2));
      c.notnull = r.integer(3) != 0;
      c.default_value = r.opt_text(4);
      // Position within the primary key counted from 1, or 0 for a column outside it.
      c.pk = static_cast<int>(r.integer(5));
      t.columns.push_back(c);
    }
    std::sort(t.columns.begin(), t.columns.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& r : connection.query("PRAGMA foreign_key_list(" + quoted + ")")) {
      std::string od = r.text(6);
      if (od == "NO ACTION") od.clear();
      // The referenced column is NULL when the key names only the parent table; it is kept as
      // empty.
      t.foreign_keys.push_back(LiveForeignKey{r.text(3), r.text(2), r.opt_text(4).value_or(""), od});
    }
    std::sort(t.foreign_keys.begin(), t.foreign_keys.end());

    const auto table_sql = connection.query_one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {name});
    std::map<std::string, std::string> constraint_names;  // "a,b" → name
    if (table_sql && !table_sql->is_null(0)) {
      static const std::regex named(R"(CONSTRAINT\s+("?\w+"?)\s+UNIQUE\s*\(([^)]*)\))", std::regex::icase);
      // A named copy is required: the regex iterator keeps pointing into this string.
      const std::string sql = table_sql->text(0);
      for (auto it = std::sregex_iterator(sql.begin(), sql.end(), named); it != std::sregex_iterator(); ++it) {
        std::vector<std::string> cols;
        for (const auto& c : split((*it)[2].str(), ",")) cols.push_back(unquote(c));
        constraint_names[join(cols, ",")] = unquote((*it)[1].str());
      }
    }
    for (const auto& r : connection.query("PRAGMA index_list(" + quoted + ")")) {
      const std::string origin = r.text(3);
      // The primary key is already described by the columns' `pk`.
      if (origin == "pk") continue;
      LiveIndex ix;
      const std::string index_name = r.text(1);
      ix.unique = r.integer(2) != 0;
      for (const auto& c : connection.query("PRAGMA index_info(" + quote_identifier(index_name) + ")")) {
        ix.columns.push_back(c.opt_text(2).value_or(""));
      }
      // A constraint without a declared name stays unnamed, because the generated name contains a
      // running number.
      if (origin == "u") {
        auto found = constraint_names.find(join(ix.columns, ","));
        ix.name = found != constraint_names.end() ? found->second : "";
      } else {
        ix.name = index_name;
        const auto isql = connection.query_one("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?",
                                               {index_name});
        if (isql && !isql->is_null(0)) {
          const std::string s = normalise_space(isql->text(0));
          // The search runs on an upper-case copy, the cut on the original, so the condition keeps
          // its case. For `CREATE INDEX i ON t (a) WHERE a > 0` the match is at 23 and the
          // condition starts at 30, after the seven characters of " WHERE ".
          const auto at = ascii_upper(s).find(" WHERE ");
          if (at != std::string::npos) ix.where = s.substr(at + 7);
        }
      }
      t.indexes.push_back(ix);
    }
    std::sort(t.indexes.begin(), t.indexes.end());
    out.push_back(std::move(t));
  }
  return out;
}

// Empty when nothing differs. The maps pair tables and columns by name and hold pointers into `a`
// and `b`. Foreign keys and indexes are compared as whole lists, position by position, so both
// inputs must be sorted as `describe_live` leaves them.
std::string difference(const std::vector<LiveTable>& a, const std::vector<LiveTable>& b) {
  std::ostringstream out;
  std::map<std::string, const LiveTable*> ma, mb;
  for (const auto& t : a) ma[t.name] = &t;
  for (const auto& t : b) mb[t.name] = &t;
  for (const auto& [name, t] : ma) {
    auto it = mb.find(name);
    if (it == mb.end()) {
      out << "table " << name << " only in the first\n";
      // A missing table is reported once, without listing its contents.
      continue;
    }
    const LiveTable& u = *it->second;
    std::map<std::string, const LiveColumn*> ca, cb;
    for (const auto& c : t->columns) ca[c.name] = &c;
    for (const auto& c : u.columns) cb[c.name] = &c;
    for (const auto& [cn, c] : ca) {
      auto jt = cb.find(cn);
      if (jt == cb.end()) {
        out << name << "." << cn << " only in the first\n";
      } else if (!(*c == *jt->second)) {
        out << name << "." << cn << " differs: " << c->type << (c->notnull ? " NOT NULL" : "") << " default "
            << c->default_value.value_or("-") << " pk " << c->pk << " vs " << jt->second->type
            << (jt->second->notnull ? " NOT NULL" : "") << " default " << jt->second->default_value.value_or("-")
            << " pk " << jt->second->pk << "\n";
      }
    }
    for (const auto& [cn, c] : cb) {
      if (!ca.count(cn)) out << name << "." << cn << " only in the second\n";
    }
    if (t->foreign_keys != u.foreign_keys) {
      out << name << ": foreign keys differ:";
      for (const auto& f : t->foreign_keys) out << " " << f.from << "->" << f.table << "." << f.to << "/" << f.on_delete;
      out << " vs";
      for (const auto& f : u.foreign_keys) out << " " << f.from << "->" << f.table << "." << f.to << "/" << f.on_delete;
      out << "\n";
    }
    if (t->indexes != u.indexes) {
      // Unique indexes are marked with "!", as in `ix!(a,b) where a > 0`.
      auto show = [&](const LiveTable& x) {
        for (const auto& i : x.indexes) {
          out << " " << (i.name.empty() ? "(unnamed)" : i.name) << (i.unique ? "!" : "") << "(" << join(i.columns, ",")
              << ")" << (i.where.empty() ? "" : " where " + i.where);
        }
      };
      out << name << ": indexes differ:";
      show(*t);
      out << " vs";
      show(u);
      out << "\n";
    }
  }
  for (const auto& [name, t] : mb) {
    if (!ma.count(name)) out << "table " << name << " only in the second\n";
  }
  return out.str();
}

}  // namespace corvane::db::schema
