#include "domain/archive/raw_data.hpp"

namespace corvane::raw_data {

using query::column;
using query::Sql;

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

}  // namespace corvane::raw_data
