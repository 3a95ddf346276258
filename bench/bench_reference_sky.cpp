// Target-name normalisation (run on every scanned frame) and the deep-sky catalogue: loading the
// installed files, a 0.5 degree cone search and a name search on the loaded catalogue.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "domain/reference/catalog.hpp"
#include "domain/reference/target_names.hpp"
#include "platform/fs.hpp"

using namespace corvane;

namespace {

// OBJECT values as capture programs write them: designations in every spelling, proper names,
// placeholders.
const std::array<const char*, 20> OBJECTS{
    "M31",
    "m 31",
    "Messier 031",
    "NGC7000",
    "ngc-7000",
    "IC 1396",
    "ic_1396a",
    "Sh2-155",
    "sh2155",
    "barnard 33",
    "vdb 152",
    "LDN 1622",
    "Heart Nebula",
    "NGC 7000 North America",
    "  Wizard   Nebula ",
    "FlatWizard",
    "",
    "Pacman Nebula mosaic panel 2",
    "Cr 399",
    "PGC 2557",
};

void BM_NormaliseHundredThousandNames(benchmark::State& state) {
  std::vector<std::string> names;
  names.reserve(100000);
  for (int i = 0; i < 100000; ++i) names.emplace_back(OBJECTS[static_cast<size_t>(i) % OBJECTS.size()]);
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(target_names::normalise_target_name(name));
  }
}
BENCHMARK(BM_NormaliseHundredThousandNames)->Unit(benchmark::kMillisecond);

std::vector<std::filesystem::path> object_files() {
  const auto folder = platform::installed_data_dir();
  return {folder / catalog::CATALOG_FILES[0], folder / catalog::CATALOG_FILES[1]};
}

void BM_LoadCatalogue(benchmark::State& state) {
  const auto files = object_files();
  for (auto _ : state) {
    const catalog::Catalog c = catalog::read_catalog(files);
    benchmark::DoNotOptimize(c.size());
  }
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_ConeSearchHalfDegree(benchmark::State& state) {
  const catalog::Catalog c = catalog::read_catalog(object_files());
  // Crowded (the Virgo cluster), the Orion Nebula, an empty field near the pole, 0 h.
  const std::array<std::pair<double, double>, 4> centres{{{187.7, 12.4}, {83.82, -5.39}, {30.0, 85.0}, {0.1, 0.0}}};
  size_t i = 0;
  for (auto _ : state) {
    const auto& [ra, dec] = centres[i++ % centres.size()];
    benchmark::DoNotOptimize(c.cone_search(ra, dec, 0.5));
  }
}
BENCHMARK(BM_ConeSearchHalfDegree)->Unit(benchmark::kMicrosecond);

void BM_NameSearch(benchmark::State& state) {
  const catalog::Catalog c = catalog::read_catalog(object_files());
  const std::array<const char*, 5> typed{"NGC 7000", "orion", "m 31", "ic 4", "Sh2-155"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(c.search(typed[i++ % typed.size()]));
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
