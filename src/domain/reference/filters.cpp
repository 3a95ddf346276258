/*
 * Turns the filter names stored on frames into described, countable filters, and lets a person
 * describe, merge, create or override them. Reading runs in two stages: `filter_listing` joins
 * counts per raw name, from SQL or a census, with the stored definitions, and `logical_filters`
 * then folds the spellings that share a grouping name. Descriptions are written to
 * `filter_definition` rows; an override is written to the capture blocks and their frames, after
 * the results that rest on the old filter are withdrawn. In the listings the empty text stands for
 * a missing name, so NULL and '' count as one filter.
 */
#include "domain/reference/filters.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/reference/withdrawal.hpp"
#include "util/text.hpp"

namespace corvane::filters {

namespace {

constexpr std::string_view MANUAL = "manual";
constexpr std::string_view HEADER = "header";

// A bandwidth as stored: a number, or numeric text ("6.5"); anything else is no bandwidth.
std::optional<double> bandwidth_value(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_double(value.get<std::string>());
  return std::nullopt;
}

// `KINDS` holds only what the dialog offers, so "unassigned" is tested apart; accepting it lets a
// description be taken back.
bool is_kind(std::string_view kind) {
  return kind == UNASSIGNED || std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end();
}

// Null and the empty text are the same name.
std::string_view name_or_empty(const std::optional<std::string>& name) {
  // The view borrows from `name`, so a temporary argument may only be used within the same full
  // expression, as the comparison in `set_override` does.
  return name ? std::string_view(*name) : NO_FILTER_NAME;
}

bool has_text(const std::optional<std::string>& text) { return text && !text->empty(); }

std::vector<int64_t> distinct_sorted(std::vector<int64_t> ids) {
  // Sorting comes first because `std::unique` drops only neighbouring repeats: 7, 3, 7 becomes 3,
  // 7, 7 and then 3, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::optional<db::FilterDefinition> definition_of(db::Session& db, std::string_view raw_name) {
  auto rows = db::select<db::FilterDefinition>(db, "WHERE raw_name = ?", {std::string(raw_name)});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// Overwrites everything a person states and leaves the id and raw name alone. An absent value in
// the description clears the stored one; nothing is merged field by field.
void describe(db::FilterDefinition& definition, const Description& description) {
  definition.kind = description.kind;
  definition.lines = description.lines;
  definition.effective_width_nm = description.effective_width_nm;
  definition.display_name = description.display_name;
  definition.brand = description.brand;
  definition.notes = description.notes;
}

db::FilterDefinition undescribed(db::Session& db, const std::string& raw_name) {
  db::FilterDefinition definition{.raw_name = raw_name};
  db::insert(db, definition);
  return definition;
}

// The grouping name of a usage: its display name, or its raw name when it has none.
const std::string& group_name(const FilterUsage& usage) {
  return has_text(usage.display_name) ? *usage.display_name : usage.raw_name;
}

// Undescribed first, then most lights, then by the given name (code-point order).
template <class Name>
void order(std::vector<FilterUsage>& usages, Name&& name) {
  // False sorts before true, which puts undescribed filters first, and the negated count makes
  // more lights come earlier. An undescribed filter with 0 lights thus precedes described ones
  // with 40 and 12, in that order. `make_tuple` copies the names, so `name` may return a reference
  // or a fresh string.
  std::stable_sort(usages.begin(), usages.end(), [&](const FilterUsage& a, const FilterUsage& b) {
    return std::make_tuple(a.assigned(), -a.lights, name(a)) < std::make_tuple(b.assigned(), -b.lights, name(b));
  });
}

int64_t distinct_sessions(db::Session& db, const std::vector<std::string>& raw_names) {
  db::Params params(raw_names.begin(), raw_names.end());
  std::string sql =
      "SELECT COUNT(DISTINCT session_id) FROM frame WHERE filter IN (" + query::placeholders(raw_names.size()) + ")";
  // `IN` never matches NULL, so a group containing the nameless filter has to ask for NULL frames
  // separately. The count comes from one query over all spellings because adding up per-spelling
  // counts would count a block twice when it used two of them.
  if (std::find(raw_names.begin(), raw_names.end(), NO_FILTER_NAME) != raw_names.end()) sql += " OR filter IS NULL";
  return db.query_one(sql, params)->integer(0);
}

// The listing of `filter_usage`: `count(add)` hands every counted filter name (the nameless one
// as the empty text) to `add`; the definitions join them, described filters nobody uses follow.
template <class Count>
std::vector<FilterUsage> filter_listing(db::Session& db, Count&& count) {
  std::unordered_map<std::string, db::FilterDefinition> definitions;
  // All definitions are read once and looked up by raw name, which avoids a query per filter. The
  // key is copied from the record before the record itself is moved into the map.
  for (auto& d : db::select<db::FilterDefinition>(db)) definitions.emplace(d.raw_name, std::move(d));

  std::vector<FilterUsage> out;
  std::set<std::string> seen;
  count([&](FilterUsage usage) {
    // Darks and bias without a filter do not make a nameless filter appear.
    if (usage.raw_name.empty() && usage.lights == 0) return;
    seen.insert(usage.raw_name);
    // A name without a definition keeps the defaults: kind "unassigned" and no `definition_id`. A
    // definition that exists but is undescribed also shows as "unassigned", but with its id.
    if (const auto it = definitions.find(usage.raw_name); it != definitions.end()) {
      usage.definition_id = it->second.id;
      usage.kind = it->second.kind;
      usage.display_name = it->second.display_name;
      usage.lines = it->second.lines;
      usage.effective_width_nm = it->second.effective_width_nm;
    }
    out.push_back(std::move(usage));
  });
  std::vector<const db::FilterDefinition*> unused;
  for (const auto& [raw_name, d] : definitions) {
    // The pointers refer to elements of `definitions`, which must not change until the loop below
    // has copied from them. The map's own order is unspecified; the final sort is what gives the
    // listing a settled order.
    if (d.assigned() && !raw_name.empty() && !seen.contains(raw_name)) unused.push_back(&d);
  }
  for (const auto* d : unused) {
    // Counts stay at 0, so the sort places these among the described filters without lights, such
    // as one used only for flats, by raw name.
    out.push_back(FilterUsage{.raw_name = d->raw_name,
                              .definition_id = d->id,
                              .kind = d->kind,
                              .display_name = d->display_name,
                              .lines = d->lines,
                              .effective_width_nm = d->effective_width_nm});
  }
  order(out, [](const FilterUsage& u) -> const std::string& { return u.raw_name; });
  return out;
}

// `filter_usage` folded by display name; `sessions(raw_names)` counts the distinct capture
// blocks of a group of several spellings.
template <class Sessions>
std::vector<FilterUsage> logical_filters(std::vector<FilterUsage> spellings, Sessions&& sessions) {
  std::vector<std::string> names;  // groups in the order of their first record
  std::unordered_map<std::string, std::vector<FilterUsage>> groups;
  for (auto& usage : spellings) {
    // A copy, since `group_name` returns a reference into `usage` and `usage` is moved away below.
    // A raw name can meet another filter's display name here: "Ha" without a display name and
    // "H-alpha" displayed as "Ha" land in the same group.
    const std::string name = group_name(usage);
    auto [it, fresh] = groups.try_emplace(name);
    if (fresh) names.push_back(name);
    it->second.push_back(std::move(usage));
  }
  std::vector<FilterUsage> out;
  for (const auto& name : names) {
    auto& members = groups.at(name);
    // The member whose raw name equals the group name comes first, the rest follow without regard
    // to case. In a group "Ha", the spellings "ha 7nm", "H-alpha" and "Ha" become "Ha", "H-alpha",
    // "ha 7nm". The first member represents the group, so this order decides which raw name,
    // definition and description the logical filter shows.
    std::stable_sort(members.begin(), members.end(), [&](const FilterUsage& a, const FilterUsage& b) {
      return std::make_tuple(a.raw_name != name, casefold(a.raw_name)) <
             std::make_tuple(b.raw_name != name, casefold(b.raw_name));
    });
    FilterUsage logical = members.front();
    // The representative may have joined by its raw name and have no display name of its own, so a
    // real group gets one here. A single spelling keeps its display name as stored, absent or not.
    if (members.size() > 1) logical.display_name = name;
    // The copy brought the first member's counts along; without the reset they would be added
    // twice, giving 72 instead of 42 for members with 30 and 12 lights.
    logical.frames = 0;
    logical.lights = 0;
    logical.raw_names.clear();
    for (const auto& member : members) {
      logical.frames += member.frames;
      logical.lights += member.lights;
      logical.raw_names.push_back(member.raw_name);
    }
    // A capture block that used two spellings of one filter is one block; a single spelling
    // has its count already.
    logical.nights = members.size() > 1 ? sessions(logical.raw_names) : members.front().nights;
    out.push_back(std::move(logical));
  }
  order(out, [](const FilterUsage& u) { return has_text(u.display_name) ? *u.display_name : u.label(); });
  return out;
}

// Shared by assigning and clearing: a `name` is stated for the blocks, while no name returns each
// frame to its own header's filter. The savepoint covers the withdrawal, the blocks and the
// frames, so they change together or not at all.
int64_t set_override(db::Session& db, const std::vector<int64_t>& session_ids,
                     const std::optional<std::string>& name) {
  const std::vector<int64_t> ids = distinct_sorted(session_ids);
  if (ids.empty()) return 0;
  return db::savepoint(db, [&] {
    // A stated name may be new to the archive; giving it an undescribed definition makes it show
    // up among the filters still to be described.
    if (name && !definition_of(db, *name)) undescribed(db, *name);

    struct Target {
      int64_t id;
      std::optional<std::string> value;
    };
    std::vector<Target> targets;
    withdrawal::Changes changes;
    query::in_chunks(ids, [&](const std::string& list, db::Params params) {
      // The frame types are bound after the chunk's ids because their placeholders follow the id
      // list in the SQL. The three question marks there must match the length of
      // `FILTERED_FRAME_TYPES`.
      for (auto type : FILTERED_FRAME_TYPES) params.emplace_back(std::string(type));
      db.each("SELECT id, filter, filter_header FROM frame WHERE session_id IN " + list +
                  " AND frame_type IN (?, ?, ?) ORDER BY id",
              params, [&](const db::Row& row) {
                Target target{row.integer(0), name ? name : row.opt_text(2)};
                // Only frames whose filter really changes lose what rests on it. A frame with NULL
                // whose new value is the empty text is the same nameless filter and withdraws
                // nothing, though it is still a target and gets the new value written.
                if (name_or_empty(row.opt_text(1)) != name_or_empty(target.value)) {
                  changes.emplace(target.id, target.value);
                }
                targets.push_back(std::move(target));
              });
    });
    // What rests on the old filter goes before the filter does.
    withdrawal::invalidate(db, changes);
    query::in_chunks(ids, [&](const std::string& list, db::Params params) {
      // The override's placeholder stands before the id list in this statement, so its value has
      // to go to the front of the parameters.
      params.insert(params.begin(), db::to_value(name));
      db.exec("UPDATE session SET filter_override = ? WHERE id IN " + list, params);
    });
    // Frames are written one by one because, without a stated name, the value comes from each
    // frame's own header and can differ within a block.
    for (const auto& target : targets) {
      db.exec("UPDATE frame SET filter = ? WHERE id = ?", {db::to_value(target.value), target.id});
    }
    return static_cast<int64_t>(targets.size());
  });
}

}  // namespace

std::string FilterUsage::label() const {
  return raw_name.empty() ? std::string(NO_FILTER_LABEL) : raw_name;
}

std::string FilterUsage::summary() const {
  if (!assigned()) return "not assigned";
  if (kind == "broadband") {
    const double width =
        effective_width_nm && *effective_width_nm != 0.0 ? *effective_width_nm : night::V_WIDTH_NM;
    return "broadband, " + format_g(width, 6) + " nm";
  }
  // Kinds described without lines, such as "blocking", are summed up by the kind alone.
  if (!lines || !lines->is_array() || lines->empty()) return kind;
  std::vector<std::string> parts;
  for (const auto& entry : *lines) {
    if (!entry.is_object()) continue;
    const auto line = entry.find("line");
    std::string text = line != entry.end() && line->is_string() ? line->get<std::string>() : std::string();
    const auto width = entry.find("bandwidth_nm");
    if (width != entry.end()) {
      // A line without a readable bandwidth is still listed, only by its name. Ha with 7 and OIII
      // with the text "6.5" give "Ha 7 nm, OIII 6.5 nm"; with no bandwidth for OIII the result is
      // "Ha 7 nm, OIII".
      if (auto value = bandwidth_value(*width)) text += " " + format_g(*value, 6) + " nm";
    }
    parts.push_back(std::move(text));
  }
  return join(parts, ", ");
}

std::vector<EvalFilter> eval_bands(std::string_view kind, const std::optional<Json>& lines,
                                   std::optional<double> effective_width_nm) {
  if (kind == "broadband" || kind == "blocking") {
    const double width = effective_width_nm.value_or(night::V_WIDTH_NM);
    if (!std::isfinite(width) || !(width > 0.0)) return {};
    return {night::broadband_filter(width)};
  }
  if (kind != "narrowband" && kind != "dual" && kind != "multi") return {};
  if (!lines || !lines->is_array() || lines->empty()) return {};
  std::vector<EvalFilter> bands;
  // Each early return discards the bands gathered so far. A dual filter with Ha at 7 nm and OIII
  // without a bandwidth yields nothing, rather than being judged as if it passed Ha alone.
  for (const auto& entry : *lines) {
    if (!entry.is_object()) return {};
    const auto line = entry.find("line");
    if (line == entry.end() || !line->is_string()) return {};
    const std::string key = line->get<std::string>();
    if (!night::line_wavelength(key)) return {};
    const auto width_entry = entry.find("bandwidth_nm");
    if (width_entry == entry.end()) return {};
    const std::optional<double> width = bandwidth_value(*width_entry);
    if (!width || !std::isfinite(*width) || !(*width > 0.0)) return {};
    bands.push_back(night::line_filter(key, *width));
  }
  // The result does not depend on the order in which the lines were entered: OIII, Ha comes out as
  // Ha, OIII. Two entries for the same line keep their entered order.
  std::stable_sort(bands.begin(), bands.end(), [](const EvalFilter& a, const EvalFilter& b) {
    return night::line_order(a.key) < night::line_order(b.key);
  });
  return bands;
}

std::vector<EvalFilter> bands_for_definition(const db::FilterDefinition* definition) {
  if (!definition) return {};
  return eval_bands(definition->kind, definition->lines, definition->effective_width_nm);
}

std::vector<EvalFilter> bands_for_definition(const std::optional<db::FilterDefinition>& definition) {
  return bands_for_definition(definition ? &*definition : nullptr);
}

std::vector<FilterUsage> filter_usage(db::Session& db) {
  return filter_listing(db, [&](const auto& add) {
    // `COALESCE` puts NULL and the empty text into one group. The `CASE` has no `ELSE`, so frames
    // that are not raw lights give NULL, which `COUNT` skips.
    const query::Sql sql = query::Sql("SELECT COALESCE(f.filter, ''), COUNT(*), COUNT(CASE WHEN ") +
                           raw_data::raw_lights("f") +
                           query::Sql(" THEN 1 END), COUNT(DISTINCT f.session_id) FROM frame AS f"
                                      " GROUP BY COALESCE(f.filter, '')");
    db.each(sql.text, sql.params, [&](const db::Row& row) {
      add(FilterUsage{.raw_name = row.text(0), .frames = row.integer(1), .lights = row.integer(2),
                      .nights = row.integer(3)});
    });
  });
}

std::vector<FilterUsage> filter_usage(db::Session& db, const frame_census::FrameCensus& census) {
  return filter_listing(db, [&](const auto& add) {
    for (const auto& [name, use] : census.filters) {
      // The number of sessions is the distinct count because the census sorts each list and
      // removes repeats before it is handed out.
      add(FilterUsage{.raw_name = name, .frames = use.frames, .lights = use.lights,
                      .nights = static_cast<int64_t>(use.sessions.size())});
    }
  });
}

std::vector<FilterUsage> filter_inventory(db::Session& db) { return filter_inventory(db, filter_usage(db)); }

std::vector<FilterUsage> filter_descriptions(db::Session& db) {
  std::vector<FilterUsage> spellings = filter_listing(db, [&](const auto& add) {
    // Counted here from the capture-block index, which holds every column the count needs, rather
    // than by the catalogue's GROUP BY, which sorted every frame. A blob groups apart from a text
    // of the same bytes, as it does there.
    const query::Sql sql = query::Sql("SELECT f.filter, CASE WHEN ") + raw_data::raw_lights("f") +
                           query::Sql(" THEN 1 ELSE 0 END FROM frame AS f INDEXED BY ix_frame_session_rollup");
    // Inserting into a `std::map` does not move its existing elements, so `count` stays valid
    // while new keys arrive. A hashed or vector-based container with relocating elements would
    // break that.
    std::map<std::pair<bool, std::string>, int64_t> lights;
    std::pair<bool, std::string> key;
    int64_t* count = nullptr;  // the last row's, which the next row of its capture block mostly shares
    std::string scratch;
    db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
      const bool blob = sqlite3_column_type(row.handle(), 0) == SQLITE_BLOB;
      const std::string_view name = row.is_null(0) ? std::string_view() : row.text(0, scratch);
      // The name is compared as a view and copied only when the key changes, so a long run of
      // frames with one filter costs no string copies or lookups. A NULL name has become the empty
      // view and counts with the empty text.
      if (count == nullptr || key.first != blob || key.second != name) {
        key = {blob, std::string(name)};
        count = &lights[key];
      }
      *count += row.integer(1);
    });
    // Frames that are not lights also created an entry, with 0 added, so a filter used only for
    // flats still appears in the listing.
    for (const auto& [key, count] : lights) add(FilterUsage{.raw_name = key.second, .lights = count});
  });
  return logical_filters(std::move(spellings), [](const std::vector<std::string>&) { return int64_t{0}; });
}

