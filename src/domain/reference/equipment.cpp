/*
 * Turns the equipment names found in frame headers into an inventory of components, and keeps the
 * confirmed names and the setups that belong to it. Header spellings are counted per kind, the
 * alias table attaches confirmed names, and spellings with one display name are folded into one
 * component; the folded components in turn select the camera records to summarise. Counting works
 * either by SQL over the frame table or from a census in memory, and both routes share the same
 * templates, so ordering and folding agree. Spellings without a confirmed name pass through the
 * suggester, whose answer decides what is pending. Calls that can refuse their input do so before
 * the first row changes.
 */
#include "domain/reference/equipment.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "db/crud.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/similarity.hpp"
#include "util/text.hpp"

namespace corvane::equipment {

using query::Sql;

namespace {

bool is_kind(std::string_view kind) { return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end(); }

// Guards the calls that write aliases, so an unknown kind is refused before it reaches a row or is
// turned into a column name.
void require_kind(std::string_view kind) {
  if (!is_kind(kind)) throw ValueError(cat("unknown equipment kind '", kind, "'"));
}

// A list of texts bound as one value, for "IN (SELECT value FROM json_each(?))": the list can be
// any length without reaching the statement's parameter limit.
db::Value text_list(const std::vector<std::string>& texts) {
  // An empty list becomes "[]", which json_each expands to no rows, so the IN test then matches
  // nothing.
  Json list = Json::array();
  for (const auto& t : texts) list.push_back(t);
  return json_compact(list);
}

// Case-insensitive order with the exact text as tie-break, so equal folds sort stably.
bool folded_less(const std::string& a, const std::string& b) {
  const std::string fa = casefold(a), fb = casefold(b);
  return fa != fb ? fa < fb : a < b;
}

// The set has removed exact duplicates only: "RGGB" and "rggb" both stay and come out side by
// side, upper case first.
std::vector<std::string> sorted_folded(const std::set<std::string>& texts) {
  std::vector<std::string> out(texts.begin(), texts.end());
  std::stable_sort(out.begin(), out.end(), folded_less);
  return out;
}

// Collects the distinct values of camera records.
class CameraFacts {
 public:
  // Each fact is judged on its own, so a record without a usable width still contributes its pixel
  // size, binning and texts. Width and height count only as a pair, as do the two binning factors.
  void add(const frame_census::CameraRecord& r) {
    if (r.image_width && r.image_height && *r.image_width > 0 && *r.image_height > 0)
      resolutions_.insert({*r.image_width, *r.image_height});
    // The comparison also rejects NaN, which has no place in the order a set of doubles depends
    // on.
    if (r.pixel_size_um && *r.pixel_size_um > 0) pixels_.insert(*r.pixel_size_um);
    if (r.binning_x && r.binning_y && *r.binning_x > 0 && *r.binning_y > 0)
      binnings_.insert({*r.binning_x, *r.binning_y});
    // Stripping first makes "RGGB" and "RGGB " one value, and a text of blanks alone counts as
    // absent.
    if (r.bayer_pattern) {
      if (std::string t = strip(*r.bayer_pattern); !t.empty()) bayers_.insert(std::move(t));
    }
    if (r.read_mode) {
      if (std::string t = strip(*r.read_mode); !t.empty()) modes_.insert(std::move(t));
    }
  }

  CameraHeaderValues values() const {
    CameraHeaderValues v;
    v.resolutions.assign(resolutions_.begin(), resolutions_.end());
    // Largest area first, then the wider one: 6000 x 4000 and 4000 x 6000 both cover 24,000,000
    // pixels, so the first leads by its width. Pixel sizes and binnings below keep the ascending
    // order of their sets.
    std::stable_sort(v.resolutions.begin(), v.resolutions.end(), [](const auto& a, const auto& b) {
      const int64_t area_a = a.first * a.second, area_b = b.first * b.second;
      return area_a != area_b ? area_a > area_b : a.first > b.first;
    });
    v.pixel_sizes_um.assign(pixels_.begin(), pixels_.end());
    v.binnings.assign(binnings_.begin(), binnings_.end());
    v.bayer_patterns = sorted_folded(bayers_);
    v.read_modes = sorted_folded(modes_);
    return v;
  }

