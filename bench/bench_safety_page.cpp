// The Storage and copies page on the interface thread, and the Database copies dialog.
//
// Applying an overview: 2,000 projects and 50 volumes handed to a shown page as its read thread
// would hand them, through the presenter into both collections and the first page of cards,
// with the layout that follows (target: within 100 ms). "first" is a fresh page; "changed" a
// page that already shows another overview of the same size.
//
// One search keystroke: the project collection of the same overview filtered by a query one
// letter longer or shorter than the one before, with its first page of cards (target: 30 ms).
//
// The dialog's `reload` over ten copies of the generated 100,000-frame catalogue: every copy
// counted table by table against the open catalogue (target: within 1 s).
//
// The page's read of 20,000 real 1 KiB files in 200 folders, every frame hashed on a confirmed
// volume: in process and with its file questions asked of the program's own file helper (the
// program must be built beside this benchmark), to show what the helper's safety costs.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/overview/safety_files.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "generated_archive.hpp"
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/safety/safety_page.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

using corvane::safety::ProjectSafety;
using corvane::safety::SafetyOverview;
using corvane::safety::VolumeSafety;

constexpr int PROJECTS = 2000;
constexpr int VOLUMES = 50;
constexpr int COPIES = 10;

// Names like capture targets with a season, so a search narrows step by step.
std::string project_name(int i) {
  return std::string(bench::TARGETS[static_cast<size_t>(i) % bench::TARGETS.size()]) + " " +
         bench::FILTERS[static_cast<size_t>(i / 12) % bench::FILTERS.size()] + " season " + std::to_string(2000 + i / 84);
}

// `shift` moves every verdict and count, so two overviews differ in every card.
SafetyOverview overview(int shift) {
  static const char* verdicts[] = {"critical", "attention", "protected"};
  SafetyOverview found;
  for (int i = 1; i <= VOLUMES; ++i) {
    found.volumes.push_back({.location_id = i,
                             .label = "Archive drive " + std::to_string(i),
                             .mount = "/media/archive" + std::to_string(i),
                             .connected = (i + shift) % 5 != 0,
                             .identity_matches = true,
                             .frames = 2000L * i + shift,
                             .projects = 40,
                             .bytes = 52428800L * 2000 * i,
                             .total_bytes = 4000000000000L,
                             .free_bytes = i % 7 == 0 ? std::nullopt : std::optional<int64_t>(1000000000L * (i + shift)),
                             .last_scanned_at = "2025-10-0" + std::to_string(1 + i % 9) + "T21:00:00+00:00"});
  }
  for (int i = 1; i <= PROJECTS; ++i) {
    const int64_t files = 50 + (i * 37 + shift) % 400;
    ProjectSafety p{.project_id = i,
                    .name = project_name(i),
                    .status = "active",
                    .files = files,
                    .bytes = files * 52428800,
                    .volumes = {"Archive drive " + std::to_string(1 + i % VOLUMES)},
                    .online_volumes = 1,
                    .hashed_files = files - (i + shift) % 3,
                    .verified_files = (i + shift) % 3 == 2 ? files : files / 2,
                    .safety = verdicts[(i + shift) % 3],
                    .volume_ids = {1 + i % VOLUMES}};
    found.projects.push_back(std::move(p));
  }
  found.archive_files = 400000;
  found.archive_verified_files = 200000 + shift;
  return found;
}

// The data folder and a settings file of the benchmark's own, both removed at its end.
class Profile {
 public:
  explicit Profile(const std::string& name)
      : folder_(name), settings_(fs::temp_directory_path() / ("corvane-bench-" + name + "-settings.ini")) {
    platform::set_settings_file(settings_);
  }
  ~Profile() {
    platform::set_settings_file(std::nullopt);
    std::error_code ignored;
    fs::remove(settings_, ignored);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

 private:
  bench::DataFolder folder_;
  fs::path settings_;
};

const SafetyOverview& prepared(int shift) {
  static const std::vector<SafetyOverview> both{overview(0), overview(1)};
  return both[static_cast<size_t>(shift % 2)];
}

// A page as the window shows it, reading nothing of its own.
std::unique_ptr<ui::safety::SafetyPage> shown_page() {
  auto page = std::make_unique<ui::safety::SafetyPage>([] { return SafetyOverview{}; });
  page->resize(1400, 900);
  page->show();
  QApplication::processEvents();
  return page;
}

// Hands the overview over as the read thread's result arrives, then lets the layout run.
void apply(ui::safety::SafetyPage& page, const SafetyOverview& found) {
  emit page.loader()->finished(found);
  QApplication::processEvents();
}

}  // namespace

