#pragma once
// The one definition of raw data and raw lights that every count, integration total and
// per-frame decision uses. A frame is raw data when no processing shows in its header; a raw
// light is raw data of type "light"; a science light is a raw light whose purpose is unset or
// "science"; an auxiliary light is one whose purpose is "auxiliary".
//
// The query forms are plain column tests on `frame`, so the catalogue's roll-up indexes can
// serve the counts; each call returns a fresh fragment for the alias the caller gives the
// `frame` table, to be combined with the caller's own conditions by AND.

#include <cstdint>
#include <string_view>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/query.hpp"

namespace corvane::raw_data {

inline constexpr std::string_view LIGHT = "light";
inline constexpr std::string_view PURPOSE_SCIENCE = "science";
inline constexpr std::string_view PURPOSE_AUXILIARY = "auxiliary";

// `processing_origin` is null: lights, calibration frames and frames of unknown type alike.
query::Sql raw_frames_only(std::string_view frame = "frame");
// Raw data of type "light", whatever its purpose.
query::Sql all_raw_lights(std::string_view frame = "frame");
// Science lights: raw lights whose purpose is null or "science". The null purpose is named
// explicitly; an inequality against "auxiliary" would drop every unclassified light.
query::Sql raw_lights(std::string_view frame = "frame");
// Raw lights whose purpose is "auxiliary".
query::Sql auxiliary_lights(std::string_view frame = "frame");

// The frame is processing output: its `processing_origin` is set.
bool is_artifact(const db::Frame& frame);
// The in-memory twin of `raw_lights`: a light, not processed, purpose anything but "auxiliary".
bool is_project_light(const db::Frame& frame);

// How much of the archive is raw data, processed FITS and recorded processing output. A null
// size counts as 0 bytes but still as one file.
struct ArchiveComposition {
  int64_t raw_frames = 0;
  int64_t raw_bytes = 0;
  int64_t processed_frames = 0;
  int64_t processed_bytes = 0;
  int64_t artifact_files = 0;
  int64_t artifact_bytes = 0;

  int64_t total_bytes() const { return raw_bytes + processed_bytes + artifact_bytes; }
  // The raw bytes as a fraction of all bytes; 0.0 for an empty archive.
  double raw_share() const;
  bool operator==(const ArchiveComposition&) const = default;
};

// What is catalogued, unfiltered by project, visibility, availability or quarantine; read in
// the caller's session.
ArchiveComposition composition(db::Session& db);

}  // namespace corvane::raw_data
