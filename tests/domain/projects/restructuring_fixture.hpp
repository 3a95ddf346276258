/*
 * Builds projects, nights, frames, goals and plans, and reads rows back with plain SQL, so that a
 * test can compare where they stood before and after a restructuring step. Ids feed the next call:
 * a project id goes into a night, the block id into a light, and the light takes over its block's
 * project at that moment. Apart from a counter for artifact paths, the class keeps no state of its
 * own; everything else sits in the test database.
 */
#pragma once
// Small hand-built catalogues for restructuring projects: projects with nights, lights at chosen
// sky positions, header aliases, goals and stacking plans, and readers of where rows ended up.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/nights/nights_fixture.hpp"
#include "domain/projects/plan_names.hpp"
#include "util/text.hpp"

namespace corvane::test {

class RestructuringTest : public NightsTest {
 protected:
  int64_t named(const std::string& name, const std::string& created_at = "2024-01-01T00:00:00+00:00") {
    return project_at(name, created_at);
  }
  // A capture block of the project on that night: camera ASI2600MM, optic RC8 at 535 mm.
  int64_t night(std::optional<int64_t> project, std::optional<std::string> date, std::string filter = "L",
                double focal_length_mm = 535.0) {
    // Camera and optic are fixed, so blocks built here differ only by project, date, filter and
    // focal length; a null date gives an undated block.
    return block({.project_id = project,
                  .session_date = std::move(date),
                  .instrument = "ASI2600MM",
                  .telescope = "RC8",
                  .focal_length_mm = focal_length_mm,
                  .filter_name = std::move(filter)});
  }
  // A raw light of the block, filed under the block's project, at an optional position.
  int64_t light(int64_t block_id, std::string object, double seconds = 300.0, std::optional<double> ra = {},
                std::optional<double> dec = {}) {
    // The project is read from the block at insertion, so moving the block later does not by
    // itself change this row. The filter is L whatever filter the block was given.
    return frame({.session_id = block_id,
                  .project_id = project_of_block(block_id),
                  .frame_type = "light",
                  .exposure_seconds = seconds,
                  .filter = "L",
                  .object = std::move(object),
                  .frame_ra_deg = ra,
                  .frame_dec_deg = dec});
  }
  // A frame of another type in the block with the given project.
  int64_t typed(int64_t block_id, std::string type, std::optional<int64_t> project) {
    // The project is passed in rather than looked up, so the frame may disagree with its block or
    // belong to no project.
    return frame({.session_id = block_id, .project_id = project, .frame_type = std::move(type), .exposure_seconds = 60.0});
  }
  void alias(const std::string& raw, int64_t project) {
    db::ObjectAlias a{.raw_object = raw, .project_id = project};
    db::insert(db(), a);
  }
  int64_t goal(int64_t project, std::string kind, std::string label, double seconds,
               std::optional<int64_t> frames = {}) {
    // The label is copied, not moved: the initialisers run in order and normalized_label still
    // reads it afterwards.
    db::CaptureGoal g{.project_id = project,
                      .kind = std::move(kind),
                      .label = label,
                      .normalized_label = casefold(join(split(label), " ")),
                      .target_seconds = seconds,
                      .target_frames = frames};
    db::insert(db(), g);
    return g.id;
  }
  int64_t stacking_plan(int64_t project, const std::string& name) {
    // The project id is stored twice, in the column and inside the selection JSON, so anything
    // that moves a plan meets it in both places.
    db::StackingPlan p{.project_id = project,
                       .name = name,
                       .normalized_name = plan_names::normalize_plan_name(name),
                       .selection = Json{{"version", 1}, {"project_id", project}, {"groups", Json::array()}}};
    db::insert(db(), p);
    return p.id;
  }
  int64_t artifact(int64_t project) {
    // Counting up gives every artifact of a test its own path, out/1.xisf, then out/2.xisf.
    // Location 1 is referred to, not created here.
    db::PipelineArtifact a{.storage_location_id = 1,
                           .project_id = project,
                           .relative_path = "out/" + std::to_string(++artifacts_) + ".xisf"};
    db::insert(db(), a);
    return a.id;
  }

  std::optional<int64_t> project_of_block(int64_t block_id) {
    // The block must exist, since the row is read without a check; an empty result therefore means
    // a block with no project.
    return db().query_one("SELECT project_id FROM session WHERE id = ?", {block_id})->opt_integer(0);
  }
  std::optional<int64_t> project_of_frame(int64_t frame_id) {
    return db().query_one("SELECT project_id FROM frame WHERE id = ?", {frame_id})->opt_integer(0);
  }
  std::optional<int64_t> project_of_alias(const std::string& raw) {
    // Empty both when the alias is unknown and when it has no project.
    const auto row = db().query_one("SELECT project_id FROM object_alias WHERE raw_object = ?", {raw});
    return row ? row->opt_integer(0) : std::nullopt;
  }
  bool project_exists(int64_t id) { return db::get<db::Project>(db(), id).has_value(); }
  std::optional<int64_t> project_named(const std::string& name) {
    const auto row = db().query_one("SELECT id FROM project WHERE name = ?", {name});
    return row ? row->opt_integer(0) : std::nullopt;
  }
  // Names of the project's stacking plans, sorted.
  std::vector<std::string> plan_names_of(int64_t project) {
    std::vector<std::string> out;
    for (const auto& r : db().query("SELECT name FROM stacking_plan WHERE project_id = ? ORDER BY name", {project}))
      out.push_back(r.text(0));
    return out;
  }
  // "kind:label" of the project's goals, sorted.
  std::vector<std::string> goals_of(int64_t project) {
    std::vector<std::string> out;
    for (const auto& r :
         db().query("SELECT kind, label FROM capture_goal WHERE project_id = ? ORDER BY kind, label", {project}))
      out.push_back(r.text(0) + ":" + r.text(1));
    return out;
  }
  // Every row of every table, as text: proves that a refused step wrote nothing.
  std::string dump() {
    std::string out;
    // Tables by name and rows by rowid give a fixed order, so two dumps of an unchanged database
    // are the same string.
    for (const auto& table : db().query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      out += "[" + table.text(0) + "]\n";
      for (const auto& row : db().query("SELECT * FROM \"" + table.text(0) + "\" ORDER BY rowid")) {
        // Nulls are written as NULL so that they differ from empty text.
        for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("NULL") : row.text(i)) + "|";
        out += "\n";
      }
    }
    return out;
  }
  int64_t rows(const std::string& table) {
    // A table name cannot be bound as a parameter, so it goes into the statement as it stands.
    return db().query_one("SELECT COUNT(*) FROM " + table)->integer(0);
  }

 private:
  int artifacts_ = 0;
};

}  // namespace corvane::test
