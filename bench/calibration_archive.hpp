#pragma once
// What the calibration benchmarks add to the generated archive: sensor settings on every frame,
// darks at four exposures and flats at three, bias frames and dark flats per camera, and a
// stored background measurement on the calibration frames a condition picks.

#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "generated_archive.hpp"

namespace corvane::bench {

// `measured` is a condition on `frame` choosing the frames that get a measurement.
inline void add_calibration(db::Session& s, int bias_frames, int dark_flats, const std::string& measured) {
  s.exec("UPDATE frame SET gain = 100.0, offset = 50.0, set_temp_c = -10.0, binning_x = 1, binning_y = 1");
  s.exec(
      "UPDATE frame SET exposure_seconds = CASE session_id % 4 WHEN 0 THEN 60.0 WHEN 1 THEN 120.0"
      " WHEN 2 THEN 180.0 ELSE 300.0 END WHERE frame_type = 'dark'");
  s.exec("UPDATE frame SET exposure_seconds = 1.5 + 0.5 * (session_id % 3) WHERE frame_type = 'flat'");
  const int64_t volume = s.query_one("SELECT id FROM storage_location ORDER BY id")->integer(0);
  std::vector<int64_t> blocks;
  s.each("SELECT id FROM session WHERE id % 10 = 1 ORDER BY id", {},
         [&](const db::Row& row) { blocks.push_back(row.integer(0)); });
  for (int i = 0; i < bias_frames + dark_flats; ++i) {
    const bool bias = i < bias_frames;
    const std::string name = (bias ? "Bias_" : "DarkFlat_") + std::to_string(i) + ".fits";
    db::Frame f{.session_id = blocks[static_cast<size_t>(i) % blocks.size()],
                .storage_location_id = volume,
                .relative_path = "Calibration/" + name,
                .file_name = name,
                .file_size_bytes = 52183040,
                .frame_type = bias ? "bias" : "dark_flat",
                .exposure_seconds = bias ? 0.0 : 1.5 + 0.5 * (i % 3),
                .gain = 100.0,
                .offset = 50.0,
                .set_temp_c = -10.0,
                .binning_x = 1,
                .binning_y = 1,
                .instrument = CAMERAS[static_cast<size_t>(i) % CAMERAS.size()]};
    db::insert(s, f);
  }
  s.exec(
      "UPDATE frame SET quality = json_object('background', 500.0 + (id % 17) + 2.0 * exposure_seconds,"
      " 'noise', 3.1, 'maximum', 65535.0, 'clipped_fraction', 0.0001, 'width', 6248, 'height', 4176),"
      " quality_measured_at = '2025-11-11T21:03:45+00:00' WHERE " + measured);
}

}  // namespace corvane::bench
