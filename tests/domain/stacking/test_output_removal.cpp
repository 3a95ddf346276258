// Removal of stacking output over real files, hard links and symbolic links: the review's
// statuses and reasons, raw-data confirmation, what execution checks again, folder pruning and
// the removal manifest.

#include <gtest/gtest.h>

#include <map>

#include "db/crud.hpp"
#include "domain/stacking/output_fixture.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/output_run.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"

namespace corvane::test {
namespace {

using namespace output_removal;
using output_plan::OutputError;

// Each test writes a real stacking output through output_run, disturbs the files, raw data or
// manifest, and then looks at what build_removal_plan says about it. The manifest path is the
// thread through it: the output run returns it, the review reads it, and execute_removal takes the
// reviewed plan and returns a manifest of its own whose lines the tests read back. A reviewed plan
// is a snapshot, so a test that changes the disk either builds a new plan or expects execution to
// refuse or record a failure. Raw files are the counterpart that has to survive each removal.
class OutputRemoval : public OutputTest {
 protected:
  // The plan is built inside the call, so a second call sees the disk as the first one and the
  // test left it: deleted targets are written again, and a target still in place is taken as
  // present. The returned path is what build_removal_plan needs.
  fs::path written(std::string_view mode = output_plan::MODE_COPY) {
    return output_run::execute(db(), plan(mode)).path();
  }
  // Keeps the plan's order, so entry i of the result belongs to items[i] and one comparison covers
  // both the statuses and the number of items.
  static std::vector<std::string> statuses(const RemovalPlan& plan) {
    std::vector<std::string> out;
    for (const RemovalItem& item : plan.items) out.push_back(item.status);
    return out;
  }
  // An item without a reason gives an empty string, so a comparison with an expected text fails as
  // an ordinary mismatch instead of throwing.
  static std::string reason(const RemovalItem& item) { return item.reason.value_or(""); }
  // Returns an empty string when nothing was thrown, so comparing with an expected message also
  // fails if the step wrongly succeeds. The text is copied into the result before the exception
  // object goes away.
  static std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Rewrites a manifest's lines through `change`.
  static void rewrite(const fs::path& path, const std::function<void(std::vector<Json>&)>& change) {
    // The lines are parsed into memory before the file is removed below, so `change` may edit,
    // replace or drop lines freely. Tests rely on the order: the run header is at the front and
    // the end line at the back.
    std::vector<Json> lines = lines_of(path);
    change(lines);
    std::string text;
    for (const Json& line : lines) text += json_text(line) + "\n";
    fs::remove(path);
    write_file(path, text);
  }
};

TEST_F(OutputRemoval, AVerifiedOutputIsRemovedWithItsEmptiedFolders) {
  const fs::path manifest_path = written();
  write_file(out() / "keep.txt", "the root and what else is in it stay");
  // Taken before the review and compared after both the review and the execution, so neither step
  // may add, drop or alter a raw file unnoticed.
  const auto raws = files_below(raw());
  const RemovalPlan reviewed = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(reviewed), (std::vector<std::string>{"removable", "removable", "removable"}));
  EXPECT_EQ(reviewed.root, out());
  EXPECT_EQ(reviewed.project_id, project_);
  EXPECT_EQ(reviewed.project_name, "M 31");
  EXPECT_EQ(reviewed.stored_plan_name, "Final");
  EXPECT_EQ(reviewed.items[0].catalogued, raw() / "n/a.fits");
  EXPECT_EQ(reviewed.items[0].operation, "copy_verify");
  // A light here is 4096 equal letters plus one more byte, 4097 in total, so three outputs make
  // 12291 bytes.
  EXPECT_EQ(reviewed.removable_bytes(), 3 * 4097);
  EXPECT_TRUE(reviewed.can_execute());
  EXPECT_EQ(files_below(raw()), raws);

