/*
 * Plans and carries out the copying of the raw files of chosen projects, on request with the
 * calibration their lights need, into a destination folder. build_plan reads the catalogue, works
 * out a target for each file and lets a single Checker judge it against the disk and the targets
 * already taken; project frames go first, calibration after them. The views of BackupPlan filter
 * or add up those judged items. execute hands the plan to run, which confirms the destination
 * again, copies the ready items one by one and records each outcome in a manifest.
 */
#include "domain/tidying/archive_backup.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/coordinated.hpp"
#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/backup/overview/safety.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/reference/equipment.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::archive_backup {

using destination::path_text;
using destination::Reason;

namespace {

bool blocking(std::string_view status) { return file_output::is_blocking(status); }

// Names that differ only in case fall back to the exact text, so "M31" and "m31" have a fixed
// order and are not treated as equal.
bool before_case_insensitively(const std::string& a, const std::string& b) {
  const std::string fa = casefold(a), fb = casefold(b);
  return fa != fb ? fa < fb : a < b;
}

// The frame columns a plan places, names and checks its files by; headers, measurements and
// verdicts would only be read and copied around.
constexpr std::array<std::string_view, 20> PLAN_COLUMNS{
    "id", "session_id", "project_id", "storage_location_id", "relative_path", "file_name", "file_size_bytes",
    "file_hash", "frame_type", "exposure_seconds", "filter", "gain", "offset", "set_temp_c", "binning_x", "binning_y",
    "instrument", "telescope", "processing_origin", "processing_evidence",
};

// Reads the plan's columns of a frame row into a record whose other fields stay empty.
class PlanFrames {
 public:
  PlanFrames() {
    const auto& columns = db::table_of<db::Frame>().def.columns;
    for (const std::string_view name : PLAN_COLUMNS) {
      const auto at = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.name == name; });
      // Remembers where the column stands in the table definition, while its place in the select
      // list is its place in PLAN_COLUMNS. Each name must exist in the definition: one that is not
      // found would give an index past the end, which read then uses.
      fields_.push_back(static_cast<size_t>(at - columns.begin()));
      select_ += (select_.empty() ? "" : ", ") + std::string(name);
    }
  }
  const std::string& select_list() const { return select_; }
  db::Frame read(const db::Row& row) const {
    const auto& fields = db::table_of<db::Frame>().fields;
    db::Frame out{};
    // Two positions meet here: `at` counts the columns of the row, and fields_[at] finds the
    // matching field of the record. The row must therefore come from a query made with
    // select_list.
    for (size_t at = 0; at < fields_.size(); ++at) fields[fields_[at]].set(out, row, at);
    return out;
  }

 private:
  std::vector<size_t> fields_;
  std::string select_;
};

// The plan's columns of one frame: a plan holds thousands, and a whole frame record is four
// times the size, which the allocator and fresh pages make felt.
struct PlanFrame {
  // The members follow PLAN_COLUMNS one for one. A further column has to be added in four places
  // together: the list, these members, `of` and `widen`; left out of the list it would be read as
  // empty.
  decltype(db::Frame::id) id;
  decltype(db::Frame::session_id) session_id;
  decltype(db::Frame::project_id) project_id;
  decltype(db::Frame::storage_location_id) storage_location_id;
  decltype(db::Frame::relative_path) relative_path;
  decltype(db::Frame::file_name) file_name;
  decltype(db::Frame::file_size_bytes) file_size_bytes;
  decltype(db::Frame::file_hash) file_hash;
  decltype(db::Frame::frame_type) frame_type;
  decltype(db::Frame::exposure_seconds) exposure_seconds;
  decltype(db::Frame::filter) filter;
  decltype(db::Frame::gain) gain;
  decltype(db::Frame::offset) offset;
  decltype(db::Frame::set_temp_c) set_temp_c;
  decltype(db::Frame::binning_x) binning_x;
  decltype(db::Frame::binning_y) binning_y;
  decltype(db::Frame::instrument) instrument;
  decltype(db::Frame::telescope) telescope;
  decltype(db::Frame::processing_origin) processing_origin;
  decltype(db::Frame::processing_evidence) processing_evidence;

  static PlanFrame of(db::Frame&& frame) {
    // Initialised by position, so the order must be that of the members above. Swapping two of the
    // same type would compile and silently exchange their values.
    return {std::move(frame.id),
            std::move(frame.session_id),
            std::move(frame.project_id),
            std::move(frame.storage_location_id),
            std::move(frame.relative_path),
            std::move(frame.file_name),
            std::move(frame.file_size_bytes),
            std::move(frame.file_hash),
            std::move(frame.frame_type),
            std::move(frame.exposure_seconds),
            std::move(frame.filter),
            std::move(frame.gain),
            std::move(frame.offset),
            std::move(frame.set_temp_c),
            std::move(frame.binning_x),
            std::move(frame.binning_y),
            std::move(frame.instrument),
            std::move(frame.telescope),
            std::move(frame.processing_origin),
            std::move(frame.processing_evidence)};
  }
  // Into a record whose other fields are empty; reusing one record keeps its buffers.
  void widen(db::Frame& into) const {
    // Assigns every member, empty ones too, so nothing of the frame held before stays behind in a
    // reused record.
    into.id = id;
    into.session_id = session_id;
    into.project_id = project_id;
    into.storage_location_id = storage_location_id;
    into.relative_path = relative_path;
    into.file_name = file_name;
    into.file_size_bytes = file_size_bytes;
    into.file_hash = file_hash;
    into.frame_type = frame_type;
    into.exposure_seconds = exposure_seconds;
    into.filter = filter;
    into.gain = gain;
    into.offset = offset;
    into.set_temp_c = set_temp_c;
    into.binning_x = binning_x;
    into.binning_y = binning_y;
    into.instrument = instrument;
    into.telescope = telescope;
    into.processing_origin = processing_origin;
    into.processing_evidence = processing_evidence;
  }
};

