// The "Measure frames" task beside a plain cfitsio loop on the same files, in one run: 200
// generated 16-bit frames of 24 megapixels (half of them lights with an RGGB pattern, half darks
// and flats), read by the task's own code (parallel readers, the pixel measurement, the batched
// catalogue writes and the sky step) and by a loop that reads every pixel of every file with
// cfitsio in the same number of threads. Prints both times and their ratio; the aim is at most
// 1.5. Each side runs twice, alternating, and the better time of each counts, so neither side
// alone pays for a cold cache.
//   bench_measure_frames [frames] [width height] [threads]
// The files (about 9.6 GB with the defaults) lie in a temporary folder removed at the end.

#include <fitsio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/headers/fits_writer.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct Shape {
  int frames = 200;
  int64_t width = 6000;
  int64_t height = 4000;
  int threads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
};

double seconds_of(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A sky of `level` with noise, a few saturated stars and, on a colour sensor, a brighter red and a
// fainter blue mosaic position. A cheap generator: the files are many and large.
void fill(std::vector<uint16_t>& pixels, const Shape& shape, double level, bool bayer, uint64_t seed) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int64_t y = 0; y < shape.height; ++y) {
    uint16_t* row = pixels.data() + y * shape.width;
    for (int64_t x = 0; x < shape.width; ++x) {
      const uint64_t r = next();
      // The sum of four bytes: a bell of spread about 74 around 510.
      const int noise = static_cast<int>((r & 0xFF) + ((r >> 8) & 0xFF) + ((r >> 16) & 0xFF) + ((r >> 24) & 0xFF)) - 510;
      double value = level + noise * 0.1;
      if (bayer) value += ((y & 1) == 0 && (x & 1) == 0) ? 40.0 : ((y & 1) == 1 && (x & 1) == 1) ? -20.0 : 0.0;
      if (((r >> 40) & 0xFFFF) == 7) value = 65535.0;
      row[x] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
    }
  }
}

struct Workspace {
  fs::path dir;
  std::vector<fs::path> files;
  std::shared_ptr<db::Engine> engine;

  explicit Workspace(const Shape& shape) {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("corvane-bench-measure-" + std::to_string(rd()));
    fs::create_directories(dir / "archive");
    paths::set_data_dir(dir / "profile");
    engine = db::create_db_engine(dir / "profile" / "corvane.sqlite3");
    std::vector<uint16_t> pixels(static_cast<size_t>(shape.width * shape.height));
    const char* kinds[] = {"dark", "flat", "bias"};
    db::session_scope(engine, [&](db::Session& s) {
      db::StorageLocation volume{.label = "Bench", .volume_id = "fsuuid-bench",
                                 .last_known_mount = (dir / "archive").string()};
      db::insert(s, volume);
      for (int i = 0; i < shape.frames; ++i) {
        const bool light = i % 2 == 0;
        const std::string type = light ? "light" : kinds[(i / 2) % 3];
        const std::string name = type + "_" + std::to_string(i) + ".fits";
        fill(pixels, shape, light ? 800.0 + i : 500.0, light, static_cast<uint64_t>(i));
        std::vector<fits_header::Card> cards{{"IMAGETYP", type}, {"EXPTIME", 300.0}};
        if (light) cards.push_back({"BAYERPAT", std::string("RGGB")});
        const fs::path path = dir / "archive" / name;
        fits_writer::write_image_u16(path, shape.width, shape.height, pixels, cards);
        files.push_back(path);
        db::Frame f{.storage_location_id = volume.id, .relative_path = name, .file_name = name,
                    .file_size_bytes = static_cast<int64_t>(fs::file_size(path)), .frame_type = type,
                    .exposure_seconds = 300.0};
        if (light) f.bayer_pattern = "RGGB";
        db::insert(s, f);
      }
    });
  }
  ~Workspace() {
    engine->dispose();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Every pixel of every file read by cfitsio, the files shared out to `threads` readers.
double plain_loop(const Workspace& w, const Shape& shape) {
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> total{0};
  return seconds_of([&] {
    std::vector<std::thread> readers;
    for (int t = 0; t < shape.threads; ++t) {
      readers.emplace_back([&] {
        std::vector<uint16_t> row(static_cast<size_t>(shape.width));
        uint64_t sum = 0;
        for (size_t i = next++; i < w.files.size(); i = next++) {
          fitsfile* f = nullptr;
          int status = 0;
          fits_open_diskfile(&f, w.files[i].c_str(), READONLY, &status);
          for (long y = 1; y <= shape.height && status == 0; ++y) {
            long first[2] = {1, y};
            fits_read_pix(f, TUSHORT, first, shape.width, nullptr, row.data(), nullptr, &status);
            sum += row[static_cast<size_t>(y) % row.size()];
          }
          int closing = 0;
          fits_close_file(f, &closing);
          if (status != 0) std::fprintf(stderr, "cfitsio could not read %s (%d)\n", w.files[i].c_str(), status);
        }
        total += sum;
      });
    }
    for (std::thread& reader : readers) reader.join();
  });
}

double task_run(const Workspace& w, const Shape& shape) {
  db::session_scope(w.engine, [](db::Session& s) { s.exec("UPDATE frame SET quality = NULL, quality_measured_at = NULL"); });
  measure_frames::Outcome outcome;
  const double seconds = seconds_of([&] {
    const auto activity = db::ownership::task_activity(w.engine->path());
    outcome = measure_frames::run(w.engine, {.workers = shape.threads});
  });
  if (outcome.measured != static_cast<int64_t>(w.files.size())) {
    std::fprintf(stderr, "the task measured %lld of %zu frames\n", static_cast<long long>(outcome.measured),
                 w.files.size());
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape;
  if (argc > 1) shape.frames = std::stoi(argv[1]);
  if (argc > 3) {
    shape.width = std::stoll(argv[2]);
    shape.height = std::stoll(argv[3]);
  }
  if (argc > 4) shape.threads = std::stoi(argv[4]);
  std::printf("generating %d frames of %lld x %lld pixels...\n", shape.frames, static_cast<long long>(shape.width),
              static_cast<long long>(shape.height));
  std::fflush(stdout);
  const Workspace w(shape);
  double loop = 1e300, task = 1e300;
  for (int round = 0; round < 2; ++round) {
    loop = std::min(loop, plain_loop(w, shape));
    task = std::min(task, task_run(w, shape));
  }
  const double mb = static_cast<double>(shape.width * shape.height * 2) * shape.frames / 1e6;
  std::printf("cfitsio loop, %d threads:   %8.2f s  (%.0f MB/s)\n", shape.threads, loop, mb / loop);
  std::printf("Measure frames, %d readers: %8.2f s  (%.0f MB/s)\n", shape.threads, task, mb / task);
  std::printf("ratio task / loop: %.2f (aim: at most 1.5)\n", task / loop);
  return 0;
}
