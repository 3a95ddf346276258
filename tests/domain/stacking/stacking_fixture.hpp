/*
 * Keeps catalogue rows and files on disk in step, so code under test can look up a frame and then
 * read its bytes. SetUp first points the storage mount at raw(), which lets a frame's relative
 * path resolve; raw_light then writes a file before it inserts the row, since the row's size is
 * read from that file. stored turns explicit groups into a plan held only in memory, and
 * files_below takes a snapshot, so that two of them compared show whether the files below a folder
 * changed.
 */
#pragma once
// A catalogue with a site, described filters and capture blocks of Orion's nebula from Munich
// on 2025-02-04, whose lights are real files below the test's "raw" folder (the volume's mount).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "domain/assessment/assessment_fixture.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "platform/file_hash.hpp"
#include "support/profile.hpp"
#include "util/json.hpp"

namespace corvane::test {

inline constexpr const char* NIGHT = "2025-02-04";

// A stored window verdict: one entry per (line, usable).
inline Json window_detail(std::initializer_list<std::pair<const char*, bool>> lines) {
  Json entries = Json::array();
  for (const auto& [line, usable] : lines) {
    entries.push_back(Json{{"line", line}, {"coverage", usable ? 1.0 : 0.0}, {"usable", usable},
                           {"sky_source", "modelled"}, {"window_minutes", 200.0}});
  }
  return Json{{"model", "talix_window"}, {"lines", entries}};
}

class StackingTest : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    backyard_ = site("Backyard", 21.3);
    describe_duo("Duo");
    describe("Ha", "narrowband", Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
    fs::create_directories(raw());
    // There is no WHERE, so this mount goes to the locations present now; a location that a test
    // inserts later does not get it.
    db().exec("UPDATE storage_location SET last_known_mount = ?", {raw().string()});
  }
  fs::path raw() const { return root() / "raw"; }
  int64_t night_block(int64_t project_id, std::optional<std::string> date = std::string(NIGHT),
                      std::optional<Json> config = std::nullopt) {
    return block({.project_id = project_id, .session_date = std::move(date), .site_id = backyard_,
                  .analysis_config = std::move(config)});
  }
  // A light with a file below raw(); `rel` is its volume-relative path.
  int64_t raw_light(int64_t block_id, const std::string& rel, const std::string& captured_at, double seconds,
                    const std::string& filter, const std::string& content = "") {
    // Without content the bytes come from rel, so lights at different paths differ: n/a.fits holds
    // "light n/a.fits", 14 bytes.
    write_file(raw() / rel, content.empty() ? "light " + rel : content);
    return frame({.session_id = block_id,
                  .relative_path = rel,
                  .file_name = fs::path(rel).filename().string(),
                  .file_size_bytes = static_cast<int64_t>(fs::file_size(raw() / rel)),
                  .captured_at = captured_at,
                  .frame_type = "light",
                  .exposure_seconds = seconds,
                  .filter = filter,
                  .frame_ra_deg = 83.82,
                  .frame_dec_deg = -5.39});
  }
  // One usable line is enough: {Ha true, OIII false} is stored as included, while an empty list or
  // one without a usable line gives excluded.
  void keep(int64_t frame_id, std::initializer_list<std::pair<const char*, bool>> lines) {
    bool any = false;
    for (const auto& [line, usable] : lines) any = any || usable;
    set_verdict(frame_id, any ? "included" : "excluded", "talix_window", "window", window_detail(lines));
  }
  // A saved plan made of explicit groups: (session, night, filter, line, frame ids).
  struct Group {
    int64_t session_id;
    std::optional<std::string> night;
    std::string filter;
    std::string line;
    std::vector<int64_t> frame_ids;
  };
  stacking_plans::StoredPlan stored(int64_t project_id, const std::string& name, const std::vector<Group>& groups) {
    Json out = Json::array();
    for (const Group& g : groups) {
      // A group without a night is stored as JSON null, not as an empty string.
      out.push_back(Json{{"session_id", g.session_id}, {"night", g.night ? Json(*g.night) : Json(nullptr)},
                         {"filter", g.filter}, {"line", g.line}, {"frame_ids", g.frame_ids}});
    }
    return {7, project_id, name, Json{{"version", 1}, {"project_id", project_id}, {"groups", out}}, "", ""};
  }
  // Size, modification time (ns), links and SHA-256 of every file below `folder`.
  static std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // Folders are skipped, so a newly made empty folder does not show in the snapshot; a link to
      // a file is listed with the facts of the file it leads to.
      if (!entry.is_regular_file()) continue;
      out[entry.path().string()] = std::to_string(entry.file_size()) + " " +
                                   std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
                                   std::to_string(fs::hard_link_count(entry.path())) + " " +
                                   platform::file_hash(entry.path());
    }
    return out;
  }
  int64_t backyard_ = 0;
};

}  // namespace corvane::test
