// The archive read models behind the project rail, the Sessions and Overview pages and the year
// review, on a generated catalogue of 100,000 frames in 3,000 capture blocks filed under 1,000
// projects (mosaics, hidden and uncounted ones among them), built once per process.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/stats.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/night_summaries.hpp"
#include "domain/projects/project_summaries.hpp"
#include "domain/projects/project_visibility.hpp"

using namespace corvane;

namespace {

// FRAMES need not divide evenly by BLOCKS, because fill hands the remainder out one frame at a
// time to the first blocks.
constexpr int FRAMES = 100000;
constexpr int BLOCKS = 3000;
constexpr int PROJECTS = 1000;
// Block b falls on night b / 3, so 3,000 blocks cover nights 0 to 999. In night_of's calendar the
// last of them is 2021-12-20: 999 / 336 = 2 years on, month 35 % 12 + 1 = 12, day 999 % 28 + 1 =
// 20.
constexpr int BLOCKS_PER_NIGHT = 3;

// CAMERAS, BAYER and TELESCOPES are read with a literal % 3, and fill picks from them by block %
// 3, so entry k of each describes the same rig. A new entry has to go into all three, and the
// literals must change with it.
const std::array<const char*, 3> CAMERAS{"ZWO ASI2600MM Pro", "ZWO ASI533MC Pro", "QHY268M"};
const std::array<const char*, 3> BAYER{"", "RGGB", "NONE"};
const std::array<const char*, 3> TELESCOPES{"RC8", "Esprit 100", "RedCat 51"};
const std::array<const char*, 8> FILTERS{"Ha", "OIII", "SII", "L", "R", "G", "B", "L-eXtreme"};

// Pads to two digits, which keeps dates and times sortable as text; it expects 0 to 99.
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Night n on a calendar of 28-day months from 2019-01-01.
std::string night_of(int n) { return std::to_string(2019 + n / 336) + "-" + two(n / 28 % 12 + 1) + "-" + two(n % 28 + 1); }

// Starts from an explicit array so that a single name still gives a list with one object in it,
// the shape the filter definitions store.
Json lines(std::initializer_list<const char*> names) {
  Json out = Json::array();
  for (const char* name : names) out.push_back(Json{{"line", name}, {"bandwidth_nm", 7.0}});
  return out;
}

// A header of about forty cards, so frame rows are as wide as a scan leaves them.
Json header_for(const std::string& target, const std::string& filter, const std::string& stamp, int seq) {
  Json h = Json::object();
  // The pair type is spelled out because a bare nested brace list has no type from which the mixed
  // value types could be deduced. The list lives as long as the loop, so binding key and value by
  // reference is sound.
  for (const auto& [key, value] :
       std::initializer_list<std::pair<const char*, Json>>{
           {"SIMPLE", true},         {"BITPIX", 16},        {"NAXIS", 2},          {"NAXIS1", 6248},
           {"NAXIS2", 4176},         {"IMAGETYP", "LIGHT"}, {"EXPOSURE", 300.0},   {"DATE-OBS", stamp},
           {"XBINNING", 1},          {"GAIN", 100},         {"OFFSET", 50},        {"XPIXSZ", 3.76},
           {"INSTRUME", CAMERAS[static_cast<size_t>(seq) % 3]},                  {"SET-TEMP", -10.0},
           {"CCD-TEMP", -9.9},       {"FOCALLEN", 1624},    {"RA", 10.6847},       {"DEC", 41.2687},
           {"CENTALT", 61.3},        {"AIRMASS", 1.14},     {"PIERSIDE", "WEST"},  {"SITELAT", 48.137},
           {"SITELONG", 11.575},     {"FILTER", filter},    {"OBJECT", target},    {"OBJCTRA", "00 42 44"},
           {"OBJCTDEC", "+41 16 08"}, {"FOCPOS", 41250},    {"FOCTEMP", 8.4},      {"ROWORDER", "TOP-DOWN"},
           {"EQUINOX", 2000.0},      {"SWCREATE", "N.I.N.A. 3.0"},                {"READOUTM", "Normal"},
           {"HUMIDITY", 71.0},       {"AMBTEMP", 6.1},      {"SKYQUAL", 20.9},     {"SEQUENCE", seq}}) {
    h[key] = value;
  }
  return h;
}

class Archive {
 public:
  // All members are initialised before this body runs, so fill can record the night, its blocks
  // and the busy project while it inserts.
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) { fill(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  // A night in the middle of the archive with its blocks.
  const std::string& one_night() const { return one_night_; }
  // Session ids in insertion order. For night 500 they belong to blocks 1500, 1501 and 1502, which
  // are one dark, one flat and one light block.
  const std::vector<int64_t>& blocks_of_one_night() const { return blocks_of_one_night_; }
  int64_t busy_project() const { return busy_project_; }

 private:
  // Rows go in from the referenced to the referring: volumes, sites, setups and projects first,
  // then each session, then its frames. Each insert leaves the new id in the record, and the later
  // rows copy it from there.
  void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    db::StorageLocation copy{.label = "Copy", .volume_id = "fsuuid-copy"};
    db::insert(s, copy);

    std::vector<int64_t> sites;
    for (int i = 0; i < 5; ++i) {
      // Site i lies at 45 + i, 8 + i, the same coordinates that sessions with block % 5 == i
      // carry, so a session's site_id and its position agree.
      db::ObservingSite site{.name = "Site " + std::to_string(i), .latitude = 45.0 + i, .longitude = 8.0 + i,
                             .sqm = 20.5, .timezone = "Europe/Berlin"};
      db::insert(s, site);
      sites.push_back(site.id);
    }
    std::vector<int64_t> setups;
    for (int i = 0; i < 6; ++i) {
      // Setup i uses camera and telescope i % 3. A session takes setup block % 6, and because 6 is
      // a multiple of 3 that setup names the same camera and telescope as the session itself.
      db::EquipmentSetup setup{.name = "Rig " + std::to_string(i), .camera_name = CAMERAS[static_cast<size_t>(i) % 3],
                               .telescope_name = TELESCOPES[static_cast<size_t>(i) % 3]};
      db::insert(s, setup);
      setups.push_back(setup.id);
    }
    // The elements of the list must share one tuple type, so broadband filters carry a null Json,
    // which becomes nullopt below. G and B get no definition although blocks use them, and the
    // L-eXtreme lines are spelled differently from the single-line filters.
    for (const auto& [name, kind, line_list] : {std::tuple{"Ha", "narrowband", lines({"Ha"})},
                                                std::tuple{"OIII", "narrowband", lines({"OIII"})},
                                                std::tuple{"SII", "narrowband", lines({"SII"})},
                                                std::tuple{"L-eXtreme", "dual", lines({"H-alpha", "O III"})},
                                                std::tuple{"L", "broadband", Json()},
                                                std::tuple{"R", "broadband", Json()}}) {
      db::FilterDefinition d{.raw_name = name, .kind = kind,
                             .lines = line_list.is_null() ? std::nullopt : std::optional<Json>(line_list)};
      db::insert(s, d);
    }

    // Every 50th project is a mosaic of the three projects after it; one in 40 is hidden and
    // one in 80 also out of the statistics.
    std::vector<int64_t> projects;
    int64_t mosaic = 0;
    for (int i = 0; i < PROJECTS; ++i) {
      db::Project p{.name = "Target " + std::to_string(i), .catalog_id = "NGC " + std::to_string(1000 + i)};
      // The parent must not point at an earlier mosaic, and its own id exists only after the
      // insert. Project 50 is therefore inserted first, then its id is kept for 51, 52 and 53.
      if (i % 50 == 0) mosaic = 0;
      if (i % 50 >= 1 && i % 50 <= 3) p.mosaic_id = mosaic;
      // Projects 7, 47, 87 and so on are hidden, 25 in all. Since 80 is a multiple of 40, the 13
      // left out of the statistics (7, 87, ..., 967) are all hidden too.
      p.hidden = i % 40 == 7;
      p.in_statistics = i % 80 != 7;
      db::insert(s, p);
      if (i % 50 == 0) mosaic = p.id;
      projects.push_back(p.id);
    }

    int frame_index = 0;
    for (int block = 0; block < BLOCKS; ++block) {
      const int night = block / BLOCKS_PER_NIGHT;
      // Of every ten blocks one is darks, one is flats and eight are lights. The two flags can't
      // both be true, which the type, target and exposure choices below rely on.
      const bool darks = block % 10 == 0;
      const bool flats = block % 10 == 1;
      const std::string date = night_of(night);
      // 7 and 1,000 share no factor, so the 3,000 blocks hit each index three times, far apart in
      // time. The last digit of the index follows from that of the block: dark blocks land on
      // indexes ending in 0, and as darks carry no project, those projects, mosaic parents
      // included, stay without sessions.
      const size_t project_index = static_cast<size_t>(block * 7) % PROJECTS;
      const std::string filter = darks ? "" : FILTERS[static_cast<size_t>(block) % FILTERS.size()];
      db::ObservingSession session{
          .project_id = darks ? std::nullopt : std::optional<int64_t>(projects[project_index]),
          .session_date = date,
          .instrument = CAMERAS[static_cast<size_t>(block) % 3],
          .telescope = TELESCOPES[static_cast<size_t>(block) % 3],
          .focal_length_mm = 1624.0,
          .filter_name = filter.empty() ? std::nullopt : std::optional<std::string>(filter),
          .site_lat = 45.0 + block % 5,
          .site_lon = 8.0 + block % 5,
          .site_id = block % 2 == 0 ? std::optional<int64_t>(sites[static_cast<size_t>(block) % 5]) : std::nullopt,
          .setup_id = block % 3 == 0 ? std::nullopt : std::optional<int64_t>(setups[static_cast<size_t>(block) % 6])};
      db::insert(s, session);
      // The middle night is 1000 / 2 = 500, which is 2020-06-25. Comparing dates works because no
      // two nights share one.
      if (date == night_of(BLOCKS / BLOCKS_PER_NIGHT / 2)) {
        one_night_ = date;
        blocks_of_one_night_.push_back(session.id);
      }
      // Index 11 comes up at blocks 573, 1573 and 2573, all light blocks; each time the same id is
      // stored.
      if (project_index == 11) busy_project_ = projects[project_index];

      // 100,000 / 3,000 is 33 with 1,000 left over, so the first 1,000 blocks get 34 frames and
      // the others 33, which adds up to FRAMES exactly.
      const int frames = FRAMES / BLOCKS + (block < FRAMES % BLOCKS ? 1 : 0);
      for (int seq = 0; seq < frames; ++seq, ++frame_index) {
        const int i = frame_index;
        // Frames are five minutes apart from 20:00. The last possible one, seq 33, is at 22:45, so
        // a block never runs past midnight into another date.
        const std::string stamp = date + "T" + two(20 + seq / 12 % 4) + ":" + two(seq * 5 % 60) + ":00+00:00";
        const std::string type = darks ? "dark" : flats ? "flat" : "light";
        const std::string target = darks ? "Dark" : "Target " + std::to_string(project_index);
        const std::string name = target + "_" + date + "_" + (filter.empty() ? "none" : filter) + "_" +
                                 std::to_string(1000 + seq) + ".fits";
        // frame_index runs on across blocks, so the strides on i (17, 97, 50) scatter copies,
        // integrated and auxiliary frames over the whole archive instead of tying them to a block.
        // The block number in the path keeps paths distinct.
        db::Frame f{.session_id = session.id,
                    .project_id = session.project_id,
                    .storage_location_id = i % 17 == 0 ? copy.id : volume.id,
                    .relative_path = "Astro/" + date + "/" + std::to_string(block) + "/" + name,
                    .file_name = name,
                    .file_size_bytes = 52183040,
                    .file_mtime = std::to_string(1700000000000000000LL + i),
                    .captured_at = stamp,
                    .frame_type = type,
                    .exposure_seconds = darks || !flats ? 300.0 : 1.5,
                    .filter = session.filter_name,
                    .instrument = session.instrument,
                    .telescope = session.telescope,
                    .focal_length_mm = 1624.0,
                    .object = darks ? std::nullopt : std::optional<std::string>(target),
                    .bayer_pattern = std::string(BAYER[static_cast<size_t>(block) % 3]),
                    .processing_origin = i % 97 == 0 ? std::optional<std::string>("integrated") : std::nullopt,
                    .capture_purpose = i % 50 == 0 ? std::optional<std::string>("auxiliary") : std::nullopt,
                    .raw_header = header_for(target, filter, stamp, seq)};
        // Every third frame is assessed, whatever its type. Excluded ones need i divisible by both
        // 3 and 31, so one in 93; the remaining frames keep their analysis fields unset.
        if (i % 3 == 0) {
          f.analysis_status_source = "talix_window";
          f.analysis_status = i % 31 == 0 ? "excluded" : "included";
          f.analysis_detail =
              Json{{"lines", Json::array({Json{{"line", "Ha"}, {"usable", true}, {"coverage", 0.93}}})}};
        }
        db::insert(s, f);
      }
    }
  }

  // Declared first, so it is built before and destroyed after the values that describe its
  // content.
  bench::TempCatalogue store_{"read-models"};
  std::string one_night_;
  std::vector<int64_t> blocks_of_one_night_;
  int64_t busy_project_ = 0;
};

const Archive& archive() {
  // Built on the first call and shared by all benchmarks in the process, so a benchmark must only
  // read from it.
  static const Archive a;
  return a;
}

template <class F>
void run(benchmark::State& state, F&& read) {
  // Calling archive() here puts a first build before the timed loop. The session is opened once
  // per run and reused by its iterations, while destroying each result counts towards the time.
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(read(session));
}

}  // namespace

