/*
 * Sorts raw lights into pots by the per-line verdict stored with each frame, and totals them per
 * pot. The frame query hands each row to the row form of stored_verdict, which streams a text
 * detail through a small SAX handler and turns to the full parse only where the handler cannot
 * rebuild a value. Both routes must sort lines alike and in the same order, so a change to one has
 * to be made in the other. The pots then go into the frame list, which the summary folds into
 * fixed totals. No state outlives a call.
 */
#include "domain/projects/quarantine_pots.hpp"

#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "util/error.hpp"

namespace corvane::quarantine_pots {

// The position in POTS picks the label, so POT_LABELS has to keep the same order as POTS.
std::string_view pot_label(std::string_view pot) {
  for (size_t i = 0; i < POTS.size(); ++i) {
    if (POTS[i] == pot) return POT_LABELS[i];
  }
  return {};
}

namespace {

// A missing or null "line" gives an empty name, yet the entry still counts as a line. A name that
// is no string is written out as JSON, so the number 7 becomes "7".
std::string line_name(const Json& entry) {
  const auto line = entry.find("line");
  if (line == entry.end() || line->is_null()) return {};
  return line->is_string() ? line->get<std::string>() : json_compact(*line);
}

}  // namespace

Pot pot_of(const std::optional<std::string>& source, const std::optional<Json>& detail) {
  Pot out;
  // An absent source also differs from SOURCE, so a frame without a verdict leaves here
  // unassessed.
  if (source != verdicts::SOURCE || !detail || !detail->is_object()) return out;
  const auto lines = detail->find("lines");
  if (lines == detail->end() || !lines->is_array() || lines->empty()) return out;
  for (const Json& entry : *lines) {
    // Only object entries are verdicts of a line; anything else in the list is skipped.
    if (!entry.is_object()) continue;
    const auto flag = entry.find("usable");
    // Only a JSON boolean true passes; the number 1, the text "true" or a missing flag put the
    // line among the unusable ones.
    const bool usable = flag != entry.end() && flag->is_boolean() && flag->get<bool>();
    (usable ? out.usable_lines : out.unusable_lines).push_back(line_name(entry));
  }
  // A list without a single object leaves both sides empty. Without this check it would pass the
  // next test and land in "keep".
  if (out.usable_lines.empty() && out.unusable_lines.empty()) return out;
  if (out.unusable_lines.empty()) {
    out.pot = POT_KEEP;
  } else if (out.usable_lines.empty()) {
    out.pot = POT_REJECT;
  } else {
    out.pot = POT_PARTIAL;
  }
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::string FramePot::summary() const {
  if (pot == POT_UNASSESSED) return std::string(pot_label(POT_UNASSESSED));
  // A lone usable line without a name joins to an empty text, so the pot's label is shown instead.
  if (unusable_lines.empty()) {
    const std::string usable = joined(usable_lines);
    return usable.empty() ? std::string(pot_label(POT_KEEP)) : usable;
  }
  if (usable_lines.empty()) return "none of " + joined(unusable_lines);
  return joined(usable_lines) + " only (" + joined(unusable_lines) + " out)";
}

std::vector<FramePot> frame_pots(db::Session& db, std::optional<int64_t> project_id) {
  std::vector<FramePot> out;
  // The callback below reads these columns by position, so a change to the select list must change
  // its indexes too. The alias "f" has to match the one given to raw_lights.
  query::Sql sql = query::Sql(
                       "SELECT f.id, f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail,"
                       " f.quarantined_at IS NOT NULL FROM frame AS f WHERE ") +
                   raw_data::raw_lights("f");
  if (project_id) sql += query::Sql(" AND f.project_id = ?", {*project_id});
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    // Only the pot is taken; the bandwidths read beside it are dropped here.
    Pot pot = stored_verdict(row.opt_text(3), row, 4).pot;
    out.push_back({.frame_id = row.integer(0),
                   .pot = std::move(pot.pot),
                   .filter_name = row.opt_text(1),
                   .usable_lines = std::move(pot.usable_lines),
                   .unusable_lines = std::move(pot.unusable_lines),
                   .exposure_seconds = row.opt_real(2).value_or(0.0),
                   .quarantined = row.boolean(5)});
  });
  return out;
}