  std::vector<int64_t> positions;
  // The callback gets a position counted from 1 and the number of files to remove, here 1, 2, 3
  // out of 3.
  const manifest::Manifest removal =
      execute_removal(db(), reviewed, [&](int64_t at, int64_t total, const RemovalItem&) {
        positions.push_back(at);
        EXPECT_EQ(total, 3);
      });
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(files_below(raw()), raws);
  // The manifest lists files, not folders, so the target folders must have been pruned upwards
  // once they were empty. Pruning ends below the output root, where keep.txt still lies.
  EXPECT_FALSE(fs::exists(out() / "M 31"));
  EXPECT_TRUE(fs::exists(out() / "keep.txt"));
  // The record of the output outlives its files; the second review further down depends on that.
  EXPECT_TRUE(fs::exists(manifest_path));
  EXPECT_TRUE(removal.path().filename().string().starts_with("stacking-output-removal-"));

  const std::vector<Json> lines = lines_of(removal.path());
  EXPECT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "move", "move", "end"}));
  EXPECT_EQ(keys(lines[0]), (std::vector<std::string>{"kind", "run_kind", "started_at", "root", "dry_run", "project_id",
                                                      "project_name", "stacking_plan_name", "source_manifest"}));
  EXPECT_EQ(lines[0]["source_manifest"], manifest_path.filename().string());
  // A removal reuses the "move" line: the deleted output stands in "source", "target" is empty,
  // and "operation" tells it apart from a real move. The hash kept with it equals that of the raw
  // file, so the record still says which data was removed.
  EXPECT_EQ(lines[1]["target"], "");
  EXPECT_EQ(lines[1]["operation"], "remove_output");
  EXPECT_EQ(lines[1]["source"], target("a.fits").string());
  EXPECT_EQ(lines[1]["file_hash"], platform::file_hash(raw() / "n/a.fits"));
  EXPECT_EQ(lines[4]["moved"], 3);

  // Reviewing a finished removal is not an error. The items turn "absent", and with nothing left
  // to remove can_execute() is false, so execution refuses with the same message as for an unsafe
  // output.
  const RemovalPlan again = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(again), (std::vector<std::string>{"absent", "absent", "absent"}));
  EXPECT_EQ(reason(again.items[0]), "the generated file is already absent");
  EXPECT_FALSE(again.can_execute());
  EXPECT_EQ(error_of([&] { execute_removal(db(), again); }), "the stacking output is not safe to remove");
}

// Two outputs to the same paths: the files the later run wrote again under the earlier run's
// names, and the one it found already there, are the later run's, even with equal bytes, and
// removing the earlier output leaves them. The history tells each output's state.
TEST_F(OutputRemoval, ALaterOutputsFilesStayWhenAnEarlierOutputIsRemoved) {
  const fs::path earlier = written();
  // Only a and b are deleted. The later run therefore writes two files and finds c in place, which
  // covers both ways in which a later output can claim a name.
  fs::remove(target("a.fits"));
  fs::remove(target("b.fits"));
  const fs::path later = written();
  ASSERT_EQ(lines_of(later)[1]["target"], target("a.fits").string());

  const RemovalPlan reviewed = build_removal_plan(earlier, &db());
  EXPECT_EQ(statuses(reviewed), (std::vector<std::string>{"superseded", "superseded", "superseded"}));
  EXPECT_EQ(reason(reviewed.items[0]), "a later output recorded a file under this name");
  EXPECT_EQ(reviewed.superseded_items().size(), 3U);
  // Superseded items do not count as removable, so a plan made only of them has nothing to
  // execute.
  EXPECT_FALSE(reviewed.can_execute());
  const RemovalPlan own = build_removal_plan(later, &db());
  EXPECT_EQ(statuses(own), (std::vector<std::string>{"removable", "removable", "removable"}));
  const manifest::Manifest removal = execute_removal(db(), own);
  EXPECT_EQ(removal.moves().size(), 3U);
  for (const char* name : {"a.fits", "b.fits", "c.fits"}) EXPECT_FALSE(fs::exists(target(name))) << name;

  EXPECT_EQ(output_run::output_state(manifest::Manifest::open(later)), "removed");
  // The earlier output still reads as "written" although no file is left under its names: the
  // removal that took them was made from the later manifest.
  EXPECT_EQ(output_run::output_state(manifest::Manifest::open(earlier)), "written");
  // The state also depends on the end line. A failure count of 1 there gives "failed"; dropping
  // the whole line, as the next rewrite does, gives "interrupted", whatever the count was.
  rewrite(earlier, [](std::vector<Json>& lines) { lines.back()["failed"] = 1; });
  EXPECT_EQ(output_run::output_state(manifest::Manifest::open(earlier)), "failed");
  rewrite(earlier, [](std::vector<Json>& lines) { lines.pop_back(); });
  EXPECT_EQ(output_run::output_state(manifest::Manifest::open(earlier)), "interrupted");
}