 private:
  // Sets make the result independent of the order in which records arrive and of how many
  // spellings deliver the same value. Pixel sizes are compared exactly, so 3.76 and 3.7601 remain
  // two entries.
  std::set<std::pair<int64_t, int64_t>> resolutions_;
  std::set<double> pixels_;
  std::set<std::pair<int64_t, int64_t>> binnings_;
  std::set<std::string> bayers_, modes_;
};

// The order is positional: callers that need the spelling read it from column 0, and camera_record
// is told to start at column 1. Moving or inserting a column here shifts everything it reads.
constexpr const char* CAMERA_COLUMNS =
    "instrument, image_width, image_height, pixel_size_um, binning_x, binning_y, bayer_pattern, read_mode";
// Only a frame that came off the sensor describes the camera: a master may be drizzled, binned
// in software or cropped, and would give one camera several resolutions.
constexpr const char* RAW_CAPTURE = "processing_origin IS NULL";

// Distinct capture blocks per component of one kind, for components of several spellings: one
// scan of the frames for all of them rather than one per component.
void count_shared_sessions(db::Session& db, std::string_view kind, std::vector<EquipmentUsage>& components) {
  // Components with a single spelling are left out, because their count of distinct blocks is
  // already exact. If two components name the same spelling, the first keeps it.
  std::map<std::string, size_t> component_of;  // spelling → index
  std::vector<std::string> spellings;
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].kind != kind || components[i].raw_names.size() < 2) continue;
    for (const auto& name : components[i].raw_names) {
      component_of.emplace(name, i);
      spellings.push_back(name);
    }
  }
  if (spellings.empty()) return;
  // Collecting ids in a set per component gives the union over its spellings: one seen in blocks 1
  // and 2 and another in blocks 2 and 3 would sum to 4, while the set holds 3.
  std::map<size_t, std::set<int64_t>> sessions;
  const std::string col = query::column("frame", kind);
  // The column name is spliced in because SQL cannot bind an identifier; the spellings are bound.
  // The at() in the callback relies on the IN list returning only spellings registered in
  // component_of.
  db.each("SELECT DISTINCT " + col + ", session_id FROM frame WHERE session_id IS NOT NULL AND " + col +
              " IN (SELECT value FROM json_each(?))",
          {text_list(spellings)},
          [&](const db::Row& row) { sessions[component_of.at(row.text(0))].insert(row.integer(1)); });
  // The condition must match the one that filled the map. A component whose frames belong to no
  // block gets an empty set here and so 0 nights.
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].kind == kind && components[i].raw_names.size() >= 2) {
      components[i].nights = static_cast<int64_t>(sessions[i].size());
    }
  }
}

// The listing of `usage`: `count(k, out)` appends the counted header spellings of one scanned
// kind; the confirmed names no frame carries follow, then the listing's order.
template <class Count>
std::vector<EquipmentUsage> spelling_listing(db::Session& db, std::optional<std::string_view> kind, Count&& count) {
  // Without a kind the listing covers all of KINDS; with one, the list shrinks to that single
  // entry and the same filter serves both the scan and the aliases.
  std::vector<std::string_view> kinds(KINDS.begin(), KINDS.end());
  if (kind) kinds = {*kind};
  const auto requested = [&](std::string_view k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
  const Aliases aliases = canonical_names(db);

  std::vector<EquipmentUsage> out;
  // KINDS and SCANNED_KINDS are separate lists: a requested kind that is not scanned gets its
  // records from the aliases alone.
  for (const std::string_view k : SCANNED_KINDS) {
    if (requested(k)) count(k, out);
  }
  // Keyed by kind and spelling together, since the same text may occur under two kinds and must
  // not hide an alias of the other one.
  std::set<std::pair<std::string, std::string>> seen;
  for (auto& u : out) {
    if (const auto it = aliases.find({u.kind, u.raw_name}); it != aliases.end()) u.canonical_name = it->second;
    seen.insert({u.kind, u.raw_name});
  }
  // The aliases cover every kind, hence the filter. Records added here have no frames behind them
  // and leave their counts at the defaults.
  for (const auto& [key, name] : aliases) {
    if (!requested(key.first) || seen.count(key)) continue;
    out.push_back(EquipmentUsage{.kind = key.first, .raw_name = key.second, .canonical_name = name});
  }
  // Within a kind, unresolved spellings come first whatever their size: one with 3 frames precedes
  // a resolved one with 500. The raw name settles equal frame counts, which keeps the order
  // reproducible.
  std::stable_sort(out.begin(), out.end(), [](const EquipmentUsage& a, const EquipmentUsage& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.resolved() != b.resolved()) return !a.resolved();
    if (a.frames != b.frames) return a.frames > b.frames;
    return a.raw_name < b.raw_name;
  });
  return out;
}

