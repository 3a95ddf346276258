#pragma once
// The little project state a person sets by hand: status, rating, notes and the name. Names are
// how scans and target assignment find a project, so two projects never share one: a rename to
// a name another project carries is refused, and a rename is planned again inside the caller's
// transaction before it is written. Everything runs in the caller's session, flushes and leaves
// the commit to the caller; a refusal writes nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "util/error.hpp"

namespace corvane::project_state {

inline constexpr std::array<std::string_view, 3> PROJECT_STATUSES{"active", "inactive", "completed"};

inline constexpr std::string_view RENAME_UNKNOWN_PROJECT = "unknown_project";
inline constexpr std::string_view RENAME_EMPTY = "empty";
inline constexpr std::string_view RENAME_NAME_TAKEN = "name_taken";

inline constexpr std::string_view RENAME_NOTE_NORMALISED = "normalised";
inline constexpr std::string_view RENAME_NOTE_UNCHANGED = "unchanged";
inline constexpr std::string_view RENAME_NOTE_FOLDERS_KEEP_OLD_NAME = "folders_keep_old_name";
inline constexpr std::string_view RENAME_NOTE_ALIASES_FOLLOW = "aliases_follow";

// What `update_project` changes. An outer value left absent changes nothing; a status given as
// absent changes nothing either, while a rating or notes given as absent clear the value.
struct ProjectUpdate {
  std::optional<std::optional<std::string>> status;
  std::optional<std::optional<int64_t>> rating;
  std::optional<std::optional<std::string>> notes;
};

// Sets status, rating and notes and returns the row. ValueError "unknown project <id>",
// "unknown project status '<status>'" or "project rating must be between 1 and 5"; every value
// is checked before anything is written. Notes are trimmed; blank notes are stored as none.
db::Project update_project(db::Session& db, int64_t project_id, const ProjectUpdate& update);

// What renaming one project would do.
struct RenamePlan {
  int64_t project_id = 0;
  std::string current_name;  // empty when the project does not exist
  std::string name;          // the canonical form of the typed name: what would be stored
  std::string typed;
  int64_t aliases = 0;  // header target strings filed under the project
  int64_t frames = 0;   // frames of every kind carrying the project
  std::vector<std::string> blockers;
  std::vector<std::string> notes;

  bool possible() const { return blockers.empty(); }
  bool operator==(const RenamePlan&) const = default;
};

// A refused rename; its text is the blocker keys joined by ", ", or "refused" without any.
class RenameRefused : public Error {
 public:
  explicit RenameRefused(std::vector<std::string> blockers);
  std::string kind() const override { return "RenameRefused"; }
  const std::vector<std::string>& blockers() const { return blockers_; }

 private:
  std::vector<std::string> blockers_;
};

// The plan of renaming the project to `name`; changes nothing. An empty name tells the current
// name. Names are compared exactly: a case-only difference to another project's name is free.
RenamePlan plan_rename(db::Session& db, int64_t project_id, std::string_view name);

// Plans again and stores the plan's name, or raises RenameRefused and changes nothing. Nothing
// but the name changes: aliases stay with the project and no file or folder is touched.
RenamePlan rename_project(db::Session& db, int64_t project_id, std::string_view name);

}  // namespace corvane::project_state
