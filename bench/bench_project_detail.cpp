// The project dossier's reads on a catalogue of 100,000 frames with realistic headers, built once
// per process: the whole read model of a project of 5,000 lights, the subframe rows of one of its
// nights, and the readiness computed from the held detail.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/readiness.hpp"
#include "domain/projects/subframe_rows.hpp"

using namespace corvane;

namespace {

// A block is one session of one night, camera and filter, so 100,000 frames in blocks of 100 give
// 1,000 blocks. Keep FRAMES a multiple of PER_BLOCK, or the integer division in BLOCKS drops the
// remainder.
constexpr int FRAMES = 100000;
constexpr int PER_BLOCK = 100;
constexpr int BLOCKS = FRAMES / PER_BLOCK;
// Every twentieth block belongs to the measured project: 50 nights of 100 lights.
constexpr int PROJECT_EVERY = 20;
constexpr int OTHER_PROJECTS = 40;

const std::array<const char*, 3> CAMERAS{"ZWO ASI2600MM Pro", "ZWO ASI533MC Pro", "QHY268M"};
const std::array<const char*, 3> TELESCOPES{"RC8", "Esprit 100", "RedCat 51"};
const std::array<const char*, 5> FILTERS{"Ha", "OIII", "SII", "L", "Duo"};

// Pads to two digits so dates and times sort as text: 7 gives "07", 12 gives "12". Expects n of
// zero or more.
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Counts in years of twelve 30-day months, so distinct blocks get distinct dates that sort in
// block order. Block 999 gives 999 / 360 = 2, hence 2022, then 279 / 30 + 1 = 10 and 999 % 30 + 1
// = 10: "2022-10-10".
std::string night_of(int block) {
  const int day = block;
  return std::to_string(2020 + day / 360) + "-" + two(day % 360 / 30 + 1) + "-" + two(day % 30 + 1);
}

// Between frames the cards differ just in FILTER, DATE-OBS and SEQUENCE; the other values are
// fixed, for flats too. The bulk matters more than the values, since reads that load raw_header
// must carry it.
Json header_for(const std::string& filter, const std::string& stamp, int seq) {
  Json h = Json::object();
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, Json>>{
           {"SIMPLE", true},        {"BITPIX", 16},          {"NAXIS", 2},           {"NAXIS1", 6248},
           {"NAXIS2", 4176},        {"IMAGETYP", "LIGHT"},   {"EXPOSURE", 300.0},    {"DATE-OBS", stamp},
           {"XBINNING", 1},         {"YBINNING", 1},         {"GAIN", 100},          {"OFFSET", 50},
           {"XPIXSZ", 3.76},        {"YPIXSZ", 3.76},        {"SET-TEMP", -10.0},    {"CCD-TEMP", -9.9},
           {"FOCALLEN", 1624},      {"RA", 10.6847},         {"DEC", 41.2687},       {"AIRMASS", 1.14},
           {"SITELAT", 48.137},     {"SITELONG", 11.575},    {"FILTER", filter},     {"OBJCTROT", 12.5},
           {"SWCREATE", "N.I.N.A. 3.0.0.2017 (x64)"},        {"READOUTM", "Normal"}, {"SEQUENCE", seq}}) {
    h[key] = value;
  }
  return h;
}

// Usability follows from the frame number i alone, which makes runs repeatable. The first line
// fails on multiples of 7, where its coverage of 0.6 lies below the min_coverage of 0.8; the
// second line of "Duo" fails on multiples of 5.
Json verdict(const std::string& filter, int i) {
  const bool duo = filter == "Duo";
  Json lines = Json::array();
  lines.push_back({{"line", duo ? "Ha" : filter}, {"usable", i % 7 != 0}, {"coverage", i % 7 == 0 ? 0.6 : 0.93},
                   {"sky_source", "modelled"}, {"bandwidth_nm", 7.0}});
  if (duo) lines.push_back({{"line", "OIII"}, {"usable", i % 5 != 0}, {"coverage", 0.9}, {"bandwidth_nm", 7.0}});
  return {{"site", {{"name", "Home"}, {"sqm", 21.0}}}, {"filter", filter}, {"lines", lines},
          {"settings", {{"min_coverage", 0.8}}}};
}

