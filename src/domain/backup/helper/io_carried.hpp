#pragma once
// Measures the helper takes inside another request's answer, read as the request of their own
// would have been.

#include <filesystem>

#include "domain/backup/helper/io_operations.hpp"
#include "util/json.hpp"

namespace corvane::backup_io {

// A status carried in an answer (a status, or an error object as the helper's error lines word
// it): the same status, or the same error, as `stat(path)` through the helper gives.
StatResult carried_stat(const Json& value, const std::filesystem::path& path);

}  // namespace corvane::backup_io
