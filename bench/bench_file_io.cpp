// The file-I/O helper's costs, on which every per-frame figure of a backup rests:
//   "stat" round trips through the helper beside the same stat in process (a target of at
//   least 10,000 round trips per second on an idle machine), and
//   "hash" of a warm 1 GiB file through the helper beside `openssl dgst -sha256` on the same file
//   (the same SHA-256 code; a target of at least 0.9 times openssl's throughput),
//   a verified "copy" of the same warm file through the helper beside `dd bs=1M conv=fsync` of it
//   plus `openssl dgst -sha256` of the copy (a target of at most 1.1 times the pair), and
//   "scan_files" of a folder of 10,000 files through the helper beside
//   `find -maxdepth 1 -printf '%s %T@'` (a target of at most 2 times find).
// Prints the load average beside the figures, and the ratios at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "platform/child_process.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int64_t HASHED_BYTES = int64_t{1} << 30;

// The helper is this program itself, started with "--backup-file-io": the same loop and
// operations the application's executable runs, without building the whole application.
std::string& own_executable() {
  static std::string path;
  return path;
}

const backup_io::Options& helper() {
  static const backup_io::Options options{backup_io::TIMEOUT, {own_executable(), "--backup-file-io"}, {}};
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

// A fixture that could not be made in full (a full disk, a folder that cannot be written) would
// give figures of something else: a short file copies in milliseconds, a folder of fewer files
// lists faster. Set-up checks every write and ends the program with the reason instead.
[[noreturn]] void set_up_failed(const std::string& what) {
  std::fprintf(stderr, "bench_file_io: cannot set up %s\n", what.c_str());
  std::error_code ignored;
  fs::remove_all(work_dir(), ignored);
  std::exit(1);
}

void expect_size(const fs::path& path, int64_t size) {
  std::error_code error;
  const auto found = fs::file_size(path, error);
  if (error || static_cast<int64_t>(found) != size) {
    set_up_failed(path.string() + ": " + (error ? error.message() : std::to_string(found) + " bytes, " +
                                                                          std::to_string(size) + " expected"));
  }
}

void write_whole(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) set_up_failed(path.string());
  expect_size(path, static_cast<int64_t>(bytes.size()));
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
      if (!file) set_up_failed(out.string());
    }
    file.close();
    if (!file) set_up_failed(out.string());
    expect_size(out, HASHED_BYTES);
    backup_io::hash_file(out.string(), [](const std::string&, int64_t) {});
    return out;
  }();
  return path;
}

const fs::path& small_file() {
  static const fs::path path = [] {
    const fs::path out = work_dir() / "light_0001.fits";
    write_whole(out, "SIMPLE  =                    T");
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

// A program run to its end, its output read and dropped; false when it failed.
bool run_tool(const std::vector<std::string>& command) {
  auto child = platform::start_child(command);
  child->input()->close();
  char buffer[4096];
  while (child->output()->read_some(buffer, sizeof buffer) > 0) {
  }
  return child->wait(600) && child->exit_code() == 0;
}

const std::string& big_digest() {
  static const std::string digest = backup_io::hash_file(big_file().string(), [](const std::string&, int64_t) {});
  return digest;
}

static void BM_CopyThroughHelper(benchmark::State& state) {
  const fs::path& file = big_file();
  const fs::path target = work_dir() / "copies" / "object";
  auto scope = backup_io::bounded(nullptr, nullptr, helper());
  const Json arguments{{"source", file.string()}, {"target", target.string()}, {"digest", big_digest()}};
  scope.session().call("stat", nullptr, Json{{"path", file.string()}});
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    scope.session().call("copy", nullptr, arguments);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    expect_size(target, HASHED_BYTES);
    fs::remove(target);
  }
  record("copy helper", state, seconds);
  state.SetBytesProcessed(state.iterations() * HASHED_BYTES);
}
BENCHMARK(BM_CopyThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_DdThenOpensslDgst(benchmark::State& state) {
  const fs::path& file = big_file();
  const fs::path target = work_dir() / "dd-copy";
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (!run_tool({"/usr/bin/dd", "if=" + file.string(), "of=" + target.string(), "bs=1M", "conv=fsync",
                   "status=none"}) ||
        !run_tool({"/usr/bin/openssl", "dgst", "-sha256", target.string()})) {
      state.SkipWithError("dd or openssl dgst failed");
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    expect_size(target, HASHED_BYTES);
    fs::remove(target);
  }
  record("copy dd+dgst", state, seconds);
  state.SetBytesProcessed(state.iterations() * HASHED_BYTES);
}
BENCHMARK(BM_DdThenOpensslDgst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int SCANNED_FILES = 10000;

// 10,000 small files in one folder, listed once so the cache is warm.
const fs::path& scanned_folder() {
  static const fs::path folder = [] {
    const fs::path out = work_dir() / "night";
    fs::create_directories(out);
    for (int i = 0; i < SCANNED_FILES; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "light_%05d.fits", i);
      write_whole(out / name, "SIMPLE  =                    T " + std::to_string(i));
    }
    if (backup_io::scan_files(out).size() != SCANNED_FILES) set_up_failed(out.string() + ": not every file is listed");
    return out;
  }();
  return folder;
}

static void BM_ScanFilesThroughHelper(benchmark::State& state) {
  const fs::path& folder = scanned_folder();
  auto scope = backup_io::bounded(nullptr, nullptr, helper());
  const Json arguments{{"path", folder.string()}};
  scope.session().call("stat", nullptr, arguments);
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const Json listing = scope.session().call("scan_files", nullptr, arguments);
    if (listing.size() != SCANNED_FILES) state.SkipWithError("scan_files listed another number of files");
  }
  record("scan helper", state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  state.SetItemsProcessed(state.iterations() * SCANNED_FILES);
}
BENCHMARK(BM_ScanFilesThroughHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

static void BM_FindPrintf(benchmark::State& state) {
  const fs::path& folder = scanned_folder();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!run_tool({"/usr/bin/find", folder.string(), "-maxdepth", "1", "-printf", "%s %T@\\n"})) {
      state.SkipWithError("find failed");
    }
  }
  record("scan find", state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  state.SetItemsProcessed(state.iterations() * SCANNED_FILES);
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  own_executable() = fs::canonical("/proc/self/exe").string();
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
  if (seconds_per_iteration.count("copy helper") && seconds_per_iteration.count("copy dd+dgst")) {
    std::printf("verified copy through the helper / dd conv=fsync + openssl dgst: %.3f (target at most 1.1)\n",
                seconds_per_iteration["copy helper"] / seconds_per_iteration["copy dd+dgst"]);
  }
  if (seconds_per_iteration.count("scan helper") && seconds_per_iteration.count("scan find")) {
    std::printf("scan_files of %d files through the helper / find -printf: %.3f (target at most 2)\n", SCANNED_FILES,
                seconds_per_iteration["scan helper"] / seconds_per_iteration["scan find"]);
  }
  if (getloadavg(load, 3) == 3) std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::error_code ignored;
  fs::remove_all(work_dir(), ignored);
  return 0;
}
