#include "domain/tidying/duplicate_issues.hpp"

#include "util/json.hpp"

namespace corvane::duplicate_issues {
namespace {

std::string message_of(const destination::Issue& issue) {
  Json record = Json::object();
  record["code"] = issue.code();
  const destination::Value* path = issue.value("path");
  record["path"] = path ? path->str() : std::string();
  record["message"] = issue.text();
  return json_text(record);
}

}  // namespace

destination::Issue issue(std::string_view code, std::string_view path) {
  const std::string_view text = destination::duplicate_template(code);
  if (text.empty()) throw ValueError("not a duplicate refusal code: " + std::string(code));
  return destination::Issue(code, text, {{"path", destination::Value(path)}});
}

CopyUnconfirmedError::CopyUnconfirmedError(destination::Issue issue)
    : OSError(message_of(issue)), issue_(std::move(issue)) {}

std::optional<destination::Issue> recorded_issue(std::string_view failure_text) {
  if (!failure_text.starts_with(PREFIX)) return std::nullopt;
  try {
    const Json record = parse_json(failure_text.substr(PREFIX.size()));
    if (!record.is_object()) return std::nullopt;
    const auto code = record.find("code");
    const auto path = record.find("path");
    const auto message = record.find("message");
    if (code == record.end() || path == record.end() || message == record.end()) return std::nullopt;
    if (!code->is_string() || !path->is_string() || !message->is_string()) return std::nullopt;
    const std::string code_text = code->get<std::string>();
    const std::string_view text = destination::duplicate_template(code_text);
    if (text.empty()) return std::nullopt;
    return destination::Issue(code_text, text, {{"path", destination::Value(path->get<std::string>())}});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane::duplicate_issues
