#include "domain/tidying/duplicate_rule.hpp"

namespace corvane::duplicate_rule {

std::vector<Group> groups(db::Session& session) {
  // SQLite's binary collation compares UTF-8 bytes, which orders paths by code point.
  static constexpr std::string_view SQL =
      "SELECT f.storage_location_id, f.file_hash, f.id, f.relative_path, f.file_size_bytes FROM frame AS f "
      "JOIN (SELECT storage_location_id AS location, file_hash AS hash FROM frame "
      "      WHERE file_hash IS NOT NULL AND file_hash <> '' AND storage_location_id IS NOT NULL "
      "      GROUP BY storage_location_id, file_hash HAVING COUNT(*) > 1) AS g "
      "  ON f.storage_location_id = g.location AND f.file_hash = g.hash "
      "ORDER BY f.storage_location_id, f.file_hash, f.relative_path, f.id";
  std::vector<Group> out;
  session.each(SQL, {}, [&out](const db::Row& row) {
    const int64_t location = row.integer(0);
    std::string hash = row.text(1);
    if (out.empty() || out.back().location_id != location || out.back().file_hash != hash) {
      out.push_back(Group{.location_id = location, .file_hash = std::move(hash), .copies = {}});
    }
    out.back().copies.push_back(Copy{.frame_id = row.integer(2), .relative_path = row.text(3),
                                     .size_bytes = row.opt_integer(4)});
  });
  return out;
}

}  // namespace corvane::duplicate_rule
