// Merging ten capture blocks of 1,000 frames each into one block in a catalogue of 100,000
// frames, and taking that merge back. Target: each within 200 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_undo.hpp"

using namespace corvane;

namespace {

// Times a merge of capture blocks and its undo on one generated catalogue, which both benchmarks
// share and which is built at first use. `rolled_back_rounds` takes two functions: what the first
// returns is handed to the second, and the value that comes back at the end supplies the counters.
// The blocks to merge are picked by position, so BLOCKS must stay above SOURCES.
constexpr int BLOCKS = 100;
constexpr int FRAMES_PER_BLOCK = 1000;
constexpr int SOURCES = 10;

// 100 blocks of 1,000 lights: the first eleven share one night, rig and filter (a target and
// the ten blocks the headers split off it), the rest lie on other nights.
class Catalogue {
 public:
  Catalogue() {
    db::session_scope(store_.engine(), [&](db::Session& s) {
      db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
      db::insert(s, volume);
      db::Project project{.name = "M 31"};
      db::insert(s, project);
      char night[16];
      for (int b = 0; b < BLOCKS; ++b) {
        // Days run from 1 to 28, valid in every month. Block 28 falls on 2023-02-01 and the last,
        // block 99, on 2023-04-16, so none meets the shared night of 2023-10-05. With more blocks
        // that would change: block 256 would land on exactly that date.
        std::snprintf(night, sizeof night, "2023-%02d-%02d", 1 + (b / 28) % 12, 1 + b % 28);
        // Blocks 0 to 10 take the shared night. Focal lengths cycle through 1624, 1625 and 1626
        // mm, so the blocks to be merged are not identical in that field.
        db::ObservingSession block{.project_id = project.id,
                                   .session_date = b <= SOURCES ? std::string("2023-10-05") : std::string(night),
                                   .instrument = "ASI2600MM Pro",
                                   .telescope = "RC8",
                                   .focal_length_mm = 1624.0 + (b % 3),
                                   .filter_name = "L"};
        db::insert(s, block);
        // The id is known only after the insert. Ids are kept in creation order, which `target`
        // and `sources` rely on.
        blocks_.push_back(block.id);
        for (int f = 0; f < FRAMES_PER_BLOCK; ++f) {
          // Paths carry both block and frame number, so they are unique in the volume. The object
          // name alternates between "M31" and "M 31", giving every block 500 frames of each
          // spelling.
          db::Frame frame{.session_id = block.id,
                          .project_id = project.id,
                          .storage_location_id = volume.id,
                          .relative_path = "lights/" + std::to_string(b) + "/" + std::to_string(f) + ".fits",
                          .frame_type = "light",
                          .exposure_seconds = 300.0,
                          .filter = "L",
                          .object = f % 2 ? "M 31" : "M31"};
          db::insert(s, frame);
        }
      }
    });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t target() const { return blocks_.front(); }
  // The two iterators select positions 1 to 10, leaving out the target at position 0.
  std::vector<int64_t> sources() const { return {blocks_.begin() + 1, blocks_.begin() + 1 + SOURCES}; }

 private:
  bench::TempCatalogue store_{"session-merge"};
  std::vector<int64_t> blocks_;
};

// Both benchmarks work on this one instance. Const protects only the object, not the database
// behind its engine, so a change that was kept would be seen by every later round.
const Catalogue& catalogue() {
  static const Catalogue built;
  return built;
}

}  // namespace

// Every round merges the same blocks.
static void BM_MergeTenBlocks(benchmark::State& state) {
  const Catalogue& c = catalogue();
  db::Session session(c.engine());
  // A merge needs no preparation, so the first function returns a 0 that the second ignores.
  const session_merge::SessionMergeResult result = bench::rolled_back_rounds(
      state, session, [](db::Session&) { return 0; },
      [&](db::Session& db, int) { return session_merge::merge(db, c.target(), c.sources()); });
  state.counters["frames"] = static_cast<double>(result.frames);
}
BENCHMARK(BM_MergeTenBlocks)->Unit(benchmark::kMillisecond);

static void BM_UndoTenBlocks(benchmark::State& state) {
  const Catalogue& c = catalogue();
  db::Session session(c.engine());
  // Each round needs a merge of its own to undo. The first function makes it and passes on its
  // batch, by which `undo` finds what to take back.
  const session_merge_undo::UndoPlan done = bench::rolled_back_rounds(
      state, session, [&](db::Session& db) { return session_merge::merge(db, c.target(), c.sources()).batch; },
      [&](db::Session& db, const std::string& batch) { return session_merge_undo::undo(db, batch); });
  state.counters["frames"] = static_cast<double>(done.frames);
  state.counters["restored"] = static_cast<double>(done.restores);
}
BENCHMARK(BM_UndoTenBlocks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
