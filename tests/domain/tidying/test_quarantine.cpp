// The quarantine over a real catalogue and real files: frame pots, which frames a quarantine or
// return plan selects and where it puts them, runs with their stamp, working sets and the export
// of their hard links and lists.

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "domain/assessment/quality_failures.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/tidying/quarantine.hpp"
#include "domain/tidying/quarantine_fixture.hpp"
#include "support/private_mounts.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::quarantine;
using organizer::OrganisePlan;
using quarantine_pots::FramePot;
namespace files = corvane::platform::files;

namespace {

using test::QuarantineLight;

// Takes lights with known line verdicts through the quarantine on a real catalogue and real files.
// A plan chooses frames by verdict and by the quarantined_at stamp, a run moves the files and sets
// or clears that stamp, and the stamp in turn decides what the next plan picks; undo reverses a
// run from its manifest. Further tests cover the wording of pots, the grouping of usable lines
// into working sets, and their export as hard links with a files.txt per set and one index.tsv.
// These two verdicts, a single 7 nm Ha line usable or out, are the common seeds.
const std::vector<test::LineVerdict> HA_OK{{"Ha", true, 7.0}};
const std::vector<test::LineVerdict> HA_OUT{{"Ha", false, 7.0}};

// The texts come in plan order, so comparing the whole list checks the number of skipped frames as
// well as the wording.
std::vector<std::string> reasons(const OrganisePlan& plan) {
  std::vector<std::string> out;
  for (const auto& skipped : plan.skipped) out.push_back(skipped.reason.text());
  return out;
}

// Keeps the order of the plan's moves, so the comparisons below also fix the order in which frames
// are planned.
std::vector<int64_t> moved_ids(const OrganisePlan& plan) {
  std::vector<int64_t> out;
  for (const auto& move : plan.moves) out.push_back(move.frame_id);
  return out;
}

class Quarantine : public test::QuarantineTest {};

}  // namespace

TEST(FramePots, SummaryNamesWhatIsLeft) {
  const struct {
    const char* pot;
    std::vector<std::string> usable, unusable;
    const char* expected;
  } cases[] = {
      {"unassessed", {}, {}, "not assessed"},
      {"keep", {"Ha", "OIII"}, {}, "Ha, OIII"},
      {"keep", {}, {}, "every line usable"},
      {"reject", {}, {"Ha", "OIII"}, "none of Ha, OIII"},
      {"partial", {"Ha"}, {"OIII"}, "Ha only (OIII out)"},
      {"partial", {"Ha", "SII"}, {"OIII"}, "Ha, SII only (OIII out)"},
  };
  // The wording follows the pot first and the lines second: a keep pot names its lines if it has
  // some and says "every line usable" if not, while a partial pot puts the usable lines before
  // "only" and the others in brackets.
  for (const auto& c : cases) {
    const FramePot pot{.pot = c.pot, .usable_lines = c.usable, .unusable_lines = c.unusable};
    EXPECT_EQ(pot.summary(), c.expected) << c.expected;
  }
}

TEST_F(Quarantine, FramePotsReadEveryRawLightWithItsPot) {
  // One line usable and one out makes the pot partial, and the stamp is what turns quarantined to
  // true.
  const int64_t partial = light({.path = "a.fits",
                                 .lines = {{"Ha", true}, {"OIII", false}},
                                 .filter = "Duo",
                                 .quarantined_at = "2024-05-01T10:00:00+00:00"});
  // A hand verdict is never sorted, whatever lines it carries.
  const int64_t manual = light({.path = "b.fits", .lines = HA_OUT, .source = "manual"});
  const int64_t unjudged = light({.path = "c.fits", .filter = std::nullopt, .source = "auto"});
  std::map<int64_t, FramePot> by_id;
  // Keyed by frame, so the test does not depend on the order of the pots. The size check has to
  // come first, because operator[] would quietly add an empty pot for a frame that was not
  // returned.
  for (auto& pot : quarantine_pots::frame_pots(db())) by_id[pot.frame_id] = pot;
  ASSERT_EQ(by_id.size(), 3u);
  EXPECT_EQ(by_id[partial], (FramePot{.frame_id = partial,
                                      .pot = "partial",
                                      .filter_name = "Duo",
                                      .usable_lines = {"Ha"},
                                      .unusable_lines = {"OIII"},
                                      .exposure_seconds = 300.0,
                                      .quarantined = true}));
  EXPECT_EQ(by_id[partial].summary(), "Ha only (OIII out)");
  EXPECT_EQ(by_id[manual].pot, "unassessed");
  EXPECT_EQ(by_id[unjudged].filter_name, std::nullopt);
  const int64_t other = project("M 33");
  light({.path = "d.fits", .lines = HA_OK, .project = other});
  // With a project given, only that project's single light is returned and the three above are
  // left out.
  ASSERT_EQ(quarantine_pots::frame_pots(db(), other).size(), 1u);
}

