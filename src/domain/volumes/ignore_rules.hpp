#pragma once
// Ignore rules: subtrees of one volume that scans leave alone (not walked; files below are
// neither read nor marked missing). A rule covers its own path and everything below it; within
// one volume no rule lies below another, because adding a rule removes those it makes redundant.
// Paths are compared without letter case on Windows and exactly elsewhere. Writes flush into the
// caller's transaction; the caller commits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "platform/volume_facts.hpp"
#include "util/error.hpp"

namespace corvane::ignore_rules {

using platform::System;

// Raised when a rule already covers the path; carries that rule, and its text is its path.
class AlreadyIgnoredError : public ValueError {
 public:
  explicit AlreadyIgnoredError(db::IgnoredPath rule);
  std::string kind() const override { return "AlreadyIgnoredError"; }
  const db::IgnoredPath& rule() const { return rule_; }

 private:
  db::IgnoredPath rule_;
};

// The location's rules ordered by relative path.
std::vector<db::IgnoredPath> rules_for_location(db::Session& session, int64_t location_id);
// Every rule, ordered by location, then relative path.
std::vector<db::IgnoredPath> all_rules(db::Session& session);
// The closest rule covering the path (the longest covering rule path), or absent.
std::optional<db::IgnoredPath> effective_rule(db::Session& session, int64_t location_id, const std::string& relative_path,
                                              System system = platform::current_system());
// Adds a rule for the path and removes the rules below it; AlreadyIgnoredError when a rule
// covers the path already.
db::IgnoredPath ignore(db::Session& session, int64_t location_id, const std::string& relative_path,
                       System system = platform::current_system());
// Removes the closest covering rule (possibly an ancestor's) and returns it; catalogued frames
// stay as they are.
std::optional<db::IgnoredPath> stop_ignoring(db::Session& session, int64_t location_id, const std::string& relative_path,
                                             System system = platform::current_system());

}  // namespace corvane::ignore_rules