// Two outputs of one plan with its calibration: the first lays the lights out night first, the
// second signal first; the second finds the dark the first wrote already there and records it,
// with its SHA-256 and identity, as its own. Removing the first leaves the dark to the second and
// says so; removing the second takes it. Every file by SHA-256 after each removal.
TEST_F(OutputRemoval, AFileALaterOutputTookAsPresentIsLeftToIt) {
  // Gives the lights the same camera, gain and temperature as the dark below, so that the plan can
  // pair them. The assertion that calibration_items() is 1 confirms that it did.
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10 WHERE frame_type = 'light'");
  db::Frame dark{.captured_at = "2024-03-05T10:00:00+00:00", .frame_type = "dark", .exposure_seconds = 300,
                 .gain = 100, .set_temp_c = -10, .instrument = "CamA"};
  dark.relative_path = "cal/d.fits";
  dark.file_name = "d.fits";
  write_file(raw() / "cal/d.fits", "the bytes of a dark");
  frame(dark);
  const auto raws = files_below(raw());
  const auto output = [&](std::string_view layout) {
    return output_plan::build_plan(db(), final_plan(), out(), layout, output_plan::MODE_COPY, true);
  };
  // Target → SHA-256 of what an output holds.
  const auto holds = [](const output_plan::OutputPlan& plan) {
    // Hashes the raw source instead of the written copy, so the expected content does not depend
    // on the output being tested.
    std::map<fs::path, std::string> out;
    for (const output_plan::OutputItem& item : plan.items) out[item.target] = platform::file_hash(item.source);
    return out;
  };
  const auto expect_there = [](const std::map<fs::path, std::string>& files, bool there) {
    // The ASSERT leaves only this lambda, not the calling test. The hash is compared only for
    // files expected to be there, as a missing file has no bytes to read.
    for (const auto& [path, sha] : files) {
      ASSERT_EQ(fs::exists(path), there) << path;
      if (there) {
        EXPECT_EQ(platform::file_hash(path), sha) << path;
      }
    }
  };
  const output_plan::OutputPlan first_plan = output(output_plan::LAYOUT_NIGHT_SIGNAL);
  ASSERT_EQ(first_plan.calibration_items(), 1);
  const fs::path first = output_run::execute(db(), first_plan).path();
  // This plan has to be built after the first output was executed, because already_present()
  // reflects the disk at planning time. Its four files split into three lights to write and one
  // dark that is there already.
  const output_plan::OutputPlan second_plan = output(output_plan::LAYOUT_SIGNAL_NIGHT);
  ASSERT_EQ(second_plan.already_present(), 1);
  ASSERT_EQ(second_plan.ready_items().size(), 3U);
  const fs::path second = output_run::execute(db(), second_plan).path();
  std::map<fs::path, std::string> only_first = holds(first_plan);
  const std::map<fs::path, std::string> of_second = holds(second_plan);
  // The first output has four targets. Taking away those shared with the second drops the dark,
  // because the lights lie in other folders, and leaves three.
  for (const auto& [path, sha] : of_second) only_first.erase(path);
  ASSERT_EQ(only_first.size(), 3U);

  const fs::path dark_target = first_plan.items.back().target;
  // The file id is read while the dark still exists, to be compared at the end with the identity
  // in the second manifest.
  const uint64_t dark_id = platform::files::status(dark_target, false).file_id;

  const RemovalPlan earlier = build_removal_plan(first, &db());
  EXPECT_EQ(earlier.removable_items().size(), 3U);
  std::vector<fs::path> left_to_second;
  for (const RemovalItem& item : earlier.superseded_items()) left_to_second.push_back(item.target);
  EXPECT_EQ(left_to_second, std::vector<fs::path>{dark_target});
  // A superseded item does not block the others: the three lights go, and the dark is counted as
  // "kept" in the end line. A "changed" or "raw_unconfirmed" item, by contrast, stops the whole
  // removal.
  const manifest::Manifest first_removal = execute_removal(db(), earlier);
  expect_there(only_first, false);
  expect_there(of_second, true);
  EXPECT_EQ(lines_of(first_removal.path()).back()["kept"], 1);

  const RemovalPlan later = build_removal_plan(second, &db());
  // Three lights the second run wrote plus the dark it only recorded. Had the first removal taken
  // the dark, it would show up here as absent.
  EXPECT_EQ(later.removable_items().size(), 4U);
  EXPECT_TRUE(later.absent_items().empty());
  execute_removal(db(), later);
  expect_there(of_second, false);
  EXPECT_EQ(files_below(raw()), raws);

  std::vector<Json> present;
  for (const Json& line : lines_of(second)) {
    if (line.value("kind", "") == "present") present.push_back(line);
  }
  ASSERT_EQ(present.size(), 1U);
  EXPECT_EQ(present[0]["target"], dark_target.string());
  EXPECT_EQ(present[0]["file_hash"], of_second.at(dark_target));
  // Element 1 of "written" is the file id. It matches the file the first run created, so the
  // second run recorded the existing dark and did not replace it.
  EXPECT_EQ(present[0]["written"][1], dark_id);
  EXPECT_EQ(lines_of(second).back()["present"], 1);
}

