// The duplicate clean-up on real files: plans with every refusal a surplus copy can meet, the
// guarded journaled run, and what the guard does when the archive changed after planning.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/tidying/duplicate_issues.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/tidy_run_fixture.hpp"
#include "support/private_mounts.hpp"

namespace corvane::test {
namespace {

using duplicates::DuplicateItem;
using duplicates::DuplicatePlan;

class DuplicateRuns : public TidyRunTest {
 protected:
  // Selects all groups present at the moment of the call; keys taken before a change to the
  // catalogue may name groups that no longer exist.
  std::set<std::string> every_key() {
    std::set<std::string> keys;
    for (const auto& group : duplicates::groups(db())) keys.insert(group.key);
    return keys;
  }
  // The reference points into the plan's own items, so it lives only as long as the plan. A frame
  // without an item throws with its id, which tells a wrong test set-up apart from a wrong status.
  const DuplicateItem& item_of(const DuplicatePlan& plan, int64_t frame_id) {
    const auto found = std::find_if(plan.items.begin(), plan.items.end(),
                                    [frame_id](const DuplicateItem& item) { return item.frame_id == frame_id; });
    if (found == plan.items.end()) throw std::runtime_error("no item of frame " + std::to_string(frame_id));
    return *found;
  }
  // Folds the three forms of a reason into one string that a table can hold: none gives "", a
  // structured issue gives its code, and any other gives its plain text.
  static std::string code_of(const DuplicateItem& item) {
    if (!item.reason) return "";
    return item.reason->issue() ? item.reason->issue()->code() : item.reason->text();
  }
};

TEST_F(DuplicateRuns, ThreeCopiesOnOneVolumeKeepTheFirstByPathAndMoveTheOthersUndoably) {
  // Three copies of one content and two of another make two groups with 2 + 1 = 3 surplus items.
  // "Archive" comes first by path in one group and "a/y.fits" in the other, so those two stay.
  const int64_t lights = frame_file("Lights/x.fits", "same bytes");
  const int64_t copy = frame_file("copy/x.fits", "same bytes");
  const int64_t kept = frame_file("Archive/x.fits", "same bytes");
  const int64_t other = frame_file("b/y.fits", "other bytes, longer");
  frame_file("a/y.fits", "other bytes, longer");
  // Every row starts out marked missing, so the null state checked after the run can only come
  // from the move itself.
  db().exec("UPDATE frame SET availability_state = 'missing', availability_evidence_at = '2024-01-01T00:00:00Z'");
  db().commit();
  // Files and row paths are both recorded before anything moves, since the undo at the end is
  // measured against them.
  const std::map<std::string, std::string> tree_before = files_below(tree());
  std::map<int64_t, std::optional<fs::path>> places_before;
  for (const int64_t id : {lights, copy, kept, other}) places_before[id] = path_of("frame", id);

  const auto groups = duplicates::groups(db());
  ASSERT_EQ(groups.size(), 2u);
  const fs::path destination = tree() / "Surplus";
  const DuplicatePlan plan = duplicates::build_plan(db(), every_key(), destination);
  ASSERT_EQ(plan.retained.size(), 2u);
  ASSERT_EQ(plan.items.size(), 3u);
  // Looked up by frame id, so the check does not depend on which group the plan lists first.
  const duplicates::RetainedCopy& retained = *std::find_if(
      plan.retained.begin(), plan.retained.end(), [kept](const auto& r) { return r.frame_id == kept; });
  EXPECT_EQ(retained.source, tree() / "Archive/x.fits");
  // Items in catalogue order: within the group byte order puts capitals first.
  std::vector<int64_t> order;
  // 'L' (0x4C) sorts before 'c' (0x63), so Lights/x.fits is followed directly by copy/x.fits; an
  // order that ignored case would put copy first.
  for (const DuplicateItem& item : plan.items) order.push_back(item.frame_id);
  const auto lights_at = std::find(order.begin(), order.end(), lights) - order.begin();
  EXPECT_EQ(order[static_cast<size_t>(lights_at) + 1], copy);
  for (const DuplicateItem& item : plan.items) {
    EXPECT_EQ(item.status, "ready") << item.source << " " << (item.reason ? item.reason->text() : "");
    EXPECT_TRUE(item.source_route);
  }
  // Each group has its own folder, then the surplus copy's volume-relative path.
  const DuplicateItem& moved = item_of(plan, lights);
  EXPECT_EQ(moved.relative_target.filename(), "x.fits");
  EXPECT_EQ(moved.target, plan.root / moved.relative_target);
  // The first folder of the relative target belongs to the group, which keeps equal relative paths
  // from different groups apart.
  EXPECT_NE(item_of(plan, other).relative_target.begin()->string(), moved.relative_target.begin()->string());
  // Within one file system nothing needs room, and nothing leaves the archive volume.
  EXPECT_EQ(plan.required_bytes(), 0);
  EXPECT_EQ(plan.enough_space(), true);
  EXPECT_FALSE(plan.frees_archive);
  // An empty set states that no item has to be copied; an absent one would mean that this is not
  // known, and every ready item would count towards the room needed.
  EXPECT_TRUE(plan.copied && plan.copied->empty());
  ASSERT_TRUE(plan.can_execute());

  // Progress is reported before each move: the source must still exist when the callback hears of
  // it. The index counts from 1 up to the total.
  std::vector<std::pair<int64_t, int64_t>> heard;
  const manifest::Manifest run = duplicates::execute(
      db(), plan, [&heard](int64_t index, int64_t total, const DuplicateItem& item) {
        heard.emplace_back(index, total);
        EXPECT_TRUE(fs::exists(item.source));
      });
  EXPECT_EQ(heard, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}, {2, 3}, {3, 3}}));

  // The header names the groups and the copies that stay before the plan's own fields.
  const Json& header = run.run();
  EXPECT_EQ(header["run_kind"], "duplicates");
  std::vector<std::string> fields;
  for (auto it = header.begin(); it != header.end(); ++it) fields.push_back(it.key());
  // Gives a field's position in the header. This relies on Json keeping fields in the order they
  // were added; sorted by name, "plan" would come before "retained" and the check would fail.
  const auto at = [&fields](const std::string& key) { return std::find(fields.begin(), fields.end(), key) - fields.begin(); };
  EXPECT_LT(at("groups"), at("retained"));
  EXPECT_LT(at("retained"), at("plan"));
  EXPECT_LT(at("plan"), at("items"));
  EXPECT_EQ(header["groups"].size(), 2u);
  EXPECT_EQ(header["retained"][0].size(), 3u);
  EXPECT_EQ(header["retained"][0].begin().key(), "frame_id");
  // Without this flag the loop would pass silently if no entry named the kept frame.
  bool names_kept = false;
  for (const Json& entry : header["retained"]) {
    if (entry["frame_id"] == kept) {
      names_kept = true;
      EXPECT_EQ(entry["source"], (tree() / "Archive/x.fits").string());
      EXPECT_EQ(entry["sha256"], sha256_hex("same bytes"));
    }
  }
  EXPECT_TRUE(names_kept);

  const auto moves = run.moves();
  ASSERT_EQ(moves.size(), 3u);
  for (const manifest::MoveRecord& move : moves) EXPECT_EQ(move.operation, "duplicates");
  EXPECT_TRUE(run.failures().empty());
  // Each move has to show in three places: the source is gone, the target holds the same bytes,
  // and the row names the target with its missing mark cleared.
  for (const DuplicateItem& item : plan.items) {
    EXPECT_FALSE(fs::exists(item.source));
    EXPECT_EQ(read_file(item.target), item.frame_id == other ? "other bytes, longer" : "same bytes");
    EXPECT_EQ(path_of("frame", item.frame_id), item.target);
    EXPECT_TRUE(db().query_one("SELECT availability_state FROM frame WHERE id = ?", {item.frame_id})->is_null(0));
  }
  EXPECT_EQ(read_file(tree() / "Archive/x.fits"), "same bytes");

  // Still on one volume, the group is listed again; the copy that stays is the first by path.
  const auto after = duplicates::groups(db());
  ASSERT_EQ(after.size(), 2u);
  for (const auto& group : after) {
    // Only the group of three is looked at here; its kept file must be an x.fits, which sorts
    // before "y".
    if (group.file_hash != sha256_hex("same bytes")) continue;
    EXPECT_EQ(group.copies, 3);
    EXPECT_LT(fs::path(group.kept).filename(), "y");
    std::vector<std::string> paths;
    // The expected path is worked out from the rows as they are now, because two of the three
    // copies have moved below Surplus.
    for (const int64_t id : {lights, copy, kept}) {
      paths.push_back(db().query_one("SELECT relative_path FROM frame WHERE id = ?", {id})->text(0));
    }
    EXPECT_EQ(group.kept, *std::min_element(paths.begin(), paths.end()));
  }

  // The undo returns every file and row; the tree is as it was, byte for byte.
  const run_summary::UndoResult undone = duplicates::undo(db(), run);
  EXPECT_EQ(undone.restored, 3);
  EXPECT_EQ(undone.failed, 0);
  for (const auto& [id, place] : places_before) EXPECT_EQ(path_of("frame", id), place) << id;
  std::map<std::string, std::string> tree_after = files_below(tree());
  // The comparison covers the tree outside the destination; anything the run left below Surplus is
  // dropped first.
  std::erase_if(tree_after, [](const auto& entry) { return entry.first.starts_with("Surplus"); });
  EXPECT_EQ(tree_after, tree_before);
  // Equality of the whole list also covers keys, kept paths, counts and bytes, so the undone rows
  // must group exactly as they did before planning.
  EXPECT_EQ(duplicates::groups(db()), groups);
}

