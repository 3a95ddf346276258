#include "domain/archive/search.hpp"

#include <functional>

#include "util/text.hpp"

namespace corvane::search {
namespace {

size_t characters(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string joined(std::initializer_list<std::optional<std::string>> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!part || part->empty()) continue;
    if (!out.empty()) out += " · ";
    out += *part;
  }
  return out;
}

struct Category {
  // SQL with one "?" per searched column followed by the "?" of the row limit.
  const char* sql;
  int columns;
  std::function<ArchiveSearchHit(const db::Row&)> hit;
};

// SQLite's LIKE folds the letters A to Z and nothing else, which is the matching wanted.
const std::vector<Category>& categories() {
  static const std::vector<Category> all{
      {"SELECT id, name, common_name, catalog_id FROM project"
       " WHERE name LIKE ? ESCAPE '\\' OR common_name LIKE ? ESCAPE '\\' OR catalog_id LIKE ? ESCAPE '\\'"
       " ORDER BY name, id LIMIT ?",
       3,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_PROJECTS), r.integer(0), r.text(1),
                                 joined({r.opt_text(2), r.opt_text(3)})};
       }},
      {"SELECT s.id, s.session_date, p.name, s.instrument"
       " FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id"
       " WHERE s.session_date LIKE ? ESCAPE '\\' OR s.instrument LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\'"
       " ORDER BY s.session_date DESC, s.id DESC LIMIT ?",
       3,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_NIGHTS), r.integer(0), joined({r.opt_text(1), r.opt_text(2)}),
                                 r.opt_text(3).value_or("")};
       }},
      {"SELECT f.file_name, f.project_id, f.session_id, p.name"
       " FROM frame AS f LEFT JOIN project AS p ON p.id = f.project_id"
       " WHERE f.file_name LIKE ? ESCAPE '\\' ORDER BY f.captured_at DESC, f.id DESC LIMIT ?",
       1,
       [](const db::Row& r) {
         const auto project = r.opt_integer(1);
         return ArchiveSearchHit{std::string(project ? SECTION_PROJECTS : SECTION_NIGHTS),
                                 project ? project : r.opt_integer(2), r.text(0),
                                 project ? r.opt_text(3).value_or("") : ""};
       }},
      {"SELECT DISTINCT canonical_name, kind FROM equipment_alias"
       " WHERE canonical_name LIKE ? ESCAPE '\\' OR raw_name LIKE ? ESCAPE '\\' ORDER BY canonical_name, kind LIMIT ?",
       2,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), r.text(1)};
       }},
      {"SELECT DISTINCT instrument FROM frame WHERE instrument LIKE ? ESCAPE '\\' ORDER BY instrument LIMIT ?", 1,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), "camera"};
       }},
      {"SELECT DISTINCT telescope FROM frame WHERE telescope LIKE ? ESCAPE '\\' ORDER BY telescope LIMIT ?", 1,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), "telescope"};
       }},
      {"SELECT raw_name FROM filter_definition WHERE raw_name LIKE ? ESCAPE '\\' ORDER BY raw_name, id LIMIT ?", 1,
       [](const db::Row& r) {
         return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), "filter"};
       }},
  };
  return all;
}

}  // namespace

std::vector<ArchiveSearchHit> search_archive(db::Session& db, std::string_view text, int64_t limit) {
  const std::string needle = strip(text);
  std::vector<ArchiveSearchHit> hits;
  if (characters(needle) < 2 || limit < 1) return hits;
  const std::string pattern = "%" + db::like_escape(needle) + "%";
  for (const auto& category : categories()) {
    const auto left = limit - static_cast<int64_t>(hits.size());
    if (left <= 0) break;
    db::Params params(category.columns, pattern);
    params.emplace_back(left);
    db.each(category.sql, params, [&](const db::Row& row) { hits.push_back(category.hit(row)); });
  }
  return hits;
}

}  // namespace corvane::search
