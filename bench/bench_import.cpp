// What the File browser and the removal dialog read from a catalogue of 100,000 frames with full
// headers, 20 imports and 10,000 processing outputs, built once per process: the whole catalogue
// view, the import history, the removal preview of one import, and the cleanup candidates.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/ingest/catalog_removal.hpp"
#include "domain/ingest/import_history.hpp"
#include "domain/ingest/processing_figures.hpp"

using namespace corvane;

namespace {

// Fills one temporary catalogue and times four reads of it. The benchmarks share that catalogue,
// and each opens its own session before its timed loop, so the first one to run builds the data
// outside the measurement. Frames are written in blocks, each with its own observing session and
// assigned to a single import, and the processing outputs are spread over the same imports.
constexpr int FRAMES = 100000;
constexpr int PER_BLOCK = 100;
constexpr int IMPORTS = 20;
constexpr int OUTPUTS = 10000;

// A header of about forty cards: the view must never load it.
Json header_for(int seq) {
  Json h = Json::object();
  // The value depends only on the frame's place in its block, so the 100 different headers of one
  // block come back in every other block.
  for (int card = 0; card < 40; ++card) h["KEY" + std::to_string(card)] = "value of card " + std::to_string(seq);
  return h;
}

class Catalogue {
 public:
  Catalogue() {
    db::session_scope(store_.engine(), [&](db::Session& s) { fill(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t first_import() const { return first_import_; }

 private:
  void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench", .last_known_mount = "/mnt/archive"};
    db::insert(s, volume);
    std::vector<int64_t> imports;
    for (int i = 0; i < IMPORTS; ++i) {
      db::ScanRoot root{.storage_location_id = volume.id, .relative_path = "Astro/import" + std::to_string(i)};
      db::insert(s, root);
      // The id is read after the insert, as volume.id is above, because the frames and outputs
      // below refer to it.
      imports.push_back(root.id);
    }
    first_import_ = imports.front();
    for (int block = 0; block < FRAMES / PER_BLOCK; ++block) {
      db::Project project{.name = "Target " + std::to_string(block / 10)};
      // Ten blocks in a row form the same name and only the first inserts it: blocks 0 to 9 give
      // Target 0, blocks 10 to 19 Target 1, 100 projects in all.
      if (block % 10 == 0) db::insert(s, project);
      db::ObservingSession session{.session_date = "2024-01-01"};
      db::insert(s, session);
      // Blocks go to the imports in turn, block 23 to import 3, so each import gets 50 blocks or
      // 5,000 frames.
      const int64_t import = imports[static_cast<size_t>(block % IMPORTS)];
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        // The number runs on across blocks: place 5 of block 2 is f205.
        const int i = block * PER_BLOCK + seq;
        db::Frame f{.session_id = session.id,
                    .storage_location_id = volume.id,
                    .scan_root_id = import,
                    .relative_path = "Astro/import" + std::to_string(block % IMPORTS) + "/night" +
                                     std::to_string(block) + "/f" + std::to_string(i) + ".fits",
                    .file_size_bytes = 52183040,
                    .frame_type = seq % 10 == 0 ? "dark" : "light",
                    .exposure_seconds = 300.0,
                    .filter = "Ha",
                    .raw_header = header_for(seq),
                    .scanned_at = "2024-01-02T00:00:00+00:00"};
        db::insert(s, f);
      }
    }
    for (int i = 0; i < OUTPUTS; ++i) {
      // 500 outputs share a run folder, which makes 20 folders, each with outputs from all 20
      // imports.
      const std::string run = "Processing/run" + std::to_string(i / 500);
      // One output in 50 is a master, 200 in all. For these i % 20 is 0 or 10, so only the first
      // and the eleventh import own masters.
      const bool master = i % 50 == 0;
      db::PipelineArtifact a{.storage_location_id = volume.id,
                             .scan_root_id = imports[static_cast<size_t>(i % IMPORTS)],
                             .relative_path = run + (master ? "/master/m" : "/calibrated/g/c") + std::to_string(i) + ".xisf",
                             .file_size_bytes = 104857600,
                             .pipeline_stage = master ? "master" : "calibrated",
                             .config_signature = "light|bin1|6248x4176|exp300.0|filt" + std::to_string(i % 5),
                             .described_at = "2024-01-02T00:00:00+00:00",
                             .evidence = Json::array({"a", "b", "c"})};
      db::insert(s, a);
    }
  }

  bench::TempCatalogue store_{"import"};
  int64_t first_import_ = 0;
};

const Catalogue& catalogue() {
  // The library may call a benchmark function several times while it settles the iteration count;
  // the local static keeps those calls from building the catalogue again.
  static const Catalogue c;
  return c;
}

}  // namespace

static void BM_CatalogSnapshot(benchmark::State& state) {
  db::Session session(catalogue().engine());
  for (auto _ : state) benchmark::DoNotOptimize(import_history::catalog_snapshot(session));
}
BENCHMARK(BM_CatalogSnapshot)->Unit(benchmark::kMillisecond);

static void BM_ImportSummaries(benchmark::State& state) {
  db::Session session(catalogue().engine());
  for (auto _ : state) benchmark::DoNotOptimize(import_history::summaries(session));
}
BENCHMARK(BM_ImportSummaries)->Unit(benchmark::kMillisecond);

static void BM_RemovalPreviewOfOneImport(benchmark::State& state) {
  db::Session session(catalogue().engine());
  // The first import holds 5,000 frames and 500 outputs, 100 of them masters.
  for (auto _ : state) benchmark::DoNotOptimize(catalog_removal::removal_preview(session, catalogue().first_import()));
}
BENCHMARK(BM_RemovalPreviewOfOneImport)->Unit(benchmark::kMillisecond);

static void BM_CleanupCandidates(benchmark::State& state) {
  db::Session session(catalogue().engine());
  for (auto _ : state) benchmark::DoNotOptimize(processing_figures::cleanup_candidates(session));
}
BENCHMARK(BM_CleanupCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
