/*
 * Builds the backup engine's log lines and writes them to one shared logger. Label and summary
 * functions turn a call's arguments and result into short texts, and the line functions put these
 * after the operation's kind and duration. Problem lists and error messages are shortened on the
 * way, so one long text cannot flood a line. Writing goes through `quietly`, which swallows
 * exceptions, so a logging failure cannot replace the operation's own result or error.
 */
#include "domain/backup/records/log.hpp"

#include "domain/backup/helper/io.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_log {
namespace {

// These limits count characters, not bytes, since `cut` applies them.
constexpr size_t PROBLEM_CHARACTERS = 300;
constexpr size_t PROBLEMS_SHOWN = 3;
constexpr size_t ERROR_CHARACTERS = 500;

// One decimal: 12.34 becomes "12.3s".
std::string seconds_text(double seconds) { return format_fixed(seconds, 1) + "s"; }

// Writing a line never reaches the operation.
template <class Write>
void quietly(const Write& write) noexcept {
  // The callers build their text inside the lambda too, so a failure while formatting is swallowed
  // like one while writing.
  try {
    write();
  } catch (...) {
  }
}

// File-system errors (a silent helper is one), refused values and stops are expected outcomes of
// a backup operation; only other errors carry their trace into the log.
bool expected_error(std::exception_ptr error) {
  // An exception_ptr can be examined only by rethrowing it. It must not be null, as rethrowing a
  // null pointer is undefined.
  try {
    std::rethrow_exception(error);
  } catch (const OSError&) {
    return true;
  } catch (const backup_io::FileAccessTimeout&) {
    return true;
  } catch (const ValueError&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string kind_name(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Takes the name from the caught exception; a thrown value that is no std::exception has none
    // to ask for and becomes "Error" below.
    return kind_of(e);
  } catch (...) {
    return "Error";
  }
}

}  // namespace

const log::Logger& logger() {
  // Created on first use, so it also works when called during the start-up of other static
  // objects, and C++ makes that first call thread-safe.
  static const log::Logger instance("corvane.backup");
  return instance;
}

std::string cut(std::string_view text, size_t characters) {
  size_t index = 0;
  size_t seen = 0;
  while (index < text.size()) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) {
      // The test comes before the count, so the loop ends at the start of the first character too
      // many and the bytes of the last kept one stay together. Cutting "aéb" to 2 reads a, the two
      // bytes of é, then stops at b and returns "aé".
      if (seen == characters) break;
      ++seen;
    }
    ++index;
  }
  return std::string(text.substr(0, index));
}

std::string errors_text(const std::vector<std::string>& problems) {
  std::vector<std::string> shown_problems;
  // Each problem is cut before joining, so a long first one cannot push out the others.
  for (size_t i = 0; i < problems.size() && i < PROBLEMS_SHOWN; ++i) shown_problems.push_back(cut(problems[i], PROBLEM_CHARACTERS));
  std::string text = join(shown_problems, " | ");
  // Five problems give three texts and " (+2 more)". The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (problems.size() > PROBLEMS_SHOWN) text += cat(" (+", problems.size() - PROBLEMS_SHOWN, " more)");
  return text;
}

std::string errors_text(const Json& problems) {
  std::vector<std::string> texts;
  // A value that is not a list counts as no problems and gives an empty text.
  if (problems.is_array()) {
    // Strings are taken out as they are, because their JSON form would add quotes and escapes.
    for (const Json& problem : problems) texts.push_back(problem.is_string() ? problem.get<std::string>() : json_text(problem));
  }
  return errors_text(texts);
}

void started_line(const std::string& kind, const std::string& label) {
  quietly([&] { logger().info(kind + " started: " + label); });
}

void stopped_line(const std::string& kind, double seconds, const std::string& label) {
  quietly([&] { logger().warning(kind + " stopped after " + seconds_text(seconds) + ": " + label); });
}

void failed_line(const std::string& kind, double seconds, std::exception_ptr error, const std::string& label) {
  quietly([&] {
    // Only the message is cut, so the label at the end of the line survives a very long error.
    const std::string text = cat(kind, " failed after ", seconds_text(seconds), ": ", kind_name(error), ": ",
                                 cut(message_of(error), ERROR_CHARACTERS), " [", label, "]");
    // A null error tells the logger to write the line without a trace.
    logger().error(text, expected_error(error) ? nullptr : error);
  });
}

