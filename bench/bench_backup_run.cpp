// The backup engine's side of the backup, check and unchanged-backup comparisons of
// bench/backup_vs_restic.sh, on a data folder of its own. Every file access of the preview, the
// run and the check goes through the real helper (this program itself).
//   bench_backup_run lights <folder> <nights> <per night> <MiB>  FITS lights of random pixels
//   bench_backup_run frames <folder> <folders> <per folder>       small FITS frames (5,760 bytes)
//   bench_backup_run scan <data folder> <tree>                    catalogues the tree, no checksums
//   bench_backup_run backfill <data folder>                       the checksum backfill
//   bench_backup_run backup <data folder> <destination>           preview (as the Backup manager
//       asks for it) plus run of all raw frames; prints "seconds read_bytes requests entries
//       inventory"
//   bench_backup_run verify <data folder> <destination> <inventory>  the check of that version;
//       prints "seconds read_bytes requests entries"
// "read_bytes" is the file content the operation read, as its telemetry counts it; "requests" the
// helper requests it sent.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr size_t BLOCK = 2880;

// Fast reproducible noise: the pixels only have to differ from file to file.
struct Noise {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

std::string card(const std::string& key, const std::string& value) {
  std::string out = key;
  out.resize(8, ' ');
  out += "= " + value;
  out.resize(80, ' ');
  return out;
}
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// One 16-bit light of `width` x `height` random pixels with the cards a camera writes.
void write_fits(const fs::path& path, int64_t width, int64_t height, const std::string& date, uint64_t seed) {
  fs::create_directories(path.parent_path());
  std::string header;
  for (const std::string& line :
       {card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS1", std::to_string(width)),
        card("NAXIS2", std::to_string(height)), card("IMAGETYP", quoted("Light Frame")), card("EXPTIME", "300."),
        card("DATE-OBS", quoted(date)), card("INSTRUME", quoted("ZWO ASI2600MM Pro")),
        card("TELESCOP", quoted("Esprit 100")), card("FILTER", quoted("Ha")), card("XBINNING", "1"),
        card("YBINNING", "1"), std::string("END")}) {
    std::string padded = line;
    padded.resize(80, ' ');
    header += padded;
  }
  header.resize((header.size() + BLOCK - 1) / BLOCK * BLOCK, ' ');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  const auto bytes = static_cast<size_t>(width * height * 2);
  Noise noise{seed * 7919 + 1};
  std::vector<uint64_t> chunk(1 << 17);
  size_t written = 0;
  while (written < bytes) {
    for (uint64_t& word : chunk) word = noise.next();
    const size_t part = std::min(bytes - written, chunk.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(part));
    written += part;
  }
  const std::string padding((BLOCK - bytes % BLOCK) % BLOCK, '\0');
  out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

backup_jobs::Job bench_job(const std::string& root) {
  backup_jobs::Job job;
  job.id = "0123456789abcdef0123456789abcdef";
  job.name = "Bench";
  job.root = root;
  job.include_catalogue = false;
  return job;
}

// The helper requests by operation, on the error stream, for a look at where they go.
void print_requests(const backup_io::Session& session) {
  for (const auto& [operation, count] : session.requests()) std::fprintf(stderr, "  %s %lld\n", operation.c_str(), static_cast<long long>(count));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the head of bench_backup_run.cpp\n");
    return 2;
  }
  const std::string what = argv[1];
  try {
    if (what == "lights" && argc == 6) {
      const int nights = std::stoi(argv[3]);
      const int per_night = std::stoi(argv[4]);
      // 16-bit pixels: MiB * 2^19 of them, laid out 4096 wide.
      const int64_t pixels = std::stoll(argv[5]) << 19;
      for (int night = 0; night < nights; ++night) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "2024-03-%02d", night + 1);
        for (int i = 0; i < per_night; ++i) {
          char name[32];
          std::snprintf(name, sizeof name, "light_%03d.fits", i);
          char date[32];
          std::snprintf(date, sizeof date, "2024-03-%02dT%02d:%02d:00", night + 1, 21 + i / 60 % 3, i % 60);
          write_fits(fs::path(argv[2]) / folder / name, 4096, pixels / 4096, date,
                     static_cast<uint64_t>(night * per_night + i));
        }
      }
      return 0;
    }
    if (what == "frames" && argc == 5) {
      const int folders = std::stoi(argv[3]);
      const int per_folder = std::stoi(argv[4]);
      for (int f = 0; f < folders; ++f) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "night_%04d", f);
        for (int i = 0; i < per_folder; ++i) {
          char name[32];
          std::snprintf(name, sizeof name, "frame_%03d.fits", i);
          char date[32];
          std::snprintf(date, sizeof date, "2023-%02d-%02dT22:%02d:%02d", f / 28 % 12 + 1, f % 28 + 1, i / 60 % 60, i % 60);
          // 32 x 45 pixels: one header block and one data block.
          write_fits(fs::path(argv[2]) / folder / name, 32, 45, date, static_cast<uint64_t>(f * per_folder + i));
        }
      }
      return 0;
    }

    paths::set_data_dir(fs::path(argv[2]));
    db::init(paths::data_dir() / "corvane.sqlite3");
    if (what == "scan" && argc == 4) {
      db::session_scope([&](db::Session& db) {
        scanner::ScanOptions options;
        options.compute_hashes = false;
        scanner::scan_folder(db, fs::canonical(argv[3]).string(), options);
      });
      return 0;
    }
    if (what == "backfill" && argc == 3) {
      const checksum_backfill::HashBackfillResult result =
          db::session_scope([&](db::Session& db) { return checksum_backfill::run(db); });
      return result.hashed == result.total ? 0 : 1;
    }

    const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
    backup_io::Bounded scope(nullptr, nullptr, helper);
    if (what == "backup" && argc == 4) {
      const auto started = std::chrono::steady_clock::now();
      backup_plan::PlanOptions options;
      options.reuse_catalogue_hashes = true;
      options.skip_unavailable = true;
      int64_t preview_bytes = 0;
      options.telemetry = [&](const backup_activity::Activity& activity) {
        int64_t sum = 0;
        for (const char* key : {"source", "existing"}) {
          if (const backup_activity::Task* task = activity.task(key)) sum += task->done;
        }
        preview_bytes = sum;
      };
      const backup_plan::Plan plan = backup_plan::build_plan(bench_job(argv[3]), options);
      if (!plan.can_execute()) {
        std::fprintf(stderr, "the backup plan cannot run: %s\n", plan.errors.empty() ? "" : plan.errors.front().c_str());
        return 1;
      }
      const double preview_seconds = seconds_since(started);
      int64_t run_bytes = 0;
      backup_run::RunOptions run_options;
      run_options.telemetry = [&](const backup_activity::Activity& activity) {
        int64_t sum = 0;
        for (const char* key : {"copy", "verify"}) {
          if (const backup_activity::Task* task = activity.task(key)) sum += task->done;
        }
        run_bytes = sum;
        if (activity.state != backup_activity::RUNNING) {
          for (const backup_activity::Task& task : activity.tasks) std::fprintf(stderr, "  step %s %.3f s\n", task.key.c_str(), task.seconds);
        }
      };
      const std::string id = backup_run::execute(plan, run_options);
      const double seconds = seconds_since(started);
      const std::string status = db::session_scope([&](db::Session& db) {
        return std::get<std::string>(*db.scalar("SELECT status FROM backup_run WHERE id = ?", db::Params{id}));
      });
      if (status != "complete") {
        std::fprintf(stderr, "the run ended %s\n", status.c_str());
        return 1;
      }
      std::fprintf(stderr, "  preview %.3f s, run %.3f s\n", preview_seconds, seconds - preview_seconds);
      print_requests(scope.session());
      std::printf("%.6f %lld %lld %zu %s\n", seconds, static_cast<long long>(preview_bytes + run_bytes),
                  static_cast<long long>(scope.session().request_count()), plan.entries.size(),
                  backup_repository::inventory_path(id).c_str());
      return 0;
    }
    if (what == "verify" && argc == 5) {
      const auto started = std::chrono::steady_clock::now();
      int64_t read_bytes = 0;
      backup_verify::VerifyOptions options;
      options.telemetry = [&](const backup_activity::Activity& activity) {
        int64_t sum = 0;
        for (const backup_activity::Task& task : activity.tasks) {
          if (task.unit == backup_activity::BYTES) sum += task.done;
        }
        read_bytes = sum;
      };
      const std::vector<std::string> problems = backup_verify::verify(argv[3], argv[4], options);
      const double seconds = seconds_since(started);
      for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
      std::printf("%.6f %lld %lld\n", seconds, static_cast<long long>(read_bytes),
                  static_cast<long long>(scope.session().request_count()));
      return problems.empty() ? 0 : 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
