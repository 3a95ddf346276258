// Writing and reading long texts inside a JSON line, as the backup run sends its journal batches
// and its inventory to the file helper and the helper reads them back: text of JSON lines or a
// pretty-printed document, where a quote or a line feed to escape comes every few bytes.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"

using namespace corvane;

namespace {

// Journal lines of about the size the run writes, `bytes` of them in all.
std::string journal_text(size_t bytes) {
  std::string out;
  for (int k = 0; out.size() < bytes; ++k) {
    Json line = Json::object();
    line["frame_id"] = k;
    line["source"] = "/data/frames/night-" + std::to_string(k / 100) + "/light_" + std::to_string(k) + ".fits";
    line["digest"] = std::string(64, 'a' + k % 6);
    line["size"] = 5760;
    line["mtime_ns"] = 1700000000000000000LL + k;
    line["object"] = "objects/" + std::string(2, 'a' + k % 6) + "/" + std::string(64, 'a' + k % 6);
    line["verified_at"] = "2026-01-01T12:00:00+00:00";
    out += json_compact_unicode(line) + "\n";
  }
  return out;
}

void write_line(benchmark::State& state) {
  const Json text(journal_text(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    std::string line = "{\"text\": ";
    // As the request line has it: room for the text and its escapes.
    line.reserve(text.get_ref<const std::string&>().size() / 4 * 5 + 64);
    json_text_into(line, text);
    line += "}";
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void read_line(benchmark::State& state) {
  const std::string line = "{\"text\": " + json_text(Json(journal_text(static_cast<size_t>(state.range(0))))) + "}";
  for (auto _ : state) {
    std::optional<Json> read = parse_flat_json(line);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(write_line)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(read_line)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