std::map<int64_t, db::StorageLocation> locations(db::Session& session) {
  std::map<int64_t, db::StorageLocation> out;
  for (db::StorageLocation& location : db::select<db::StorageLocation>(session)) out.emplace(location.id, location);
  return out;
}

template <class Record>
std::map<int64_t, Record> records_by_id(db::Session& session, std::string_view table, const std::vector<int64_t>& ids) {
  std::map<int64_t, Record> out;
  const std::string select = "SELECT " + db::detail::select_list(db::table_of<Record>().def) + " FROM " +
                             std::string(table) + " WHERE ";
  // The ids are split over several queries. An id without a row is simply absent from the result,
  // so callers that cannot rule this out must use find and not at.
  for (const query::Sql& in : query::in_chunks(table, "id", ids)) {
    session.each(select + in.text, in.params, [&](const db::Row& row) {
      Record record = db::read_record<Record>(row);
      const int64_t id = record.id;
      out.emplace(id, std::move(record));
    });
  }
  return out;
}

using organizer::PathText;

// `file_output::absolute_source` of a frame (a whole record or the plan's columns of one) and its
// volume, kept as text, without copying the volume's record for each of thousands of frames.
template <class Record>
std::optional<PathText> source_of(const Record& frame, const std::map<int64_t, db::StorageLocation>& volumes) {
  // Nothing comes back when the frame's volume is not in the catalogue or no absolute path can be
  // joined. The callers then put the recorded relative path in its place, so the item still has
  // something to show.
  const auto volume = volumes.find(frame.storage_location_id);
  if (volume == volumes.end()) return std::nullopt;
  std::optional<std::string> joined =
      file_output::absolute_source_text(frame.relative_path, volume->second.last_known_mount);
  if (!joined) return std::nullopt;
  return PathText::of_text(std::move(*joined));
}

// `file_output::output_name`; the source's name is only looked at for a frame without a stored one.
std::string name_of(const db::Frame& frame, const std::optional<PathText>& source) {
  // A path object is built from the source only when the stored name is absent or empty, which
  // spares that conversion for most plans' thousands of named frames.
  if ((frame.file_name && !frame.file_name->empty()) || !source) return file_output::output_name(frame, std::nullopt);
  return file_output::output_name(frame, source->path());
}

// Judges one file against the plan's targets and the disk.
class Checker {
 public:
  // All items of a plan have to pass through one checker, in plan order. It remembers the targets
  // taken so far, so the first item to name a target keeps it and a later one is judged against
  // it.
  explicit Checker(const destination_area::Area& area) : targets_(area), root_(area.root) {}

  // Judges `item` in place, as an item is costly to move. `found`: the source's status when it is
  // a regular file, read beforehand by `regular_sources`.
  void check(BackupItem& item, const std::optional<platform::files::Status>& found, const std::string& relative) {
    item.target = PathText::of_native(file_output::below_root_text(root_, relative));
    item.relative_target = PathText::of_text(std::string(relative));
    item.status = std::string(READY);
    if (found) {
      // A size missing from the catalogue, or recorded as 0 or less, is taken from the disk, so
      // that a ready item counts with its real size in required_bytes.
      if (item.size_bytes <= 0) item.size_bytes = static_cast<int64_t>(found->size);
    } else {
      item.status = std::string(SOURCE_MISSING);
      item.reason = Reason(NOT_REACHABLE);
    }
    // Asked even when the source is missing, so that such a file also claims its target and a
    // later file of the same name is seen as a clash.
    const file_output::TargetCheck check = file_output::check_target(targets_, claimed_, relative, true);
    if (check.status == TARGET_CONFLICT && check.reason && check.reason->text() == file_output::CLASH) {
      // The earlier file keeps the target. When both hold the same recorded bytes the copy loses
      // nothing by taking the earlier one; only files that differ are a conflict.
      const auto first = first_hash_.find(key_of(relative));
      // Both digests must be known and equal. If either is unknown the clash stands, as nothing
      // shows that leaving out the second file loses no data.
      if (first != first_hash_.end() && first->second && item.file_hash && *first->second == *item.file_hash) {
        item.status = std::string(ALREADY_PRESENT);
        item.reason = Reason(IDENTICAL_SELECTED);
        return;
      }
      // A clash overrides everything else.
      item.status = check.status;
      item.reason = check.reason;
      return;
    }
    // An invalid target is kept out because key_of needs one that can be split.
    if (check.status != TARGET_INVALID) {
      // A source that cannot be read is entered without a digest even when the catalogue has one.
      // It will not be copied, so a later file with the same bytes must not be dropped as already
      // selected. For example, a missing first file and a reachable second file with equal digests
      // end as a conflict, not as "already present".
      first_hash_.emplace(key_of(relative), item.status == READY ? item.file_hash : std::nullopt);
    }
    // A missing source keeps its own reason here; of the target's findings only a clash, handled
    // above, replaces it.
    if (item.status != READY) return;
    if (check.status != READY) {
      item.status = check.status;
      item.reason = check.reason;
      return;
    }
    if (check.file_there) {
      // Compares with the file on disk only when the source is there and the target is otherwise
      // usable. Equal content needs no copy and no space; different content becomes a conflict, so
      // the existing file is not picked for overwriting.
      if (file_output::same_file_content(item.source, item.target)) {
        item.status = std::string(ALREADY_PRESENT);
        item.reason = Reason(IDENTICAL_PRESENT);
      } else {
        item.status = std::string(TARGET_CONFLICT);
        item.reason = Reason(DIFFERENT_PRESENT);
      }
    }
  }

