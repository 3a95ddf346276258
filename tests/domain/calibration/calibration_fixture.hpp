#pragma once
// A catalogue with capture blocks, raw lights and calibration frames added in a line each: every
// frame carries one camera in one sensor state unless the test says otherwise.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/calibration/matching.hpp"

namespace corvane::test {

inline constexpr const char* CAMERA = "ZWO ASI2600MM Pro";

// What a run of frames records; the defaults are one cooled camera at gain 100.
struct Frames {
  std::string type = "light";
  int count = 1;
  std::optional<int64_t> block;
  std::optional<std::string> instrument = CAMERA;
  std::optional<double> gain = 100.0;
  std::optional<double> offset = 50.0;
  std::optional<double> set_temp = -10.0;
  std::optional<double> exposure = 300.0;
  std::optional<int64_t> binning = 1;
  std::optional<int64_t> binning_y = 1;
  std::optional<std::string> read_mode;
  std::optional<std::string> filter;
  std::optional<std::string> telescope;
  std::optional<int64_t> project;
  std::string status = "included";
  std::optional<std::string> quarantined_at;
  std::optional<std::string> origin;
  std::optional<std::string> purpose;
  std::optional<std::string> captured_at;
  std::optional<Json> quality;
};

// The frame record of one frame of `spec` in `project`, without volume and path.
inline db::Frame frame_of(const Frames& spec, std::optional<int64_t> project) {
  return {.session_id = spec.block,
          .project_id = project,
          .captured_at = spec.captured_at,
          .frame_type = spec.type,
          .exposure_seconds = spec.exposure,
          .filter = spec.filter,
          .gain = spec.gain,
          .offset = spec.offset,
          .set_temp_c = spec.set_temp,
          .binning_x = spec.binning,
          .binning_y = spec.binning_y,
          .instrument = spec.instrument,
          .telescope = spec.telescope,
          .read_mode = spec.read_mode,
          .processing_origin = spec.origin,
          .capture_purpose = spec.purpose,
          .analysis_status = spec.status,
          .quarantined_at = spec.quarantined_at,
          .quality = spec.quality};
}

class CalibrationTest : public ArchiveTest {
 protected:
  // A capture block of the night, in a project when one is given.
  int64_t night(const std::string& date, std::optional<int64_t> project_id = std::nullopt) {
    return block({.project_id = project_id, .session_date = date});
  }

  // Adds `count` frames; returns their ids in insertion order.
  std::vector<int64_t> add(const Frames& spec) {
    std::optional<int64_t> project = spec.project;
    if (!project && spec.block) project = db::get<db::ObservingSession>(db(), *spec.block)->project_id;
    std::vector<int64_t> ids;
    for (int i = 0; i < spec.count; ++i) {
      ids.push_back(frame(frame_of(spec, project)));
    }
    return ids;
  }

  // The only group `requirements` forms, evaluated or not.
  matching::Requirement only_group(bool cleaned_only = true) {
    const auto groups = matching::requirements(db(), cleaned_only);
    EXPECT_EQ(groups.size(), 1u);
    return groups.empty() ? matching::Requirement{} : groups.front();
  }

  matching::Match match_of(const matching::Requirement& group, std::string_view kind) {
    const matching::Match* m = group.match(kind);
    EXPECT_NE(m, nullptr) << kind;
    return m ? *m : matching::Match{};
  }

  void clear_frames() { db().exec("DELETE FROM frame"); }
};

}  // namespace corvane::test
