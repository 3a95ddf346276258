/*
 * Answers a typed text by running a fixed series of category steps that append to one shared hit
 * list until the limit is reached. Small tables are asked with a LIKE pattern through `ask`. File,
 * camera and telescope names are matched in the `SearchIndex` with a folded needle, and file
 * matches are then read again from the database before they become hits. Each step works from the
 * current length of the list, so an early category can use up the room of the later ones.
 */
#include "domain/archive/search.hpp"

#include <functional>
#include <unordered_map>

#include "domain/archive/query.hpp"
#include "util/text.hpp"

namespace corvane::search {
namespace {

size_t characters(std::string_view utf8) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "é" is two bytes
  // but one character.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string joined(std::initializer_list<std::optional<std::string>> parts) {
  std::string out;
  for (const auto& part : parts) {
    // Skipping absent and empty parts keeps a separator from standing at either end or twice in a
    // row.
    if (!part || part->empty()) continue;
    if (!out.empty()) out += " · ";
    out += *part;
  }
  return out;
}

// A category read from a small table.
struct Category {
  // SQL with one "?" per searched column followed by the "?" of the row limit.
  const char* sql;
  // Must equal the number of LIKE placeholders in `sql`, because `ask` binds the pattern that many
  // times.
  int columns;
  std::function<ArchiveSearchHit(const db::Row&)> hit;
};

// SQLite's LIKE folds the letters A to Z and nothing else, which is the matching wanted.
const Category PROJECTS{
    "SELECT id, name, common_name, catalog_id FROM project"
    " WHERE name LIKE ? ESCAPE '\\' OR common_name LIKE ? ESCAPE '\\' OR catalog_id LIKE ? ESCAPE '\\'"
    " ORDER BY name, id LIMIT ?",
    3, [](const db::Row& r) {
      return ArchiveSearchHit{std::string(SECTION_PROJECTS), r.integer(0), r.text(1), joined({r.opt_text(2), r.opt_text(3)})};
    }};

// The LEFT JOIN keeps blocks without a project; their title is then the date alone.
const Category BLOCKS{
    "SELECT s.id, s.session_date, p.name, s.instrument"
    " FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id"
    " WHERE s.session_date LIKE ? ESCAPE '\\' OR s.instrument LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\'"
    " ORDER BY s.session_date DESC, s.id DESC LIMIT ?",
    3, [](const db::Row& r) {
      return ArchiveSearchHit{std::string(SECTION_NIGHTS), r.integer(0), joined({r.opt_text(1), r.opt_text(2)}),
                              r.opt_text(3).value_or("")};
    }};

// A match on a raw name still shows the canonical name, and DISTINCT folds several matching
// aliases of one name and kind into a single hit.
const Category EQUIPMENT{
    "SELECT DISTINCT canonical_name, kind FROM equipment_alias"
    " WHERE canonical_name LIKE ? ESCAPE '\\' OR raw_name LIKE ? ESCAPE '\\' ORDER BY canonical_name, kind LIMIT ?",
    2, [](const db::Row& r) { return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), r.text(1)}; }};

const Category FILTERS{
    "SELECT raw_name FROM filter_definition WHERE raw_name LIKE ? ESCAPE '\\' ORDER BY raw_name, id LIMIT ?", 1,
    [](const db::Row& r) { return ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, r.text(0), "filter"}; }};

void ask(db::Session& db, const Category& category, const std::string& pattern, int64_t left,
         std::vector<ArchiveSearchHit>& hits) {
  // The count constructor repeats the pattern: for `PROJECTS` with 8 hits left, the values are the
  // pattern three times and then 8.
  db::Params params(category.columns, pattern);
  params.emplace_back(left);
  db.each(category.sql, params, [&](const db::Row& row) { hits.push_back(category.hit(row)); });
}

