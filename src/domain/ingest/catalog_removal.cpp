/*
 * Works out which catalogue rows a removal takes with it, deletes them, and points a storage
 * location at a new mount. A removal starts from a Selection of frames and artifacts gathered by
 * import or by folder; cascade() widens it to the sessions and projects that would be left empty
 * and returns the plan as a RemovalPreview. The preview functions stop there, while the remove
 * functions compute the plan and pass it to carry_out() inside one savepoint. Relinking is
 * separate from this and rewrites a single storage_location row.
 */
#include "domain/ingest/catalog_removal.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::catalog_removal {
namespace {

// Translations are found by context and source text together, so changing either one makes the
// untranslated text appear.
std::string tr(const char* text) { return QCoreApplication::translate("StorageIdentity", text).toStdString(); }

// The part of a frame row that cascade() needs. Session and project are independent and either may
// be absent, so a frame can count towards a project without belonging to a session.
struct SelectedFrame {
  int64_t id = 0;
  std::optional<int64_t> session_id;
  std::optional<int64_t> project_id;
  std::optional<std::string> frame_type;
  std::string verdict_source;
};

// The common result of by_import() and by_place(), which lets one cascade() serve both. Only
// by_import() sets root_id.
struct Selection {
  std::optional<int64_t> root_id;
  std::string path;
  std::vector<SelectedFrame> frames;
  std::vector<int64_t> artifact_ids;
};

// Runs `sql_head` + "(?, ?, …)" + `sql_tail` for the ids in batches; calls `row` for each result.
template <class F>
void for_ids(db::Session& db, const std::string& sql_head, const std::vector<int64_t>& ids, F&& row,
             const std::string& sql_tail = "") {
  // GROUP BY and DISTINCT work within one batch only. Callers therefore group by the same column
  // that the ids filter, or add up the partial results themselves.
  query::in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db.each(sql_head + list + sql_tail, params, row);
  });
}

void delete_ids(db::Session& db, const std::string& table, const std::string& column, const std::vector<int64_t>& ids) {
  query::in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    // Table and column names come from this file only.
    db.exec("DELETE FROM " + table + " WHERE " + column + " IN " + list, params);
  });
}

// The indices follow the column order of FRAME_COLUMNS and must change with it. Column 5, the
// relative path, is read by by_place() alone.
SelectedFrame read_frame(const db::Row& row) {
  return {.id = row.integer(0),
          .session_id = row.opt_integer(1),
          .project_id = row.opt_integer(2),
          .frame_type = row.opt_text(3),
          .verdict_source = row.text(4)};
}

constexpr const char* FRAME_COLUMNS =
    "SELECT id, session_id, project_id, frame_type, analysis_status_source, relative_path FROM frame ";

Selection by_import(db::Session& db, int64_t root_id) {
  const auto root = db::get<db::ScanRoot>(db, root_id);
  // Without this check an unknown id would select no rows and look like an import with nothing to
  // remove.
  if (!root) throw KeyError(cat("scan root ", root_id, " does not exist"));
  const auto location = db::get<db::StorageLocation>(db, root->storage_location_id);
  Selection out{.root_id = root_id};
  const std::string relative = storage_paths::canonical_relative_path(root->relative_path);
  out.path = location ? import_history::display_path(location->last_known_mount, location->label, relative)
                      : relative;
  // Membership goes by the recorded import, not by folder: a frame in the same folder that carries
  // another scan_root_id is not selected.
  db.each(std::string(FRAME_COLUMNS) + "WHERE scan_root_id = ? ORDER BY id", {root_id},
          [&](const db::Row& row) { out.frames.push_back(read_frame(row)); });
  db.each("SELECT id FROM pipeline_artifact WHERE scan_root_id = ? ORDER BY id", {root_id},
          [&](const db::Row& row) { out.artifact_ids.push_back(row.integer(0)); });
  return out;
}

