// The restructuring dialogs on a generated catalogue of 100,000 frames in 3,000 capture blocks
// and 1,000 projects, plus a source project of 300 nights and 20,000 lights into which half of
// those nights were merged (so it carries one recorded merge), built once per process.
// Targets: building the merge dialog within 200 ms; a merge refresh within 50 ms and within
// 1.2 times the bare night-list and plan calls it makes (compare BM_MergeRefresh with
// BM_MergeBareCalls); a rename refresh within 5 ms; a split and an undo refresh within 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/project_merge.hpp"
#include "generated_archive.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/projects/project_rename_dialog.hpp"
#include "ui/projects/project_split_dialog.hpp"

using namespace corvane;

namespace {

// Times the dialogs by driving their own widgets from code: each benchmark opens one on the shared
// archive's source project, triggers a refresh per iteration, and reads the resulting plan into
// counters after the loop. The archive is filled by the first benchmark that asks for it. None of
// the benchmarks confirms a dialog, which keeps the catalogue the same for the next one. The
// dialogs are widgets, so a QApplication must exist before a benchmark body runs.
constexpr int SOURCE_NIGHTS = 300;
constexpr int SOURCE_LIGHTS = 20000;

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) {
      // Has to come before fill_source, which looks up an existing storage location and
      // dereferences the result without a check.
      bench::fill_archive(s, {.projects = 1000});
      source_ = fill_source(s);
    });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t source() const { return source_; }

 private:
  // Two projects of 150 nights each, one merged whole into the other.
  static int64_t fill_source(db::Session& s) {
    const int64_t volume = s.query_one("SELECT id FROM storage_location ORDER BY id LIMIT 1")->integer(0);
    int64_t halves[2] = {0, 0};
    int light = 0;
    char night[16];
    for (int half = 0; half < 2; ++half) {
      db::Project project{.name = half == 0 ? "Bench Source" : "Bench Source Part"};
      db::insert(s, project);
      halves[half] = project.id;
      db::ObjectAlias alias{.raw_object = project.name, .project_id = project.id};
      db::insert(s, alias);
      // Steps by two, so the halves interleave: the first project takes nights 0, 2, ... 298 and
      // the second 1, 3, ... 299.
      for (int n = half; n < SOURCE_NIGHTS; n += 2) {
        // Days stop at 28 so that every month is valid, and 12 times 28 gives 336 distinct dates,
        // enough for 300 nights. Night 299 has month 1 + 10 and day 1 + 19, which is 2019-11-20.
        std::snprintf(night, sizeof night, "2019-%02d-%02d", 1 + n / 28 % 12, 1 + n % 28);
        db::ObservingSession block{.project_id = project.id,
                                   .session_date = std::string(night),
                                   .instrument = "ZWO ASI2600MM Pro",
                                   .telescope = "RC8",
                                   .focal_length_mm = 1624.0,
                                   .filter_name = "Ha"};
        db::insert(s, block);
        // Spreads the remainder over the first nights: 20,000 / 300 is 66 with 200 left over, so
        // nights 0 to 199 get 67 lights and the other 100 get 66, or 13,400 + 6,600 in total.
        const int count = SOURCE_LIGHTS / SOURCE_NIGHTS + (n < SOURCE_LIGHTS % SOURCE_NIGHTS ? 1 : 0);
        // light keeps counting across nights and both projects, so no two frames share a relative
        // path.
        for (int f = 0; f < count; ++f, ++light) {
          db::Frame frame{.session_id = block.id,
                          .project_id = project.id,
                          .storage_location_id = volume,
                          .relative_path = "bench-source/" + std::to_string(light) + ".fits",
                          .frame_type = "light",
                          .exposure_seconds = 300.0,
                          .filter = "Ha",
                          .object = project.name,
                          .frame_ra_deg = 314.7 + 0.001 * (f % 10),
                          .frame_dec_deg = 44.3 + 0.001 * (n % 10)};
          db::insert(s, frame);
        }
      }
    }
    // The second project goes into the first, so halves[0] is the id that holds all 300 nights
    // afterwards and the one to return.
    project_merge::merge(s, halves[1], halves[0]);
    return halves[0];
  }

  bench::TempCatalogue store_{"restructuring-dialogs"};
  int64_t source_ = 0;
};

Archive& archive() {
  static Archive instance;
  return instance;
}

