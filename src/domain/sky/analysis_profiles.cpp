/*
 * Keeps named analysis configurations as database rows and hands them out as detached copies. A
 * write first settles the display name and its normalised form, then merges options into the
 * stored JSON record through `record_for`, and then inserts or updates the row. Name uniqueness is
 * guarded twice, by a query before the write and by the database constraint during it. Reading
 * goes the other way: the raw record stays in the profile until `options` interprets it for a
 * given set of lines. `signature` works without the database and reduces options to a comparable
 * value.
 */
#include "domain/sky/analysis_profiles.hpp"

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::analysis_profiles {

namespace ao = analysis_options;

namespace {

// A config that is null or not a JSON object becomes an empty object, so callers can rely on an
// object here.
AnalysisProfile detached(const db::AnalysisProfile& row) {
  return {row.id, row.name, row.config && row.config->is_object() ? *row.config : Json::object(), row.created_at,
          row.updated_at};
}

// Shared by the operations that need an existing row; `get` and `delete_profile` look the row up
// themselves because absence is no error there.
db::AnalysisProfile row_of(db::Session& session, int64_t id) {
  auto row = db::get<db::AnalysisProfile>(session, id);
  if (!row) throw UnknownProfile(cat("unknown analysis profile ", id));
  return std::move(*row);
}

// Another row than `except` with this normalised name.
bool name_taken(db::Session& session, const std::string& normalized, int64_t except) {
  return session.scalar("SELECT id FROM analysis_profile WHERE normalized_name = ? AND id != ?", {normalized, except})
      .has_value();
}

// A writer in another session may take the name between the check and the write; the
// constraint then speaks, and it is the same refusal.
template <class Write>
void write_unique(const std::string& normalized, Write&& write) {
  try {
    write();
  } catch (const db::IntegrityError& e) {
    // Only a violation whose message names the normalized_name column becomes a duplicate; other
    // integrity errors pass through unchanged.
    if (e.message().find("normalized_name") != std::string::npos) throw DuplicateProfileName(normalized);
    throw;
  }
}

}  // namespace

ao::NightAnalysisOptions AnalysisProfile::options(const std::set<std::string>& line_keys,
                                                  std::string_view default_aggregate, double default_coverage) const {
  return ao::from_record(config, line_keys, default_aggregate, default_coverage);
}

std::string normalize(std::string_view name) { return casefold(join(split(name), " ")); }

std::string clean_name(std::string_view name) {
  std::string cleaned = join(split(name), " ");
  if (cleaned.empty()) throw ValueError("a profile needs a name");
  return cleaned;
}

std::vector<AnalysisProfile> profiles(db::Session& session) {
  std::vector<AnalysisProfile> out;
  for (const auto& row : db::select<db::AnalysisProfile>(session, "ORDER BY normalized_name"))
    out.push_back(detached(row));
  return out;
}

std::optional<AnalysisProfile> get(db::Session& session, int64_t id) {
  const auto row = db::get<db::AnalysisProfile>(session, id);
  if (!row) return std::nullopt;
  return detached(*row);
}

AnalysisProfile create(db::Session& session, std::string_view name, const ao::NightAnalysisOptions& options) {
  const std::string stored = clean_name(name);
  const std::string normalized = normalize(stored);
  // SQLite assigns row ids from 1, so 0 excludes no existing row from the check.
  if (name_taken(session, normalized, 0)) throw DuplicateProfileName(normalized);
  const std::string now = now_text();
  db::AnalysisProfile row{.name = stored,
                          .normalized_name = normalized,
                          .config = record_for(std::nullopt, options, stored),
                          .created_at = now,
                          .updated_at = now};
  write_unique(normalized, [&] { db::insert(session, row); });
  return detached(row);
}

AnalysisProfile update(db::Session& session, int64_t id, const ao::NightAnalysisOptions& options) {
  db::AnalysisProfile row = row_of(session, id);
  row.config = record_for(row.config, options, row.name);
  row.updated_at = now_text();
  db::update(session, row);
  return detached(row);
}

AnalysisProfile rename(db::Session& session, int64_t id, std::string_view name) {
  const std::string stored = clean_name(name);
  const std::string normalized = normalize(stored);
  db::AnalysisProfile row = row_of(session, id);
  // Passing the profile's own id lets "night a" become "Night A", although both normalise to the
  // same text.
  if (name_taken(session, normalized, id)) throw DuplicateProfileName(normalized);
  row.name = stored;
  row.normalized_name = normalized;
  // Without options the candidate is empty, so the settings stay and only the name inside the
  // record follows the column.
  row.config = record_for(row.config, std::nullopt, stored);
  row.updated_at = now_text();
  write_unique(normalized, [&] { db::update(session, row); });
  return detached(row);
}

void delete_profile(db::Session& session, int64_t id) {
  if (const auto row = db::get<db::AnalysisProfile>(session, id)) db::remove(session, *row);
}

Json record_for(const std::optional<Json>& previous, const std::optional<ao::NightAnalysisOptions>& options,
                std::string_view name) {
  const Json candidate = options ? options->as_record() : Json::object();
  Json out = previous && previous->is_object() ? *previous : Json::object();

  // Lines are merged apart from the other keys, entry by entry: stored Ha and OIII with a
  // candidate Ha give the new Ha and the old OIII. A candidate entry replaces the stored one
  // whole.
  Json lines = Json::object();
  if (const auto it = out.find("lines"); it != out.end() && it->is_object())
    for (const auto& [key, entry] : it->items())
      if (entry.is_object()) lines[key] = entry;
  if (const auto it = candidate.find("lines"); it != candidate.end())
    for (const auto& [key, entry] : it->items()) lines[key] = entry;

  // This loop also copies the candidate's own "lines" and "name", so the merged lines and the
  // given name must be assigned after it.
  for (const auto& [key, value] : candidate.items()) out[key] = value;
  out["version"] = 1;
  out["name"] = std::string(name);
  out["lines"] = std::move(lines);
  return out;
}

Signature signature(const ao::NightAnalysisOptions& options, const std::set<std::string>& line_keys) {
  // Rounding makes coverages such as 0.8 and 0.8000001 compare equal.
  Signature out{options.aggregate(), round_half_even(options.min_coverage(), 6), {}};
  for (const std::string& key : line_keys) {
    // A key without a stored option yields the default one, so leaving a line out equals spelling
    // out its defaults.
    const ao::LineOption line = options.line(key);
    out.lines.push_back({key, line.enabled(), line.window_mode(),
                         line.window_mode() == ao::WINDOW_MODEL ? std::vector<ao::ClockPair>{} : line.intervals()});
  }
  return out;
}

}  // namespace corvane::analysis_profiles