// Builds the catalogue in its constructor and afterwards hands out just the engine and two ids:
// the measured project and its first night. The benchmarks read through these and write nothing
// themselves.
class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) { fill(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t project() const { return project_; }
  int64_t night_block() const { return night_block_; }

 private:
  // Parents go in before children, because ids are read from the records after their insert:
  // volume and projects first, then sessions, then frames that point at all three.
  void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench", .last_known_mount = "/mnt/archive"};
    db::insert(s, volume);
    db::ObservingSite home{.name = "Home", .latitude = 48.137, .longitude = 11.575, .sqm = 21.0};
    db::insert(s, home);
    db::Project measured{.name = "M 31", .catalog_id = std::string("M 31")};
    db::insert(s, measured);
    project_ = measured.id;
    std::vector<int64_t> others;
    for (int i = 0; i < OTHER_PROJECTS; ++i) {
      db::Project p{.name = "NGC " + std::to_string(1000 + i)};
      db::insert(s, p);
      others.push_back(p.id);
    }
    for (const char* filter : FILTERS) {
      const std::string name = filter;
      Json lines = Json::array();
      if (name == "Duo") {
        lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}},
                             Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 7.0}}});
      } else if (name != "L") {
        lines = Json::array({Json{{"line", name}, {"center_nm", 600.0}, {"bandwidth_nm", 7.0}}});
      }
      // "L" is stored as broadband with no line list at all, "Duo" as dual with two lines, and the
      // rest as narrowband with a single line named after the filter.
      db::FilterDefinition f{.raw_name = name,
                             .kind = name == "L" ? "broadband" : name == "Duo" ? "dual" : "narrowband",
                             .lines = name == "L" ? std::nullopt : std::optional<Json>(lines)};
      db::insert(s, f);
    }
    // Needs project_, so it comes after the measured project's insert. The other projects get no
    // goals here.
    capture_goals::replace(s, project_, {{"signal", "Ha", 36000.0, std::nullopt},
                                         {"signal", "OIII", 36000.0, std::nullopt},
                                         {"filter", "L", 7200.0, 100}});
    for (int block = 0; block < BLOCKS; ++block) {
      const bool mine = block % PROJECT_EVERY == 0;
      const std::string night = night_of(block);
      // Adding block / PROJECT_EVERY keeps the measured project from having one filter: its blocks
      // are multiples of 20, so block % 5 alone would be 0 each time. Block 20 gives (1 + 20) % 5
      // = 1, "OIII"; block 40 gives 42 % 5 = 2, "SII". Its 50 nights thus hold ten of each filter.
      const std::string filter = FILTERS[static_cast<size_t>(block / PROJECT_EVERY + block) % FILTERS.size()];
      // Blocks whose number is 0 or 20 modulo 40 belong to the measured project, so others[0] and
      // others[20] stay without sessions and the remaining 38 get 25 blocks each.
      db::ObservingSession session{.project_id = mine ? project_ : others[static_cast<size_t>(block) % others.size()],
                                   .session_date = night,
                                   .instrument = CAMERAS[block % 3],
                                   .telescope = TELESCOPES[block % 3],
                                   .focal_length_mm = 1624.0,
                                   .filter_name = filter,
                                   .site_lat = 48.137,
                                   .site_lon = 11.575};
      db::insert(s, session);
      // Zero stands for "not set yet", so the first block of the project sticks: block 0, the
      // night 2020-01-01 through "Ha".
      if (mine && !night_block_) night_block_ = session.id;
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        // Numbers the frame across the whole catalogue, 0 to 99,999; it spreads the verdicts and
        // makes each file_mtime distinct.
        const int i = block * PER_BLOCK + seq;
        const bool light = mine || seq < 90;  // the measured project holds lights only
        // Times advance by five minutes and wrap after four hours, which keeps them on the
        // session's date. seq 47 gives 23:55 and seq 48 is back at 20:00, so stamps repeat within
        // a night.
        const std::string stamp = night + "T" + two(20 + seq / 12 % 4) + ":" + two(seq * 5 % 60) + ":00+00:00";
        const std::string name = "Light_" + night + "_" + filter + "_300s_" + std::to_string(1000 + seq) + ".fits";
        db::Frame f{.session_id = session.id,
                    .project_id = session.project_id,
                    .storage_location_id = volume.id,
                    .relative_path = "Astro/" + std::to_string(block) + "/" + night + "/" + name,
                    .file_name = name,
                    .file_size_bytes = 52183040,
                    .file_mtime = std::to_string(1700000000000000000LL + i),
                    .captured_at = stamp,
                    .frame_type = light ? "light" : "flat",
                    .exposure_seconds = light ? 300.0 : 1.5,
                    .filter = filter,
                    .gain = 100.0,
                    .offset = 50.0,
                    .set_temp_c = -10.0,
                    .binning_x = 1,
                    .instrument = session.instrument,
                    .telescope = session.telescope,
                    .focal_length_mm = 1624.0 + (seq % 3) - 1,
                    .site_lat = 48.137,
                    .site_lon = 11.575,
                    .raw_header = header_for(filter, stamp, seq)};
        // A third of the lights, those with i divisible by 3, stay without a verdict, so the reads
        // meet assessed and unassessed frames side by side.
        if (light && i % 3 != 0) {
          f.analysis_status_source = "talix_window";
          const Json v = verdict(filter, i);
          // One usable line is enough to include the frame. Frame 7, through "Ha", is excluded by
          // its single line, while a "Duo" frame needs i divisible by both 7 and 5, as with 8015
          // in block 80.
          bool any = false;
          for (const auto& line : v["lines"]) any = any || line["usable"].get<bool>();
          f.analysis_status = any ? "included" : "excluded";
          f.analysis_detail = v;
        }
        db::insert(s, f);
      }
    }
  }

  bench::TempCatalogue store_{"project"};
  int64_t project_ = 0;
  int64_t night_block_ = 0;
};

