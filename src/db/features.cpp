/*
 * Stores the feature switches as one JSON setting row and reads them back, falling back to the
 * defaults.
 */
#include "db/features.hpp"

#include "db/records.hpp"

namespace corvane::db::features {

Features load(Session& session) {
  const auto row = get<AppSetting>(session, Params{std::string(SETTINGS_KEY)});
  if (!row || !row->value || !row->value->is_object()) return DEFAULTS;
  Features out = DEFAULTS;
  if (row->value->contains("talix")) out.talix = truthy((*row->value)["talix"]);
  return out;
}

Features save(Session& session, const Features& features) {
  AppSetting setting{SETTINGS_KEY, Json{{"talix", features.talix}}};
  // Tries the update first and inserts when it touched no row, so the first save creates the row.
  if (update(session, setting) == 0) insert(session, setting);
  return features;
}

bool talix_enabled(Session& session) { return load(session).talix; }

}  // namespace corvane::db::features
