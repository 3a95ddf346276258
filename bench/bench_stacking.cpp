// Stacking output: planning, writing, reviewing and removing an output tree over a catalogue of
// its own. bench/compare_stacking.sh puts each figure beside plain tools; every command prints
// the seconds of its measured step (counts go to the error stream):
//   bench_stacking make <work> <lights> <darks> <KiB>  raw files below <work>/raw, a catalogue in
//                                                      <work>, one saved plan of every light
//   bench_stacking plan <work> [hardlink]              `build_plan` with calibration into <work>/out
//   bench_stacking output <work> [hardlink]            `execute` of that plan (planned first, untimed)
//   bench_stacking review <work>                       `build_removal_plan` of the newest output
//   bench_stacking remove <work>                       `execute_removal` of it (reviewed first, untimed)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/output_run.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Runs the step once and returns its wall-clock seconds. The step's own return value is dropped,
// so callers that need a result assign it to a captured variable.
template <class Step>
double timed(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills the file from the shared generator, so successive files differ. The block is rounded up to
// whole words and only the requested part is written: 4096 bytes take 513 words, of which the last
// is left out.
void write_bytes(const fs::path& path, size_t bytes, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::vector<uint64_t> block(bytes / 8 + 1);
  for (uint64_t& word : block) word = random();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
}

// Adds one catalogue row and returns its id, which the saved plan needs for the lights. Lights and
// darks share exposure, gain, temperature, binning and camera; only lights carry a filter. An even
// `n` gives 20:00, an odd one 21:00.
int64_t insert_frame(db::Session& s, int64_t location, std::optional<int64_t> session_id, const std::string& rel,
                     const std::string& type, size_t bytes, int n) {
  db::Frame f{.session_id = session_id,
              .storage_location_id = location,
              .relative_path = rel,
              .file_name = fs::path(rel).filename().string(),
              .file_size_bytes = static_cast<int64_t>(bytes),
              .captured_at = "2024-03-05T" + std::string(n % 2 ? "21" : "20") + ":00:00+00:00",
              .frame_type = type,
              .exposure_seconds = 300,
              .filter = type == "light" ? std::optional<std::string>("Ha") : std::nullopt,
              .gain = 100,
              .set_temp_c = -10,
              .binning_x = 1,
              .binning_y = 1,
              .instrument = "CamA"};
  db::insert(s, f);
  return f.id;
}

int make(const fs::path& work, int lights, int darks, size_t kib) {
  // The fixed seed gives the same file contents on each run with the same arguments.
  std::mt19937_64 random(42);
  paths::set_data_dir(work);
  auto engine = db::create_db_engine(work / "catalogue.sqlite3");
  {
    db::Session s(engine);
    db::StorageLocation volume{.label = "Disk", .volume_id = "bench", .last_known_mount = (work / "raw").string()};
    db::insert(s, volume);
    db::Project project{.name = "M 31"};
    db::insert(s, project);
    db::ObservingSession block{.project_id = project.id, .session_date = "2024-03-05", .instrument = "CamA"};
    db::insert(s, block);
    std::vector<int64_t> ids;
    for (int i = 0; i < lights; ++i) {
      // At most 500 lights share a folder: light 1234 goes to lights/2/light_1234.fits.
      const std::string rel = "lights/" + std::to_string(i / 500) + "/light_" + std::to_string(i) + ".fits";
      write_bytes(work / "raw" / rel, kib * 1024, random);
      ids.push_back(insert_frame(s, volume.id, block.id, rel, "light", kib * 1024, i));
    }
    for (int i = 0; i < darks; ++i) {
      const std::string rel = "darks/dark_" + std::to_string(i) + ".fits";
      // Darks stay at 4 KiB whatever size was asked for the lights. They belong to no session, and
      // their ids are not put into the plan.
      write_bytes(work / "raw" / rel, 4096, random);
      insert_frame(s, volume.id, std::nullopt, rel, "dark", 4096, i);
    }
    // The selection holds a single group that names every light by id, so it can only be built
    // once all lights are inserted.
    db::StackingPlan plan{.project_id = project.id, .name = "Final", .normalized_name = "final",
                          .selection = Json{{"version", 1}, {"project_id", project.id},
                                            {"groups", Json::array({Json{{"session_id", block.id}, {"night", "2024-03-05"},
                                                                         {"filter", "Ha"}, {"line", "Ha"}, {"frame_ids", ids}}})}}};
    db::insert(s, plan);
    s.commit();
  }
  // The block above has already ended the session, so nothing uses the engine any more.
  engine->dispose();
  // Nothing is measured here; the zero keeps to the rule that every command prints a figure.
  std::printf("0\n");
  return 0;
}

// Holds the catalogue open for one command, together with the plan that `make` saved, so `make`
// must have run on the same folder before. The session is optional so that the destructor can end
// it ahead of the engine's disposal.
struct Opened {
  std::shared_ptr<db::Engine> engine;
  std::optional<db::Session> session;
  stacking_plans::StoredPlan plan;
  explicit Opened(const fs::path& work) {
    paths::set_data_dir(work);
    engine = db::create_db_engine(work / "catalogue.sqlite3");
    session.emplace(engine);
    const auto row = db::select<db::StackingPlan>(*session).front();
    plan = {row.id, row.project_id, row.name, row.selection, row.created_at, row.updated_at};
  }
  ~Opened() {
    // Members are destroyed only after this body, so without the reset the engine would be
    // disposed while the session is still open.
    session.reset();
    engine->dispose();
  }
  // Plans the saved selection into <work>/out, with calibration switched on by the last argument.
  // `plan` times this call, while `output` makes it before its clock starts.
  output_plan::OutputPlan build(const fs::path& work, std::string_view mode) {
    return output_plan::build_plan(*session, plan, work / "out", output_plan::LAYOUT_SIGNAL_NIGHT, mode, true);
  }
};

// Copying is the default: a missing argument or any word other than exactly "hardlink" selects it.
// The count is tested first so that argv[3] is read only when given.
std::string_view mode_of(int argc, char** argv) {
  return argc > 3 && std::string(argv[3]) == "hardlink" ? output_plan::MODE_HARDLINK : output_plan::MODE_COPY;
}

}  // namespace

