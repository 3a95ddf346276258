/*
 * Takes back the files a stacking output recorded, deleting a file after its path, its bytes and a
 * raw file under another name have been confirmed. build_removal_plan reads the output's record
 * and gives the items a status without deleting anything. execute_removal runs remove, which reads
 * the record again, works out fresh statuses and stops unless they still allow the removal. It
 * then judges the remaining items once more, one at a time, with the output and its raw file held
 * until the deletion is done. What was kept, deleted or failed goes into a new manifest, and
 * folders left empty below the root are removed.
 */
#include "domain/stacking/output_removal.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/archive/query.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/stacking/output_plan.hpp"
#include "platform/file_system.hpp"
#include "util/time_text.hpp"

#if defined(_WIN32)
#include <cwctype>
#endif

namespace corvane::output_removal {

namespace files = platform::files;
using destination::path_text;
using destination::text_path;
using file_transfer::Pinned;
using output_plan::OutputError;

bool is_blocking(std::string_view status) {
  return std::find(REMOVAL_BLOCKING.begin(), REMOVAL_BLOCKING.end(), status) != REMOVAL_BLOCKING.end();
}

// Matches by prefix because confirm_raw may add the system's message in brackets. A reason made of
// RAW_UNREADABLE and " (...)" gives back plain RAW_UNREADABLE, so callers can compare it with the
// constant.
std::optional<std::string> RemovalItem::raw_issue() const {
  if (status != RAW_UNCONFIRMED || !reason) return std::nullopt;
  for (const std::string_view raw : {RAW_MISSING, RAW_DIFFERENT, RAW_LAST_NAME, RAW_UNREADABLE}) {
    if (reason->starts_with(raw)) return std::string(raw);
  }
  return std::nullopt;
}

namespace {

std::vector<RemovalItem> having(const std::vector<RemovalItem>& items, bool (*wanted)(const RemovalItem&)) {
  std::vector<RemovalItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), wanted);
  return out;
}

}  // namespace

std::vector<RemovalItem> RemovalPlan::removable_items() const {
  return having(items, [](const RemovalItem& i) { return i.status == REMOVABLE; });
}
std::vector<RemovalItem> RemovalPlan::absent_items() const {
  return having(items, [](const RemovalItem& i) { return i.status == ABSENT; });
}
std::vector<RemovalItem> RemovalPlan::superseded_items() const {
  return having(items, [](const RemovalItem& i) { return i.status == SUPERSEDED; });
}
std::vector<RemovalItem> RemovalPlan::blocked_items() const {
  return having(items, [](const RemovalItem& i) { return is_blocking(i.status); });
}
// Adds up recorded sizes, which is not the same as space freed: the bytes of a hard-linked output
// stay on disk under the raw name.
int64_t RemovalPlan::removable_bytes() const {
  int64_t out = 0;
  for (const RemovalItem& item : items) {
    if (item.status == REMOVABLE) out += item.size_bytes;
  }
  return out;
}
// One item with a status in REMOVAL_BLOCKING holds back the whole removal, and a plan with nothing
// to remove cannot run either.
bool RemovalPlan::can_execute() const { return !removable_items().empty() && blocked_items().empty(); }

