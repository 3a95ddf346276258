/*
 * Turns a stored stacking selection into a list of files to copy or hard-link, each with a source,
 * a target and a status, and judges whether the list may be carried out. build_plan reads the
 * frames, gathers the items in parallel lists, looks up all source files in one pass and then
 * hands the items to one Planner in order. The Planner keeps the claimed targets from item to
 * item, so a clash between two files of the same plan can be found. Trouble with a file or the
 * destination is recorded in the plan, where can_execute weighs it.
 */
#include "domain/stacking/output_plan.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/record_columns.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "platform/file_system.hpp"

namespace corvane::output_plan {

namespace files = platform::files;
using destination::Reason;

bool is_blocking(std::string_view status) {
  return std::find(BLOCKING.begin(), BLOCKING.end(), status) != BLOCKING.end();
}

std::vector<OutputItem> OutputPlan::ready_items() const {
  std::vector<OutputItem> out;
  for (const OutputItem& item : items) {
    if (item.status == READY) out.push_back(item);
  }
  return out;
}

int64_t OutputPlan::already_present() const {
  return std::count_if(items.begin(), items.end(), [](const OutputItem& i) { return i.status == ALREADY_PRESENT; });
}

int64_t OutputPlan::calibration_items() const {
  // Relies on build_plan writing exactly "light" on each light item, whatever type the frame's
  // record holds.
  return std::count_if(items.begin(), items.end(), [](const OutputItem& i) { return i.frame_type != "light"; });
}

int64_t OutputPlan::missing_calibration_sets() const {
  return std::count_if(calibration_sets.begin(), calibration_sets.end(),
                       [](const selected_sets::SelectedSet& s) { return s.missing(); });
}

int64_t OutputPlan::short_calibration_sets() const {
  return std::count_if(calibration_sets.begin(), calibration_sets.end(),
                       [](const selected_sets::SelectedSet& s) { return s.is_short(); });
}

std::vector<OutputItem> OutputPlan::blocked_items() const {
  std::vector<OutputItem> out;
  for (const OutputItem& item : items) {
    if (is_blocking(item.status)) out.push_back(item);
  }
  return out;
}

// Absent when the free space is not known. An exact fit counts as enough, and a hard-link plan
// needs 0 bytes, so it fits whenever the free space is known.
std::optional<bool> OutputPlan::enough_space() const {
  if (!free_bytes) return std::nullopt;
  return static_cast<uint64_t>(required_bytes) <= *free_bytes;
}

// One blocking item stops the whole plan, and a plan without a ready item has nothing to do and is
// refused too. Comparing the optional with false lets an unknown amount of free space pass: only a
// known shortage refuses.
bool OutputPlan::can_execute() const {
  const bool any_ready = std::any_of(items.begin(), items.end(), [](const OutputItem& i) { return i.status == READY; });
  const bool blocked = std::any_of(items.begin(), items.end(), [](const OutputItem& i) { return is_blocking(i.status); });
  return any_ready && !blocked && !root_issue && !destination_issue && !write_issue && area &&
         enough_space() != false;
}

namespace {

// A frame as the planner reads it: only the columns the naming rules and checks use, with its
// volume's mount. A whole frame record is large (its parsed header and measurements), and
// thousands of them cost more than the planning in allocations and fresh pages.
struct Source {
  // The types are taken from db::Frame so that they follow the record. A further column has to be
  // added here, in source_columns and in widen; left out of widen, it would reach the naming rules
  // empty.
  decltype(db::Frame::id) id{};
  decltype(db::Frame::session_id) session_id;
  decltype(db::Frame::storage_location_id) storage_location_id{};
  decltype(db::Frame::relative_path) relative_path;
  decltype(db::Frame::file_name) file_name;
  decltype(db::Frame::file_size_bytes) file_size_bytes;
  decltype(db::Frame::frame_type) frame_type;
  decltype(db::Frame::exposure_seconds) exposure_seconds;
  decltype(db::Frame::filter) filter;
  decltype(db::Frame::gain) gain;
  decltype(db::Frame::set_temp_c) set_temp_c;
  decltype(db::Frame::instrument) instrument;
  // Not a column of the frame table: read_sources fills it from the frame's storage location.
  // Absent when that location is unknown or has no mount recorded.
  std::optional<std::string> mount;