std::vector<PotSummary> empty_totals() {
  std::vector<PotSummary> out;
  for (const auto pot : POTS) out.push_back({.pot = std::string(pot)});
  return out;
}

// A text that matches no total adds nothing, and no new row is made for it.
void add_to_totals(std::vector<PotSummary>& totals, std::string_view pot, double seconds, bool quarantined) {
  for (auto& total : totals) {
    if (total.pot != pot) continue;
    ++total.frames;
    total.seconds += seconds;
    if (quarantined) ++total.quarantined;
  }
}

std::vector<PotSummary> summary(db::Session& db, std::optional<int64_t> project_id) {
  std::vector<PotSummary> out = empty_totals();
  // A frame's pot is always one of the four in POTS, so the frame counts of the totals add up to
  // the number of lights read.
  for (const FramePot& frame : frame_pots(db, project_id)) {
    add_to_totals(out, frame.pot, frame.exposure_seconds, frame.quarantined);
  }
  return out;
}

std::optional<Json> stored_detail(const db::Row& row, size_t column) {
  if (row.is_null(column)) return std::nullopt;
  try {
    return row.opt_json(column);
  } catch (const Error&) {
    // Only Error is turned into "no detail"; an exception of another type still reaches the
    // caller.
    return std::nullopt;
  }
}

namespace {

// Walks the lines a second time for the bandwidths. Its test for a usable line must stay equal to
// the one in pot_of, because usable_bandwidths[i] belongs to usable_lines[i].
StoredVerdict verdict_of(const std::optional<std::string>& source, const std::optional<Json>& detail) {
  StoredVerdict out{.pot = pot_of(source, detail), .usable_bandwidths = {}};
  // Having a usable line also proves that the detail is present and holds a "lines" array, which
  // the access below relies on.
  if (out.pot.usable_lines.empty()) return out;
  for (const Json& entry : detail->at("lines")) {
    if (!entry.is_object()) continue;
    const auto flag = entry.find("usable");
    if (flag == entry.end() || !flag->is_boolean() || !flag->get<bool>()) continue;
    const auto width = entry.find("bandwidth_nm");
    // A width that is missing or no number still takes its place as an empty value, so later
    // widths stay beside their own lines.
    out.usable_bandwidths.push_back(width != entry.end() && width->is_number() ? std::optional(width->get<double>())
                                                                               : std::nullopt);
  }
  return out;
}

// Follows the parse of a verdict detail and keeps only what a pot needs. A repeated key takes its
// last value, as the full parse does. A line name that is a list or an object would need that
// value written out again: such a detail is parsed in full instead.
class VerdictLines {
 public:
  struct Entry {
    bool is_object = false;
    bool usable = false;
    std::string line;
    std::optional<double> bandwidth;
  };
  bool root_is_object = false;
  bool lines_are_array = false;
  // Stays set even when a later "lines" key replaces the entries; that costs a full parse but does
  // not change the result.
  bool needs_full_parse = false;
  std::vector<Entry> entries;

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return scalar(Json(v)); }
  bool string(std::string& v) {
    // The name is moved straight into the entry, with no Json value built for it.
    if (at_line_name()) {
      entries.back().line = std::move(v);
      return true;
    }
    // A null stands in for the text: "usable" and "bandwidth_nm" treat both alike, as neither a
    // boolean nor a number.
    return scalar(Json());
  }
  bool binary(Json::binary_t&) { return scalar(Json()); }
  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    key_ = std::move(name);
    return true;
  }
  // Returning false makes sax_parse report failure, and stored_verdict then answers unassessed.
  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  // OTHER marks a container whose contents are ignored; whatever opens inside it is OTHER as well,
  // so a "line" key nested deeper is never mistaken for a line's name.
  enum class Place { ROOT, LINES, ENTRY, OTHER };
  std::vector<Place> open_;
  // The last key met. It may be stale after a nested container closes, but the next value of an
  // object brings its own key first, and array elements are placed without looking at it.
  std::string key_;

  bool at_line_name() const { return !open_.empty() && open_.back() == Place::ENTRY && key_ == "line"; }

  // A value arrives inside the innermost open container; returns where a container value opens.
  Place placed(bool container, bool object, const Json* value) {
    if (open_.empty()) {
      root_is_object = object;
      return object ? Place::ROOT : Place::OTHER;
    }
    switch (open_.back()) {
      case Place::ROOT:
        if (key_ == "lines") {
          lines_are_array = container && !object;
          // Drops what an earlier "lines" key collected: for {"lines":[{}],"lines":5} no entry is
          // left and the array flag is false.
          entries.clear();
          if (lines_are_array) return Place::LINES;
        }
        return Place::OTHER;
      case Place::LINES:
        // Elements that are no objects are recorded too and skipped by the reader. An object
        // pushed here stays the last entry until it closes, so entries.back() below is the one
        // being read.
        entries.push_back({.is_object = object});
        return object ? Place::ENTRY : Place::OTHER;
      case Place::ENTRY: {
        Entry& entry = entries.back();
        if (key_ == "usable") {
          // For a container the value pointer is null, so a list or object here resets the flag to
          // false, also after an earlier true.
          entry.usable = value && value->is_boolean() && value->get<bool>();
        } else if (key_ == "line") {
          if (container) {
            needs_full_parse = true;
          } else {
            entry.line = value->is_null() ? std::string() : json_compact(*value);
          }
        } else if (key_ == "bandwidth_nm") {
          entry.bandwidth = value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
        }
        return Place::OTHER;
      }
      case Place::OTHER: return Place::OTHER;
    }
    return Place::OTHER;
  }
  bool scalar(const Json& value) {
    placed(false, false, &value);
    return true;
  }
  bool open(bool object) {
    // Each opening pushes one place and each closing pops one, so the back of the stack is the
    // innermost open container.
    open_.push_back(placed(true, object, nullptr));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
};

}  // namespace