namespace {

// A path's text in the system's normal case: on Windows lower case with backslashes.
std::string key_of(const fs::path& path) {
#if defined(_WIN32)
  // Keys are compared as plain text in sets and between plans, so two Windows spellings of one
  // path must give one key. On other systems the text stays as it is, and names that differ in
  // case are different files.
  std::wstring text = path.wstring();
  for (wchar_t& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return path_text(fs::path(text));
#else
  return path_text(path);
#endif
}

// Compares whole path parts: "a/../b" is caught, while a file named "a..b" is not.
bool has_dots(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// The link count is left out on purpose of the comparison: gaining or losing another name does not
// make it a different or altered file.
bool same_state(const files::Status& a, const files::Status& b) {
  return a.device == b.device && a.file_id == b.file_id && a.size == b.size && a.modified_ns == b.modified_ns;
}

// What a walk from the root down recorded names found: the last entry's status, or why not.
struct Walk {
  // Filled when the whole way could be walked. The entry may then be of any kind, so callers still
  // test whether it is a file or a folder.
  std::optional<files::Status> status;
  std::string outcome;  // ABSENT or REDIRECTED when there is no status
  std::string reason;
};

// Walks from `root` down `names` without following any link. System failures are raised.
Walk walk(const fs::path& root, const std::vector<std::string>& names) {
  const auto top = files::status_if_exists(root, false);
  if (!top) return {std::nullopt, std::string(ABSENT), std::string(WHY_ABSENT)};
  if (destination::redirects(*top)) return {std::nullopt, std::string(REDIRECTED), std::string(WHY_ROOT_REDIRECTED)};
  try {
    // Catches a link above the root, which the status of the root itself does not show. If /data
    // leads to /mnt, the root /data/out resolves to /mnt/out, the keys differ and the walk ends as
    // REDIRECTED.
    if (key_of(files::real_path(root)) != key_of(root)) {
      return {std::nullopt, std::string(REDIRECTED), std::string(WHY_ROOT_REDIRECTED)};
    }
  } catch (const std::exception&) {
    // A root that cannot be resolved is treated like a redirected one, so this failure becomes an
    // outcome and is not raised.
    return {std::nullopt, std::string(REDIRECTED), std::string(WHY_ROOT_REDIRECTED)};
  }
  files::Status current = *top;
  fs::path path = root;
  for (size_t i = 0; i < names.size(); ++i) {
    // Tests the entry reached in the round before. For the names a, b, c with a regular file at a,
    // the round for b ends here as ABSENT.
    if (!current.is_folder()) return {std::nullopt, std::string(ABSENT), std::string(WHY_ABSENT)};
    path /= text_path(names[i]);
    const auto next = files::status_if_exists(path, false);
    if (!next) return {std::nullopt, std::string(ABSENT), std::string(WHY_ABSENT)};
    if (destination::redirects(*next)) {
      // The last name is the file itself, and those before it are folders, so the reason can say
      // which of the two is a link.
      return {std::nullopt, std::string(REDIRECTED),
              std::string(i + 1 == names.size() ? WHY_TARGET_LINKED : WHY_FOLDER_LINKED)};
    }
    current = *next;
  }
  return {current, "", ""};
}

// The holds of one checked item: the ways first, released last.
struct Holds {
  std::vector<destination_area::HeldPath> ways;
  std::optional<Pinned> output;
  std::optional<Pinned> raw;
  // Lets go of the files before the folders that lead to them, the reverse of the order in which
  // they were taken.
  void release() {
    raw.reset();
    output.reset();
    ways.clear();
  }
};

// The holds are filled when the status is REMOVABLE. Other outcomes come from verdict() with empty
// holds, and whatever had been held by then is let go on return.
struct Verdict {
  std::string status;
  std::optional<std::string> reason;
  Holds holds;
};

Verdict verdict(std::string_view status, std::string_view reason) {
  return {std::string(status), std::string(reason), {}};
}

// A file where a folder should be, or a loop of links, means there is no file at that path, just
// as a plain missing name does.
bool is_missing(const OSError& e) {
  return e.error_number() == ENOENT || e.error_number() == ENOTDIR || e.error_number() == ELOOP;
}

// Holds the file at `path` from its folder as it really is now.
Pinned hold_file(Holds& holds, const fs::path& path, bool movable,
                 files::Sharing sharing = files::Sharing::read) {
  // The folder is held first and the file is then opened through the path that hold gives. If
  // opening fails, the folder's hold stays in `holds` and ends with it.
  holds.ways.push_back(destination_area::holding_source(path, destination_area::route_of(path.parent_path())));
  return Pinned(holds.ways.back().path, movable, sharing);
}

// The raw name of a hard-linked output is the output's own file, which is already held (with
// delete access at execution): on Windows the two holds are only granted together when the raw
// one shares deletion. The output's hold still keeps everybody else from deleting either name.
files::Sharing raw_sharing(const RemovalItem& item) {
  return item.operation == "hardlink" ? files::Sharing::read_and_delete : files::Sharing::read;
}

// Judges one item at a time against the disk and keeps nothing between calls. The keys must cover
// all targets of the run, since confirm_raw uses them to refuse another output as proof of a raw
// file.
class Checker {
 public:
  Checker(fs::path root, std::set<std::string> target_keys) : root_(std::move(root)), keys_(std::move(target_keys)) {}

  // The item's status; with `deleting` the output is held with delete access and the holds
  // stay in the verdict.
  Verdict check(const RemovalItem& item, bool deleting) const {
    const fs::path& target = item.target;
    const auto names = destination_area::names_below(target, root_);
    // Decided from the path alone, before the disk is touched. A target that has no names below
    // the root, such as the root itself, is refused here too.
    if (!target.is_absolute() || has_dots(target) || !names || names->empty()) {
      return verdict(OUTSIDE_ROOT, WHY_OUTSIDE);
    }
    Verdict out{std::string(UNVERIFIABLE), std::nullopt, {}};
    files::Status walked;
    try {
      const Walk first = walk(root_, *names);
      if (!first.status) return verdict(first.outcome, first.reason);
      walked = *first.status;
      // Must come before the hold and the hash, which make sense for a regular file alone.
      if (!walked.is_regular()) return verdict(CHANGED, WHY_NOT_A_FILE);
      out.holds.output.emplace(hold_file(out.holds, target, deleting));
      // The walk looked at a path and the hold opened a file a moment later. Comparing the two
      // shows that no other file took the name in between, so what follows applies to the file
      // that was walked to.
      if (!same_state(out.holds.output->stat(), walked)) return verdict(CHANGED, WHY_CHANGED_DURING);
      if (item.expected_hash) {
        std::string expected = *item.expected_hash;
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (out.holds.output->digest() != expected) return verdict(CHANGED, WHY_CHANGED_AFTER);
      } else if (item.operation != "hardlink") {
        // A copy without a recorded hash has nothing to be compared with. A hard link may go on,
        // because confirm_raw can still prove it by finding the same file under its raw name.
        return verdict(UNVERIFIABLE, WHY_NO_HASH);
      }
      // Identity comes before size and time, so an identical file put in place later is
      // SUPERSEDED, while the same file with a new size is CHANGED. A file whose bytes differ from
      // the recorded hash was already turned away above.
      if (item.written) {
        // Another file with the same bytes under the recorded name (a later output's copy) is not
        // this output's: it stays.
        if (walked.device != item.written->device || walked.file_id != item.written->file_id) {
          return verdict(SUPERSEDED, WHY_REPLACED);
        }
        // A hard link shares its time with the raw name, which may be touched on its own.
        if (walked.size != item.written->size ||
            (item.operation != "hardlink" && walked.modified_ns != item.written->modified_ns)) {
          return verdict(CHANGED, WHY_CHANGED_AFTER);
        }
      }
    } catch (const std::exception& e) {
      // A failure to read one item becomes that item's status, so the other items are still
      // judged.
      return verdict(UNVERIFIABLE, recorded_text(e));
    }
    return confirm_raw(item, *names, walked, std::move(out));
  }

 private:
  // Looks for a raw file that will remain once the output is gone, trying the catalogue's present
  // place before the recorded source. The first candidate that passes makes the item REMOVABLE.
  // The output must already be held in `out`.
  Verdict confirm_raw(const RemovalItem& item, const std::vector<std::string>& names, const files::Status& walked,
                      Verdict out) const {
    std::string reason(RAW_MISSING);
    const auto problem = [&](std::string text) {
      // The first specific problem is kept. If the catalogued file differs and the recorded source
      // cannot be read, the reason stays RAW_DIFFERENT; RAW_MISSING remains when no candidate gave
      // a problem.
      if (reason == RAW_MISSING) reason = std::move(text);
    };
    std::vector<fs::path> candidates;
    for (const auto& candidate : {item.catalogued, std::optional<fs::path>(item.source)}) {
      // Relative paths are skipped because they would depend on the working folder. When both
      // places are the same path, it is tried once.
      if (!candidate || !candidate->is_absolute()) continue;
      if (std::find(candidates.begin(), candidates.end(), *candidate) == candidates.end()) {
        candidates.push_back(*candidate);
      }
    }
    const files::Status own = out.holds.output->stat();
    std::optional<uint64_t> last_links;
    for (const fs::path& candidate : candidates) {
      // Belongs to this round alone, so the holds of a candidate that fails are let go before the
      // next one is tried.
      Holds raw_holds;
      try {
        fs::path resolved;
        try {
          resolved = files::real_path(candidate);
        } catch (const OSError& e) {
          // A candidate that is not there is passed over without a problem being noted. Other
          // errors go to the outer catch and count as unreadable.
          if (is_missing(e)) continue;
          throw;
        }
        // None of the run's own targets may vouch for an output, or two copies could each be
        // deleted on the strength of the other. The path is resolved first, so a link that leads
        // to a target is recognised as well.
        if (key_of(resolved) == key_of(item.target) || keys_.contains(key_of(resolved))) continue;
        const auto found = files::status_if_exists(resolved, true);
        if (!found || !found->is_regular()) continue;
        try {
          raw_holds.raw.emplace(hold_file(raw_holds, resolved, false, raw_sharing(item)));
        } catch (const OSError& e) {
          if (is_missing(e) || e.error_number() == EINVAL) continue;
          throw;
        }
        const files::Status raw = raw_holds.raw->stat();
        if (!raw.is_regular()) continue;
        // A file id of 0 is not accepted as a match. Such a file is treated as a separate one and
        // has to pass by its hash.
        const bool same = raw.file_id != 0 && raw.device == own.device && raw.file_id == own.file_id;
        if (!same) {
          // Copies without a hash were stopped in check, so this concerns a hard link whose
          // candidate is a different file: nothing recorded can show that the bytes agree.
          if (!item.expected_hash) {
            problem(std::string(RAW_UNREADABLE));
            continue;
          }
          if (raw_holds.raw->digest() != *item.expected_hash) {
            problem(std::string(RAW_DIFFERENT));
            continue;
          }
        }
        // The file deleted afterwards must be the one hashed, reached the same way.
        Walk again;
        // Hashing can take long, so the output's path is walked a second time. A problem found
        // here concerns the output and not this candidate, so it returns at once and does not try
        // the next one.
        try {
          again = walk(root_, names);
        } catch (const std::exception& e) {
          return verdict(UNVERIFIABLE, recorded_text(e));
        }
        if (!again.status) return verdict(again.outcome, again.reason);
        if (!same_state(*again.status, walked)) return verdict(CHANGED, WHY_CHANGED_DURING);
        last_links = again.status->links;
        // When both paths lead to one file, deleting the output must leave a name behind. With 2
        // links one remains; with 1 link the two paths are the same single name, and deleting it
        // would lose the data. A separate raw file needs no such count.
        if (same && again.status->links < 2) {
          problem(std::string(RAW_LAST_NAME));
          continue;
        }
        out.status = REMOVABLE;
        out.reason.reset();
        // The raw file's holds join the output's, so both files stay held for as long as the
        // caller keeps the verdict.
        for (auto& way : raw_holds.ways) out.holds.ways.push_back(std::move(way));
        out.holds.raw = std::move(raw_holds.raw);
        return out;
      } catch (const std::exception& e) {
        problem(std::string(RAW_UNREADABLE) + " (" + recorded_text(e) + ")");
      }
    }
    // A hard link that is the only name left of its file says more than a missing raw name.
    if (reason == RAW_MISSING && item.operation == "hardlink" && last_links.value_or(walked.links) < 2) {
      reason = RAW_LAST_NAME;
    }
    return verdict(RAW_UNCONFIRMED, reason);
  }

  fs::path root_;
  std::set<std::string> keys_;
};

// A stacking output's record after its checks: the root is absolute and has no ".." parts, and the
// moves list files already present before those written.
struct Opened {
  Json header;
  fs::path root;
  std::vector<manifest::MoveRecord> moves;
  std::string file_name;
};

Opened open_output(const fs::path& path) {
  std::optional<manifest::Manifest> found;
  try {
    found.emplace(manifest::Manifest::open(path));
  } catch (const ValueError&) {
    // A file that does not parse as a manifest and a manifest of another kind give the caller the
    // same error.
    throw OutputError(std::string(NOT_AN_OUTPUT));
  }
  Opened out;
  out.header = found->run();
  if (record_json::text_of(out.header, "run_kind") != manifest::STACKING_OUTPUT) {
    throw OutputError(std::string(NOT_AN_OUTPUT));
  }
  // A header without a root gives an empty path, which is not absolute and so ends as
  // INVALID_ROOT.
  out.root = text_path(record_json::text_of(out.header, "root").value_or(""));
  if (!out.root.is_absolute() || has_dots(out.root)) throw OutputError(std::string(INVALID_ROOT));
  // The files the run took as already there are its output as much as those it wrote; the run
  // recorded them first.
  {
    const manifest::Manifest::Snapshot snapshot = found->snapshot();
    out.moves = found->present();
    for (manifest::MoveRecord& move : found->moves()) out.moves.push_back(std::move(move));
  }
  out.file_name = path_text(path.filename());
  return out;
}

RemovalItem item_of(const manifest::MoveRecord& move) {
  RemovalItem item;
  item.frame_id = move.frame_id;
  item.source = text_path(move.source);
  item.target = text_path(move.target);
  item.operation = move.operation;
  item.expected_hash = move.file_hash;
  // A record without a size counts as 0 bytes in the removable total.
  item.size_bytes = move.size_bytes.value_or(0);
  item.written = move.written;
  return item;
}

// Where the catalogue has each recorded frame's file now, when that is an absolute path.
std::map<int64_t, fs::path> catalogued_places(db::Session& session, const std::vector<RemovalItem>& items) {
  std::set<int64_t> ids;
  for (const RemovalItem& item : items) {
    // The set asks once for a frame that several items share, and items without a frame id are
    // left out.
    if (item.frame_id) ids.insert(*item.frame_id);
  }
  std::map<int64_t, fs::path> out;
  for (const query::Sql& in : query::in_chunks("f", "id", {ids.begin(), ids.end()})) {
    const query::Sql sql =
        query::Sql("SELECT f.id, f.relative_path, sl.last_known_mount FROM frame AS f "
                   "JOIN storage_location AS sl ON sl.id = f.storage_location_id WHERE ") +
        in;
    session.each(sql.text, sql.params, [&](const db::Row& row) {
      const auto path = file_output::absolute_source(row.text(1), row.opt_text(2));
      // Frames without an absolute place are left out of the map; for them the recorded source
      // remains as the one candidate.
      if (path && path->is_absolute()) out[row.integer(0)] = *path;
    });
  }
  return out;
}

std::set<std::string> target_keys(const std::vector<RemovalItem>& items) {
  std::set<std::string> out;
  for (const RemovalItem& item : items) out.insert(key_of(item.target));
  return out;
}

std::optional<std::string> text_or_none(const Json& header, std::string_view key) {
  return record_json::text_of(header, key);
}

// The targets that output runs begun after this one recorded, written or taken as already there:
// equal bytes do not tell an earlier run's file from a later run's, the later record does.
std::set<std::string> claimed_later(const Opened& opened) {
  // Run order is decided by comparing the started_at texts. A missing one reads as empty and sorts
  // first, so if ours is missing, any record that has one counts as later.
  const std::string ours = text_or_none(opened.header, "started_at").value_or("");
  std::set<std::string> out;
  for (const fs::path& path : manifest::list_manifests(manifest::STACKING_OUTPUT)) {
    const std::string name = path_text(path.filename());
    if (name == opened.file_name) continue;
    try {
      const manifest::Manifest other = manifest::Manifest::open(path);
      if (record_json::text_of(other.run(), "run_kind") != manifest::STACKING_OUTPUT) continue;
      const std::string started = text_or_none(other.run(), "started_at").value_or("");
      // Equal start times are settled by file name, so of two such runs exactly one is the later.
      // If ours is named b, then a is skipped and c counts as later.
      if (started < ours || (started == ours && name < opened.file_name)) continue;
      const manifest::Manifest::Snapshot snapshot = other.snapshot();
      for (const manifest::MoveRecord& move : other.moves()) out.insert(key_of(text_path(move.target)));
      for (const manifest::MoveRecord& move : other.present()) out.insert(key_of(text_path(move.target)));
    } catch (const std::exception&) {
      // A record that cannot be read claims nothing.
    }
  }
  return out;
}

// Shared by planning and execution, which differ in where the raw places come from: `place` takes
// them from the catalogue in the one case and from the earlier plan in the other.
RemovalPlan review(const Opened& opened, const std::function<std::optional<fs::path>(size_t, const RemovalItem&)>& place) {
  RemovalPlan plan;
  plan.root = opened.root;
  const Json& project = record_json::member(opened.header, "project_id");
  plan.project_id = record_json::id_of(project);
  plan.project_name = text_or_none(opened.header, "project_name");
  plan.stored_plan_name = text_or_none(opened.header, "stacking_plan_name");
  for (const manifest::MoveRecord& move : opened.moves) plan.items.push_back(item_of(move));
  for (size_t i = 0; i < plan.items.size(); ++i) plan.items[i].catalogued = place(i, plan.items[i]);
  // Needs the items complete, because the checker is given the targets of all of them.
  const Checker checker(plan.root, target_keys(plan.items));
  const std::set<std::string> later = claimed_later(opened);
  for (RemovalItem& item : plan.items) {
    // Settled before the disk is looked at: a target claimed by a later run is SUPERSEDED even
    // when its file is missing or changed.
    if (later.contains(key_of(item.target))) {
      item.status = SUPERSEDED;
      item.reason = std::string(WHY_SUPERSEDED);
      continue;
    }
    // Asks for no delete access, and the holds end with this round, so a finished plan holds no
    // files.
    Verdict v = checker.check(item, false);
    item.status = v.status;
    item.reason = v.reason;
  }
  return plan;
}

// The order is part of the comparison, because remove pairs the items of two plans by index.
std::vector<std::string> keys_in_order(const RemovalPlan& plan) {
  std::vector<std::string> out;
  for (const RemovalItem& item : plan.items) out.push_back(key_of(item.target));
  return out;
}

// Removes the folders a deletion emptied, from the file's folder up to below the root.
void prune(const fs::path& root, const fs::path& target) {
  // For root /out and target /out/P/N/f, this tries /out/P/N, then /out/P, and ends at /out, which
  // stays. The first folder that cannot be removed ends the climb, since its parents cannot be
  // empty either.
  for (fs::path folder = target.parent_path(); folder != root; folder = folder.parent_path()) {
    const auto names = destination_area::names_below(folder, root);
    // Ends the climb if the folder is no longer below the root, for a root whose spelling the
    // loop's own comparison does not match.
    if (!names || names->empty()) return;
    try {
      // Walked again before each removal so that a folder replaced by a link is left alone.
      const Walk way = walk(root, *names);
      if (!way.status || !way.status->is_folder()) return;
      files::remove_folder(folder);
    } catch (const std::exception&) {
      return;  // still holds something, or removal is refused
    }
    db::fault_points::reach("output folder pruned");
  }
}

manifest::Manifest remove(db::Session&, const RemovalPlan& reviewed, const Progress& progress) {
  const Opened opened = open_output(reviewed.manifest_path);
  // Statuses are worked out anew from the record and the disk. The raw places come from the plan
  // passed in, and just where index and target both agree.
  RemovalPlan fresh = review(opened, [&](size_t i, const RemovalItem& item) -> std::optional<fs::path> {
    if (i < reviewed.items.size() && key_of(reviewed.items[i].target) == key_of(item.target)) {
      return reviewed.items[i].catalogued;
    }
    return std::nullopt;
  });
  fresh.manifest_path = reviewed.manifest_path;
  // The record must still name the same root and the same targets in the same order, or the caller
  // agreed to something else. This also makes it valid to use one index for both plans below.
  if (key_of(fresh.root) != key_of(reviewed.root) || keys_in_order(fresh) != keys_in_order(reviewed)) {
    throw OutputError(std::string(RECORD_CHANGED));
  }
  // Thrown before the new manifest is created, so a refused removal leaves no record behind.
  if (!fresh.can_execute()) throw OutputError(std::string(NOT_SAFE));

  Json metadata = Json::object();
  const Json& project = record_json::member(opened.header, "project_id");
  metadata["project_id"] = project.is_number_integer() ? project : Json(nullptr);
  const auto name_or_null = [&](std::string_view key) {
    const auto text = text_or_none(opened.header, key);
    return text ? Json(*text) : Json(nullptr);
  };
  metadata["project_name"] = name_or_null("project_name");
  metadata["stacking_plan_name"] = name_or_null("stacking_plan_name");
  metadata["source_manifest"] = opened.file_name;
  // Created before the first deletion, so there is a record to write to from the start.
  manifest::Manifest out = manifest::Manifest::create(
      fresh.root, {.kind = std::string(manifest::STACKING_OUTPUT_REMOVAL), .metadata = metadata});

  // Files that are no longer this output's stay, and the record names each of them.
  int64_t kept = 0;
  for (const RemovalItem& item : fresh.items) {
    if (item.status != SUPERSEDED) continue;
    Json line = Json::object();
    line["kind"] = std::string(KEPT_LINE);
    line["frame_id"] = item.frame_id ? Json(*item.frame_id) : Json(nullptr);
    // The source here is the output file that stays, not the raw file it was made from.
    line["source"] = path_text(item.target);
    line["reason"] = item.reason.value_or("");
    line["at"] = now_text();
    out._write(line);
    ++kept;
  }

  std::vector<size_t> doomed;
  for (size_t i = 0; i < fresh.items.size(); ++i) {
    // An item must be removable in both plans. One that was absent in the earlier plan and has
    // since come back is left alone, as the caller was not told it would go.
    if (fresh.items[i].status == REMOVABLE && reviewed.items[i].status == REMOVABLE) doomed.push_back(i);
  }
  // Given all targets and not just the doomed ones, so that an output that stays is not taken for
  // a raw file either.
  const Checker checker(fresh.root, target_keys(fresh.items));
  const auto total = static_cast<int64_t>(doomed.size());
  int64_t moved = 0;
  int64_t failed = 0;
  for (int64_t at = 0; at < total; ++at) {
    const RemovalItem& item = fresh.items[doomed[static_cast<size_t>(at)]];
    // Reported before the item is judged, counting from 1, so an item that then fails has been
    // reported too.
    if (progress) progress(at + 1, total, item);
    std::optional<std::string> error;
    {
      // Judged again in its own turn, since time has passed and earlier deletions may have lowered
      // a link count. The output is now held with delete access and its raw file stays held
      // through the unlink.
      Verdict v = checker.check(item, true);
      if (v.status == REMOVABLE) {
        try {
          v.holds.output->unlink();
          db::fault_points::reach("output unlinked");
        } catch (const std::exception& e) {
          error = recorded_text(e);
        }
      } else {
        error = v.status + ": " + v.reason.value_or("");
      }
      // The holds end here, after success or failure alike, before prune tries to remove the
      // folders they cover.
      v.holds.release();
    }
    if (error) {
      // A failure is recorded and counted, and the loop goes on with the next item; files already
      // deleted stay deleted.
      out.record_failure({item.frame_id, path_text(item.target), "", *error, now_text()});
      ++failed;
      continue;
    }
    // Written after the file is gone and before its folders are pruned, so trouble with a folder
    // cannot cost the entry for the file.
    out.record({item.frame_id, path_text(item.target), "", std::string(OPERATION_REMOVE), item.expected_hash,
                item.size_bytes, now_text()});
    ++moved;
    db::fault_points::reach("output removal recorded");
    prune(fresh.root, item.target);
  }
  Json counts = Json::object();
  counts["kept"] = kept;
  out.finish(moved, failed, std::nullopt, counts);
  return out;
}

}  // namespace

// Without a session the catalogue is not asked, and the recorded sources are the only raw places
// tried.
RemovalPlan build_removal_plan(const fs::path& manifest_path, db::Session* session) {
  const Opened opened = open_output(manifest_path);
  std::map<int64_t, fs::path> places;
  if (session) {
    std::vector<RemovalItem> items;
    // These items serve to collect the frame ids; the plan's own items are built afterwards from
    // the same moves.
    for (const auto& move : opened.moves) items.push_back(item_of(move));
    places = catalogued_places(*session, items);
  }
  RemovalPlan plan = review(opened, [&](size_t, const RemovalItem& item) -> std::optional<fs::path> {
    if (!item.frame_id) return std::nullopt;
    const auto it = places.find(*item.frame_id);
    return it == places.end() ? std::nullopt : std::optional<fs::path>(it->second);
  });
  // Kept in the plan because execution opens the record again from this path.
  plan.manifest_path = manifest_path;
  return plan;
}

// The plan passed in keeps its old statuses. What was deleted, kept or failed is found in the
// returned manifest.
manifest::Manifest execute_removal(db::Session& session, const RemovalPlan& plan, const Progress& progress) {
  return db::ownership::coordinated(session, remove, plan, progress);
}

}  // namespace corvane::output_removal
