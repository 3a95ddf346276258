/*
 * Checks how a project's status, rating, notes and name are changed through project_state. Updates
 * go through one call that validates and then returns the row as stored; renames are first
 * planned, which reports the canonical name, blockers and notes, and then executed against a fresh
 * plan. The tests compare returned values with a new read from the database, so a change that was
 * reported but not stored, or stored in spite of a refusal, shows up. The fixture supplies a
 * project named "M 31".
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/projects/project_fixture.hpp"
#include "domain/projects/project_state.hpp"
#include "support/errors.hpp"

using namespace corvane;
using project_state::ProjectUpdate;
using project_state::RenamePlan;

namespace {

class ProjectState : public test::ProjectTest {
 protected:
  // Reads the row anew on each call, so it shows what was written. The result is dereferenced
  // unchecked, so the project must exist.
  db::Project stored() { return *db::get<db::Project>(db(), project_id); }
};

TEST_F(ProjectState, UpdateChangesOnlyWhatIsGiven) {
  auto row =
      project_state::update_project(db(), project_id, {.status = "completed", .rating = 3, .notes = "  wide field \n"});
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.rating, 3);
  EXPECT_EQ(row.notes, "wide field");
  EXPECT_EQ(stored(), row);

  // A status given as none changes nothing; a rating given as none clears it.
  row = project_state::update_project(db(), project_id,
                                      {.status = std::optional<std::string>(), .rating = std::optional<int64_t>()});
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.rating, std::nullopt);
  EXPECT_EQ(row.notes, "wide field");

  // Notes are trimmed before storing, and a text of blanks alone ends up as none, not as an empty
  // string.
  EXPECT_EQ(project_state::update_project(db(), project_id, {.notes = "   "}).notes, std::nullopt);
  // Puts a value back first; the line above already left the notes empty, so clearing them again
  // would prove nothing.
  project_state::update_project(db(), project_id, {.notes = "x"});
  EXPECT_EQ(project_state::update_project(db(), project_id, {.notes = std::optional<std::string>()}).notes,
            std::nullopt);
  EXPECT_EQ(project_state::update_project(db(), project_id, {}), stored());
}

// Each case pairs its bad value with a valid one: status "inactive" is fine, but rating 0 or 6
// beside it must keep it from being stored. 0 and 6 sit just outside the range 1 to 5.
TEST_F(ProjectState, UpdateRefusesBeforeWritingAnything) {
  struct Case {
    int64_t id;
    ProjectUpdate update;
    std::string error;
  };
  const std::vector<Case> cases{
      {9999, {.status = "active"}, "unknown project 9999"},
      {project_id, {.status = "archived", .rating = 2}, "unknown project status 'archived'"},
      {project_id, {.status = "inactive", .rating = 0}, "project rating must be between 1 and 5"},
      {project_id, {.status = "inactive", .rating = 6}, "project rating must be between 1 and 5"},
  };
  const db::Project before = stored();
  for (const auto& c : cases) {
    EXPECT_EQ(test::error_text([&] { project_state::update_project(db(), c.id, c.update); }), c.error);
    EXPECT_EQ(stored(), before) << c.error;
  }
}

struct RenameCase {
  const char* name;
  std::string typed;
  std::string stored;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
};

// "m31" becomes "M 31", which is also the current name, hence two notes. Trimming outer blanks
// alone does not count as normalising, while collapsing the inner double blank does. Names are
// compared after normalising and with case, so "ngc7000" collides with "NGC 7000" but "heart
// nebula" does not collide with "Heart Nebula".
TEST_F(ProjectState, PlanRename) {
  project({.name = "NGC 7000"});
  project({.name = "Heart Nebula"});
  const std::vector<RenameCase> cases{
      {"designation in lower case without its blank", "m31", "M 31", {}, {"normalised", "unchanged"}},
      {"already canonical", "M 31", "M 31", {}, {"unchanged"}},
      {"surrounding blanks only", "  M 31 ", "M 31", {}, {"unchanged"}},
      {"a new proper name", "Andromeda  Galaxy", "Andromeda Galaxy", {}, {"normalised"}},
      {"another project's canonical name", "ngc7000", "NGC 7000", {"name_taken"}, {"normalised"}},
      {"a case-only difference is free", "heart nebula", "heart nebula", {}, {}},
      {"empty", "", "", {"empty"}, {}},
      {"blank only", "   ", "", {"empty"}, {}},
  };
  for (const auto& c : cases) {
    const RenamePlan plan = project_state::plan_rename(db(), project_id, c.typed);
    EXPECT_EQ(plan.name, c.stored) << c.name;
    EXPECT_EQ(plan.typed, c.typed) << c.name;
    EXPECT_EQ(plan.current_name, "M 31") << c.name;
    EXPECT_EQ(plan.blockers, c.blockers) << c.name;
    EXPECT_EQ(plan.notes, c.notes) << c.name;
    EXPECT_EQ(plan.possible(), c.blockers.empty()) << c.name;
  }

  // Blockers add up instead of stopping at the first, with the unknown project ahead of the empty
  // name.
  const RenamePlan missing = project_state::plan_rename(db(), 9999, "");
  EXPECT_EQ(missing.blockers, (std::vector<std::string>{"unknown_project", "empty"}));
  EXPECT_EQ(missing.current_name, "");
  EXPECT_EQ(missing.frames, 0);
}

TEST_F(ProjectState, PlanCountsFramesAndAliases) {
  light({});
  light({.frame_type = "flat"});
  // A session without frames adds to neither count: the light and the flat make 2 frames, the
  // alias makes 1.
  db::ObservingSession b{.project_id = project_id};
  db::insert(db(), b);
  db::ObjectAlias alias{.raw_object = "m31", .project_id = project_id};
  db::insert(db(), alias);
  const RenamePlan plan = project_state::plan_rename(db(), project_id, "Andromeda");
  EXPECT_EQ(plan.frames, 2);
  EXPECT_EQ(plan.aliases, 1);
  EXPECT_EQ(plan.notes, (std::vector<std::string>{"folders_keep_old_name", "aliases_follow"}));
}

TEST_F(ProjectState, RenameStoresTheCanonicalNameOrRefuses) {
  const RenamePlan done = project_state::rename_project(db(), project_id, "ngc 224");
  EXPECT_EQ(done.name, "NGC 224");
  EXPECT_EQ(done.notes, (std::vector<std::string>{"normalised"}));
  EXPECT_EQ(stored().name, "NGC 224");
  // A project's own name does not count as taken, so repeating a rename succeeds with a note.
  EXPECT_EQ(project_state::rename_project(db(), project_id, "NGC 224").notes, (std::vector<std::string>{"unchanged"}));

  // A project created after the dialog planned is caught by the plan made at execution.
  const RenamePlan planned = project_state::plan_rename(db(), project_id, "M 110");
  ASSERT_TRUE(planned.possible());
  project({.name = "M 110"});
  try {
    project_state::rename_project(db(), project_id, "M 110");
    FAIL() << "no refusal";
  } catch (const project_state::RenameRefused& e) {
    EXPECT_EQ(e.blockers(), (std::vector<std::string>{"name_taken"}));
    EXPECT_EQ(e.message(), "name_taken");
    EXPECT_EQ(e.kind(), "RenameRefused");
  }
  EXPECT_EQ(stored().name, "NGC 224");
  // The message joins the blockers with a comma and a blank, and falls back to "refused" when
  // there are none.
  EXPECT_EQ(test::error_text([&] { project_state::rename_project(db(), 9999, ""); }), "unknown_project, empty");
  EXPECT_EQ(project_state::RenameRefused({}).message(), "refused");
}

}  // namespace