 private:
  // The key `check_target` claims for a relative target it could split.
  std::string key_of(const std::string& relative) const {
    return file_output::target_key(targets_.area(),
                                   destination::split_relative(relative, targets_.area().rules.windows));
  }

  destination_area::Targets targets_;
  fs::path root_;
  std::set<std::string> claimed_;
  // The recorded digest of the file that claimed each target first (none: not known or not readable).
  std::map<std::string, std::optional<std::string>> first_hash_;
};

// Lower is worse. calibration_of uses it to keep the worst set of a need, add_calibration to list
// the worst needs first; an unknown status goes last.
int severity(std::string_view status) {
  if (status == "missing") return 0;
  if (status == "short") return 1;
  if (status == "ok") return 2;
  return 9;
}

using NeedKey = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, std::optional<double>>;

struct NeedParts {
  // The set with the worst status met so far. It supplies the status and detail shown and the
  // facts from which the folder of the need's files is made.
  selected_sets::SelectedSet representative;
  std::map<int64_t, std::string> projects;  // id → name
  std::set<int64_t> frames;
  // This and `bytes` cover only the files the plan adds for this need, whereas `frames` holds
  // every file of its sets, including those already planned as project frames.
  int64_t counted = 0;
  int64_t bytes = 0;
};

// The calibration the chosen lights need, with the records of the files it adds to the plan.
struct Calibration {
  std::vector<NeedParts> parts;
  std::map<int64_t, size_t> owner;  // file → its need
  std::map<int64_t, db::Frame> frames;
};

Calibration calibration_of(db::Session& session, const std::map<int64_t, std::vector<int64_t>>& lights,
                           const std::map<int64_t, std::string>& names, const std::unordered_set<int64_t>& planned) {
  std::vector<NeedParts> parts;
  std::map<NeedKey, size_t> index;
  for (const auto& [project_id, ids] : lights) {
    for (const selected_sets::SelectedSet& set : selected_sets::selected_sets(session, ids)) {
      if (set.status == "not needed") continue;
      // Sets of different projects that agree in these five facts become one need. If two projects
      // ask for the same set, the need lists both project names and its files are planned once.
      const NeedKey key{set.kind, set.instrument, set.filter, set.night, set.exposure_seconds};
      // The index offered is the one the next part would get. If the key is already known, emplace
      // changes nothing and returns the earlier index, so the part is pushed only when the key is
      // fresh.
      auto [at, fresh] = index.emplace(key, parts.size());
      if (fresh) parts.push_back({.representative = set});
      NeedParts& need = parts[at->second];
      need.projects.emplace(project_id, names.at(project_id));
      need.frames.insert(set.frame_ids.begin(), set.frame_ids.end());
      // Only a strictly worse status takes over: "ok" followed by "short" gives "short", a later
      // "ok" changes nothing, and between equals the first set stays.
      if (severity(set.status) < severity(need.representative.status)) need.representative = set;
    }
  }
  // A file shared by two sets belongs to the first key met that names it.
  std::map<int64_t, size_t> owner;
  for (size_t at = 0; at < parts.size(); ++at) {
    // emplace leaves an existing entry alone, which gives the file to the lowest index and thus
    // plans and counts it for one need only.
    for (const int64_t id : parts[at].frames) owner.emplace(id, at);
  }
  std::vector<int64_t> wanted;
  for (const auto& [id, at] : owner) {
    // A file already in the plan as a project frame is not added a second time. It stays in
    // `owner` but gets no record, so it does not count in its need's frames and bytes.
    if (!planned.contains(id)) wanted.push_back(id);
  }
  auto frames = records_by_id<db::Frame>(session, "frame", wanted);
  return {std::move(parts), std::move(owner), std::move(frames)};
}

