// The file-I/O helper's costs, on which every per-frame figure of a backup rests:
//   "stat" round trips through the real helper beside the same stat in process (a target of at
//   least 10,000 round trips per second on an idle machine), and
//   "hash" of a warm 1 GiB file through the helper beside `openssl dgst -sha256` on the same file
//   (the same SHA-256 code; a target of at least 0.9 times openssl's throughput).
// Prints the load average beside the figures, and the two ratios at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "domain/backup/backup_io.hpp"
#include "platform/child_process.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int64_t HASHED_BYTES = int64_t{1} << 30;

const backup_io::Options& helper() {
  static const backup_io::Options options{backup_io::TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}};
  return options;
}

fs::path work_dir() {
  static const fs::path dir = [] {
    std::random_device rd;
    fs::path out = fs::temp_directory_path() / ("corvane-bench-file-io-" + std::to_string(rd()));
    fs::create_directories(out);
    return out;
  }();
  return dir;
}

// A 1 GiB file of pseudo-random bytes, written once and read once so the cache is warm.
const fs::path& big_file() {
  static const fs::path path = [] {
    const fs::path out = work_dir() / "frames.bin";
    std::ofstream file(out, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);
    for (int64_t written = 0; written < HASHED_BYTES; written += static_cast<int64_t>(block.size() * 8)) {
      for (auto& word : block) word = random();
      file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    file.close();
    backup_io::hash_file(out.string(), [](const std::string&, int64_t) {});
    return out;
  }();
  return path;
}

const fs::path& small_file() {
  static const fs::path path = [] {
    const fs::path out = work_dir() / "light_0001.fits";
    std::ofstream(out) << "SIMPLE  =                    T";
    return out;
  }();
  return path;
}

std::map<std::string, double> seconds_per_iteration;

void record(const std::string& name, benchmark::State& state, double seconds) {
  seconds_per_iteration[name] = seconds / static_cast<double>(state.iterations());
}

}  // namespace

static void BM_StatThroughHelper(benchmark::State& state) {
  auto scope = backup_io::bounded(nullptr, nullptr, helper());
  const Json arguments{{"path", small_file().string()}};
  scope.session().call("stat", nullptr, arguments);  // started before timing
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(scope.session().call("stat", nullptr, arguments));
  record("stat helper", state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatThroughHelper)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_StatInProcess(benchmark::State& state) {
  const std::string path = small_file().string();
  for (auto _ : state) benchmark::DoNotOptimize(backup_io::stat_path(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatInProcess)->Unit(benchmark::kMicrosecond);

static void BM_HashThroughHelper(benchmark::State& state) {
  const fs::path& file = big_file();
  auto scope = backup_io::bounded(nullptr, nullptr, helper());
  const Json arguments{{"path", file.string()}};
  scope.session().call("stat", nullptr, arguments);
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(scope.session().call("hash", nullptr, arguments));
  record("hash helper", state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  state.SetBytesProcessed(state.iterations() * HASHED_BYTES);
}
BENCHMARK(BM_HashThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_OpensslDgst(benchmark::State& state) {
  const fs::path& file = big_file();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto openssl = platform::start_child({"/usr/bin/openssl", "dgst", "-sha256", file.string()});
    openssl->input()->close();
    char buffer[512];
    while (openssl->output()->read_some(buffer, sizeof buffer) > 0) {
    }
    if (!openssl->wait(600) || openssl->exit_code() != 0) state.SkipWithError("openssl dgst failed");
  }
  record("hash openssl", state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  state.SetBytesProcessed(state.iterations() * HASHED_BYTES);
}
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    benchmark::AddCustomContext("load average", text);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (seconds_per_iteration.count("stat helper")) {
    std::printf("stat round trips through the helper: %.0f per second (target 10000)\n",
                1.0 / seconds_per_iteration["stat helper"]);
  }
  if (seconds_per_iteration.count("hash helper") && seconds_per_iteration.count("hash openssl")) {
    std::printf("hash throughput through the helper / openssl dgst: %.3f (target 0.9)\n",
                seconds_per_iteration["hash openssl"] / seconds_per_iteration["hash helper"]);
  }
  if (getloadavg(load, 3) == 3) std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::error_code ignored;
  fs::remove_all(work_dir(), ignored);
  return 0;
}
