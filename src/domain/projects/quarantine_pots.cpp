#include "domain/projects/quarantine_pots.hpp"

#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "util/error.hpp"

namespace corvane::quarantine_pots {

std::string_view pot_label(std::string_view pot) {
  for (size_t i = 0; i < POTS.size(); ++i) {
    if (POTS[i] == pot) return POT_LABELS[i];
  }
  return {};
}

namespace {

std::string line_name(const Json& entry) {
  const auto line = entry.find("line");
  if (line == entry.end() || line->is_null()) return {};
  return line->is_string() ? line->get<std::string>() : json_compact(*line);
}

}  // namespace

Pot pot_of(const std::optional<std::string>& source, const std::optional<Json>& detail) {
  Pot out;
  if (source != verdicts::SOURCE || !detail || !detail->is_object()) return out;
  const auto lines = detail->find("lines");
  if (lines == detail->end() || !lines->is_array() || lines->empty()) return out;
  for (const Json& entry : *lines) {
    // Only object entries are verdicts of a line; anything else in the list is skipped.
    if (!entry.is_object()) continue;
    const auto flag = entry.find("usable");
    const bool usable = flag != entry.end() && flag->is_boolean() && flag->get<bool>();
    (usable ? out.usable_lines : out.unusable_lines).push_back(line_name(entry));
  }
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
  if (unusable_lines.empty()) {
    const std::string usable = joined(usable_lines);
    return usable.empty() ? std::string(pot_label(POT_KEEP)) : usable;
  }
  if (usable_lines.empty()) return "none of " + joined(unusable_lines);
  return joined(usable_lines) + " only (" + joined(unusable_lines) + " out)";
}

std::vector<FramePot> frame_pots(db::Session& db, std::optional<int64_t> project_id) {
  std::vector<FramePot> out;
  query::Sql sql = query::Sql(
                       "SELECT f.id, f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail,"
                       " f.quarantined_at IS NOT NULL FROM frame AS f WHERE ") +
                   raw_data::raw_lights("f");
  if (project_id) sql += query::Sql(" AND f.project_id = ?", {*project_id});
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::optional<std::string> source = row.opt_text(3);
    Pot pot = source == verdicts::SOURCE ? pot_of(source, stored_detail(row, 4)) : Pot{};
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
    return std::nullopt;
  }
}

}  // namespace corvane::quarantine_pots
