/*
 * Builds the inspector's content for a folder row, a frame or a processing output: a title
 * followed by named sections of label and value pairs. The three builders only format values they
 * are given and read nothing from disk themselves. They share small formatters that turn a missing
 * value into a dash, so a field keeps its line even when nothing is recorded for it.
 */
#include "ui/files/file_details.hpp"

#include <QCoreApplication>

#include "domain/text/quantities.hpp"
#include "util/text.hpp"

namespace corvane::ui::files {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
QString from(const std::string& text) { return QString::fromStdString(text); }

// The en dash standing for a missing value in the formatters below.
const QString DASH = QStringLiteral("\u2013");

// The volume root has an empty relative path, which would look like a missing value; it is shown
// as ".".
QString relative_or_dot(const std::string& path) { return path.empty() ? QStringLiteral(".") : from(path); }

// Falls back to the volume-relative path when no absolute one is available, as for a row whose
// volume has no recorded mount.
QString path_shown(const std::optional<std::string>& absolute, const std::string& relative) {
  return from(absolute ? *absolute : relative);
}

}  // namespace

// An empty text is treated like an absent one, so both show the dash.
QString shown(const std::optional<std::string>& value) {
  return !value || value->empty() ? DASH : from(*value);
}

// Only an absent number becomes a dash; a recorded 0 is shown as 0.
QString shown(const std::optional<int64_t>& value) { return value ? QString::number(*value) : DASH; }

// JSON null and empty arrays or objects carry nothing to show and become a dash. Other values,
// including false and 0, go on to json_shown.
QString structured(const std::optional<Json>& value) {
  if (!value || value->is_null() || ((value->is_array() || value->is_object()) && value->empty())) return DASH;
  return from(json_shown(*value));
}

// The unit is added only to a recorded value, so a missing one shows a bare dash. A recorded 0
// counts as a value.
QString number(const std::optional<double>& value, const QString& unit) {
  if (!value) return DASH;
  const QString text = from(format_g(*value, 6));
  return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

// One known axis is enough to show the pair, with "?" for the other: 2 and none give "2 × ?". Only
// when both are missing does the dash appear.
QString binning(const std::optional<int64_t>& x, const std::optional<int64_t>& y) {
  if (!x && !y) return DASH;
  const auto part = [](const std::optional<int64_t>& v) { return v ? QString::number(*v) : QStringLiteral("?"); };
  return part(x) + QStringLiteral(" × ") + part(y);
}

// Expects a folder row as list_view makes it, where acquisition holds the counted files rather
// than filter and exposure. With filters active, that count and the size cover only the matching
// files, and the inspector repeats them. A volume the catalogue does not know shows a dash.
kit::InspectorContent folder_inspector(const BrowserCatalogue& catalogue, const BrowserRow& row) {
  const CatalogLocation* volume = catalogue.location(row.location_id);
  return {row.name,
          {{tx("Folder"),
            {{tx("Path"), path_shown(row.absolute_path, row.relative_path)},
             {tx("Relative path"), relative_or_dot(row.relative_path)},
             {tx("Storage location"), volume ? from(volume->label) : DASH},
             {tx("Contents"), row.acquisition},
             {tx("Size"), from(quantities::format_bytes(row.size_bytes))},
             {tx("Last scanned"), shown_scan_time(row.scanned_at)}}}}};
}

// Gain and offset are passed without a unit, unlike the other measured values. The modification
// and capture times go through shown and get no date formatting here; only the scan time has its
// own formatter, with its wording for an unknown time.
kit::InspectorContent frame_inspector(const CatalogFrameDetail& d) {
  return {from(d.file_name),
          {{tx("File"),
            {{tx("Path"), path_shown(d.absolute_path(), d.relative_path)},
             {tx("Relative path"), relative_or_dot(d.relative_path)},
             {tx("Size"), from(quantities::format_bytes(d.file_size_bytes))},
             {tx("Modified"), shown(d.file_mtime)},
             {tx("Last scanned"), shown_scan_time(d.scanned_at)},
             {tx("SHA-256"), shown(d.file_hash)},
             {tx("Storage location"), from(d.storage_label)}}},
           {tx("Acquisition"),
            {{tx("Captured"), shown(d.captured_at)},
             {tx("Exposure"), number(d.exposure_seconds, tx("s"))},
             {tx("Filter"), shown(d.filter_name)},
             {tx("Gain"), number(d.gain)},
             {tx("Offset"), number(d.offset)},
             {tx("Sensor temperature"), number(d.ccd_temp_c, tx("°C"))},
             {tx("Binning"), binning(d.binning_x, d.binning_y)}}},
           {tx("Equipment & site"),
            {{tx("Camera"), shown(d.instrument)},
             {tx("Telescope"), shown(d.telescope)},
             {tx("Focal length"), number(d.focal_length_mm, tx("mm"))},
             {tx("Pixel size"), number(d.pixel_size_um, tx("µm"))},
             {tx("Site latitude"), number(d.site_lat, tx("°"))},
             {tx("Site longitude"), number(d.site_lon, tx("°"))}}},
           {tx("Classification"),
            {{tx("Project"), shown(d.project)},
             {tx("Night"), shown(d.session)},
             {tx("Frame type"), shown(d.frame_type)},
             {tx("Processing origin"), shown(d.processing_origin)},
             {tx("Processing evidence"), structured(d.processing_evidence)}}},
           {tx("Verdict"),
            {{tx("Status"), shown(std::optional(d.analysis_status))},
             {tx("Decided by"), shown(std::optional(d.analysis_status_source))},
             {tx("Reason"), shown(d.analysis_status_reason)}}}}};
}

// Follows the file section of frame_inspector, without a hash, and then describes how the output
// was made. Evidence goes through structured because it is JSON, so an empty object shows a dash
// instead of brackets.
kit::InspectorContent artifact_inspector(const CatalogArtifactDetail& d) {
  return {from(d.file_name),
          {{tx("File"),
            {{tx("Path"), path_shown(d.absolute_path(), d.relative_path)},
             {tx("Relative path"), relative_or_dot(d.relative_path)},
             {tx("Size"), from(quantities::format_bytes(d.file_size_bytes))},
             {tx("Modified"), shown(d.file_mtime)},
             {tx("Last scanned"), shown_scan_time(d.scanned_at)},
             {tx("Storage location"), from(d.storage_label)}}},
           {tx("Processing output"),
            {{tx("Project"), shown(d.project)},
             {tx("Kind"), shown(std::optional(d.kind))},
             {tx("Pipeline stage"), shown(d.pipeline_stage)},
             {tx("Configuration"), shown(d.config_signature)},
             {tx("Source frame type"), shown(d.source_frame_type)},
             {tx("Master frame count"), shown(d.master_frame_count)},
             {tx("Object"), shown(d.object_name)},
             {tx("Described"), shown(d.described_at)},
             {tx("Evidence"), structured(d.evidence)}}}}};
}

}  // namespace corvane::ui::files
