#pragma once
// The texts the Equipment rail, its dossier and the setup dialog share: group and filter-kind
// labels, the one-line filter summary, a camera's header facts as labelled rows, a setup's
// sensor line and each rail entry's details line. Translated at the moment they are asked for
// (contexts "EquipmentInventory" and "CameraHeaderValues"). Numbers use the general number form.

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "util/json.hpp"

namespace corvane::ui::equipment {

// Entry kinds of the rail: a setup, the four equipment kinds, a filter.
inline constexpr std::string_view SETUP = "setup";
inline constexpr std::string_view FILTER = "filter";
// The order of the rail's groups.
inline constexpr std::array<std::string_view, 6> GROUP_ORDER{SETUP,
                                                             corvane::equipment::TELESCOPE,
                                                             corvane::equipment::INSTRUMENT,
                                                             corvane::equipment::MOUNT,
                                                             corvane::equipment::ACCESSORY,
                                                             FILTER};

// "Setups", "Telescope", "Camera", "Mount", "Accessory", "Filters"; any other kind as it is.
QString group_label(const QString& kind);
// "broadband", "narrowband", "dual narrowband", "multi narrowband", "blocking"; others as they are.
QString filter_kind_label(const QString& kind);
// What a filter passes: "not described yet", "broadband, 89 nm", the kind label of a described
// filter without lines, or its lines ("Ha 7 nm, OIII 7 nm"; a line without bandwidth bare).
QString filter_summary(const filters::FilterUsage& filter);
// (label, value) for every non-empty field of the camera facts; several entries of one field
// are joined by line breaks.
std::vector<std::pair<QString, QString>> camera_header_rows(const corvane::equipment::CameraHeaderValues& values);
// "no sensor specification", or "6248 × 4176 px, 3.76 µm" with ", 0.8× focal length" when a
// reducer is set.
QString sensor_text(const corvane::equipment::SetupUsage& setup);

// The details line of a rail entry.
QString details_line(const corvane::equipment::SetupUsage& setup);
QString details_line(const corvane::equipment::EquipmentUsage& component);
QString details_line(const filters::FilterUsage& filter);
// The name of a filter entry: its display name, else its label.
QString filter_name(const filters::FilterUsage& filter);

// One emission-line entry of a stored description: its designation and its bandwidth when it
// has one (a number or numeric text).
struct LineEntry {
  std::string line;
  std::optional<double> bandwidth_nm;
  bool operator==(const LineEntry&) const = default;
};
// The entries of a stored line list in their order; anything but an object naming a line is
// skipped, and no list gives none.
std::vector<LineEntry> line_entries(const std::optional<Json>& lines);

// A constant of the domain as text.
inline QString text_of(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The general number form: at most six significant digits, no trailing zeros (3.76, 89, 0.7).
QString number_text(double value);

}  // namespace corvane::ui::equipment
