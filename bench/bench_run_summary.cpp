// Run summaries and undo bookkeeping: `summarise` of a 100,000-line journal against a loop that
// only reads and parses the same lines (the floor: every line must be parsed once), and
// `undone_names` over 1,000 runs and 300 undo records.
//
// Counters: `lines`, and for the bookkeeping `runs`, `undos` and `undone`.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "domain/fileops/manifest.hpp"
#include "domain/fileops/run_summary.hpp"
#include "data_folder.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"
#include "util/json_lines.hpp"

using namespace corvane;
using namespace corvane::manifest;
namespace fs = std::filesystem;

namespace {

constexpr int LINES = 100000;
constexpr int RUNS = 1000;
constexpr int UNDOS = 300;

using bench::DataFolder;

std::string header(std::string_view kind, const Json& extra = Json::object()) {
  Json line{{"kind", "run"},     {"run_kind", kind}, {"started_at", "2025-01-01T12:00:00+00:00"},
            {"root", "/archive"}, {"dry_run", false}, {"journal", 1}};
  for (auto it = extra.begin(); it != extra.end(); ++it) line[it.key()] = it.value();
  return json_text_unicode(line) + "\n";
}

// A journaled run of intents and moves, one frame per item, closed by an end line: `lines` lines.
void write_run(const fs::path& path, int lines, std::string_view kind = ORGANISE, const Json& extra = Json::object()) {
  std::ofstream out(path, std::ios::binary);
  out << header(kind, extra);
  for (int op = 1; op + 1 < lines; op += 2) {
    const std::string n = std::to_string(op);
    Intent intent;
    intent.op = op;
    intent.item = op;
    intent.role = std::string(ROLE_PRIMARY);
    intent.frame_id = op;
    intent.source = "/capture/2025-01-01/M 31/Ha/light_" + n + ".fits";
    intent.target = "/archive/organised/M 31/2025-01-01/Ha/light_" + n + ".fits";
    intent.at = "2025-01-01T12:00:00.000001+00:00";
    out << json_text_unicode(line_of(intent)) << "\n";
    const MoveRecord move{op, intent.source, intent.target, "rename", std::nullopt, std::nullopt,
                          "2025-01-01T12:00:01+00:00", op, op};
    out << json_text_unicode(line_of(move)) << "\n";
  }
  out << json_text_unicode(Json{{"kind", "end"}, {"finished_at", "2025-01-01T12:00:02+00:00"}, {"moved", lines / 2},
                                {"failed", 0}})
      << "\n";
}

void BM_SummariseHundredThousandLines(benchmark::State& state) {
  const DataFolder data("summary");
  const fs::path path = paths::manifest_dir() / "organise-20250101-120000.jsonl";
  write_run(path, LINES);
  const Manifest run = Manifest::open(path);
  for (auto _ : state) benchmark::DoNotOptimize(run_summary::summarise(run));
  state.counters["lines"] = LINES;
}
BENCHMARK(BM_SummariseHundredThousandLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: read the same file and parse every line, nothing else.
void BM_ParseHundredThousandLines(benchmark::State& state) {
  const DataFolder data("summary");
  const fs::path path = paths::manifest_dir() / "organise-20250101-120000.jsonl";
  write_run(path, LINES);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int64_t parsed = 0;
    while (std::getline(in, line)) parsed += Json::parse(line, nullptr, false).is_object();
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["lines"] = LINES;
}
BENCHMARK(BM_ParseHundredThousandLines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoneNamesOverThousandRuns(benchmark::State& state) {
  const DataFolder data("summary");
  const fs::path folder = paths::manifest_dir();
  char name[64];
  for (int i = 0; i < RUNS; ++i) {
    std::snprintf(name, sizeof name, "organise-20250101-%06d.jsonl", i);
    write_run(folder / name, 40);
  }
  // Each undo takes back one run in full (a journaled undo whose moves reverse the run's).
  for (int i = 0; i < UNDOS; ++i) {
    char run_name[64];
    std::snprintf(run_name, sizeof run_name, "organise-20250101-%06d.jsonl", i);
    std::snprintf(name, sizeof name, "undo-20250102-%06d.jsonl", i);
    std::ofstream out(folder / name, std::ios::binary);
    out << header(UNDO, Json{{"undoes", run_name}, {"undoes_kind", "organise"}});
    for (int op = 1; op + 1 < 40; op += 2) {
      const std::string n = std::to_string(op);
      const MoveRecord back{op, "/archive/organised/M 31/2025-01-01/Ha/light_" + n + ".fits",
                            "/capture/2025-01-01/M 31/Ha/light_" + n + ".fits", "rename", std::nullopt, std::nullopt,
                            "2025-01-02T12:00:01+00:00", op, op};
      out << json_text_unicode(line_of(back)) << "\n";
    }
    out << json_text_unicode(Json{{"kind", "end"}, {"finished_at", "2025-01-02T12:00:02+00:00"}, {"moved", 19},
                                  {"failed", 0}})
        << "\n";
  }
  size_t undone = 0;
  for (auto _ : state) {
    undone = run_summary::undone_names().size();
    benchmark::DoNotOptimize(undone);
  }
  state.counters["runs"] = RUNS;
  state.counters["undos"] = UNDOS;
  state.counters["undone"] = static_cast<double>(undone);
}
BENCHMARK(BM_UndoneNamesOverThousandRuns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
