// The plain project copy's candidates and plans: refusals, where each frame goes in both layouts,
// the calibration sets the chosen lights need, the judgement of each target, and readiness.

#include <gtest/gtest.h>

#include "domain/fileops/organizer_rules.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/tidying/project_copy_fixture.hpp"
#include "platform/file_system.hpp"

namespace corvane::test {
namespace {

using archive_backup::BackupError;
using archive_backup::BackupPlan;

// Fills the catalogue and the disk through the fixture, builds copy plans from them and checks
// what each plan says, without running one. The tests keep the frame ids that add() and one()
// return and use item_of() to find the matching plan item. Expected places are either spelled out
// as paths or worked out by expect_placed_by_the_rules(), which applies the organizer rules to the
// full frame record. A plan describes the moment it was built, so tests that change files or rows
// afterwards build a new one before judging the effect.
class ProjectCopyPlan : public ProjectCopyTest {
 protected:
  // Every item of `planned` (the project's frames, no calibration) sits where the rules put its
  // whole frame record, or is unplaceable for the rules' reason.
  void expect_placed_by_the_rules(const BackupPlan& planned, std::string_view layout, int64_t project_id) {
    // The layout has to be a key of PROJECT_TEMPLATES, since the entry found here is dereferenced
    // for its folder template. Callers take it from archive_backup::LAYOUTS.
    const auto rule = std::find_if(archive_backup::PROJECT_TEMPLATES.begin(), archive_backup::PROJECT_TEMPLATES.end(),
                                   [&](const auto& entry) { return entry.first == layout; });
    const auto project = db::get<db::Project>(db(), project_id);
    const equipment::Aliases aliases = equipment::canonical_names(db());
    for (const archive_backup::BackupItem& item : planned.items) {
      SCOPED_TRACE(item.frame_id);
      // The full record is loaded again by id, so the expected place does not depend on the
      // columns the plan itself chose to read.
      const db::Frame frame = *db::get<db::Frame>(db(), item.frame_id);
      // capture owns the session that the raw pointer below refers to, so it must stay in scope
      // until the rules have run. A frame without a session passes nullptr to them.
      const auto capture = frame.session_id ? db::get<db::ObservingSession>(db(), *frame.session_id) : std::nullopt;
      const db::ObservingSession* session = capture ? &*capture : nullptr;
      const auto folder = organizer::relative_target(frame, session, &*project, rule->second,
                                                     organizer::DEFAULT_POOL_TEMPLATE, aliases);
      // Only frames with a catalogued, non-zero size suit this helper: a NULL cannot be
      // dereferenced here, and for a catalogued 0 the plan may report the size on disk instead.
      EXPECT_EQ(item.size_bytes, *frame.file_size_bytes);
      EXPECT_EQ(item.file_hash, frame.file_hash);
      EXPECT_EQ(item.kind, frame.frame_type.value_or("light"));
      // When the rules give no folder there is no path to compare, so the item is checked for its
      // status and the rules' own reason, and the path checks below are skipped.
      if (!folder) {
        EXPECT_EQ(item.status, archive_backup::UNPLACEABLE);
        EXPECT_EQ(reason(item), organizer::skip_reason(frame, session, &*project));
        continue;
      }
      const auto volume = db::get<db::StorageLocation>(db(), frame.storage_location_id);
      const auto source = file_output::absolute_source(frame, volume);
      EXPECT_EQ(destination::path_text(item.relative_target), *folder + "/" + file_output::output_name(frame, source));
      EXPECT_EQ(item.source, *source);
    }
  }
};

TEST_F(ProjectCopyPlan, RefusalsNameWhatIsWrong) {
  // No candidate at all: a project without raw frames is none.
  const int64_t empty = project("Empty");
  // An integrated frame is the project's only one. It gives the project a row in the catalogue but
  // no raw frame, so a plan of every project still finds nothing to select.
  one({.block = night(empty, "2024-03-01"), .origin = "integrated"}, "stacked");
  EXPECT_THROW(
      {
        try {
          plan(std::nullopt);
        } catch (const BackupError& e) {
          EXPECT_EQ(e.message(), "no project selected");
          // Throwing again lets EXPECT_THROW see the exception after its message has been checked.
          // If the catch block swallowed it, the outer check would report that nothing was thrown.
          throw;
        }
      },
      BackupError);
  const int64_t m31 = project("M 31");
  add({.block = night(m31, "2024-03-01"), .filter = "Ha"}, "m31");
  // An empty id set is not the same as std::nullopt: nullopt asks for every project, the empty set
  // for none, and so it is refused. The unknown layout is paired with a valid project, so the
  // layout alone causes that refusal.
  const struct {
    std::optional<std::set<int64_t>> ids;
    std::string layout;
    std::string text;
  } cases[] = {
      {std::set<int64_t>{m31}, "x", "unknown backup layout: x"},
      {std::set<int64_t>{999}, "archive", "no project selected"},
      {std::set<int64_t>{empty}, "project", "no project selected"},
      {std::set<int64_t>{}, "archive", "no project selected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.layout);
    try {
      plan(c.ids, c.layout);
      // Reached only if plan() returns. Without it, a case that is no longer refused would pass
      // silently.
      ADD_FAILURE() << "planned";
    } catch (const BackupError& e) {
      EXPECT_EQ(e.message(), c.text);
      EXPECT_EQ(e.kind(), "BackupError");
    }
  }
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(ProjectCopyPlan, CandidatesCountEachFileOnceAndSortByName) {
  const int64_t zeta = project("zeta");
  const int64_t alpha = project("Alpha");
  const int64_t beta = project("beta");
  project("Nothing raw");
  const auto lights = add({.count = 2, .block = night(zeta, "2024-03-01"), .filter = "Ha"}, "z", 100);
  // A second catalogued copy of one light on another volume: one file, two volumes.
  db::StorageLocation other{.label = "archive B", .volume_id = "fsuuid-b"};
  db::insert(db(), other);
  // The new row keeps the name, path and content hash of the first light and changes only the
  // volume. The project then has three rows for two files, which is why 2 files and 200 bytes are
  // expected below, not 3 and 300.
  db::Frame copy = *db::get<db::Frame>(db(), lights[0]);
  copy.id = 0;
  copy.storage_location_id = other.id;
  db::insert(db(), copy);
  add({.block = night(alpha, "2024-03-02"), .filter = "OIII"}, "a", 80);
  add({.type = "dark", .block = night(beta, "2024-03-03")}, "b", 70);
  add({.block = night(beta, "2024-03-03"), .origin = "integrated"}, "b", 70);

  const auto found = archive_backup::candidates(db(), false);
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].name, "Alpha");
  EXPECT_EQ(found[1].name, "beta");
  EXPECT_EQ(found[2].name, "zeta");
  EXPECT_EQ(found[2].project_id, zeta);
  EXPECT_EQ(found[2].files, 2);
  EXPECT_EQ(found[2].bytes, 200);
  // Volume names sort without regard to case: in plain byte order "Disk" would come before
  // "archive B", because capitals precede small letters.
  EXPECT_EQ(found[2].volumes, (std::vector<std::string>{"archive B", "Disk"}));
  EXPECT_EQ(found[1].files, 1);  // the processed result is no raw file
  EXPECT_EQ(found[1].bytes, 70);
  EXPECT_EQ(found[0].status, "active");
  for (const auto& candidate : found) EXPECT_EQ(candidate.safety, "unchecked");
  // A plan reads its own projects alone and carries the same figures.
  const BackupPlan chosen = archive_backup::build_plan(db(), std::set<int64_t>{zeta, beta}, out());
  // The projects come back in name order, beta before zeta, although zeta was added to the
  // catalogue first.
  EXPECT_EQ(chosen.projects, (std::vector<archive_backup::BackupCandidate>{found[1], found[2]}));
  // So does a plan of every project, which figures them from the frames it reads for its items.
  EXPECT_EQ(archive_backup::build_plan(db(), std::nullopt, out()).projects, found);
}

TEST_F(ProjectCopyPlan, EachLayoutPlacesFramesAndPoolsDarksAndBias) {
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  const int64_t light = one({.block = block, .filter = "Ha"}, "m31/lights");
  const int64_t dark = one({.type = "dark", .block = block}, "m31/darks");
  const int64_t bias = one({.type = "bias", .block = block, .exposure = 0.001}, "m31/bias");
  const int64_t undated = one({.block = night(m31, std::nullopt), .filter = "Ha"}, "m31/undated");
  const int64_t untyped = one({.type = "", .project = m31}, "m31/odd");
  // The type is set to NULL by a direct update, so that the frame has no type at all. The next two
  // updates likewise make a size of 0 and a missing size, the two cases in which the catalogue
  // cannot tell how large a file is.
  db().exec("UPDATE frame SET frame_type = NULL WHERE id = ?", {untyped});
  db().exec("UPDATE frame SET file_size_bytes = 0 WHERE id = ?", {light});
  db().exec("UPDATE frame SET file_size_bytes = NULL WHERE id = ?", {undated});

  const std::string camera = CAMERA;
  const std::string light_name = db::get<db::Frame>(db(), light)->file_name.value();
  const struct {
    std::string_view layout;
    std::string light;
  } cases[] = {
      {archive_backup::LAYOUT_ARCHIVE, "Projects/M 31/2024-03-01/" + camera + "/LIGHT/Ha/" + light_name},
      {archive_backup::LAYOUT_PROJECT, "M 31/LIGHT/Ha/2024-03-01/" + light_name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const BackupPlan made = plan(std::set<int64_t>{m31}, c.layout, false);
    EXPECT_EQ(made.layout, c.layout);
    const auto& placed = item_of(made, light);
    EXPECT_EQ(placed.relative_target.generic_string(), c.light);
    EXPECT_EQ(placed.target, made.root / placed.relative_target);
    EXPECT_EQ(placed.status, "ready");
    EXPECT_EQ(placed.kind, "light");
    EXPECT_EQ(placed.project_name, "M 31");
    EXPECT_EQ(placed.size_bytes, 64) << "a catalogued size of 0 is read from the disk";
    // A project's own darks and bias go to the same Calibration folders in both layouts, so these
    // prefixes stand outside the case table. The set temperature of -10 becomes "m10C" and the
    // exposure of 0.001 s becomes "1ms".
    EXPECT_TRUE(item_of(made, dark).relative_target.generic_string().starts_with(
        "Calibration/" + camera + "/gain100_offset50/m10C/300s/DARK/"));
    EXPECT_TRUE(item_of(made, bias).relative_target.generic_string().starts_with(
        "Calibration/" + camera + "/gain100_offset50/m10C/1ms/BIAS/"));

    const auto& nightless = item_of(made, undated);
    EXPECT_EQ(nightless.status, "unplaceable");
    EXPECT_EQ(reason(nightless), "no observing night");
    // An unplaceable item has no destination, so its target is simply its source path. Code that
    // walks the items must check the status before it treats target as a place to write.
    EXPECT_EQ(nightless.target, nightless.source);
    EXPECT_EQ(nightless.relative_target, nightless.source.filename());
    // The missing size stays 0 for a frame that cannot be placed, while the untyped frame below
    // keeps its catalogued 64 bytes.
    EXPECT_EQ(nightless.size_bytes, 0);
    const auto& typeless = item_of(made, untyped);
    EXPECT_EQ(typeless.status, "unplaceable");
    EXPECT_EQ(reason(typeless), "frame type unknown");
    EXPECT_EQ(typeless.kind, "light");
    EXPECT_EQ(typeless.size_bytes, 64);

    EXPECT_EQ(made.unplaceable_items().size(), 2U);
    EXPECT_EQ(made.ready_items().size(), 3U);
    // Only the light, the dark and the bias count, 3 * 64 = 192 bytes. The untyped frame's 64
    // bytes are left out because it will not be copied.
    EXPECT_EQ(made.required_bytes(), 3 * 64);
    EXPECT_TRUE(made.can_execute()) << "unplaceable frames do not block";
    // Grouped by folder, unplaceable frames left out.
    const auto groups = made.by_target_directory();
    // One folder each for the dark, the bias and the light. The groups are ordered by path, and
    // "Calibration" sorts before both "M 31" and "Projects", so the light's folder comes last in
    // either layout.
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_TRUE(groups.begin()->first.starts_with("Calibration/"));
    EXPECT_EQ(std::prev(groups.end())->first, fs::path(c.light).parent_path().generic_string());
  }
  EXPECT_FALSE(fs::exists(out())) << "planning writes nothing";
}

class ProjectCopyNeeds : public ProjectCopyPlan {
 protected:
  // Returns the first need of that kind, for any night when none is given, or nullptr when there
  // is no match. The pointer leads into made.needs, so the plan must outlive it and must not be a
  // temporary.
  const archive_backup::CalibrationNeed* need_of(const BackupPlan& made, std::string_view kind,
                                                 std::optional<std::string> night = std::nullopt) {
    for (const auto& need : made.needs) {
      if (need.kind == kind && (!night || need.night == night)) return &need;
    }
    return nullptr;
  }
};

TEST_F(ProjectCopyNeeds, SharedSetsArePlannedOnceAndNameEveryProject) {
  // "b side" is created before "A side", so a list in order of creation would differ from the name
  // order expected below.
  const int64_t b = project("b side");
  const int64_t a = project("A side");
  add({.block = night(b, "2024-03-01"), .filter = "Ha"}, "b");
  add({.block = night(a, "2024-03-02"), .filter = "Ha"}, "a");
  const auto darks = add({.type = "dark", .count = 20}, "pool/darks");
  // A flat filed under project b that b's lights need: copied once, as b's frame.
  const auto flats = add({.type = "flat", .count = 15, .block = night(b, "2024-03-01"), .exposure = 2.0, .filter = "Ha"},
                         "b/flats");

  const BackupPlan made = plan(std::nullopt);
  const auto* dark_need = need_of(made, "dark");
  ASSERT_NE(dark_need, nullptr);
  EXPECT_EQ(dark_need->status, "ok");
  EXPECT_EQ(dark_need->projects, (std::vector<std::string>{"A side", "b side"}));
  EXPECT_EQ(dark_need->frames, 20);
  EXPECT_EQ(dark_need->bytes, 20 * 64);
  EXPECT_EQ(dark_need->exposure_seconds, 300.0);
  int64_t dark_items = 0;
  for (const auto& item : made.items) {
    if (std::find(darks.begin(), darks.end(), item.frame_id) == darks.end()) continue;
    ++dark_items;
    EXPECT_TRUE(item.shared_calibration());
    EXPECT_EQ(item.kind, "dark");
    // Darks that belong to no project go under "Calibration/Darks", in a folder named after
    // exposure, gain and temperature. The darks filed under a project in the layout test above go
    // elsewhere.
    EXPECT_TRUE(item.relative_target.generic_string().starts_with("Calibration/Darks/" + std::string(CAMERA) + "/300 s - gain 100 - -10 C/"))
        << item.relative_target;
  }
  EXPECT_EQ(dark_items, 20);
  EXPECT_EQ(made.calibration_items(), 20);

  const auto* flat_need = need_of(made, "flat", "2024-03-01");
  ASSERT_NE(flat_need, nullptr);
  // A need counts only the frames it adds to the plan. The 15 flats are already there as b's own
  // items, so counting them here would count their bytes twice.
  EXPECT_EQ(flat_need->frames, 0) << "the flats are b's own frames";
  EXPECT_EQ(flat_need->bytes, 0);
  EXPECT_EQ(flat_need->projects, (std::vector<std::string>{"b side"}));
  for (const int64_t flat : flats) EXPECT_EQ(item_of(made, flat).project_id, b);
  // a's night has no flats: that set is missing, listed first, and does not block.
  const auto* missing = need_of(made, "flat", "2024-03-02");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->missing());
  // Missing sets are listed ahead of complete ones, so the gap shows first even though the dark
  // set is "ok".
  EXPECT_EQ(made.needs.front().status, "missing");
  EXPECT_TRUE(made.can_execute());
  // Planned items keep their order: project frames by project name, then calibration by id.
  EXPECT_EQ(made.items.front().project_name, "A side");
  EXPECT_TRUE(made.items.back().shared_calibration());
}

TEST_F(ProjectCopyNeeds, TheWorstVerdictOfASetWinsAndCountsTheOthersFiles) {
  // Two projects' lights at one exposure: the dark set is "ok" for one camera state and missing
  // for the other, which shares the need key (same camera and exposure).
  const int64_t warm = project("Warm");
  const int64_t cold = project("Cold");
  add({.block = night(cold, "2024-03-01"), .filter = "Ha"}, "cold");
  // Only the set temperature differs from the cold lights. The 20 pool darks match the cold
  // project and not this one, yet both ask for the same camera and exposure and so end up in one
  // need.
  add({.block = night(warm, "2024-03-01"), .set_temp = 0.0, .filter = "Ha"}, "warm");
  add({.type = "dark", .count = 20}, "pool/darks");

  const BackupPlan made = plan(std::nullopt);
  std::vector<const archive_backup::CalibrationNeed*> darks;
  for (const auto& need : made.needs) {
    if (need.kind == "dark") darks.push_back(&need);
  }
  ASSERT_EQ(darks.size(), 1U);
  EXPECT_EQ(darks[0]->status, "missing");
  // The merged need is "missing" because of the warm lights, but it still reports the 20 darks
  // found for the cold ones.
  EXPECT_EQ(darks[0]->frames, 20);
  EXPECT_EQ(darks[0]->projects, (std::vector<std::string>{"Cold", "Warm"}));
}

TEST_F(ProjectCopyNeeds, NoCalibrationWithoutLightsOrWhenLeftOut) {
  const int64_t m31 = project("M 31");
  const int64_t only_darks = project("Darks only");
  add({.block = night(m31, "2024-03-01"), .filter = "Ha"}, "m31");
  add({.type = "dark", .count = 3, .block = night(only_darks, "2024-03-01")}, "d");
  add({.type = "dark", .count = 20}, "pool/darks");
  const struct {
    std::set<int64_t> ids;
    bool calibration;
  } cases[] = {{{m31}, false}, {{only_darks}, true}};
  // The two cases leave calibration out for different reasons. In the first it is switched off
  // although matching pool darks exist; in the second it is switched on, but the project has no
  // lights that would need any.
  for (const auto& c : cases) {
    const BackupPlan made = plan(c.ids, archive_backup::LAYOUT_ARCHIVE, c.calibration);
    EXPECT_TRUE(made.needs.empty());
    EXPECT_EQ(made.calibration_items(), 0);
    EXPECT_EQ(made.include_calibration, c.calibration);
  }
}

TEST_F(ProjectCopyNeeds, ALightWithoutAPlaceStillNeedsItsCalibration) {
  const int64_t m31 = project("M 31");
  // Without a date the light has no folder, but its darks are matched without the night. The plan
  // therefore still has 20 files to copy and can run.
  const int64_t light = one({.block = night(m31, std::nullopt), .filter = "Ha"}, "m31");
  const auto darks = add({.type = "dark", .count = 20}, "pool/darks");
  const BackupPlan made = plan(std::nullopt);
  EXPECT_EQ(item_of(made, light).status, "unplaceable");
  const auto* dark_need = need_of(made, "dark");
  ASSERT_NE(dark_need, nullptr);
  EXPECT_EQ(dark_need->frames, 20);
  EXPECT_EQ(made.calibration_items(), 20);
  EXPECT_TRUE(made.can_execute());
}

// The plan reads only the frame columns it places files by: every item must still be what the
// folder rules make of the whole frame record, on frames that fill every column those rules read.
TEST_F(ProjectCopyPlan, PlacesMatchTheRulesAppliedToWholeFrameRecords) {
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  add({.count = 2, .block = block, .filter = "Ha", .telescope = "RedCat 51"}, "m31/ha");
  add({.count = 1, .block = block, .gain = 0.5, .offset = 12, .set_temp = 5.5, .exposure = 0.25, .binning = 2,
       .binning_y = 3, .filter = "O III"},
      "m31/oiii");
  add({.type = "flat", .count = 1, .block = block, .exposure = 2, .filter = "Ha"}, "m31/flats");
  add({.count = 1, .block = night(m31, std::nullopt), .filter = "Ha"}, "m31/undated");
  add({.type = "dark", .count = 1, .project = m31}, "pool/darks");
  add({.type = "bias", .count = 1, .instrument = std::nullopt, .project = m31}, "pool/bias");
  const int64_t untyped = one({.block = block}, "m31/untyped");
  // A NULL type makes this frame unplaceable, so the helper's branch for a missing folder is
  // exercised along with the placed frames.
  db().exec("UPDATE frame SET frame_type = NULL, raw_header = '{\"OBJECT\": \"M 31\"}' WHERE id = ?", {untyped});
  for (const std::string_view layout : archive_backup::LAYOUTS) {
    SCOPED_TRACE(std::string(layout));
    const BackupPlan planned = plan(std::set<int64_t>{m31}, layout, false);
    // The helper loops over the items and would pass on an empty plan, so the count is asserted
    // first: 2 + 1 + 1 + 1 + 1 + 1 + 1 = 8.
    ASSERT_EQ(planned.items.size(), 8U);
    expect_placed_by_the_rules(planned, layout, m31);
  }
}

// The plan renders a folder once for each distinct set of the facts it is made from: frames that
// differ from their neighbours in one such fact each (a zero of either sign among them) must
// still each get the folder the rules give their own record.
TEST_F(ProjectCopyPlan, FramesDifferingInOneFactOfTheirFolderEachGetTheirOwn) {
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  const int64_t next_night = night(m31, "2024-03-02");
  const int64_t same_date = night(m31, "2024-03-01");
  int folder = 0;
  for (const char* type : {"light", "flat", "dark", "bias"}) {
    // Two frames per variant mean that each set of facts occurs twice, so a folder that is
    // rendered once and used again is checked as well.
    const Frames base{.type = type, .count = 2, .block = block, .filter = "Ha", .telescope = "RedCat 51"};
    // Variant 0 stays as the base and each of the other 13 changes one field. A fact left out when
    // frames are grouped would give that variant the folder of a neighbour.
    std::vector<Frames> variants(14, base);
    variants[1].block = next_night;
    variants[2].block = same_date;
    variants[3].instrument = "Other camera";
    variants[4].instrument = std::nullopt;
    variants[5].gain = 120.0;
    variants[6].offset = std::nullopt;
    variants[7].set_temp = 0.0;
    // 0.0 and -0.0 compare equal in C++ but can be printed differently, so a lookup by value could
    // hand one frame the folder rendered for the other.
    variants[8].set_temp = -0.0;
    variants[9].exposure = 0.5;
    variants[10].binning = 2;
    variants[11].binning_y = 2;
    variants[12].filter = std::nullopt;
    variants[13].telescope = "Other scope";
    // The counter runs on across the four types, from 1 to 56, so every variant gets a source
    // folder of its own.
    for (const Frames& variant : variants) add(variant, std::string(type) + "/" + std::to_string(++folder));
  }
  for (const std::string_view layout : archive_backup::LAYOUTS) {
    SCOPED_TRACE(std::string(layout));
    const BackupPlan planned = plan(std::set<int64_t>{m31}, layout, false);
    ASSERT_EQ(planned.items.size(), 4U * 14U * 2U);
    expect_placed_by_the_rules(planned, layout, m31);
  }
}

TEST_F(ProjectCopyPlan, TargetsAreJudgedAgainstWhatAlreadySitsThere) {
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  const auto lights = add({.count = 3, .block = block, .filter = "Ha"}, "m31");
  BackupPlan first = plan(std::nullopt);
  const auto& a = item_of(first, lights[0]);
  const auto& b = item_of(first, lights[1]);
  fs::create_directories(a.target.parent_path());
  fs::copy_file(a.source, a.target);
  // This file differs from the planned source in content, which makes it a conflict. The
  // byte-for-byte copy one line up makes the first light count as already present.
  write_file(b.target, "something else");

  const BackupPlan again = plan(std::nullopt);
  EXPECT_EQ(item_of(again, lights[0]).status, "already_present");
  EXPECT_EQ(reason(item_of(again, lights[0])), "an identical verified copy is already there");
  EXPECT_EQ(item_of(again, lights[1]).status, "target_conflict");
  EXPECT_EQ(reason(item_of(again, lights[1])), "a different file already sits at the target");
  EXPECT_EQ(item_of(again, lights[2]).status, "ready");
  EXPECT_EQ(again.already_present(), 1);
  EXPECT_EQ(again.blocked_items().size(), 1U);
  // One conflict stops the whole plan, even though the third light is ready.
  EXPECT_FALSE(again.can_execute());
  const auto groups = again.by_target_directory();
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups.begin()->second.size(), 3U) << "present and blocked files are grouped too";

