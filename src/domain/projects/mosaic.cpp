/*
 * Groups projects into mosaics, takes them apart again and works out the figures a mosaic shows
 * over its panels. Membership lives in `project.mosaic_id`, so a project counts as a mosaic
 * exactly while some row points at it. Changes go in two steps: a plan function reads the
 * catalogue and collects blockers and notes, then `group`, `dissolve` or `detach` computes that
 * plan again inside a savepoint, throws if it is blocked and otherwise writes it. The figure
 * methods only fold over panels already loaded by `summary` or sorted into listings by `fold`, and
 * they rely on no database access.
 */
#include "domain/projects/mosaic.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/reference/target_identification.hpp"
#include "util/text.hpp"

namespace corvane::mosaic {

namespace {

// Several projects can run into the same obstacle, so a key is kept once, at the place where it
// was first added.
void add_key(std::vector<std::string>& keys, std::string_view key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

std::string refusal_text(const std::vector<std::string>& blockers) {
  return blockers.empty() ? std::string("refused") : join(blockers, ", ");
}

// Compares the nights as text, which is chronological for dates written year first at fixed width:
// "2024-01-10" beats "2024-01-09". Missing and empty nights are skipped, and with none left the
// result is absent. The pointers refer to the caller's panels and are used only during the call.
std::optional<std::string> latest(const std::vector<const std::optional<std::string>*>& nights) {
  std::optional<std::string> out;
  for (const auto* night : nights)
    if (*night && !(*night)->empty() && (!out || **night > *out)) out = **night;
  return out;
}

// Only ASCII digits count, and an empty word is refused explicitly because `all_of` is true for an
// empty range.
bool all_digits(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool name_in_use(db::Session& db, const std::string& name) {
  return db.query_one("SELECT 1 FROM project WHERE name = ? LIMIT 1", {name}).has_value();
}

// The name itself when no project carries it, else the first free "{name} (N)" from 2 on.
std::string free_name(db::Session& db, const std::string& name) {
  // With "M31" and "M31 (2)" both in use, the loop tries 2, finds it taken and returns "M31 (3)".
  // It has no upper bound and ends because the table holds a finite number of names.
  if (!name_in_use(db, name)) return name;
  for (int n = 2;; ++n) {
    std::string candidate = cat(name, " (", n, ")");
    if (!name_in_use(db, candidate)) return candidate;
  }
}

bool holds_panels(db::Session& db, int64_t project_id) { return is_mosaic(db, project_id); }

bool has_blocks(db::Session& db, int64_t project_id) {
  return db.query_one("SELECT 1 FROM session WHERE project_id = ? LIMIT 1", {project_id}).has_value();
}

// A later scan can file material under a mosaic row like under any project, and that must
// never be deleted with the row.
bool owns_material(db::Session& db, int64_t project_id) {
  // `?1` binds the one id to all six subqueries. A SELECT of EXISTS terms yields one row even when
  // nothing matches, so the result can be dereferenced without a check.
  return db
      .query_one(
          "SELECT EXISTS (SELECT 1 FROM frame WHERE project_id = ?1)"
          " OR EXISTS (SELECT 1 FROM session WHERE project_id = ?1)"
          " OR EXISTS (SELECT 1 FROM pipeline_artifact WHERE project_id = ?1)"
          " OR EXISTS (SELECT 1 FROM object_alias WHERE project_id = ?1)"
          " OR EXISTS (SELECT 1 FROM stacking_plan WHERE project_id = ?1)"
          " OR EXISTS (SELECT 1 FROM capture_goal WHERE project_id = ?1)",
          {project_id})
      ->integer(0) != 0;
}

// Compares every pair, because two projects can each lie near a third and still be too far from
// each other. Projects without a full centre are left out, and fewer than two pointings give
// false, since there is nothing to compare.
bool same_field(db::Session& db, const std::vector<int64_t>& ids) {
  std::vector<std::pair<double, double>> pointings;
  for (int64_t id : ids) {
    const auto centre = target_identification::project_centre(db, id);
    if (centre.ra_deg && centre.dec_deg) pointings.emplace_back(*centre.ra_deg, *centre.dec_deg);
  }
  if (pointings.size() < 2) return false;
  for (size_t i = 0; i < pointings.size(); ++i)
    for (size_t j = i + 1; j < pointings.size(); ++j) {
      const auto [east, north] = sky_offsets::tangent_offsets(pointings[j].first, pointings[j].second,
                                                              pointings[i].first, pointings[i].second);
      // The offsets are taken as degrees and scaled to arcminutes: 0.6 east and 0.8 north make 1.0
      // degree, or 60 arcminutes, which is above 30 and ends the test. A separation of exactly the
      // limit still counts as one field.
      if (std::hypot(east, north) * 60.0 > SAME_FIELD_ARCMIN) return false;
    }
  return true;
}

// Projects without a known focal length are ignored, and at least two known ones are needed for a
// difference.
bool optics_differ(db::Session& db, const std::vector<int64_t>& ids) {
  std::vector<double> focal_lengths;
  for (int64_t id : ids) {
    const auto framing = field_of_view::framing(db, id);
    if (framing && framing->focal_length.value) focal_lengths.push_back(*framing->focal_length.value);
  }
  if (focal_lengths.size() < 2) return false;
  const auto [low, high] = std::minmax_element(focal_lengths.begin(), focal_lengths.end());
  // Comparing the extremes covers every pair. For 400 and 500 the gap of 100 is held against the
  // tolerance times 500, the longer one.
  return *high - *low > OPTICS_TOLERANCE * *high;
}

// Points the given projects at a mosaic, or writes NULL to free them when `mosaic_id` is absent.
// The caller provides the savepoint that keeps the chunks together.
void set_mosaic(db::Session& db, const std::vector<int64_t>& ids, std::optional<int64_t> mosaic_id) {
  const db::Value value = mosaic_id ? db::Value(*mosaic_id) : db::null_value();
  for (const query::Sql& in : query::in_chunks("project", "id", ids)) {
    // The new value goes first because its placeholder stands in the SET clause, ahead of those in
    // the WHERE clause.
    db::Params params{value};
    params.insert(params.end(), in.params.begin(), in.params.end());
    db.exec("UPDATE project SET mosaic_id = ? WHERE " + in.text, params);
  }
}

// The plan of freeing `freed` (ids of panels of the mosaic) from the mosaic.
UngroupPlan ungroup_plan(db::Session& db, int64_t mosaic_id, const std::vector<int64_t>& freed) {
  UngroupPlan plan{.mosaic_id = mosaic_id};
  const auto mosaic = db::get<db::Project>(db, mosaic_id);
  if (!mosaic) {
    plan.blockers.emplace_back(BLOCK_UNKNOWN_PROJECT);
    return plan;
  }
  plan.mosaic_name = mosaic->name;
  // Sorting name and id as pairs orders the panels by name and settles equal names by id, and
  // keeps the two output lists parallel.
  std::vector<std::pair<std::string, int64_t>> named;
  for (int64_t id : freed)
    if (const auto panel = db::get<db::Project>(db, id)) named.emplace_back(panel->name, id);
  std::sort(named.begin(), named.end());
  for (auto& [name, id] : named) {
    plan.panel_ids.push_back(id);
    plan.panel_names.push_back(name);
  }
  const std::set<int64_t> leaving(freed.begin(), freed.end());
  // Counts the panels the catalogue holds now, minus those leaving. Detaching one of three leaves
  // 2 and the mosaic stays; detaching the last leaves 0, and the row then goes unless it owns
  // material.
  for (int64_t id : panel_ids(db, mosaic_id))
    if (!leaving.contains(id)) ++plan.remaining_panels;
  plan.mosaic_removed = plan.remaining_panels == 0 && !owns_material(db, mosaic_id);
  plan.notes.emplace_back(plan.mosaic_removed ? NOTE_MOSAIC_REMOVED : NOTE_MOSAIC_KEPT);
  return plan;
}

// Must run inside a savepoint, as `dissolve` and `detach` do. The blockers are checked before the
// first write, and the panels are freed before the holder is deleted, so that no panel is left
// naming a row that is gone.
UngroupPlan carry_out(db::Session& db, const UngroupPlan& plan) {
  if (!plan.possible()) throw UngroupRefused(plan.blockers);
  set_mosaic(db, plan.panel_ids, std::nullopt);
  if (plan.mosaic_removed)
    if (const auto mosaic = db::get<db::Project>(db, plan.mosaic_id)) db::remove(db, *mosaic);
  return plan;
}

}  // namespace

// The base class is initialised before `blockers_`, so the message is built from the list before
// it is moved away. `UngroupRefused` depends on the same order.
GroupRefused::GroupRefused(std::vector<std::string> blockers)
    : ValueError(refusal_text(blockers)), blockers_(std::move(blockers)) {}
UngroupRefused::UngroupRefused(std::vector<std::string> blockers)
    : ValueError(refusal_text(blockers)), blockers_(std::move(blockers)) {}

// ---- Figures --------------------------------------------------------------------------------

double carried(const std::vector<double>& seconds) {
  // `min_element` returns the end iterator for an empty range, which must not be dereferenced.
  if (seconds.empty()) return 0.0;
  return *std::min_element(seconds.begin(), seconds.end());
}

// A panel with no integration gives 0 instead of a division by zero; 3600 usable of 7200 seconds
// gives 0.5.
double PanelStanding::usable_fraction() const {
  return integration_seconds() > 0.0 ? usable_seconds() / integration_seconds() : 0.0;
}

bool PanelStanding::goals_met() const {
  // Without the emptiness check `all_of` would report a panel without goals as finished.
  return !goals.empty() && std::all_of(goals.begin(), goals.end(), [](const auto& g) { return g.complete(); });
}

// The fraction of the goal that is furthest behind, absent when there are no goals. The minimum
// starts from 1.0, so a goal shot beyond its target reads as 1.0 and not more.
std::optional<double> PanelStanding::goal_fraction() const {
  std::optional<double> out;
  for (const auto& g : goals) out = std::min(out.value_or(1.0), g.progress_fraction());
  return out;
}

// Takes the largest gap and not the sum: goals lacking 1800 and 5400 seconds give 5400.
// `next_panel` ranks panels by this figure.
double PanelStanding::shortfall_seconds() const {
  double out = 0.0;
  for (const auto& g : goals) out = std::max(out, g.remaining_seconds());
  return out;
}

// Panels of 3600, 5400 and 7200 seconds give 3600 here, 7200 from `deepest_seconds` and 16200 from
// `integration_total`.
double MosaicSummary::integration_seconds() const {
  std::vector<double> seconds;
  for (const auto& p : panels) seconds.push_back(p.integration_seconds());
  return carried(seconds);
}

double MosaicSummary::deepest_seconds() const {
  double out = 0.0;
  for (const auto& p : panels) out = std::max(out, p.integration_seconds());
  return out;
}

double MosaicSummary::integration_total() const {
  double out = 0.0;
  for (const auto& p : panels) out += p.integration_seconds();
  return out;
}

// The minimum is taken on usable time by itself, so it may come from a different panel than the
// one that sets `integration_seconds`.
double MosaicSummary::usable_seconds() const {
  std::vector<double> seconds;
  for (const auto& p : panels) seconds.push_back(p.usable_seconds());
  return carried(seconds);
}

// The lowest fraction of any single panel, not the quotient of the two mosaic figures. With 90 of
// 100 seconds usable in one panel and 80 of 200 in another, those figures are 80 and 100, yet the
// result is 0.4.
double MosaicSummary::usable_fraction() const {
  if (panels.empty()) return 0.0;
  double out = panels.front().usable_fraction();
  for (const auto& p : panels) out = std::min(out, p.usable_fraction());
  return out;
}

bool MosaicSummary::goals_met() const {
  return !panels.empty() && std::all_of(panels.begin(), panels.end(), [](const auto& p) { return p.goals_met(); });
}

// Panels without goals are skipped here, while in `goals_met` a single one of them makes the
// answer false. A fraction of 1.0 therefore doesn't imply that the goals are met.
std::optional<double> MosaicSummary::goal_fraction() const {
  std::optional<double> out;
  for (const auto& p : panels)
    if (const auto f = p.goal_fraction()) out = std::min(out.value_or(*f), *f);
  return out;
}

int64_t MosaicSummary::lights() const {
  int64_t out = 0;
  for (const auto& p : panels) out += p.summary.lights;
  return out;
}

int64_t MosaicSummary::total_bytes() const {
  int64_t out = 0;
  for (const auto& p : panels) out += p.summary.total_bytes;
  return out;
}

// Collects addresses of the panels' own fields, which stay valid because `panels` isn't changed
// before `latest` returns.
std::optional<std::string> MosaicSummary::last_night() const {
  std::vector<const std::optional<std::string>*> nights;
  for (const auto& p : panels) nights.push_back(&p.summary.last_night);
  return latest(nights);
}

// The same minimum rule as in `MosaicSummary`, applied to plain list rows, so both views agree on
// what a mosaic carries.
double MosaicListing::integration_seconds() const {
  std::vector<double> seconds;
  for (const auto& p : panels) seconds.push_back(p.integration_seconds);
  return carried(seconds);
}

double MosaicListing::integration_total() const {
  double out = 0.0;
  for (const auto& p : panels) out += p.integration_seconds;
  return out;
}

std::optional<std::string> MosaicListing::last_night() const {
  std::vector<const std::optional<std::string>*> nights;
  for (const auto& p : panels) nights.push_back(&p.last_night);
  return latest(nights);
}

// ---- Reads ----------------------------------------------------------------------------------

bool is_mosaic(db::Session& db, int64_t project_id) {
  return db.query_one("SELECT 1 FROM project WHERE mosaic_id = ? LIMIT 1", {project_id}).has_value();
}

std::vector<int64_t> panel_ids(db::Session& db, int64_t mosaic_id) {
  std::vector<int64_t> ids;
  db.each("SELECT id FROM project WHERE mosaic_id = ? ORDER BY name, id", {mosaic_id},
          [&](const db::Row& r) { ids.push_back(r.integer(0)); });
  return ids;
}

// A project that exists but holds no panels gives a summary with an empty panel list, not an
// absent one; only a missing row does that.
std::optional<MosaicSummary> summary(db::Session& db, int64_t mosaic_id) {
  const auto project = db::get<db::Project>(db, mosaic_id);
  if (!project) return std::nullopt;
  MosaicSummary out{.project_id = project->id, .name = project->name};
  for (auto& row : project_summaries::project_summaries(db, mosaic_id, true)) {
    // The goals are read before the row is moved into the panel, because the lookup needs its
    // project id.
    auto goals = project_detail::goal_progress(db, row.project_id);
    out.panels.push_back({.summary = std::move(row), .goals = std::move(goals)});
  }
  // Stable, so full ties keep the list's own order (latest night first).
  std::stable_sort(out.panels.begin(), out.panels.end(), [](const PanelStanding& a, const PanelStanding& b) {
    // `weakest` reads the front element and `next_panel` falls back on it, so the least
    // integration has to sort first.
    if (a.integration_seconds() != b.integration_seconds()) return a.integration_seconds() < b.integration_seconds();
    return a.name() < b.name();
  });
  // Through the frames, as a project's own night count is, so two panels of one night give one.
  out.nights = db.query_one(
                     "SELECT COUNT(DISTINCT s.session_date) FROM frame AS f JOIN session AS s ON s.id = f.session_id"
                     " WHERE f.project_id IN (SELECT id FROM project WHERE mosaic_id = ?)",
                     {mosaic_id})
                   ->integer(0);
  return out;
}

// Collects all ids before assigning panels, because a panel may stand ahead of its mosaic in the
// input. The grouping holds pointers into `rows`, and the result holds copies, so it doesn't
// depend on the input afterwards.
Folded fold(const std::vector<ProjectSummary>& rows) {
  std::map<int64_t, std::vector<const ProjectSummary*>> panels_of;
  std::set<int64_t> present;
  for (const auto& row : rows) present.insert(row.project_id);
  for (const auto& row : rows)
    if (row.mosaic_id && present.contains(*row.mosaic_id)) panels_of[*row.mosaic_id].push_back(&row);

  Folded out;
  for (const auto& row : rows) {
    if (const auto found = panels_of.find(row.project_id); found != panels_of.end()) {
      std::vector<const ProjectSummary*> panels = found->second;
      // Equal integration falls back to the name without regard to case, and names that still tie
      // keep their input order.
      std::stable_sort(panels.begin(), panels.end(), [](const ProjectSummary* a, const ProjectSummary* b) {
        if (a->integration_seconds != b->integration_seconds) return a->integration_seconds < b->integration_seconds;
        return casefold(a->name) < casefold(b->name);
      });
      MosaicListing listing{.mosaic = row};
      for (const auto* p : panels) listing.panels.push_back(*p);
      out.mosaics.push_back(std::move(listing));
    } else if (!row.mosaic_id || !present.contains(*row.mosaic_id)) {
      // A panel whose mosaic is not among the rows is listed on its own so that it doesn't vanish.
      // With rows A, B in A, and C in an absent mosaic, A becomes a listing holding B, and C is
      // loose. B matches neither branch because its mosaic already carries it.
      out.loose.push_back(row);
    }
  }
  return out;
}

// With shortfalls of 0, 1800 and 5400 seconds the third panel wins even if the first has the least
// integration. Equal shortfalls go to the panel with less integration, and a full tie stays with
// the earlier one.
std::optional<PanelStanding> next_panel(const MosaicSummary& mosaic) {
  const PanelStanding* best = nullptr;
  for (const auto& panel : mosaic.panels) {
    if (panel.shortfall_seconds() <= 0.0) continue;
    if (!best || panel.shortfall_seconds() > best->shortfall_seconds() ||
        (panel.shortfall_seconds() == best->shortfall_seconds() &&
         panel.integration_seconds() < best->integration_seconds()))
      best = &panel;
  }
  // Reached without a candidate when no panel lacks time on a goal. The thinnest panel is then
  // taken, and a mosaic without panels gives nothing.
  if (!best) best = mosaic.weakest();
  if (!best) return std::nullopt;
  return *best;
}

std::string shared_name(const std::vector<std::string>& names) {
  if (names.size() < 2) return {};
  std::vector<std::vector<std::string>> words;
  for (const auto& name : names) words.push_back(split(name));
  size_t run = 0;
  // `run` counts the leading positions at which every name has the same word. A name that runs out
  // of words ends the run, so identical names are returned whole.
  for (;; ++run) {
    if (run >= words.front().size()) break;
    const std::string& word = words.front()[run];
    if (!std::all_of(words.begin(), words.end(), [&](const auto& w) { return run < w.size() && w[run] == word; }))
      break;
  }
  // "Panel 1" and "Panel 2": the word before the panel numbers is no part of the picture's name.
  if (run > 0 && std::all_of(words.begin(), words.end(), [&](const auto& w) {
        // Applies only when each name has exactly one word after the shared run and that word is a
        // number. "Veil East" and "Veil West" keep "Veil", while "M 31" and "M 33" lose the "M" as
        // well and give an empty name, for which `plan_group` proposes the first panel's name.
        return w.size() == run + 1 && all_digits(w.back());
      }))
    --run;
  return join(std::vector<std::string>(words.front().begin(), words.front().begin() + static_cast<std::ptrdiff_t>(run)),
              " ");
}

// ---- Grouping -------------------------------------------------------------------------------

GroupPlan plan_group(db::Session& db, const std::vector<int64_t>& project_ids, std::optional<int64_t> mosaic_id,
                     const std::string& name) {
  GroupPlan plan;
  // Drops repeated ids but keeps the order of selection, because the first panel may lend its name
  // to the mosaic.
  std::vector<int64_t> selected;
  for (int64_t id : project_ids)
    if (std::find(selected.begin(), selected.end(), id) == selected.end()) selected.push_back(id);

  std::vector<db::Project> projects;
  // A missing id is only remembered here, so the checks below still run on the projects that exist
  // and one plan can report several blockers.
  bool unknown = false;
  for (int64_t id : selected) {
    if (auto p = db::get<db::Project>(db, id))
      projects.push_back(std::move(*p));
    else
      unknown = true;
  }
  std::optional<db::Project> mosaic;
  if (mosaic_id) {
    mosaic = db::get<db::Project>(db, *mosaic_id);
    if (!mosaic) unknown = true;
  }

  if (unknown) add_key(plan.blockers, BLOCK_UNKNOWN_PROJECT);
  if (selected.empty()) add_key(plan.blockers, BLOCK_NOTHING_SELECTED);
  if (mosaic_id && std::find(selected.begin(), selected.end(), *mosaic_id) != selected.end())
    add_key(plan.blockers, BLOCK_SAME_PROJECT);
  for (const auto& p : projects) {
    if (holds_panels(db, p.id)) add_key(plan.blockers, BLOCK_NESTED_MOSAIC);
    // A project already in the target mosaic passes, so selecting it again does no harm. With no
    // target given, any existing membership blocks.
    if (p.mosaic_id && (!mosaic_id || *p.mosaic_id != *mosaic_id)) add_key(plan.blockers, BLOCK_PANEL_TAKEN);
  }
  if (mosaic) {
    // Nesting is refused from both sides: a selected project may not hold panels, and the target
    // may not itself be a panel.
    if (mosaic->mosaic_id) add_key(plan.blockers, BLOCK_NESTED_MOSAIC);
    if (has_blocks(db, mosaic->id)) add_key(plan.blockers, BLOCK_MOSAIC_HAS_NIGHTS);
  }

  for (const auto& p : projects) {
    plan.panel_ids.push_back(p.id);
    plan.panel_names.push_back(p.name);
  }

  // Surrounding whitespace is removed first, so a name of blanks only counts as none typed.
  const std::string typed = strip(name);
  if (!typed.empty()) {
    // An existing mosaic keeps its own name; the plan only carries what was typed.
    plan.mosaic_name = typed;
    if (!mosaic_id && name_in_use(db, typed)) add_key(plan.blockers, BLOCK_NAME_TAKEN);
  } else if (mosaic_id) {
    plan.mosaic_name = mosaic ? mosaic->name : std::string();
  } else {
    // An automatic name is made unique instead of being refused, unlike a typed one. It stays
    // empty when no selected project was found, a case that is already blocked.
    std::string proposed = shared_name(plan.panel_names);
    if (proposed.empty() && !plan.panel_names.empty()) proposed = plan.panel_names.front();
    // Two projects of one name would stop the next scan, which files frames by exact name.
    if (!proposed.empty()) plan.mosaic_name = free_name(db, proposed);
  }

  plan.creates_mosaic = !mosaic_id;
  plan.mosaic_id = mosaic ? mosaic->id : 0;
  plan.notes.emplace_back(mosaic_id ? NOTE_MOSAIC_EXTENDED : NOTE_MOSAIC_CREATED);
  // The field and optics checks need further reads and only add notes, so they are left out for a
  // plan that can't go ahead. They compare the selected projects, not panels the mosaic already
  // has.
  if (plan.blockers.empty()) {
    if (same_field(db, plan.panel_ids)) plan.notes.emplace_back(NOTE_SAME_FIELD);
    if (optics_differ(db, plan.panel_ids)) plan.notes.emplace_back(NOTE_OPTICS_DIFFER);
  }
  return plan;
}

GroupPlan group(db::Session& db, const std::vector<int64_t>& project_ids, std::optional<int64_t> mosaic_id,
                const std::string& name) {
  // Planning inside the savepoint makes the checks and the writes see the same catalogue state.
  // The exception leaves the lambda before anything is written.
  return db::savepoint(db, [&] {
    GroupPlan plan = plan_group(db, project_ids, mosaic_id, name);
    if (!plan.possible()) throw GroupRefused(plan.blockers);
    if (plan.creates_mosaic) {
      // The holder must be inserted before the panels are updated, because its new id is what they
      // are given.
      db::Project holder{.name = plan.mosaic_name};
      db::insert(db, holder);
      plan.mosaic_id = holder.id;
    }
    set_mosaic(db, plan.panel_ids, plan.mosaic_id);
    return plan;
  });
}

UngroupPlan plan_dissolve(db::Session& db, int64_t mosaic_id) {
  const std::vector<int64_t> panels = panel_ids(db, mosaic_id);
  // Having no panels is the only test, so an id that matches no project is reported the same way.
  if (panels.empty()) return UngroupPlan{.mosaic_id = mosaic_id, .blockers = {std::string(BLOCK_NOT_A_MOSAIC)}};
  return ungroup_plan(db, mosaic_id, panels);
}

UngroupPlan plan_detach(db::Session& db, int64_t panel_id) {
  const auto panel = db::get<db::Project>(db, panel_id);
  // A blocked plan keeps `mosaic_id` at 0, since there is no mosaic to name.
  if (!panel || !panel->mosaic_id) return UngroupPlan{.blockers = {std::string(BLOCK_NOT_A_PANEL)}};
  return ungroup_plan(db, *panel->mosaic_id, {panel_id});
}

UngroupPlan dissolve(db::Session& db, int64_t mosaic_id) {
  // The plan is computed again here, so one shown to the user earlier is never applied as it
  // stood.
  return db::savepoint(db, [&] { return carry_out(db, plan_dissolve(db, mosaic_id)); });
}

UngroupPlan detach(db::Session& db, int64_t panel_id) {
  return db::savepoint(db, [&] { return carry_out(db, plan_detach(db, panel_id)); });
}

}  // namespace corvane::mosaic
