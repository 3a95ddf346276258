// The run journal: asking many large journals whether their run is open, and the cost of an
// intent line (append and device flush) against a bare loop that appends and flushes the same
// bytes.
//
// Counters: `reads_per_manifest` (read calls per `open` + `is_open`, seen through the file
// system's seam) and `bytes_per_manifest` (at most the header chunk and the 65,536-byte tail).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/fileops/manifest.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"
#include "util/json_lines.hpp"

using namespace corvane;
using namespace corvane::manifest;
namespace fs = std::filesystem;
namespace files = platform::files;

namespace {

constexpr int MANIFESTS = 2000;
constexpr off_t MANIFEST_BYTES = off_t{5} << 20;
constexpr int INTENTS = 1000;

// A private data folder for one benchmark, removed at its end.
class DataFolder {
 public:
  DataFolder() : path_(fs::temp_directory_path() / ("corvane-bench-manifest-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    paths::set_data_dir(path_);
  }
  ~DataFolder() {
    paths::set_data_dir(std::nullopt);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

 private:
  fs::path path_;
};

Intent intent_for(int64_t op) {
  Intent intent;
  intent.op = op;
  intent.item = op;
  intent.role = std::string(ROLE_PRIMARY);
  intent.frame_id = op;
  intent.source = "/capture/2025-01-01/M 31/Ha/light_" + std::to_string(op) + ".fits";
  intent.target = "/archive/organised/M 31/2025-01-01/Ha/light_" + std::to_string(op) + ".fits";
  intent.identity = file_transfer::Identity{1000000 + static_cast<uint64_t>(op), 33554432};
  intent.size = 33554432;
  intent.digest = std::string(64, 'a');
  intent.route = "/capture/2025-01-01/M 31/Ha";
  intent.at = "2025-01-01T12:00:00.000001+00:00";
  intent.device = 64769;
  return intent;
}

void BM_IsOpenOverManyLargeManifests(benchmark::State& state) {
  const DataFolder data;
  // Journaled runs of 5 MB each: header, a sparse middle, an end line.
  for (int i = 0; i < MANIFESTS; ++i) {
    const Manifest run = Manifest::create("/archive");
    // Made journaled by hand, so the benchmark does not flush 2,000 headers to the device.
    const std::string header = json_text_unicode(Json{{"kind", "run"}, {"run_kind", "organise"},
                                                      {"started_at", "2025-01-01T12:00:00+00:00"},
                                                      {"root", "/archive"}, {"dry_run", false}, {"journal", 1}}) +
                               "\n";
    const int fd = ::open(run.path().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()) ||
        ::ftruncate(fd, MANIFEST_BYTES) != 0) {
      state.SkipWithError("cannot write the manifests");
      return;
    }
    ::close(fd);
    const std::string end =
        "\n" + json_text_unicode(Json{{"kind", "end"}, {"finished_at", "2025-01-01T12:00:01+00:00"}, {"moved", 1},
                                      {"failed", 0}, {"open", i % 2}}) + "\n";
    const int append = ::open(run.path().c_str(), O_WRONLY | O_APPEND);
    if (append < 0 || ::write(append, end.data(), end.size()) != static_cast<ssize_t>(end.size())) {
      state.SkipWithError("cannot write the manifests");
      return;
    }
    ::close(append);
  }
  const std::vector<fs::path> found = list_manifests();
  int64_t reads = 0;
  files::install_seam({[&](files::Call call, const fs::path&) {
    if (call == files::Call::read) ++reads;
    return 0;
  }});
  int64_t open_runs = 0;
  for (auto _ : state) {
    open_runs = 0;
    reads = 0;
    for (const fs::path& path : found) open_runs += Manifest::open(path).is_open();
    benchmark::DoNotOptimize(open_runs);
  }
  files::clear_seam();
  state.counters["manifests"] = static_cast<double>(found.size());
  state.counters["open"] = static_cast<double>(open_runs);
  state.counters["reads_per_manifest"] = static_cast<double>(reads) / static_cast<double>(found.size());
}
BENCHMARK(BM_IsOpenOverManyLargeManifests)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ThousandIntents(benchmark::State& state) {
  const DataFolder data;
  for (auto _ : state) {
    Manifest run = Manifest::create("/archive", {.evidence = true, .journal = true});
    for (int i = 0; i < INTENTS; ++i) run.intend(intent_for(run.next_op()));
    state.PauseTiming();
    fs::remove(run.path());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThousandIntents)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same lines, each appended through its own open, written, flushed and closed.
void BM_ThousandBareAppendsAndFlushes(benchmark::State& state) {
  const DataFolder data;
  std::vector<std::string> lines;
  for (int i = 1; i <= INTENTS; ++i) lines.push_back(json_text_unicode(line_of(intent_for(i))) + "\n");
  const fs::path file = paths::manifest_dir() / "bare.jsonl";
  for (auto _ : state) {
    for (const std::string& line : lines) {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
      if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
        state.SkipWithError("cannot append");
        return;
      }
      ::close(fd);
    }
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThousandBareAppendsAndFlushes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
