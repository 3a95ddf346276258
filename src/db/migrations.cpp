/*
 * Turns a folder of revision scripts into one ordered chain and moves a catalogue along it.
 * ensure_current drives the work: it shuts out other users, inspects the file read-only, takes a
 * copy when an existing catalogue is about to change, then creates, adopts or upgrades inside a
 * single transaction. The revision is recorded in that same transaction, so schema and revision
 * commit or roll back together.
 */
#include "db/migrations.hpp"

#include <algorithm>
#include <map>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/schema.hpp"
#include "db/snapshots.hpp"
#include "platform/fs.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::db::migrations {
namespace {

const log::Logger logger("corvane.db.migrations");

}  // namespace

Revision read_revision(const fs::path& file) {
  Revision r;
  r.file = file;
  std::istringstream in(platform::read_file(file));
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = strip(line);
    // The header ends at the first line that is not an SQL comment, and an empty line ends it too.
    if (!starts_with(t, "--")) break;
    const std::string body = strip(t.substr(2));
    const auto colon = body.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = strip(body.substr(0, colon));
    const std::string value = strip(body.substr(colon + 1));
    if (key == "revision") r.id = value;
    // An empty value or "None" leaves down_revision unset, which marks the script as the first of
    // the chain.
    if (key == "down_revision" && !value.empty() && value != "None") r.down_revision = value;
    if (key == "message") r.message = value;
  }
  if (r.id.empty()) throw Error("migration script without a revision: " + file.string());
  return r;
}

namespace {

bool has_table(Connection& c, const std::string& name) {
  return c.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).has_value();
}

}  // namespace

fs::path scripts_dir() { return platform::installed_data_dir() / "migrations"; }

// Indexes the scripts by revision, then walks from the one without a down revision to its
// successor until none is left. A missing folder gives an empty chain, not an error.
std::vector<Revision> chain(const fs::path& dir) {
  std::map<std::string, Revision> by_id;
  std::error_code ec;
  for (fs::directory_iterator it(dir / VERSIONS_FOLDER, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != SCRIPT_SUFFIX) continue;
    Revision r = read_revision(it->path());
    if (by_id.count(r.id)) throw Error("two migration scripts for revision " + r.id);
    by_id.emplace(r.id, std::move(r));
  }
  if (by_id.empty()) return {};
  std::map<std::string, std::string> next;  // down → id
  std::optional<std::string> first;
  for (const auto& [id, r] : by_id) {
    if (!r.down_revision) {
      if (first) throw Error("migration scripts have two first revisions");
      first = id;
    } else {
      if (next.count(*r.down_revision)) throw Error("migration chain branches at " + *r.down_revision);
      next[*r.down_revision] = id;
    }
  }
  if (!first) throw Error("migration scripts have no first revision");
  std::vector<Revision> out;
  std::optional<std::string> at = first;
  while (at) {
    out.push_back(by_id.at(*at));
    auto n = next.find(*at);
    at = n == next.end() ? std::nullopt : std::optional<std::string>(n->second);
  }
  // The walk leaves out scripts whose down revision is absent or that form a loop. With 0001 and a
  // 0003 that follows a missing 0002, it finds one of two scripts and the folder is refused.
  if (out.size() != by_id.size()) throw Error("migration scripts do not form one chain");
  return out;
}

std::vector<std::string> known_revisions(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& r : chain(dir)) out.push_back(r.id);
  return out;
}

std::optional<std::string> head_revision(const fs::path& dir) {
  auto c = chain(dir);
  if (c.empty()) return std::nullopt;
  return c.back().id;
}

std::optional<std::string> stored_revision(Connection& connection) {
  if (!has_table(connection, VERSION_TABLE)) return std::nullopt;
  auto row = connection.query_one("SELECT version_num FROM alembic_version LIMIT 1");
  if (!row || row->is_null(0)) return std::nullopt;
  return row->text(0);
}

std::optional<std::string> stored_revision(Engine& engine) {
  auto lease = engine.checkout();
  return stored_revision(*lease);
}

void stamp(Connection& connection, const std::string& revision) {
  if (!has_table(connection, VERSION_TABLE)) {
    connection.exec_script(
        "CREATE TABLE alembic_version (\n\tversion_num VARCHAR(32) NOT NULL, \n\tCONSTRAINT alembic_version_pkc "
        "PRIMARY KEY (version_num)\n)");
  }
  // Emptied first so that the table holds one row, which stored_revision relies on when it reads
  // with LIMIT 1.
  connection.exec("DELETE FROM alembic_version");
  connection.exec("INSERT INTO alembic_version (version_num) VALUES (?)", {revision});
}

