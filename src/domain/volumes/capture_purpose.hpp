#pragma once
// Capture purpose: whether a raw light is a science exposure or an auxiliary one (snapshot,
// focus check, framing test) that stays catalogued but counts for no project. Purpose comes from
// a person's setting per capture block ("manual", which nothing automatic overrides), from a rule
// on a subtree of a volume ("path_rule"), or from a snapshot folder name ("snapshot_path").
// Rules follow the ignore rules' shape: a rule covers its subtree, and no rule lies below another
// of the same volume. Writes flush into the caller's transaction; the caller commits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::capture_purpose {

using platform::System;

inline constexpr const char* AUXILIARY = "auxiliary";
inline constexpr const char* SCIENCE = "science";
inline constexpr const char* MANUAL = "manual";
inline constexpr const char* SNAPSHOT_PATH = "snapshot_path";
inline constexpr const char* PATH_RULE = "path_rule";
inline constexpr std::string_view SNAPSHOT_FOLDER_NAMES[] = {"snapshot", "snapshots"};

// A purpose and where it came from.
using Classification = std::pair<std::string, std::string>;

// The location's rules ordered by relative path.
std::vector<db::CapturePurposeRule> rules_for_location(db::Session& session, int64_t location_id);
// Every rule, ordered by location, then relative path.
std::vector<db::CapturePurposeRule> all_rules(db::Session& session);
// The closest rule covering the path (the longest covering rule path), or absent.
std::optional<db::CapturePurposeRule> effective_rule(db::Session& session, int64_t location_id,
                                                     const std::string& relative_path,
                                                     System system = platform::current_system());
// Declares the subtree auxiliary and returns the rule in force (a covering rule is returned
// unchanged). A new rule replaces the rules below it and marks the location's raw lights in the
// subtree "auxiliary" by "path_rule", except those a person set by hand.
db::CapturePurposeRule add_auxiliary_rule(db::Session& session, int64_t location_id, const std::string& relative_path,
                                          System system = platform::current_system());
// Removes the closest covering rule and returns it; frames keep the purpose they have.
std::optional<db::CapturePurposeRule> remove_rule(db::Session& session, int64_t location_id,
                                                  const std::string& relative_path,
                                                  System system = platform::current_system());

// What a scan decides for a frame without a purpose source: lights under a rule path are
// ("auxiliary", "path_rule"), else lights in a snapshot folder ("auxiliary", "snapshot_path");
// other frame types and other lights get nothing.
std::optional<Classification> automatic_classification(std::string_view relative_path,
                                                       const std::optional<std::string>& frame_type,
                                                       const std::vector<std::string>& rule_paths,
                                                       System system = platform::current_system());
// Whether a segment of the path is "snapshot" or "snapshots" in any letter case.
bool is_snapshot_path(std::string_view relative_path, System system = platform::current_system());

// Sets the purpose of a capture block's raw lights by hand ("auxiliary" or "science", anything
// else raises ValueError); returns the number of frames changed.
int64_t set_session_purpose(db::Session& session, int64_t session_id, const std::string& purpose);

bool is_auxiliary(const db::Frame& frame);

}  // namespace corvane::capture_purpose