Selection by_place(db::Session& db, int64_t location_id, const std::string& relative_path) {
  const auto location = db::get<db::StorageLocation>(db, location_id);
  if (!location) throw KeyError(cat("storage location ", location_id, " does not exist"));
  const std::string folder = storage_paths::canonical_relative_path(relative_path);
  Selection out;
  // A location with no known mount is shown by its label instead. For the label "Disk A" and the
  // whole volume the text is "Disk A: .".
  if (location->last_known_mount && !location->last_known_mount->empty()) {
    out.path = native_paths::join(*location->last_known_mount, folder, platform::current_system());
  } else {
    out.path = location->label + ": " + (folder.empty() ? std::string(".") : folder);
  }
  // The subtree test runs here rather than in SQL, so no path text reaches a LIKE pattern and
  // legacy spellings are judged in their canonical form.
  const auto inside = [&](const std::string& stored) { return storage_paths::path_in_tree(stored, folder, std::nullopt); };
  // Reads every frame row of the location and filters in the callback, so the cost grows with the
  // volume and not with the chosen folder.
  db.each(std::string(FRAME_COLUMNS) + "WHERE storage_location_id = ? ORDER BY id", {location_id},
          [&](const db::Row& row) {
            if (inside(row.text(5))) out.frames.push_back(read_frame(row));
          });
  db.each("SELECT id, relative_path FROM pipeline_artifact WHERE storage_location_id = ? ORDER BY id", {location_id},
          [&](const db::Row& row) {
            if (inside(row.text(1))) out.artifact_ids.push_back(row.integer(0));
          });
  return out;
}

// A std::set iterates in ascending order, which gives the sorted, distinct ids that the preview
// promises.
std::vector<int64_t> sorted(const std::set<int64_t>& ids) { return {ids.begin(), ids.end()}; }

