#pragma once
// The duplicate cleanup's refusal of a surplus copy, and reading it back from a run's journal.
//
// A refused surplus copy is recorded by the durable run as "CopyUnconfirmedError: " and a JSON
// object naming the issue's code, path and English text; `recorded_issue` rebuilds the issue from
// its code and path (the text comes from the table again, never from the stored message), so a
// journal edited by hand can at worst name a wrong path in a known sentence.

#include <optional>
#include <string>
#include <string_view>

#include "domain/fileops/destination.hpp"
#include "util/error.hpp"

namespace corvane::duplicate_issues {

inline constexpr std::string_view RECORDED_PREFIX = "CopyUnconfirmedError: ";

// The issue of one of the seven duplicate codes for `path`; ValueError for another code.
destination::Issue issue(std::string_view code, std::string_view path);

// A surplus copy that cannot be confirmed as a duplicate: nothing was moved. Its message is the
// JSON object {"code", "path", "message"} with every character outside ASCII escaped.
class CopyUnconfirmedError : public OSError, public destination::CarriesIssue {
 public:
  explicit CopyUnconfirmedError(destination::Issue issue);
  std::string kind() const override { return "CopyUnconfirmedError"; }
  const destination::Issue& issue() const override { return issue_; }

 private:
  destination::Issue issue_;
};

// The issue a recorded failure text carries, or nothing for any other text (never raises).
std::optional<destination::Issue> recorded_issue(std::string_view text);

}  // namespace corvane::duplicate_issues
