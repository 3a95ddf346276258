/*
 * Gives the tidying tests a catalogue database and a real folder that stands for a mounted volume.
 * SetUp inserts the volume, the project and its two blocks, and keeps their ids, which light()
 * needs to place a frame; no light can be made before it has run. light() then adds the frame's
 * row and, if asked, the matching files, and column() reads a stored value back as text for the
 * checks.
 */
#pragma once
// A catalogue with one mounted volume below the test's folder, the project "M 31" with one dated
// capture block, and a helper that writes a light's file and catalogues it with a window verdict.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "platform/file_system.hpp"
#include "support/catalogue_test.hpp"
#include "util/json.hpp"

namespace corvane::test {

namespace fs = std::filesystem;

// One line of a window verdict: name, usable, bandwidth (absent: none stored).
struct LineVerdict {
  std::string line;
  bool usable = true;
  std::optional<double> bandwidth_nm;
};

struct QuarantineLight {
  std::string path;  // below the volume
  // When empty, the row gets no analysis detail at all, not a detail with an empty array.
  std::vector<LineVerdict> lines;
  std::optional<std::string> filter = "Ha";
  std::optional<int64_t> project;  // the test project unless `unassigned`
  bool unassigned = false;
  // Picks the undated block, but only for the test project; a light of another project lands in a
  // dated block regardless.
  bool no_night = false;
  double exposure = 300.0;
  std::optional<std::string> captured_at;
  std::optional<std::string> quarantined_at;
  std::string source = "talix_window";
  std::vector<std::string> companions;  // file names written beside the light
  // False leaves out the light and its companions alike while the row is still inserted, which
  // gives a catalogued frame with no file.
  bool on_disk = true;
};

class QuarantineTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    fs::create_directories(disk());
    db::StorageLocation location{.label = "Disk", .volume_id = "fsuuid-disk", .last_known_mount = disk().string()};
    db::insert(db(), location);
    // db::insert writes the new id into the record, so it can only be read after the call.
    volume_ = location.id;
    db::Project project{.name = "M 31"};
    db::insert(db(), project);
    project_id = project.id;
    night_block = block(project_id, "2024-03-01");
    undated_block = block(project_id, std::nullopt);
  }
  void TearDown() override {
    // Cleared before the base tears down, so that a seam set by one test neither affects that step
    // nor reaches the next test.
    platform::files::clear_seam();
    CatalogueTest::TearDown();
  }

  fs::path disk() const { return root() / "disk"; }
  fs::path archive() const { return disk() / "archive"; }

  int64_t block(int64_t project, const std::optional<std::string>& date) {
    db::ObservingSession s{.project_id = project, .session_date = date};
    db::insert(db(), s);
    return s.id;
  }
  int64_t project(const std::string& name) {
    db::Project p{.name = name};
    db::insert(db(), p);
    return p.id;
  }

  int64_t light(const QuarantineLight& spec) {
    Json lines = Json::array();
    for (const auto& l : spec.lines) {
      Json entry{{"line", l.line}, {"usable", l.usable}};
      if (l.bandwidth_nm) entry["bandwidth_nm"] = *l.bandwidth_nm;
      lines.push_back(entry);
    }
    // `unassigned` wins over `project`: with project 7 and unassigned set, the frame has no owner.
    const std::optional<int64_t> owner =
        spec.unassigned ? std::nullopt : std::optional<int64_t>(spec.project.value_or(project_id));
    std::optional<int64_t> session;
    if (owner == project_id) session = spec.no_night ? undated_block : night_block;
    // The test for an owner must come first: an empty optional also compares unequal to
    // project_id, and would then be dereferenced. Each call makes a new block, so two lights of
    // one foreign project sit in two blocks.
    if (owner && owner != project_id) session = block(*owner, "2024-03-01");
    db::Frame f{.session_id = session,
                .project_id = owner,
                .storage_location_id = volume_,
                .relative_path = spec.path,
                .file_name = fs::path(spec.path).filename().string(),
                .file_size_bytes = 9,
                .captured_at = spec.captured_at,
                .frame_type = "light",
                .exposure_seconds = spec.exposure,
                .filter = spec.filter,
                .telescope = "Esprit 100",
                .analysis_status_source = spec.source,
                .analysis_detail = spec.lines.empty() ? std::nullopt : std::optional<Json>(Json{{"lines", lines}}),
                .quarantined_at = spec.quarantined_at};
    db::insert(db(), f);
    if (spec.on_disk) {
      // The path is part of the content, so lights at different paths never share bytes.
      write_file(disk() / spec.path, "frame " + spec.path);
      for (const std::string& name : spec.companions) {
        write_file((disk() / spec.path).parent_path() / name, "companion " + name);
      }
    }
    return f.id;
  }

  // The name is joined into the SQL because a column cannot be a bound parameter. A missing row
  // and a null value both read "NULL", an integer reads as decimal digits, and a value that is
  // neither integer nor text makes std::get throw.
  std::string column(int64_t id, const std::string& name) {
    const auto value = db().scalar("SELECT " + name + " FROM frame WHERE id = ?", {id});
    if (!value || std::holds_alternative<std::monostate>(*value)) return "NULL";
    if (const auto* number = std::get_if<int64_t>(&*value)) return std::to_string(*number);
    return std::get<std::string>(*value);
  }

  int64_t project_id = 0;
  int64_t night_block = 0;
  int64_t undated_block = 0;

 private:
  int64_t volume_ = 0;
};

}  // namespace corvane::test