TEST_F(Quarantine, AQuarantinePlanTakesOnlyUnstampedRejectsIntoTheQuarantineTree) {
  const int64_t reject = light({.path = "in/r1.fits", .lines = HA_OUT, .companions = {"r1.xml", "r1_thn.jpg"}});
  light({.path = "in/keep.fits", .lines = HA_OK});
  light({.path = "in/partial.fits", .lines = {{"Ha", true}, {"OIII", false}}, .filter = "Duo"});
  light({.path = "in/manual.fits", .lines = HA_OUT, .source = "manual"});
  light({.path = "in/stamped.fits", .lines = HA_OUT, .quarantined_at = "2024-05-01T10:00:00+00:00"});
  // This light and the next are rejects, but one has no night and the other no project, and the
  // target path needs both.
  const int64_t no_night = light({.path = "in/r2.fits", .lines = HA_OUT, .no_night = true});
  const int64_t no_project = light({.path = "in/r3.fits", .lines = HA_OUT, .unassigned = true});

  const OrganisePlan plan = build_quarantine_plan(db(), archive());
  // Of the seven lights one is moved and two are skipped with a reason. The kept, partial,
  // hand-judged and already stamped ones were never selected, so they appear in neither list.
  ASSERT_EQ(moved_ids(plan), (std::vector<int64_t>{reject}));
  const auto& move = plan.moves[0];
  EXPECT_EQ(move.source, disk() / "in/r1.fits");
  // The template is filled with the project, the night, the frame type and the filter; the file
  // keeps its name but not its old folder "in".
  EXPECT_EQ(move.target, archive() / "Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha/r1.fits");
  // Companions travel with their frame as part of the same move and not as moves of their own.
  EXPECT_EQ(move.companions, (std::vector<fs::path>{disk() / "in/r1.xml", disk() / "in/r1_thn.jpg"}));
  ASSERT_EQ(plan.skipped.size(), 2u);
  for (const auto& skipped : plan.skipped) {
    EXPECT_TRUE(skipped.frame_id == no_night || skipped.frame_id == no_project);
    EXPECT_EQ(skipped.reason.text(), "cannot be placed without guessing");
  }
  EXPECT_TRUE(plan.can_execute());
  // The total equals the size of the frame's own file; the two companions are not added to it.
  EXPECT_EQ(plan.total_bytes(), static_cast<int64_t>(fs::file_size(disk() / "in/r1.fits")));
  EXPECT_FALSE(fs::exists(archive()));  // planning writes nothing
}

TEST_F(Quarantine, AReturnPlanTakesStampedFramesThatAreNoLongerRejects) {
  const std::string stamp = "2024-05-01T10:00:00+00:00";
  const int64_t keep = light({.path = "q/keep.fits", .lines = HA_OK, .quarantined_at = stamp});
  // Its line is out, but a hand verdict is not sorted into the reject pot, so the frame counts as
  // no longer rejected and comes back.
  const int64_t manual = light({.path = "q/manual.fits", .lines = HA_OUT, .quarantined_at = stamp, .source = "manual"});
  const int64_t still = light({.path = "q/still.fits", .lines = HA_OUT, .quarantined_at = stamp});
  // Usable but without a stamp: it was never quarantined, so there is nothing to return.
  light({.path = "q/never.fits", .lines = HA_OK});

  const OrganisePlan plan = build_restore_plan(db(), archive());
  EXPECT_EQ(moved_ids(plan), (std::vector<int64_t>{keep, manual}));
  // A return does not go back to the folder the frame came from; its target is built afresh under
  // Projects.
  EXPECT_EQ(plan.moves[0].target, archive() / "Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/keep.fits");
  // With both trailing flags set the frame that is still a reject is returned too, while the
  // unstamped one stays out even then.
  EXPECT_EQ(moved_ids(build_restore_plan(db(), archive(), organizer::DEFAULT_PROJECT_TEMPLATE, true, true)),
            (std::vector<int64_t>{keep, manual, still}));
}

