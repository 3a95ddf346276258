// Finding the volume of many paths on one mount. The mount table is read once per operation and
// each volume's facts are kept by device number, so a caller holding a file's status (as the
// scan's walk does) pays a lookup per path, not a read of the system's mount list.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int PATHS = 100000;

struct Folder {
  fs::path path;
  Folder() {
    std::random_device rd;
    path = fs::canonical(fs::temp_directory_path()) / ("corvane-bench-" + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<std::string> paths_below(const fs::path& folder, int count, int folders) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    out.push_back((folder / ("night_" + std::to_string(i % folders)) / ("light_" + std::to_string(i) + ".fits")).string());
  }
  return out;
}

}  // namespace

// One operation: a fresh snapshot of the facts, then the mount root of 100,000 paths whose
// device number the caller already holds.
static void BM_MountRootOf100000PathsOnOneMount(benchmark::State& state) {
  const Folder folder;
  const auto paths = paths_below(folder.path, PATHS, 100);
  const uint64_t device = platform::read_volume_facts()->status(folder.path.string()).device;
  for (auto _ : state) {
    auto facts = platform::read_volume_facts();
    for (const auto& p : paths) benchmark::DoNotOptimize(storage_identity::mounted_root_of(p, device, *facts));
  }
  state.SetItemsProcessed(state.iterations() * PATHS);
}
BENCHMARK(BM_MountRootOf100000PathsOnOneMount)->Unit(benchmark::kMillisecond);

// The same for paths known only by name: each one is resolved and examined by the system first
// (1,000 existing files, each asked about 10 times).
static void BM_MountedRootOf10000ExistingFiles(benchmark::State& state) {
  const Folder folder;
  const auto files = paths_below(folder.path, 1000, 10);
  for (const auto& f : files) {
    fs::create_directories(fs::path(f).parent_path());
    std::ofstream(f) << "x";
  }
  for (auto _ : state) {
    auto facts = platform::read_volume_facts();
    for (int round = 0; round < 10; ++round) {
      for (const auto& f : files) benchmark::DoNotOptimize(storage_identity::mounted_root(f, *facts));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MountedRootOf10000ExistingFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