// The files the needs add, after the project frames in plan order, and the needs themselves.
void add_calibration(BackupPlan& plan, Checker& checker, Calibration calibration,
                     const std::map<int64_t, db::StorageLocation>& volumes) {
  auto& [parts, owner, frames] = calibration;
  std::vector<std::optional<PathText>> sources;
  sources.reserve(frames.size());
  // The sources, the statuses found for them and the loop below all follow the id order of
  // `frames`. `at` pairs them up, so it must advance once per frame, whatever becomes of the item.
  for (const auto& [id, frame] : frames) sources.push_back(source_of(frame, volumes));
  const auto found = file_output::regular_sources(sources);
  size_t at = 0;
  for (const auto& [id, frame] : frames) {
    NeedParts& need = parts[owner.at(id)];
    const std::optional<PathText>& source = sources[at];
    const std::optional<platform::files::Status>& status = found[at++];
    BackupItem item;
    item.frame_id = id;
    item.kind = need.representative.kind;
    item.source = source ? *source : PathText::of_text(std::string(frame.relative_path));
    item.size_bytes = frame.file_size_bytes.value_or(0);
    item.file_hash = frame.file_hash;
    std::string relative;
    // The folder comes from the need's representative together with the frame. Each part is
    // followed by a slash, so parts "a" and "b" and the name "c" give "a/b/c", and with no parts
    // the file lies directly in the root.
    for (const fs::path& part : file_output::calibration_hierarchy(frame, need.representative)) {
      relative += path_text(part) + "/";
    }
    relative += name_of(frame, source);
    checker.check(item, status, relative);
    // Counted whatever the check decided, including files that are missing or already present. The
    // bytes are added after the check, since it may just have filled in the size from the disk.
    ++need.counted;
    need.bytes += item.size_bytes;
    plan.items.push_back(std::move(item));
  }
  // Every need is listed, also one that added no file: a missing set then appears with 0 frames,
  // which is how missing_sets finds it.
  for (const NeedParts& part : parts) {
    const selected_sets::SelectedSet& set = part.representative;
    CalibrationNeed need{.kind = set.kind,
                         .status = set.status,
                         .detail = set.detail,
                         .instrument = set.instrument,
                         .filter = set.filter,
                         .night = set.night,
                         .exposure_seconds = set.exposure_seconds,
                         .frames = part.counted,
                         .bytes = part.bytes};
    for (const auto& [id, name] : part.projects) need.projects.push_back(name);
    std::sort(need.projects.begin(), need.projects.end(), before_case_insensitively);
    plan.needs.push_back(std::move(need));
  }
  // Worst status first, then kind, night and filter, with an absent night or filter sorting as
  // empty text. Needs equal in all four keep the order in which they were met.
  std::stable_sort(plan.needs.begin(), plan.needs.end(), [](const CalibrationNeed& a, const CalibrationNeed& b) {
    return std::make_tuple(severity(a.status), a.kind, a.night.value_or(""), a.filter.value_or("")) <
           std::make_tuple(severity(b.status), b.kind, b.night.value_or(""), b.filter.value_or(""));
  });
}

}  // namespace

// ----- Plan views -----

namespace {
// Returns copies of the matching items, not views into the plan. A caller that needs the list
// repeatedly should keep it, as run does.
template <class Keep>
std::vector<BackupItem> items_where(const std::vector<BackupItem>& items, Keep keep) {
  std::vector<BackupItem> out;
  for (const BackupItem& item : items) {
    if (keep(item)) out.push_back(item);
  }
  return out;
}
}  // namespace

std::vector<BackupItem> BackupPlan::ready_items() const {
  return items_where(items, [](const BackupItem& i) { return i.status == READY; });
}
std::vector<BackupItem> BackupPlan::blocked_items() const {
  return items_where(items, [](const BackupItem& i) { return blocking(i.status); });
}
std::vector<BackupItem> BackupPlan::unplaceable_items() const {
  return items_where(items, [](const BackupItem& i) { return i.status == UNPLACEABLE; });
}
int64_t BackupPlan::already_present() const {
  return std::count_if(items.begin(), items.end(), [](const BackupItem& i) { return i.status == ALREADY_PRESENT; });
}
int64_t BackupPlan::project_items() const {
  return std::count_if(items.begin(), items.end(), [](const BackupItem& i) { return !i.shared_calibration(); });
}
int64_t BackupPlan::calibration_items() const {
  return std::count_if(items.begin(), items.end(), [](const BackupItem& i) { return i.shared_calibration(); });
}
int64_t BackupPlan::required_bytes() const {
  int64_t out = 0;
  for (const BackupItem& item : items) {
    if (item.status == READY) out += item.size_bytes;
  }
  return out;
}
std::vector<CalibrationNeed> BackupPlan::missing_sets() const {
  std::vector<CalibrationNeed> out;
  std::copy_if(needs.begin(), needs.end(), std::back_inserter(out), [](const CalibrationNeed& n) { return n.missing(); });
  return out;
}
std::vector<CalibrationNeed> BackupPlan::short_sets() const {
  std::vector<CalibrationNeed> out;
  std::copy_if(needs.begin(), needs.end(), std::back_inserter(out), [](const CalibrationNeed& n) { return n.is_short(); });
  return out;
}
std::optional<bool> BackupPlan::enough_space() const {
  if (!free_bytes) return std::nullopt;
  // The cast matches the unsigned free space. It relies on ready items having no negative size,
  // which Checker sees to by replacing sizes of 0 or less; a negative sum would turn into a huge
  // number. An exact fit counts as enough.
  return static_cast<uint64_t>(required_bytes()) <= *free_bytes;
}
bool BackupPlan::can_execute() const {
  const bool any_ready = std::any_of(items.begin(), items.end(), [](const BackupItem& i) { return i.status == READY; });
  const bool blocked = std::any_of(items.begin(), items.end(), [](const BackupItem& i) { return blocking(i.status); });
  // Comparing the optional with false lets an unknown free space pass: only a definite "not
  // enough" stops the plan. One ready item suffices, but a single blocking one stops all of them.
  return any_ready && !blocked && !root_issue && !destination_issue && area && enough_space() != false;
}
std::map<std::string, std::vector<BackupItem>> BackupPlan::by_target_directory() const {
  std::map<std::string, std::vector<BackupItem>> out;
  for (const BackupItem& item : items) {
    // An unplaceable item has just its source's file name as relative target, so it would
    // otherwise be listed as lying in the root folder.
    if (item.status == UNPLACEABLE) continue;
    out[path_text(item.relative_target.parent_path())].push_back(item);
  }
  return out;
}