std::vector<FilterUsage> filter_inventory(db::Session& db, std::vector<FilterUsage> spellings) {
  return logical_filters(std::move(spellings),
                         [&](const std::vector<std::string>& raw_names) { return distinct_sessions(db, raw_names); });
}

std::vector<FilterUsage> filter_inventory(const frame_census::FrameCensus& census, std::vector<FilterUsage> spellings) {
  return logical_filters(std::move(spellings), [&](const std::vector<std::string>& raw_names) {
    return frame_census::distinct_sessions(census.filters, raw_names);
  });
}

int64_t unassigned_count(db::Session& db) {
  return db.query_one("SELECT COUNT(*) FROM filter_definition WHERE kind = ?", {std::string(UNASSIGNED)})->integer(0);
}

db::FilterDefinition save_definition(db::Session& db, const std::string& raw_name, const Description& description) {
  // The kind is checked before anything is read or written, so a refused description leaves no
  // trace.
  if (!is_kind(description.kind)) throw ValueError("unknown filter kind: '" + description.kind + "'");
  std::optional<db::FilterDefinition> existing = definition_of(db, raw_name);
  if (!existing) {
    db::FilterDefinition created{.raw_name = raw_name};
    describe(created, description);
    db::insert(db, created);
    return created;
  }
  // A description belongs to the whole logical filter.
  std::vector<db::FilterDefinition> targets;
  // An empty display name is not a group; treating it as one would overwrite every definition that
  // stores an empty text there. The members are all fetched before the first update, since the
  // updates may change the very display name that selects them.
  if (has_text(existing->display_name)) {
    targets = db::select<db::FilterDefinition>(db, "WHERE display_name = ? ORDER BY id", {*existing->display_name});
  } else {
    targets.push_back(*existing);
  }
  for (auto& target : targets) {
    describe(target, description);
    db::update(db, target);
  }
  // The row exists, as `describe` does not touch the raw name, so the result can be dereferenced.
  return *definition_of(db, raw_name);
}