TEST_F(Quarantine, PlansRefuseAnUnusableRootOrRuleAndWordAnOccupiedTarget) {
  light({.path = "in/r1.fits", .lines = HA_OUT});
  // A plain file where the root folder should be makes the root unusable.
  test::write_file(root() / "a-file", "x");
  EXPECT_THROW(build_quarantine_plan(db(), root() / "a-file"), organizer::PlanError);
  // An absolute template is refused, and so is the one below with an unclosed brace. Both throw
  // for the plan as a whole instead of skipping frames one by one.
  EXPECT_THROW(build_quarantine_plan(db(), archive(), "/abs/{target}"), organizer::PlanError);
  EXPECT_THROW(build_restore_plan(db(), archive(), "Projects/{target"), organizer::PlanError);

  // Another file is placed at exactly the path r1 would get. That is a matter of one frame, so it
  // is worded as a skip and not thrown, and a plan left without moves cannot be executed.
  test::write_file(archive() / "Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha/r1.fits", "someone else");
  const OrganisePlan plan = build_quarantine_plan(db(), archive());
  EXPECT_TRUE(plan.moves.empty());
  EXPECT_EQ(reasons(plan), (std::vector<std::string>{"a file already sits at the target"}));
  EXPECT_FALSE(plan.can_execute());
}

TEST_F(Quarantine, AnEmptySelectionGivesAnEmptyPlan) {
  light({.path = "in/keep.fits", .lines = HA_OK});
  const OrganisePlan plan = build_quarantine_plan(db(), archive());
  EXPECT_TRUE(plan.moves.empty());
  // Skipped holds frames that were selected but could not be placed. A kept light was never
  // selected, so this list is empty too.
  EXPECT_TRUE(plan.skipped.empty());
  EXPECT_FALSE(plan.can_execute());
}