TEST_F(DuplicateRuns, EverySurplusCopyThatCannotLeaveCarriesItsReason) {
  // Each group is one case: the copy that stays first by path, the surplus copy second.
  frame_file("edited/a.fits", "kept bytes");
  // The id kept is that of the surplus copy even where the copy that stays is the one damaged,
  // because only surplus copies have an item in the plan. The file is rewritten after cataloguing,
  // so the stored hash no longer fits it.
  const int64_t kept_edited = frame_file("edited/b.fits", "kept bytes");
  write_file(tree() / "edited/a.fits", "edited since the scan");

  frame_file("surplus/a.fits", "surplus bytes");
  const int64_t surplus_edited = frame_file("surplus/b.fits", "surplus bytes");
  write_file(tree() / "surplus/b.fits", "edited since the scan!");

  frame_file("gone/a.fits", "gone bytes");
  const int64_t surplus_gone = frame_file("gone/b.fits", "gone bytes");
  fs::remove(tree() / "gone/b.fits");

  frame_file("lost/a.fits", "lost bytes");
  const int64_t kept_gone = frame_file("lost/b.fits", "lost bytes");
  fs::remove(tree() / "lost/a.fits");

  // One file named twice through a linked folder.
  frame_file("linked/real/x.fits", "linked bytes");
  // "linked/real" sorts before "linked/via", so the path through the link is the surplus one. Both
  // lead to the same directory entry, and moving it would take the kept copy away too.
  fs::create_directory_symlink(tree() / "linked/real", tree() / "linked/via");
  const db::StorageLocation volume = location_of(tree());
  db::Frame through_link;
  through_link.storage_location_id = volume.id;
  through_link.relative_path = organizer::relative_to_volume(tree() / "linked/via/x.fits", volume);
  through_link.file_hash = sha256_hex("linked bytes");
  through_link.file_size_bytes = 12;
  db::insert(db(), through_link);

  // Two hard-linked names of one file: the surplus name may go, the file keeps its other name.
  frame_file("linkedhard/a.fits", "hard bytes");
  // Unlike the linked folder, a hard link is a second directory entry: taking b.fits away leaves
  // the content reachable as a.fits, so this item is ready.
  fs::create_hard_link(tree() / "linkedhard/a.fits", tree() / "linkedhard/b.fits");
  db::Frame hard;
  hard.storage_location_id = volume.id;
  hard.relative_path = organizer::relative_to_volume(tree() / "linkedhard/b.fits", volume);
  hard.file_hash = sha256_hex("hard bytes");
  db::insert(db(), hard);

  // A stored path whose ".." segments leave the volume is never opened.
  frame_file("outside/a.fits", "outside bytes");
  db::Frame outside;
  outside.storage_location_id = volume.id;
  // Starting with "zz" places this row after outside/a.fits, which makes it the surplus copy, and
  // the equal hash puts it in the same group. It is reported as missing, just like a file that is
  // gone.
  outside.relative_path = "zz/../../../../../../../../../../../../../../etc/outside.fits";
  outside.file_hash = sha256_hex("outside bytes");
  db::insert(db(), outside);

  // A file already sits where the surplus copy would go.
  frame_file("taken/a.fits", "taken bytes");
  const int64_t taken = frame_file("taken/b.fits", "taken bytes");
  db().commit();

  const fs::path destination = tree() / "Surplus";
  std::set<std::string> keys;
  for (const auto& group : duplicates::groups(db())) keys.insert(group.key);
  // A first plan is built only to learn where the copy would go, and the second plan then finds
  // the file there. This works because the same catalogue, keys and destination give the same
  // target. The temporary plan lives until the end of the statement, long enough for the reference
  // from item_of.
  write_file(item_of(duplicates::build_plan(db(), keys, destination), taken).target, "squatter");
  const DuplicatePlan plan = duplicates::build_plan(db(), keys, destination);

  // A ready item has an empty reason, and an empty path means that the reason is plain text with
  // no issue behind it.
  struct Case {
    const char* what;
    int64_t frame_id;
    const char* status;
    std::string reason;  // the issue code, or the plain text
    fs::path path;       // the path the issue names
  };
  const std::vector<Case> cases = {
      {"the copy that stays was edited", kept_edited, "copy_unconfirmed", "duplicate_retained_changed",
       tree() / "edited/a.fits"},
      {"the surplus copy was edited", surplus_edited, "copy_unconfirmed", "duplicate_surplus_changed",
       tree() / "surplus/b.fits"},
      {"the surplus copy is gone", surplus_gone, "source_missing", "the file is not currently there", {}},
      {"the copy that stays is gone", kept_gone, "copy_unconfirmed", "duplicate_retained_missing",
       tree() / "lost/a.fits"},
      {"one file through a linked folder", through_link.id, "copy_unconfirmed", "duplicate_last_name",
       tree() / "linked/real/x.fits"},
      {"a hard-linked second name", hard.id, "ready", "", {}},
      {"a path leaving its volume", outside.id, "source_missing", "the file is not currently there", {}},
      {"a file at the target", taken, "target_conflict", "a file already sits at the target", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DuplicateItem& item = item_of(plan, c.frame_id);
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(code_of(item), c.reason);
    // Plain-text reasons carry no issue, so a path is only looked for where the case names one.
    if (!c.path.empty()) {
      ASSERT_TRUE(item.reason && item.reason->issue());
      EXPECT_EQ(item.reason->issue()->value("path")->str(), c.path.string());
    }
  }
  // The hard-linked copy is ready, yet the plan as a whole may not run: a single blocked item is
  // enough.
  EXPECT_FALSE(plan.can_execute());
  try {
    // execute() checks the plan again itself and throws before a manifest is written, so the list
    // of manifests stays empty and the files stay where they were.
    duplicates::execute(db(), plan);
    FAIL() << "a blocked plan ran";
  } catch (const duplicates::DuplicatesError& e) {
    EXPECT_STREQ(e.what(), "the duplicate plan is not safe to execute");
  }
  EXPECT_TRUE(manifest::list_manifests(manifest::DUPLICATES).empty());
  EXPECT_EQ(read_file(tree() / "edited/b.fits"), "kept bytes");
}

TEST_F(DuplicateRuns, PlansThatCannotRunSayWhy) {
  // A surplus copy on a volume that is not mounted.
  db::StorageLocation away{.label = "Away", .volume_id = "fsuuid-away", .last_known_mount = std::nullopt};
  db::insert(db(), away);
  for (const char* path : {"a/x.fits", "b/x.fits"}) {
    db::Frame frame;
    frame.storage_location_id = away.id;
    frame.relative_path = path;
    frame.file_hash = std::string(64, 'e');
    frame.file_size_bytes = 10;
    db::insert(db(), frame);
  }
  db().commit();
  // The key is built directly from volume id and hash, the same two values that identify a listed
  // group.
  const std::set<std::string> away_key{duplicates::group_key(away.id, std::string(64, 'e'))};
  const DuplicatePlan unmounted = duplicates::build_plan(db(), away_key, tree() / "Surplus");
  ASSERT_EQ(unmounted.items.size(), 1u);
  EXPECT_EQ(unmounted.items[0].status, "source_missing");
  EXPECT_EQ(code_of(unmounted.items[0]), "the volume is not currently mounted");
  // The copy that stays is still listed although its volume is away; the block shows on the
  // surplus item.
  EXPECT_EQ(unmounted.retained.size(), 1u);
  EXPECT_FALSE(unmounted.can_execute());

  // A destination that is a file.
  write_file(tree() / "a file", "not a folder");
  const DuplicatePlan onto_file = duplicates::build_plan(db(), away_key, tree() / "a file");
  // An unusable destination comes back as an issue on the plan, whereas a selection without a
  // group throws.
  ASSERT_TRUE(onto_file.destination_issue);
  EXPECT_EQ(onto_file.destination_issue->code(), "root_not_a_folder");
  EXPECT_FALSE(onto_file.can_execute());

  // Keys naming no present group.
  for (const std::set<std::string>& keys : {std::set<std::string>{}, std::set<std::string>{"99|" + std::string(64, 'f')}}) {
    try {
      duplicates::build_plan(db(), keys, tree() / "Surplus");
      FAIL() << "planned without a group";
    } catch (const duplicates::DuplicatesError& e) {
      EXPECT_STREQ(e.what(), "no duplicate group selected");
    }
  }
}

// The plan is put together by hand, with sizes 100 and 50, so that room and readiness are tested
// apart from any scan of files.
TEST_F(DuplicateRuns, RoomAndReadinessFollowTheReadyItems) {
  DuplicatePlan plan;
  plan.root = tree();
  plan.area = destination_area::approve(tree());
  plan.groups.push_back({.key = "1|h"});
  plan.retained.push_back({.key = "1|h"});
  plan.items.push_back({.frame_id = 1, .key = "1|h", .size_bytes = 100, .status = "ready"});
  plan.items.push_back({.frame_id = 2, .key = "1|h", .size_bytes = 50, .status = "ready"});
  struct Case {
    const char* what;
    // Ids of the items that must be copied to another file system. Empty means renames only;
    // absent means not known.
    std::optional<std::set<int64_t>> copied;
    std::optional<uint64_t> free;
    int64_t required;
    std::optional<bool> enough;
    bool can;
  };
  // Only copied items need room: {2} needs 50, and an unknown set counts 100 + 50 = 150. Exactly
  // 150 free is enough and 149 is not. With nothing to copy the answer is yes even if free space
  // cannot be read; with 50 to copy it stays open, and an open answer does not block the run.
  const std::vector<Case> cases = {
      {"renames only, free space unreadable", std::set<int64_t>{}, std::nullopt, 0, true, true},
      {"one copy, free space unreadable", std::set<int64_t>{2}, std::nullopt, 50, std::nullopt, true},
      {"copies unknown count every ready item", std::nullopt, 200, 150, true, true},
      {"too little room", std::set<int64_t>{1, 2}, 149, 150, false, false},
      {"just enough room", std::set<int64_t>{1, 2}, 150, 150, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan.copied = c.copied;
    plan.free_bytes = c.free;
    EXPECT_EQ(plan.required_bytes(), c.required);
    EXPECT_EQ(plan.enough_space(), c.enough);
    EXPECT_EQ(plan.can_execute(), c.can);
  }
  // Back to a plan that needs no room and can run. Each variant below starts from a fresh copy of
  // it with one change, so that change alone must explain the refusal.
  plan.copied = std::set<int64_t>{};
  plan.free_bytes.reset();
  ASSERT_TRUE(plan.can_execute());
  DuplicatePlan changed = plan;
  changed.retained.clear();
  EXPECT_FALSE(changed.can_execute()) << "a group without its copy that stays";
  changed = plan;
  changed.root_issue = std::string(file_output::INSIDE_SCANNED);
  EXPECT_FALSE(changed.can_execute()) << "a destination inside a scanned folder";
  changed = plan;
  changed.items[1].status = "copy_unconfirmed";
  EXPECT_FALSE(changed.can_execute()) << "a blocked item";
}

// Eight groups are planned while all is well, then seven are disturbed before the run. The guard
// has to notice each change when its item's turn comes, refuse that copy alone and carry on with
// the next.
TEST_F(DuplicateRuns, TheGuardRefusesASurplusCopyWhenEitherCopyChangedAfterPlanning) {
  // Group per case: the copy that stays "k/…", its surplus copy "s/…".
  struct Case {
    const char* name;
    const char* code;  // nothing: the copy moves
  };
  const std::vector<Case> cases = {
      {"untouched", nullptr},
      {"kept-moved", "duplicate_catalogue_changed"},
      {"kept-edited", "duplicate_retained_changed"},
      {"kept-removed", "duplicate_retained_missing"},
      {"surplus-edited", "duplicate_surplus_changed"},
      {"surplus-row-moved", "duplicate_catalogue_changed"},
      {"kept-row-gone", "duplicate_catalogue_changed"},
      {"surplus-row-gone", "duplicate_catalogue_changed"},
  };
  std::map<std::string, std::pair<int64_t, int64_t>> ids;
  for (const Case& c : cases) {
    // The case name is part of the content, so every case forms a group of its own. "k/" sorts
    // before "s/", which makes the first id the copy that stays and the second its surplus copy.
    const std::string content = std::string("bytes of ") + c.name;
    ids[c.name] = {frame_file(std::string("k/") + c.name + ".fits", content),
                   frame_file(std::string("s/") + c.name + ".fits", content)};
  }
  db().commit();
  const DuplicatePlan plan = duplicates::build_plan(db(), [this] {
    std::set<std::string> keys;
    for (const auto& group : duplicates::groups(db())) keys.insert(group.key);
    return keys;
  }(), tree() / "Surplus");
  ASSERT_TRUE(plan.can_execute());

  // What other runs and programs did meanwhile.
  const db::StorageLocation volume = location_of(tree());
  fs::create_directories(tree() / "elsewhere");
  // File and row move together here, so the catalogue is consistent in itself; the copy is refused
  // because it is no longer where the plan recorded it.
  fs::rename(tree() / "k/kept-moved.fits", tree() / "elsewhere/kept-moved.fits");
  db().exec("UPDATE frame SET relative_path = ? WHERE id = ?",
            {organizer::relative_to_volume(tree() / "elsewhere/kept-moved.fits", volume), ids["kept-moved"].first});
  // The next three changes touch files only and leave their rows as planned, so they can be found
  // only by looking at the disk.
  write_file(tree() / "k/kept-edited.fits", "edited after planning");
  fs::remove(tree() / "k/kept-removed.fits");
  write_file(tree() / "s/surplus-edited.fits", "edited after planning");
  // From here on only rows change. The files are still in their planned places, so a guard that
  // looked at the disk alone would let these copies go.
  db().exec("UPDATE frame SET relative_path = 'somewhere/else.fits' WHERE id = ?", {ids["surplus-row-moved"].second});
  db().exec("DELETE FROM frame WHERE id = ?", {ids["kept-row-gone"].first});
  db().exec("DELETE FROM frame WHERE id = ?", {ids["surplus-row-gone"].second});
  db().commit();

  const manifest::Manifest run = duplicates::execute(db(), plan);
  std::map<int64_t, manifest::FailureRecord> failed;
  // Indexed by frame id so that each case finds its own record; every failure of this run has to
  // carry one.
  for (const manifest::FailureRecord& failure : run.failures()) failed[*failure.frame_id] = failure;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kept, surplus] = ids[c.name];
    const fs::path surplus_source = tree() / "s" / (std::string(c.name) + ".fits");
    // The control case: its copy must have moved although others in the same run were refused.
    if (!c.code) {
      EXPECT_FALSE(failed.contains(surplus));
      EXPECT_FALSE(fs::exists(surplus_source));
      continue;
    }
    ASSERT_TRUE(failed.contains(surplus));
    const manifest::FailureRecord& failure = failed[surplus];
    EXPECT_EQ(failure.state, "not-moved");
    // A refusal is stored as the error's name, a colon and a JSON object that starts with code and
    // path. recorded_issue() reads this text back, so its form matters beyond display.
    ASSERT_TRUE(failure.error.starts_with("CopyUnconfirmedError: {\"code\": \"" + std::string(c.code) + "\", \"path\": "))
        << failure.error;
    const auto issue = duplicate_issues::recorded_issue(failure.error);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->code(), c.code);
    // The retained codes, and a changed row of the copy that stays, name its planned place.
    const bool names_kept = std::string(c.name).starts_with("kept");
    const fs::path named = names_kept ? tree() / "k" / (std::string(c.name) + ".fits") : surplus_source;
    EXPECT_EQ(issue->value("path")->str(), named.string());
    EXPECT_TRUE(fs::exists(surplus_source));
  }
  // One move out of eight items, so all seven disturbed copies stayed behind.
  EXPECT_EQ(run.moves().size(), 1u);
}

