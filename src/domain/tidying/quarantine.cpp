#include "domain/tidying/quarantine.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "platform/fs.hpp"
#include "util/json.hpp"

namespace corvane::quarantine {

namespace files = platform::files;
using organizer::OrganisePlan;
using organizer::PlanError;

namespace {

// A frame's file as the organiser finds it: the stored path under its volume's known mount, or
// the stored text itself when no mount is known (never resolved against the working folder).
std::optional<fs::path> frame_source(const db::Frame& frame, const std::optional<db::StorageLocation>& location,
                                     organizer::Placement& placement) {
  if (!location || !location->last_known_mount || location->last_known_mount->empty()) {
    return destination::text_path(frame.relative_path);
  }
  try {
    return destination::text_path(storage_paths::file_on_volume(*location->last_known_mount, frame.relative_path));
  } catch (const storage_paths::PathOutsideVolumeError& e) {
    placement.skip(frame.id, destination::text_path(frame.relative_path), std::string(e.what()));
    return std::nullopt;
  }
}

template <class R>
const R* cached(db::Session& db, std::map<int64_t, std::optional<R>>& cache, const std::optional<int64_t>& id) {
  if (!id) return nullptr;
  auto it = cache.find(*id);
  if (it == cache.end()) it = cache.emplace(*id, db::get<R>(db, *id)).first;
  return it->second ? &*it->second : nullptr;
}

OrganisePlan plan_frames(db::Session& db, const fs::path& root, std::string_view rule, bool include_companions,
                         const std::vector<int64_t>& ids) {
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  organizer::Placement placement(db, root, include_companions, std::string(TARGET_TAKEN));
  if (ids.empty()) return placement.finish();
  const equipment::Aliases aliases = equipment::canonical_names(db);
  std::map<int64_t, std::optional<db::ObservingSession>> sessions;
  std::map<int64_t, std::optional<db::Project>> projects;
  std::map<int64_t, std::optional<db::StorageLocation>> locations;
  const auto frames = db::select<db::Frame>(db, "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY relative_path",
                                            {json_compact(Json(ids))});
  for (const db::Frame& frame : frames) {
    const db::ObservingSession* session = cached(db, sessions, frame.session_id);
    const db::Project* project = cached(db, projects, frame.project_id);
    const db::StorageLocation* location = cached(db, locations, frame.storage_location_id);
    const auto source =
        frame_source(frame, location ? std::optional<db::StorageLocation>(*location) : std::nullopt, placement);
    if (!source) continue;
    const auto folder = organizer::relative_target(frame, session, project, rule,
                                                   organizer::DEFAULT_POOL_TEMPLATE, aliases);
    if (!folder) {
      placement.skip(frame.id, *source, std::string(CANNOT_PLACE));
      continue;
    }
    placement.place(frame, *source, *folder);
  }
  return placement.finish();
}

template <class Wanted>
std::vector<int64_t> selected(db::Session& db, Wanted wanted) {
  std::vector<int64_t> ids;
  for (const auto& pot : quarantine_pots::frame_pots(db)) {
    if (wanted(pot)) ids.push_back(pot.frame_id);
  }
  return ids;
}

}  // namespace

OrganisePlan build_quarantine_plan(db::Session& db, const fs::path& root, std::string_view rule,
                                   bool include_companions) {
  // The rule is checked before anything is read, so an unusable rule never costs a pass.
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  const auto ids = selected(
      db, [](const quarantine_pots::FramePot& p) { return p.pot == quarantine_pots::POT_REJECT && !p.quarantined; });
  return plan_frames(db, root, rule, include_companions, ids);
}

OrganisePlan build_restore_plan(db::Session& db, const fs::path& root, std::string_view rule, bool include_companions,
                                bool all_frames) {
  if (auto issue = organizer::template_issue(rule)) throw PlanError(std::move(*issue));
  const auto ids = selected(db, [all_frames](const quarantine_pots::FramePot& p) {
    return p.quarantined && (all_frames || p.pot != quarantine_pots::POT_REJECT);
  });
  return plan_frames(db, root, rule, include_companions, ids);
}

manifest::Manifest execute(db::Session& db, const OrganisePlan& plan, bool quarantining,
                           const durable_run::Progress& on_progress) {
  return durable_run::execute_plan(db, plan, on_progress, quarantining ? manifest::QUARANTINE : manifest::RESTORE);
}

run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& run) { return organizer::undo(db, run); }

// ----- Working sets -----

std::string WorkingSet::filter_label() const {
  return filter_name.empty() ? std::string(NO_FILTER_LABEL) : filter_name;
}

std::string WorkingSet::directory_name() const {
  std::string name = (filter_name.empty() ? std::string(NO_FILTER_FOLDER) : filter_name) + " - " + line;
  if (bandwidth_nm && *bandwidth_nm != 0.0) name += " " + organizer::number_text(*bandwidth_nm) + "nm";
  return organizer::sanitise(name, std::string(EMPTY_NAME_FOLDER)).value_or(std::string(EMPTY_NAME_FOLDER));
}

