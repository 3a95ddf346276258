#pragma once
// A catalogue with one project and helpers that add capture blocks, lights with their verdicts,
// sites and filter descriptions in a line each, plus a counter of the statements a call runs.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/filters.hpp"

namespace corvane::test {

// A window verdict's line list: (line, usable) pairs.
inline Json window_lines(const std::vector<std::pair<std::string, bool>>& lines) {
  Json list = Json::array();
  for (const auto& [line, usable] : lines) list.push_back({{"line", line}, {"usable", usable}, {"coverage", 0.9}});
  return {{"lines", list}};
}

// What one raw light carries; everything else stays at the catalogue's defaults.
struct LightSpec {
  std::optional<int64_t> block;
  std::optional<std::string> filter = "Ha";
  std::optional<double> exposure = 300.0;
  std::optional<std::string> captured_at;
  std::string status = "included";
  std::string source = "auto";
  std::optional<std::string> reason;
  std::optional<Json> detail;
  std::optional<double> gain;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal;
  std::optional<std::string> frame_type = "light";
  std::optional<std::string> purpose;
  std::optional<std::string> origin;
  std::optional<int64_t> size;
  std::string path;
  std::optional<std::string> file_name;
  std::optional<std::string> quarantined_at;
};

class ProjectTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    project_id = project({.name = "M 31"});
  }

  int64_t night(const std::string& date, std::optional<int64_t> owner = std::nullopt) {
    return block({.project_id = owner.value_or(project_id), .session_date = date});
  }

  // A raw light of the block's project (the test project without a block).
  int64_t light(LightSpec spec, std::optional<int64_t> owner = std::nullopt) {
    std::optional<int64_t> project = owner.value_or(project_id);
    if (spec.block && !owner) project = db::get<db::ObservingSession>(db(), *spec.block)->project_id;
    db::Frame f{.session_id = spec.block,
                .project_id = project,
                .relative_path = spec.path,
                .file_name = spec.file_name,
                .file_size_bytes = spec.size,
                .captured_at = spec.captured_at,
                .frame_type = spec.frame_type,
                .exposure_seconds = spec.exposure,
                .filter = spec.filter,
                .gain = spec.gain,
                .instrument = spec.instrument,
                .telescope = spec.telescope,
                .focal_length_mm = spec.focal,
                .processing_origin = spec.origin,
                .capture_purpose = spec.purpose,
                .analysis_status = spec.status,
                .analysis_status_source = spec.source,
                .analysis_status_reason = spec.reason,
                .analysis_detail = spec.detail,
                .quarantined_at = spec.quarantined_at};
    return frame(std::move(f));
  }

  // A light judged by the window assessment on the given lines: excluded when none is usable.
  int64_t judged(LightSpec spec, const std::vector<std::pair<std::string, bool>>& lines) {
    spec.source = "talix_window";
    spec.detail = window_lines(lines);
    bool any = false;
    for (const auto& [line, usable] : lines) any = any || usable;
    spec.status = any ? "included" : "excluded";
    return light(std::move(spec));
  }

  int64_t site(const std::string& name, double lat, double lon, std::optional<double> sqm = 21.0,
               std::optional<double> bortle = std::nullopt, std::optional<std::string> zone = std::nullopt) {
    db::ObservingSite s{
        .name = name, .latitude = lat, .longitude = lon, .sqm = sqm, .bortle = bortle, .timezone = zone};
    db::insert(db(), s);
    return s.id;
  }

  void describe(const std::string& name, const std::string& kind,
                const std::vector<std::pair<std::string, double>>& lines) {
    Json list = Json::array();
    for (const auto& [line, width] : lines)
      list.push_back({{"line", line}, {"center_nm", 600.0}, {"bandwidth_nm", width}});
    filters::save_definition(db(), name, {.kind = kind, .lines = lines.empty() ? std::nullopt : std::optional(list)});
  }

  int64_t project_id = 0;
};

// Counts the statements run on the test's connection while it lives.
class StatementCounter {
 public:
  explicit StatementCounter(db::Session& session) : handle_(session.connection().handle()) {
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCounter::on_statement, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
  StatementCounter(const StatementCounter&) = delete;
  StatementCounter& operator=(const StatementCounter&) = delete;
  int count() const { return count_; }

 private:
  static int on_statement(unsigned, void* self, void*, void*) {
    ++static_cast<StatementCounter*>(self)->count_;
    return 0;
  }
  sqlite3* handle_;
  int count_ = 0;
};

}  // namespace corvane::test