// Two outputs to the same paths whose later record is gone: the files under the earlier output's
// names have its bytes but are the later run's files, so the removal leaves them byte for byte
// and names them in its record.
TEST_F(OutputRemoval, FilesOfALaterOutputStayByteForByteWithoutItsRecord) {
  const fs::path earlier = written();
  // Moved away rather than deleted, so the later copies cannot be given the freed file ids.
  fs::create_directories(root() / "aside");
  fs::rename(target("a.fits"), root() / "aside/a.fits");
  fs::rename(target("b.fits"), root() / "aside/b.fits");
  const fs::path later = written();
  // With the later manifest gone, no record can tell that the names were reused, so the verdict
  // has to come from the identity of the files on disk.
  fs::remove(later);
  const std::map<std::string, std::string> kept = {{"a.fits", read_file(target("a.fits"))},
                                                   {"b.fits", read_file(target("b.fits"))}};
  const auto id_a = platform::files::status(target("a.fits"), false).file_id;

  const RemovalPlan reviewed = build_removal_plan(earlier, &db());
  // c.fits was not moved aside, so it is still the very file the earlier run wrote and stays
  // removable. With the later record present, the same situation would have made it superseded.
  EXPECT_EQ(statuses(reviewed), (std::vector<std::string>{"superseded", "superseded", "removable"}));
  EXPECT_EQ(reason(reviewed.items[0]), "the file under this name is no longer the one this output wrote");
  const manifest::Manifest removal = execute_removal(db(), reviewed);
  for (const auto& [name, bytes] : kept) EXPECT_EQ(read_file(target(name)), bytes) << name;
  EXPECT_EQ(platform::files::status(target("a.fits"), false).file_id, id_a);
  EXPECT_FALSE(fs::exists(target("c.fits")));

  const std::vector<Json> lines = lines_of(removal.path());
  // Files left alone get their own "kept" lines with the reason, so the record accounts for the
  // three reviewed items: two kept, one moved.
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "kept", "kept", "move", "end"}));
  EXPECT_EQ(lines[1]["source"], target("a.fits").string());
  EXPECT_EQ(lines[1]["reason"], "the file under this name is no longer the one this output wrote");
  EXPECT_EQ(lines[4]["moved"], 1);
  EXPECT_EQ(lines[4]["kept"], 2);
}