void merge_filters(db::Session& db, const std::string& source, const std::string& target) {
  const std::vector<FilterUsage> inventory = filter_inventory(db);
  // Looks only at the raw name that represents each logical filter. Another spelling folded into a
  // group is not found, and the merge is then refused as if the filter did not exist.
  const auto find = [&](const std::string& raw_name) {
    return std::find_if(inventory.begin(), inventory.end(),
                        [&](const FilterUsage& u) { return u.raw_name == raw_name; });
  };
  const auto from = find(source);
  const auto to = find(target);
  if (from == inventory.end() || to == inventory.end()) throw ValueError("source and target filter must exist");
  if (from->raw_name == to->raw_name && from->display_name == to->display_name) {
    throw ValueError("source and target filter must differ");
  }
  db::FilterDefinition target_definition = definition_of(db, to->raw_name).value_or(db::FilterDefinition{});
  if (target_definition.id == 0) target_definition = undescribed(db, to->raw_name);
  // The target may never have had a display name, so it is given one first; the shared display
  // name is what makes `logical_filters` fold the two. Merging "H-alpha" into a plain "Ha" stores
  // "Ha" as the display name of both.
  const std::string canonical = has_text(to->display_name) ? *to->display_name : to->label();
  target_definition.display_name = canonical;
  db::update(db, target_definition);

  std::vector<std::string> spellings = from->raw_names;
  if (spellings.empty()) spellings.push_back(from->raw_name);
  // Every spelling of the source moves, not just its representative; otherwise the rest would stay
  // behind as a group under the old display name. Their former description is replaced by the
  // target's.
  for (const auto& spelling : spellings) {
    db::FilterDefinition definition = definition_of(db, spelling).value_or(db::FilterDefinition{});
    if (definition.id == 0) definition = undescribed(db, spelling);
    definition.kind = target_definition.kind;
    definition.lines = target_definition.lines;
    definition.effective_width_nm = target_definition.effective_width_nm;
    definition.brand = target_definition.brand;
    definition.notes = target_definition.notes;
    definition.display_name = canonical;
    db::update(db, definition);
  }
}

