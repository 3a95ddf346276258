// Header reading speed: the first step of every scan. 10,000 small FITS files are written once
// at start (one made by cfitsio, copied), then read back header by header, beside the least a
// cfitsio loop can do with them (open each file, read every card) as the yardstick.
#include <benchmark/benchmark.h>
#include <fitsio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/headers/fits_reader.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/headers/xisf_reader.hpp"

namespace fs = std::filesystem;
namespace fx = corvane::test::fixtures;
using namespace corvane;

namespace {

// Writes one temporary corpus on first use and shares it between the benchmarks, which fetch it
// before their timed loops. The whole-corpus passes go through read_all and cfitsio_all, each
// timed alone and then paired in one benchmark that yields a ratio. Two smaller benchmarks take a
// header already parsed in memory and a single XISF file. Results pass through DoNotOptimize,
// since the compiler could otherwise drop work whose value is unused.
constexpr int FILE_COUNT = 10000;

struct Corpus {
  fs::path root;
  std::vector<fs::path> fits;
  fs::path xisf;
  std::string header_bytes;

  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so root can only be taken from it after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    const fx::Cards cards = {
        {"IMAGETYP", std::string("Light Frame")}, {"EXPTIME", 300.0}, {"DATE-OBS", std::string("2024-03-01T21:14:05.5")},
        {"FILTER", std::string("Ha")}, {"GAIN", int64_t{120}}, {"OFFSET", int64_t{30}}, {"CCD-TEMP", -10.0},
        {"XBINNING", int64_t{1}}, {"YBINNING", int64_t{1}}, {"INSTRUME", std::string("ZWO ASI2600MM Pro")},
        {"TELESCOP", std::string("Esprit 100")}, {"FOCALLEN", 550.0}, {"XPIXSZ", 3.76},
        {"OBJECT", std::string("M 31")}, {"OBJCTRA", std::string("00 42 44")}, {"OBJCTDEC", std::string("+41 16 09")},
        {"SITELAT", std::string("N 41 16 09")}, {"SITELONG", std::string("W 112 5")},
        {"SWCREATE", std::string("N.I.N.A. 3.0.0.9001 (x64)")}};
    const fs::path first = root / "source.fits";
    fx::write_fits(first, cards, 64, 64);
    const std::string bytes = fx::file_bytes(first);
    // 2880 bytes is one FITS block, room for 36 cards of 80 bytes. The 19 cards above leave 17
    // places for the structural cards and END.
    header_bytes = bytes.substr(0, 2880);
    for (int i = 0; i < FILE_COUNT; ++i) {
      // Only these copies enter the list; source.fits and master.xisf stay out, so a pass over it
      // reads exactly FILE_COUNT files.
      fits.push_back(root / ("light_" + std::to_string(i) + ".fits"));
      fx::write_bytes(fits.back(), bytes);
    }
    xisf = root / "master.xisf";
    fx::write_bytes(xisf, fx::xisf_bytes(fx::xisf_header_xml({{"IMAGETYP", "'Master Dark'"}, {"OBJECT", "'M 31'"}})) +
                              std::string(1 << 20, '\0'));
  }
  ~Corpus() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, which in a
    // destructor would end the program.
    fs::remove_all(root, ec);
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

// One thread of cfitsio: open the file, read every card of its first header, close it.
size_t cfitsio_read_cards(const fs::path& path) {
  fitsfile* file = nullptr;
  int status = 0;
  fits_open_diskfile(&file, path.c_str(), READONLY, &status);
  int keys = 0;
  // cfitsio calls return at once when status already holds an error, so after a failed open keys
  // stays 0, the loop is skipped and the abort below is reached.
  fits_get_hdrspace(file, &keys, nullptr, &status);
  char card[FLEN_CARD];
  size_t bytes = 0;
  for (int i = 1; i <= keys && status == 0; ++i) {
    fits_read_record(file, i, card, &status);
    bytes += std::strlen(card);
  }
  int closed = 0;
  if (file != nullptr) fits_close_file(file, &closed);
  if (status != 0) std::abort();
  return bytes;
}

void read_all(const Corpus& c) {
  for (const fs::path& path : c.fits) benchmark::DoNotOptimize(fits_reader::read_frame_metadata(path));
}

void cfitsio_all(const Corpus& c) {
  for (const fs::path& path : c.fits) benchmark::DoNotOptimize(cfitsio_read_cards(path));
}

benchmark::Counter per_file() {
  // The rate is FILE_COUNT times iterations over the measured seconds, then inverted to seconds
  // per file: 2 iterations in 1 s make 20,000 files a second, or 50 microseconds each.
  return benchmark::Counter(FILE_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReadHeadersOf10000Files(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) read_all(c);
  state.SetItemsProcessed(state.iterations() * FILE_COUNT);
  state.counters["per_file"] = per_file();
}
BENCHMARK(ReadHeadersOf10000Files)->Unit(benchmark::kMillisecond);

void CfitsioCardsOf10000Files(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) cfitsio_all(c);
  state.SetItemsProcessed(state.iterations() * FILE_COUNT);
  state.counters["per_file"] = per_file();
}
BENCHMARK(CfitsioCardsOf10000Files)->Unit(benchmark::kMillisecond);

// Both loops in turn in every iteration, so that both see the same page cache and machine load;
// "ratio" is the reader's time over cfitsio's (the aim: at most 1.5).
void ReaderOverCfitsioLoop(benchmark::State& state) {
  const Corpus& c = corpus();
  using Clock = std::chrono::steady_clock;
  Clock::duration reader{}, library{};
  for (auto _ : state) {
    const auto start = Clock::now();
    read_all(c);
    // One clock reading both ends the reader's share and starts cfitsio's, so no time is lost
    // between them.
    const auto middle = Clock::now();
    cfitsio_all(c);
    reader += middle - start;
    library += Clock::now() - middle;
  }
  const double files = static_cast<double>(state.iterations()) * FILE_COUNT;
  state.counters["reader_us_per_file"] = std::chrono::duration<double, std::micro>(reader).count() / files;
  state.counters["cfitsio_us_per_file"] = std::chrono::duration<double, std::micro>(library).count() / files;
  // Divides the summed times instead of averaging ratios per iteration. With 10 iterations, 6 s
  // against 4 s gives 60 and 40 microseconds per file and a ratio of 1.5.
  state.counters["ratio"] = std::chrono::duration<double>(reader).count() / std::chrono::duration<double>(library).count();
}
BENCHMARK(ReaderOverCfitsioLoop)->Unit(benchmark::kMillisecond);

void NormaliseOneHeaderInMemory(benchmark::State& state) {
  // Parsed once before the loop, so the timing covers frame_metadata alone.
  const fits_reader::Header header = fits_reader::read_header_bytes(corpus().header_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(fits_reader::frame_metadata(header, "x.fits"));
}
BENCHMARK(NormaliseOneHeaderInMemory);

void ReadOneXisfHeader(benchmark::State& state) {
  const fs::path path = corpus().xisf;
  for (auto _ : state) benchmark::DoNotOptimize(xisf_reader::read_keywords(path));
}
BENCHMARK(ReadOneXisfHeader);

}  // namespace

BENCHMARK_MAIN();
