/*
 * Reads and rewrites one project's list inside a single JSON setting that all projects share.
 * Saving loads the whole value, lets `with_hidden` replace the one member and writes the whole
 * value back, so the lists of other projects are carried along. `hidden_in` and `with_hidden` work
 * on the value alone; the other two functions add the catalogue access.
 */
#include "domain/planning/field_preferences.hpp"

#include <optional>

#include "db/crud.hpp"
#include "db/records.hpp"

namespace corvane::field_preferences {
namespace {

std::string member_name(int64_t project_id) { return std::to_string(project_id); }

std::optional<db::AppSetting> stored_row(db::Session& session) {
  return db::get<db::AppSetting>(session, db::Params{std::string(SETTINGS_KEY)});
}

}  // namespace

std::set<std::string> hidden_in(const Json& value, int64_t project_id) {
  std::set<std::string> names;
  for (const std::string& name : record_json::text_list(record_json::member(value, member_name(project_id))))
    if (!name.empty()) names.insert(name);
  return names;
}

Json with_hidden(const Json& value, int64_t project_id, const std::set<std::string>& names) {
  Json out = value.is_object() ? value : Json::object();
  Json list = Json::array();
  // A std::set of UTF-8 texts is already in code-point order.
  for (const std::string& name : names)
    if (!name.empty()) list.push_back(name);
  if (list.empty()) {
    // Removing the member instead of storing an empty array lets `save_hidden_objects` tell from
    // an empty object that no project has a list left.
    out.erase(member_name(project_id));
  } else {
    out[member_name(project_id)] = std::move(list);
  }
  return out;
}

std::set<std::string> hidden_objects(db::Session& session, int64_t project_id) {
  const auto row = stored_row(session);
  if (!row || !row->value) return {};
  return hidden_in(*row->value, project_id);
}

std::set<std::string> save_hidden_objects(db::Session& session, int64_t project_id, const std::set<std::string>& names) {
  std::set<std::string> kept = names;
  kept.erase(std::string());
  const auto row = stored_row(session);
  // No row and a row without a value both start from null, which `with_hidden` turns into an empty
  // object.
  const Json value = with_hidden(row && row->value ? *row->value : Json(), project_id, kept);
  db::AppSetting setting{std::string(SETTINGS_KEY), value};
  if (!row) {
    if (!value.empty()) db::insert(session, setting);
  } else if (value.empty()) {
    db::remove(session, setting);
  } else {
    db::update(session, setting);
  }
  return kept;
}

}  // namespace corvane::field_preferences
