// The transfer engine: renames within one file system, verified copies, the digest and the
// sample of a held file.
//
// Without arguments it runs the benchmarks. bench/compare_transfer.sh uses the same program to
// work on one tree beside other tools; each command prints the seconds of its measured loop:
//   bench_file_transfer move <tree> <destination>    `move` of every file to the same place below
//                                                    the destination (folders made first)
//   bench_file_transfer rename <tree> <destination>  a bare renameat2 loop over the same files
//   bench_file_transfer copy <tree> <destination>    `copy` of every file
//   bench_file_transfer digest <tree>                `digest` of every file through its hold
//   bench_file_transfer make <folder> <files> <MiB>  writes files of pseudo-random bytes

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "domain/fileops/file_transfer.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Every regular file below `tree`, in a fixed order, and the destination folders made up front.
std::vector<fs::path> files_below(const fs::path& tree) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.is_regular_file()) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<fs::path, fs::path>> planned(const fs::path& tree, const fs::path& destination) {
  std::vector<std::pair<fs::path, fs::path>> out;
  for (const fs::path& file : files_below(tree)) {
    const fs::path target = destination / fs::relative(file, tree);
    fs::create_directories(target.parent_path());
    out.emplace_back(file, target);
  }
  return out;
}

template <class Loop>
int timed(Loop loop) {
  const auto start = std::chrono::steady_clock::now();
  loop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  return 0;
}

void write_random(const fs::path& path, size_t bytes, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> block(1 << 17);
  std::ofstream out(path, std::ios::binary);
  for (size_t done = 0; done < bytes;) {
    for (uint64_t& word : block) word = random();
    const size_t size = std::min(bytes - done, block.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(size));
    done += size;
  }
}

int command(int argc, char** argv) {
  const std::string what = argv[1];
  if (what == "move" && argc == 4) {
    const auto pairs = planned(argv[2], argv[3]);
    return timed([&] {
      for (const auto& [source, target] : pairs) file_transfer::move(source, target);
    });
  }
  if (what == "rename" && argc == 4) {
    const auto pairs = planned(argv[2], argv[3]);
    return timed([&] {
      for (const auto& [source, target] : pairs) {
        if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
          std::perror("renameat2");
        }
      }
    });
  }
  if (what == "copy" && argc == 4) {
    const auto pairs = planned(argv[2], argv[3]);
    return timed([&] {
      for (const auto& [source, target] : pairs) file_transfer::copy(source, target);
    });
  }
  if (what == "digest" && argc == 3) {
    const auto files = files_below(argv[2]);
    return timed([&] {
      for (const fs::path& file : files) benchmark::DoNotOptimize(file_transfer::Pinned(file, false).digest());
    });
  }
  if (what == "make" && argc == 5) {
    fs::create_directories(argv[2]);
    const int count = std::stoi(argv[3]);
    const size_t bytes = static_cast<size_t>(std::stoll(argv[4])) << 20;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "stack_%03d.fits", i);
      write_random(fs::path(argv[2]) / name, bytes, static_cast<uint64_t>(i));
    }
    return 0;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}

// A scratch folder of its own for each benchmark.
struct Scratch {
  Scratch() : path(fs::temp_directory_path() / ("corvane-bench-transfer-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  fs::path path;
};

void BM_MoveWithinOneFileSystem(benchmark::State& state) {
  Scratch scratch;
  const int files = 200;
  for (int i = 0; i < files; ++i) std::ofstream(scratch.path / ("a" + std::to_string(i))) << "small frame";
  bool forward = true;
  for (auto _ : state) {
    for (int i = 0; i < files; ++i) {
      const fs::path a = scratch.path / ("a" + std::to_string(i));
      const fs::path b = scratch.path / ("b" + std::to_string(i));
      file_transfer::move(forward ? a : b, forward ? b : a);
    }
    forward = !forward;
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_MoveWithinOneFileSystem)->Unit(benchmark::kMillisecond);

void BM_VerifiedCopy(benchmark::State& state) {
  Scratch scratch;
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  write_random(scratch.path / "source", bytes, 1);
  for (auto _ : state) {
    file_transfer::copy(scratch.path / "source", scratch.path / "copy");
    state.PauseTiming();
    fs::remove(scratch.path / "copy");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_VerifiedCopy)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Digest(benchmark::State& state) {
  Scratch scratch;
  const size_t bytes = size_t{64} << 20;
  write_random(scratch.path / "source", bytes, 2);
  const file_transfer::Pinned pin(scratch.path / "source", false);
  for (auto _ : state) benchmark::DoNotOptimize(pin.digest());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Digest)->Unit(benchmark::kMillisecond);

void BM_Sample(benchmark::State& state) {
  Scratch scratch;
  write_random(scratch.path / "source", size_t{64} << 20, 3);
  const file_transfer::Pinned pin(scratch.path / "source", false);
  for (auto _ : state) benchmark::DoNotOptimize(pin.sample());
}
BENCHMARK(BM_Sample)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && argv[1][0] != '-') return command(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
