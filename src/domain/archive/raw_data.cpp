/*
 * Builds the conditions that tell raw frames from processed ones and sums up the archive with
 * them. The narrower light conditions are stacked on `raw_frames_only`, so a change there reaches
 * them and the raw half of `composition`. The two `is_` functions decide the same kind of question
 * on a loaded record and have to be changed by hand along with the SQL.
 */
#include "domain/archive/raw_data.hpp"

namespace corvane::raw_data {

using query::column;
using query::Sql;

namespace {

// "COUNT(rows meeting c), summed size of those rows" as two result columns.
Sql count_and_bytes(const Sql& condition) {
  // The condition goes in twice, and its bound values with it. CASE without ELSE gives null, which
  // COUNT and SUM skip; SUM over nothing but nulls is null, hence the COALESCE. The size is read
  // from alias `f`, so the surrounding query must name the table that way.
  return Sql("COUNT(CASE WHEN ") + condition + Sql(" THEN 1 END), COALESCE(SUM(CASE WHEN ") + condition +
         Sql(" THEN f.file_size_bytes END), 0)");
}

}  // namespace

Sql raw_frames_only(std::string_view frame) { return Sql(column(frame, "processing_origin") + " IS NULL"); }

Sql all_raw_lights(std::string_view frame) {
  return query::all_of({Sql(column(frame, "frame_type") + " = ?", {std::string(LIGHT)}), raw_frames_only(frame)});
}

Sql raw_lights(std::string_view frame) {
  const std::string purpose = column(frame, "capture_purpose");
  return query::all_of({all_raw_lights(frame), query::any_of({Sql(purpose + " IS NULL"),
                                                              Sql(purpose + " = ?", {std::string(PURPOSE_SCIENCE)})})});
}

Sql auxiliary_lights(std::string_view frame) {
  return query::all_of(
      {all_raw_lights(frame), Sql(column(frame, "capture_purpose") + " = ?", {std::string(PURPOSE_AUXILIARY)})});
}

bool is_artifact(const db::Frame& frame) { return frame.processing_origin.has_value(); }

bool is_project_light(const db::Frame& frame) {
  return frame.frame_type == LIGHT && !is_artifact(frame) && frame.capture_purpose != PURPOSE_AUXILIARY;
}

double ArchiveComposition::raw_share() const {
  const int64_t total = total_bytes();
  // Converted before dividing, since integer division would turn 3 of 4 bytes into 0 instead of
  // 0.75.
  return total == 0 ? 0.0 : static_cast<double>(raw_bytes) / static_cast<double>(total);
}

ArchiveComposition composition(db::Session& db) {
  const Sql raw = raw_frames_only("f");
  const Sql frames = Sql("SELECT ") + count_and_bytes(raw) + Sql(", ") +
                     count_and_bytes(Sql(column("f", "processing_origin") + " IS NOT NULL")) + Sql(" FROM frame AS f");
  // An aggregate without GROUP BY returns one row even for an empty table. Columns 0 and 1 are the
  // raw pair, 2 and 3 the processed pair, in the order the SELECT was put together.
  const auto row = db.query_one(frames.text, frames.params);
  const auto artifacts =
      db.query_one("SELECT COUNT(*), COALESCE(SUM(file_size_bytes), 0) FROM pipeline_artifact");
  return ArchiveComposition{.raw_frames = row->integer(0),
                            .raw_bytes = row->integer(1),
                            .processed_frames = row->integer(2),
                            .processed_bytes = row->integer(3),
                            .artifact_files = artifacts->integer(0),
                            .artifact_bytes = artifacts->integer(1)};
}

}  // namespace corvane::raw_data
