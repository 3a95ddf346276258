// The archive search (on every keystroke of the main window's search field) and the archive
// totals (the status bar) on a catalogue of 100,000 frames with realistic headers, built once
// per process.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/search.hpp"
#include "domain/archive/stats.hpp"
#include "domain/nights/session_assignment.hpp"
#include "generated_archive.hpp"

using namespace corvane;
using bench::CAMERAS;
using bench::FILTERS;
using bench::TARGETS;
using bench::TELESCOPES;

namespace {

constexpr int FRAMES = 100000;
constexpr int PER_BLOCK = 100;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string night_of(int block) {
  // Two nights apart from 2020-01-01, on a 360-day calendar that is good enough for a fixture.
  const int day = block * 2;
  return std::to_string(2020 + day / 360) + "-" + two(day % 360 / 30 + 1) + "-" + two(day % 30 + 1);
}

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) { fill(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }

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
                    .raw_header = bench::capture_header(TARGETS[target], filter, stamp, seq)};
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

  bench::TempCatalogue store_{"archive"};
};

const Archive& archive() {
  static const Archive a;
  return a;
}

// Texts as a person types them: a project name, a file-name fragment, a night, a camera, and
// a text that matches nothing, which makes every category read to the end.
const std::array<const char*, 6> TEXTS{"M 3", "1042.fits", "2023-04", "ASI26", "_300s_", "zqxw"};

}  // namespace

// One search as the search worker runs it, its index read beforehand.
static void BM_SearchArchive(benchmark::State& state) {
  const auto& engine = archive().engine();
  const char* text = TEXTS[static_cast<size_t>(state.range(0))];
  state.SetLabel(text);
  db::Session session(engine);
  search::SearchIndex index;
  index.refresh(session);
  for (auto _ : state) benchmark::DoNotOptimize(search::search_archive(session, index, text));
}
BENCHMARK(BM_SearchArchive)->DenseRange(0, TEXTS.size() - 1)->Unit(benchmark::kMillisecond);

// Reading the search index from the frame table, as after every catalogue change. "bytes" is
// what the index holds.
static void BM_SearchIndexRead(benchmark::State& state) {
  db::Session session(archive().engine());
  size_t bytes = 0;
  for (auto _ : state) {
    search::SearchIndex index;
    index.refresh(session);
    bytes = index.memory_bytes();
    benchmark::DoNotOptimize(index);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SearchIndexRead)->Unit(benchmark::kMillisecond);

// The yardstick of the index read: one bare pass over the columns the search names.
static void BM_FrameNamesBarePass(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) {
    int64_t rows = 0;
    session.each("SELECT file_name, captured_at, id, project_id, session_id, instrument, telescope FROM frame", {},
                 [&](const db::Row&) { ++rows; });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_FrameNamesBarePass)->Unit(benchmark::kMillisecond);

// The same pass read in place, the way the index reads: the stricter yardstick.
static void BM_FrameNamesBareStep(benchmark::State& state) {
  db::Session session(archive().engine());
  std::string scratch;
  for (auto _ : state) {
    size_t bytes = 0;
    session.each_step("SELECT file_name, captured_at, id, project_id, session_id, instrument, telescope FROM frame", {},
                      [&](const db::Statement& row) {
                        for (int i : {0, 1, 5, 6}) {
                          if (!row.is_null(i)) bytes += row.text(i, scratch).size();
                        }
                        for (int i : {2, 3, 4}) {
                          if (!row.is_null(i)) bytes += static_cast<size_t>(row.integer(i));
                        }
                      });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_FrameNamesBareStep)->Unit(benchmark::kMillisecond);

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
