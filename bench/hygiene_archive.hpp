/*
 * Builds a temporary database, fills it with the default generated archive and then rewrites parts
 * of it with SQL, so that each kind of finding occurs in a known number. The rewriting relies on
 * rows already being there, so it runs after the fill, in the same session. Callers reach the
 * result through one shared instance, whose destructor removes the folder.
 */
#pragma once
// The generated archive of 100,000 frames shaped for the data-hygiene findings: 10,000 duplicate
// groups of three on one volume (every other frame has a hash of its own), 2,000 darks and bias
// outside the pool (the rest of the darks moved under Calibration/), 1,000 missing frames, 500
// scan errors and 200 folder errors. Built once per process through the process-wide catalogue.

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <variant>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"

namespace corvane::bench {

namespace fs = std::filesystem;

inline constexpr int GROUPS = 10000;
inline constexpr int STRAYS = 2000;
inline constexpr int MISSING = 1000;
inline constexpr int SCAN_ERRORS = 500;
inline constexpr int FOLDER_ERRORS = 200;

inline void shape_for_hygiene(db::Session& s) {
  // Needs an archive with frames: MIN over an empty table is NULL, not an integer.
  const int64_t volume = std::get<int64_t>(*s.scalar("SELECT MIN(storage_location_id) FROM frame"));
  const std::string on_volume = "storage_location_id = " + std::to_string(volume);
  // Distinct hashes come first, and the next statement overwrites those of the grouped frames.
  // Both forms are 64 characters long, and the leading "d" keeps group hashes apart from the
  // zero-padded ids.
  s.exec("UPDATE frame SET file_hash = printf('%064x', id)");
  // Integer division puts rows 1 to 3 in group 0, row 4 in group 1 and row 30,000 in group 9999.
  s.exec("WITH picked AS (SELECT id, (ROW_NUMBER() OVER (ORDER BY id) - 1) / 3 AS g FROM frame WHERE " + on_volume +
         " AND frame_type = 'light' ORDER BY id LIMIT " + std::to_string(GROUPS * 3) +
         ") UPDATE frame SET file_hash = printf('d%063d', (SELECT g FROM picked WHERE picked.id = frame.id)) "
         "WHERE id IN (SELECT id FROM picked)");
  s.exec("UPDATE frame SET relative_path = 'Calibration/' || relative_path WHERE frame_type IN ('dark', 'bias') "
         "AND id NOT IN (SELECT id FROM frame WHERE frame_type IN ('dark', 'bias') ORDER BY id LIMIT " +
         std::to_string(STRAYS) + ")");
  // Takes the highest ids, whereas the groups took the lowest, so missing frames stay out of the
  // duplicate groups.
  s.exec("UPDATE frame SET availability_state = 'missing', availability_evidence_at = '2025-11-12T08:00:00Z' "
         "WHERE id IN (SELECT id FROM frame WHERE frame_type = 'light' ORDER BY id DESC LIMIT " +
         std::to_string(MISSING) + ")");
  const int64_t root = std::get<int64_t>(*s.scalar("SELECT MIN(id) FROM scan_root"));
  for (int i = 0; i < SCAN_ERRORS; ++i) {
    s.exec("INSERT INTO scan_error (storage_location_id, scan_root_id, relative_path, size_bytes, error, "
           "first_seen_at, last_seen_at) VALUES (?, ?, ?, 2880, 'not a FITS file', '2025-11-12', '2025-11-12')",
           {volume, root, "Broken/" + std::to_string(i) + ".fits"});
  }
  for (int i = 0; i < FOLDER_ERRORS; ++i) {
    s.exec("INSERT INTO scan_tree_error (storage_location_id, scan_root_id, relative_path, error, first_seen_at, "
           "last_seen_at) VALUES (?, ?, ?, 'Permission denied', '2025-11-12', '2025-11-12')",
           {volume, root, "Locked/" + std::to_string(i)});
  }
}

class HygieneCatalogue {
 public:
  HygieneCatalogue() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-hygiene-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [](db::Session& s) {
      bench::fill_archive(s);
      shape_for_hygiene(s);
    });
  }
  ~HygieneCatalogue() {
    // The database is reset before its folder is deleted. The error code keeps a failed removal
    // from throwing out of the destructor.
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

// The first call builds the catalogue and later calls reuse it, so rows changed through the engine
// stay changed for the next caller.
inline const HygieneCatalogue& hygiene_catalogue() {
  static const HygieneCatalogue c;
  return c;
}

}  // namespace corvane::bench
