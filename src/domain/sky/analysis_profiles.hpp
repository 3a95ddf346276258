#pragma once
// The analysis profile library: night analysis configurations stored under a name in the table
// analysis_profile, so a decision made for one night can be reused for others. A profile is a
// copy, never a link: nothing records which profile a night came from. Names are unique after
// normalisation (case and stray spacing make no difference). Operations run inside the caller's
// unit of work and never commit.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/sky/analysis_options.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::analysis_profiles {

// Another profile has the same normalised name; the message is that normalised name.
CORVANE_ERROR_KIND(DuplicateProfileName, ValueError);
// "unknown analysis profile <id>": the row is gone (typically deleted in another window).
CORVANE_ERROR_KIND(UnknownProfile, ValueError);

// A profile detached from the catalogue, safe to hold while no session is open.
struct AnalysisProfile {
  int64_t id = 0;
  std::string name;
  Json config = Json::object();  // the stored record; empty when the column holds no object
  std::string created_at;
  std::string updated_at;

  // The stored record read for exactly these lines (lines it lacks take the defaults).
  analysis_options::NightAnalysisOptions options(const std::set<std::string>& line_keys,
                                                 std::string_view default_aggregate, double default_coverage) const;
  bool operator==(const AnalysisProfile&) const = default;
};

// Comparison form: whitespace runs collapsed, ends trimmed, full case folding ("Straße" and
// "STRASSE" compare equal).
std::string normalize(std::string_view name);
// Stored form: whitespace runs collapsed, ends trimmed, case kept. ValueError "a profile needs
// a name" when nothing is left.
std::string clean_name(std::string_view name);

// Every profile, ordered by normalised name.
std::vector<AnalysisProfile> profiles(db::Session& session);
std::optional<AnalysisProfile> get(db::Session& session, int64_t id);
// DuplicateProfileName when the normalised name is taken (also when a concurrent writer takes it).
AnalysisProfile create(db::Session& session, std::string_view name, const analysis_options::NightAnalysisOptions& options);
// Merges the options into the profile (`record_for`), keeping its name. UnknownProfile.
AnalysisProfile update(db::Session& session, int64_t id, const analysis_options::NightAnalysisOptions& options);
// Renames the profile; its own name in another case or spacing is allowed. UnknownProfile,
// DuplicateProfileName.
AnalysisProfile rename(db::Session& session, int64_t id, std::string_view name);
// Removes the profile; an id that matches nothing is no error. No night is touched.
void delete_profile(db::Session& session, int64_t id);

// The record to store: the previous record's keys and object-valued line entries, overwritten
// by the candidate's top-level keys and line entries, with version 1 and the given name. Lines
// the candidate does not describe, and keys it does not know, survive.
Json record_for(const std::optional<Json>& previous,
                const std::optional<analysis_options::NightAnalysisOptions>& options, std::string_view name);

struct LineSignature {
  std::string key;
  bool enabled = true;
  std::string window_mode;
  std::vector<analysis_options::ClockPair> intervals;  // empty in "model" mode: they decide nothing
  bool operator==(const LineSignature&) const = default;
};
struct Signature {
  std::string aggregate;
  double min_coverage = 0.0;  // rounded to 6 decimals
  std::vector<LineSignature> lines;  // one per line key of the night, ascending
  bool operator==(const Signature&) const = default;
};
// Equal for two configurations exactly when they decide frames alike on these lines; the name
// does not count, nor do lines outside the set.
Signature signature(const analysis_options::NightAnalysisOptions& options, const std::set<std::string>& line_keys);

}  // namespace corvane::analysis_profiles
