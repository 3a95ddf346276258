#pragma once
// Small hand-built catalogues for the archive read models: capture blocks with their lights,
// sites and setups, and a counter of the statements a read runs.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "db/records.hpp"
#include "domain/archive/archive_fixture.hpp"

namespace corvane::test {

// Counts the statements run on one connection while it lives (trigger programs excluded).
class StatementCounter {
 public:
  explicit StatementCounter(db::Session& session) : handle_(session.connection().handle()) {
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCounter::on_trace, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
  StatementCounter(const StatementCounter&) = delete;
  StatementCounter& operator=(const StatementCounter&) = delete;
  int count() const { return count_; }

 private:
  static int on_trace(unsigned, void* self, void*, void* text) {
    const char* sql = static_cast<const char*>(text);
    if (!sql || sql[0] != '-' || sql[1] != '-') ++static_cast<StatementCounter*>(self)->count_;
    return 0;
  }
  sqlite3* handle_;
  int count_ = 0;
};

class ReadModelTest : public ArchiveTest {
 protected:
  // A science light of a block (and of the block's project unless another is given).
  int64_t light(int64_t block, double seconds = 300.0, db::Frame f = {}) {
    f.session_id = block;
    if (!f.project_id) f.project_id = project_of(block);
    if (!f.frame_type) f.frame_type = "light";
    if (!f.exposure_seconds) f.exposure_seconds = seconds;
    if (!f.file_size_bytes) f.file_size_bytes = 100;
    return frame(std::move(f));
  }
  int64_t auxiliary(int64_t block, double seconds = 60.0, db::Frame f = {}) {
    f.capture_purpose = "auxiliary";
    return light(block, seconds, std::move(f));
  }
  int64_t dark(int64_t block, int64_t bytes = 10) {
    return frame({.session_id = block, .file_size_bytes = bytes, .frame_type = "dark", .exposure_seconds = 300.0});
  }
  int64_t site(std::string name, double latitude, double longitude, std::optional<std::string> timezone = {}) {
    db::ObservingSite s{.name = std::move(name), .latitude = latitude, .longitude = longitude,
                        .timezone = std::move(timezone), .color = "#123456"};
    db::insert(db(), s);
    return s.id;
  }
  int64_t setup(std::string name, std::string color = "#654321") {
    db::EquipmentSetup s{.name = std::move(name), .camera_name = "cam", .telescope_name = "scope",
                         .color = std::move(color)};
    db::insert(db(), s);
    return s.id;
  }
  int64_t on_night(std::string night, std::optional<int64_t> project = {}, db::ObservingSession s = {}) {
    s.session_date = std::move(night);
    s.project_id = project;
    return block(std::move(s));
  }

 private:
  std::optional<int64_t> project_of(int64_t block) {
    const auto row = db().query_one("SELECT project_id FROM session WHERE id = ?", {block});
    return row ? row->opt_integer(0) : std::nullopt;
  }
};

}  // namespace corvane::test