// Spellings folded into components, in the order of `inventory_usage`; `count_shared(out)`
// recounts the blocks of components of several spellings, which a sum would count twice.
template <class CountShared>
std::vector<EquipmentUsage> component_listing(std::vector<EquipmentUsage> spellings, CountShared&& count_shared) {
  // Groups are numbered in order of first appearance, and `index` maps kind and display name to
  // that number.
  std::vector<std::vector<EquipmentUsage>> groups;
  std::map<std::pair<std::string, std::string>, size_t> index;
  for (auto& record : spellings) {
    // The key must be taken before the record is moved into its group below.
    const auto key = std::pair(record.kind, record.display_name());
    // The candidate number is the position the next new group would get; for a known key
    // try_emplace ignores it and returns the number already stored.
    const auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(std::move(record));
  }

  std::vector<EquipmentUsage> out;
  out.reserve(groups.size());
  for (auto& group : groups) {
    // All records of a group share this name, as it is part of the grouping key. A separate string
    // is kept because the sort below moves the records around.
    const std::string display = group.front().display_name();
    // The spelling that equals the display name leads and so becomes the component's raw_name; the
    // others follow without regard to case. If no spelling equals it, the first in that order
    // leads.
    std::stable_sort(group.begin(), group.end(), [&](const EquipmentUsage& a, const EquipmentUsage& b) {
      const bool a_first = a.raw_name == display, b_first = b.raw_name == display;
      if (a_first != b_first) return a_first;
      return casefold(a.raw_name) < casefold(b.raw_name);
    });
    EquipmentUsage c{.kind = group.front().kind, .raw_name = group.front().raw_name};
    // One resolved spelling is enough to make the whole component count as confirmed, even when
    // others in the group only share its display name.
    bool confirmed = false;
    for (const auto& r : group) {
      c.raw_names.push_back(r.raw_name);
      c.frames += r.frames;
      c.lights += r.lights;
      c.nights += r.nights;
      confirmed = confirmed || r.resolved();
    }
    if (confirmed) c.canonical_name = display;
    out.push_back(std::move(c));
  }
  // Has to run once raw_names is complete, because the recount selects components by their number
  // of spellings. It replaces the summed nights of those components.
  count_shared(out);
  std::vector<std::string> folded;
  // Sorting positions instead of records lets each name be folded once rather than at every
  // comparison. The records stay in place until the order is final, then each is moved out exactly
  // once.
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    order[i] = i;
    folded.push_back(casefold(out[i].display_name()));
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::tie(out[a].kind, folded[a]) < std::tie(out[b].kind, folded[b]);
  });
  std::vector<EquipmentUsage> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

// The cameras among `components`: display name → empty facts, and spelling → display name
// (the first component naming a spelling keeps it).
struct CameraSpellings {
  std::map<std::string, CameraHeaderValues> result;
  std::map<std::string, std::string> display_of;
  // Holds the keys of display_of in the order first met, each once, ready to be bound as a list.
  std::vector<std::string> spellings;
};

CameraSpellings camera_spellings(const std::vector<EquipmentUsage>& components) {
  CameraSpellings out;
  for (const auto& c : components) {
    if (c.kind != INSTRUMENT) continue;
    // The bare subscript creates an entry with empty facts, so a camera without any usable record
    // still appears in the result.
    out.result[c.display_name()];
    // A record that was never folded has no raw_names; its single raw_name stands in for them.
    const std::vector<std::string> names = c.raw_names.empty() ? std::vector{c.raw_name} : c.raw_names;
    for (const auto& n : names) {
      if (out.display_of.emplace(n, c.display_name()).second) out.spellings.push_back(n);
    }
  }
  return out;
}

}  // namespace

