// The backup job dialog opening for an edited job over a catalogue of 1,000 projects, half of
// them in the job's selection: the project read, the list and the first layout, shown off-screen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "platform/paths.hpp"
#include "ui/backup/repository/job_dialog.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int PROJECTS = 1000;

// Owns a temporary data folder with the generated projects, from construction until the destructor
// removes it.
class Catalogue {
 public:
  Catalogue() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-job-dialog-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [this](db::Session& s) {
      for (int i = 0; i < PROJECTS; ++i) {
        // Numbers fall as i rises, so rows are not inserted in name order. Multiples of three get
        // no panel: 0 gives "NGC 7000", 1 gives "NGC 6999 Panel 1".
        db::Project p{.name = "NGC " + std::to_string(7000 - i) + (i % 3 ? " Panel " + std::to_string(i % 4) : "")};
        db::insert(s, p);
        // The id is read after the insert; even values of i select 500 projects.
        if (i % 2 == 0) selection_.push_back(p.id);
      }
    });
  }
  ~Catalogue() {
    // The database is reset before its folder is deleted.
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::vector<int64_t>& selection() const { return selection_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
  std::vector<int64_t> selection_;
};

}  // namespace

static void BM_JobDialogOpens(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the catalogue is built once, outside the timed loop.
  static const Catalogue catalogue;
  const backup_jobs::Job job{.id = "0123456789abcdef0123456789abcdef", .name = "Archive", .root = "/mnt/backup",
                             .project_ids = catalogue.selection()};
  for (auto _ : state) {
    // The dialog is destroyed inside the loop, so closing it is timed too.
    ui::backup::JobDialog dialog(job);
    dialog.show();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_JobDialogOpens)->Unit(benchmark::kMillisecond);