TEST_F(OutputRemoval, OutputsAndRawFilesAreProvenOrTheRemovalIsBlocked) {
  const fs::path manifest_path = written();
  const std::string raw_a = read_file(raw() / "n/a.fits");

  // The written file is put aside (keeping its identity) while another one takes its name.
  fs::rename(target("a.fits"), root() / "a.written");
  write_file(target("a.fits"), std::string(4096, 'a') + "A");  // same size, other bytes
  // Other bytes under the name give "changed", which blocks the removal even though two items are
  // fine. Equal bytes in a different file give "superseded" instead, which does not block.
  RemovalPlan r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"changed", "removable", "removable"}));
  EXPECT_EQ(reason(r.items[0]), "the generated file was changed after output");
  EXPECT_FALSE(r.can_execute());
  fs::remove(target("a.fits"));
  // Renaming the original back, rather than writing its bytes again, restores its identity too; a
  // new file with equal bytes would be judged superseded.
  fs::rename(root() / "a.written", target("a.fits"));
  EXPECT_EQ(read_file(target("a.fits")), raw_a);

  fs::remove(raw() / "n/b.fits");
  // Sets up two separate failures of the raw check: b has a file at its place with other data,
  // while c has none there, since its copy is parked under a name that neither the manifest nor
  // the catalogue knows.
  write_file(raw() / "n/b.fits", "other data");
  write_file(raw() / "n/c.fits.gone", read_file(raw() / "n/c.fits"));
  fs::remove(raw() / "n/c.fits");
  r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"removable", "raw_unconfirmed", "raw_unconfirmed"}));
  EXPECT_EQ(reason(r.items[1]), "the raw file no longer holds the data of this output");
  EXPECT_EQ(r.items[1].raw_issue(), std::string(RAW_DIFFERENT));
  EXPECT_EQ(reason(r.items[2]), "no raw file was found at its recorded or catalogued location");
  EXPECT_EQ(r.items[0].raw_issue(), std::nullopt);

  // Restored raw files make the outputs removable again.
  fs::remove(raw() / "n/b.fits");
  // This is a new file with the old 4097 bytes. It is accepted, so for copies the raw data is
  // confirmed by content and not by file identity.
  write_file(raw() / "n/b.fits", std::string(4096, 'b') + "b");
  fs::rename(raw() / "n/c.fits.gone", raw() / "n/c.fits");
  EXPECT_EQ(statuses(build_removal_plan(manifest_path, &db())),
            (std::vector<std::string>{"removable", "removable", "removable"}));

  // A raw name that now leads to another output of the same run confirms nothing.
  fs::rename(raw() / "n/c.fits", raw() / "n/c.fits.gone");
  // The link can be followed to an existing file, yet the reason is RAW_MISSING and not
  // RAW_DIFFERENT: a path that ends in this output is not counted as a raw file at all. Otherwise
  // an output could vouch for itself and the last copy would be deleted.
  fs::create_symlink(target("b.fits"), raw() / "n/c.fits");
  r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(r.items[2].status, "raw_unconfirmed");
  EXPECT_EQ(reason(r.items[2]), std::string(RAW_MISSING));
}