Overview overview(db::Session& db, bool include_partial) {
  // Every raw light once, in capture order (frames without a capture time first), for both the
  // pot totals and the sets; a stored verdict is parsed once.
  query::Sql sql = query::Sql(
                       "SELECT f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail,"
                       " f.relative_path, p.name, l.last_known_mount, f.quarantined_at IS NOT NULL"
                       " FROM frame AS f LEFT JOIN project AS p ON p.id = f.project_id"
                       " LEFT JOIN storage_location AS l ON l.id = f.storage_location_id WHERE ") +
                   raw_data::raw_lights("f") + query::Sql(" ORDER BY f.captured_at IS NOT NULL, f.captured_at, f.id");
  Overview out{.pots = quarantine_pots::empty_totals(), .sets = {}};
  using Key = std::tuple<std::string, std::string, std::string>;
  std::map<Key, WorkingSet> sets;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const double seconds = row.opt_real(1).value_or(0.0);
    quarantine_pots::StoredVerdict verdict = quarantine_pots::stored_verdict(row.opt_text(2), row, 3);
    const quarantine_pots::Pot& pot = verdict.pot;
    quarantine_pots::add_to_totals(out.pots, pot.pot, seconds, row.boolean(7));
    if (pot.pot != quarantine_pots::POT_KEEP && (pot.pot != quarantine_pots::POT_PARTIAL || !include_partial)) return;
    const std::string project = row.opt_text(5).value_or(std::string(UNASSIGNED));
    const std::string filter = row.opt_text(0).value_or(std::string());
    const std::string stored = row.text(4);
    const std::optional<std::string> mount = row.opt_text(6);
    std::optional<std::string> file;
    if (mount && !mount->empty()) file = storage_paths::path_on_volume(*mount, stored);
    const fs::path path = destination::text_path(file.value_or(stored));
    for (size_t i = 0; i < pot.usable_lines.size(); ++i) {
      const std::string& line = pot.usable_lines[i];
      auto [it, added] = sets.try_emplace(Key{project, filter, line});
      WorkingSet& set = it->second;
      if (added) {
        set.project = project;
        set.filter_name = filter;
        set.line = line;
        set.bandwidth_nm = verdict.usable_bandwidths[i];
      }
      set.sources.push_back(path);
      set.seconds += seconds;
    }
  });
  out.sets.reserve(sets.size());
  for (auto& [key, set] : sets) out.sets.push_back(std::move(set));
  return out;
}

std::vector<WorkingSet> working_sets(db::Session& db, bool include_partial) {
  return overview(db, include_partial).sets;
}

// ----- Export -----

int64_t ExportResult::frames() const {
  int64_t total = 0;
  for (const WorkingSet& set : sets) total += static_cast<int64_t>(set.sources.size());
  return total;
}

std::string bandwidth_field(const std::optional<double>& bandwidth_nm) {
  if (!bandwidth_nm || *bandwidth_nm == 0.0 || !std::isfinite(*bandwidth_nm)) return {};
  return json_compact(Json(*bandwidth_nm));
}

std::string tsv_field(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

namespace {

#if defined(_WIN32)
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// Replaces `target` with `text` so that a kill leaves the old list or the new one, never half.
void write_list(const fs::path& target, const std::string& text) {
  const fs::path partial = platform::with_suffix(target, ".partial");
  platform::remove_if_exists(partial);
  {
    const files::Handle out = files::create_exclusive(partial);
    out.write_all(text.data(), text.size());
    out.sync();
  }
  platform::replace_file(partial, target);
  files::sync_folder(target.parent_path());
}

std::string folder_key(const fs::path& relative) {
  // Case-insensitive file systems would merge folders that differ in case only.
  std::string key = relative.generic_string();
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return key;
}

}  // namespace

ExportResult export_working_sets(db::Session& db, const fs::path& folder, bool include_partial) {
  // The next scan would catalogue every link in a scanned folder as one more frame.
  const fs::path wanted = platform::resolved(folder);
  if (auto issue = file_output::destination_issue(db, wanted)) throw ExportRefused(*issue);
  fs::create_directories(wanted);
  ExportResult result;
  result.directory = files::real_path(wanted);
  if (result.directory != wanted) {
    if (auto issue = file_output::destination_issue(db, result.directory)) throw ExportRefused(*issue);
  }
  result.sets = working_sets(db, include_partial);

  std::string index = "project\tfilter\tline\tbandwidth_nm\tsubframes\texposure_seconds\tdirectory";
  index += LINE_END;
  std::set<std::string> taken;
  for (const WorkingSet& set : result.sets) {
    const std::string project = organizer::sanitise(set.project, std::string(EMPTY_NAME_FOLDER))
                                    .value_or(std::string(EMPTY_NAME_FOLDER));
    const std::string base = set.directory_name();
    fs::path relative = fs::path(project) / base;
    // Sets whose folders clean to one name stay apart, numbered in export order.
    for (int n = 2; !taken.insert(folder_key(relative)).second; ++n) {
      relative = fs::path(project) / (base + "-" + std::to_string(n));
    }
    result.set_folders.push_back(relative);
    const fs::path set_folder = result.directory / relative;
    fs::create_directories(set_folder);

    std::string list;
    int64_t present = 0;
    for (const fs::path& source : set.sources) {
      std::optional<files::Status> status;
      if (source.is_absolute()) {
        try {
          status = files::status_if_exists(source, true);
        } catch (const OSError&) {
          status.reset();
        }
      }
      if (!status || !status->is_regular()) {
        result.missing.push_back(source);
        continue;
      }
      ++present;
      list += source.string();
      list += LINE_END;
      const fs::path link = set_folder / source.filename();
      if (files::status_if_exists(link, false)) continue;  // an earlier link or another file: left alone
      try {
        files::link(source, link);
        ++result.linked;
      } catch (const OSError&) {
        ++result.listed_only;
      }
    }
    if (list.empty()) list = LINE_END;
    write_list(set_folder / FILES_LIST, list);

    index += tsv_field(set.project) + "\t" + tsv_field(set.filter_label()) + "\t" + tsv_field(set.line) + "\t" +
             bandwidth_field(set.bandwidth_nm) + "\t" + std::to_string(present) + "\t" +
             std::to_string(static_cast<int64_t>(std::llround(set.seconds))) + "\t" +
             tsv_field(relative.make_preferred().string());
    index += LINE_END;
  }
  write_list(result.directory / INDEX_FILE, index);
  return result;
}

}  // namespace corvane::quarantine