static void BM_ApplyOverviewFirst(benchmark::State& state) {
  const Profile profile("safety-page");
  for (auto _ : state) {
    state.PauseTiming();
    auto page = shown_page();
    state.ResumeTiming();
    apply(*page, prepared(0));
    state.PauseTiming();
    state.counters["cards"] = static_cast<double>(page->projects->cards().size() + page->volumes->cards().size());
    state.counters["projects"] = page->project_count();
    page.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyOverviewFirst)->Unit(benchmark::kMillisecond)->Iterations(20);

static void BM_ApplyOverviewChanged(benchmark::State& state) {
  const Profile profile("safety-page");
  auto page = shown_page();
  apply(*page, prepared(0));
  int shift = 0;
  for (auto _ : state) apply(*page, prepared(++shift));
  state.counters["cards"] = static_cast<double>(page->projects->cards().size() + page->volumes->cards().size());
}
BENCHMARK(BM_ApplyOverviewChanged)->Unit(benchmark::kMillisecond);

static void BM_SearchKeystroke(benchmark::State& state) {
  const Profile profile("safety-page");
  auto page = shown_page();
  apply(*page, prepared(0));
  ui::safety::SafetyCollection& projects = *page->projects;
  // Typing "m 3" one letter at a time and taking it back again.
  const std::vector<QString> queries{QStringLiteral("m"), QStringLiteral("m "), QStringLiteral("m 3"),
                                     QStringLiteral("m "), QStringLiteral("m"), QString()};
  size_t step = 0;
  for (auto _ : state) {
    projects.search->setText(queries[step++ % queries.size()]);
    projects.apply_search();
    QApplication::processEvents();
  }
  state.counters["rows"] = projects.model->rowCount();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

static void BM_DatabaseCopiesReload(benchmark::State& state) {
  const Profile profile("database-copies");
  db::session_scope([](db::Session& s) { bench::fill_archive(s); });
  const db::snapshots::Snapshot first = db::snapshots::take(*db::init(), db::snapshots::ROUTINE);
  // The other nine are the same file under the names of earlier weeks.
  for (int week = 1; week < COPIES; ++week) {
    char name[64];
    std::snprintf(name, sizeof name, "corvane-202501%02dT210000-routine.sqlite3", week);
    fs::copy_file(first.path, db::snapshots::backup_dir() / name);
  }
  ui::recovery::BackupDialog dialog;
  for (auto _ : state) dialog.reload();
  state.counters["copies"] = static_cast<double>(dialog.copies().size());
  state.counters["MB_each"] = static_cast<double>(first.size_bytes) / 1e6;
  db::reset();
}
BENCHMARK(BM_DatabaseCopiesReload)->Unit(benchmark::kMillisecond)->Iterations(5);


namespace {

constexpr int READ_FILES = 20000;
constexpr int READ_FOLDERS = 200;

// A catalogue of READ_FILES real files under one confirmed location, their stamps as stored.
struct ReadArchive {
  ReadArchive() : profile("safety-read") {
    root = fs::temp_directory_path() / ("corvane-bench-safety-files-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string bytes(1024, 'x');
    db::session_scope([&](db::Session& s) {
      db::StorageLocation location{.label = "Archive",
                                   .volume_id = storage_identity::volume_info(root.string()).volume_id,
                                   .last_known_mount = root.string()};
      db::insert(s, location);
      db::Project project{.name = "M 31"};
      db::insert(s, project);
      char digest[65];
      for (int i = 0; i < READ_FILES; ++i) {
        const std::string rel = "night" + std::to_string(i % READ_FOLDERS) + "/light" + std::to_string(i) + ".fits";
        const fs::path path = root / rel;
        if (i < READ_FOLDERS) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        struct stat st{};
        ::stat(path.c_str(), &st);
        std::snprintf(digest, sizeof digest, "%064x", i + 1);
        db::Frame row{.project_id = project.id,
                      .storage_location_id = location.id,
                      .relative_path = rel,
                      .file_size_bytes = static_cast<int64_t>(st.st_size),
                      .file_hash = std::string(digest),
                      .file_mtime = std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
                                                   st.st_mtim.tv_nsec),
                      .frame_type = "light"};
        db::insert(s, row);
      }
    });
  }
  ~ReadArchive() {
    db::reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Profile profile;
  fs::path root;
};

}  // namespace

static void BM_PageReadInProcess(benchmark::State& state) {
  const ReadArchive archive;
  SafetyOverview found;
  for (auto _ : state) found = db::session_scope([](db::Session& s) { return safety::overview(s); });
  state.counters["files"] = static_cast<double>(found.archive_files);
}
BENCHMARK(BM_PageReadInProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PageReadThroughHelper(benchmark::State& state) {
  const fs::path program = platform::executable_path().parent_path() / "corvane";
  if (!fs::exists(program)) {
    state.SkipWithError("the program is not built beside the benchmark");
    return;
  }
  const ReadArchive archive;
  SafetyOverview found;
  for (auto _ : state) {
    auto scope = backup_io::bounded(nullptr, nullptr, backup_io::Options{backup_io::TIMEOUT, {program.string(), "--backup-file-io"}, {}});
    found = db::session_scope([](db::Session& s) { return safety::overview(s, safety_files::through_helper()); });
  }
  state.counters["files"] = static_cast<double>(found.archive_files);
}
BENCHMARK(BM_PageReadThroughHelper)->Unit(benchmark::kMillisecond)->Iterations(3);
