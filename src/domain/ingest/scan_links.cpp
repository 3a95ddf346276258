// Stand-in until the grouping of capture blocks is in the build; replaced by the call into
// that module when it lands.

#include "domain/ingest/scan_links.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "domain/reference/target_names.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::scan_links {

using target_names::is_target;
using target_names::normalise_target_name;

namespace {

std::string night_of(const fits_reader::FrameMetadata& m) {
  if (!m.captured_at) return {};
  const auto t = parse_iso(*m.captured_at);
  if (!t) return {};
  double shift_hours = -12.0;
  if (m.site_lon && std::isfinite(*m.site_lon)) shift_hours += *m.site_lon / 15.0;
  const int64_t us = t->epoch_us + static_cast<int64_t>(shift_hours * 3600e6);
  int64_t days = us / 86'400'000'000LL;
  if (us < 0 && us % 86'400'000'000LL != 0) --days;
  int y = 0;
  unsigned mo = 0, d = 0;
  civil_from_days(days, y, mo, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, mo, d);
  return text;
}

bool is_type(const std::optional<std::string>& type, std::initializer_list<const char*> types) {
  if (!type) return false;
  for (const char* t : types) {
    if (*type == t) return true;
  }
  return false;
}

std::optional<std::string> session_filter(const fits_reader::FrameMetadata& m) {
  if (!is_type(m.frame_type, {"flat", "light", "dark_flat"}) || !m.filter) return std::nullopt;
  std::string f = strip(*m.filter);
  if (f.empty()) return std::nullopt;
  return f;
}

db::Value opt(const std::optional<std::string>& v) { return db::to_value(v); }
db::Value opt(const std::optional<double>& v) { return db::to_value(v); }
db::Value opt(const std::optional<int64_t>& v) { return db::to_value(v); }

std::string null_safe_eq(const char* column) { return cat("((", column, " IS NULL AND ? IS NULL) OR ", column, " = ?)"); }

}  // namespace

int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records) {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  auto key_of = [](const fits_reader::FrameMetadata& m) {
    return Key{night_of(m), m.instrument.value_or(""), m.telescope.value_or(""),
               m.focal_length_mm ? float_text(*m.focal_length_mm) : std::string()};
  };
  auto exposure_key = [](const fits_reader::FrameMetadata& m) {
    return m.exposure_seconds ? format_fixed(*m.exposure_seconds, 4) : std::string();
  };
  std::map<Key, std::set<std::string>> flats, lights;
  for (const auto& m : records) {
    if (m.frame_type == "flat") flats[key_of(m)].insert(exposure_key(m));
    if (m.frame_type == "light") lights[key_of(m)].insert(exposure_key(m));
  }
  int64_t changed = 0;
  for (auto& m : records) {
    if (m.frame_type != "dark" || !m.exposure_seconds) continue;
    const Key k = key_of(m);
    const std::string e = exposure_key(m);
    if (flats[k].contains(e) && !lights[k].contains(e)) {
      m.frame_type = "dark_flat";
      ++changed;
    }
  }
  return changed;
}

AttachCounts attach(db::Session& session, std::span<const WrittenFrame> frames) {
  AttachCounts counts;
  struct Group {
    const fits_reader::FrameMetadata* first = nullptr;
    std::string night;
    std::optional<std::string> filter;
    std::vector<WrittenFrame> frames;
    std::optional<int64_t> project_id;
    int64_t session_id = 0;
  };
  using Key = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
  std::map<Key, size_t> index;
  std::vector<Group> groups;
  for (const WrittenFrame& f : frames) {
    const auto& m = *f.metadata;
    Key key{m.object.value_or(std::string("\x01")), night_of(m), m.instrument.value_or(""), m.telescope.value_or(""),
            m.focal_length_mm ? float_text(*m.focal_length_mm) : "", session_filter(m).value_or("")};
    auto [it, fresh] = index.try_emplace(key, groups.size());
    if (fresh) groups.push_back(Group{&m, night_of(m), session_filter(m), {}, std::nullopt, 0});
    groups[it->second].frames.push_back(f);
  }
  for (Group& g : groups) {
    const auto& m = *g.first;
    bool names_project = false;
    for (const auto& f : g.frames) {
      if (!is_type(f.metadata->frame_type, {"flat", "dark_flat"})) names_project = true;
    }
    if (is_target(m.object) && names_project) {
      if (auto row = session.query_one("SELECT project_id FROM object_alias WHERE raw_object = ?", {*m.object})) {
        g.project_id = row->integer(0);
      } else {
        const std::string name = normalise_target_name(*m.object);
        if (auto p = session.query_one("SELECT id FROM project WHERE name = ? ORDER BY id LIMIT 1", {name})) {
          g.project_id = p->integer(0);
        } else {
          session.exec("INSERT INTO project (name, status, hidden, in_statistics, created_at) VALUES (?, 'active', 0, 1, ?)",
                       {name, now_text()});
          g.project_id = session.last_insert_id();
          ++counts.projects_created;
        }
        session.exec("INSERT INTO object_alias (raw_object, project_id) VALUES (?, ?)", {*m.object, *g.project_id});
      }
    }
    const std::optional<std::string> night = g.night.empty() ? std::nullopt : std::optional<std::string>(g.night);
    const std::string sql = "SELECT id FROM session WHERE " + null_safe_eq("session_date") + " AND " +
                            null_safe_eq("instrument") + " AND " + null_safe_eq("telescope") + " AND " +
                            null_safe_eq("filter_name") + " AND " + null_safe_eq("project_id") + " AND " +
                            null_safe_eq("focal_length_mm") + " ORDER BY id LIMIT 1";
    const db::Params params{opt(night),        opt(night),        opt(m.instrument),      opt(m.instrument),
                            opt(m.telescope),  opt(m.telescope),  opt(g.filter),          opt(g.filter),
                            opt(g.project_id), opt(g.project_id), opt(m.focal_length_mm), opt(m.focal_length_mm)};
    if (auto s = session.query_one(sql, params)) {
      g.session_id = s->integer(0);
    } else {
      session.exec(
          "INSERT INTO session (project_id, session_date, instrument, telescope, focal_length_mm, filter_name, site_lat, "
          "site_lon, site_elev_m) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {opt(g.project_id), opt(night), opt(m.instrument), opt(m.telescope), opt(m.focal_length_mm), opt(g.filter),
           opt(m.site_lat), opt(m.site_lon), opt(m.site_elev_m)});
      g.session_id = session.last_insert_id();
      ++counts.sessions_created;
    }
  }
  for (const Group& g : groups) {
    for (const WrittenFrame& f : g.frames) {
      std::optional<int64_t> project = g.project_id;
      if (is_type(f.metadata->frame_type, {"dark", "bias"})) project.reset();
      session.exec("UPDATE frame SET session_id = ?, project_id = ? WHERE id = ?",
                   {g.session_id, opt(project), f.frame_id});
    }
  }
  return counts;
}

}  // namespace corvane::scan_links