TEST_F(DuplicateRuns, ACatalogueErrorInsideTheGuardStopsTheRun) {
  for (const char* name : {"a", "b", "c"}) {
    frame_file(std::string("k/") + name + ".fits", std::string("bytes ") + name);
    frame_file(std::string("s/") + name + ".fits", std::string("bytes ") + name);
  }
  db().commit();
  std::set<std::string> keys;
  for (const auto& group : duplicates::groups(db())) keys.insert(group.key);
  const DuplicatePlan plan = duplicates::build_plan(db(), keys, tree() / "Surplus");
  ASSERT_TRUE(plan.can_execute());
  // The guard's fresh read of the catalogue fails from the first surplus copy on.
  db().exec("ALTER TABLE storage_location RENAME TO storage_location_away");
  db().commit();
  const manifest::Manifest run = duplicates::execute(db(), plan);
  // The table gets its name back before the checks, so a failing ASSERT cannot leave the schema
  // changed.
  db().exec("ALTER TABLE storage_location_away RENAME TO storage_location");
  db().commit();
  EXPECT_TRUE(run.moves().empty());
  const auto failures = run.failures();
  ASSERT_EQ(failures.size(), 3u);
  // The item that met the error is "not-moved" and the two after it are "not-attempted", which
  // lets a reader see where the run broke off.
  EXPECT_EQ(failures[0].state, "not-moved");
  EXPECT_EQ(failures[1].state, "not-attempted");
  EXPECT_EQ(failures[2].state, "not-attempted");
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(fs::exists(tree() / "s" / (std::string(name) + ".fits")));
  // A stopped run still gets its closing record, and that record holds a "stopped" entry.
  ASSERT_TRUE(run.ended());
  EXPECT_TRUE(run.ended()->contains("stopped"));
}

