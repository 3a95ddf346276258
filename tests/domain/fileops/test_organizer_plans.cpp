// Organise plans over a real catalogue and real files: targets by the rules, companions, frames
// already in place, collisions, skip reasons, sources without a mount, and that planning writes
// no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "db/crud.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_hash.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::organizer;

namespace {

class OrganisePlans : public test::IngestTest {
 protected:
  fs::path root() const { return tree() / "organised"; }
  int64_t frame_id(const std::string& rel) { return std::stoll(frame_value(rel, "id")); }
  // Assigns every scanned frame without a project to a new project of that name.
  void assign_project(const std::string& name, const std::string& where = "project_id IS NULL") {
    db::Project project;
    project.name = name;
    db::insert(db(), project);
    db().exec("UPDATE frame SET project_id = ? WHERE " + where, {project.id});
    db().commit();
  }
  // Size, modification time and SHA-256 of every file below the tree.
  std::map<std::string, std::string> files_below() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(tree())) {
      if (!entry.is_regular_file()) continue;
      out[entry.path().string()] = std::to_string(entry.file_size()) + " " +
                                   std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
                                   platform::file_hash(entry.path());
    }
    return out;
  }
  static std::vector<std::string> reasons(const OrganisePlan& plan) {
    std::vector<std::string> out;
    for (const SkippedFrame& skipped : plan.skipped) out.push_back(skipped.reason.text());
    return out;
  }
  static std::string code_of(const SkippedFrame& skipped) {
    return skipped.reason.issue() ? skipped.reason.issue()->code() : "";
  }
};

test::Shot light(std::string filter = "Ha") {
  test::Shot shot;
  shot.object = "M31";
  shot.filter = std::move(filter);
  return shot;
}

}  // namespace

TEST_F(OrganisePlans, FramesGoWhereTheRulesSayWithTheirCompanions) {
  capture("in/a.fits", light());
  bytes("in/a_thn.jpg", "thumbnail");
  bytes("in/a.xml", "<sidecar/>");
  bytes("in/b.txt", "not a companion");
  scan();
  assign_project("M 31");
  const auto before = files_below();
  const auto catalogue = dump();

  const OrganisePlan plan = build_plan(db(), root());
  EXPECT_EQ(files_below(), before);
  EXPECT_EQ(dump(), catalogue);
  ASSERT_EQ(plan.moves.size(), 1u) << join(reasons(plan), "; ");
  const PlannedMove& move = plan.moves[0];
  EXPECT_EQ(move.frame_id, frame_id("in/a.fits"));
  EXPECT_EQ(move.source, tree() / "in/a.fits");
  EXPECT_EQ(move.target, root() / "Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a.fits");
  EXPECT_EQ(move.companions, (std::vector<fs::path>{tree() / "in/a.xml", tree() / "in/a_thn.jpg"}));
  EXPECT_EQ(move.source_route, destination_area::route_of(tree() / "in"));
  EXPECT_EQ(plan.required_bytes, 0);
  EXPECT_TRUE(plan.free_bytes);
  EXPECT_EQ(plan.enough_space(), true);
  EXPECT_TRUE(plan.can_execute());
  EXPECT_EQ(plan.total_bytes(), static_cast<int64_t>(fs::file_size(tree() / "in/a.fits")));
  const auto groups = plan.by_target_directory();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].first, move.target.parent_path());

  // Without companions the frame goes alone.
  const OrganisePlan alone = build_plan(db(), root(), DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE, false);
  ASSERT_EQ(alone.moves.size(), 1u);
  EXPECT_TRUE(alone.moves[0].companions.empty());

  // Something at a companion's target skips the frame and plans none of the three.
  bytes("organised/Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a_thn.jpg", "someone else's");
  const OrganisePlan blocked = build_plan(db(), root());
  EXPECT_TRUE(blocked.moves.empty());
  ASSERT_EQ(blocked.skipped.size(), 1u);
  EXPECT_EQ(code_of(blocked.skipped[0]), "companion_exists");
  EXPECT_FALSE(blocked.can_execute());
  EXPECT_EQ(build_plan(db(), root(), DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE, false).moves.size(), 1u);
}