// ----- Candidates -----

namespace {

// The candidates among `only` (every project when none): a plan reads the frames of its own
// projects, not of the whole catalogue.
std::vector<BackupCandidate> candidates_among(db::Session& session, const std::optional<std::set<int64_t>>& only) {
  struct Tally {
    BackupCandidate candidate;
    std::unordered_set<std::string> hashes;
    std::set<std::string> volumes;
  };
  std::map<int64_t, Tally> tallies;
  for (const auto& row : session.query("SELECT id, name, status FROM project")) {
    // An empty set leaves no tallies and so no candidates, unlike an absent one, which takes every
    // project. build_plan turns the empty result into an error.
    if (only && !only->contains(row.integer(0))) continue;
    Tally& tally = tallies[row.integer(0)];
    tally.candidate.project_id = row.integer(0);
    tally.candidate.name = row.text(1);
    tally.candidate.status = row.opt_text(2).value_or("");
  }
  const query::Sql select =
      query::Sql("SELECT f.project_id, f.file_hash, f.file_size_bytes, l.label FROM frame AS f "
                 "LEFT JOIN storage_location AS l ON l.id = f.storage_location_id WHERE ");
  std::vector<query::Sql> reads;
  if (only) {
    // In catalogue order, as the read of every project meets them.
    for (const query::Sql& in : query::in_chunks("f", "project_id", std::vector<int64_t>(only->begin(), only->end()))) {
      reads.push_back(select + in + query::Sql(" AND ") + raw_data::raw_frames_only("f") + query::Sql(" ORDER BY f.id"));
    }
  } else {
    reads.push_back(select + query::Sql("f.project_id IS NOT NULL AND ") + raw_data::raw_frames_only("f"));
  }
  std::set<int64_t> holding;
  const auto take = [&](const db::Row& row) {
    const auto found = tallies.find(row.integer(0));
    // Skips a frame whose project has no tally, for instance because the project row does not
    // exist.
    if (found == tallies.end()) return;
    Tally& tally = found->second;
    // The project and volume are noted before copies are dropped. One file recorded with the same
    // digest on two volumes thus counts as 1 file and its bytes once, while both volumes are
    // listed.
    holding.insert(found->first);
    if (const auto label = row.opt_text(3); label && !label->empty()) tally.volumes.insert(*label);
    const auto hash = row.opt_text(1);
    // Copies of one file count once.
    if (hash && !hash->empty() && !tally.hashes.insert(*hash).second) return;
    ++tally.candidate.files;
    tally.candidate.bytes += row.opt_integer(2).value_or(0);
  };
  for (const query::Sql& read : reads) session.each(read.text, read.params, take);
  std::vector<BackupCandidate> out;
  for (auto& [id, tally] : tallies) {
    // Drops a project without any raw frame, since it offers nothing to back up.
    if (!holding.contains(id)) continue;
    tally.candidate.volumes.assign(tally.volumes.begin(), tally.volumes.end());
    std::sort(tally.candidate.volumes.begin(), tally.candidate.volumes.end(), before_case_insensitively);
    out.push_back(std::move(tally.candidate));
  }
  // The tallies come in id order and the sort is stable, so projects of the same name keep that
  // order.
  std::stable_sort(out.begin(), out.end(), [](const BackupCandidate& a, const BackupCandidate& b) {
    return before_case_insensitively(a.name, b.name);
  });
  return out;
}

}  // namespace

std::vector<BackupCandidate> candidates(db::Session& session, bool check_files) {
  std::vector<BackupCandidate> out;
  for (safety::ProjectSafety& project : safety::overview(session, {.check_files = check_files}).projects) {
    // The counts come from the safety overview and not from candidates_among. Without the file
    // check the overview's verdict is replaced by UNCHECKED, so it is not shown as if the files
    // had been looked at.
    out.push_back(BackupCandidate{.project_id = project.project_id,
                                  .name = std::move(project.name),
                                  .status = std::move(project.status),
                                  .files = project.files,
                                  .bytes = project.bytes,
                                  .safety = check_files ? std::move(project.safety) : std::string(UNCHECKED),
                                  .volumes = std::move(project.volumes)});
  }
  return out;
}

