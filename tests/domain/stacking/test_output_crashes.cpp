// Stacking output runs killed (SIGKILL) at each named point in a second process: raw files keep
// their bytes, times and links, no final name holds an incomplete file, every recorded file is
// what its line says, and the next review sees exactly what was written or removed.

#include <gtest/gtest.h>

#include "domain/fileops/reconcile.hpp"
#include "domain/stacking/output_fixture.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/output_run.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"
#include "support/process.hpp"

namespace corvane::test {
namespace {

class OutputCrashes : public OutputTest {
 protected:
  QStringList raws() const {
    QStringList out;
    for (const char* name : {"a", "b", "c"}) out << QString::fromStdString((raw() / "n" / (std::string(name) + ".fits")).string());
    return out;
  }
  // The one manifest of `kind` (the newest).
  static fs::path newest(std::string_view kind) {
    const auto found = manifest::list_manifests(kind);
    return found.empty() ? fs::path() : found.front();
  }
  // Raw files as before; with links, each raw may gain exactly the links that now exist.
  void expect_raws_intact(const std::map<std::string, std::string>& before, bool links) {
    const auto now = files_below(raw());
    ASSERT_EQ(now.size(), before.size());
    for (const auto& [path, facts] : before) {
      const std::string name = fs::path(path).filename().string();
      const int64_t made = links && fs::exists(target(name)) ? 1 : 0;
      std::istringstream was(facts), is(now.at(path));
      std::string size, time, link_count, hash, size2, time2, link_count2, hash2;
      was >> size >> time >> link_count >> hash;
      is >> size2 >> time2 >> link_count2 >> hash2;
      EXPECT_EQ(size2, size) << path;
      EXPECT_EQ(time2, time) << path;
      EXPECT_EQ(hash2, hash) << path;
      EXPECT_EQ(std::stoll(link_count2), std::stoll(link_count) + made) << path;
    }
  }
  // Below the output root: at most one partial, every other file the full copy of its raw file.
  void expect_no_incomplete_file() {
    EXPECT_LE(partials(out()).size(), 1U);
    if (!fs::exists(out())) return;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      if (!entry.is_regular_file() || entry.path().filename().string().ends_with(".corvane-part")) continue;
      EXPECT_EQ(platform::file_hash(entry.path()), platform::file_hash(raw() / "n" / entry.path().filename())) << entry.path();
    }
  }
};

TEST_F(OutputCrashes, AWriteKilledAtAnyPointLeavesOnlyWhatItRecorded) {
  const struct {
    const char* mode;
    const char* point;
  } cases[] = {
      {"copy", "output writing"},     {"copy", "partial flushed"},       {"copy", "copy published"},
      {"copy", "output move recorded"}, {"hardlink", "output writing"}, {"hardlink", "output link made"},
      {"hardlink", "output move recorded"},
  };
  const auto before = files_below(raw());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " at " + c.point);
    fs::remove_all(out());
    for (const fs::path& old : manifest::list_manifests(manifest::STACKING_OUTPUT)) fs::remove(old);
    Helper helper(QString::fromUtf8(CORVANE_STACKING_HELPER),
                  QStringList{"output-stops", QString::fromStdString(data_dir().string()),
                              QString::fromStdString(out().string()), "M 31/Final/Ha - Ha/2024-03-05", c.mode,
                              QString::number(project_), c.point, "2"}
                      << raws());
    EXPECT_EQ(helper.first_line(), std::string("at ") + c.point);
    helper.kill();

    expect_raws_intact(before, std::string(c.mode) == "hardlink");
    expect_no_incomplete_file();
    const fs::path run = newest(manifest::STACKING_OUTPUT);
    ASSERT_FALSE(run.empty());
    const manifest::Manifest m = manifest::Manifest::open(run);
    std::set<std::string> recorded;
    for (const manifest::MoveRecord& move : m.moves()) {
      EXPECT_EQ(platform::file_hash(move.target), move.file_hash.value_or("")) << move.target;
      recorded.insert(move.target);
    }
    EXPECT_FALSE(m.ended().has_value());
    ASSERT_EQ(output_run::output_manifests(project_).size(), 1U);

    // A new review: recorded files are present, the rest can be written; the removal review sees
    // the recorded ones.
    const output_plan::OutputPlan again = plan(c.mode);
    for (const output_plan::OutputItem& item : again.items) {
      const bool there = fs::exists(item.target);
      EXPECT_EQ(item.status, there ? "already_present" : "ready") << item.target;
      if (recorded.contains(item.target.string())) {
        EXPECT_TRUE(there) << item.target;
      }
    }
    const output_removal::RemovalPlan review = output_removal::build_removal_plan(run, &db());
    EXPECT_EQ(review.items.size(), recorded.size());
    for (const output_removal::RemovalItem& item : review.items) EXPECT_EQ(item.status, "removable") << item.target;
  }
}