TEST_F(OrganisePlans, AFrameAlreadyInPlaceIsNeitherMovedNorSkipped) {
  capture("organised/Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a.fits", light());
  scan();
  assign_project("M 31");
  const OrganisePlan plan = build_plan(db(), root());
  EXPECT_EQ(plan.already_in_place, 1);
  EXPECT_TRUE(plan.moves.empty());
  EXPECT_TRUE(plan.skipped.empty());
}

TEST_F(OrganisePlans, TwoFramesForOnePlaceKeepTheLowerPath) {
  capture("in/N1/a.fits", light());
  capture("in/N2/a.fits", light());
  scan();
  assign_project("M 31");
  const int64_t first = frame_id("in/N1/a.fits");
  const int64_t second = frame_id("in/N2/a.fits");
  const OrganisePlan plan = build_plan(db(), root());
  ASSERT_EQ(plan.moves.size(), 1u);
  EXPECT_EQ(plan.moves[0].frame_id, first);
  ASSERT_EQ(plan.skipped.size(), 1u);
  EXPECT_EQ(plan.skipped[0].frame_id, second);
  EXPECT_EQ(plan.skipped[0].reason.text(), "duplicate of a.fits in N1");
  // The hashes computed for the collision are kept for the caller to commit.
  EXPECT_EQ(frame_value("in/N1/a.fits", "file_hash"), platform::file_hash(tree() / "in/N1/a.fits"));
  EXPECT_EQ(frame_value("in/N2/a.fits", "file_hash"), platform::file_hash(tree() / "in/N2/a.fits"));

  // Other bytes under the same name: the earlier frame's id is named.
  db().exec("UPDATE frame SET file_hash = 'other' WHERE id = ?", {second});
  const OrganisePlan different = build_plan(db(), root());
  ASSERT_EQ(different.skipped.size(), 1u);
  EXPECT_EQ(different.skipped[0].reason.text(), "different file with the same name as frame " + std::to_string(first));
}

TEST_F(OrganisePlans, CompanionsGoWithTheFirstFrameThatClaimsThem) {
  capture("in/a.fits", light());
  capture("in/a_2.fits", light());
  bytes("in/a_2.jpg", "picture");
  scan();
  assign_project("M 31");
  const OrganisePlan plan = build_plan(db(), root(), "{target}/{frame_type}");
  ASSERT_EQ(plan.moves.size(), 2u) << join(reasons(plan), "; ");
  EXPECT_EQ(plan.moves[0].source, tree() / "in/a.fits");
  EXPECT_EQ(plan.moves[0].companions, std::vector<fs::path>{tree() / "in/a_2.jpg"});
  EXPECT_TRUE(plan.moves[1].companions.empty());

  bytes("c/light_0001.fits", "x");
  bytes("c/light_0001.fits.bak", "x");
  bytes("c/light_0001_thn.jpg", "x");
  bytes("c/light_0001-notes.txt", "x");
  bytes("c/light_00010.jpg", "x");
  bytes("c/light_0001.fit", "x");
  fs::create_directory(tree() / "c/light_0001.d");
  EXPECT_EQ(find_companions(tree() / "c/light_0001.fits"),
            (std::vector<fs::path>{tree() / "c/light_0001-notes.txt", tree() / "c/light_0001.fits.bak",
                                   tree() / "c/light_0001_thn.jpg"}));
  EXPECT_TRUE(find_companions(tree() / "missing/light_0001.fits").empty());
}

TEST_F(OrganisePlans, FramesThatCannotBePlacedAreSkippedWithTheirReason) {
  capture("in/a.fits", light());
  capture("in/b.fits", light());
  capture("in/c.fits", light());
  capture("in/d.fits", light());
  scan();
  assign_project("M 31");
  db().exec("UPDATE frame SET project_id = NULL WHERE relative_path LIKE '%d.fits'");
  db().exec("UPDATE frame SET frame_type = NULL WHERE relative_path LIKE '%a.fits'");
  db().exec("UPDATE frame SET processing_origin = 'pixinsight' WHERE relative_path LIKE '%b.fits'");
  db().exec("UPDATE frame SET session_id = NULL WHERE relative_path LIKE '%c.fits'");
  const OrganisePlan plan = build_plan(db(), root());
  EXPECT_TRUE(plan.moves.empty());
  EXPECT_EQ(reasons(plan), (std::vector<std::string>{"frame type unknown", "a processed result, not a raw frame (light)",
                                                     "no observing night", "no target assigned"}));
}

