#pragma once
// Which inputs each of a project's four computations (assessment, planning, calibration, field)
// needs, which are present, what each present one says and where it came from. It judges,
// plans and writes nothing; keys and value texts carry no translatable words, the interface
// words them. Computed from the project's read model and field of view the caller already
// holds; for a mosaic (panel ids given) everything measured from frames is read over the panels,
// while the capture goals stay the project's own. Reads only, in the caller's session.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/reference/filters.hpp"

namespace corvane::readiness {

inline constexpr std::string_view ASSESSMENT = "assessment";
inline constexpr std::string_view PLANNING = "planning";
inline constexpr std::string_view CALIBRATION = "calibration";
inline constexpr std::string_view FIELD = "field";

// Sources a present parameter may carry.
inline constexpr std::string_view SOURCE_PROJECT = "project";
inline constexpr std::string_view SOURCE_FRAMES = "frames";
inline constexpr std::string_view SOURCE_SITE = "site";
inline constexpr std::string_view SOURCE_BORTLE = "bortle";
inline constexpr std::string_view SOURCE_HEADER = "header";
inline constexpr std::string_view SOURCE_MANUAL = "manual";

struct Parameter {
  std::string key;
  bool present = false;
  std::string detail;  // the value in numbers, units and proper names only
  std::string source;
  std::optional<int64_t> count;  // how many things the fact is about
  bool operator==(const Parameter&) const = default;
};

struct Computation {
  std::string key;
  std::vector<Parameter> parameters;

  std::vector<Parameter> missing() const;
  bool ready() const { return missing().empty(); }
  std::vector<Parameter> entered() const;
  bool operator==(const Computation&) const = default;
};

struct ProjectReadiness {
  int64_t project_id = 0;
  std::vector<Computation> computations;  // assessment, planning, calibration, field

  int64_t ready_count() const;
  int64_t total() const { return 4; }
  bool complete() const { return ready_count() == total(); }
  const Computation* computation(std::string_view key) const;
  bool operator==(const ProjectReadiness&) const = default;
};

ProjectReadiness readiness(db::Session& db, const project_detail::ProjectDetail& detail,
                           const field_of_view::Framing& framing, const std::vector<int64_t>& panel_ids = {});
// The same with the filter inventory (`filters::filter_inventory`) this session already read.
ProjectReadiness readiness(db::Session& db, const project_detail::ProjectDetail& detail,
                           const field_of_view::Framing& framing, const std::vector<int64_t>& panel_ids,
                           const std::vector<filters::FilterUsage>& inventory);

// "10.685° / +41.269°": right ascension and signed declination in degrees.
std::string position_text(double ra_deg, double dec_deg);

}  // namespace corvane::readiness