// Tests the raw spelling and not the display name; for a folded component that is its leading
// spelling.
bool EquipmentUsage::is_mount() const { return kind == TELESCOPE && looks_like_a_mount(raw_name); }

// --- Names and inventory ---------------------------------------------------------------------

Aliases canonical_names(db::Session& db) {
  // The result is a snapshot: an alias saved afterwards shows up only after another call.
  Aliases aliases;
  db.each("SELECT kind, raw_name, canonical_name FROM equipment_alias", {}, [&](const db::Row& row) {
    aliases[{row.text(0), row.text(1)}] = row.text(2);
  });
  return aliases;
}

// The lookup is exact, so case and blanks matter. A name without an alias stands for itself, which
// means that a returned value does not prove a confirmation.
std::optional<std::string> canonical(const Aliases& aliases, std::string_view kind,
                                     const std::optional<std::string>& raw_name) {
  if (!raw_name || raw_name->empty()) return std::nullopt;
  const auto it = aliases.find({std::string(kind), *raw_name});
  return it != aliases.end() ? it->second : *raw_name;
}

std::vector<EquipmentUsage> usage(db::Session& db, std::optional<std::string_view> kind) {
  return spelling_listing(db, kind, [&](std::string_view k, std::vector<EquipmentUsage>& out) {
    const std::string col = query::column("f", k);
    // The raw-light condition is joined as an Sql piece so that its parameters travel with its
    // text. COUNT(DISTINCT) skips NULL, so a frame without a block adds to the frames but not to
    // the nights.
    const Sql sql = Sql("SELECT " + col + ", COUNT(*), COALESCE(SUM(CASE WHEN ") + raw_data::raw_lights("f") +
                    Sql(" THEN 1 ELSE 0 END), 0), COUNT(DISTINCT f.session_id) FROM frame AS f WHERE " + col +
                        " IS NOT NULL AND " + col + " <> '' GROUP BY " + col);
    db.each(sql.text, sql.params, [&](const db::Row& row) {
      out.push_back(EquipmentUsage{.kind = std::string(k),
                                   .raw_name = row.text(0),
                                   .frames = row.integer(1),
                                   .lights = row.integer(2),
                                   .nights = row.integer(3)});
    });
  });
}

std::vector<EquipmentUsage> usage(db::Session& db, const frame_census::FrameCensus& census,
                                  std::optional<std::string_view> kind) {
  return spelling_listing(db, kind, [&](std::string_view k, std::vector<EquipmentUsage>& out) {
    for (const auto& [name, use] : *census.names_of(k)) {
      // Mirrors the `<> ''` condition of the SQL variant, so both listings agree.
      if (name.empty()) continue;
      out.push_back(EquipmentUsage{.kind = std::string(k),
                                   .raw_name = name,
                                   .frames = use.frames,
                                   .lights = use.lights,
                                   .nights = static_cast<int64_t>(use.sessions.size())});
    }
  });
}

std::vector<EquipmentUsage> inventory_usage(db::Session& db) { return inventory_usage(db, usage(db)); }

// Takes spellings already counted by `usage`, which spares a caller that holds them a second
// count. The recount then needs at most one query per scanned kind.
std::vector<EquipmentUsage> inventory_usage(db::Session& db, std::vector<EquipmentUsage> spellings) {
  return component_listing(std::move(spellings), [&](std::vector<EquipmentUsage>& components) {
    for (const std::string_view kind : SCANNED_KINDS) count_shared_sessions(db, kind, components);
  });
}

std::vector<EquipmentUsage> inventory_usage(const frame_census::FrameCensus& census,
                                            std::vector<EquipmentUsage> spellings) {
  return component_listing(std::move(spellings), [&](std::vector<EquipmentUsage>& components) {
    for (auto& c : components) {
      const frame_census::Names* names = census.names_of(c.kind);
      // Components of one spelling keep their exact count, and a kind the census has no names for
      // keeps the sum.
      if (names && c.raw_names.size() >= 2) c.nights = frame_census::distinct_sessions(*names, c.raw_names);
    }
  });
}