void apply(Connection& connection, const std::optional<std::string>& from, const std::string& to, const fs::path& dir) {
  const auto scripts = chain(dir);
  auto position = [&](const std::string& id) {
    for (size_t i = 0; i < scripts.size(); ++i) {
      if (scripts[i].id == id) return static_cast<long>(i);
    }
    throw Error("unknown catalogue revision " + id);
  };
  // From 0002 to 0004 in a chain starting at 0001, position gives 1 and 3, so indexes 2 and 3 run:
  // 0003 and 0004. A revision the chain does not know throws before a script has run.
  const long start = from ? position(*from) + 1 : 0;
  const long end = position(to);
  for (long i = start; i <= end; ++i) {
    const Revision& r = scripts[static_cast<size_t>(i)];
    logger.info("applying catalogue revision " + r.id + (r.message.empty() ? "" : " (" + r.message + ")"));
    connection.exec_script(platform::read_file(r.file));
    // The caller can roll back only while its transaction is open, so a script that closed it
    // stops the run before later scripts and the stamp.
    if (!connection.in_transaction()) throw Error("migration script " + r.id + " ended the transaction");
  }
  stamp(connection, to);
}

Outcome ensure_current(Engine& engine, const fs::path& dir) {
  auto barrier = ownership::schema(engine);
  catalogue_recovery::require_clean(engine.path());

  const auto head = head_revision(dir);
  if (!head) throw Error("the program carries no catalogue revisions");

  // Inspect on a plain read-only connection: the engine's connections switch the file to
  // write-ahead logging, which would change a database that is about to be refused.
  std::optional<std::string> stored;
  bool has_frame = false;
  std::error_code ec;
  if (fs::exists(engine.path(), ec) && fs::file_size(engine.path(), ec) > 0) {
    auto inspect = Connection::open(engine.path(), OpenMode::ReadOnly);
    const auto names = schema::table_names(*inspect);
    has_frame = std::find(names.begin(), names.end(), "frame") != names.end();
    // Tables without "frame" are not taken for a catalogue and the file is refused. An absent,
    // empty or table-less file counts as new.
    if (!names.empty() && !has_frame) throw CatalogueUpgradeBlocked();
    stored = stored_revision(*inspect);
  }

  // A file without a version table has no stored revision, which also differs from the head, so
  // adoption gets a copy as well. A file already at the head is not copied.
  if (has_frame && stored != head) {
    try {
      const fs::path copy = snapshots::take_migration_copy(engine);
      logger.info("database copied to " + copy.string() + " before migrating");
    } catch (...) {
      logger.error("could not copy the database before migrating", std::current_exception());
      throw CatalogueUpgradeBlocked();
    }
  }

  auto lease = engine.checkout();
  Connection& c = *lease;
  const auto fk_row = c.query_one("PRAGMA foreign_keys");
  const bool foreign_keys = fk_row && fk_row->integer(0) != 0;
  c.exec_script("PRAGMA foreign_keys=OFF");
  Outcome outcome = Outcome::Upgraded;
  try {
    c.exec_script("BEGIN IMMEDIATE");
    try {
      const bool has_version_table =
          c.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'alembic_version'").has_value();
      if (!has_frame) {
        schema::create_all(c);
        stamp(c, *head);
        outcome = Outcome::Created;
      } else if (!has_version_table) {
        // With head 0003, an unversioned catalogue is stamped 0001 and then runs 0002 and 0003.
        stamp(c, INITIAL_REVISION);
        apply(c, std::string(INITIAL_REVISION), *head, dir);
        outcome = Outcome::Adopted;
      } else {
        if (!stored) throw CatalogueUpgradeBlocked();
        if (*stored != *head) apply(c, stored, *head, dir);
        outcome = Outcome::Upgraded;
      }
      // Enforcement was off while the scripts ran, so references are checked here, before the
      // commit; a broken one rolls everything back. The log lists at most ten rows.
      const auto broken = c.query("PRAGMA foreign_key_check");
      if (!broken.empty()) {
        std::string rows;
        for (size_t i = 0; i < broken.size() && i < 10; ++i) {
          std::vector<std::string> cells;
          for (const auto& v : broken[i].values()) {
            if (auto p = std::get_if<std::string>(&v)) cells.push_back("'" + *p + "'");
            else if (auto q = std::get_if<int64_t>(&v)) cells.push_back(std::to_string(*q));
            else cells.push_back("None");
          }
          rows += (rows.empty() ? "(" : ", (") + join(cells, ", ") + ")";
        }
        logger.error("catalogue upgrade has broken references: [" + rows + "]");
        throw CatalogueUpgradeBlocked();
      }
      c.exec_script("COMMIT");
    } catch (...) {
      // SQLite may already have rolled back by itself after some errors, and another ROLLBACK
      // would fail. A failure here is swallowed so that the original error is the one rethrown.
      if (c.in_transaction()) {
        try {
          c.exec_script("ROLLBACK");
        } catch (...) {
        }
      }
      logger.error("catalogue upgrade rolled back; original data retained", std::current_exception());
      throw;
    }
  } catch (...) {
    try {
      // The connection returns to the pool afterwards, so its earlier setting is put back on
      // failure as well as on success.
      c.exec_script(foreign_keys ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
    } catch (...) {
    }
    throw;
  }
  c.exec_script(foreign_keys ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
  return outcome;
}

}  // namespace corvane::db::migrations
