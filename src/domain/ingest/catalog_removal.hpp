#pragma once
// Two catalogue-only repairs: taking files out of the catalogue (by import, or by place) with
// everything their going would leave empty, and telling the catalogue that a volume with a
// stable identity now lives at another mount. No file is ever deleted, moved or opened.
//
// A removal is described in full first (the preview); carrying it out computes the preview again
// from the current catalogue and deletes exactly that. A capture block or project that loses all
// its frames but is still named by other rows (a stacking plan, a capture goal, processing output
// outside the selection, a mosaic's panels, a recorded merge into it) is kept, not deleted: the
// preview lists it and what keeps it, so what the page showed is what happens and a person's own
// work on it survives.
//
// Every call runs in the caller's session, flushes and leaves the commit to the caller. Every
// failure raises before anything is deleted or rewritten.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/ingest/import_history.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::catalog_removal {

// What keeps a capture block or project that lost all its frames.
inline constexpr const char* KEPT_BY_STACKING_PLAN = "stacking_plan";
inline constexpr const char* KEPT_BY_CAPTURE_GOAL = "capture_goal";
inline constexpr const char* KEPT_BY_PROCESSING_OUTPUT = "processing_output";
inline constexpr const char* KEPT_BY_MOSAIC_PANEL = "mosaic_panel";
inline constexpr const char* KEPT_BY_SESSION_MERGE = "session_merge";

struct RemovalPreview {
  std::optional<int64_t> root_id;  // the import, or none for a removal by place
  std::string path;                // the scope as the page shows it
  int64_t frames = 0;
  int64_t artifacts = 0;
  int64_t assessed_frames = 0;            // verdict other than the automatic default
  int64_t shared_calibration_frames = 0;  // darks and bias frames
  int64_t empty_sessions = 0;             // capture blocks deleted
  int64_t empty_projects = 0;             // projects deleted
  int64_t project_aliases = 0;            // object aliases of the deleted projects
  std::vector<int64_t> session_ids;       // sorted: deleted
  std::vector<int64_t> project_ids;
  std::vector<int64_t> frame_ids;
  std::vector<int64_t> artifact_ids;
  // Left without frames but kept, because other rows still name them (sorted ids), and the
  // sorted distinct reasons (the KEPT_BY_ keys).
  std::vector<int64_t> kept_session_ids;
  std::vector<int64_t> kept_project_ids;
  std::vector<std::string> kept_because;
  bool operator==(const RemovalPreview&) const = default;
};

// KeyError "scan root {root_id} does not exist" for an unknown import.
RemovalPreview removal_preview(db::Session& db, int64_t root_id);
// The folder is put in canonical form; "" is the whole volume. KeyError "storage location
// {location_id} does not exist" for an unknown location.
RemovalPreview subtree_removal_preview(db::Session& db, int64_t location_id, const std::string& relative_path);
// Carry the removal out as the preview computed now describes it; returns that preview. A
// removal by import also detaches its error rows and deletes the import row.
RemovalPreview remove_from_catalog(db::Session& db, int64_t root_id);
// By place: imports, error rows and rules are left as they are.
RemovalPreview remove_subtree_from_catalog(db::Session& db, int64_t location_id, const std::string& relative_path);

// Points a volume with a stable identity at the mount root of `selected_folder` (any folder on
// it) and stamps it seen now; relative paths stay. KeyError for an unknown location;
// ValueError when the identity is not stable or the folder lies on another storage;
// DuplicateStorageIdentityError for a clone beside the volume; identification errors pass on.
import_history::CatalogLocation relink_storage_location(db::Session& db, int64_t location_id,
                                                         const std::string& selected_folder);
import_history::CatalogLocation relink_storage_location(db::Session& db, int64_t location_id,
                                                         const std::string& selected_folder,
                                                         platform::VolumeFacts& facts);

}  // namespace corvane::catalog_removal