std::map<std::string, CameraHeaderValues> camera_header_inventory(db::Session& db,
                                                                  const std::vector<EquipmentUsage>& components) {
  CameraSpellings cameras = camera_spellings(components);
  // Each camera contributes at least one spelling, so an empty list means there was no camera and
  // the result is empty too.
  if (cameras.spellings.empty()) return cameras.result;

  std::map<std::string, CameraFacts> facts;
  // DISTINCT reduces the many frames of a camera to its differing header combinations before they
  // are read.
  db.each(std::string("SELECT DISTINCT ") + CAMERA_COLUMNS + " FROM frame WHERE " + RAW_CAPTURE +
              " AND instrument IN (SELECT value FROM json_each(?))",
          {text_list(cameras.spellings)},
          [&](const db::Row& row) {
            facts[cameras.display_of.at(row.text(0))].add(frame_census::camera_record(row, 1));
          });
  // Only cameras with at least one record are overwritten; the others keep the empty entry made by
  // camera_spellings.
  for (const auto& [display, f] : facts) cameras.result[display] = f.values();
  return cameras.result;
}

std::map<std::string, CameraHeaderValues> camera_header_inventory(const frame_census::FrameCensus& census,
                                                                  const std::vector<EquipmentUsage>& components) {
  CameraSpellings cameras = camera_spellings(components);
  std::map<std::string, CameraFacts> facts;
  for (const auto& spelling : cameras.spellings) {
    const auto seen = census.cameras.find(spelling);
    // A spelling without camera records is passed over before `facts` gets an entry for its
    // camera.
    if (seen == census.cameras.end()) continue;
    CameraFacts& f = facts[cameras.display_of.at(spelling)];
    for (const auto& record : seen->second) f.add(record);
  }
  for (const auto& [display, f] : facts) cameras.result[display] = f.values();
  return cameras.result;
}

// Treats all given names as one camera and merges their facts. No alias is looked up, so the
// caller must pass every spelling that belongs to it.
CameraHeaderValues camera_header_values(db::Session& db, const std::vector<std::string>& raw_names) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& n : raw_names) {
    if (!n.empty() && seen.insert(n).second) names.push_back(n);
  }
  if (names.empty()) return {};
  CameraFacts facts;
  db.each(std::string("SELECT DISTINCT ") + CAMERA_COLUMNS + " FROM frame WHERE " + RAW_CAPTURE +
              " AND instrument IN (SELECT value FROM json_each(?))",
          {text_list(names)}, [&](const db::Row& row) { facts.add(frame_census::camera_record(row, 1)); });
  return facts.values();
}

// Because `usage` also lists aliases that no frame carries, a confirmed name is offered here
// before its first frame arrives.
std::vector<std::string> component_names(db::Session& db, std::string_view kind) {
  std::set<std::string> names;
  for (const auto& u : usage(db, kind)) {
    if (!u.display_name().empty()) names.insert(u.display_name());
  }
  return sorted_folded(names);
}

// Brings spellings that differ only in case or separators to one form: "Main-Scope_80" and "main
// scope 80" both give "main scope 80".
std::string compact(std::string_view raw_name) {
  std::string spaced(raw_name);
  std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
  return to_lower(join(split(spaced), " "));
}

bool looks_like_a_mount(const std::optional<std::string>& raw_name) {
  if (!raw_name || raw_name->empty()) return false;
  static constexpr std::string_view MARKERS[] = {"eqmod", "mount", "eq3", "eq5",  "eq6",  "heq5",    "neq6",
                                                 "am3",   "am5",   "cem", "gem",  "avx",  "cgx",     "cgem",
                                                 "ioptron", "skywatcher az"};
  // A marker matches anywhere in the compact text, even inside a longer word: "Side_Mount 2"
  // becomes "side mount 2" and contains "mount". Markers must therefore be in compact form
  // themselves; one with a capital or a hyphen would never match.
  const std::string c = compact(*raw_name);
  return std::any_of(std::begin(MARKERS), std::end(MARKERS),
                     [&](std::string_view m) { return c.find(m) != std::string::npos; });
}

