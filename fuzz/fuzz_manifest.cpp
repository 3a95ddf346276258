// Any bytes as a run's journal file: opening it, every reader of its lines, the open/closed
// check and an append that must first close off a torn tail. Each either works or raises a
// library error; none may crash, and a line the journal writes always parses back.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "domain/fileops/manifest.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  round_trip(std::string_view(reinterpret_cast<const char*>(data), size));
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
    run.record_unresolved(1, "unreachable", std::string("fuzz"));
    (void)run.ops();
    (void)run.is_open();
  } catch (const Error&) {
  }
  return 0;
}
