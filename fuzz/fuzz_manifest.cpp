// Any bytes as a run's journal file: opening it, every reader of its lines, the open/closed
// check, the run's summary and an append that must first close off a torn tail. Each either
// works or raises a library error; none may crash, and a line the journal writes always parses
// back.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "domain/fileops/manifest.hpp"
#include "domain/fileops/manifest_reading.hpp"
#include "domain/fileops/run_summary.hpp"
#include "input_file.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_lines.hpp"

using namespace corvane;
using namespace corvane::manifest;

namespace {

// The journal's own text form must read back whatever string it was given.
void round_trip(std::string_view text) {
  const std::string line = json_text_unicode(Json{{"kind", "probe"}, {"text", std::string(text)}});
  const Json back = Json::parse(line, nullptr, false);
  if (back.is_discarded()) __builtin_trap();
}

// Each line read the short way is read as the general parser reads it, or turned down by both.
void lines_as_the_general_parser_reads_them(std::string_view text) {
  for (size_t start = 0; start <= text.size();) {
    const size_t found = text.find('\n', start);
    const size_t end = found == std::string_view::npos ? text.size() : found;
    const std::string_view line = text.substr(start, end - start);
    const Json general = Json::parse(line.begin(), line.end(), nullptr, false);
    const std::optional<Json> read = parse_line(line);
    if (general.is_discarded() != !read.has_value()) __builtin_trap();
    if (read && (read->type() != general.type() || read->dump() != general.dump())) __builtin_trap();
    if (read && read->is_object()) {
      for (auto it = read->begin(); it != read->end(); ++it) {
        if (it.value().type() != general[it.key()].type()) __builtin_trap();
      }
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  round_trip(std::string_view(reinterpret_cast<const char*>(data), size));
  lines_as_the_general_parser_reads_them(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto& file = fuzz_input::path("manifest", ".jsonl");
  if (!fuzz_input::write(file, data, size)) return 0;
  try {
    Manifest run = Manifest::open(file);
    (void)run.journaled();
    (void)run.keeps_route_evidence();
    (void)run.is_open();
    (void)run.last_line();
    {
      const auto snapshot = run.snapshot();
      (void)run.planned();
      (void)run.unattempted();
      const Routes routes = run.routes();
      for (const MoveRecord& move : run.moves()) {
        (void)run.route_for(move, &routes);
        (void)json_text_unicode(line_of(move));
      }
      for (const FailureRecord& failure : run.failures()) (void)line_of(failure);
      for (const OpState& state : run.ops()) round_trip(json_text_unicode(line_of(state.intent)));
      (void)run.closing();
      (void)run.ended();
    }
    (void)run_summary::summarise(run);
    run.record_unresolved(1, "unreachable", std::string("fuzz"));
    (void)run.ops();
    (void)run.is_open();
  } catch (const Error&) {
  }
  return 0;
}
