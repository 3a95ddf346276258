#pragma once
// The refusal of one surplus copy by the duplicate clean-up, as an error the durable run records
// per file, and its reading back from a run's journal.
//
// The recorded failure text is the error's kind, ": " and its message, a JSON object with
// "code", "path" and "message" (ASCII only), so a page can word the refusal again by its code.

#include <optional>
#include <string_view>

#include "domain/fileops/destination.hpp"
#include "util/error.hpp"

namespace corvane::duplicate_issues {

inline constexpr std::string_view PREFIX = "CopyUnconfirmedError: ";

// One of the seven duplicate codes with the path it names (an unknown code is a caller's fault:
// ValueError).
destination::Issue issue(std::string_view code, std::string_view path);

// A surplus copy refused before its intent was written; only that file fails.
class CopyUnconfirmedError : public OSError, public destination::CarriesIssue {
 public:
  explicit CopyUnconfirmedError(destination::Issue issue);
  std::string kind() const override { return "CopyUnconfirmedError"; }
  const destination::Issue& issue() const override { return issue_; }

 private:
  destination::Issue issue_;
};

// The refusal a failure text records, rebuilt from its code and path (the English text comes
// from the code, never from the stored message); nothing for any other or unreadable text.
std::optional<destination::Issue> recorded_issue(std::string_view failure_text);

}  // namespace corvane::duplicate_issues