TEST_F(Quarantine, RunsStampWhatMovedAndAReturnClearsIt) {
  const int64_t a = light({.path = "in/a.fits", .lines = HA_OUT, .companions = {"a.xml"}});
  const int64_t b = light({.path = "in/b.fits", .lines = HA_OUT});
  db().commit();
  OrganisePlan plan = build_quarantine_plan(db(), archive());
  ASSERT_EQ(plan.moves.size(), 2u);
  // b's file goes away after planning: its move fails and it stays unstamped.
  fs::remove(disk() / "in/b.fits");
  // The last argument tells the direction: true quarantines and stamps, false returns and clears.
  // The run_kind in the manifest follows it.
  const manifest::Manifest run = execute(db(), plan, true);
  EXPECT_EQ(run.run().value("run_kind", ""), "quarantine");
  const fs::path target = archive() / "Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha";
  EXPECT_TRUE(fs::exists(target / "a.fits"));
  EXPECT_TRUE(fs::exists(target / "a.xml"));
  EXPECT_FALSE(fs::exists(disk() / "in/a.fits"));
  // The stamp is a UTC time in whole seconds, and both spellings of UTC are accepted.
  EXPECT_TRUE(std::regex_match(column(a, "quarantined_at"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|\+00:00))")))
      << column(a, "quarantined_at");
  EXPECT_EQ(column(b, "quarantined_at"), "NULL");
  EXPECT_EQ(run.failures().size(), 1u);
  // A second plan holds only the frame that did not move; a changed verdict brings the other back.
  EXPECT_EQ(moved_ids(build_quarantine_plan(db(), archive())), (std::vector<int64_t>{b}));
  // Turning the verdict into a hand one takes a out of the reject pot while its stamp stays, which
  // is just what a return plan looks for.
  db().exec("UPDATE frame SET analysis_status_source = 'manual' WHERE id = ?", {a});
  db().commit();
  const manifest::Manifest back = execute(db(), build_restore_plan(db(), archive()), false);
  EXPECT_EQ(back.run().value("run_kind", ""), "restore");
  EXPECT_TRUE(fs::exists(archive() / "Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a.fits"));
  EXPECT_TRUE(fs::exists(archive() / "Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a.xml"));
  EXPECT_EQ(column(a, "quarantined_at"), "NULL");
  // One manifest per run under each kind; the failed move of b is a line within the first and not
  // a run of its own.
  EXPECT_EQ(manifest::list_manifests("quarantine").size(), 1u);
  EXPECT_EQ(manifest::list_manifests("restore").size(), 1u);
}

TEST_F(Quarantine, AFailedReturnKeepsTheStamp) {
  const std::string stamp = "2024-05-01T10:00:00+00:00";
  const int64_t a = light({.path = "q/a.fits", .lines = HA_OK, .quarantined_at = stamp});
  db().commit();
  const OrganisePlan plan = build_restore_plan(db(), archive());
  ASSERT_EQ(plan.moves.size(), 1u);
  // Removed after planning, so the plan still holds the move and the failure happens during the
  // run.
  fs::remove(disk() / "q/a.fits");
  execute(db(), plan, false);
  // The stamp keeps its old value to the character. It may only go when the file has really come
  // back, otherwise the frame would no longer be found by a return plan.
  EXPECT_EQ(column(a, "quarantined_at"), stamp);
}

// ----- Working sets -----

TEST_F(Quarantine, WorkingSetsGroupUsableLinesPerProjectFilterAndLine) {
  const int64_t other = project("Andromeda");
  // Added before duo0 but captured an hour later, so the order of the members can only come from
  // the capture time.
  light({.path = "duo1.fits", .lines = {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, .filter = "Duo",
         .exposure = 300, .captured_at = "2024-03-01T22:00:00"});
  light({.path = "duo0.fits", .lines = {{"Ha", true, 6.5}, {"OIII", false, 7.0}}, .filter = "Duo",
         .exposure = 120.4, .captured_at = "2024-03-01T21:00:00"});
  // No usable line, so this light joins no set, although its filter has sets from the other two.
  light({.path = "rej.fits", .lines = {{"Ha", false}, {"OIII", false}}, .filter = "Duo"});
  light({.path = "nof.fits", .lines = {{"Ha", true}}, .filter = std::nullopt});
  light({.path = "un.fits", .lines = {{"L", true, 0.0}}, .filter = "L", .unassigned = true});
  light({.path = "and.fits", .lines = HA_OK, .project = other});
  light({.path = "manual.fits", .lines = HA_OK, .source = "manual"});

  const auto sets = working_sets(db());
  std::vector<std::string> keys;
  for (const auto& s : sets) keys.push_back(s.project + "|" + s.filter_name + "|" + s.line);
  // A light appears once for each usable line: duo1 is in both Duo sets, duo0 only in the Ha one.
  // The missing filter name is kept as an empty string and sorts before "Duo".
  EXPECT_EQ(keys, (std::vector<std::string>{"Andromeda|Ha|Ha", "M 31||Ha", "M 31|Duo|Ha", "M 31|Duo|OIII",
                                            "Unassigned|L|L"}));
  const WorkingSet& ha = sets[2];
  EXPECT_EQ(ha.sources, (std::vector<fs::path>{disk() / "duo0.fits", disk() / "duo1.fits"}));  // capture order
  EXPECT_EQ(ha.bandwidth_nm, 6.5);  // the first member's
  // 120.4 from duo0 and 300 from duo1.
  EXPECT_DOUBLE_EQ(ha.seconds, 420.4);
  EXPECT_EQ(ha.directory_name(), "Duo - Ha 6.5nm");
  // A whole bandwidth is written without decimals in a folder name, so 7.0 becomes "7nm".
  EXPECT_EQ(sets[3].directory_name(), "Duo - OIII 7nm");
  EXPECT_EQ(sets[3].sources.size(), 1u);
  EXPECT_EQ(sets[1].directory_name(), "NoFilter - Ha");
  EXPECT_EQ(sets[1].filter_label(), "(no filter name in the header)");
  EXPECT_EQ(sets[1].bandwidth_nm, std::nullopt);
  EXPECT_EQ(sets[4].directory_name(), "L - L");  // a zero bandwidth is none

  // The page's one pass gives the same totals and sets.
  const Overview both = overview(db());
  // The overview must equal what the separate functions give, or the page would show other figures
  // than a plan or an export works with.
  EXPECT_EQ(both.pots, quarantine_pots::summary(db()));
  EXPECT_EQ(both.sets, sets);

  // Without partial frames the Ha set loses its partial member.
  const auto strict = working_sets(db(), false);
  ASSERT_EQ(strict.size(), 5u);
  EXPECT_EQ(strict[2].sources, (std::vector<fs::path>{disk() / "duo1.fits"}));
}

TEST_F(Quarantine, AKeptLightWhosePixelsCannotBeReadJoinsNoWorkingSet) {
  light({.path = "good.fits", .lines = HA_OK, .filter = "Ha", .exposure = 300});
  const int64_t cut = light({.path = "cut.fits", .lines = HA_OK, .filter = "Ha", .exposure = 300});
  // Stores a read failure for the second light. Its verdict stays as it was, so the failure alone
  // must keep it out of the sets.
  quality_failures::save(db(), {{cut, *quality_failures::failure_of(db(), cut, "OSError: image larger than its file")}});

  const Overview both = overview(db());
  ASSERT_EQ(both.sets.size(), 1u);
  EXPECT_EQ(both.sets[0].sources, std::vector<fs::path>{disk() / "good.fits"});
  // 300 and not 600: the exposure of the unreadable light is not counted either.
  EXPECT_EQ(both.sets[0].seconds, 300.0);
  EXPECT_EQ(working_sets(db()), both.sets);
  // Its pot still counts it: the verdict is the window's, the damage the file's.
  EXPECT_EQ(both.pots, quarantine_pots::summary(db()));
  EXPECT_EQ(both.pots[0].frames, 2);
}

TEST(WorkingSetFields, BandwidthAndTsvFields) {
  // In the index a whole bandwidth keeps one decimal, "7.0", unlike the folder name. Zero and no
  // value both give an empty field.
  EXPECT_EQ(bandwidth_field(7.0), "7.0");
  EXPECT_EQ(bandwidth_field(6.5), "6.5");
  EXPECT_EQ(bandwidth_field(0.0), "");
  EXPECT_EQ(bandwidth_field(std::nullopt), "");
  // The tab, the carriage return and the line feed each become one space, which is why two stand
  // before the c. Left as they are, they would break the row into extra columns or lines.
  EXPECT_EQ(tsv_field("a\tb\r\nc"), "a b  c");
  // The slash becomes an underscore, since in a path it would start another folder level; 3.25
  // keeps both its decimals.
  const WorkingSet odd{.project = "P", .filter_name = "Ha/OIII", .line = "Ha", .bandwidth_nm = 3.25};
  EXPECT_EQ(odd.directory_name(), "Ha_OIII - Ha 3.25nm");
}

// ----- Export -----

namespace {

// Text that ends with a line break gives an empty last piece, so a list of three paths counts four
// here.
std::vector<std::string> lines_of(const std::string& text) { return split(text, "\n"); }

}  // namespace

TEST_F(Quarantine, AnExportLinksEveryPresentMemberAndWritesBothLists) {
  light({.path = "n1/f1.fits", .lines = {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, .filter = "Duo", .exposure = 300.4,
         .captured_at = "2024-03-01T21:00:00"});
  light({.path = "n2/f1.fits", .lines = {{"Ha", true, 7.0}, {"OIII", false}}, .filter = "Duo",
         .captured_at = "2024-03-01T22:00:00"});  // same file name as the first
  // Catalogued but not on disk: its set is still made and exported, and the file is reported as
  // missing.
  light({.path = "gone.fits", .lines = {{"Ha", true}}, .filter = std::nullopt, .on_disk = false});
  // The tab tests both clean-ups at once: it becomes a space in the index field and an underscore
  // in the folder name.
  light({.path = "tab.fits", .lines = {{"L", true}}, .filter = "L\tx", .unassigned = true});
  const fs::path out = root() / "export";

  const ExportResult result = export_working_sets(db(), out);
  EXPECT_EQ(result.directory, fs::canonical(out));
  ASSERT_EQ(result.sets.size(), 4u);
  // Counts memberships and not files: 1 without a filter, 2 in Duo Ha, 1 in Duo OIII and 1 in L.
  // Of these five, three are linked and one is missing; the fifth is the second f1, whose name is
  // already taken in the folder, and it enters none of the counts.
  EXPECT_EQ(result.frames(), 5);
  EXPECT_EQ(result.linked, 3);  // Duo Ha: first f1 only; Duo OIII: f1; L: tab
  EXPECT_EQ(result.listed_only, 0);
  EXPECT_EQ(result.missing, (std::vector<fs::path>{disk() / "gone.fits"}));

  const fs::path ha = out / "M 31" / "Duo - Ha 7nm";
  // The original name plus one link in each of the two Duo sets.
  EXPECT_EQ(fs::hard_link_count(disk() / "n1/f1.fits"), 3u);  // two sets link it
  EXPECT_TRUE(fs::equivalent(ha / "f1.fits", disk() / "n1/f1.fits"));
  // The list gives full source paths, so it holds both f1 files although only one could be linked
  // under that name.
  EXPECT_EQ(test::read_file(ha / "files.txt"),
            (disk() / "n1/f1.fits").string() + "\n" + (disk() / "n2/f1.fits").string() + "\n");
  EXPECT_EQ(test::read_file(out / "M 31" / "NoFilter - Ha" / "files.txt"), "\n");
  // Subframes counts the members that are present, while the seconds come from the whole set: the
  // row whose only file is gone shows 0 subframes and 300 seconds. Seconds are written whole, so
  // 300.4 + 300 appears as 600.
  EXPECT_EQ(test::read_file(out / "index.tsv"),
            "project\tfilter\tline\tbandwidth_nm\tsubframes\texposure_seconds\tdirectory\n"
            "M 31\t(no filter name in the header)\tHa\t\t0\t300\tM 31/NoFilter - Ha\n"
            "M 31\tDuo\tHa\t7.0\t2\t600\tM 31/Duo - Ha 7nm\n"
            "M 31\tDuo\tOIII\t7.0\t1\t300\tM 31/Duo - OIII 7nm\n"
            "Unassigned\tL x\tL\t\t1\t300\tUnassigned/L_x - L\n");

  // A second export leaves the links alone and rewrites both lists.
  light({.path = "n3/f3.fits", .lines = {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, .filter = "Duo",
         .captured_at = "2024-03-01T23:00:00"});
  const ExportResult again = export_working_sets(db(), out);
  // Only new links are counted: f3 once in Duo Ha and once in Duo OIII.
  EXPECT_EQ(again.linked, 2);
  EXPECT_EQ(again.listed_only, 0);
  EXPECT_EQ(lines_of(test::read_file(ha / "files.txt")).size(), 4u);  // three paths and the end
  // Three members now, with 300.4 + 300 + 300 seconds written as 900.
  EXPECT_NE(test::read_file(out / "index.tsv").find("M 31\tDuo\tHa\t7.0\t3\t900\t"), std::string::npos);
  EXPECT_FALSE(fs::exists(ha / "files.txt.partial"));
}

TEST_F(Quarantine, AnExportKeepsSetsApartWhoseFoldersCleanToOneName) {
  // A name of dots and a space would leave no usable folder name, or one that points elsewhere in
  // the tree; it is cleaned to a single underscore.
  const int64_t dots = project(". .");
  light({.path = "a.fits", .lines = {{"Ha", true}}, .filter = "Ha/OIII"});
  light({.path = "b.fits", .lines = {{"Ha", true}}, .filter = "Ha_OIII"});
  light({.path = "c.fits", .lines = {{"Ha", true}}, .filter = "Ha", .project = dots});
  const ExportResult result = export_working_sets(db(), root() / "export");
  // Both filters clean to "Ha_OIII", so the second set gets the suffix "-2". Without it the two
  // sets would share a folder and one files.txt would replace the other.
  EXPECT_EQ(result.set_folders, (std::vector<fs::path>{"_/Ha - Ha", "M 31/Ha_OIII - Ha", "M 31/Ha_OIII - Ha-2"}));
  for (const auto& folder : result.set_folders) {
    EXPECT_TRUE(fs::exists(root() / "export" / folder / "files.txt")) << folder;
  }
  EXPECT_EQ(result.linked, 3);
}

TEST_F(Quarantine, AnExportWhereNoLinkCanBeMadeListsOnly) {
  light({.path = "a.fits", .lines = HA_OK});
  light({.path = "b.fits", .lines = HA_OK});
  // Another volume refuses every hard link the same way.
  files::install_seam({[](files::Call call, const fs::path&) { return call == files::Call::link ? EXDEV : 0; }});
  const ExportResult result = export_working_sets(db(), root() / "export");
  files::clear_seam();
  EXPECT_EQ(result.linked, 0);
  // A refused link moves the file from linked to listed_only and does not end the export.
  EXPECT_EQ(result.listed_only, 2);
  const fs::path set = root() / "export" / "M 31" / "Ha - Ha 7nm";
  EXPECT_FALSE(fs::exists(set / "a.fits"));
  EXPECT_EQ(lines_of(test::read_file(set / "files.txt")).size(), 3u);
}

TEST_F(Quarantine, AnExportOntoAMemoryFileSystemListsEveryFileOnly) {
  // Mounting needs a private namespace; where this process is not in one, the body is passed over.
  if (!test::in_private_namespace()) return;
  light({.path = "a.fits", .lines = HA_OK});
  light({.path = "b.fits", .lines = HA_OK});
  // A separate file system refuses hard links from the disk by itself, so this checks without a
  // seam what the test above simulates. One megabyte is plenty, as only lists are written.
  test::mount_tmpfs(root() / "memory", "1m");
  const ExportResult result = export_working_sets(db(), root() / "memory" / "sets");
  EXPECT_EQ(result.linked, 0);
  EXPECT_EQ(result.listed_only, 2);
  EXPECT_TRUE(result.missing.empty());
  const fs::path set = root() / "memory" / "sets" / "M 31" / "Ha - Ha 7nm";
  EXPECT_EQ(test::read_file(set / "files.txt"),
            (disk() / "a.fits").string() + "\n" + (disk() / "b.fits").string() + "\n");
  EXPECT_FALSE(fs::exists(set / "a.fits"));
}

TEST_F(Quarantine, AnExportIntoAScannedFolderWritesNothing) {
  light({.path = "a.fits", .lines = HA_OK});
  db::ScanRoot scanned{.storage_location_id = 1, .relative_path = "captures"};
  db::insert(db(), scanned);
  // Both the scanned folder itself and a folder below it are refused. Neither exists beforehand,
  // so finding them absent afterwards shows that the refusal comes before a folder is created.
  for (const fs::path& folder : {disk() / "captures", disk() / "captures" / "sets"}) {
    EXPECT_THROW(export_working_sets(db(), folder), ExportRefused) << folder;
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(Quarantine, TheUndoOfAQuarantineRunClearsTheStampOfWhatCameBack) {
  const int64_t a = light({.path = "in/a.fits", .lines = HA_OUT, .companions = {"a.xml"}});
  const int64_t b = light({.path = "in/b.fits", .lines = HA_OUT});
  db().commit();
  const manifest::Manifest run = execute(db(), build_quarantine_plan(db(), archive()), true);
  ASSERT_NE(column(a, "quarantined_at"), "NULL");
  ASSERT_NE(column(b, "quarantined_at"), "NULL");
  const fs::path quarantined = archive() / "Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha";
  // Something now sits at b's old place: b cannot come back and keeps its stamp.
  test::write_file(disk() / "in/b.fits", "someone else");
  // The manifest is opened again from its path, so the undo relies on what the run wrote to disk
  // and not on the object still in memory.
  const run_summary::UndoResult result = undo(db(), manifest::Manifest::open(run.path()));
  // The result counts files and not frames, while the stamps below are cleared frame by frame.
  EXPECT_EQ(result.restored, 2);  // a and its companion
  EXPECT_EQ(result.failed, 1);
  EXPECT_TRUE(fs::exists(disk() / "in/a.fits"));
  EXPECT_TRUE(fs::exists(disk() / "in/a.xml"));
  EXPECT_EQ(column(a, "quarantined_at"), "NULL");
  // File and stamp stay in step: b remains in the quarantine tree, so it must remain marked as
  // quarantined, and the file that blocked its way keeps its content.
  EXPECT_TRUE(fs::exists(quarantined / "b.fits"));
  EXPECT_NE(column(b, "quarantined_at"), "NULL");
  EXPECT_EQ(test::read_file(disk() / "in/b.fits"), "someone else");
}
