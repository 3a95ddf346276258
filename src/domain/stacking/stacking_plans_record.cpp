/*
 * Builds the JSON selection record from a preview and a set of keys, reads keys back out of a
 * stored record, and compares a stored record with a fresh one. Writing runs from selected_groups
 * through group_record; reading starts at groups_of, which turns a malformed record into an empty
 * list. The comparison reduces both sides to signatures sorted by content, so the order of groups
 * drops out. The counts of a summary rest on sorted id vectors without repeats.
 */
#include "domain/stacking/stacking_plans.hpp"

#include <algorithm>
#include <cctype>

#include "util/optional_json.hpp"

// The selection record and what is computed from a preview alone: no catalogue, no disk, so the
// readers of stored records can be fuzzed on their own.

namespace corvane::stacking_plans {

namespace {

// Sorted vectors rather than node sets: a checkbox change runs these over every chosen frame.
std::vector<int64_t> sorted_unique(std::vector<int64_t> ids) {
  // std::unique drops only neighbouring repeats, so the sort must come first: {7, 3, 7} becomes
  // {3, 7, 7} and then {3, 7}.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Keeps the order and repeats of `all`; only the taken ids are sorted, for the binary search. {9,
// 2, 5} minus {2} gives {9, 5}.
std::vector<int64_t> minus(const std::vector<int64_t>& all, const std::vector<int64_t>& taken) {
  const std::vector<int64_t> out = sorted_unique(taken);
  std::vector<int64_t> rest;
  for (const int64_t id : all) {
    if (!std::binary_search(out.begin(), out.end(), id)) rest.push_back(id);
  }
  return rest;
}

// Starting from an explicit array makes an empty id list come out as [] rather than null.
Json id_array(const std::vector<int64_t>& ids) {
  Json out = Json::array();
  for (const int64_t id : ids) out.push_back(id);
  return out;
}

// The `active` flag is left out, so a stored record does not tell which lines were active. An
// absent optional still gets its key, with null as the value.
Json group_record(const PlanGroup& group) {
  Json intervals = Json::array();
  for (const auto& [from, to] : group.configured_intervals) intervals.push_back(Json::array({from, to}));
  Json out = Json::object();
  out["session_id"] = group.session_id;
  out["night"] = json_or_null(group.night);
  out["filter"] = group.filter_name;
  out["line"] = group.line;
  out["captured_frame_ids"] = id_array(group.captured_frame_ids);
  out["assessed_frame_ids"] = id_array(group.assessed_frame_ids);
  out["frame_ids"] = id_array(group.frame_ids);
  out["manual_frame_ids"] = id_array(group.manual_frame_ids);
  out["seconds"] = group.seconds;
  out["analysis_profile"] = json_or_null(group.analysis_profile);
  out["aggregate"] = json_or_null(group.aggregate);
  out["min_coverage"] = json_or_null(group.min_coverage);
  out["window_mode"] = group.window_mode;
  out["configured_intervals"] = std::move(intervals);
  return out;
}

// The result refers into `record` or to the static empty array, so the record must outlive its
// use.
const Json& groups_of(const Json& record) {
  static const Json empty = Json::array();
  const Json& groups = record_json::member(record, "groups");
  return groups.is_array() ? groups : empty;
}

// The members a comparison looks at, each missing value null and each missing list empty.
Json signature_of(const Json& group) {
  // The first three names must stay in front: sorted_signature sorts by positions 0 to 2 of the
  // array built here.
  static constexpr std::string_view VALUES[] = {"session_id", "filter", "line", "analysis_profile", "aggregate",
                                                "min_coverage", "window_mode"};
  // These land at positions 7 to 11. A new record member takes part in the comparison only once it
  // is named in one of the two tables.
  static constexpr std::string_view LISTS[] = {"captured_frame_ids", "assessed_frame_ids", "frame_ids",
                                               "manual_frame_ids", "configured_intervals"};
  Json out = Json::array();
  for (const std::string_view name : VALUES) out.push_back(record_json::member(group, name));
  for (const std::string_view name : LISTS) {
    const Json& list = record_json::member(group, name);
    out.push_back(list.is_array() ? list : Json::array());
  }
  return out;
}

// A fixed order over values of any type: absent, truth values, numbers, texts, then the rest
// by their text; so records with missing or mixed-type keys still sort without failing.
int type_rank(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_boolean()) return 1;
  if (value.is_number()) return 2;
  if (value.is_string()) return 3;
  return 4;
}

// The rank decides first, so a number 7 sorts before a text "3", and the typed getters below only
// see two values of the type they ask for.
bool value_less(const Json& a, const Json& b) {
  const int ra = type_rank(a);
  const int rb = type_rank(b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 0: return false;
    case 1: return a.get<bool>() < b.get<bool>();
    // Integers and fractions are both read as double, so 2 and 2.0 tie here; the text comparison
    // in sorted_signature then settles their order.
    case 2: return a.get<double>() < b.get<double>();
    case 3: return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    default: return json_text(a) < json_text(b);
  }
}

// Entries that are not objects are dropped, but repeats stay: a group stored twice does not equal
// the same group stored once.
std::vector<Json> sorted_signature(const Json& record) {
  std::vector<Json> out;
  for (const Json& group : groups_of(record)) {
    if (group.is_object()) out.push_back(signature_of(group));
  }
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    for (size_t i = 0; i < 3; ++i) {
      // Both directions are tested to tell "less" from "equal"; only a tie moves on to the next
      // key.
      if (value_less(a[i], b[i])) return true;
      if (value_less(b[i], a[i])) return false;
    }
    return json_text(a) < json_text(b);  // a total order also for equal keys
  });
  return out;
}