// Only confirmed names of this kind become candidates, each once however many spellings share it.
Suggester::Suggester(const Aliases& aliases, std::string_view kind) : kind_(kind) {
  std::set<std::string> names;
  for (const auto& [key, name] : aliases) {
    if (key.first == kind) names.insert(name);
  }
  // Names in code-point order; of two names with one compact form the later one stays.
  std::map<std::u32string, std::string> by_key;
  // Keys are held as code points so that lengths and ratios count characters, not UTF-8 bytes.
  for (const auto& name : names) by_key[code_points(compact(name))] = name;
  // Leaves keys_ ordered by compact form. The tie rule in `suggest` depends on that order.
  for (auto& [key, name] : by_key) keys_.push_back({key, std::move(name)});
}

Suggestion Suggester::suggest(std::string_view raw_name) const {
  const std::u32string raw = code_points(compact(raw_name));
  const Key* winner = nullptr;
  // Starting at the cutoff and accepting equality lets a ratio exactly at the cutoff still win.
  double best = SUGGESTION_CUTOFF;
  for (const Key& key : keys_) {
    // No ratio can exceed what the shorter text allows; skipping those keeps large inventories
    // fast. Ties go to the later key, so a bound equal to the best still needs the full ratio.
    const size_t total = key.compact.size() + raw.size();
    // With 4 and 12 characters at most 4 can match on each side, so the ratio cannot exceed 2 * 4
    // / 16 = 0.5 and the costly comparison is skipped once `best` is higher. Two empty texts take
    // the value 1.0, which avoids a division by zero.
    const double bound = total ? 2.0 * static_cast<double>(std::min(key.compact.size(), raw.size())) /
                                     static_cast<double>(total)
                               : 1.0;
    if (bound < best) continue;
    const double ratio = similarity_ratio(key.compact, raw);
    if (ratio >= best) {
      best = ratio;
      winner = &key;
    }
  }
  // A winner identical to the spelling offers nothing new. The next best name is not tried in its
  // place; control goes on to the mount test.
  if (winner && winner->name != raw_name) return {winner->name, std::string(FROM_CONFIRMED)};
  if (kind_ == TELESCOPE && looks_like_a_mount(std::string(raw_name))) return {std::nullopt, std::string(FROM_MOUNT)};
  return {};
}

// Reads the alias table anew for a single name. For many names, build one Suggester and reuse it,
// as `pending` does.
Suggestion suggest(db::Session& db, std::string_view kind, std::string_view raw_name) {
  const Aliases all = canonical_names(db);
  return Suggester(all, kind).suggest(raw_name);
}

std::vector<EquipmentUsage> pending(db::Session& db) {
  const Aliases aliases = canonical_names(db);
  // One suggester per kind, built when the first unresolved spelling of that kind turns up, so its
  // keys are prepared once and not per spelling.
  std::map<std::string, Suggester, std::less<>> suggesters;
  std::vector<EquipmentUsage> out;
  for (auto& u : usage(db)) {
    if (u.resolved()) continue;
    auto it = suggesters.find(u.kind);
    if (it == suggesters.end()) it = suggesters.emplace(u.kind, Suggester(aliases, u.kind)).first;
    // Tests the source and not the name, because a suspected mount has a source but no name to
    // propose. A spelling with neither is left out although it is unresolved.
    if (it->second.suggest(u.raw_name).source) out.push_back(std::move(u));
  }
  return out;
}

// Counts what `pending` lists, at the full cost of its comparisons; unresolved spellings without a
// suggestion are not included.
int64_t unresolved_count(db::Session& db) { return static_cast<int64_t>(pending(db).size()); }

// --- Confirmations ---------------------------------------------------------------------------

db::EquipmentAlias save_alias(db::Session& db, std::string_view kind, std::string_view raw_name,
                              std::string_view canonical_name, std::optional<std::string> notes) {
  require_kind(kind);
  // Only the canonical name is stripped. The raw name is stored as given, since lookups compare it
  // exactly with the header text.
  std::string name = strip(canonical_name);
  if (name.empty()) throw ValueError("a canonical name cannot be empty");
  auto rows = db::select<db::EquipmentAlias>(db, "WHERE kind = ? AND raw_name = ?",
                                             {std::string(kind), std::string(raw_name)});
  if (!rows.empty()) {
    db::EquipmentAlias alias = std::move(rows.front());
    alias.canonical_name = std::move(name);
    // Notes are replaced along with the name: an absent value clears what was stored.
    alias.notes = std::move(notes);
    db::update(db, alias);
    return alias;
  }
  db::EquipmentAlias alias{.kind = std::string(kind),
                           .raw_name = std::string(raw_name),
                           .canonical_name = std::move(name),
                           .notes = std::move(notes)};
  db::insert(db, alias);
  return alias;
}