  // Into a record whose other fields are empty, for the naming rules; reusing one record keeps
  // its buffers.
  const db::Frame& widen(db::Frame& into) const {
    // Each field is assigned even when it is absent, otherwise a value of the frame widened before
    // would remain in the reused record. The returned reference is `into` itself, so the next call
    // with the same record changes what it shows.
    into.id = id;
    into.session_id = session_id;
    into.storage_location_id = storage_location_id;
    into.relative_path = relative_path;
    into.file_name = file_name;
    into.file_size_bytes = file_size_bytes;
    into.frame_type = frame_type;
    into.exposure_seconds = exposure_seconds;
    into.filter = filter;
    into.gain = gain;
    into.set_temp_c = set_temp_c;
    into.instrument = instrument;
    return into;
  }
};

// Gives a folder name that is not empty as long as the fallback is not. An empty one would put two
// slashes in a row into the relative target and lose a folder level.
std::string safe(const std::optional<std::string>& value, std::string_view fallback) {
  const auto out = organizer::sanitise(value, std::string(fallback));
  return out && !out->empty() ? *out : std::string(fallback);
}

// The same list builds the SELECT and reads the row, which keeps the two in step. "id" has to stay
// first, because read_sources takes its map key from column 0.
const std::vector<db::Column<Source>>& source_columns() {
  static const std::vector<db::Column<Source>> columns{
      db::column<&Source::id>("id"),
      db::column<&Source::session_id>("session_id"),
      db::column<&Source::storage_location_id>("storage_location_id"),
      db::column<&Source::relative_path>("relative_path"),
      db::column<&Source::file_name>("file_name"),
      db::column<&Source::file_size_bytes>("file_size_bytes"),
      db::column<&Source::frame_type>("frame_type"),
      db::column<&Source::exposure_seconds>("exposure_seconds"),
      db::column<&Source::filter>("filter"),
      db::column<&Source::gain>("gain"),
      db::column<&Source::set_temp_c>("set_temp_c"),
      db::column<&Source::instrument>("instrument"),
  };
  return columns;
}

// The frames of `ids` with their volumes' mounts, read per chunk of ids.
std::map<int64_t, Source> read_sources(db::Session& session, const std::vector<int64_t>& ids) {
  // Read once for all locations, so that the frame query needs no join and each row costs a lookup
  // in memory.
  std::map<int64_t, std::optional<std::string>> mounts;
  for (const auto& row : session.query("SELECT id, last_known_mount FROM storage_location")) {
    mounts[row.integer(0)] = row.opt_text(1);
  }
  std::map<int64_t, Source> out;
  const auto& columns = source_columns();
  const std::string select = "SELECT " + db::select_list(columns, "frame") + " FROM frame WHERE ";
  std::string scratch;
  // An id without a row gets no entry in the result, and that is how build_plan recognises a light
  // frame the catalogue no longer has.
  for (const query::Sql& in : query::in_chunks("frame", "id", ids)) {
    session.each_step(select + in.text, in.params, [&](const db::Statement& row) {
      Source& source = out[row.integer(0)];
      db::read_columns(source, columns, row, 0, scratch);
      const auto it = mounts.find(source.storage_location_id);
      source.mount = it == mounts.end() ? std::nullopt : it->second;
    });
  }
  return out;
}

// Settles name, target and status of one item at a time. It holds the targets claimed so far, so
// one Planner serves one plan and sees its items in their final order.
class Planner {
 public:
  Planner(const destination_area::Area& area, std::string mode)
      : targets_(area), root_(area.root), mode_(std::move(mode)) {}

