#pragma once
// The question asked before an import or a folder subtree leaves the catalogue: what goes, what
// shared calibration it takes along, and that no file is touched. Context "ScanRootsPage".

#include <QString>

#include "domain/ingest/catalog_removal.hpp"

namespace corvane::ui::files {

// Eleven lines, the third, eighth and tenth empty; numbers written bare.
QString removal_question(const catalog_removal::RemovalPreview& preview, bool by_import);

}  // namespace corvane::ui::files