// ----- Planning -----

BackupPlan build_plan(db::Session& session, const std::optional<std::set<int64_t>>& project_ids, const fs::path& root,
                      std::string_view layout, bool include_calibration) {
  // The layout is looked up before the root is approved or the catalogue read, so an unknown one
  // fails without any other work. The template found here is later handed to relative_target.
  const auto rule = std::find_if(PROJECT_TEMPLATES.begin(), PROJECT_TEMPLATES.end(),
                                 [&](const auto& entry) { return entry.first == layout; });
  if (rule == PROJECT_TEMPLATES.end()) throw BackupError("unknown backup layout: " + std::string(layout));
  const destination_area::Area area = destination_area::approve(root);

  BackupPlan plan;
  // Takes the root as the approved area holds it, not as the caller wrote it, so the plan and the
  // Checker work from the same path.
  plan.root = area.root;
  plan.layout = std::string(layout);
  plan.include_calibration = include_calibration;
  for (BackupCandidate& candidate : candidates_among(session, project_ids)) {
    if (!project_ids || project_ids->contains(candidate.project_id)) plan.projects.push_back(std::move(candidate));
  }
  if (plan.projects.empty()) throw BackupError(std::string(NO_PROJECT));

  const equipment::Aliases aliases = equipment::canonical_names(session);
  const std::map<int64_t, db::StorageLocation> volumes = locations(session);
  std::vector<int64_t> chosen;
  std::map<int64_t, std::string> names;
  for (const BackupCandidate& candidate : plan.projects) {
    chosen.push_back(candidate.project_id);
    names.emplace(candidate.project_id, candidate.name);
  }
  const auto projects = records_by_id<db::Project>(session, "project", chosen);

  // A deque: growing it neither moves the records read nor touches twice the memory they need.
  std::deque<PlanFrame> frames;
  // Static, so the columns are looked up once for the whole process. It is not changed afterwards:
  // read is const and fills a record of its own.
  static const PlanFrames reader;
  const std::string select = "SELECT " + reader.select_list() + " FROM frame WHERE ";
  for (const query::Sql& in : query::in_chunks("frame", "project_id", chosen)) {
    const query::Sql sql = query::Sql(select) + in + query::Sql(" AND ") + raw_data::raw_frames_only("frame");
    session.each(sql.text, sql.params, [&](const db::Row& row) { frames.push_back(PlanFrame::of(reader.read(row))); });
  }
  // The order is sorted, not the records: moving frame records about costs more than the read.
  std::vector<const PlanFrame*> order;
  order.reserve(frames.size());
  // The pointers stay valid because the deque is complete by now; it must not be changed while
  // `order` is in use.
  for (const PlanFrame& frame : frames) order.push_back(&frame);
  std::sort(order.begin(), order.end(), [&](const PlanFrame* a, const PlanFrame* b) {
    // The project id is present and known to `names`, because the query selects by the ids in
    // `chosen`.
    const std::string& pa = names.at(*a->project_id);
    const std::string& pb = names.at(*b->project_id);
    // The order decides more than the display: when two files want one target, the earlier keeps
    // it. The project id follows the name so that projects of the same name are not interleaved,
    // and the frame id settles equal paths, which makes the plan repeatable.
    return std::tie(pa, *a->project_id, a->relative_path, a->id) <
           std::tie(pb, *b->project_id, b->relative_path, b->id);
  });
  std::vector<int64_t> session_ids;
  for (const PlanFrame& frame : frames) {
    if (frame.session_id) session_ids.push_back(*frame.session_id);
  }
  std::sort(session_ids.begin(), session_ids.end());
  session_ids.erase(std::unique(session_ids.begin(), session_ids.end()), session_ids.end());
  const auto sessions = records_by_id<db::ObservingSession>(session, "session", session_ids);

  std::map<int64_t, std::vector<int64_t>> lights;
  std::unordered_set<int64_t> planned;
  for (const PlanFrame* frame : order) {
    // Counted before placing: a light with no place still needs its calibration.
    if (frame->frame_type == "light") lights[*frame->project_id].push_back(frame->id);
    // Frames of every kind are entered, even those that turn out to have no place, so that
    // calibration_of does not add them again.
    planned.insert(frame->id);
  }
  // Worked out first so that the items are held in one allocation from the start.
  std::optional<Calibration> calibration;
  if (include_calibration && !lights.empty()) calibration = calibration_of(session, lights, names, planned);

  Checker checker(area);
  // The calibration's frames are exactly the items add_calibration will append, so the vector does
  // not have to grow and move its costly items.
  plan.items.reserve(frames.size() + (calibration ? calibration->frames.size() : 0));
  std::vector<std::optional<PathText>> sources;
  sources.reserve(order.size());
  for (const PlanFrame* ordered : order) sources.push_back(source_of(*ordered, volumes));
  // The statuses are read for all sources in one go, before the loop. They follow `order`, so
  // found[at] and sources[at] belong to order[at].
  const auto found = file_output::regular_sources(sources);
  db::Frame frame{};
  // The lights of one block share their folder: the rules run once for each distinct set of the
  // facts a folder is made from, as the organiser runs them.
  std::string facts;
  std::unordered_map<std::string, std::optional<std::string>> folders;
  for (size_t at = 0; at < order.size(); ++at) {
    order[at]->widen(frame);
    const int64_t project_id = *frame.project_id;
    std::optional<PathText>& source = sources[at];
    const auto found_session = frame.session_id ? sessions.find(*frame.session_id) : sessions.end();
    // Points into the map, which stays unchanged until the function ends. It is null for a frame
    // without a session or with one that no longer has a row; the rules receive the null as it is.
    const db::ObservingSession* capture = found_session == sessions.end() ? nullptr : &found_session->second;
    const auto found_project = projects.find(project_id);
    const db::Project* project = found_project == projects.end() ? nullptr : &found_project->second;

    BackupItem item;
    item.frame_id = frame.id;
    item.project_id = project_id;
    item.project_name = names.at(project_id);
    item.kind = frame.frame_type && !frame.frame_type->empty() ? *frame.frame_type : "light";
    item.size_bytes = frame.file_size_bytes.value_or(0);
    item.file_hash = frame.file_hash;
    organizer::folder_facts(facts, frame, capture, project);
    auto known = folders.find(facts);
    // A result without a folder is kept too, so a set of facts that gives no place is also worked
    // out just once.
    if (known == folders.end()) {
      known = folders
                  .emplace(facts, organizer::relative_target(frame, capture, project, rule->second,
                                                             organizer::DEFAULT_POOL_TEMPLATE, aliases))
                  .first;
    }
    const std::optional<std::string>& folder = known->second;
    const std::string relative = folder ? *folder + "/" + name_of(frame, source) : std::string();
    // Nothing reads the source after this: the item takes it over.
    item.source = source ? std::move(*source) : PathText::of_text(std::string(frame.relative_path));
    // Without a folder there is no target to claim, so the item bypasses the Checker. Its source
    // stands in for the target to keep the fields filled, and a negative recorded size is raised
    // to 0 here because the Checker does not correct it.
    if (!folder) {
      item.status = std::string(UNPLACEABLE);
      item.reason = Reason(organizer::skip_reason(frame, capture, project));
      item.target = item.source;
      item.relative_target = item.source.filename();
      item.size_bytes = std::max<int64_t>(item.size_bytes, 0);
      plan.items.push_back(std::move(item));
      continue;
    }
    // The item is moved into the plan first and judged there. The reference is used only within
    // this call, before another item is added.
    checker.check(plan.items.emplace_back(std::move(item)), found[at], relative);
  }

  // Must follow the project frames: they claim their targets first, so in a clash the calibration
  // file is the one that gives way. The same checker is passed on because it holds those claims.
  if (calibration) add_calibration(plan, checker, std::move(*calibration), volumes);

  plan.free_bytes = file_output::free_bytes(plan.root);
  plan.root_issue = file_output::destination_issue(session, plan.root);
  // Kept in the plan because run needs the area again to confirm it and to open each folder for
  // writing; can_execute is false without it.
  plan.area = area;
  plan.destination_issue = area.issue;
  return plan;
}