TEST_F(OutputRemoval, ARawFileMovedThroughTheCatalogueIsFoundOnlyWithASession) {
  const fs::path manifest_path = written();
  fs::create_directories(raw() / "sorted");
  fs::rename(raw() / "n/a.fits", raw() / "sorted/a.fits");
  // The manifest still holds the old source path; only the catalogue row knows the new one. That
  // is why the review with a session finds the file and the one without reports it as unconfirmed.
  db().exec("UPDATE frame SET relative_path = 'sorted/a.fits' WHERE id = ?", {lights_[0]});
  const RemovalPlan with = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(with.items[0].status, "removable");
  EXPECT_EQ(with.items[0].catalogued, raw() / "sorted/a.fits");
  const RemovalPlan without = build_removal_plan(manifest_path);
  EXPECT_EQ(without.items[0].status, "raw_unconfirmed");
  EXPECT_FALSE(without.can_execute());
}

TEST_F(OutputRemoval, HardLinksNeedAnotherNameOfTheirFile) {
  const fs::path manifest_path = written(output_plan::MODE_HARDLINK);
  RemovalPlan r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"removable", "removable", "removable"}));
  // With a hard link, output and raw file are one file with two names. Once the raw name is gone,
  // the output is the last name, and deleting it would destroy the data, even though its bytes
  // match the record perfectly.
  fs::remove(raw() / "n/a.fits");
  r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(r.items[0].status, "raw_unconfirmed");
  EXPECT_EQ(reason(r.items[0]), "the raw file has no file name other than this output");
  EXPECT_EQ(r.items[0].raw_issue(), std::string(RAW_LAST_NAME));
  // Linking back from the output gives the same file a second name again, which is what makes the
  // plan executable.
  fs::create_hard_link(target("a.fits"), raw() / "n/a.fits");
  r = build_removal_plan(manifest_path, &db());
  ASSERT_TRUE(r.can_execute());
  const auto links = files_below(raw());
  execute_removal(db(), r);
  for (const char* name : {"a", "b", "c"}) {
    const fs::path raw_file = raw() / "n" / (std::string(name) + ".fits");
    EXPECT_TRUE(fs::exists(raw_file));
    // The count drops from 2 to 1: the removal took away the output's name, and the raw name still
    // holds the data.
    EXPECT_EQ(fs::hard_link_count(raw_file), 1U);
  }
  EXPECT_FALSE(fs::exists(out() / "M 31"));
}

TEST_F(OutputRemoval, RedirectionsAndRecordsOutsideTheRootAreRefused) {
  const fs::path manifest_path = written();
  const fs::path night = target("a.fits").parent_path();
  // The three files stay intact and reachable under their recorded paths, but through a link.
  // Deleting by path would then reach into a folder outside the output, so the review has to look
  // at the folders on the way and not just at the file.
  fs::rename(night, root() / "elsewhere");
  fs::create_directory_symlink(root() / "elsewhere", night);
  RemovalPlan r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"redirected", "redirected", "redirected"}));
  EXPECT_EQ(reason(r.items[0]), "a folder on the way to the generated file is now a link or junction");
  // Removing a directory symlink deletes the link and not the folder behind it, so the original
  // folder can be renamed back into place.
  fs::remove(night);
  fs::rename(root() / "elsewhere", night);

  fs::rename(target("c.fits"), root() / "c.fits");
  // Here the last part of the path is the link, not a folder above it, and the reason differs
  // accordingly.
  fs::create_symlink(root() / "c.fits", target("c.fits"));
  EXPECT_EQ(reason(build_removal_plan(manifest_path, &db()).items[2]), "the generated file was replaced by a link");
  fs::remove(target("c.fits"));
  fs::rename(root() / "c.fits", target("c.fits"));

  // The same redirection one level higher, at the output root itself, which gets a reason of its
  // own and affects the three items together.
  fs::rename(out(), root() / "out2");
  fs::create_directory_symlink(root() / "out2", out());
  r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"redirected", "redirected", "redirected"}));
  EXPECT_EQ(reason(r.items[0]), "the output folder now points to another location");
  fs::remove(out());
  fs::rename(root() / "out2", out());

  rewrite(manifest_path, [&](std::vector<Json>& lines) {
    // Three ways to miss the root: a path elsewhere, the root folder itself, and a path that
    // begins with the root as text but climbs out of it. In the last one the first ".." cancels "M
    // 31" and the second cancels the output folder, so comparing prefixes without resolving the
    // dots would accept it.
    const std::vector<std::string> targets{(raw() / "n/a.fits").string(), out().string(),
                                           (out() / "M 31/../../raw/n/c.fits").string()};
    size_t next = 0;
    for (Json& line : lines) {
      // The index advances on "move" lines only, so the header and end lines keep their content
      // and the targets are handed out in file order.
      if (line.value("kind", "") == "move") line["target"] = targets.at(next++);
    }
  });
  r = build_removal_plan(manifest_path, &db());
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"outside_root", "outside_root", "outside_root"}));
  EXPECT_EQ(reason(r.items[0]), "the recorded target is outside the output root");
  EXPECT_TRUE(fs::exists(raw() / "n/a.fits"));
}