bool delete_alias(db::Session& db, std::string_view kind, std::string_view raw_name) {
  return db.exec("DELETE FROM equipment_alias WHERE kind = ? AND raw_name = ?",
                 {std::string(kind), std::string(raw_name)}) > 0;
}

void merge_components(db::Session& db, std::string_view kind, std::string_view source_name,
                      std::string_view target_name) {
  require_kind(kind);
  if (source_name == target_name) throw ValueError("source and target component must differ");
  // Existence is judged by display name over the full listing, so a confirmed name without frames
  // can also be source or target.
  const auto records = usage(db, kind);
  const auto has_display = [&](std::string_view name) {
    return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.display_name() == name; });
  };
  if (!has_display(source_name) || !has_display(target_name)) {
    throw ValueError("source and target component must exist");
  }
  // Validated here so that a refusal comes before the first alias is written.
  const std::string target = strip(target_name);
  if (target.empty()) throw ValueError("a canonical name cannot be empty");

  std::vector<std::string> spellings;
  for (const auto& r : records) {
    if (r.display_name() == source_name) spellings.push_back(r.raw_name);
  }
  // The source's display name may exist only as a canonical name. Adding it sends later headers
  // with that text to the target as well, and lets the update below find setups stored under it:
  // for source "Cam A" with spellings "cam-a" and "cam_a", three aliases are written.
  if (std::find(spellings.begin(), spellings.end(), source_name) == spellings.end()) {
    spellings.emplace_back(source_name);
  }
  // Every spelling is pointed straight at the target, because `canonical` makes a single lookup
  // and does not follow one alias to another.
  for (const auto& spelling : spellings) save_alias(db, kind, spelling, target);

  // Setups store names for these two kinds only; for other kinds the aliases complete the merge.
  // The column is one of two fixed texts, so it can be spliced into the statement.
  const char* column = kind == INSTRUMENT ? "camera_name" : kind == TELESCOPE ? "telescope_name" : nullptr;
  if (!column) return;
  db.exec(cat("UPDATE equipment_setup SET ", column, " = ? WHERE ", column, " IN (SELECT value FROM json_each(?))"),
          {target, text_list(spellings)});
}

// --- Setups ----------------------------------------------------------------------------------

std::vector<SetupUsage> setups(db::Session& db) {
  std::vector<SetupUsage> out;
  // The left join keeps setups without sessions. Their joined columns are NULL, which COUNT
  // ignores, so both counts are 0. The indexes in the callback follow the order of the select
  // list.
  db.each(
      "SELECT e.id, e.name, e.camera_name, e.telescope_name, e.color, e.sensor_width_px, e.sensor_height_px,"
      " e.pixel_size_um, e.focal_reducer, COUNT(s.id), COUNT(DISTINCT s.project_id)"
      " FROM equipment_setup AS e LEFT JOIN session AS s ON s.setup_id = e.id"
      " GROUP BY e.id ORDER BY e.name",
      {}, [&](const db::Row& r) {
        out.push_back(SetupUsage{.setup_id = r.integer(0),
                                 .name = r.text(1),
                                 .camera_name = r.text(2),
                                 .telescope_name = r.text(3),
                                 .color = r.opt_text(4).value_or(""),
                                 .sensor_width_px = r.opt_integer(5),
                                 .sensor_height_px = r.opt_integer(6),
                                 .pixel_size_um = r.opt_real(7),
                                 .focal_reducer = r.opt_real(8),
                                 .sessions = r.integer(9),
                                 .projects = r.integer(10)});
      });
  return out;
}