// ----- Execution -----

namespace {

Json header_of(const BackupPlan& plan) {
  Json projects = Json::array();
  for (const BackupCandidate& candidate : plan.projects) projects.push_back(candidate.name);
  Json omitted = Json::array();
  Json copy_items = Json::array();
  for (const BackupItem& item : plan.items) {
    if (item.status == READY) {
      copy_items.push_back(
          Json{{"frame_id", item.frame_id}, {"source", path_text(item.source)}, {"target", path_text(item.target)}});
    } else if (item.status != ALREADY_PRESENT) {
      // Lists what the backup leaves out, with the reason. Files already present are not omissions
      // and appear only as a count, so copied, omitted and present together make up all items.
      omitted.push_back(Json{{"frame_id", item.frame_id},
                             {"source", path_text(item.source)},
                             {"status", item.status},
                             {"reason", item.reason ? Json(item.reason->text()) : Json(nullptr)}});
    }
  }
  Json out = Json::object();
  out["layout"] = plan.layout;
  out["projects"] = std::move(projects);
  out["with_calibration"] = plan.include_calibration;
  out["omitted"] = std::move(omitted);
  out["already_present"] = plan.already_present();
  out["missing_calibration_sets"] = static_cast<int64_t>(plan.missing_sets().size());
  out["copy_items"] = std::move(copy_items);
  return out;
}

// Reads and hashes the next file's source on a thread of its own while the current file is
// flushed and read back; the copy uses the digest only when the source shows no change since. A
// read still going when the run ends is abandoned.
class ReadingAhead {
 public:
  ReadingAhead() = default;
  ReadingAhead(const ReadingAhead&) = delete;
  ReadingAhead& operator=(const ReadingAhead&) = delete;
  // The pending read's future waits for it when destroyed, after this has told it to stop.
  ~ReadingAhead() { cancelled_ = true; }