// Accepts an id value or a plain decimal text: "-12" gives -12, while "+5", " 5" and "4x" give
// nothing.
std::optional<int64_t> integer_of(const Json& value) {
  if (auto id = record_json::id_of(value)) return id;
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Eighteen digits always fit a signed 64-bit integer, so std::stoll below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t at = text[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits and would make std::stoll throw.
  if (at == text.size()) return std::nullopt;
  for (size_t i = at; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  return std::stoll(text);
}

// Numbers and truth values become their JSON text, 656 turning into "656"; null, lists and objects
// give nothing, and keys_from_record then skips the group.
std::optional<std::string> text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return std::nullopt;
}

}  // namespace

// With captured {1, 2, 3}, assessed {1, 2} and kept {1}, frame 2 is rejected and frame 3 pending.
// An assessed frame left out of frame_ids because its file is damaged counts as rejected too.
std::vector<int64_t> PlanGroup::rejected_frame_ids() const { return minus(assessed_frame_ids, frame_ids); }

std::vector<int64_t> PlanGroup::pending_frame_ids() const { return minus(captured_frame_ids, assessed_frame_ids); }

SelectionKeys StackingPreview::default_keys() const {
  SelectionKeys out;
  for (const PlanGroup& group : groups) {
    if (group.active) out.insert(group.key());
  }
  return out;
}

// Walks the groups, not the keys, so a key without a group in this preview is silently passed
// over.
std::vector<PlanGroup> StackingPreview::selected_groups(const SelectionKeys& keys) const {
  std::vector<PlanGroup> out;
  for (const PlanGroup& group : groups) {
    if (keys.contains(group.key())) out.push_back(group);
  }
  return out;
}

// Ids are pooled over the chosen groups before counting, since line groups may share frames: two
// groups of one session keeping {1, 2} and {2, 3} give 2 line groups, 1 night and 3 frames. A
// frame kept in one group and rejected in another counts in both figures.
SelectionSummary StackingPreview::summary(const SelectionKeys& keys) const {
  SelectionSummary out;
  std::vector<int64_t> sessions, kept, rejected, pending, manual;
  for (const PlanGroup& group : groups) {
    if (!keys.contains(group.key())) continue;
    ++out.line_groups;
    sessions.push_back(group.session_id);
    kept.insert(kept.end(), group.frame_ids.begin(), group.frame_ids.end());
    const std::vector<int64_t> group_rejected = group.rejected_frame_ids();
    rejected.insert(rejected.end(), group_rejected.begin(), group_rejected.end());
    const std::vector<int64_t> group_pending = group.pending_frame_ids();
    pending.insert(pending.end(), group_pending.begin(), group_pending.end());
    manual.insert(manual.end(), group.manual_frame_ids.begin(), group.manual_frame_ids.end());
  }
  // Each frame counts once, its seconds added in id order.
  kept = sorted_unique(std::move(kept));
  // Counts distinct session ids, not dates: two sessions with the same night text count as two.
  out.nights = static_cast<int64_t>(sorted_unique(std::move(sessions)).size());
  out.frames = static_cast<int64_t>(kept.size());
  for (const int64_t id : kept) {
    // A frame without a known exposure still counts as a frame but adds no seconds.
    if (const auto it = frame_seconds.find(id); it != frame_seconds.end()) out.seconds += it->second;
    if (unavailable_frame_ids.contains(id)) ++out.unavailable_frames;
  }
  out.rejected_frames = static_cast<int64_t>(sorted_unique(std::move(rejected)).size());
  out.pending_frames = static_cast<int64_t>(sorted_unique(std::move(pending)).size());
  out.manual_frames = static_cast<int64_t>(sorted_unique(std::move(manual)).size());
  return out;
}

// A blank is only remembered and gets written when the next visible character arrives, so trailing
// ones vanish: "  M 31 " becomes "M 31", and a name of blanks alone becomes empty.
std::string clean_name(std::string_view name) {
  std::string out;
  bool blank = false;
  for (const char c : name) {
    // The cast matters: std::isspace is undefined for negative values, which bytes of UTF-8 text
    // can have where char is signed.
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

Json selection_record(const StackingPreview& preview, const SelectionKeys& keys) {
  Json groups = Json::array();
  for (const PlanGroup& group : preview.selected_groups(keys)) groups.push_back(group_record(group));
  Json out = Json::object();
  out["version"] = SELECTION_VERSION;
  out["project_id"] = preview.project_id;
  out["groups"] = std::move(groups);
  return out;
}

SelectionKeys keys_from_record(const Json& record) {
  SelectionKeys out;
  for (const Json& group : groups_of(record)) {
    if (!group.is_object()) continue;
    const auto session_id = integer_of(record_json::member(group, "session_id"));
    const auto filter = text_of(record_json::member(group, "filter"));
    const auto line = text_of(record_json::member(group, "line"));
    if (session_id && filter && line) out.emplace(*session_id, *filter, *line);
  }
  return out;
}

// A key whose group has left the preview adds nothing to the fresh side, so a stored plan that
// still lists that group no longer matches.
bool matches_snapshot(const Json& stored, const StackingPreview& preview, const SelectionKeys& keys) {
  return sorted_signature(stored) == sorted_signature(selection_record(preview, keys));
}

}  // namespace corvane::stacking_plans
