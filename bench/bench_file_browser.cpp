// The File browser on the generated archive of 100,000 frames in 3,000 capture blocks over two
// volumes, with 2,000 processing outputs, built once per process: the folders
// read as it runs on the catalogue-read lane, applying a value (map and first listing), a
// folder's listing, a search keystroke in the archive scope and the unfiltered archive scope.
// The page runs offscreen in the dark theme.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/ingest/catalogue_queries.hpp"
#include "platform/paths.hpp"
#include "ui/file_browser_archive.hpp"
#include "ui/files/browser_catalogue.hpp"
#include "ui/files/browser_listing.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/theme/theme.hpp"

using namespace corvane;
using namespace corvane::ui::files;
namespace fs = std::filesystem;

namespace {

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-file-browser-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    made_ = db::session_scope(engine_, [](db::Session& s) { return test::generate_browser_archive(s); });
    catalogue_ = std::make_shared<const BrowserCatalogue>(read_catalogue());
  }
  ~Archive() {
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  const test::BrowserArchive& made() const { return made_; }
  const std::shared_ptr<const BrowserCatalogue>& catalogue() const { return catalogue_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
  test::BrowserArchive made_;
  std::shared_ptr<const BrowserCatalogue> catalogue_;
};

const Archive& archive() {
  static const Archive a;
  return a;
}

// A page showing the archive's value, without reading the catalogue again.
std::unique_ptr<ScanRootsPage> page() {
  auto shown = std::make_unique<ScanRootsPage>(nullptr, nullptr, ui::window::ShowTask{},
                                               [] { return CatalogueValue{}; });
  shown->apply_catalogue(archive().catalogue());
  return shown;
}

void set_scope(ScanRootsPage& page, const char* value) {
  page.scope_box()->setCurrentIndex(page.scope_box()->findData(QString::fromLatin1(value)));
}

}  // namespace

// What the read lane runs: the folders query and the value's lookups and search texts.
static void BM_FoldersReadOnTheReadLane(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::make_shared<const BrowserCatalogue>(catalogue_queries::folders(archive().engine())));
  }
  state.counters["items"] = static_cast<double>(archive().catalogue()->snapshot().items.size());
}
BENCHMARK(BM_FoldersReadOnTheReadLane)->Unit(benchmark::kMillisecond);

// Its two halves: the query, and the lookups and search texts made from its value.
static void BM_FoldersQuery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(catalogue_queries::folders(archive().engine()));
}
BENCHMARK(BM_FoldersQuery)->Unit(benchmark::kMillisecond);

static void BM_CatalogueViewAlone(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(import_history::catalog_snapshot(session));
}
BENCHMARK(BM_CatalogueViewAlone)->Unit(benchmark::kMillisecond);

static void BM_ImportSummariesAlone(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(import_history::summaries(session));
}
BENCHMARK(BM_ImportSummariesAlone)->Unit(benchmark::kMillisecond);

static void BM_ValueLookups(benchmark::State& state) {
  const CatalogueValue value = archive().catalogue()->value();
  for (auto _ : state) benchmark::DoNotOptimize(BrowserCatalogue(value));
}
BENCHMARK(BM_ValueLookups)->Unit(benchmark::kMillisecond);

// The map rebuilt and the first listing shown, on the GUI thread.
static void BM_ApplyValue(benchmark::State& state) {
  auto shown = page();
  for (auto _ : state) shown->apply_catalogue(archive().catalogue());
  state.counters["rows"] = shown->count();
}
BENCHMARK(BM_ApplyValue)->Unit(benchmark::kMillisecond);

// Opening a folder: the folder of every night (1,500 subfolders, most of the archive below it)
// and one capture block's folder.
static void BM_FolderListing(benchmark::State& state) {
  auto shown = page();
  const auto& made = archive().made();
  const std::string& folder = state.range(0) == 0 ? made.top : made.block;
  for (auto _ : state) {
    state.PauseTiming();
    shown->select_storage(made.archive, "");
    state.ResumeTiming();
    shown->select_storage(made.archive, folder);
  }
  state.counters["rows"] = shown->count();
}
BENCHMARK(BM_FolderListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke in the archive scope: a narrow search (one night) and a broad one (a filter
// name found in a good part of all paths).
static void BM_SearchKeystrokeInTheArchive(benchmark::State& state) {
  auto shown = page();
  set_scope(*shown, "archive");
  const QString typed = state.range(0) == 0 ? QStringLiteral("2021-03-1") : QStringLiteral("_ha_");
  for (auto _ : state) {
    state.PauseTiming();
    shown->search_field()->setText(typed.left(typed.size() - 1));
    state.ResumeTiming();
    shown->search_field()->setText(typed);
  }
  state.counters["rows"] = shown->count();
}
BENCHMARK(BM_SearchKeystrokeInTheArchive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every file of the archive, unfiltered, in the table.
static void BM_ArchiveScopeUnfiltered(benchmark::State& state) {
  auto shown = page();
  shown->select_storage(archive().made().archive, archive().made().block);
  for (auto _ : state) {
    state.PauseTiming();
    set_scope(*shown, "current");
    state.ResumeTiming();
    set_scope(*shown, "archive");
  }
  state.counters["rows"] = shown->count();
}
BENCHMARK(BM_ArchiveScopeUnfiltered)->Unit(benchmark::kMillisecond);

// The listing alone, without the table, for the same view.
static void BM_ArchiveListingWithoutTheTable(benchmark::State& state) {
  const ListingRequest request{.node = Node{STORAGE_LOCATION, archive().made().archive, {}, std::nullopt}, .archive = true};
  for (auto _ : state) benchmark::DoNotOptimize(list_view(archive().catalogue(), request));
}
BENCHMARK(BM_ArchiveListingWithoutTheTable)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::theme::apply(app, QStringLiteral("dark"));
  benchmark::Initialize(&argc, argv);
  archive();  // built once, outside every measurement
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
