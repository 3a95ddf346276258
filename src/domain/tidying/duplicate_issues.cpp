/*
 * Builds the refusal of a surplus copy and turns it into text and back. The error's constructor
 * packs code, path and sentence into one JSON message, and recorded_issue takes that JSON apart
 * after the prefix and rebuilds the issue through the same issue function.
 */
#include "domain/tidying/duplicate_issues.hpp"

#include "util/json.hpp"

namespace corvane::duplicate_issues {
namespace {

std::string message_of_issue(const destination::Issue& issue) {
  const destination::Value* path = issue.value("path");
  Json record = Json::object();
  record["code"] = issue.code();
  record["path"] = path ? path->str() : std::string();
  record["message"] = issue.text();
  try {
    return json_text(record);
  } catch (const std::exception&) {
    // A path that is not UTF-8: its undecodable bytes become U+FFFD rather than losing the record.
    return record.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

}  // namespace

destination::Issue issue(std::string_view code, std::string_view path) {
  const std::string_view text = destination::duplicate_template(code);
  // An empty template is how the table answers for a code it does not hold.
  if (text.empty()) throw ValueError("not a duplicate cleanup code: " + std::string(code));
  return destination::Issue(code, text, {{"path", std::string(path)}});
}

// The base class is built first, so the message is read from the issue before the member takes it
// by move.
CopyUnconfirmedError::CopyUnconfirmedError(destination::Issue issue)
    : OSError(message_of_issue(issue)), issue_(std::move(issue)) {}

std::optional<destination::Issue> recorded_issue(std::string_view text) {
  if (!text.starts_with(RECORDED_PREFIX)) return std::nullopt;
  try {
    const Json record = parse_json(text.substr(RECORDED_PREFIX.size()));
    const auto code = record_json::text_of(record, "code");
    const auto path = record_json::text_of(record, "path");
    // The message must be present, though its words are dropped.
    if (!code || !path || !record_json::text_of(record, "message")) return std::nullopt;
    if (destination::duplicate_template(*code).empty()) return std::nullopt;
    return issue(*code, *path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane::duplicate_issues