TEST_F(OrganisePlans, StoredPathsOutsideTheVolumeAndVolumesWithoutMount) {
  capture("in/a.fits", light());
  bytes("in/a_thn.jpg", "thumbnail");
  scan();
  assign_project("M 31");
  const int64_t id = frame_id("in/a.fits");
  const std::string relative = frame_value("in/a.fits", "relative_path");

  db().exec("UPDATE frame SET relative_path = '../../etc/a.fits' WHERE id = ?", {id});
  const OrganisePlan outside = build_plan(db(), root());
  EXPECT_TRUE(outside.moves.empty());
  ASSERT_EQ(outside.skipped.size(), 1u);
  EXPECT_NE(outside.skipped[0].reason.text().find("../../etc/a.fits"), std::string::npos);

  db().exec("UPDATE frame SET relative_path = ? WHERE id = ?", {relative, id});
  db().exec("UPDATE storage_location SET last_known_mount = NULL");
  const OrganisePlan unmounted = build_plan(db(), root());
  ASSERT_EQ(unmounted.moves.size(), 1u);
  const PlannedMove& move = unmounted.moves[0];
  EXPECT_EQ(move.source, fs::path(relative));
  EXPECT_TRUE(move.source.is_relative());
  EXPECT_TRUE(move.companions.empty());
  EXPECT_EQ(move.source_route, std::nullopt);
  EXPECT_EQ(unmounted.required_bytes, 0);
  EXPECT_EQ(unmounted.total_bytes(), 0);
}

TEST_F(OrganisePlans, UnusableRulesAndRootsFailTheWholePlan) {
  capture("in/a.fits", light());
  scan();
  assign_project("M 31");
  try {
    build_plan(db(), root(), "Projects//{target}");
    ADD_FAILURE() << "an unusable rule must fail the plan";
  } catch (const PlanError& e) {
    ASSERT_NE(e.issue(), nullptr);
    EXPECT_EQ(e.issue()->code(), "template_empty");
  }
  try {
    build_plan(db(), root(), "Projects/{foo}");
    ADD_FAILURE() << "an unknown placeholder must fail the plan";
  } catch (const PlanError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown placeholder in template: 'foo'");
  }
  bytes("a-file", "x");
  EXPECT_THROW(build_plan(db(), tree() / "a-file"), PlanError);
  // Only the frames asked for are planned.
  EXPECT_TRUE(build_plan(db(), root(), DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE, true, std::set<int64_t>{})
                  .moves.empty());
}

