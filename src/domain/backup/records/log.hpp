#pragma once
// Log lines of the backup engine, all on the logger "corvane.backup", so filtering the log by that
// name gives the engine's history, also of calls that left no report. `logged` wraps a reviewed
// operation with a line when it starts and one when it ends; lines hold ids, names, paths, counts,
// sizes and error texts, never file contents or catalogue data.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_log {

const log::Logger& logger();

// The first `characters` characters of UTF-8 text.
std::string cut(std::string_view text, size_t characters);

// The short form of a list of problems: the first three, each cut to 300 characters, joined by
// " | ", then " (+N more)" for the rest; "" for none.
std::string errors_text(const std::vector<std::string>& problems);
// The same of a JSON list (texts as themselves, other values as stored JSON).
std::string errors_text(const Json& problems);

// The lines `logged` writes; none of them raises.
void started_line(const std::string& kind, const std::string& label);
void stopped_line(const std::string& kind, double seconds, const std::string& label);
void failed_line(const std::string& kind, double seconds, std::exception_ptr error, const std::string& label);
void finished_line(const std::string& kind, double seconds, const std::string& summary, const std::string& label);

// The label of a call: what `describe` gives, "?" when it fails.
template <class Describe, class... Args>
std::string label_of(const Describe& describe, const Args&... arguments) {
  try {
    return describe(arguments...);
  } catch (...) {
    return "?";
  }
}

// Wraps `operation` in its log lines: "<kind> started: <label>", then "finished in", "stopped
// after" (an OperationStopped, which passes on) or "failed after" (the error passes on unchanged,
// with its trace unless it is a file-system error or a refused value). `describe` gets the call's
// arguments and gives its label; `summarize` (optional) gets the result and gives the summary of
// a success, the label standing in when it is empty or fails. What the operation does, returns or
// raises never changes.
template <class Operation, class Describe, class Summarize = std::nullptr_t>
auto logged(std::string kind, Operation operation, Describe describe, Summarize summarize = nullptr) {
  return [kind = std::move(kind), operation = std::move(operation), describe = std::move(describe),
          summarize = std::move(summarize)](auto&&... arguments) -> decltype(auto) {
    const std::string label = label_of(describe, arguments...);
    started_line(kind, label);
    const double started = clock::monotonic_seconds();
    const auto seconds = [started] { return clock::monotonic_seconds() - started; };
    using Result = decltype(operation(std::forward<decltype(arguments)>(arguments)...));
    try {
      if constexpr (std::is_void_v<Result>) {
        operation(std::forward<decltype(arguments)>(arguments)...);
        finished_line(kind, seconds(), "", label);
      } else {
        Result result = operation(std::forward<decltype(arguments)>(arguments)...);
        std::string summary;
        if constexpr (!std::is_same_v<Summarize, std::nullptr_t>) {
          try {
            summary = summarize(std::as_const(result));
          } catch (...) {
            summary.clear();
          }
        }
        finished_line(kind, seconds(), summary, label);
        return result;
      }
    } catch (const backup_io::OperationStopped&) {
      stopped_line(kind, seconds(), label);
      throw;
    } catch (...) {
      failed_line(kind, seconds(), std::current_exception(), label);
      throw;
    }
  };
}

// ---- labels and summaries of the operations' kinds ----

// "none" for an absent value.
std::string shown(const std::optional<std::string>& value);
// A job name between single quotes.
std::string in_quotes(std::string_view name);

// backup preview
std::string preview_label(const std::optional<std::string>& job_id, const std::string& name, const std::string& root);
struct PreviewCounts {
  int64_t files = 0;
  int64_t to_copy = 0;
  int64_t trusted = 0;
  int64_t free = 0;
  int64_t skipped = 0;
  std::vector<std::string> errors;
  std::vector<std::string> skipped_items;  // listed when there is no error
};
std::string preview_summary(const PreviewCounts& counts);
// backup run
std::string run_label(const std::optional<std::string>& job_id, const std::string& name, const std::string& root,
                      int64_t files, const std::optional<std::string>& retry_of, bool scheduled);
std::string run_summary(const std::string& run_id);
// backup discovery
std::string discovery_label(const std::string& root);
std::string discovery_summary(int64_t new_versions);
// backup check
std::string check_label(const std::string& root, const std::string& inventory);
std::string check_summary(const std::vector<std::string>& problems);
// recovery preview (`selected` none: "all")
std::string recovery_preview_label(const std::string& inventory, const std::string& destination,
                                   std::optional<int64_t> selected);
std::string recovery_preview_summary(int64_t files, const std::vector<std::string>& problems, int64_t free);
// recovery (no summary: the label stands in)
std::string recovery_label(const std::string& destination, int64_t files);
// recovery test
std::string recovery_test_label(const std::string& destination, const std::string& mode, int64_t files, bool catalogue);
std::string recovery_test_summary(const std::string& session_id);

// ---- further lines ----

// WARNING "backup run <id> was left running by an ended process; recorded as <status>".
void run_left_running(const std::string& run_id, const std::string& status);
// WARNING with the trace "cannot settle backup run <id>".
void run_not_settled(const std::string& run_id, std::exception_ptr error);
// "backup run <id> <status>: job=… files=… copied=… problems=…", INFO when complete, else WARNING.
void run_outcome(const std::string& run_id, const std::string& status, const std::optional<std::string>& job_id,
                 int64_t files, int64_t copied, const std::vector<std::string>& errors);

}  // namespace corvane::backup_log
