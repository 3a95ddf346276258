// The parts of the reports that work on text alone: the reader of a local report, the advice and
// the HTML page. They touch no file and no catalogue, so the fuzz target links them alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "domain/backup/records/activity.hpp"
#include "domain/backup/records/reports.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_reports {
namespace {

using record_json::member;

// Shown in place of a null value and of a task duration that is not a number.
constexpr const char* MISSING = "\u2014";

bool non_negative_integer(const Json& value) {
  // Values above 9223372036854775807 are refused, so callers can read an accepted value as int64_t
  // without it wrapping to a negative number. A float such as 3.0 is refused as well, since it is
  // not stored as an integer.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return value.is_number_integer() && value.get<int64_t>() >= 0;
}

void require(bool condition, const char* what) {
  // The text passed in completes the sentence, as in "the local backup report is not an object".
  if (!condition) throw ValueError(std::string("the local backup report ") + what);
}

// A missing member counts as null; a number, boolean, list or object is refused.
bool text_or_null(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() || it->is_string();
}

// relative and size must be there, and a size of 0 passes; source, kind and digest may be missing
// or null.
void check_file(const Json& file) {
  require(file.is_object(), "lists a file that is not an object");
  const auto relative = file.find("relative");
  require(relative != file.end() && relative->is_string(), "lists a file without a relative path");
  const auto size = file.find("size");
  require(size != file.end() && non_negative_integer(*size), "lists a file without a size");
  for (const char* key : {"source", "kind", "digest"}) require(text_or_null(file, key), "lists a file with a bad member");
}

// ---- showing values ----

std::string value_text(const Json& value) {
  // The result is raw text, which cell escapes later. Strings come out without JSON quotes, and
  // lists and objects fall through to the last line.
  if (value.is_null()) return MISSING;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) return float_text(value.get<double>());
  return json_shown(value);
}

// Holds references only, so the report and the labels must outlive the page; render_html keeps it
// as a local beside its own arguments.
class Page {
 public:
  Page(const Json& report, const Labels& labels) : report_(report), labels_(labels) {}

  std::string title(const std::string& key) const {
    const auto it = labels_.find(key);
    return it == labels_.end() ? key : it->second;
  }
  // A value through the labels when it is a text that has one.
  std::string labelled(const Json& value) const {
    // Only texts are looked up: a status "failed" may become its label, while the boolean true is
    // shown as "true" even if a label of that name exists.
    if (value.is_string()) {
      const auto it = labels_.find(value.get<std::string>());
      if (it != labels_.end()) return it->second;
    }
    return value_text(value);
  }
  const Json& operator[](const char* key) const { return member(report_, key); }

 private:
  const Json& report_;
  const Labels& labels_;
};

// Embedded in the page, so the styling needs no other file. It goes into the markup without
// escaping and must therefore stay a constant.
constexpr const char* STYLE =
    "body{font:15px system-ui,sans-serif;color:#172335;background:#f4f6fa;margin:0;padding:32px}"
    "main{max-width:1100px;margin:0 auto;background:#fff;padding:28px;border:1px solid #d7dfed;border-radius:12px}"
    "h1{font-size:26px}"
    "table{border-collapse:collapse;width:100%;margin:16px 0}"
    "th,td{text-align:left;padding:10px;border-bottom:1px solid #e0e5ed;word-break:break-all}"
    "th{color:#536580}"
    "pre{white-space:pre-wrap;word-break:break-all;color:#9a312e}"
    "footer{color:#536580}"
    "@media print{body{padding:0;background:#fff}main{border:none;padding:0}}";

// Callers pass raw text, because text escaped beforehand would be escaped twice and show its
// entities to the reader. The tag is written as it is, so it has to be a literal.
std::string cell(const char* tag, const std::string& text) { return cat("<", tag, ">", escape(text), "</", tag, ">"); }

