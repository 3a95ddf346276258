// Equipment name suggestions (the Equipment workspace's inventory and its pending names) on a
// catalogue whose headers carry 500 distinct equipment strings, 250 cameras and 250 optics,
// with a third of them confirmed; built once per process.

#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/equipment.hpp"

using namespace corvane;

namespace {

constexpr int PER_KIND = 250;
constexpr int FRAMES_PER_STRING = 20;

const std::array<const char*, 10> CAMERA_BRANDS{"ZWO ASI", "QHY",        "Atik ",      "Moravian C", "Player One Ares-",
                                                "ToupTek ATR", "SBIG STF-", "FLI ML",     "Canon EOS ", "Nikon D"};
const std::array<const char*, 10> OPTICS{"RedCat ", "Esprit ",  "EdgeHD ", "RC",          "FSQ-",
                                         "TOA-",    "Askar FRA", "SharpStar ", "Evostar ", "HEQ5 Newton "};

// Header spellings as capture profiles produce them: the name, then variants of case, blanks,
// underscores and suffixes, so that many strings lie close to a confirmed name.
std::string spelling(const char* base, int model, int variant) {
  std::string name = std::string(base) + std::to_string(model);
  switch (variant) {
    case 1:
      name = std::string(base) + " " + std::to_string(model);
      for (char& c : name) c = c == ' ' ? '_' : c;
      return name;
    case 2:
      return name + " Pro";
    case 3:
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name;
    case 4:
      return name + "MM";
    default:
      return name;
  }
}

std::vector<std::string> strings_of(const std::array<const char*, 10>& bases) {
  std::vector<std::string> out;
  for (int i = 0; static_cast<int>(out.size()) < PER_KIND; ++i) {
    out.push_back(spelling(bases[static_cast<size_t>(i) % bases.size()], 100 + i / 50 * 7 + i % 10, i / 10 % 5));
  }
  return out;
}

class Catalogue {
 public:
  Catalogue() {
    db::session_scope(store_.engine(), [&](db::Session& s) { fill(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  size_t distinct_strings() const { return distinct_; }

 private:
  void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    const auto cameras = strings_of(CAMERA_BRANDS), optics = strings_of(OPTICS);
    std::set<std::string> seen_cameras(cameras.begin(), cameras.end()), seen_optics(optics.begin(), optics.end());
    distinct_ = seen_cameras.size() + seen_optics.size();
    int path = 0;
    for (int i = 0; i < PER_KIND; ++i) {
      db::ObservingSession block{.session_date = "2024-01-" + std::to_string(10 + i % 19),
                                 .instrument = cameras[static_cast<size_t>(i)],
                                 .telescope = optics[static_cast<size_t>(i)]};
      db::insert(s, block);
      for (int f = 0; f < FRAMES_PER_STRING; ++f) {
        db::Frame frame{.session_id = block.id,
                        .storage_location_id = volume.id,
                        .relative_path = "f/" + std::to_string(++path) + ".fits",
                        .frame_type = f % 5 == 0 ? "flat" : "light",
                        .instrument = block.instrument,
                        .telescope = block.telescope};
        db::insert(s, frame);
      }
      // A third of the strings are confirmed, under the plain spelling of their model.
      if (i % 3 == 0) {
        const auto base = [&](const std::array<const char*, 10>& bases) {
          return spelling(bases[static_cast<size_t>(i) % bases.size()], 100 + i / 50 * 7 + i % 10, 0);
        };
        equipment::save_alias(s, equipment::INSTRUMENT, cameras[static_cast<size_t>(i)], base(CAMERA_BRANDS));
        equipment::save_alias(s, equipment::TELESCOPE, optics[static_cast<size_t>(i)], base(OPTICS));
      }
    }
  }

  bench::TempCatalogue store_{"reference"};
  size_t distinct_ = 0;
};

const Catalogue& catalogue() {
  static const Catalogue c;
  return c;
}

}  // namespace

// Every unconfirmed spelling with the suggestion behind it: the batch the workspace needs.
static void BM_PendingSuggestions(benchmark::State& state) {
  db::Session session(catalogue().engine());
  state.SetLabel(std::to_string(catalogue().distinct_strings()) + " distinct strings");
  for (auto _ : state) benchmark::DoNotOptimize(equipment::pending(session));
}
BENCHMARK(BM_PendingSuggestions)->Unit(benchmark::kMillisecond);

// One suggestion per spelling, each reading the confirmed names again, as a dossier does.
static void BM_SuggestEverySpelling(benchmark::State& state) {
  db::Session session(catalogue().engine());
  const auto spellings = equipment::usage(session);
  for (auto _ : state) {
    for (const auto& u : spellings) benchmark::DoNotOptimize(equipment::suggest(session, u.kind, u.raw_name));
  }
}
BENCHMARK(BM_SuggestEverySpelling)->Unit(benchmark::kMillisecond);

static void BM_InventoryUsage(benchmark::State& state) {
  db::Session session(catalogue().engine());
  for (auto _ : state) benchmark::DoNotOptimize(equipment::inventory_usage(session));
}
BENCHMARK(BM_InventoryUsage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
