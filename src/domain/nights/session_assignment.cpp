/*
 * Groups capture blocks by rig signature or header position, records how many blocks of a group
 * hold which assigned id, and turns suggestions or choices into counts and bulk updates. Both
 * kinds of group come from one template reader that runs two queries over the same key. Proposals
 * and plans then work on those groups in memory alone, whereas applying goes back to the catalogue
 * and matches by key. A plan is therefore a forecast: blocks added or changed after the groups
 * were read can make the written counts differ.
 */
#include "domain/nights/session_assignment.hpp"

#include <algorithm>

#include "domain/archive/raw_data.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/sites.hpp"

namespace corvane::session_assignment {

namespace {

db::Value id_value(AssignedId id) { return db::to_value(id); }

// Group figures and distribution over `session`, grouped by `key_columns` (a list of `s.` columns,
// `key_count` of them). Calls `make` with each figures row (keys first) and returns the groups
// in the catalogue's order with their distributions attached.
template <class Group, class Key, class Make>
std::vector<Group> read_groups(db::Session& db, const std::string& key_columns, const std::string& assigned_column,
                               size_t key_count, Make&& make) {
  // Lights are counted block by block on the session roll-up index, so the grouping by key
  // walks blocks, not frames.
  const query::Sql figures =
      query::Sql("SELECT " + key_columns +
                 ", COUNT(*), COUNT(DISTINCT NULLIF(s.session_date, '')),"
                 " COALESCE(SUM((SELECT COUNT(*) FROM frame AS f WHERE f.session_id = s.id AND ") +
      raw_data::all_raw_lights("f") +
      query::Sql(")), 0), MIN(NULLIF(s.session_date, '')), MAX(NULLIF(s.session_date, ''))"
                 " FROM session AS s GROUP BY " +
                 key_columns);
  std::vector<Group> groups;
  // Holds positions in the vector, not pointers, because the vector may reallocate while rows
  // still arrive.
  std::map<Key, size_t> index;
  db.each(figures.text, figures.params, [&](const db::Row& row) {
    Group g = make(row);
    // The figures follow the keys, so their positions shift with key_count: for a rig (3 keys)
    // they are columns 3 to 7, for a position (2 keys) columns 2 to 6.
    g.blocks = row.integer(key_count);
    g.nights = row.integer(key_count + 1);
    g.lights = row.integer(key_count + 2);
    g.first_night = row.opt_text(key_count + 3).value_or("");
    g.last_night = row.opt_text(key_count + 4).value_or("");
    index.emplace(g.key(), groups.size());
    groups.push_back(std::move(g));
  });
  // Grouping by the assigned id as well splits a group's blocks: five blocks of one key may arrive
  // as (none, 2) and (7, 3). GROUP BY puts nulls together, so unassigned blocks form one entry of
  // their own.
  db.each("SELECT " + key_columns + ", " + assigned_column + ", COUNT(*) FROM session AS s GROUP BY " + key_columns +
              ", " + assigned_column,
          {}, [&](const db::Row& row) {
            // Works because the keys stand first in both queries and the callback reads nothing
            // but them.
            const Group probe = make(row);
            if (const auto it = index.find(probe.key()); it != index.end()) {
              groups[it->second].distribution.emplace_back(row.opt_integer(key_count), row.integer(key_count + 1));
            }
          });
  return groups;
}

template <class Group, class Choices>
Choices proposals_of(const std::vector<Group>& groups) {
  Choices out;
  for (const auto& g : groups) {
    // A group with no empty block is passed over even when the suggestion differs from what its
    // blocks hold.
    if (!g.suggestion || g.unassigned_blocks() == 0) continue;
    const auto ids = g.assigned_ids();
    // True for an empty list too, so a wholly unassigned group gets its suggestion. With
    // suggestion 7, the ids {7} pass, while {9} and {7, 9} do not.
    if (std::all_of(ids.begin(), ids.end(), [&](int64_t id) { return id == *g.suggestion; })) {
      out.emplace(g.key(), g.suggestion);
    }
  }
  return out;
}

template <class Group, class Choices>
PlannedChange planned(const std::vector<Group>& groups, const Choices& choices) {
  // The pointers refer to elements of the caller's vector, which stays unchanged during the call.
  std::map<typename Choices::key_type, const Group*> by_key;
  for (const auto& g : groups) by_key.emplace(g.key(), &g);
  PlannedChange change;
  for (const auto& [key, chosen] : choices) {
    const auto it = by_key.find(key);
    if (it == by_key.end()) continue;
    const auto [blocks, replaced] = it->second->blocks_changed_by(chosen);
    change.blocks += blocks;
    change.replaced += replaced;
  }
  return change;
}

}  // namespace

int64_t AssignmentGroup::assigned_blocks() const {
  int64_t n = 0;
  for (const auto& [id, count] : distribution) {
    // Tests whether an id is present, not its value, so an id of 0 would count as assigned.
    if (id) n += count;
  }
  return n;
}

// Removes no duplicates: it relies on the distribution holding one entry per id, as the grouped
// query delivers it.
std::vector<int64_t> AssignmentGroup::assigned_ids() const {
  std::vector<int64_t> ids;
  for (const auto& [id, count] : distribution) {
    if (id) ids.push_back(*id);
  }
  return ids;
}

AssignedId AssignmentGroup::uniform_id() const {
  const auto ids = assigned_ids();
  // Both tests are needed: {7, 9} fails the first, and {7} with some blocks still empty fails the
  // second. A group without any id also fails the first, which keeps front() off an empty vector.
  if (ids.size() != 1 || unassigned_blocks() != 0) return std::nullopt;
  return ids.front();
}

// With the distribution (none, 2), (7, 3), (9, 1), choosing 7 changes 3 blocks and replaces 1 id;
// choosing none changes 4 and replaces 4.
std::pair<int64_t, int64_t> AssignmentGroup::blocks_changed_by(AssignedId chosen) const {
  int64_t changed = 0, replaced = 0;
  for (const auto& [id, count] : distribution) {
    if (id == chosen) continue;
    changed += count;
    if (id) replaced += count;
  }
  return {changed, replaced};
}

std::vector<RigGroup> rig_groups(db::Session& db) {
  auto groups = read_groups<RigGroup, RigKey>(db, "s.instrument, s.telescope, s.focal_length_mm", "s.setup_id", 3,
                                              [](const db::Row& row) {
                                                RigGroup g;
                                                g.instrument = row.opt_text(0);
                                                g.telescope = row.opt_text(1);
                                                g.focal_length_mm = row.opt_real(2);
                                                return g;
                                              });
  // Read once for all groups and handed to each match.
  const auto aliases = equipment::canonical_names(db);
  for (auto& g : groups) g.suggestion = equipment::matching_setup_id(db, aliases, g.instrument, g.telescope);
  // Absent names sort as empty text, ahead of named ones. Groups that differ only in focal length
  // compare equal here, and the stable sort keeps them in the order the catalogue gave.
  std::stable_sort(groups.begin(), groups.end(), [](const RigGroup& a, const RigGroup& b) {
    if (a.blocks != b.blocks) return a.blocks > b.blocks;
    const std::string ai = a.instrument.value_or(""), bi = b.instrument.value_or("");
    if (ai != bi) return ai < bi;
    return a.telescope.value_or("") < b.telescope.value_or("");
  });
  return groups;
}

std::vector<PositionGroup> position_groups(db::Session& db) {
  auto groups =
      read_groups<PositionGroup, PositionKey>(db, "s.site_lat, s.site_lon", "s.site_id", 2, [](const db::Row& row) {
        PositionGroup g;
        g.latitude = row.opt_real(0);
        g.longitude = row.opt_real(1);
        return g;
      });
  const auto sites = sites::all_sites(db);
  for (auto& g : groups) {
    // Without a match the suggestion stays absent, and the proposals pass over the group.
    if (const auto site = sites::match_site(sites, g.latitude, g.longitude)) g.suggestion = site->id;
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const PositionGroup& a, const PositionGroup& b) { return a.blocks > b.blocks; });
  return groups;
}

