/*
 * Checks and stores a project's capture goals, and works out from the filter inventory which lines
 * and filters can serve them. Storing goes through a check of the whole set before the old rows
 * are deleted, then reads the result back from the table. The filter side first reduces the
 * inventory to described filters with their bands, and the line and option lookups work on that
 * list. Labels meet through one normalised key on both sides, so spelling differences in case or
 * spacing don't separate a goal from its filter.
 */
#include "domain/projects/capture_goals.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/reference/filters.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::capture_goals {
namespace {

// Techniques whose filter passes exactly one line, so a goal on that line can be planned alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SINGLE_LINE_TECHNIQUES{
    {{"ha", "Ha"}, {"s2", "SII"}, {"o3", "OIII"}}};

// Keeps the case, because this form is what gets stored and shown; only the comparison key is
// folded.
std::string collapse(std::string_view text) { return join(split(text), " "); }

// A draft that passed `check`. `normalized` is both the uniqueness key within a set and the stored
// sort key.
struct Checked {
  std::string kind;
  std::string label;
  std::string normalized;
  double seconds = 0;
  std::optional<int64_t> frames;
};

// Throws at the first broken rule and touches no database. A kind of " Signal " is accepted as
// "signal", while a label "  H   alpha " is kept as "H alpha" with the key "h alpha".
Checked check(const GoalDraft& draft) {
  Checked out;
  out.kind = casefold(strip(draft.kind));
  if (std::find(KINDS.begin(), KINDS.end(), out.kind) == KINDS.end()) {
    throw ValueError("unknown capture goal kind: " + out.kind);
  }
  out.label = collapse(draft.label);
  if (out.label.empty()) throw ValueError("a capture goal needs a label");
  // An unbounded target is no goal either; NaN fails the comparison by itself.
  if (!(draft.target_seconds > 0) || !std::isfinite(draft.target_seconds)) {
    throw ValueError("target integration must be positive");
  }
  // The frame count is optional: absent passes, but a given zero or negative count is refused.
  if (draft.target_frames && *draft.target_frames <= 0) throw ValueError("target frame count must be positive");
  // The label is already collapsed, so folding it gives the same key as `normalize_label`.
  out.normalized = casefold(out.label);
  out.seconds = draft.target_seconds;
  out.frames = draft.target_frames;
  return out;
}

}  // namespace

std::string normalize_label(std::string_view label) { return casefold(collapse(label)); }

std::vector<StoredGoal> records(db::Session& db, int64_t project_id) {
  std::vector<StoredGoal> out;
  for (const auto& goal :
       db::select<db::CaptureGoal>(db, "WHERE project_id = ? ORDER BY kind, normalized_label", {project_id})) {
    out.push_back({goal.id, goal.project_id, goal.kind, goal.label, goal.target_seconds, goal.target_frames});
  }
  return out;
}

// Runs in two passes so that a bad draft throws while the old goals are still untouched; deleting
// inside the first loop would lose that.
std::vector<StoredGoal> replace(db::Session& db, int64_t project_id, const std::vector<GoalDraft>& drafts) {
  std::vector<Checked> checked;
  std::set<std::pair<std::string, std::string>> keys;
  for (const auto& draft : drafts) {
    Checked entry = check(draft);
    // The kind is part of the key: "Ha" and " ha " clash as two signal goals, but a signal and a
    // filter goal may share a label.
    if (!keys.emplace(entry.kind, entry.normalized).second) {
      throw ValueError("capture goals must be unique per kind and label");
    }
    checked.push_back(std::move(entry));
  }
  db.exec("DELETE FROM capture_goal WHERE project_id = ?", {project_id});
  // One time for the whole set. Since rows are deleted and inserted anew, `created_at` is renewed
  // on every replacement too.
  const std::string now = now_text();
  for (auto& entry : checked) {
    db::CaptureGoal row{.project_id = project_id,
                        .kind = std::move(entry.kind),
                        .label = std::move(entry.label),
                        .normalized_label = std::move(entry.normalized),
                        .target_seconds = entry.seconds,
                        .target_frames = entry.frames,
                        .created_at = now,
                        .updated_at = now};
    db::insert(db, row);
  }
  // Read back instead of built from the drafts, so the caller gets the new ids and the stored
  // order.
  return records(db, project_id);
}