  // Everything present: nothing to write, so nothing to run.
  fs::remove(b.target);
  fs::copy_file(b.source, b.target);
  const auto& c = item_of(again, lights[2]);
  fs::copy_file(c.source, c.target);
  const BackupPlan done = plan(std::nullopt);
  EXPECT_EQ(done.already_present(), 3);
  EXPECT_FALSE(done.can_execute());
}

TEST_F(ProjectCopyPlan, TheLaterOfTwoFilesForOneTargetClashesEvenWithoutItsSource) {
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  const int64_t first = one({.block = block, .filter = "Ha"}, "m31/a");
  const int64_t second = one({.block = block, .filter = "Ha"}, "m31/b");
  // All frames get the same output name. As both lights share night, camera and filter, they also
  // share a folder and so resolve to one target.
  db().exec("UPDATE frame SET file_name = 'same.fits'");
  fs::remove(raw() / db::get<db::Frame>(db(), second)->relative_path);
  const BackupPlan made = plan(std::nullopt);
  EXPECT_EQ(item_of(made, first).status, "ready");
  // The clash is reported ahead of the missing source, so the user learns of it even while that
  // file cannot be reached. The first file keeps the target and stays "ready".
  EXPECT_EQ(item_of(made, second).status, "target_conflict");
  EXPECT_EQ(reason(item_of(made, second)), "two selected files resolve to the same target");
  EXPECT_FALSE(made.can_execute());

  // Without the clash, a missing source blocks on its own.
  db().exec("UPDATE frame SET file_name = 'other.fits' WHERE id = ?", {second});
  const BackupPlan apart = plan(std::nullopt);
  EXPECT_EQ(item_of(apart, second).status, "source_missing");
  EXPECT_EQ(reason(item_of(apart, second)), "the file is not currently reachable");
  EXPECT_FALSE(apart.can_execute());
}

TEST_F(ProjectCopyPlan, DestinationsThatCannotTakeTheCopy) {
  const int64_t m31 = project("M 31");
  add({.block = night(m31, "2024-03-01"), .filter = "Ha"}, "m31");
  // A regular file stands where the destination folder should be. This is reported through
  // destination_issue, whereas a destination inside a scanned folder is reported through
  // root_issue; either one alone blocks the plan.
  write_file(root() / "a file", "x");
  const BackupPlan onto_file = archive_backup::build_plan(db(), std::nullopt, root() / "a file");
  ASSERT_TRUE(onto_file.destination_issue.has_value());
  EXPECT_EQ(onto_file.destination_issue->code(), "root_not_a_folder");
  EXPECT_FALSE(onto_file.can_execute());

  db::ScanRoot scanned{.storage_location_id = volume_, .relative_path = "m31"};
  db::insert(db(), scanned);
  const BackupPlan inside = archive_backup::build_plan(db(), std::nullopt, raw() / "m31" / "copy");
  EXPECT_EQ(inside.root_issue, "the destination is inside a scanned capture folder");
  EXPECT_FALSE(inside.destination_issue.has_value());
  EXPECT_FALSE(inside.can_execute());
  EXPECT_FALSE(fs::exists(raw() / "m31" / "copy"));
}

TEST_F(ProjectCopyPlan, FreeSpaceDecidesOnlyWhenItCanBeRead) {
  const int64_t m31 = project("M 31");
  add({.count = 2, .block = night(m31, "2024-03-01"), .filter = "Ha"}, "m31");
  BackupPlan made = plan(std::nullopt);
  ASSERT_TRUE(made.free_bytes.has_value());
  // Two frames of 64 bytes need 128. Exactly 128 free is enough, 127 is one byte short, and an
  // unknown amount gives no verdict at all.
  const struct {
    std::optional<uint64_t> free;
    std::optional<bool> enough;
  } cases[] = {{128, true}, {127, false}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    made.free_bytes = c.free;
    EXPECT_EQ(made.enough_space(), c.enough);
    // Comparing the optional with false keeps the unknown case apart: an empty optional is not
    // equal to false, so only a definite shortage blocks the plan.
    EXPECT_EQ(made.can_execute(), c.enough != false);
  }
  // Only the free space query fails, with EIO; every other file call gets 0 and goes ahead, so the
  // plan is otherwise built as usual.
  platform::files::install_seam({[](platform::files::Call call, const fs::path&) {
    return call == platform::files::Call::free_space ? EIO : 0;
  }});
  const BackupPlan unread = plan(std::nullopt);
  // The seam is removed before the checks, so that it does not stay installed for whatever runs
  // next.
  platform::files::clear_seam();
  EXPECT_FALSE(unread.free_bytes.has_value());
  EXPECT_FALSE(unread.enough_space().has_value());
  EXPECT_TRUE(unread.can_execute());
}

}  // namespace
}  // namespace corvane::test