std::string diagnostics(const Page& page) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  const auto add = [&](const Json& value) {
    if (!value.is_string() || value.get<std::string>().empty()) return;
    // The set drops repeats while the vector keeps the first-seen order: an error "E1" with errors
    // ["E1", "E2"] gives "E1" and "E2" once each.
    if (seen.insert(value.get<std::string>()).second) lines.push_back(value.get<std::string>());
  };
  add(page["error"]);
  add(member(page["check"], "error"));
  if (page["errors"].is_array()) {
    for (const Json& entry : page["errors"]) add(entry);
  }
  const Json& skipped = page["skipped"];
  const Json& stored_total = page["skipped_total"];
  // Either sign is enough, a non-empty list or a positive stored total. The integer check comes
  // before get, which would otherwise be asked to convert a null or a text.
  const bool skipping = (skipped.is_array() && !skipped.empty()) || (non_negative_integer(stored_total) && stored_total.get<int64_t>() > 0);
  if (!skipping) return lines.empty() ? page.title("no_errors") : join(lines, "\n");
  // The stored total wins over the list's length, because the list is capped: 6000 skipped files
  // with 5000 stored texts are headed by (6000).
  const auto total = non_negative_integer(stored_total) ? stored_total.get<int64_t>()
                                                        : static_cast<int64_t>(skipped.is_array() ? skipped.size() : 0);
  const auto it = page.title("skipped_files");
  // title returns the key itself when there is no label, which is how the missing label is noticed
  // and replaced by an English heading.
  std::string block = cat(it == "skipped_files" ? std::string("Files left out") : it, " (", total, "):\n");
  if (skipped.is_array()) {
    for (const Json& item : skipped) block += value_text(item) + "\n";
  }
  block += "\n" + join(lines, "\n");
  // Without error lines the block ends in empty lines, which strip takes off.
  return strip(block);
}

}  // namespace

// ---- reading ----

Json read_local(std::string_view text, const std::string& run_id) {
  // Everything that can refuse the report is checked before anything is copied, so the caller gets
  // a full set of members or an exception. Text that does not parse raises from parse_json.
  const Json value = parse_json(text);
  require(value.is_object(), "is not an object");
  require(member(value, "format") == FORMAT, "has another format");
  require(member(value, "id") == run_id, "belongs to another run");
  // The mark may be absent, true or false, so an interim report is readable too, as long as its
  // session is null or no longer running.
  if (const auto interim = value.find("interim"); interim != value.end()) require(interim->is_boolean(), "has a bad interim mark");
  const Json& job = member(value, "job");
  require(job.is_null() || job.is_object(), "has a job that is not an object");
  require(text_or_null(value, "retry_of"), "has a retried run that is not text");
  const Json& planned = member(value, "planned_files");
  require(planned.is_null() || non_negative_integer(planned), "has a planned file count that is not an integer");
  const Json& session = member(value, "session");
  if (!session.is_null()) {
    // Reading the activity serves as the check of its form; the stored JSON, not the parsed
    // object, is what gets copied below. A session still marked as running is refused, and load
    // then falls back to the catalogue's facts.
    const backup_activity::Activity activity = backup_activity::read_activity(session);
    require(activity.state != backup_activity::RUNNING, "has a session that did not finish");
  }
  const Json& files = member(value, "files");
  require(files.is_array(), "has no list of files");
  for (const Json& file : files) check_file(file);
  const Json& errors = member(value, "errors");
  require(errors.is_array(), "has no list of errors");
  for (const Json& error : errors) require(error.is_string(), "lists an error that is not text");

  Json out = Json::object();
  // format, id and interim are left out: the first two were compared above, and the catalogue row
  // supplies them in load.
  for (const char* key : {"job", "retry_of", "planned_files", "session", "files", "errors"}) out[key] = member(value, key);
  const Json& skipped = member(value, "skipped");
  // A malformed skipped list does not refuse the report; both skipped members are just left out.
  // An empty list passes, since all_of is true for it.
  if (skipped.is_array() && std::all_of(skipped.begin(), skipped.end(), [](const Json& item) { return item.is_string(); })) {
    out["skipped"] = skipped;
    const Json& total = member(value, "skipped_total");
    // Without a usable total, the length of the stored list is taken.
    out["skipped_total"] = non_negative_integer(total) ? total : Json(skipped.size());
  }
  return out;
}

// ---- advice ----

std::optional<std::string> advice(const Json& report) {
  // The tests run from specific causes to the plain status, and the first match wins. A report
  // with status "failed" and the error "[Errno 28] No space left on device" gives "space", not
  // "failed". Members that are not text count as empty.
  const auto text = [](const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); };
  const std::string error = text(member(report, "error"));
  const Json& check = member(report, "check");
  // The newline keeps a marker from matching across the end of one text and the start of the
  // other.
  const std::string errors = error + "\n" + text(member(check, "error"));
  const auto contains = [&](std::initializer_list<std::string_view> markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view marker) { return errors.find(marker) != std::string::npos; });
  };
  // Looks at the run's own error alone, not at the check's.
  if (error.find("ended before recording its result") != std::string::npos) return "interrupted";
  if (contains({"FileAccessTimeout"})) return "timeout";
  if (contains({"[Errno 28]", "[WinError 112]", "No space left"})) return "space";
  if (contains({"[Errno 13]", "[WinError 5]", "PermissionError"})) return "permission";
  // Comes after the markers, so a failed check whose error names a PermissionError gives
  // "permission" and not "integrity".
  if (member(check, "status") == "failed") return "integrity";
  const std::string status = text(member(report, "status"));
  // These three statuses are advice keys themselves; other statuses give no advice.
  if (status == "incomplete" || status == "stopped" || status == "failed") return status;
  return std::nullopt;
}

