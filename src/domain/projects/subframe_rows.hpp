#pragma once
// The raw lights of one project as rows in the order they were taken, each with the verdict
// that stands over it and its pot. The frames tab asks for the capture blocks of one night at a
// time, and only those blocks are read. Reads only, in the caller's session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::subframe_rows {

struct LightRow {
  int64_t frame_id = 0;
  std::string file_name;  // the stored name, else the last component of the relative path
  std::optional<std::string> night;
  std::optional<std::string> captured_at;
  std::optional<std::string> filter_name;
  double exposure_seconds = 0.0;
  std::string status;
  std::string source;
  std::optional<std::string> reason;
  std::string pot;
  std::string lines;  // "Ha, OIII", "Ha (OIII out)", "none of Ha, OIII" or empty
  // The pixel-quality score of the light within its night and filter (`quality::frame_quality`);
  // absent until its pixels are measured.
  std::optional<double> background;
  std::optional<double> noise;
  std::optional<double> background_z;
  bool outlier = false;
  std::string reference;  // what the score was taken against
  // The IANA zone of the observing site of the light's capture block (assigned, else matched by
  // the block's header position); absent when no site is known.
  std::optional<std::string> timezone;

  bool by_hand() const;
  // Whether `time_of_night` is the site's local time (a known, valid zone and a readable stored
  // time) rather than the stored UTC clock.
  bool local_time() const;
  // The clock time of capture ("HH:MM:SS"): local at the site when `local_time`, else the stored
  // UTC clock; "-" without a capture time.
  std::string time_of_night() const;
  bool operator==(const LightRow&) const = default;
};

// The project's raw science lights by capture time (none first). Without `session_ids` the
// whole project; an empty list gives no rows without reading anything (no block chosen is not
// the whole project); otherwise only lights of the listed capture blocks.
std::vector<LightRow> light_rows(db::Session& db, int64_t project_id,
                                 const std::optional<std::vector<int64_t>>& session_ids = std::nullopt);

// The `lines` text of a light with these usable and unusable lines.
std::string lines_text(const std::vector<std::string>& usable, const std::vector<std::string>& unusable);

}  // namespace corvane::subframe_rows