// The project rail (visible projects) and the merge dialog (all of them).
static void BM_ProjectSummaries(benchmark::State& state) {
  // The argument is a flag: 1 includes hidden projects, 0 leaves them out.
  const bool include_hidden = state.range(0) != 0;
  state.SetLabel(include_hidden ? "all" : "visible");
  run(state, [&](db::Session& s) { return project_summaries::project_summaries(s, std::nullopt, include_hidden); });
}
BENCHMARK(BM_ProjectSummaries)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_NightSummaries(benchmark::State& state) {
  run(state, [](db::Session& s) { return night_summaries::night_summaries(s); });
}
BENCHMARK(BM_NightSummaries)->Unit(benchmark::kMillisecond);

static void BM_NightSummariesOneNight(benchmark::State& state) {
  // Made outside run, so copying the date isn't timed.
  const std::vector<std::string> days{archive().one_night()};
  run(state, [&](db::Session& s) { return night_summaries::night_summaries(s, days); });
}
BENCHMARK(BM_NightSummariesOneNight)->Unit(benchmark::kMillisecond);

static void BM_SessionDossiersOneNight(benchmark::State& state) {
  run(state, [](db::Session& s) { return night_summaries::session_dossiers(s, archive().blocks_of_one_night()); });
}
BENCHMARK(BM_SessionDossiersOneNight)->Unit(benchmark::kMillisecond);

