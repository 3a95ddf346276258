#include "domain/tidying/duplicate_rule.hpp"

namespace corvane::duplicate_rule {

std::vector<Group> groups(db::Session& session) {
  // Hashes held more than once anywhere come from the hash index without a sort; their frames
  // are then split by storage location, where a hash held once is no group. SQLite's binary
  // collation compares UTF-8 bytes, which orders paths by code point.
  static constexpr std::string_view SQL =
      "SELECT storage_location_id, file_hash, id, relative_path, file_size_bytes FROM frame "
      "WHERE storage_location_id IS NOT NULL AND file_hash IN "
      "  (SELECT file_hash FROM frame WHERE file_hash IS NOT NULL AND file_hash <> '' "
      "   GROUP BY file_hash HAVING COUNT(*) > 1) "
      "ORDER BY storage_location_id, file_hash, relative_path, id";
  std::vector<Group> out;
  session.each(SQL, {}, [&out](const db::Row& row) {
    const int64_t location = row.integer(0);
    std::string hash = row.text(1);
    if (out.empty() || out.back().location_id != location || out.back().file_hash != hash) {
      if (!out.empty() && out.back().copies.size() < 2) out.pop_back();
      out.push_back(Group{.location_id = location, .file_hash = std::move(hash), .copies = {}});
    }
    out.back().copies.push_back(Copy{.frame_id = row.integer(2), .relative_path = row.text(3),
                                     .size_bytes = row.opt_integer(4)});
  });
  if (!out.empty() && out.back().copies.size() < 2) out.pop_back();
  return out;
}

}  // namespace corvane::duplicate_rule