  // Starts reading `source`; the read started before must have been taken. A thread that cannot be
  // started means no read ahead: the copy then hashes the source itself.
  void start(const fs::path& source) {
    try {
      pending_ = std::async(std::launch::async, [this, source] {
        // The source is captured by value, as the thread must not depend on the caller's path. The
        // callback lets the read notice the destructor's request, so that a run that ends early
        // does not wait for a whole large file.
        return file_transfer::read_ahead(source, [this] { return cancelled_.load(); });
      });
    } catch (const std::system_error&) {
      pending_ = {};
    }
  }
  // Waits for the read started last; nothing when none was started or it came to nothing.
  std::optional<file_transfer::ReadAhead> take() {
    if (!pending_.valid()) return std::nullopt;
    // get empties the future, so a second take without a new start gives nothing.
    return pending_.get();
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::future<std::optional<file_transfer::ReadAhead>> pending_;  // after `cancelled_`: gone first
};

manifest::Manifest run(const BackupPlan& plan, const Progress& on_progress, const ShouldStop& should_stop) {
  if (!plan.can_execute()) throw BackupError(std::string(NOT_SAFE));
  // can_execute has just made sure that the area is present, so it can be dereferenced.
  const destination_area::Area& area = *plan.area;
  // The plan may be older than the run, so the destination is confirmed again, with the bytes to
  // come, before the manifest is created.
  area.confirm(static_cast<uint64_t>(plan.required_bytes()));

  // The header goes in before the first copy, so even a run that breaks off leaves a record of
  // what it meant to copy and what it left out.
  manifest::Manifest out = manifest::Manifest::create(
      plan.root, {.kind = std::string(manifest::ARCHIVE_BACKUP), .metadata = header_of(plan)});
  db::fault_points::reach("backup header written");

  const std::vector<BackupItem> ready = plan.ready_items();
  const auto total = static_cast<int64_t>(ready.size());
  int64_t written = 0;
  int64_t failed = 0;
  // Once set, it is the error of every file that follows: the rest of the run copies nothing and
  // records each remaining file as failed with this same text.
  std::optional<std::string> area_changed;
  ReadingAhead reading;
  for (int64_t at = 0; at < total; ++at) {
    // Asked between files only, so a copy in progress is completed and recorded before the run
    // stops.
    if (should_stop && should_stop()) break;
    const BackupItem& item = ready[static_cast<size_t>(at)];
    if (on_progress) on_progress(at + 1, total, item);
    std::optional<std::string> error = area_changed;
    std::string digest;
    // The read taken here was started in the round before, for the present item; the first round
    // has none. It must be taken before the next one is started, and also when the area has
    // changed.
    const std::optional<file_transfer::ReadAhead> ahead = reading.take();
    if (!error) {
      if (at + 1 < total) reading.start(ready[static_cast<size_t>(at + 1)].source);
      // Only file-system errors are one file's failure; anything else ends the run unfinished.
      try {
        // Held until the copy has ended, as it is destroyed on leaving the try block.
        const destination_area::Scope way = area.writing(item.target.parent_path());
        // Not read again to prove it: its status held unchanged, or its recorded checksum, does.
        // The copy is for elsewhere: its bytes need not stay cached.
        digest = file_output::copy_verified(item.source, item.target, file_transfer::SourceCheck::status,
                                            item.file_hash, file_transfer::CopyCache::release,
                                            ahead ? &*ahead : nullptr);
      } catch (const destination::AreaChangedError& e) {
        // Remembered beyond this file, unlike the plain file-system error below, which concerns
        // one file and lets the next be tried.
        area_changed = recorded_text(e);
        error = area_changed;
      } catch (const OSError& e) {
        error = recorded_text(e);
      }
    }
    if (error) {
      out.record_failure({item.frame_id, path_text(item.source), path_text(item.target), *error, now_text()});
      ++failed;
      // Each round ends as either failed or written, which the count of files not attempted relies
      // on.
      continue;
    }
    out.record({item.frame_id, path_text(item.source), path_text(item.target), std::string(OPERATION_COPY), digest,
                item.size_bytes, now_text()});
    ++written;
  }
  // With 10 files, 6 written and 1 failed when the stop comes, 3 were not attempted. A run that
  // reaches the end gives 0, and then neither entry is written.
  const int64_t not_attempted = total - written - failed;
  Json counts = Json::object();
  if (not_attempted > 0) {
    counts["not_attempted"] = not_attempted;
    counts["stopped"] = std::string(STOPPED_CANCELLED);
  }
  db::fault_points::reach("backup end");
  // Reached after a normal end or a requested stop. An error that the loop does not catch skips
  // it, which leaves the manifest without its closing entry.
  out.finish(written, failed, std::nullopt, counts);
  return out;
}

}  // namespace

manifest::Manifest execute(const BackupPlan& plan, const Progress& on_progress, const ShouldStop& should_stop) {
  // run is handed over and not called here, so its own checks, can_execute first, take place when
  // coordinated calls it and not before.
  return db::ownership::coordinated(plan, run, on_progress, should_stop);
}

}  // namespace corvane::archive_backup