  // Plans one file in place; `base` holds the folders below the root, `source` is absent for a
  // frame the catalogue no longer has; `path` (the reachable path) and `found` (the status of a
  // regular file there) were read beforehand.
  void plan(OutputItem& item, const std::vector<std::string>& base, const Source* source,
            std::optional<fs::path>& path, const std::optional<files::Status>& found,
            std::string_view unreachable) {
    std::string name;
    // A frame that is gone still gets a name and a target, so it can be listed and takes part in
    // the check for clashes.
    if (!source) {
      item.status = SOURCE_MISSING;
      item.reason = Reason(FRAME_GONE);
      item.size_bytes = 0;
      name = file_output::fallback_name(item.frame_id);
      item.source = destination::text_path(name);
    } else {
      name = file_output::output_name(source->widen(frame_), path);
      item.size_bytes = source->file_size_bytes.value_or(0);
      // Nothing reads the path after this: the item takes it over.
      item.source = path ? std::move(*path) : destination::text_path(source->relative_path);
      if (found) {
        item.status = READY;
        // The catalogue's size is preferred; the size on disk steps in when that is absent, zero
        // or negative. With no size recorded and 5000 bytes on disk the item counts 5000 towards
        // the space needed.
        if (item.size_bytes <= 0) item.size_bytes = static_cast<int64_t>(found->size);
      } else {
        item.status = SOURCE_MISSING;
        item.reason = Reason(unreachable);
      }
    }
    std::string relative;
    for (const std::string& folder : base) {
      relative += folder;
      relative += '/';
    }
    relative += name;
    item.relative_target = destination::text_path(relative);
    item.target = file_output::below_root(root_, item.relative_target);

    const bool copies = mode_ == MODE_COPY;
    // Runs for items with a missing source too. A clash inside the plan replaces their
    // SOURCE_MISSING status with TARGET_CONFLICT, while other findings about the target are
    // applied just to items that are still ready.
    const file_output::TargetCheck check = file_output::check_target(targets_, claimed_, relative, copies, RECORD_CLASH);
    if (check.status == TARGET_CONFLICT && check.reason && check.reason->text() == RECORD_CLASH) {
      item.status = TARGET_CONFLICT;
      item.reason = check.reason;
      return;
    }
    // A missing source keeps the status and reason set above; the steps below need a file that can
    // be reached.
    if (item.status != READY) return;
    if (check.status != READY) {
      item.status = check.status;
      item.reason = check.reason;
      return;
    }
    // A hard link cannot cross volumes. This is asked before the contents are compared, so a link
    // plan across volumes reports that even when an identical file is already in place.
    if (!copies && !organizer::same_volume(item.source, item.target)) {
      item.status = LINK_UNAVAILABLE;
      item.reason = Reason(CROSSES_VOLUMES);
      return;
    }
    // Comparing contents comes last, after the checks that can settle the item without it. An
    // identical file leaves nothing to do and is not counted in the space needed; a different one
    // is a conflict and is not planned for replacement.
    if (check.file_there) {
      if (file_output::same_file_content(item.source, item.target)) {
        item.status = ALREADY_PRESENT;
        item.reason = Reason(IDENTICAL_PRESENT);
      } else {
        item.status = TARGET_CONFLICT;
        item.reason = Reason(DIFFERENT_PRESENT);
      }
    }
  }