// The planner reads each source folder once; looking every file up by its full path gives the
// same plan, also where the two could part.
TEST_F(OrganisePlans, FolderReadsAgreeWithLookUpsOfEachFile) {
  capture("in/a.fits", light());
  bytes("in/a_thn.jpg", "thumbnail");
  bytes("in/other.txt", "not a companion");
  capture("in/b.fits", light());
  capture("in/c.fits", light());
  bytes("in/c_thn.jpg", "thumbnail");
  capture("in/f.fits", light());
  bytes("in/f_thn.jpg", "thumbnail");
  capture("real/d.fits", light());
  bytes("real/d.xml", "<sidecar/>");
  capture("gone/e.fits", light());
  // Frames whose folders differ by one fact each.
  capture("in/g.fits", light("OIII"));
  capture("in/h.fits", test::Shot{.type = "Dark Frame", .exposure = 120});
  capture("in/i.fits", test::Shot{.type = "Dark Frame", .exposure = 60});
  scan();
  assign_project("M 31");
  // Companions that are links: to a file (counts) and to nothing (does not).
  fs::create_symlink(tree() / "in/other.txt", tree() / "in/a_link.txt");
  fs::create_symlink(tree() / "in/nowhere", tree() / "in/a_dead.jpg");
  // A catalogued folder that is now a link, one that is gone, and a file gone from its folder.
  fs::rename(tree() / "real", tree() / "elsewhere");
  fs::create_directory_symlink(tree() / "elsewhere", tree() / "real");
  fs::remove_all(tree() / "gone");
  fs::remove(tree() / "in/f.fits");

  const auto skips = [](const OrganisePlan& plan) {
    std::vector<std::string> out;
    for (const SkippedFrame& skipped : plan.skipped) {
      out.push_back(std::to_string(skipped.frame_id) + " " + skipped.source.string() + " " + code_of(skipped) + " " +
                    skipped.reason.text());
    }
    return out;
  };
  const auto agreed = [&](const std::string& stage) {
    OrganisePlan by_folder = build_plan(db(), root());
    const OrganisePlan per_file = _build_plan_per_file(db(), root());
    EXPECT_EQ(by_folder.moves, per_file.moves) << stage;
    EXPECT_EQ(skips(by_folder), skips(per_file)) << stage;
    EXPECT_EQ(by_folder.already_in_place, per_file.already_in_place) << stage;
    EXPECT_EQ(by_folder.required_bytes, per_file.required_bytes) << stage;
    return by_folder;
  };

  const OrganisePlan open = agreed("nothing at the targets");
  std::map<std::string, std::vector<fs::path>> companions;
  for (const PlannedMove& move : open.moves) companions[move.source.filename().string()] = move.companions;
  EXPECT_EQ(companions, (std::map<std::string, std::vector<fs::path>>{
                            {"a.fits", {tree() / "in/a_link.txt", tree() / "in/a_thn.jpg"}},
                            {"b.fits", {}},
                            {"c.fits", {tree() / "in/c_thn.jpg"}},
                            {"d.fits", {tree() / "real/d.xml"}},
                            {"e.fits", {}},
                            {"f.fits", {tree() / "in/f_thn.jpg"}},
                            {"g.fits", {}},
                            {"h.fits", {}},
                            {"i.fits", {}}}));
  std::set<fs::path> folders;
  for (const PlannedMove& move : open.moves) folders.insert(move.target.parent_path());
  EXPECT_EQ(folders.size(), 4u);
  for (const PlannedMove& move : open.moves) {
    if (move.source.filename() == "d.fits") {
      EXPECT_EQ(move.source_route, destination_area::route_of(tree() / "elsewhere"));
    }
  }

  // A file appears at one target and at another frame's companion's target.
  const std::string night = "organised/Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/";
  bytes(night + "b.fits", "someone else's");
  bytes(night + "c_thn.jpg", "someone else's");
  const OrganisePlan taken = agreed("targets taken");
  EXPECT_EQ(taken.moves.size(), 7u);
  std::vector<std::string> codes;
  for (const SkippedFrame& skipped : taken.skipped) codes.push_back(code_of(skipped) + skipped.reason.text());
  EXPECT_EQ(codes, (std::vector<std::string>{std::string(FILE_EXISTS_REASON),
                                             "companion_exists" + taken.skipped[1].reason.text()}));
}

