#include "domain/nights/session_assignment.hpp"

#include "domain/archive/raw_data.hpp"

namespace corvane::session_assignment {

int64_t outstanding_blocks(db::Session& db) {
  // One existence probe per unassigned block, answered by the session roll-up index.
  const query::Sql sql = query::Sql(
                             "SELECT COUNT(*) FROM session AS s WHERE (s.setup_id IS NULL OR s.site_id IS NULL)"
                             " AND EXISTS (SELECT 1 FROM frame AS f WHERE f.session_id = s.id AND ") +
                         raw_data::all_raw_lights("f") + query::Sql(")");
  return db.query_one(sql.text, sql.params)->integer(0);
}

}  // namespace corvane::session_assignment
