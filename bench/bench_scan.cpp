// The folder scan on a generated archive of 10,000 small FITS files (five nights, four targets,
// four filters): the first scan, an unchanged rescan and the checksum backfill.
//
// Without arguments it runs the benchmarks. bench/compare.sh uses the same program to work on
// one tree beside other tools:
//   bench_scan generate <folder>               writes the archive
//   bench_scan scan <folder> <catalogue>       scans (creating the catalogue first when missing)
//   bench_scan backfill <catalogue>            forgets every checksum, then runs the backfill
// Each of the last two prints the seconds of the measured call alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;
namespace fx = corvane::test::fixtures;

namespace {

// Builds one tree of FITS files and times the scanner and the checksum backfill on it, either
// under the benchmark library or once from the command line. Both ways go through the same small
// helpers: `open_catalogue` makes the engine, and `scan` and `backfill` each open a session of
// their own on it. A catalogue has to be scanned before a backfill has rows to work on. The
// benchmarks share one archive and compare the scanner's and the backfill's counts with FILES, so
// `generate` must write exactly that many files.
constexpr int FILES = 10000;
constexpr const char* NIGHTS[] = {"2024-03-01", "2024-03-02", "2024-03-05", "2024-03-09", "2024-03-12"};
constexpr const char* TARGETS[] = {"M 31", "M 33", "NGC 7000", "IC 1396"};
constexpr const char* FILTERS[] = {"L", "R", "G", "Ha"};
// 10000 / (5 * 4 * 4) = 125 files in each night, target and filter folder. The factors are the
// lengths of the three arrays above; change them together, and keep the division exact, or the
// tree no longer holds FILES files.
constexpr int PER_FOLDER = FILES / (5 * 4 * 4);

// One header per target and filter written by cfitsio; the files are copies of it whose
// capture time is patched in place (same length), so writing 10,000 files takes a moment.
void generate(const fs::path& root) {
  fs::create_directories(root);
  const fs::path scratch = root / ".template.fits";
  for (const char* target : TARGETS) {
    for (const char* filter : FILTERS) {
      fx::write_fits(scratch,
                     {{"IMAGETYP", std::string("Light Frame")}, {"EXPTIME", 300.0},
                      {"DATE-OBS", std::string("2024-01-01T00:00:00")}, {"FILTER", std::string(filter)},
                      {"GAIN", int64_t{100}}, {"OFFSET", int64_t{50}}, {"CCD-TEMP", -10.0}, {"SET-TEMP", -10.0},
                      {"XBINNING", int64_t{1}}, {"YBINNING", int64_t{1}},
                      {"INSTRUME", std::string("ZWO ASI2600MM Pro")}, {"TELESCOP", std::string("Esprit 100")},
                      {"FOCALLEN", 550.0}, {"XPIXSZ", 3.76}, {"OBJECT", std::string(target)},
                      {"SITELAT", 47.5}, {"SITELONG", 8.2}, {"SWCREATE", std::string("N.I.N.A. 3.0")}},
                     32, 32);
      const std::string bytes = fx::file_bytes(scratch);
      // The search text is 11 characters long, so `at` is the first character of the date inside
      // the quotes.
      const size_t at = bytes.find("DATE-OBS= '") + 11;
      for (const char* night : NIGHTS) {
        std::string folder_target = target;
        // Only the folder name loses its space ("NGC 7000" lies in "NGC7000"); the OBJECT header
        // keeps it.
        std::erase(folder_target, ' ');
        const fs::path folder = root / night / folder_target / filter;
        fs::create_directories(folder);
        for (int i = 0; i < PER_FOLDER; ++i) {
          std::string copy = bytes;
          // Frames start at 20:00:00 and follow every 100 seconds. The last one, i = 124, gives
          // 72000 + 12400 = 84400 seconds, which is 23:26:40, so no stamp passes midnight and the
          // hour stays within two digits.
          const int seconds = 20 * 3600 + i * 100;
          char stamp[20];
          std::snprintf(stamp, sizeof stamp, "%sT%02d:%02d:%02d", night, seconds / 3600, seconds / 60 % 60, seconds % 60);
          // A stamp is always 19 characters, like the one it replaces, so no later byte of the
          // FITS file moves. Within a folder the stamp is what makes each copy's content
          // different.
          copy.replace(at, 19, stamp, 19);
          fx::write_bytes(folder / ("light_" + std::to_string(1000 + i) + ".fits"), copy);
        }
      }
    }
  }
  // The template lies inside the archive, so leaving it there would make one file more than FILES.
  fs::remove(scratch);
}

// Points the program's data folder at the catalogue's own folder before the engine is created. The
// file needs a parent folder in its path, as that is what is created and set here.
std::shared_ptr<db::Engine> open_catalogue(const fs::path& file) {
  fs::create_directories(file.parent_path());
  paths::set_data_dir(file.parent_path());
  return db::create_db_engine(file);
}

// The commit is part of what callers time, so a measured scan includes writing its rows for good.
scanner::ScanResult scan(const std::shared_ptr<db::Engine>& engine, const fs::path& root) {
  db::Session session(engine);
  auto result = scanner::scan_folder(session, root.string());
  session.commit();
  return result;
}

// Clears the checksum of every frame and commits, so that the separate session of a following
// `backfill` sees the empty values.
void forget_checksums(const std::shared_ptr<db::Engine>& engine) {
  db::Session session(engine);
  session.exec("UPDATE frame SET file_hash = NULL");
  session.commit();
}

checksum_backfill::HashBackfillResult backfill(const std::shared_ptr<db::Engine>& engine) {
  db::Session session(engine);
  return checksum_backfill::run(session);
}

// A temporary folder holding the generated archive and, beside it, the catalogues of the
// benchmarks. The random number in its name keeps runs at the same time apart.
struct Workspace {
  fs::path dir;
  Workspace() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("corvane-bench-scan-" + std::to_string(rd()));
    generate(dir / "archive");
  }
  ~Workspace() {
    // With an error code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The archive is written at the first call and removed when the process ends normally. The
// command-line modes don't call this, so they never pay for it.
Workspace& workspace() {
  static Workspace instance;
  return instance;
}

void FirstScanOf10000Files(benchmark::State& state) {
  const Workspace& w = workspace();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = open_catalogue(w.dir / ("first-" + std::to_string(++round)) / "corvane.sqlite3");
    state.ResumeTiming();
    const auto result = scan(engine, w.dir / "archive");
    state.PauseTiming();
    // A scan that added fewer or more files did different work, so its time is reported as an
    // error. The check and the closing of the engine stay off the clock.
    if (result.frames_added != FILES) state.SkipWithError("not every file was added");
    engine->dispose();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}
// Wall-clock time is used because waiting for the disk does not show up as processor time.
BENCHMARK(FirstScanOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void UnchangedRescanOf10000Files(benchmark::State& state) {
  const Workspace& w = workspace();
  auto engine = open_catalogue(w.dir / "rescan" / "corvane.sqlite3");
  // Fills the catalogue outside the timed loop, so the rounds below meet only files it already
  // knows.
  scan(engine, w.dir / "archive");
  for (auto _ : state) {
    const auto result = scan(engine, w.dir / "archive");
    if (result.frames_unchanged != FILES) state.SkipWithError("a file was not unchanged");
  }
  state.SetItemsProcessed(state.iterations() * FILES);
  engine->dispose();
}
BENCHMARK(UnchangedRescanOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void ChecksumBackfillOf10000Files(benchmark::State& state) {
  const Workspace& w = workspace();
  auto engine = open_catalogue(w.dir / "backfill" / "corvane.sqlite3");
  scan(engine, w.dir / "archive");
  int64_t bytes = 0;
  // Adds up the real file sizes, folders left out, so the result can also be given as bytes per
  // second.
  for (const auto& e : fs::recursive_directory_iterator(w.dir / "archive")) {
    if (e.is_regular_file()) bytes += static_cast<int64_t>(e.file_size());
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The round before has filled the checksums, so they are cleared again, off the clock, to give
    // each round the full work.
    forget_checksums(engine);
    state.ResumeTiming();
    if (backfill(engine).hashed != FILES) state.SkipWithError("not every file was hashed");
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  engine->dispose();
}
BENCHMARK(ChecksumBackfillOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

// Uses the steady clock, which a change of the system time cannot disturb. The return value of
// `fn` is dropped, so callers store their result through a captured reference.
template <class F>
double seconds_of(F&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs at least one argument, which `main` checks. The seconds go alone to standard output, where
// a script can read them as a number, and the counts go to standard error.
int tool(int argc, char** argv) {
  const std::string mode = argv[1];
  if (mode == "generate" && argc == 3) {
    generate(argv[2]);
    return 0;
  }
  if (mode == "scan" && argc == 4) {
    // Made absolute because a bare file name has an empty parent path, and `open_catalogue` needs
    // a folder.
    auto engine = open_catalogue(fs::absolute(argv[3]));
    scanner::ScanResult result;
    const double s = seconds_of([&] { result = scan(engine, argv[2]); });
    engine->dispose();
    std::printf("%.6f\n", s);
    std::fprintf(stderr, "added %lld, unchanged %lld\n", static_cast<long long>(result.frames_added),
                 static_cast<long long>(result.frames_unchanged));
    return 0;
  }
  if (mode == "backfill" && argc == 3) {
    auto engine = open_catalogue(fs::absolute(argv[2]));
    forget_checksums(engine);
    checksum_backfill::HashBackfillResult result;
    const double s = seconds_of([&] { result = backfill(engine); });
    engine->dispose();
    std::printf("%.6f\n", s);
    std::fprintf(stderr, "hashed %lld\n", static_cast<long long>(result.hashed));
    return 0;
  }
  // Reached by an unknown mode and also by a known one with the wrong number of arguments, such as
  // "scan" without a catalogue.
  std::fprintf(stderr, "usage: %s [generate <folder> | scan <folder> <catalogue> | backfill <catalogue>]\n", argv[0]);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A first argument that starts with a dash, such as --benchmark_filter, is left to the benchmark
  // library; anything else is taken as a mode.
  if (argc > 1 && argv[1][0] != '-') return tool(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
