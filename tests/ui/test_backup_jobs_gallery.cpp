// Renders the jobs tab of the Backup manager to PNG files in the build tree
// (gallery/backup-jobs-*.png): one card in each kind of state, problems with their buttons, open
// details and the deleted jobs listed, and the tab without jobs; light, dark and German. Checks
// that no label is clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>

#include "ui/backup/repository/jobs_tab.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/gallery_support.hpp"

namespace corvane::test {
namespace {

using backup_jobs::Job;
using backup_workspace::Snapshot;

struct Look {
  const char* theme;
  const char* language;
};
const std::vector<Look> LOOKS{{"dark", "en"}, {"light", "en"}, {"light", "de"}};

Job job(const std::string& id, const std::string& name, std::optional<std::vector<int64_t>> projects = std::nullopt) {
  return Job{.id = id, .name = name, .root = "/mnt/backup/" + id, .project_ids = std::move(projects)};
}

// One job in each state the cards tell apart.
Snapshot jobs_in_every_state() {
  Snapshot s;
  s.jobs = {job("a", "Nightly to NAS"), job("b", "Travel drive", std::vector<int64_t>{1, 2, 3}),
            job("c", "Offsite archive"), job("d", "New disk"), job("e", "Unchecked"), job("f", "Current copy")};
  s.deleted_jobs = {job("x", "Old laptop backup"), job("y", "Retired NAS")};
  s.health["a"].state = "running";
  s.destination_state["b"] = "changed";
  auto& failing = s.health["c"];
  failing.warnings = {"failed", "old"};
  failing.error = "OSError: [Errno 5] Input/output error";
  failing.last_backup = "2026-01-02T03:04:05+00:00";
  s.runs = {backup_workspace::Run{.id = "r1", .status = "failed", .job_id = std::string("c")}};
  s.health["d"].warnings = {"never"};
  s.availability = {{"a", true}, {"b", true}, {"c", false}, {"d", true}, {"f", true}};
  s.capacity["f"] = {2LL << 40, 1536LL << 20};
  auto& good = s.health["f"];
  good.last_backup = "2026-03-01T21:00:00+00:00";
  good.last_check = "2026-03-02T21:00:00+00:00";
  good.next_backup = "2026-03-03T21:00:00+00:00";
  good.settings.enabled = true;
  good.settings.test_days = 30;
  good.last_test = Json{{"id", "t1"}, {"started_at", "2026-03-01T10:00:00+00:00"}, {"status", "complete"},
                        {"selected_files", 20}, {"total_files", 1200}};
  s.policies["f"] = backup_retention::Policy(true, 7, 4, 12, "UTC");
  s.bindings["f"] = backup_devices::Binding{.root = "/mnt/backup/f", .identity = "volume:1234-ABCD", .kind = "volume",
                                            .bound_at = "2026-01-01T12:00:00+00:00"};
  return s;
}

class BackupJobsGallery : public TaskUiTest {};

TEST_F(BackupJobsGallery, RendersEveryStateWithDetailsAndDeletedJobs) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const Look& look : LOOKS) {
    SCOPED_TRACE(std::string(look.theme) + " " + look.language);
    apply(QString::fromLatin1(look.theme));
    const InLanguage language(look.language);
    WarningCollector warnings;
    BackupManagerPage page;
    page.jobs_tab->expanded_jobs = {"f"};
    page.jobs_tab->deleted_jobs_expanded = true;
    page.apply(jobs_in_every_state());
    page.resize(1280, 900);
    page.show();
    settle();
    // Tall enough that the whole tab shows without scrolling.
    page.resize(1280, page.scroll->widget()->sizeHint().height() + 200);
    QString name = QStringLiteral("backup-jobs-tab-%1").arg(QLatin1String(look.theme));
    if (std::string(look.language) != "en") name += QLatin1Char('-') + QLatin1String(look.language);
    EXPECT_TRUE(shot(page, name));
    EXPECT_TRUE(squeezed_wrapped_labels(page).isEmpty()) << squeezed_wrapped_labels(page).join("\n").toStdString();
    page.shutdown();

    BackupManagerPage empty;
    empty.apply(Snapshot{});
    empty.resize(1280, 900);
    empty.show();
    QString empty_name = QStringLiteral("backup-jobs-empty-%1").arg(QLatin1String(look.theme));
    if (std::string(look.language) != "en") empty_name += QLatin1Char('-') + QLatin1String(look.language);
    EXPECT_TRUE(shot(empty, empty_name));
    empty.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
}  // namespace corvane::test