 private:
  destination_area::Targets targets_;
  fs::path root_;
  std::string mode_;
  std::set<std::string> claimed_;
  db::Frame frame_{};  // the source's record for the naming rules, reused
};

}  // namespace

// An unknown layout or mode and a project that no longer exists raise OutputError before any item
// is made.
OutputPlan build_plan(db::Session& session, const stacking_plans::StoredPlan& stored, const fs::path& chosen,
                      std::string_view layout, std::string_view mode, bool include_calibration) {
  if (layout != LAYOUT_SIGNAL_NIGHT && layout != LAYOUT_NIGHT_SIGNAL) {
    throw OutputError("unknown stacking output layout: " + std::string(layout));
  }
  if (mode != MODE_COPY && mode != MODE_HARDLINK) throw OutputError("unknown stacking output mode: " + std::string(mode));
  const destination_area::Area area = destination_area::approve(chosen);
  const auto project = db::get<db::Project>(session, stored.project_id);
  if (!project) throw OutputError("the project no longer exists");

  OutputPlan plan;
  plan.stored_plan_id = stored.id;
  plan.stored_plan_name = stored.name;
  plan.project_id = stored.project_id;
  plan.project_name = project->name;
  plan.root = area.root;
  plan.layout = std::string(layout);
  plan.mode = std::string(mode);

  // The pointers lead into stored.selection, which outlives this call's use of them. Entries that
  // are not objects are left out.
  std::vector<const Json*> groups;
  const Json& stored_groups = record_json::member(stored.selection, "groups");
  if (stored_groups.is_array()) {
    for (const Json& group : stored_groups) {
      if (group.is_object()) groups.push_back(&group);
    }
  }
  // `wanted` holds each id once for the query, `listed` counts repeats for the reservations, since
  // a frame named in two groups gives two items. Groups with frames 1, 2 and 2, 3 give three
  // wanted ids and four listed.
  std::set<int64_t> wanted;
  size_t listed = 0;
  for (const Json* group : groups) {
    for (const int64_t id : record_json::id_list(record_json::member(*group, "frame_ids"))) {
      wanted.insert(id);
      ++listed;
    }
  }
  const std::map<int64_t, Source> lights = read_sources(session, {wanted.begin(), wanted.end()});
  std::map<int64_t, size_t> set_of;  // the last set that names a calibration frame wins
  std::map<int64_t, Source> calibration;
  if (include_calibration) {
    // Taken from the frames found and not from `wanted`, so frames that are gone ask for no
    // calibration.
    std::vector<int64_t> light_ids;
    for (const auto& [id, source] : lights) light_ids.push_back(id);
    plan.calibration_sets = selected_sets::selected_sets(session, light_ids);
    for (size_t i = 0; i < plan.calibration_sets.size(); ++i) {
      // Assigning by id leaves one entry per frame: if sets 0 and 2 both name frame 7, set_of[7]
      // ends as 2 and the frame is planned once, in the folders of set 2.
      for (const int64_t id : plan.calibration_sets[i].frame_ids) set_of[id] = i;
    }
    std::vector<int64_t> ids;
    for (const auto& [id, index] : set_of) ids.push_back(id);
    calibration = read_sources(session, ids);
  }
  // An item is costly to move, and a growing list would move every one made so far.
  plan.items.reserve(listed + calibration.size());

  const std::string project_folder = safe(project->name, PROJECT_FALLBACK);
  const std::string plan_folder = safe(stored.name, PLAN_FALLBACK);

  // Every file is gathered first so that the sources are read folder by folder, then planned in
  // order.
  struct Pending {
    // An index and not a pointer, because `bases` grows while items are gathered and may move its
    // elements. `source` can be a pointer, since the entries of a std::map stay where they are.
    size_t base;  // in `bases`
    const Source* source;
    std::string_view unreachable;
  };
  std::vector<Pending> pending;
  pending.reserve(listed + calibration.size());
  std::vector<std::vector<std::string>> bases;
  std::vector<std::optional<fs::path>> paths;
  paths.reserve(listed + calibration.size());
  // Appends to paths, items and pending together, because the loop at the end reads all three with
  // one index. The item belongs to the last entry of `bases`, so its folders have to be pushed
  // before this is called.
  const auto gather = [&](OutputItem&& item, const Source* source, std::string_view unreachable) {
    paths.push_back(source ? file_output::absolute_source(source->relative_path, source->mount) : std::nullopt);
    plan.items.push_back(std::move(item));
    pending.push_back({bases.size() - 1, source, unreachable});
  };

  for (const Json* group : groups) {
    const auto session_id = record_json::id_of(record_json::member(*group, "session_id"));
    const auto filter = record_json::text_of(*group, "filter");
    const auto line = record_json::text_of(*group, "line");
    if (!session_id || !filter || !line) continue;
    const auto night = record_json::text_of(*group, "night");
    // An absent or empty night changes just the folder name; the item keeps the night as it was
    // stored.
    const std::string night_segment =
        safe(night && !night->empty() ? night : std::nullopt, file_output::UNKNOWN_NIGHT);
    const std::string signal_segment = safe(*filter + " - " + *line, SIGNAL_FALLBACK);
    const Json& ids = record_json::member(*group, "frame_ids");
    if (!ids.is_array()) continue;
    // One entry serves all frames of the group. With project "M31", plan "First", filter "L" and
    // line "Ha", names that sanitising leaves alone, the signal-first layout gives M31/First/L -
    // Ha/ followed by the night.
    bases.push_back(layout == LAYOUT_SIGNAL_NIGHT
                        ? std::vector<std::string>{project_folder, plan_folder, signal_segment, night_segment}
                        : std::vector<std::string>{project_folder, plan_folder, night_segment, signal_segment});
    for (const Json& entry : ids) {
      const auto id = record_json::id_of(entry);
      if (!id) continue;
      OutputItem item;
      item.frame_id = *id;
      item.frame_type = "light";
      item.session_id = *session_id;
      item.night = night;
      item.filter_name = *filter;
      item.line = *line;
      const auto it = lights.find(*id);
      gather(std::move(item), it == lights.end() ? nullptr : &it->second, RAW_UNREACHABLE);
    }
  }
  db::Frame whole{};
  // Goes by ascending frame id, after all lights. Each frame gets its own folders, since they
  // depend on both the frame and its set. set_of.at finds every id because the frames were queried
  // with its keys.
  for (const auto& [id, source] : calibration) {
    const selected_sets::SelectedSet& set = plan.calibration_sets[set_of.at(id)];
    OutputItem item;
    item.frame_id = id;
    const db::Frame& frame = source.widen(whole);
    item.frame_type = frame.frame_type && !frame.frame_type->empty() ? *frame.frame_type : set.kind;
    item.session_id = frame.session_id.value_or(0);
    item.night = set.night;
    // The frame's own filter wins, then the set's; "-" stands in when neither has one.
    item.filter_name = frame.filter ? *frame.filter : set.filter ? *set.filter : std::string("-");
    item.line = set.kind;
    std::vector<std::string>& base = bases.emplace_back(std::vector<std::string>{project_folder, plan_folder});
    for (const fs::path& part : file_output::calibration_hierarchy(frame, set)) {
      base.push_back(destination::path_text(part));
    }
    gather(std::move(item), &source, CALIBRATION_UNREACHABLE);
  }

  // Has to come before the loop, because plan() moves each path into its item and leaves the list
  // emptied. The result is read with the same index as `paths`.
  const std::vector<std::optional<files::Status>> found = file_output::regular_sources(paths);
  Planner planner(area, plan.mode);
  for (size_t at = 0; at < pending.size(); ++at) {
    const Pending& next = pending[at];
    planner.plan(plan.items[at], bases[next.base], next.source, paths[at], found[at], next.unreachable);
  }

  // Hard links store no second copy of the data, so their requirement stays 0. When copying, ready
  // files of 50 and 30 MB beside an identical one of 20 MB already present need 80 MB.
  if (plan.mode == MODE_COPY) {
    for (const OutputItem& item : plan.items) {
      if (item.status == READY) plan.required_bytes += item.size_bytes;
    }
  }
  plan.free_bytes = file_output::free_bytes(plan.root);
  plan.root_issue = file_output::destination_issue(session, plan.root);
  // A folder that refuses writes is told in the dry run's own sentence, which names the folder
  // the output would write into.
  const bool unwritable = area.issue && area.issue->code() == destination::NOT_WRITABLE;
  // An unwritable folder is held back here so that the write check below still runs and can supply
  // its own sentence.
  if (!unwritable) plan.destination_issue = area.issue;
  if (!plan.root_issue && !plan.destination_issue) plan.write_issue = file_output::write_issue(plan.root);
  // Puts the held-back issue in place when the write check found nothing or was skipped because of
  // a root issue. Without this an unwritable folder could go unreported and can_execute would not
  // see it.
  if (unwritable && !plan.write_issue) plan.destination_issue = area.issue;
  plan.area = area;
  return plan;
}

}  // namespace corvane::output_plan