db::FilterDefinition create_filter(db::Session& db, const std::string& name, const Description& description) {
  const std::string cleaned = clean_name(name);
  if (cleaned.empty()) throw ValueError("a filter needs a name");
  const std::string folded = casefold(cleaned);
  bool taken = false;
  // Names are compared in folded form here rather than in SQL, so "ha" is refused when a
  // definition or a frame carries "Ha". Since an exact match is refused too, `save_definition`
  // below finds no existing definition and creates one.
  db.each("SELECT raw_name FROM filter_definition UNION SELECT DISTINCT filter FROM frame"
          " WHERE filter IS NOT NULL AND filter != ''",
          {}, [&](const db::Row& row) { taken = taken || casefold(row.text(0)) == folded; });
  if (taken) throw FilterExists(cleaned);
  return save_definition(db, cleaned, description);
}

int64_t assign_to_sessions(db::Session& db, const std::vector<int64_t>& session_ids, const std::string& name) {
  // Tidied before use, so that stray blanks do not create a second filter beside the one meant.
  const std::string cleaned = clean_name(name);
  if (cleaned.empty()) throw ValueError("a filter needs a name");
  return set_override(db, session_ids, cleaned);
}

int64_t clear_override(db::Session& db, const std::vector<int64_t>& session_ids) {
  return set_override(db, session_ids, std::nullopt);
}