TEST_F(OutputRemoval, ManifestsOfAnotherKindOrWithABadRootAreRefused) {
  const fs::path manifest_path = written();
  // The first two cases spoil the kind of the run, once by another value and once by a header that
  // is not an object. The other three spoil the root: dots that still lead to the same folder, a
  // relative path, and no root at all.
  const struct {
    std::function<void(std::vector<Json>&)> change;
    const char* error;
  } cases[] = {
      {[](std::vector<Json>& l) { l[0]["run_kind"] = "organise"; }, "the manifest does not describe a stacking output"},
      {[](std::vector<Json>& l) { l[0] = Json::array(); }, "the manifest does not describe a stacking output"},
      {[&](std::vector<Json>& l) { l[0]["root"] = (out() / "../out").string(); }, "the stacking output root is invalid"},
      {[](std::vector<Json>& l) { l[0]["root"] = "relative/out"; }, "the stacking output root is invalid"},
      {[](std::vector<Json>& l) { l[0].erase("root"); }, "the stacking output root is invalid"},
  };
  const std::string original = read_file(manifest_path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    rewrite(manifest_path, c.change);
    EXPECT_EQ(error_of([&] { build_removal_plan(manifest_path, &db()); }), c.error);
    fs::remove(manifest_path);
    // Puts the original bytes back, so that a case starts from a valid manifest and not from the
    // damage of the one before.
    write_file(manifest_path, original);
  }
  // Damaged lines are skipped.
  write_file(root() / "tmp", original + "{\"kind\": \"move\", \"target\": 5\n");
  fs::remove(manifest_path);
  fs::rename(root() / "tmp", manifest_path);
  EXPECT_EQ(build_removal_plan(manifest_path, &db()).items.size(), 3U);
  EXPECT_THROW(build_removal_plan(root() / "missing.jsonl", &db()), FileNotFoundError);
}

TEST_F(OutputRemoval, ExecutionChecksEverythingAgain) {
  const fs::path manifest_path = written();
  RemovalPlan reviewed = build_removal_plan(manifest_path, &db());
  // A line appended after the review.
  {
    // The inner scope ends the life of this manifest object before execution reads the file again.
    // The added line is well formed and its target lies inside the root, so the refusal comes from
    // the record having changed, not from a bad line.
    manifest::Manifest m = manifest::Manifest::open(manifest_path);
    m.record({lights_[0], "/x", (out() / "M 31/x.fits").string(), "copy_verify", std::string(64, 'a'), 1, now_text()});
  }
  EXPECT_EQ(error_of([&] { execute_removal(db(), reviewed); }), "the output record changed since it was checked");
  EXPECT_TRUE(fs::exists(target("a.fits")));
  // The refusal comes before a removal manifest is created, so a rejected attempt leaves no trace
  // in the history.
  EXPECT_EQ(manifest::list_manifests(manifest::STACKING_OUTPUT_REMOVAL).size(), 0U);
}