// The planner reads the source folders on a second thread ahead of placing their frames, and
// places each frame some hundreds of rows after reading it. Over more frames than it holds back,
// with folders met again and again (two volumes holding the same paths), frames skipped, already
// in place, duplicated, differing, with companions and with their target taken, and over a part
// of the catalogue, it plans exactly what the plain form plans.
TEST_F(OrganisePlans, ReadingAheadAgreesWithLookUpsOfEachFile) {
  capture("in/a.fits", light());
  capture("in/d.fits", test::Shot{.type = "Dark Frame", .exposure = 120});
  scan();
  assign_project("M 31");
  // A copy of a row with some columns set otherwise.
  const auto clone = [&](const std::string& table, int64_t id, const std::map<std::string, db::Value>& set) {
    std::vector<std::string> names;
    std::vector<std::string> values;
    db::Params params;
    for (const auto& column : db().query("PRAGMA table_info(" + table + ")")) {
      const std::string name = column.text(1);
      if (name == "id") continue;
      names.push_back(name);
      const auto given = set.find(name);
      values.push_back(given == set.end() ? name : "?");
      if (given != set.end()) params.push_back(given->second);
    }
    params.emplace_back(id);
    db().exec("INSERT INTO " + table + " (" + join(names, ", ") + ") SELECT " + join(values, ", ") + " FROM " +
                  table + " WHERE id = ?",
              params);
    return db().last_insert_id();
  };
  const int64_t light_id = frame_id("in/a.fits");
  const int64_t dark_id = frame_id("in/d.fits");
  const std::string stored = frame_value("in/a.fits", "relative_path");
  const std::string base = stored.substr(0, stored.size() - std::string("in/a.fits").size());
  const int64_t volume = std::stoll(frame_value("in/a.fits", "storage_location_id"));
  // A second volume mounted below the tree, holding the same paths.
  const int64_t copy =
      clone("storage_location", volume,
            {{"volume_id", std::string("second-volume")}, {"last_known_mount", (tree() / "copy").string()}});
  const std::string night = "organised/Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/";
  int64_t in_place = 0;
  for (int i = 0; i < 700; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".fits";
    // Already in place: some lights catalogued where the rules put them.
    const std::string rel = (i % 97 == 5 ? night : "n" + std::to_string(i / 23) + "/") + name;
    const bool dark = i % 7 == 3;
    const bool unassigned = i % 11 == 4;
    if (i % 97 == 5 && !dark && !unassigned) ++in_place;
    for (const int64_t location : {volume, copy}) {
      // No hash yet: colliding frames are told apart by their bytes.
      std::map<std::string, db::Value> set{{"relative_path", base + rel}, {"file_name", name},
                                           {"storage_location_id", location}, {"file_hash", db::Value{}}};
      if (unassigned) set.emplace("project_id", db::Value{});
      clone("frame", dark ? dark_id : light_id, set);
      // The copy holds the same bytes (a duplicate), or now and then others.
      bytes((location == copy ? "copy/" + base : "") + rel,
            location == copy && i % 5 == 0 ? "other bytes " + rel : "bytes of " + rel);
    }
    if (i % 31 == 2) bytes("n" + std::to_string(i / 23) + "/f" + std::to_string(1000 + i) + "_thn.jpg", "thumbnail");
  }
  db().commit();

  const auto shown = [](const OrganisePlan& plan) {
    std::vector<std::string> out;
    for (const PlannedMove& move : plan.moves) {
      std::string line = std::to_string(move.frame_id) + " " + move.source.native() + " > " + move.target.native() +
                         " " + move.source_route.value_or("-");
      for (const fs::path& companion : move.companions) line += " + " + companion.native();
      out.push_back(std::move(line));
    }
    for (const SkippedFrame& skipped : plan.skipped) {
      out.push_back(std::to_string(skipped.frame_id) + " " + skipped.source.native() + " " + code_of(skipped) + " " +
                    skipped.reason.text());
    }
    out.push_back("in place " + std::to_string(plan.already_in_place) + ", bytes " +
                  std::to_string(plan.required_bytes));
    return out;
  };
  const auto agreed = [&](const std::string& stage, const std::optional<std::set<int64_t>>& ids = std::nullopt) {
    const OrganisePlan ahead = build_plan(db(), root(), DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE, true, ids);
    EXPECT_EQ(shown(ahead), shown(_build_plan_per_file(db(), root(), DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE,
                                                       true, ids)))
        << stage;
    return ahead;
  };

  const OrganisePlan open = agreed("nothing at the targets");
  EXPECT_GT(open.moves.size(), 600u);
  EXPECT_EQ(open.already_in_place, in_place);
  std::set<std::string> why;
  for (const SkippedFrame& skipped : open.skipped) why.insert(skipped.reason.text().substr(0, 14));
  for (const char* reason : {"different file", "duplicate of f", "no target assi"}) {
    EXPECT_TRUE(why.contains(reason)) << reason;
  }
  EXPECT_GT(std::count_if(open.moves.begin(), open.moves.end(),
                          [](const PlannedMove& move) { return !move.companions.empty(); }),
            10);

  bytes(night + "f1100.fits", "someone else's");
  bytes(night + "f1126_thn.jpg", "someone else's");
  agreed("targets taken");
  std::set<int64_t> some;
  for (const PlannedMove& move : open.moves) {
    if (move.frame_id % 3 == 0) some.insert(move.frame_id);
  }
  agreed("a part of the catalogue", some);
}