// ---- HTML ----

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte in a single pass, so the ampersands of inserted entities are not escaped
  // again. The bytes of multi-byte UTF-8 characters are 0x80 or above and pass through unchanged.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_html(const Json& report, const Labels& labels) {
  const Page page(report, labels);
  // The presence of "kind" adds the recovery rows; its value "test" also adds the fits column to
  // the list of files.
  const bool recovery = report.is_object() && report.contains("kind");
  const bool test = page["kind"] == "test";
  std::string html;
  html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
  html += cell("title", page.title("title") + " \u00b7 " + value_text(page["name"])) + "\n";
  html += cat("<style>", STYLE, "</style>\n</head>\n<body>\n<main>\n");
  html += cell("h1", page.title("title")) + "\n" + cell("p", value_text(page["id"])) + "\n";

  std::vector<const char*> rows = {"name",         "status",        "started_at", "finished_at", "root",
                                   "file_count",   "copied_files",  "size_bytes", "planned_files", "retry_of"};
  if (recovery) {
    for (const char* key : {"kind", "mode", "selected_files", "total_files", "reused_files", "fits_files", "catalogue_status"}) {
      rows.push_back(key);
    }
  }
  html += "<table>\n";
  for (const char* key : rows) {
    // A string_view compares characters; comparing the const char pointers would compare
    // addresses.
    const std::string_view name(key);
    // These rows hold code words that labels can translate. The others are shown as stored, so a
    // backup whose name equals a label key keeps its name.
    const bool labelled = name == "status" || name == "kind" || name == "mode" || name == "catalogue_status";
    html += "<tr>" + cell("th", page.title(key)) + cell("td", labelled ? page.labelled(page[key]) : value_text(page[key])) + "</tr>\n";
  }
  // Time and status of the check share one row; its error is shown by diagnostics.
  const Json& check = page["check"];
  html += "<tr>" + cell("th", page.title("check")) +
          cell("td", value_text(member(check, "at")) + " \u00b7 " + page.labelled(member(check, "status"))) + "</tr>\n";
  html += "</table>\n";

  html += cell("h2", page.title("tasks")) + "\n<table>\n<tr>";
  for (const char* key : {"task", "status", "progress", "duration"}) html += cell("th", page.title(key));
  html += "</tr>\n";
  const Json& tasks = member(page["session"], "tasks");
  // A report without a task list still gets the table with its heading row.
  if (tasks.is_array()) {
    for (const Json& task : tasks) {
      const Json& seconds = member(task, "seconds");
      // One decimal is kept: 12.34 becomes "12.3 s".
      const std::string duration = seconds.is_number() ? format_fixed(seconds.get<double>(), 1) + " s" : std::string(MISSING);
      html += "<tr>" + cell("td", page.labelled(member(task, "key"))) + cell("td", page.labelled(member(task, "status"))) +
              cell("td", value_text(member(task, "done")) + " / " + value_text(member(task, "total")) + " " +
                             value_text(member(task, "unit"))) +
              cell("td", duration) + "</tr>\n";
    }
  }
  html += "</table>\n";

  html += cell("h2", page.title("errors")) + "\n" + cell("pre", diagnostics(page)) + "\n";

  html += cell("h2", page.title("files")) + "\n<table>\n<tr>" + cell("th", page.title("file")) + cell("th", page.title("size_bytes"));
  // Depends on the same flag as the cell in the loop below, so headings and columns stay aligned.
  if (test) html += cell("th", page.title("fits"));
  html += cell("th", "SHA-256") + "</tr>\n";
  const Json& files = page["files"];
  if (files.is_array()) {
    for (const Json& file : files) {
      html += "<tr>" + cell("td", value_text(member(file, "relative"))) + cell("td", value_text(member(file, "size")));
      if (test) html += cell("td", page.labelled(member(file, "fits")));
      html += cell("td", value_text(member(file, "digest"))) + "</tr>\n";
    }
  }
  html += "</table>\n";
  html += cell("footer", page.title("privacy")) + "\n</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace corvane::backup_reports