// Returns 0 on success, 1 when a step throws and 2 for wrong usage. Seconds go to standard output
// and counts to standard error, so a script can read the figure alone.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make|plan|output|review|remove <work> …\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  const fs::path work = argv[2];
  try {
    // Has to return before `Opened` is built, which expects a catalogue with a saved plan. The six
    // arguments include the program name, and a number that cannot be parsed throws into the
    // handler below.
    if (command == "make" && argc == 6) return make(work, std::stoi(argv[3]), std::stoi(argv[4]), std::stoul(argv[5]));
    Opened opened(work);
    if (command == "plan") {
      output_plan::OutputPlan plan;
      // The plan is declared outside the timed step because its counts are read afterwards, off
      // the clock.
      const double seconds = timed([&] { plan = opened.build(work, mode_of(argc, argv)); });
      std::fprintf(stderr, "%zu items, %lld ready, %lld present, %lld calibration\n", plan.items.size(),
                   static_cast<long long>(plan.ready_items().size()), static_cast<long long>(plan.already_present()),
                   static_cast<long long>(plan.calibration_items()));
      std::printf("%.6f\n", seconds);
      return 0;
    }
    if (command == "output") {
      const output_plan::OutputPlan plan = opened.build(work, mode_of(argc, argv));
      std::printf("%.6f\n", timed([&] { output_run::execute(*opened.session, plan); }));
      return 0;
    }
    const auto manifests = manifest::list_manifests(manifest::STACKING_OUTPUT);
    fs::path newest;
    for (const fs::path& path : manifests) {
      // Records of removals appear in the same list and are skipped, since what is wanted is an
      // output that can be removed. The loop stops at the first match, so it relies on the list
      // starting with the newest.
      if (!path.filename().string().starts_with("stacking-output-removal-")) {
        newest = path;
        break;
      }
    }
    if (command == "review") {
      output_removal::RemovalPlan plan;
      std::printf("%.6f\n", timed([&] { plan = output_removal::build_removal_plan(newest, &*opened.session); }));
      std::fprintf(stderr, "%zu removable\n", plan.removable_items().size());
      return 0;
    }
    if (command == "remove") {
      // Execution needs a reviewed plan; building it here keeps the review out of the removal's
      // figure.
      const output_removal::RemovalPlan plan = output_removal::build_removal_plan(newest, &*opened.session);
      std::printf("%.6f\n", timed([&] { output_removal::execute_removal(*opened.session, plan); }));
      return 0;
    }
  } catch (const std::exception& e) {
    // Each command prints its seconds only after the step has returned, so a failed step leaves no
    // figure on standard output.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Reached when no command matched, including `make` with the wrong number of arguments.
  return 2;
}
