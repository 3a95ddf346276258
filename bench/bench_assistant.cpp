// The Assistant page on the interface thread: a history refresh over 200 tidy records of 1,000
// moves each and 50 undo records (target 1 s); the tidy task showing a plan of 100,000 frames in
// 2,000 folders with its total bytes read from disk (target 1 s); the Undo of a 10,000-file tidy
// run on one disk through the page (target 10 s).
//
// Counters: `runs`, `rows`, `records` and `reads` (full readings of a record per refresh), `moves`,
// `folders`, `restored`.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/manifest_reading.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "platform/paths.hpp"
#include "ui/assistant/organise_page.hpp"
#include "ui/assistant/task_organise.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "util/json_lines.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int RECORDS = 200;
constexpr int MOVES_PER_RECORD = 1000;
// Has to divide RECORDS into a step of at least 1, or the undo records would all name the same
// tidy record.
constexpr int UNDO_RECORDS = 50;
constexpr int PLAN_FRAMES = 100000;
constexpr int PLAN_FOLDERS = 2000;
constexpr int UNDO_FILES = 10000;

// Turns the serial into a time of day in seconds, so each record gets its own name: serial 150
// becomes 000230. Tidy and undo records share the date and differ by kind.
std::string name_of(std::string_view kind, int serial) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-20260101-%02d%02d%02d.jsonl", serial / 3600, serial / 60 % 60, serial % 60);
  return std::string(kind) + stamp;
}

std::string line(const Json& value) { return json_text_unicode(value) + "\n"; }

// A closed tidy record of `moves` moves, and closed undos each returning the first ten moves.
void write_history() {
  // The streams below create files but no folders, so this folder has to exist by the time they
  // open.
  const fs::path folder = paths::manifest_dir();
  for (int r = 0; r < RECORDS; ++r) {
    std::ofstream out(folder / name_of(manifest::ORGANISE, r), std::ios::binary);
    out << line({{"kind", "run"}, {"run_kind", "organise"}, {"started_at", "2026-01-01T00:00:00+00:00"},
                 {"root", "/archive"}, {"dry_run", false}});
    for (int m = 0; m < MOVES_PER_RECORD; ++m) {
      // Unique across all records. The undo loop builds the same text from the same r and m, which
      // is how its paths match the moves it returns.
      const std::string n = std::to_string(r) + "_" + std::to_string(m);
      out << line(manifest::line_of(manifest::MoveRecord{.frame_id = m + 1,
                                                         .source = "/capture/" + n + ".fits",
                                                         .target = "/archive/Projects/" + n + ".fits",
                                                         .operation = "rename",
                                                         .at = "2026-01-01T00:00:01+00:00"}));
    }
    // The closing line carries the number of moves written above it, with none failed, so the
    // record reads as a finished run.
    out << line({{"kind", "end"}, {"finished_at", "2026-01-01T00:00:02+00:00"}, {"moved", MOVES_PER_RECORD}, {"failed", 0}});
  }
  for (int u = 0; u < UNDO_RECORDS; ++u) {
    // Steps of 200 / 50 = 4: undo 0 belongs to record 0, undo 1 to record 4 and undo 49 to record
    // 196. No tidy record is undone twice.
    const int r = u * (RECORDS / UNDO_RECORDS);
    std::ofstream out(folder / name_of(manifest::UNDO, u), std::ios::binary);
    // The link to the tidy run is its file name, so it is built by the same name_of call that
    // named that file.
    out << line({{"kind", "run"}, {"run_kind", "undo"}, {"started_at", "2026-01-02T00:00:00+00:00"},
                 {"root", "/archive"}, {"dry_run", false}, {"journal", 1}, {"undoes", name_of(manifest::ORGANISE, r)},
                 {"undoes_kind", "organise"}});
    for (int m = 0; m < 10; ++m) {
      // Source and target are swapped against the tidy record, under the same frame ids.
      const std::string n = std::to_string(r) + "_" + std::to_string(m);
      out << line(manifest::line_of(manifest::MoveRecord{.frame_id = m + 1,
                                                         .source = "/archive/Projects/" + n + ".fits",
                                                         .target = "/capture/" + n + ".fits",
                                                         .operation = "rename",
                                                         .at = "2026-01-02T00:00:01+00:00"}));
    }
    out << line({{"kind", "end"}, {"finished_at", "2026-01-02T00:00:02+00:00"}, {"moved", 10}, {"failed", 0}});
  }
}

