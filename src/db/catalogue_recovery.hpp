#pragma once
// Restore records beside the catalogue. While any pending record exists the catalogue is never
// opened, by any process, so a half-replaced file is never taken for a whole one.

#include <filesystem>
#include <vector>

#include "db/errors.hpp"

namespace corvane::db::catalogue_recovery {

namespace fs = std::filesystem;

// The translated refusal text ("A catalogue restore was interrupted. …").
std::string recovery_required_text();

// Pending restore records beside `catalogue`, sorted by name: files named ".", the catalogue's
// file name, ".", 32 characters of 0-9a-f and ".restore-pending". A missing folder gives none.
std::vector<fs::path> pending(const fs::path& catalogue);
// Raises CatalogueRecoveryRequired when `pending` finds any record.
void require_clean(const fs::path& catalogue);

}  // namespace corvane::db::catalogue_recovery