TEST_F(DuplicateRuns, OntoAnotherFileSystemTheCopiesNeedRoomAndFreeTheArchive) {
  // Mounting is only done inside a private namespace, so that the mounts do not show up in the
  // rest of the system.
  if (!in_private_namespace()) return;
  const fs::path offsite = root() / "offsite";
  // A tmpfs is a file system of its own, and a rename cannot cross from one to another. The
  // surplus copy must therefore be copied and then removed from the archive.
  mount_tmpfs(offsite, "4m");
  const int64_t kept = frame_file("a/x.fits", "bytes that travel");
  const int64_t surplus = frame_file("b/x.fits", "bytes that travel");
  db().commit();
  const DuplicatePlan plan = duplicates::build_plan(
      db(), {duplicates::group_key(location_of(tree()).id, sha256_hex("bytes that travel"))}, offsite / "Surplus");
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.copied, (std::set<int64_t>{surplus}));
  // "bytes that travel" is 17 bytes long, and only the surplus copy is counted.
  EXPECT_EQ(plan.required_bytes(), 17);
  EXPECT_TRUE(plan.frees_archive);
  ASSERT_TRUE(plan.can_execute());
  const manifest::Manifest run = duplicates::execute(db(), plan);
  ASSERT_EQ(run.moves().size(), 1u);
  EXPECT_EQ(run.moves()[0].file_hash, sha256_hex("bytes that travel"));
  EXPECT_EQ(read_file(plan.items[0].target), "bytes that travel");
  EXPECT_FALSE(fs::exists(tree() / "b/x.fits"));
  // The moved row now belongs to another volume. Groups are formed per volume, so the two copies
  // no longer make one, unlike after a move within the volume.
  EXPECT_NE(db().query_one("SELECT storage_location_id FROM frame WHERE id = ?", {surplus})->integer(0),
            db().query_one("SELECT storage_location_id FROM frame WHERE id = ?", {kept})->integer(0));
  EXPECT_TRUE(duplicates::groups(db()).empty());
  ::umount2(offsite.c_str(), MNT_DETACH);
}