std::map<int64_t, SessionFilterProvenance> session_filter_provenance(
    db::Session& db, const std::optional<std::vector<int64_t>>& session_ids) {
  std::map<int64_t, SessionFilterProvenance> out;
  const auto read = [&](const db::Row& row) {
    SessionFilterProvenance p{.session_id = row.integer(0), .header = row.opt_text(1)};
    const std::optional<std::string> override_name = row.opt_text(2);
    // Any stored override wins, even an empty one; only NULL falls back to the header.
    p.effective = override_name ? override_name : p.header;
    p.source = std::string(override_name ? MANUAL : HEADER);
    out.emplace(p.session_id, std::move(p));
  };
  // `read` takes the columns by position, so their order here must stay id, header name, override.
  constexpr std::string_view SELECT = "SELECT id, filter_name, filter_override FROM session";
  if (!session_ids) {
    db.each(SELECT, {}, read);
    return out;
  }
  query::in_chunks(distinct_sorted(*session_ids), [&](const std::string& list, const db::Params& params) {
    db.each(std::string(SELECT) + " WHERE id IN " + list, params, read);
  });
  return out;
}

// Splitting drops the blanks at both ends as well: "  Ha   7nm " becomes "Ha 7nm", and a name of
// blanks alone becomes empty, which the callers refuse.
std::string clean_name(std::string_view name) { return join(split(name), " "); }

}  // namespace corvane::filters
