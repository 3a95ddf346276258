#include "domain/backup/backup_fixture.hpp"

#include "db/crud.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/ingest/scanner.hpp"
#include "util/log.hpp"

namespace corvane::test {

backup_io::Options real_helper() { return backup_io::Options{backup_io::TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}}; }

void BackupTest::SetUp() {
  ProfileTest::SetUp();
  log_sink_ = log::add_sink([this](const std::string& record) { logs.push_back(record); });
  db::init(data_dir() / "corvane.sqlite3");
  fs::create_directories(tree());
  fs::create_directories(destination());
  backup_repository::clear_resolved();
}

void BackupTest::TearDown() {
  backup_repository::clear_resolved();
  db::reset();
  log::remove_sink(log_sink_);
  ProfileTest::TearDown();
}

void BackupTest::capture(const std::string& rel, const std::string& type, int seed, const std::string& filter,
                         double exposure) {
  fixtures::Cards cards{{"IMAGETYP", type},
                        {"EXPTIME", exposure},
                        {"DATE-OBS", std::string("2024-03-01T21:00:00")},
                        {"INSTRUME", std::string("ZWO ASI2600MM Pro")},
                        {"TELESCOP", std::string("Esprit 100")},
                        {"XBINNING", int64_t{1}},
                        {"YBINNING", int64_t{1}},
                        {"SEED", int64_t{seed}}};
  if (!filter.empty()) cards.push_back({"FILTER", filter});
  fixtures::write_fits(tree() / rel, cards);
}

void BackupTest::scan(bool hashes) {
  db::session_scope([&](db::Session& db) {
    scanner::ScanOptions options;
    options.compute_hashes = hashes;
    options.workers = 1;
    scanner::scan_folder(db, tree().string(), options);
  });
}

int64_t BackupTest::frame_id(const std::string& rel) {
  return db::session_scope([&](db::Session& db) {
    const auto id = db.scalar("SELECT id FROM frame WHERE relative_path LIKE ?", db::Params{"%" + rel});
    if (!id) throw std::runtime_error("no frame at " + rel);
    return std::get<int64_t>(*id);
  });
}

int64_t BackupTest::project(const std::string& name, const std::vector<std::string>& rels) {
  std::vector<int64_t> ids;
  for (const std::string& rel : rels) ids.push_back(frame_id(rel));
  return db::session_scope([&](db::Session& db) {
    db::Project record;
    record.name = name;
    db::insert(db, record);
    const int64_t id = record.id;
    for (const int64_t frame : ids) db.exec("UPDATE frame SET project_id = ? WHERE id = ?", db::Params{id, frame});
    return id;
  });
}

backup_jobs::Job BackupTest::job(std::optional<std::vector<int64_t>> projects) const {
  backup_jobs::Job out;
  out.id = "0123456789abcdef0123456789abcdef";
  out.name = "Archive copy";
  out.root = destination().string();
  out.project_ids = std::move(projects);
  out.include_catalogue = false;
  return out;
}

}  // namespace corvane::test