// The frames of `ids` as they are now, in the order of `ids`; those gone or renamed to a name
// without the text are left out.
void add_file_hits(db::Session& db, const std::vector<int64_t>& ids, const std::string& folded,
                   std::vector<ArchiveSearchHit>& hits) {
  const query::Sql sql = query::Sql(
                             "SELECT f.id, f.file_name, f.project_id, f.session_id, p.name"
                             " FROM frame AS f LEFT JOIN project AS p ON p.id = f.project_id WHERE ") +
                         query::in_list("f.id", ids);
  // An IN query promises no order, so rows are kept by id and put back into the order of `ids`
  // below.
  std::unordered_map<int64_t, ArchiveSearchHit> found;
  db.each(sql.text, sql.params, [&](const db::Row& r) {
    // The index may hold an older name than the row just read, so the match is tested again, with
    // the same folding the index uses.
    if (r.is_null(1) || like_folded(r.text(1)).find(folded) == std::string::npos) return;
    // A frame in a project opens that project; otherwise its capture block. With neither, the id
    // stays empty.
    const auto project = r.opt_integer(2);
    found.emplace(r.integer(0), ArchiveSearchHit{std::string(project ? SECTION_PROJECTS : SECTION_NIGHTS),
                                                 project ? project : r.opt_integer(3), r.text(1),
                                                 project ? r.opt_text(4).value_or("") : ""});
  });
  for (int64_t id : ids) {
    // The hit is moved out of the map, so an id must not occur twice in `ids`.
    if (auto it = found.find(id); it != found.end()) hits.push_back(std::move(it->second));
  }
}

void file_hits(db::Session& db, const SearchIndex& index, const std::string& folded, int64_t limit,
               std::vector<ArchiveSearchHit>& hits) {
  std::vector<int64_t> batch;
  // `limit` is the limit of the whole search, because `hits` already holds those of earlier
  // categories.
  auto wanted = [&] { return limit - static_cast<int64_t>(hits.size()); };
  index.each_file(folded, [&](int64_t id) {
    batch.push_back(id);
    // Candidates are gathered until they could fill the remaining room, then read in one query.
    // With limit 8 and 3 hits present, the first batch is 5 ids; if 2 of them are dropped, 6 hits
    // stand and the next batch is 2. Returning false ends the walk through the index.
    if (static_cast<int64_t>(batch.size()) < wanted()) return true;
    add_file_hits(db, batch, folded, hits);
    batch.clear();
    return wanted() > 0;
  });
  // Reached with ids left over when the index runs out before a batch is full. Such a batch is
  // smaller than the room left, so the limit still holds.
  if (!batch.empty()) add_file_hits(db, batch, folded, hits);
}

void name_hits(const std::vector<std::string>& names, const char* kind, int64_t left,
               std::vector<ArchiveSearchHit>& hits) {
  for (const std::string& name : names) {
    // `left` is this call's own copy, counted down once per name.
    if (left-- <= 0) return;
    hits.push_back(ArchiveSearchHit{std::string(SECTION_FILTERS), std::nullopt, name, kind});
  }
}

}  // namespace

std::vector<ArchiveSearchHit> search_archive(db::Session& db, SearchIndex& index, std::string_view text,
                                             int64_t limit) {
  const std::string needle = strip(text);
  std::vector<ArchiveSearchHit> hits;
  // Measured after trimming and in characters, so a single accented letter is too short although
  // it takes two bytes.
  if (characters(needle) < 2 || limit < 1) return hits;
  // Only the SQL pattern needs escaping, matching the ESCAPE clause of the queries; the index
  // compares plain bytes, so `folded` comes from the unescaped needle.
  const std::string pattern = "%" + db::like_escape(needle) + "%";
  const std::string folded = like_folded(needle);
  // Refreshing inside the lambda delays the frame read until a step needs the index. Later calls
  // in the same search return at once unless a write transaction has ended in between.
  auto indexed = [&]() -> const SearchIndex& {
    index.refresh(db);
    return index;
  };
  // Categories in their fixed order, each given what the limit still leaves.
  const std::function<void(int64_t)> steps[] = {
      [&](int64_t left) { ask(db, PROJECTS, pattern, left, hits); },
      [&](int64_t left) { ask(db, BLOCKS, pattern, left, hits); },
      [&](int64_t) { file_hits(db, indexed(), folded, limit, hits); },
      [&](int64_t left) { ask(db, EQUIPMENT, pattern, left, hits); },
      [&](int64_t left) { name_hits(indexed().cameras(folded), "camera", left, hits); },
      [&](int64_t left) { name_hits(indexed().telescopes(folded), "telescope", left, hits); },
      [&](int64_t left) { ask(db, FILTERS, pattern, left, hits); },
  };
  for (const auto& step : steps) {
    // Worked out anew before each step, since the one before may have added hits. A full list ends
    // the loop, and with it any refresh still to come.
    const int64_t left = limit - static_cast<int64_t>(hits.size());
    if (left <= 0) break;
    step(left);
  }
  return hits;
}

std::vector<ArchiveSearchHit> search_archive(db::Session& db, std::string_view text, int64_t limit) {
  // Starts empty, is built by the first step that asks for it and is dropped on return.
  SearchIndex index;
  return search_archive(db, index, text, limit);
}

}  // namespace corvane::search
