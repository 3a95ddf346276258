#pragma once
// The archive search behind the main window's search field: projects, capture blocks, files,
// equipment names and filters whose descriptive columns contain the typed text. No image data
// is read and no file is touched. The small tables are asked directly, each read cut off at
// what the limit still leaves; file, camera and telescope names come from a `SearchIndex` kept
// between searches, so a text that matches nothing never reads the frame table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/archive/search_index.hpp"

namespace corvane::search {

// The workspace values a hit can name (the main window's section vocabulary).
inline constexpr std::string_view SECTION_PROJECTS = "projects";
inline constexpr std::string_view SECTION_NIGHTS = "nights";
inline constexpr std::string_view SECTION_FILTERS = "filters";

struct ArchiveSearchHit {
  std::string section;               // "projects", "nights" or "filters"
  std::optional<int64_t> record_id;  // project or capture-block id to open; absent opens the workspace
  std::string title;
  std::string detail;  // context, or the kind of name: "camera", "telescope", "filter", an alias kind
  bool operator==(const ArchiveSearchHit&) const = default;
};

inline constexpr int64_t DEFAULT_LIMIT = 8;

// At most `limit` hits, by category in a fixed order (projects, capture blocks, files,
// confirmed equipment names, camera names, telescope names, filter definitions) and in each
// category's own order. The text is trimmed; fewer than two characters left, or a limit below
// 1, gives no hits without a read. The text is always a literal substring ("%", "_" and "\"
// match themselves); letters A to Z match in either case, other letters only in their own.
// `index` is refreshed when a category needs it (see `SearchIndex::refresh`); a file hit whose
// frame is gone, or whose name no longer holds the text, is passed over.
std::vector<ArchiveSearchHit> search_archive(db::Session& db, SearchIndex& index, std::string_view text,
                                             int64_t limit = DEFAULT_LIMIT);
// The same with an index of its own, read only when a category needs it: for a single search.
std::vector<ArchiveSearchHit> search_archive(db::Session& db, std::string_view text, int64_t limit = DEFAULT_LIMIT);

}  // namespace corvane::search