SetupChoices proposals(const std::vector<RigGroup>& groups) { return proposals_of<RigGroup, SetupChoices>(groups); }

SiteChoices proposals(const std::vector<PositionGroup>& groups) {
  return proposals_of<PositionGroup, SiteChoices>(groups);
}

AssignmentPlan plan(const std::vector<RigGroup>& rig_groups, const std::vector<PositionGroup>& position_groups,
                    const SetupChoices& setup_choices, const SiteChoices& site_choices) {
  return AssignmentPlan{.setups = planned(rig_groups, setup_choices), .sites = planned(position_groups, site_choices)};
}

AssignmentResult apply(db::Session& db, const SetupChoices& setup_choices, const SiteChoices& site_choices) {
  // "IS" treats a bound null as null: an empty key value matches only an empty column, and a
  // block already holding the choice (or, for clearing, holding none) is left alone.
  AssignmentResult result;
  for (const auto& [key, chosen] : setup_choices) {
    const auto& [instrument, telescope, focal] = key;
    // The chosen id is bound twice, first as the new value and last in the condition that skips
    // agreeing blocks; the key values between them must keep the order of the placeholders.
    result.setup_blocks += db.exec(
        "UPDATE session SET setup_id = ? WHERE instrument IS ? AND telescope IS ? AND focal_length_mm IS ?"
        " AND setup_id IS NOT ?",
        {id_value(chosen), db::to_value(instrument), db::to_value(telescope), db::to_value(focal), id_value(chosen)});
  }
  // Independent of the loop above: it writes another column and matches on none that the first
  // loop changed.
  for (const auto& [key, chosen] : site_choices) {
    const auto& [latitude, longitude] = key;
    result.site_blocks += db.exec(
        "UPDATE session SET site_id = ? WHERE site_lat IS ? AND site_lon IS ? AND site_id IS NOT ?",
        {id_value(chosen), db::to_value(latitude), db::to_value(longitude), id_value(chosen)});
  }
  return result;
}

// A block lacking both setup and site counts once, since both tests sit in one condition.
int64_t outstanding_blocks(db::Session& db) {
  // One existence probe per unassigned block, answered by the session roll-up index.
  const query::Sql sql = query::Sql(
                             "SELECT COUNT(*) FROM session AS s WHERE (s.setup_id IS NULL OR s.site_id IS NULL)"
                             " AND EXISTS (SELECT 1 FROM frame AS f WHERE f.session_id = s.id AND ") +
                         raw_data::all_raw_lights("f") + query::Sql(")");
  // A COUNT without GROUP BY yields one row even when nothing matches, so the result is read
  // without a test.
  return db.query_one(sql.text, sql.params)->integer(0);
}

}  // namespace corvane::session_assignment