// Only reads. Sessions are settled before projects, because a project can empty only once it is
// known which of its sessions go; the mosaic rule comes last, because it depends on what every
// other rule keeps.
RemovalPreview cascade(db::Session& db, Selection selection) {
  RemovalPreview out{.root_id = selection.root_id, .path = std::move(selection.path)};
  std::set<int64_t> frame_ids;
  std::map<int64_t, int64_t> selected_in_session, selected_in_project;
  std::set<int64_t> candidate_sessions, candidate_projects;
  for (const auto& frame : selection.frames) {
    frame_ids.insert(frame.id);
    if (frame.verdict_source != "auto") ++out.assessed_frames;
    // A frame without a type compares unequal to both texts and is not counted.
    if (frame.frame_type == "dark" || frame.frame_type == "bias") ++out.shared_calibration_frames;
    if (frame.session_id) {
      candidate_sessions.insert(*frame.session_id);
      // Selected frames are tallied per session, and below per project, to be compared with the
      // catalogue's own totals.
      ++selected_in_session[*frame.session_id];
    }
    if (frame.project_id) {
      candidate_projects.insert(*frame.project_id);
      ++selected_in_project[*frame.project_id];
    }
  }
  out.frames = static_cast<int64_t>(frame_ids.size());
  out.frame_ids = sorted(frame_ids);
  out.artifacts = static_cast<int64_t>(selection.artifact_ids.size());
  out.artifact_ids = selection.artifact_ids;
  std::sort(out.artifact_ids.begin(), out.artifact_ids.end());
  const std::set<int64_t> artifact_set(out.artifact_ids.begin(), out.artifact_ids.end());

  const std::vector<int64_t> session_list = sorted(candidate_sessions);
  // A session may name a project that none of the selected frames name. That project is a
  // candidate too, since losing the session may empty it; its tally then reads as 0, so a single
  // remaining frame holds it.
  for_ids(db, "SELECT id, project_id FROM session WHERE id IN ", session_list, [&](const db::Row& row) {
    if (const auto project = row.opt_integer(1)) candidate_projects.insert(*project);
  });

  // A capture block empties when no frame outside the selection still belongs to it.
  std::set<int64_t> emptied_sessions(candidate_sessions);
  // With 10 selected frames in a session, a total of 10 leaves it emptied, while a total of 12
  // means two frames stay and the session is dropped from the set.
  for_ids(db, "SELECT session_id, COUNT(*) FROM frame WHERE session_id IN ", session_list,
          [&](const db::Row& row) {
            if (row.integer(1) > selected_in_session[row.integer(0)]) emptied_sessions.erase(row.integer(0));
          },
          " GROUP BY session_id");
  std::set<std::string> because;
  std::set<int64_t> kept_sessions;
  // A session that is the target of a recorded merge stays even without frames. Since it is then
  // missing from deleted_sessions, it also holds its project further down.
  for_ids(db, "SELECT DISTINCT target_session_id FROM session_merge WHERE target_session_id IN ",
          sorted(emptied_sessions), [&](const db::Row& row) {
            kept_sessions.insert(row.integer(0));
            because.insert(KEPT_BY_SESSION_MERGE);
          });
  std::set<int64_t> deleted_sessions;
  // set_difference needs both ranges sorted, which the sets guarantee.
  std::set_difference(emptied_sessions.begin(), emptied_sessions.end(), kept_sessions.begin(), kept_sessions.end(),
                      std::inserter(deleted_sessions, deleted_sessions.end()));

  // A project empties when no frame outside the selection and no remaining capture block is its.
  const std::vector<int64_t> project_list = sorted(candidate_projects);
  std::set<int64_t> emptied_projects(candidate_projects);
  for_ids(db, "SELECT project_id, COUNT(*) FROM frame WHERE project_id IN ", project_list,
          [&](const db::Row& row) {
            if (row.integer(1) > selected_in_project[row.integer(0)]) emptied_projects.erase(row.integer(0));
          },
          " GROUP BY project_id");
  // This also sees sessions that had no selected frames. A project held here leaves
  // emptied_projects altogether, so it is not listed as kept and adds no reason.
  for_ids(db, "SELECT id, project_id FROM session WHERE project_id IN ", project_list, [&](const db::Row& row) {
    if (!deleted_sessions.contains(row.integer(0))) emptied_projects.erase(row.integer(1));
  });

  // Rows that name an emptied project keep it.
  const std::vector<int64_t> emptied_list = sorted(emptied_projects);
  std::set<int64_t> kept_projects;
  // Builds a row callback for one reason. The reason is captured by value because the parameter
  // ends when keep() returns; the two sets outlive the callbacks and are captured by reference.
  const auto keep = [&](const char* reason) {
    return [&, reason](const db::Row& row) {
      kept_projects.insert(row.integer(0));
      because.insert(reason);
    };
  };
  for_ids(db, "SELECT DISTINCT project_id FROM stacking_plan WHERE project_id IN ", emptied_list,
          keep(KEPT_BY_STACKING_PLAN));
  for_ids(db, "SELECT DISTINCT project_id FROM capture_goal WHERE project_id IN ", emptied_list,
          keep(KEPT_BY_CAPTURE_GOAL));
  for_ids(db, "SELECT project_id, id FROM pipeline_artifact WHERE project_id IN ", emptied_list,
          [&](const db::Row& row) {
            // An artifact that is itself being removed does not hold its project.
            if (artifact_set.contains(row.integer(1))) return;
            kept_projects.insert(row.integer(0));
            because.insert(KEPT_BY_PROCESSING_OUTPUT);
          });
  std::vector<std::pair<int64_t, int64_t>> panels;  // (mosaic, panel)
  for_ids(db, "SELECT mosaic_id, id FROM project WHERE mosaic_id IN ", emptied_list,
          [&](const db::Row& row) { panels.emplace_back(row.integer(0), row.integer(1)); });
  // A mosaic stays while one of its panels stays; a panel removed with it does not hold it.
  bool moved = true;
  // Repeats because keeping one project can keep the mosaic above it. Say mosaic 1 has panel 2,
  // and 2 has panel 3, which stays: if (1, 2) is visited first, that pass keeps only 2, the next
  // keeps 1, and a third changes nothing. The kept set only grows, so the loop ends even if
  // mosaics refer to each other in a circle.
  while (moved) {
    moved = false;
    for (const auto& [mosaic, panel] : panels) {
      const bool panel_goes = emptied_projects.contains(panel) && !kept_projects.contains(panel);
      if (!panel_goes && !kept_projects.contains(mosaic)) {
        kept_projects.insert(mosaic);
        because.insert(KEPT_BY_MOSAIC_PANEL);
        moved = true;
      }
    }
  }
  std::set<int64_t> deleted_projects;
  std::set_difference(emptied_projects.begin(), emptied_projects.end(), kept_projects.begin(), kept_projects.end(),
                      std::inserter(deleted_projects, deleted_projects.end()));

  // Ids and counts come from the same sets, so the numbers shown always match the rows that
  // carry_out() deletes.
  out.session_ids = sorted(deleted_sessions);
  out.project_ids = sorted(deleted_projects);
  out.empty_sessions = static_cast<int64_t>(deleted_sessions.size());
  out.empty_projects = static_cast<int64_t>(deleted_projects.size());
  out.kept_session_ids = sorted(kept_sessions);
  out.kept_project_ids = sorted(kept_projects);
  out.kept_because = {because.begin(), because.end()};
  // Each batch yields its own count, hence the addition.
  for_ids(db, "SELECT COUNT(*) FROM object_alias WHERE project_id IN ", out.project_ids,
          [&](const db::Row& row) { out.project_aliases += row.integer(0); });
  return out;
}