// The static is built on the first call and kept, so repeated runs of a benchmark function share
// one catalogue. Callers reach it before their timed loop, which keeps the build out of the
// measurement.
const Archive& archive() {
  static const Archive a;
  return a;
}

}  // namespace

static void BM_ProjectDetail(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(project_detail::detail(session, archive().project()));
  // Reads the detail once more after the loop, outside the timing, to show how many lights were
  // measured.
  state.SetLabel(std::to_string(project_detail::detail(session, archive().project())->lights) + " lights");
}
BENCHMARK(BM_ProjectDetail)->Unit(benchmark::kMillisecond);

static void BM_LightRowsOfOneNight(benchmark::State& state) {
  db::Session session(archive().engine());
  // Holds a single session id, so the rows read are the 100 lights of that block.
  const std::vector<int64_t> night{archive().night_block()};
  for (auto _ : state) benchmark::DoNotOptimize(subframe_rows::light_rows(session, archive().project(), night));
}
BENCHMARK(BM_LightRowsOfOneNight)->Unit(benchmark::kMillisecond);

static void BM_Readiness(benchmark::State& state) {
  db::Session session(archive().engine());
  // Read once before the loop, so the timing covers the readiness computation and whatever it
  // reads through the session, but not the detail itself.
  const auto detail = project_detail::detail(session, archive().project());
  const field_of_view::Framing framing;
  for (auto _ : state) benchmark::DoNotOptimize(readiness::readiness(session, *detail, framing));
}
BENCHMARK(BM_Readiness)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