// A write killed at any point is settled by the next check of interrupted runs: no partial copy
// stays, every file left below the root is a recorded, verified copy or link of its raw file, the
// check reports what it recorded and what was never written, the run is closed, and a second
// check writes nothing.
TEST_F(OutputCrashes, AKilledWriteIsSettledByTheNextCheck) {
  const struct {
    const char* mode;
    const char* point;
    int occurrence;
    int64_t recorded;     // files found written and recorded by the check
    int64_t not_written;  // files the check records as never written
  } cases[] = {
      {"copy", "output writing", 2, 0, 2},
      {"copy", "output intent flushed", 2, 0, 2},
      {"copy", "partial flushed", 2, 0, 2},
      {"copy", "copy published", 2, 1, 1},
      {"copy", "output move recorded", 2, 0, 1},
      {"copy", "output before the end line", 1, 0, 0},
      {"hardlink", "output intent flushed", 2, 0, 2},
      {"hardlink", "output link made", 2, 1, 1},
      {"hardlink", "output move recorded", 3, 0, 0},
  };
  const auto before = files_below(raw());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " at " + c.point);
    fs::remove_all(out());
    for (const fs::path& old : manifest::list_manifests(manifest::STACKING_OUTPUT)) fs::remove(old);
    Helper helper(QString::fromUtf8(CORVANE_STACKING_HELPER),
                  QStringList{"output-stops", QString::fromStdString(data_dir().string()),
                              QString::fromStdString(out().string()), "M 31/Final/Ha - Ha/2024-03-05", c.mode,
                              QString::number(project_), c.point, QString::number(c.occurrence)}
                      << raws());
    EXPECT_EQ(helper.first_line(), std::string("at ") + c.point);
    helper.kill();
    const fs::path run = newest(manifest::STACKING_OUTPUT);
    ASSERT_FALSE(run.empty());
    ASSERT_EQ(reconcile::open_runs(), std::vector<fs::path>{run});

    const reconcile::Report report = reconcile::run(db());
    EXPECT_FALSE(report.error.has_value()) << report.error.value_or("");
    EXPECT_EQ(report.copies_recorded, c.recorded);
    EXPECT_EQ(report.copies_not_written, c.not_written);
    EXPECT_EQ(report.copies_removed, 0);
    EXPECT_EQ(report.changed(), c.recorded + c.not_written > 0);
    EXPECT_TRUE(report.open.empty());

    expect_raws_intact(before, std::string(c.mode) == "hardlink");
    EXPECT_TRUE(partials(out()).empty());
    const manifest::Manifest m = manifest::Manifest::open(run);
    std::set<std::string> recorded;
    for (const manifest::MoveRecord& move : m.moves()) {
      EXPECT_EQ(platform::file_hash(move.target), move.file_hash.value_or("")) << move.target;
      ASSERT_TRUE(move.written.has_value()) << move.target;
      const auto status = platform::files::status(move.target, false);
      EXPECT_EQ(move.written->file_id, status.file_id) << move.target;
      recorded.insert(move.target);
    }
    std::set<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      if (entry.is_regular_file()) present.insert(entry.path().string());
    }
    EXPECT_EQ(present, recorded);
    EXPECT_TRUE(reconcile::open_runs().empty());
    EXPECT_EQ(output_run::output_state(m), "interrupted");

    // A second check finds nothing open and writes nothing.
    const std::string settled = read_file(run);
    EXPECT_TRUE(reconcile::run(db()).quiet());
    EXPECT_EQ(read_file(run), settled);

    // Every recorded file can be removed; nothing is left behind for good.
    const output_removal::RemovalPlan review = output_removal::build_removal_plan(run, &db());
    EXPECT_EQ(review.items.size(), recorded.size());
    for (const output_removal::RemovalItem& item : review.items) EXPECT_EQ(item.status, "removable") << item.target;
  }
}

TEST_F(OutputCrashes, ARemovalKilledAtAnyPointDeletesOnlyProvenFiles) {
  const struct {
    const char* point;
    int occurrence;
  } cases[] = {{"output unlinked", 2}, {"output removal recorded", 2}, {"output folder pruned", 1}};
  const auto before = files_below(raw());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    fs::remove_all(out());
    const fs::path run = output_run::execute(db(), plan()).path();
    Helper helper(QString::fromUtf8(CORVANE_STACKING_HELPER),
                  {"removal-stops", QString::fromStdString(data_dir().string()), QString::fromStdString(run.string()),
                   c.point, QString::number(c.occurrence)});
    EXPECT_EQ(helper.first_line(), std::string("at ") + c.point);
    helper.kill();

    expect_raws_intact(before, false);
    const fs::path removal = newest(manifest::STACKING_OUTPUT_REMOVAL);
    ASSERT_FALSE(removal.empty());
    for (const manifest::MoveRecord& move : manifest::Manifest::open(removal).moves()) {
      EXPECT_FALSE(fs::exists(move.source)) << move.source;
    }
    const output_removal::RemovalPlan review = output_removal::build_removal_plan(run, &db());
    int absent = 0;
    for (const output_removal::RemovalItem& item : review.items) {
      EXPECT_EQ(item.status, fs::exists(item.target) ? "removable" : "absent") << item.target;
      absent += item.status == "absent";
    }
    // Folders are pruned only once the night folder is empty, after the last file.
    EXPECT_EQ(absent, c.point == std::string("output folder pruned") ? 3 : 2);
    for (const fs::path& old : manifest::list_manifests(manifest::STACKING_OUTPUT)) fs::remove(old);
  }
}

}  // namespace
}  // namespace corvane::test
