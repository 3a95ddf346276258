// Any bytes as a stored issue record, as a relative target path and as a name: the issue reader
// returns an issue or nothing, and the name rules return names or a refusal, whatever the text.
// The same bytes after "CopyUnconfirmedError: " as a journal's recorded duplicate refusal.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "domain/fileops/destination.hpp"
#include "domain/tidying/duplicate_issues.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::destination;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    if (const auto issue = issue_from_json(parse_json(text))) {
      (void)to_json(*issue);
      (void)format_template(issue->text(), issue->values());
    }
  } catch (const Error&) {
  }
  for (const bool windows : {true, false}) {
    try {
      for (const std::string& name : split_relative(text, windows)) (void)units(name, windows);
    } catch (const TargetRefusedError& e) {
      (void)e.issue().text();
    }
    (void)name_issue(text, windows);
    (void)units(text, windows);
    const NameRules rules{.case_insensitive = true, .normalisation_insensitive = true, .measured = false, .windows = windows};
    (void)rules.key(text);
  }
  (void)duplicate_issues::recorded_issue(text);
  if (const auto issue = duplicate_issues::recorded_issue(std::string(duplicate_issues::RECORDED_PREFIX) + std::string(text))) {
    (void)issue->text();
  }
  (void)_short(text);
  (void)character_literal(text);
  (void)format_template(text, {{"name", "x"}, {"length", 3}});
  return 0;
}