static void BM_SessionActivity(benchmark::State& state) {
  // Without days or a project this covers the whole archive, the yardstick for the two narrowed
  // variants below.
  run(state, [](db::Session& s) { return activity::session_activity(s); });
}
BENCHMARK(BM_SessionActivity)->Unit(benchmark::kMillisecond);

static void BM_SessionActivityOneNight(benchmark::State& state) {
  const std::vector<std::string> days{archive().one_night()};
  run(state, [&](db::Session& s) { return activity::session_activity(s, days); });
}
BENCHMARK(BM_SessionActivityOneNight)->Unit(benchmark::kMillisecond);

static void BM_SessionActivityOfOneProject(benchmark::State& state) {
  // The busy project is visible and in no mosaic; its three blocks hold 34 + 33 + 33 = 100 light
  // frames.
  run(state, [](db::Session& s) { return activity::session_activity(s, std::nullopt, archive().busy_project()); });
}
BENCHMARK(BM_SessionActivityOfOneProject)->Unit(benchmark::kMillisecond);

static void BM_AnnualActivity(benchmark::State& state) {
  // The generated nights fall in three years, 2019 to 2021, with 336, 336 and 328 nights.
  run(state, [](db::Session& s) { return activity::annual_activity(s); });
}
BENCHMARK(BM_AnnualActivity)->Unit(benchmark::kMillisecond);

static void BM_ArchiveTotals(benchmark::State& state) {
  run(state, [](db::Session& s) { return stats::archive_totals(s); });
}
BENCHMARK(BM_ArchiveTotals)->Unit(benchmark::kMillisecond);

static void BM_ArchiveScope(benchmark::State& state) {
  run(state, [](db::Session& s) { return stats::archive_scope(s); });
}
BENCHMARK(BM_ArchiveScope)->Unit(benchmark::kMillisecond);

static void BM_ArchiveTasks(benchmark::State& state) {
  run(state, [](db::Session& s) { return stats::archive_tasks(s); });
}
BENCHMARK(BM_ArchiveTasks)->Unit(benchmark::kMillisecond);

static void BM_ProjectVisibility(benchmark::State& state) {
  run(state, [](db::Session& s) { return project_visibility::overview(s); });
}
BENCHMARK(BM_ProjectVisibility)->Unit(benchmark::kMillisecond);

// Supplies main, so this source must be linked without another one.
BENCHMARK_MAIN();
