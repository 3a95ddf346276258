#pragma once
// Read-only descriptions of one catalogued file of the File browser: the value texts of its
// stored fields, and inspector content for a folder row, a frame or a processing output (a title
// over titled sections of name and value pairs). Built on demand from values; nothing here reads
// the catalogue. Texts in context "ScanRootsPage"; GUI thread only for the translated texts.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/ingest/import_history.hpp"
#include "ui/files/browser_listing.hpp"
#include "ui/kit/side_panel.hpp"
#include "util/json.hpp"

namespace corvane::ui::files {

using import_history::CatalogArtifactDetail;
using import_history::CatalogFrameDetail;

// "–" for no value or an empty text; otherwise the value as stored.
QString shown(const std::optional<std::string>& value);
QString shown(const std::optional<int64_t>& value);
// "–" for no value, null, an empty list or an empty map; otherwise JSON with sorted keys.
QString structured(const std::optional<Json>& value);
// "–" for no value; otherwise six significant digits ("300", "3.76", "1e-05"), then a blank and
// the unit when one is given.
QString number(const std::optional<double>& value, const QString& unit = {});
// "2 × 2", "2 × ?", "? × 2", or "–" when both are missing.
QString binning(const std::optional<int64_t>& x, const std::optional<int64_t>& y);

// The content of a folder row; `catalogue` names its volume.
kit::InspectorContent folder_inspector(const BrowserCatalogue& catalogue, const BrowserRow& row);
kit::InspectorContent frame_inspector(const CatalogFrameDetail& detail);
kit::InspectorContent artifact_inspector(const CatalogArtifactDetail& detail);

}  // namespace corvane::ui::files
