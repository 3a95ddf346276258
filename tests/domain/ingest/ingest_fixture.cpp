/*
 * Runs scans against a catalogue of its own and reads the outcome back. Setup fixes the clock,
 * collects log records and opens engine and session; tests then write files below the tree, scan
 * them and compare single values, counts or a full text dump. All reads go through the one open
 * session, so they also see what it has not committed. Session and engine are released in that
 * order wherever the catalogue closes.
 */
#include "domain/ingest/ingest_fixture.hpp"

#include <sstream>

#include "db/crud.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::test {

fx::Cards cards_of(const Shot& shot) {
  fx::Cards cards{{"IMAGETYP", shot.type},
                  {"EXPTIME", shot.exposure},
                  {"DATE-OBS", shot.date_obs},
                  {"INSTRUME", shot.camera},
                  {"TELESCOP", shot.telescope},
                  {"FOCALLEN", shot.focal_length},
                  {"XBINNING", int64_t{1}},
                  {"YBINNING", int64_t{1}}};
  // An empty text leaves the card out, which a scan may treat differently from a blank value.
  if (!shot.object.empty()) cards.push_back({"OBJECT", shot.object});
  if (!shot.filter.empty()) cards.push_back({"FILTER", shot.filter});
  return cards;
}

void IngestTest::SetUp() {
  ProfileTest::SetUp();
  // A fixed clock: two runs over one tree write the same times.
  clock::set_source([] { return int64_t{1'710'000'000'000'000}; });
  // Registered before the engine opens, so records written while opening are caught too.
  log_sink_ = log::add_sink([this](const std::string& record) { logs.push_back(record); });
  engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
  session_.emplace(engine_);
  fs::create_directories(tree());
}

void IngestTest::TearDown() {
  // The sink holds a pointer to this fixture, so it must go before the fixture does.
  log::remove_sink(log_sink_);
  session_.reset();
  engine_->dispose();
  ProfileTest::TearDown();
}

// Until reopen_catalogue runs there is no session, and db() must not be called.
void IngestTest::close_catalogue() {
  session_.reset();
  engine_->dispose();
}

// Builds a new engine; a copy of engine() taken earlier still points to the disposed one.
void IngestTest::reopen_catalogue() {
  engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
  session_.emplace(engine_);
}

void IngestTest::capture(const std::string& rel, const Shot& shot) { fits(rel, cards_of(shot)); }

void IngestTest::fits(const std::string& rel, const fx::Cards& cards) { fx::write_fits(tree() / rel, cards); }

void IngestTest::bytes(const std::string& rel, const std::string& content) { write_file(tree() / rel, content); }

scanner::ScanResult IngestTest::scan(const std::string& rel, scanner::ScanOptions options) {
  try {
    // An empty rel is handled apart, since joining an empty path would add a trailing slash.
    auto result = scanner::scan_folder(db(), (rel.empty() ? tree() : tree() / rel).string(), options);
    db().commit();
    return result;
  } catch (...) {
    // Drops the half-done scan so that the session can be used again, then passes the error on to
    // the test.
    db().rollback();
    throw;
  }
}

std::string IngestTest::dump() { return dump(db()); }

std::string IngestTest::dump(db::Session& session) {
  std::ostringstream out;
  std::vector<std::string> tables;
  // The escape character makes the underscore literal; otherwise it would match any character.
  session.each("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name",
               {}, [&](const db::Row& row) { tables.push_back(row.text(0)); });
  for (const std::string& table : tables) {
    out << "# " << table << "\n";
    // Row order is part of the dump, so two catalogues match only if their rows were inserted in
    // the same order.
    session.each("SELECT * FROM " + db::quote_identifier(table) + " ORDER BY rowid", {}, [&](const db::Row& row) {
      for (size_t i = 0; i < row.size(); ++i) {
        out << (i ? " | " : "") << (row.is_null(i) ? std::string("NULL") : row.text(i));
      }
      out << "\n";
    });
  }
  return out.str();
}

std::string IngestTest::frame_value(const std::string& rel, const std::string& column) {
  const std::string path = (tree() / rel).string();
  // Frames are stored relative to their volume: match on the end of the path.
  auto rows = db().query("SELECT " + db::quote_identifier(column) + ", relative_path FROM frame");
  for (const auto& row : rows) {
    const std::string stored = row.text(1);
    // The character before the match must be a slash, so a stored b.fits does not match a path
    // ending in ab.fits.
    if (path.size() >= stored.size() && path.compare(path.size() - stored.size(), stored.size(), stored) == 0 &&
        (path.size() == stored.size() || path[path.size() - stored.size() - 1] == '/')) {
      return row.is_null(0) ? "NULL" : row.text(0);
    }
  }
  return "<no frame>";
}

int64_t IngestTest::count(const std::string& table, const std::string& where, const db::Params& params) {
  // The condition is pasted in as SQL; values belong in params.
  const auto value = db().scalar("SELECT COUNT(*) FROM " + db::quote_identifier(table) + " WHERE " + where, params);
  return value ? std::get<int64_t>(*value) : -1;
}

}  // namespace corvane::test