TEST_F(DuplicateRuns, TwoPathsToOneFileWithOneNameAreRefusedByTheGuard) {
  // What a volume that ignores letter case does to two catalogue paths differing only in case
  // (one file, one name, two paths that compare unequal here), made with a bind mount: neither
  // path passes a link, so the plan sees two names and only the held file's identity tells.
  if (!in_private_namespace()) return;
  // "Lights/x.fits" sorts before "Lights2/x.fits" because '/' (0x2F) comes before '2' (0x32), so
  // the first folder holds the copy that stays.
  const fs::path folder = tree() / "Lights";
  const fs::path second = tree() / "Lights2";
  const int64_t kept = frame_file("Lights/x.fits", "one file");
  fs::create_directories(second);
  // A bind mount shows the same directory at a second path, with no symbolic link that resolving
  // the path could reveal.
  ASSERT_EQ(::mount(folder.c_str(), second.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  const db::StorageLocation location = location_of(tree());
  db::Frame other_path;
  other_path.storage_location_id = location.id;
  other_path.relative_path = organizer::relative_to_volume(second / "x.fits", location);
  other_path.file_hash = sha256_hex("one file");
  other_path.file_size_bytes = 8;
  db::insert(db(), other_path);
  db().commit();

  const DuplicatePlan plan = duplicates::build_plan(db(), every_key(), root() / "Surplus");
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].frame_id, other_path.id);
  // The plan lets this item through, while it catches the linked folder in the earlier test; the
  // refusal has to come during the run.
  EXPECT_EQ(plan.items[0].status, "ready");
  ASSERT_TRUE(plan.can_execute());
  const manifest::Manifest run = duplicates::execute(db(), plan);
  EXPECT_TRUE(run.moves().empty());
  ASSERT_EQ(run.failures().size(), 1u);
  EXPECT_EQ(run.failures()[0].state, "not-moved");
  const auto issue = duplicate_issues::recorded_issue(run.failures()[0].error);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code(), "duplicate_last_name");
  // The issue names the path of the copy that stays, since that is the one which would lose its
  // only name.
  EXPECT_EQ(issue->value("path")->str(), (folder / "x.fits").string());
  EXPECT_EQ(read_file(folder / "x.fits"), "one file");
  EXPECT_EQ(path_of("frame", kept), folder / "x.fits");
  ::umount2(second.c_str(), MNT_DETACH);
}

