// The archive search (on every keystroke of the main window's search field) and the archive
// totals (the status bar) on a catalogue of 100,000 frames with realistic headers, built once
// per process.

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/search.hpp"
#include "domain/archive/stats.hpp"
#include "domain/nights/session_assignment.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int FRAMES = 100000;
constexpr int PER_BLOCK = 100;

const std::array<const char*, 12> TARGETS{"M 31",    "M 33",   "M 42",    "M 101",    "NGC 7000", "NGC 6960",
                                          "IC 1396", "IC 434", "Sh2-129", "NGC 2237", "M 8",      "M 16"};
const std::array<const char*, 3> CAMERAS{"ZWO ASI2600MM Pro", "ZWO ASI533MC Pro", "QHY268M"};
const std::array<const char*, 3> TELESCOPES{"RC8", "Esprit 100", "RedCat 51"};
const std::array<const char*, 7> FILTERS{"Ha", "OIII", "SII", "L", "R", "G", "B"};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string night_of(int block) {
  // Two nights apart from 2020-01-01, on a 360-day calendar that is good enough for a fixture.
  const int day = block * 2;
  return std::to_string(2020 + day / 360) + "-" + two(day % 360 / 30 + 1) + "-" + two(day % 30 + 1);
}

// A header of about sixty cards, as capture programs write them.
Json header_for(const std::string& target, const std::string& filter, const std::string& stamp, int seq) {
  Json h = Json::object();
  h["SIMPLE"] = true;
  h["BITPIX"] = 16;
  h["NAXIS"] = 2;
  h["NAXIS1"] = 6248;
  h["NAXIS2"] = 4176;
  h["IMAGETYP"] = "LIGHT";
  h["EXPOSURE"] = 300.0;
  h["EXPTIME"] = 300.0;
  h["DATE-LOC"] = stamp;
  h["DATE-OBS"] = stamp;
  h["XBINNING"] = 1;
  h["YBINNING"] = 1;
  h["GAIN"] = 100;
  h["OFFSET"] = 50;
  h["EGAIN"] = 0.25;
  h["XPIXSZ"] = 3.76;
  h["YPIXSZ"] = 3.76;
  h["INSTRUME"] = CAMERAS[seq % 3];
  h["SET-TEMP"] = -10.0;
  h["CCD-TEMP"] = -9.9;
  h["TELESCOP"] = TELESCOPES[seq % 3];
  h["FOCALLEN"] = 1624;
  h["FOCRATIO"] = 8.0;
  h["RA"] = 10.6847;
  h["DEC"] = 41.2687;
  h["CENTALT"] = 61.3;
  h["CENTAZ"] = 74.2;
  h["AIRMASS"] = 1.14;
  h["PIERSIDE"] = "WEST";
  h["SITEELEV"] = 512.0;
  h["SITELAT"] = 48.137;
  h["SITELONG"] = 11.575;
  h["FWHEEL"] = "ZWO EFW";
  h["FILTER"] = filter;
  h["OBJECT"] = target;
  h["OBJCTRA"] = "00 42 44";
  h["OBJCTDEC"] = "+41 16 08";
  h["OBJCTROT"] = 12.5;
  h["FOCNAME"] = "ZWO EAF";
  h["FOCPOS"] = 41250;
  h["FOCUSPOS"] = 41250;
  h["FOCUSSZ"] = 1.0;
  h["FOCTEMP"] = 8.4;
  h["FOCUSTEM"] = 8.4;
  h["ROWORDER"] = "TOP-DOWN";
  h["EQUINOX"] = 2000.0;
  h["SWCREATE"] = "N.I.N.A. 3.0.0.2017 (x64)";
  h["BAYERPAT"] = "NONE";
  h["READOUTM"] = "Normal";
  h["USBLIMIT"] = 40;
  h["BSCALE"] = 1;
  h["BZERO"] = 32768;
  h["CLOUDCVR"] = 0.0;
  h["HUMIDITY"] = 71.0;
  h["PRESSURE"] = 1013.2;
  h["AMBTEMP"] = 6.1;
  h["WINDSPD"] = 1.2;
  h["SKYQUAL"] = 20.9;
  h["SEQUENCE"] = seq;
  return h;
}

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-archive-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) { fill(s); });
  }
  ~Archive() {
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  static void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    std::vector<int64_t> projects;
    for (size_t i = 0; i < TARGETS.size(); ++i) {
      db::Project p{.name = TARGETS[i], .catalog_id = std::string(TARGETS[i])};
      if (i == 11) {
        p.hidden = true;
        p.in_statistics = false;
      }
      db::insert(s, p);
      projects.push_back(p.id);
    }
    for (const char* camera : CAMERAS) {
      db::EquipmentAlias a{.kind = "instrument", .raw_name = camera, .canonical_name = camera};
      db::insert(s, a);
    }
    for (const char* telescope : TELESCOPES) {
      db::EquipmentAlias a{.kind = "telescope", .raw_name = telescope, .canonical_name = telescope};
      db::insert(s, a);
    }
    for (const char* filter : FILTERS) {
      db::FilterDefinition f{.raw_name = filter};
      db::insert(s, f);
    }
    for (int block = 0; block < FRAMES / PER_BLOCK; ++block) {
      // Every tenth block is a dark series of the pool, every tenth but one a flat series.
      const bool darks = block % 10 == 0;
      const bool flats = block % 10 == 1;
      const size_t target = static_cast<size_t>(block) % TARGETS.size();
      const std::string night = night_of(block);
      const std::string filter = darks ? "" : FILTERS[static_cast<size_t>(block) % FILTERS.size()];
      db::ObservingSession session{.project_id = darks ? std::nullopt : std::optional<int64_t>(projects[target]),
                                   .session_date = night,
                                   .instrument = CAMERAS[block % 3],
                                   .telescope = TELESCOPES[block % 3],
                                   .focal_length_mm = 1624.0,
                                   .filter_name = filter.empty() ? std::nullopt : std::optional<std::string>(filter)};
      db::insert(s, session);
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        const int i = block * PER_BLOCK + seq;
        const std::string stamp = night + "T" + two(20 + seq / 12 % 4) + ":" + two(seq * 5 % 60) + ":00+00:00";
        const std::string type = darks ? "dark" : flats ? "flat" : "light";
        const std::string name = std::string(darks ? "Dark" : TARGETS[target]) + "_" + night + "_" +
                                 (filter.empty() ? "none" : filter) + "_300s_" + std::to_string(1000 + seq) + ".fits";
        db::Frame f{.session_id = session.id,
                    .project_id = session.project_id,
                    .storage_location_id = volume.id,
                    .relative_path = "Astro/" + night + "/" + name,
                    .file_name = name,
                    .file_size_bytes = 52183040,
                    .file_mtime = std::to_string(1700000000000000000LL + i),
                    .captured_at = stamp,
                    .frame_type = type,
                    .exposure_seconds = 300.0,
                    .filter = session.filter_name,
                    .instrument = session.instrument,
                    .telescope = session.telescope,
                    .focal_length_mm = 1624.0,
                    .object = darks ? std::nullopt : std::optional<std::string>(TARGETS[target]),
                    .processing_origin = i % 97 == 0 ? std::optional<std::string>("integrated") : std::nullopt,
                    .capture_purpose = i % 50 == 0 ? std::optional<std::string>("auxiliary") : std::nullopt,
                    .raw_header = header_for(TARGETS[target], filter, stamp, seq)};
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

  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

const Archive& archive() {
  static const Archive a;
  return a;
}

// Texts as a person types them: a project name, a file-name fragment, a night, a camera, and
// a text that matches nothing, which makes every category read to the end.
const std::array<const char*, 6> TEXTS{"M 3", "1042.fits", "2023-04", "ASI26", "_300s_", "zqxw"};

}  // namespace

static void BM_SearchArchive(benchmark::State& state) {
  const auto& engine = archive().engine();
  const char* text = TEXTS[static_cast<size_t>(state.range(0))];
  state.SetLabel(text);
  db::Session session(engine);
  for (auto _ : state) benchmark::DoNotOptimize(search::search_archive(session, text));
}
BENCHMARK(BM_SearchArchive)->DenseRange(0, TEXTS.size() - 1)->Unit(benchmark::kMillisecond);

static void BM_ArchiveTotals(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(stats::archive_totals(session));
}
BENCHMARK(BM_ArchiveTotals)->Unit(benchmark::kMillisecond);

static void BM_OutstandingBlocks(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) benchmark::DoNotOptimize(session_assignment::outstanding_blocks(session));
}
BENCHMARK(BM_OutstandingBlocks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