void BM_HistoryRefresh(benchmark::State& state) {
  // Declared before the page, so it is destroyed after it.
  const bench::DataFolder data("assistant-history");
  write_history();
  ui::assistant::OrganisePage page;
  page.refresh_history();
  // A running count, taken after the first refresh, so that `reads` covers only the timed ones.
  // The difference is divided by the iterations below.
  const int64_t before = manifest::lines_read();
  for (auto _ : state) page.refresh_history();
  state.counters["runs"] = RECORDS;
  // Every record (tidy runs and undos) read once per refresh: `reads` equals `records`.
  state.counters["records"] = RECORDS + UNDO_RECORDS;
  state.counters["reads"] = static_cast<double>(manifest::lines_read() - before) / static_cast<double>(state.iterations());
  // Counts the undo buttons the page really holds, found by object name. A history row without
  // such a button is not counted.
  state.counters["rows"] =
      static_cast<double>(page.history_rows()->findChildren<QPushButton*>(QStringLiteral("historyUndo")).size());
  page.shutdown();
}
BENCHMARK(BM_HistoryRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowPlan(benchmark::State& state) {
  const bench::DataFolder data("assistant-plan");
  // The process id keeps the folder apart from that of another run at the same time.
  const fs::path root = fs::temp_directory_path() / ("corvane-bench-assistant-plan-" + std::to_string(::getpid()));
  fs::create_directories(root / "capture");
  organizer::OrganisePlan plan;
  plan.root = root;
  plan.moves.reserve(PLAN_FRAMES);
  for (int i = 0; i < PLAN_FRAMES; ++i) {
    const fs::path source = root / "capture" / ("light_" + std::to_string(i) + ".fits");
    // The source files really exist, five bytes each, because showing the plan reads their sizes
    // from disk. The target folders are only named in the plan and never created here.
    std::ofstream(source) << "frame";
    // 100,000 frames over 2,000 folders make 50 per folder, and neighbouring frames go to
    // different folders, so the plan does not arrive grouped.
    const fs::path folder = root / "Projects" / ("folder_" + std::to_string(i % PLAN_FOLDERS));
    plan.moves.push_back({.frame_id = i + 1, .source = source, .target = folder / source.filename()});
  }
  // Skipped entries beside the moves; all 500 name the same path and differ only in the frame id.
  for (int i = 0; i < 500; ++i) plan.skipped.push_back({i + 1, root / "capture" / "odd.fits", "frame type unknown"});
  // The task is given a pointer to the reporter, so the reporter is declared first and outlives
  // it.
  ui::kit::WorkReporter work;
  ui::assistant::OrganiseTask task(&work);
  task.resize(1280, 900);
  // Sized and shown before the loop, so that show_plan works on a visible widget and the first
  // showing is not timed.
  task.show();
  for (auto _ : state) task.show_plan(plan);
  state.counters["moves"] = PLAN_FRAMES;
  // Read back from the tree after the last showing, so it reports what was displayed and not the
  // constant.
  state.counters["folders"] = task.plan_tree()->topLevelItemCount();
  task.shutdown();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_ShowPlan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoTenThousandFiles(benchmark::State& state) {
  const bench::DataFolder data("assistant-undo");
  const fs::path disk = fs::temp_directory_path() / ("corvane-bench-assistant-undo-" + std::to_string(::getpid()));
  fs::create_directories(disk / "capture");
  // Reset before init, so that the catalogue is not carried over from an earlier benchmark in the
  // same process.
  db::reset();
  db::session_scope(db::init(), [&](db::Session& s) {
    db::Project project{.name = "NGC 7000"};
    db::insert(s, project);
    db::ObservingSession night{.project_id = project.id, .session_date = "2026-08-07"};
    db::insert(s, night);
    // Looked up from the real capture folder, because relative_to_volume needs this location to
    // express each path relative to its volume.
    const db::StorageLocation location = organizer::location_for(s, disk / "capture");
    for (int i = 0; i < UNDO_FILES; ++i) {
      const fs::path path = disk / "capture" / ("light_" + std::to_string(i) + ".fits");
      // Real files, since the tidy run and its undo both move them on disk.
      std::ofstream(path) << "frame " << i;
      db::Frame frame{.session_id = night.id,
                      .project_id = project.id,
                      .storage_location_id = location.id,
                      .relative_path = organizer::relative_to_volume(path, location),
                      .file_name = path.filename().string(),
                      .frame_type = "light",
                      .filter = std::string(i % 2 ? "Ha" : "OIII"),
                      .telescope = "Askar 107PHQ"};
      db::insert(s, frame);
    }
  });
  // Nobody is there to answer the question undo_run asks, so message boxes get Yes. For other
  // dialogs the cast yields null and the answerer returns false. The earlier answerer is kept and
  // put back after the loop.
  const auto previous = ui::kit::set_dialog_answerer([](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    return box && ui::kit::press_button(*box, QStringLiteral("Yes"));
  });
  int64_t restored = 0;
  for (auto _ : state) {
    // Tidying the files, building the page and reading the history are preparation, so the clock
    // stands still until undo_run.
    state.PauseTiming();
    db::session_scope([&](db::Session& s) {
      durable_run::execute_plan(s, organizer::build_plan(s, disk / "archive"));
    });
    ui::assistant::OrganisePage page;
    page.refresh_history();
    const auto entries = ui::assistant::history_runs();
    state.ResumeTiming();
    // The tidy run just executed is the one expected at the front. The list must not be empty
    // here, as front() on an empty container is undefined.
    page.undo_run(entries.front());
    state.PauseTiming();
    // Counts what lies in the capture folder after the undo: 10,000 when every file has come back.
    restored = static_cast<int64_t>(std::distance(fs::directory_iterator(disk / "capture"), fs::directory_iterator()));
    page.shutdown();
    // The clock has to run again before the iteration ends, because the library stops it itself
    // when the loop finishes.
    state.ResumeTiming();
  }
  ui::kit::set_dialog_answerer(previous);
  state.counters["restored"] = static_cast<double>(restored);
  // Lets go of the catalogue before the DataFolder declared at the top is destroyed.
  db::reset();
  std::error_code ignored;
  fs::remove_all(disk, ignored);
}
BENCHMARK(BM_UndoTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