TEST(DuplicateIssues, ARecordedRefusalReadsBackOnlyWhenWhole) {
  const destination::Issue issue = duplicate_issues::issue("duplicate_last_name", "/archive/Stern \xC3\xA9/x.fits");
  const duplicate_issues::CopyUnconfirmedError error(issue);
  const std::string recorded = recorded_text(error);
  EXPECT_EQ(recorded,
            "CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": \"/archive/Stern \\u00e9/x.fits\", "
            "\"message\": \"the copy to keep at /archive/Stern \\u00e9/x.fits has no name distinct from the surplus "
            "file; nothing can be cleared out\"}");
  ASSERT_TRUE(duplicate_issues::recorded_issue(recorded));
  EXPECT_EQ(*duplicate_issues::recorded_issue(recorded), issue);
  // The stored message is not trusted: the text comes from the code.
  EXPECT_EQ(duplicate_issues::recorded_issue(
                "CopyUnconfirmedError: {\"code\": \"duplicate_surplus_changed\", \"path\": \"/a\", \"message\": \"x\"}")
                ->text(),
            "the surplus file at /a no longer matches the saved full hash; scan the files and review the plan again");
  // Every text fails in its own way, among them a code that is not known, a path that is a number
  // or absent, JSON that is cut off, an array in place of an object, and the name of another
  // error. None may yield a half-filled issue.
  for (const char* text : {
           "CopyUnconfirmedError: {\"code\": \"duplicate_unknown\", \"path\": \"/a\", \"message\": \"\"}",
           "CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": 7, \"message\": \"\"}",
           "CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"message\": \"\"}",
           "CopyUnconfirmedError: {\"code\": \"duplicate_last_name\", \"path\": \"/a\"",
           "CopyUnconfirmedError: [\"duplicate_last_name\"]",
           "FileNotFoundError: {\"code\": \"duplicate_last_name\", \"path\": \"/a\", \"message\": \"\"}",
           "",
       }) {
    EXPECT_FALSE(duplicate_issues::recorded_issue(text)) << text;
  }
}

}  // namespace
}  // namespace corvane::test
