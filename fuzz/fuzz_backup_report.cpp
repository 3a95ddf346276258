// Any bytes as a local backup report and as a stored activity: the report reader accepts a
// complete, well-formed report or raises a library error, an accepted report renders and gets
// its advice, and an activity that reads back serialises to a form that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/backup/records/activity.hpp"
#include "domain/backup/records/reports.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;

namespace {

const std::string RUN = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Json accepted = backup_reports::read_local(text, RUN);
    Json report = Json{{"id", RUN}, {"status", "failed"}, {"check", Json::object()}};
    report.update(accepted);
    (void)backup_reports::render_html(report, {{"title", "Report"}});
    (void)backup_reports::advice(report);
  } catch (const Error&) {
  }
  try {
    const Json value = parse_json(text);
    // Report maps of any shape still render.
    (void)backup_reports::render_html(value, {});
    (void)backup_reports::advice(value);
    const backup_activity::Activity activity = backup_activity::read_activity(value);
    (void)activity.remaining();
    const backup_activity::Activity again = backup_activity::read_activity(parse_json(json_text(activity.serialise())));
    if (!again.same(activity)) __builtin_trap();
  } catch (const Error&) {
  }
  return 0;
}
