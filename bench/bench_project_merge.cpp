// Merging a whole project of 5,000 frames into another in a catalogue of 100,000 frames, and
// taking that merge back. Target: each within 300 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/plan_names.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_split.hpp"

using namespace corvane;

namespace {

// 20 projects x 5 nights x 1,000 frames make the 100,000 frames, and 5 x 1,000 the 5,000 that one
// merge moves. Keep at least two projects, since source() and target() index the first two.
constexpr int PROJECTS = 20;
constexpr int NIGHTS = 5;
constexpr int FRAMES_PER_NIGHT = 1000;

// 20 projects of five nights of 1,000 lights each, every project with its header name, a goal
// and a stacking plan; the first project is merged into the second.
class Catalogue {
 public:
  Catalogue() {
    db::session_scope(store_.engine(), [&](db::Session& s) {
      db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
      db::insert(s, volume);
      char night[16];
      for (int p = 0; p < PROJECTS; ++p) {
        const std::string name = "NGC " + std::to_string(7000 + p);
        db::Project project{.name = name};
        db::insert(s, project);
        projects_.push_back(project.id);
        // The alias has the same text as the frames' object below, so name and project agree for
        // all frames of a project.
        db::ObjectAlias alias{.raw_object = name, .project_id = project.id};
        db::insert(s, alias);
        // Goal label and plan name are the same in every project, so source and target both hold
        // an "Ha" goal and a "Deep" plan when they are merged.
        db::CaptureGoal goal{.project_id = project.id, .kind = "filter", .label = "Ha", .normalized_label = "ha",
                             .target_seconds = 36000.0};
        db::insert(s, goal);
        // The selection carries the project's own id inside its JSON, besides the project_id
        // column, so a plan refers to its project in two places.
        db::StackingPlan plan{.project_id = project.id, .name = "Deep", .normalized_name = plan_names::normalize_plan_name("Deep"),
                              .selection = Json{{"version", 1}, {"project_id", project.id}, {"groups", Json::array()}}};
        db::insert(s, plan);
        for (int n = 0; n < NIGHTS; ++n) {
          // The month comes from the project, so the source's nights run from 2023-01-01 to
          // 2023-01-05 and the target's from 2023-02-01 to 2023-02-05, with no date in common.
          // From p = 12 on the months repeat.
          std::snprintf(night, sizeof night, "2023-%02d-%02d", 1 + p % 12, 1 + n);
          db::ObservingSession block{.project_id = project.id,
                                     .session_date = std::string(night),
                                     .instrument = "ASI2600MM Pro",
                                     .telescope = "RC8",
                                     .focal_length_mm = 1624.0,
                                     .filter_name = "Ha"};
          db::insert(s, block);
          for (int f = 0; f < FRAMES_PER_NIGHT; ++f) {
            // Positions differ by 0.01 degrees in right ascension from one project to the next,
            // 314.00 for the source and 314.01 for the target, while declination climbs from 44.0
            // to 44.999 within a night.
            db::Frame frame{.session_id = block.id,
                            .project_id = project.id,
                            .storage_location_id = volume.id,
                            .relative_path = name + "/" + night + "/" + std::to_string(f) + ".fits",
                            .frame_type = "light",
                            .exposure_seconds = 300.0,
                            .filter = "Ha",
                            .object = name,
                            .frame_ra_deg = 314.0 + 0.01 * p,
                            .frame_dec_deg = 44.0 + 0.001 * f};
            db::insert(s, frame);
          }
        }
      }
    });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t source() const { return projects_[0]; }
  int64_t target() const { return projects_[1]; }

 private:
  bench::TempCatalogue store_{"project-merge"};
  std::vector<int64_t> projects_;
};

// Both benchmarks share this one build, so a round must not leave its merge behind: the next would
// no longer find the 5,000 frames in the source.
const Catalogue& catalogue() {
  static const Catalogue built;
  return built;
}

}  // namespace

// Every round merges the same project.
static void BM_MergeWholeProject(benchmark::State& state) {
  const Catalogue& c = catalogue();
  db::Session session(c.engine());
  // The first callable prepares a round and its result is passed to the second. A merge needs no
  // preparation, so a dummy 0 goes through.
  const project_merge::MergeResult result = bench::rolled_back_rounds(
      state, session, [](db::Session&) { return 0; },
      [&](db::Session& db, int) { return project_merge::merge(db, c.source(), c.target()); });
  state.counters["frames"] = static_cast<double>(result.frames);
}
BENCHMARK(BM_MergeWholeProject)->Unit(benchmark::kMillisecond);

static void BM_TakeBackWholeProject(benchmark::State& state) {
  const Catalogue& c = catalogue();
  db::Session session(c.engine());
  // Undoing needs a merge to undo, so the preparing callable merges first and passes on the id of
  // the target's front record. front() relies on that merge having left a record.
  const project_split::SplitResult done = bench::rolled_back_rounds(
      state, session,
      [&](db::Session& db) {
        project_merge::merge(db, c.source(), c.target());
        return project_split::recorded(db, c.target()).front().record_id;
      },
      [&](db::Session& db, int64_t record) { return project_split::undo(db, c.target(), record); });
  state.counters["frames"] = static_cast<double>(done.frames);
}
BENCHMARK(BM_TakeBackWholeProject)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