std::vector<std::string> plannable_signals(const std::vector<std::string>& lines,
                                           const std::map<std::string, std::string>& techniques) {
  std::set<std::string> single;
  for (const auto& [name, technique] : techniques) {
    for (const auto& [key, line] : SINGLE_LINE_TECHNIQUES) {
      // A technique outside the table adds nothing, so a line reached only through such a filter
      // is not offered.
      if (technique == key) single.insert(normalize_label(line));
    }
  }
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (single.contains(normalize_label(line))) out.push_back(line);
  }
  return out;
}

std::vector<std::string> project_signal_lines(db::Session& db, const std::vector<std::string>& filter_names) {
  // Spares reading the inventory when no name could match.
  if (filter_names.empty()) return {};
  return project_signal_lines(filters::filter_inventory(db), filter_names);
}

std::vector<std::string> project_signal_lines(const std::vector<filters::FilterUsage>& inventory,
                                              const std::vector<std::string>& filter_names) {
  std::set<std::string> wanted;
  for (const auto& name : filter_names) wanted.insert(normalize_label(name));
  std::vector<std::string> out;
  if (wanted.empty()) return out;
  for (const auto& filter : described_filters(inventory)) {
    if (!wanted.contains(normalize_label(filter.label))) continue;
    for (const auto& band : filter.bands) {
      // A linear search instead of a set keeps the inventory order, with the first appearance
      // deciding.
      if (std::find(out.begin(), out.end(), band.key) == out.end()) out.push_back(band.key);
    }
  }
  return out;
}

std::vector<DescribedFilter> described_filters(db::Session& db) {
  return described_filters(filters::filter_inventory(db));
}

std::vector<DescribedFilter> described_filters(const std::vector<filters::FilterUsage>& inventory) {
  std::vector<DescribedFilter> out;
  for (const auto& usage : inventory) {
    if (!usage.assigned()) continue;
    auto bands = filters::eval_bands(usage.kind, usage.lines, usage.effective_width_nm);
    if (bands.empty()) continue;
    out.push_back({usage.label(), usage.kind, std::move(bands)});
  }
  return out;
}

// Any kind other than the filter kind is handled as a signal goal; nothing is thrown for an
// unknown one.
FilterOptions filter_options(std::string_view kind, std::string_view label,
                             const std::vector<DescribedFilter>& described) {
  const std::string goal = normalize_label(label);
  FilterOptions out;
  if (casefold(strip(kind)) == FILTER) {
    for (const auto& filter : described) {
      if (normalize_label(filter.label) == goal) out.options.push_back({filter.label, filter.kind, filter.bands, ""});
    }
    if (out.options.empty()) out.missing = std::string(MISSING_FILTER_DEFINITION);
    return out;
  }
  for (const auto& filter : described) {
    // Any filter passing the line counts, a dual-band one included: its focus is that line.
    const auto focus = std::find_if(filter.bands.begin(), filter.bands.end(), [&](const night::EvalFilter& band) {
      // The key must match whole, while the band's label only has to begin with the goal.
      return normalize_label(band.key) == goal || starts_with(normalize_label(band.label), goal);
    });
    // The first matching band decides, so a filter appears at most once, with all its bands but a
    // single focus.
    if (focus != filter.bands.end()) out.options.push_back({filter.label, filter.kind, filter.bands, focus->key});
  }
  if (out.options.empty()) out.missing = std::string(MISSING_SIGNAL_FILTER);
  return out;
}

}  // namespace corvane::capture_goals