void finished_line(const std::string& kind, double seconds, const std::string& summary, const std::string& label) {
  // An empty summary falls back to the label, so the line still says which call ended.
  quietly([&] { logger().info(kind + " finished in " + seconds_text(seconds) + ": " + (summary.empty() ? label : summary)); });
}

// ---- labels and summaries ----

std::string shown(const std::optional<std::string>& value) { return value ? *value : "none"; }

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string preview_label(const std::optional<std::string>& job_id, const std::string& name, const std::string& root) {
  return cat("job=", shown(job_id), " name=", in_quotes(name), " destination=", root);
}

// `problems=` counts errors only. With no errors the line ends in the skipped items, so
// "problems=0" can be followed by texts.
std::string preview_summary(const PreviewCounts& counts) {
  return cat("files=", counts.files, " to_copy=", counts.to_copy, " trusted=", counts.trusted, " free=", counts.free,
             " skipped=", counts.skipped, " problems=", counts.errors.size(), " ",
             errors_text(counts.errors.empty() ? counts.skipped_items : counts.errors));
}

std::string run_label(const std::optional<std::string>& job_id, const std::string& name, const std::string& root,
                      int64_t files, const std::optional<std::string>& retry_of, bool scheduled) {
  return cat("job=", shown(job_id), " name=", in_quotes(name), " destination=", root, " files=", files,
             " retry_of=", shown(retry_of), " scheduled=", scheduled ? "true" : "false");
}

std::string run_summary(const std::string& run_id) { return "run=" + run_id; }

std::string discovery_label(const std::string& root) { return "destination=" + root; }

std::string discovery_summary(int64_t new_versions) { return cat("new_versions=", new_versions); }

std::string check_label(const std::string& root, const std::string& inventory) {
  return cat("destination=", root, " inventory=", inventory);
}

std::string check_summary(const std::vector<std::string>& problems) {
  return cat("problems=", problems.size(), " ", errors_text(problems));
}

std::string recovery_preview_label(const std::string& inventory, const std::string& destination,
                                   std::optional<int64_t> selected) {
  // No selection prints "all", while a selection of 0 prints "0".
  return cat("inventory=", inventory, " destination=", destination, " selected=",
             selected ? std::to_string(*selected) : std::string("all"));
}

std::string recovery_preview_summary(int64_t files, const std::vector<std::string>& problems, int64_t free) {
  return cat("files=", files, " problems=", problems.size(), " free=", free, " ", errors_text(problems));
}

std::string recovery_label(const std::string& destination, int64_t files) {
  return cat("destination=", destination, " files=", files);
}

std::string recovery_test_label(const std::string& destination, const std::string& mode, int64_t files, bool catalogue) {
  return cat("destination=", destination, " mode=", mode, " files=", files, " catalogue=", catalogue ? "true" : "false");
}

std::string recovery_test_summary(const std::string& session_id) { return "session=" + session_id; }

// ---- further lines ----

void run_left_running(const std::string& run_id, const std::string& status) {
  quietly([&] {
    logger().warning("backup run " + run_id + " was left running by an ended process; recorded as " + status);
  });
}

void run_not_settled(const std::string& run_id, std::exception_ptr error) {
  // The error goes along whatever its type; the filter of `failed_line` does not apply here.
  quietly([&] { logger().warning("cannot settle backup run " + run_id, error); });
}

void run_outcome(const std::string& run_id, const std::string& status, const std::optional<std::string>& job_id,
                 int64_t files, int64_t copied, const std::vector<std::string>& errors) {
  quietly([&] {
    // An empty list is written as "none" here, where the summaries give a count instead.
    const std::string text = cat("backup run ", run_id, " ", status, ": job=", shown(job_id), " files=", files,
                                 " copied=", copied, " problems=", errors.empty() ? "none" : errors_text(errors));
    // Only the exact text "complete" is logged as Info, so a new status for a good outcome would
    // show up as a warning until it is added here.
    logger().log(status == "complete" ? log::Level::Info : log::Level::Warning, text);
  });
}

}  // namespace corvane::backup_log