// The planner keeps a number for each target folder's names and one name's key per claim; the
// plain form keeps every target's whole key. Both see the same collisions: two frames for one
// place, two companions for one place, and one name in two folders that collides with nothing.
TEST_F(OrganisePlans, ClaimsByFolderNumberAgreeWithWholeKeys) {
  capture("in/N1/a.fits", light());
  capture("in/N2/a.fits", light());
  capture("in/N3/b.fits", light());
  bytes("in/N3/b_thn.jpg", "one");
  capture("in/N5/b.fits", light("OIII"));
  bytes("in/N5/b_thn.jpg", "two");
  capture("in/N6/b.fit", light());
  bytes("in/N6/b_thn.jpg", "three");
  capture("in/N7/a.fits", test::Shot{.type = "Dark Frame", .exposure = 120});
  scan();
  assign_project("M 31");
  const auto outcome = [](const OrganisePlan& plan) {
    std::vector<std::string> out;
    for (const PlannedMove& move : plan.moves) {
      out.push_back(std::to_string(move.frame_id) + " " + move.target.string() + " " +
                    std::to_string(move.companions.size()));
    }
    for (const SkippedFrame& skipped : plan.skipped) {
      out.push_back(std::to_string(skipped.frame_id) + " " + skipped.reason.text());
    }
    return out;
  };
  const OrganisePlan plan = build_plan(db(), root());
  EXPECT_EQ(outcome(plan), outcome(_build_plan_per_file(db(), root())));
  std::set<std::string> planned;
  for (const PlannedMove& move : plan.moves) planned.insert(move.source.path().lexically_relative(tree()).string());
  // N5's b goes to another filter's folder; N6's b.fit shares N3's folder and its thumbnail's name.
  EXPECT_EQ(planned, (std::set<std::string>{"in/N1/a.fits", "in/N3/b.fits", "in/N5/b.fits", "in/N7/a.fits"}));
  EXPECT_EQ(reasons(plan), (std::vector<std::string>{"duplicate of a.fits in N1",
                                                     "its companion file 'b_thn.jpg' would collide with another "
                                                     "planned file"}));
}

// Stored paths that the volume's rule has to tidy ("." and empty segments, a ".." that stays on
// the volume, a trailing separator) name the same sources as their plain forms, in the planner as
// in the plain form that takes every stored path apart; so do mounts ending in a separator.
TEST_F(OrganisePlans, UntidyStoredPathsNameTheSameSources) {
  capture("in/a.fits", light());
  capture("in/sub/b.fits", light());
  capture("in/sub/c.fits", light());
  capture("in/d.fits", light());
  capture("in/e.fits", light());
  scan();
  assign_project("M 31");
  const auto sources = [](const OrganisePlan& plan) {
    std::map<int64_t, std::string> out;
    for (const PlannedMove& move : plan.moves) out[move.frame_id] = move.source.string();
    return out;
  };
  const int64_t b = frame_id("in/sub/b.fits");
  const std::map<int64_t, std::string> plain = sources(build_plan(db(), root()));
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain.at(frame_id("in/a.fits")), (tree() / "in/a.fits").string());

  const auto untidy = [&](const std::string& rel, const std::function<std::string(const std::string&)>& change) {
    const int64_t id = frame_id(rel);
    const std::string stored = frame_value(rel, "relative_path");
    const size_t slash = stored.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    db().exec("UPDATE frame SET relative_path = ? WHERE id = ?",
              {change(stored.substr(0, slash)) + stored.substr(slash), id});
  };
  untidy("in/a.fits", [](const std::string& folder) { return "./" + folder; });
  untidy("in/sub/b.fits", [](const std::string& folder) { return folder + "/."; });
  untidy("in/sub/c.fits", [](const std::string& folder) { return folder + "/"; });
  untidy("in/d.fits", [](const std::string& folder) { return folder + "/sub/.."; });
  db().exec("UPDATE frame SET relative_path = relative_path || '/' WHERE id = ?", {frame_id("in/e.fits")});
  EXPECT_EQ(count("frame", "relative_path LIKE './%' OR relative_path LIKE '%/./%' OR relative_path LIKE '%//%' OR "
                           "relative_path LIKE '%/../%' OR relative_path LIKE '%/'"),
            5);
  const OrganisePlan tidied = build_plan(db(), root());
  EXPECT_EQ(sources(tidied), plain);
  EXPECT_EQ(sources(_build_plan_per_file(db(), root())), plain);

  // The volume is mounted at "/", which already ends in a separator; one more is kept by the rule.
  db().exec("UPDATE storage_location SET last_known_mount = last_known_mount || '/'");
  const std::map<int64_t, std::string> doubled = sources(build_plan(db(), root()));
  EXPECT_EQ(doubled, sources(_build_plan_per_file(db(), root())));
  EXPECT_EQ(doubled.at(b), "/" + plain.at(b));
}