db::EquipmentSetup save_setup(db::Session& db, const SetupInput& input) {
  std::string name = strip(input.name), camera = strip(input.camera_name), telescope = strip(input.telescope_name);
  if (name.empty() || camera.empty() || telescope.empty()) {
    throw ValueError("setup name, camera and telescope are required");
  }
  // An absent value passes, while zero is refused just as a negative number is.
  const auto refuse_unless_positive = [](const auto& value, std::string_view key) {
    // NaN is not positive either.
    if (value && !(*value > 0)) throw ValueError(cat(key, " must be positive when it is given"));
  };
  refuse_unless_positive(input.sensor_width_px, "sensor_width_px");
  refuse_unless_positive(input.sensor_height_px, "sensor_height_px");
  refuse_unless_positive(input.pixel_size_um, "pixel_size_um");
  refuse_unless_positive(input.focal_reducer, "focal_reducer");

  std::optional<db::EquipmentSetup> existing;
  // If no row comes back for the id, `existing` stays empty and the input is inserted as a new
  // setup.
  if (input.setup_id) existing = db::get<db::EquipmentSetup>(db, *input.setup_id);
  // Said in words here rather than left to the unique constraint's own text at the flush.
  if (db.query_one("SELECT 1 FROM equipment_setup WHERE name = ? AND id IS NOT ?",
                   {name, existing ? db::Value(existing->id) : db::null_value()})) {
    // Reached when another row holds the name; a setup keeping its own name is excluded by its id.
    // For a new setup the bound id is NULL, and `IS NOT` then holds for every stored id, where
    // `<>` would yield NULL and find no duplicate.
    throw ValueError(cat("a setup named '", name, "' already exists"));
  }

  // Starting from the stored row carries its id, and any column not assigned below, into the
  // update.
  db::EquipmentSetup setup = existing.value_or(db::EquipmentSetup{});
  setup.name = std::move(name);
  setup.camera_name = std::move(camera);
  setup.telescope_name = std::move(telescope);
  setup.color = input.color;
  setup.sensor_width_px = input.sensor_width_px;
  setup.sensor_height_px = input.sensor_height_px;
  setup.pixel_size_um = input.pixel_size_um;
  setup.focal_reducer = input.focal_reducer;
  if (existing) {
    db::update(db, setup);
  } else {
    db::insert(db, setup);
  }
  return setup;
}

// An absent setup_id detaches the session from its setup. The lookup comes first because an UPDATE
// for an unknown session would change nothing without saying so.
void assign_setup(db::Session& db, int64_t session_id, std::optional<int64_t> setup_id) {
  if (!db.query_one("SELECT 1 FROM session WHERE id = ?", {session_id})) {
    throw ValueError(cat("unknown session ", session_id));
  }
  db.exec("UPDATE session SET setup_id = ? WHERE id = ?", {db::to_value(setup_id), session_id});
}

bool delete_setup(db::Session& db, int64_t setup_id) {
  if (!db.query_one("SELECT 1 FROM equipment_setup WHERE id = ?", {setup_id})) return false;
  // Sessions are released before the row goes, so none is left pointing at a deleted setup; the
  // sessions themselves remain.
  db.exec("UPDATE session SET setup_id = NULL WHERE setup_id = ?", {setup_id});
  db.exec("DELETE FROM equipment_setup WHERE id = ?", {setup_id});
  return true;
}

std::optional<int64_t> matching_setup_id(db::Session& db, const std::optional<std::string>& camera_name,
                                         const std::optional<std::string>& telescope_name) {
  // Reads the alias table on each call. When matching many sessions, load the aliases once and use
  // the other overload.
  return matching_setup_id(db, canonical_names(db), camera_name, telescope_name);
}

std::optional<int64_t> matching_setup_id(db::Session& db, const Aliases& aliases,
                                         const std::optional<std::string>& camera_name,
                                         const std::optional<std::string>& telescope_name) {
  // Setups are compared by exact text with the resolved names. This is why merge_components
  // rewrites the names stored in setups: otherwise a merged camera would no longer find its setup.
  const auto camera = canonical(aliases, INSTRUMENT, camera_name);
  const auto telescope = canonical(aliases, TELESCOPE, telescope_name);
  if (!camera || !telescope) return std::nullopt;
  // Two setups for one rig are equally plausible: the rule never picks one.
  const auto rows =
      db.query("SELECT id FROM equipment_setup WHERE camera_name = ? AND telescope_name = ? LIMIT 2", {*camera, *telescope});
  // Two rows are enough to tell a single match from several; no match and an ambiguous one both
  // give nothing.
  if (rows.size() != 1) return std::nullopt;
  return rows.front().integer(0);
}

}  // namespace corvane::equipment