TEST_F(OutputRemoval, AFileChangedAfterTheReviewOrDuringTheRunStays) {
  const fs::path manifest_path = written();
  const RemovalPlan reviewed = build_removal_plan(manifest_path, &db());
  const std::string b = read_file(target("b.fits"));
  // The modification time is saved because equal bytes alone do not bring the file back to the
  // state the output recorded.
  const auto written_at = fs::last_write_time(target("b.fits"));
  write_file(target("b.fits"), "edited");
  // The check before the run covers the whole set: one changed file stops the removal before
  // a.fits, which comes first and is unchanged, is touched.
  EXPECT_EQ(error_of([&] { execute_removal(db(), reviewed); }), "the stacking output is not safe to remove");
  EXPECT_TRUE(fs::exists(target("a.fits")));
  // Its bytes and its time back: the file is the written one again.
  write_file(target("b.fits"), b);
  fs::last_write_time(target("b.fits"), written_at);

  const manifest::Manifest removal = execute_removal(db(), reviewed, [&](int64_t at, int64_t, const RemovalItem&) {
    // The callback runs before its file is removed. The file passed the check at the start and is
    // altered just before its turn, so only a second check right at the deletion can catch it.
    if (at == 2) write_file(target("b.fits"), b + "more");
  });
  const std::vector<Json> lines = lines_of(removal.path());
  EXPECT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "move", "end"}));
  EXPECT_EQ(keys(lines[2]), (std::vector<std::string>{"kind", "frame_id", "source", "target", "error", "at"}));
  const std::string error = lines[2]["error"];
  // The error starts with the status the file has now. This failure concerns one file only: the
  // run goes on to c.fits and ends with 2 moved and 1 failed.
  EXPECT_TRUE(error.starts_with("changed: ")) << error;
  EXPECT_TRUE(fs::exists(target("b.fits")));
  EXPECT_FALSE(fs::exists(target("a.fits")));
  EXPECT_FALSE(fs::exists(target("c.fits")));
  EXPECT_EQ(lines[4]["moved"], 2);
  EXPECT_EQ(lines[4]["failed"], 1);
}

TEST_F(OutputRemoval, AnInjectedFailureKeepsOnlyThatFile) {
  const fs::path manifest_path = written();
  const RemovalPlan reviewed = build_removal_plan(manifest_path, &db());
  // The seam is asked before the real file call: a non-zero errno makes the call fail, and 0 lets
  // it through. Only the unlink of b.fits fails here.
  platform::files::install_seam({[&](platform::files::Call call, const fs::path& path) {
    return call == platform::files::Call::unlink && path.filename() == "b.fits" ? EIO : 0;
  }});
  const manifest::Manifest removal = execute_removal(db(), reviewed);
  // Cleared before the checks, because an ASSERT that fails returns from the test at once and
  // would leave the seam installed for the tests after it.
  platform::files::clear_seam();
  const std::vector<Json> lines = lines_of(removal.path());
  ASSERT_EQ(kinds(lines), (std::vector<std::string>{"run", "move", "failed", "move", "end"}));
  const std::string error = lines[2]["error"];
  // EIO has the value 5, so the system error reaches the record with its number.
  EXPECT_NE(error.find("[Errno 5]"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(target("b.fits")));
  // A partial removal can be taken up again: a new review sees the two deleted files as absent and
  // b.fits as still removable.
  EXPECT_EQ(statuses(build_removal_plan(manifest_path, &db())),
            (std::vector<std::string>{"absent", "removable", "absent"}));
}

}  // namespace
}  // namespace corvane::test