// A move keeps its paths as text alone; asked anything, it answers as the path it stands for,
// and two of them are equal exactly when their paths are.
TEST(PlannedPaths, AnswerAsThePathTheyStandFor) {
  const std::vector<std::string> texts{"/a/b.fits", "/a//b.fits", "/a/b.fits/", "/a/./b.fits", "/a/../b.fits",
                                       "a/b.fits",  "b.fits",     "",           "/",           "//net/b.fits"};
  for (const std::string& text : texts) {
    const fs::path path(text);
    const PathText kept(path);
    EXPECT_EQ(kept.native(), path.native()) << text;
    EXPECT_EQ(PathText::of_native(path.native()).native(), path.native()) << text;
    EXPECT_EQ(PathText(text).native(), path.native()) << text;
    EXPECT_EQ(kept.string(), path.string()) << text;
    EXPECT_EQ(kept.empty(), path.empty()) << text;
    EXPECT_EQ(kept.is_absolute(), path.is_absolute()) << text;
    EXPECT_EQ(kept.is_relative(), path.is_relative()) << text;
    EXPECT_EQ(kept.filename(), path.filename()) << text;
    EXPECT_EQ(kept.parent_path(), path.parent_path()) << text;
    EXPECT_EQ(kept.stem(), path.stem()) << text;
    EXPECT_EQ(kept.extension(), path.extension()) << text;
    EXPECT_EQ(fs::path(kept), path) << text;
    EXPECT_EQ(kept / "c", path / "c") << text;
    std::ostringstream shown_kept;
    std::ostringstream shown_path;
    shown_kept << kept;
    shown_path << path;
    EXPECT_EQ(shown_kept.str(), shown_path.str()) << text;
    for (const std::string& other : texts) {
      EXPECT_EQ(kept == PathText(fs::path(other)), path == fs::path(other)) << text << " | " << other;
      EXPECT_EQ(kept == fs::path(other), path == fs::path(other)) << text << " | " << other;
    }
  }
}

TEST(OrganisePlanSpace, UnreadableFreeSpace) {
  OrganisePlan plan;
  plan.area = destination_area::Area{};
  plan.moves.push_back(PlannedMove{1, "/a/x.fits", "/b/x.fits", {}, std::nullopt});
  EXPECT_EQ(plan.enough_space(), true);
  plan.required_bytes = 10;
  EXPECT_EQ(plan.enough_space(), std::nullopt);
  EXPECT_TRUE(plan.can_execute());
  plan.free_bytes = 5;
  EXPECT_EQ(plan.enough_space(), false);
  EXPECT_FALSE(plan.can_execute());
  plan.free_bytes = 10;
  EXPECT_TRUE(plan.can_execute());
}