void BM_MergeDialogBuild(benchmark::State& state) {
  const Archive& a = archive();
  // The dialog is destroyed at the end of each iteration, so the measured time includes its
  // teardown.
  for (auto _ : state) {
    ui::projects::MergeProjectsDialog dialog(a.source(), nullptr, a.engine());
    benchmark::DoNotOptimize(dialog.plan());
  }
  // A further dialog, built after timing has ended, only supplies the counters.
  ui::projects::MergeProjectsDialog dialog(a.source(), nullptr, a.engine());
  state.counters["projects"] = static_cast<double>(dialog.projects().size());
  state.counters["nights"] = static_cast<double>(dialog.night_model->rowCount());
}
BENCHMARK(BM_MergeDialogBuild)->Unit(benchmark::kMillisecond);

void BM_MergeRefresh(benchmark::State& state) {
  const Archive& a = archive();
  ui::projects::MergeProjectsDialog dialog(a.source(), nullptr, a.engine());
  // click() emits its signals before it returns, so directly connected slots do their work inside
  // the iteration.
  for (auto _ : state) dialog.all_button->click();
  state.counters["nights"] = static_cast<double>(dialog.plan().sessions.size());
  state.counters["lights"] = static_cast<double>(dialog.plan().lights());
}
BENCHMARK(BM_MergeRefresh)->Unit(benchmark::kMillisecond);

// The calls one refresh makes, without the dialog.
void BM_MergeBareCalls(benchmark::State& state) {
  const Archive& a = archive();
  ui::projects::MergeProjectsDialog dialog(a.source(), nullptr, a.engine());
  // The ids come from a dialog opened like the one in BM_MergeRefresh, so both benchmarks work on
  // the same pair of projects. Both must be set, as they are dereferenced unchecked.
  const int64_t source = *dialog.source_id();
  const int64_t target = *dialog.target_id();
  for (auto _ : state) {
    // Opening and closing the session counts towards the measured time.
    db::session_scope(a.engine(), [&](db::Session& s) {
      auto nights = project_merge::sessions_of(s, source, target);
      auto plan = project_merge::plan(s, source, target, {});
      benchmark::DoNotOptimize(nights);
      benchmark::DoNotOptimize(plan);
    });
  }
}
BENCHMARK(BM_MergeBareCalls)->Unit(benchmark::kMillisecond);

void BM_RenameRefresh(benchmark::State& state) {
  const Archive& a = archive();
  ui::projects::RenameProjectDialog dialog(a.source(), nullptr, a.engine());
  int n = 0;
  for (auto _ : state) {
    // Alternates between ngc7000 and ngc7001, so each refresh sees a name that differs from the
    // last.
    const QString text = QStringLiteral("ngc%1").arg(7000 + (n++ % 2));
    dialog.name_field->setText(text);
    // QLineEdit emits textEdited only for typing by the user, not for setText, so the signal is
    // sent by hand.
    emit dialog.name_field->textEdited(text);
  }
  state.counters["frames"] = static_cast<double>(dialog.plan().frames);
}
BENCHMARK(BM_RenameRefresh)->Unit(benchmark::kMillisecond);

void BM_SplitRefresh(benchmark::State& state) {
  const Archive& a = archive();
  ui::projects::SeparateProjectDialog dialog(a.source(), nullptr, a.engine());
  dialog.split_choice->click();
  dialog.name_field->setText(QStringLiteral("Bench Split"));
  // Ticks every other night: half of them leave.
  for (int row = 0; row < dialog.pick_model->rowCount(); row += 2)
    dialog.pick_model->setData(dialog.pick_model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  // The choice, name and ticks are set before the loop; each iteration only announces the same
  // text again, which repeats the refresh for an unchanged selection.
  for (auto _ : state) emit dialog.name_field->textEdited(dialog.name_field->text());
  state.counters["leaving"] = static_cast<double>(dialog.plan().sessions.size());
  // Shows whether the timed plan was one that could be carried out, as 1 or 0.
  state.counters["possible"] = dialog.plan().possible() ? 1.0 : 0.0;
}
BENCHMARK(BM_SplitRefresh)->Unit(benchmark::kMillisecond);

void BM_UndoRefresh(benchmark::State& state) {
  const Archive& a = archive();
  ui::projects::SeparateProjectDialog dialog(a.source(), nullptr, a.engine());
  // Sent by hand because selecting the index that is already current emits nothing. Index 0 is the
  // first entry, and fill_source recorded one merge.
  for (auto _ : state) emit dialog.merge_list->currentIndexChanged(0);
  state.counters["returning"] = static_cast<double>(dialog.plan().sessions.size());
  state.counters["possible"] = dialog.plan().possible() ? 1.0 : 0.0;
}
BENCHMARK(BM_UndoRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