// Deletes rows before the rows they name: frames before their sessions, and both before their
// projects. The plan must be fresh, because the ids are deleted without testing again whether a
// session or project has gained frames since.
void carry_out(db::Session& db, const RemovalPreview& plan) {
  delete_ids(db, "pipeline_artifact", "id", plan.artifact_ids);
  delete_ids(db, "frame", "id", plan.frame_ids);
  delete_ids(db, "session", "id", plan.session_ids);
  delete_ids(db, "object_alias", "project_id", plan.project_ids);
  // A merge record keeps a session but not a project: records naming a deleted project as their
  // target go with it.
  delete_ids(db, "project_merge", "target_id", plan.project_ids);
  // Panels deleted together with their mosaic let go of it first.
  query::in_chunks(plan.project_ids, [&](const std::string& list, const db::Params& params) {
    // Ids are deleted in batches, so a mosaic may fall into an earlier batch than its panel;
    // clearing the reference first makes that order irrelevant.
    db.exec("UPDATE project SET mosaic_id = NULL WHERE mosaic_id IS NOT NULL AND id IN " + list, params);
  });
  delete_ids(db, "project", "id", plan.project_ids);
}

}  // namespace

RemovalPreview removal_preview(db::Session& db, int64_t root_id) { return cascade(db, by_import(db, root_id)); }

RemovalPreview subtree_removal_preview(db::Session& db, int64_t location_id, const std::string& relative_path) {
  return cascade(db, by_place(db, location_id, relative_path));
}

RemovalPreview remove_from_catalog(db::Session& db, int64_t root_id) {
  // Planning and deleting share one savepoint inside the caller's transaction, and the returned
  // plan is the one that was carried out.
  return db::savepoint(db, [&] {
    RemovalPreview plan = removal_preview(db, root_id);
    carry_out(db, plan);
    // Error rows outlive the import, so their reference is cleared before its row goes. Frames and
    // artifacts need no such step, since by_import() selected all that named this import.
    db.exec("UPDATE scan_error SET scan_root_id = NULL WHERE scan_root_id = ?", {root_id});
    db.exec("UPDATE scan_tree_error SET scan_root_id = NULL WHERE scan_root_id = ?", {root_id});
    db.exec("DELETE FROM scan_root WHERE id = ?", {root_id});
    return plan;
  });
}

RemovalPreview remove_subtree_from_catalog(db::Session& db, int64_t location_id, const std::string& relative_path) {
  return db::savepoint(db, [&] {
    RemovalPreview plan = subtree_removal_preview(db, location_id, relative_path);
    carry_out(db, plan);
    return plan;
  });
}

import_history::CatalogLocation relink_storage_location(db::Session& db, int64_t location_id,
                                                         const std::string& selected_folder) {
  // The facts object is owned here and must live until the overload taking a reference has
  // returned.
  const auto facts = platform::read_volume_facts();
  return relink_storage_location(db, location_id, selected_folder, *facts);
}

import_history::CatalogLocation relink_storage_location(db::Session& db, int64_t location_id,
                                                         const std::string& selected_folder,
                                                         platform::VolumeFacts& facts) {
  auto location = db::get<db::StorageLocation>(db, location_id);
  if (!location) throw KeyError(cat("storage location ", location_id, " does not exist"));
  // Tested before the folder is looked at, because comparing volume ids proves that two volumes
  // are the same only when the id is stable.
  if (!storage_identity::is_stable(location->volume_id)) {
    throw ValueError(tr("This storage has no stable identity. Its existing catalogue entries have been kept; it "
                        "cannot be relinked by mount path alone."));
  }
  const auto volume = storage_identity::volume_info(selected_folder, facts);
  if (volume.volume_id != location->volume_id) {
    throw ValueError(
        tr("The selected folder belongs to a different storage. The existing catalogue entries have been kept."));
  }
  // Runs while the row still holds the old mount, which is passed as empty text if none was
  // recorded. A throw here leaves the row unchanged.
  storage_identity::check_relocation(location->last_known_mount.value_or(""), volume, facts,
                                     storage_identity::windows_provider(facts));
  // Only the mount, the sizes and the time of sighting change. The id, the label and the identity
  // stay, so rows that refer to this location remain valid.
  location->last_known_mount = volume.last_known_mount;
  location->total_bytes = volume.total_bytes;
  location->free_bytes = volume.free_bytes;
  location->last_seen_at = now_text();
  db::update(db, *location);
  return {.location_id = location->id,
          .label = location->label,
          .volume_id = location->volume_id,
          .mount = volume.last_known_mount,
          .last_seen_at = location->last_seen_at};
}

}  // namespace corvane::catalog_removal