StoredVerdict stored_verdict(const std::optional<std::string>& source, std::string_view detail) {
  if (source != verdicts::SOURCE) return {};
  VerdictLines lines;
  try {
    if (!Json::sax_parse(detail.begin(), detail.end(), &lines)) return {};
  } catch (const Json::exception&) {
    // Text that does not parse gives the unassessed default, the same answer the full parse route
    // gives.
    return {};
  }
  if (lines.needs_full_parse) {
    try {
      return verdict_of(source, parse_json(detail));
    } catch (const Error&) {
      return {};
    }
  }
  StoredVerdict out;
  if (!lines.root_is_object || !lines.lines_are_array) return out;
  for (VerdictLines::Entry& entry : lines.entries) {
    if (!entry.is_object) continue;
    if (entry.usable) {
      out.pot.usable_lines.push_back(std::move(entry.line));
      // Pushed together with the name above, so both lists keep equal length and order.
      out.usable_bandwidths.push_back(entry.bandwidth);
    } else {
      out.pot.unusable_lines.push_back(std::move(entry.line));
    }
  }
  // The same decision as in pot_of: no object entries is unassessed, one empty side gives "keep"
  // or "reject", and lines on both sides give "partial".
  if (out.pot.usable_lines.empty() && out.pot.unusable_lines.empty()) return out;
  if (out.pot.unusable_lines.empty()) {
    out.pot.pot = POT_KEEP;
  } else if (out.pot.usable_lines.empty()) {
    out.pot.pot = POT_REJECT;
  } else {
    out.pot.pot = POT_PARTIAL;
  }
  return out;
}

StoredVerdict stored_verdict(const std::optional<std::string>& source, const db::Row& row, size_t column) {
  // The source is tested before the column is touched, so details of other verdicts are never
  // parsed.
  if (source != verdicts::SOURCE || row.is_null(column)) return {};
  // Text goes to the streaming reader; a value of another storage type goes through the row's own
  // JSON conversion and the full route.
  if (const auto* text = std::get_if<std::string>(&row[column])) return stored_verdict(source, *text);
  return verdict_of(source, stored_detail(row, column));
}

}  // namespace corvane::quarantine_pots
