/*
 * Plans and runs the move of surplus duplicates into a chosen folder while one copy of each group
 * stays where it is. build_plan gives each surplus copy of the selected groups a target and a
 * status, hashing the files still in question, and can_execute decides whether the result may run.
 * execute passes the ready items to the durable run together with a guard that reads the catalogue
 * afresh and checks both copies again. Plan and guard share hold_retained and check_content, so
 * they refuse by the same content rule, and a refusal travels as a CopyUnconfirmedError.
 */
#include "domain/tidying/duplicates.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_map>

#include "db/fault_points.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/tidying/duplicate_issues.hpp"
#include "domain/tidying/duplicate_rule.hpp"
#include "domain/tidying/move_plans.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"

namespace corvane::duplicates {

// The location is part of the key because the same hash on two locations forms two groups.
// Location 3 with hash ab12 gives "3|ab12"; an integer holds no bar, so the first bar ends the
// location.
std::string group_key(int64_t location_id, std::string_view file_hash) {
  return std::to_string(location_id) + "|" + std::string(file_hash);
}

// Names are compared casefolded, so two folders never differ by case alone. If sanitising leaves
// them as they are, claiming "Data", "data" and "DATA" in turn gives "Data", "data-2" and
// "DATA-3". A repeated volume name also gets a new folder on each call.
std::string GroupFolders::claim(const std::string& volume) {
  const std::string base = organizer::sanitise(volume, std::string("volume")).value_or("volume");
  std::string name = base;
  std::string folded = casefold(name);
  if (taken_.contains(folded)) {
    // The next serial is remembered per folded name, so a later claim goes on counting instead of
    // starting at 2 again. The loop is still needed, because a volume may itself be called
    // "data-2".
    int& serial = next_serial_.try_emplace(folded, 2).first->second;
    do {
      name = base + "-" + std::to_string(serial++);
      folded = casefold(name);
    } while (taken_.contains(folded));
  }
  taken_.insert(std::move(folded));
  return name;
}


// ----- Plans -----

namespace {

namespace files = platform::files;
using destination::Reason;
using duplicate_issues::CopyUnconfirmedError;

// A volume is shown by its label, then by its volume id, then as "?", with an empty text treated
// like a null one.
std::vector<DuplicateGroup> listed(db::Session& session, const std::vector<duplicate_rule::Group>& rule_groups) {
  std::unordered_map<int64_t, std::string> volumes;
  session.each("SELECT id, label, volume_id FROM storage_location", {}, [&volumes](const db::Row& row) {
    std::string volume = row.opt_text(1).value_or("");
    if (volume.empty()) volume = row.opt_text(2).value_or("");
    volumes[row.integer(0)] = volume.empty() ? std::string("?") : volume;
  });
  std::vector<DuplicateGroup> out;
  for (const duplicate_rule::Group& group : rule_groups) {
    const auto volume = volumes.find(group.location_id);
    int64_t bytes = 0;
    // Starts at 1 because the first copy stays and frees nothing. Sizes 100, 100 and unknown give
    // 100 bytes, with 3 copies and 2 files.
    for (size_t i = 1; i < group.copies.size(); ++i) bytes += group.copies[i].size_bytes.value_or(0);
    out.push_back(DuplicateGroup{.key = group_key(group.location_id, group.file_hash),
                                 .location_id = group.location_id,
                                 .volume = volume == volumes.end() ? std::string("?") : volume->second,
                                 .file_hash = group.file_hash,
                                 .kept = group.kept().relative_path,
                                 .copies = static_cast<int64_t>(group.copies.size()),
                                 .files = static_cast<int64_t>(group.copies.size()) - 1,
                                 .bytes = bytes});
  }
  // Groups with the most surplus bytes come first, then volume and kept path decide. The stable
  // sort leaves full ties in the rule's order of location and hash.
  std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    if (const int c = a.volume.compare(b.volume); c != 0) return c < 0;
    return a.kept.compare(b.kept) < 0;
  });
  return out;
}

destination::Issue refusal(std::string_view code, const fs::path& path) {
  return duplicate_issues::issue(code, destination::path_text(path));
}
CopyUnconfirmedError refused(std::string_view code, const fs::path& path) {
  return CopyUnconfirmedError(refusal(code, path));
}

// Both paths are made absolute first, so a relative and an absolute spelling of one file can
// match.
bool same_name(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path first = fs::absolute(a, error);
  const fs::path second = fs::absolute(b, error);
  return destination::_same_path(first, second);
}

// ENOTDIR counts as missing too: a folder on the way is now something else, so the file cannot
// exist under that path.
bool not_there(const std::exception& e) {
  const int number = error_number_of(e);
  return number == ENOENT || number == ENOTDIR;
}

}  // namespace

std::vector<DuplicateGroup> groups(db::Session& session) { return listed(session, duplicate_rule::groups(session)); }

// The caller's code says which copy is being refused, so the same check serves the copy that stays
// and the surplus one. The digest is compared as exact text.
void check_content(const file_transfer::Pinned& held, std::string_view expected, std::string_view code,
                   const fs::path& path) {
  const files::Status before = held.stat();
  const std::string digest = held.digest();
  const files::Status after = held.stat();
  // A matching digest alone is not enough: a file written to during the read could change after
  // its bytes were hashed. Equal identity, size and modification time before and after rule out a
  // change that shows in any of them.
  if (digest != expected || before.device != after.device || before.file_id != after.file_id ||
      before.size != after.size || before.modified_ns != after.modified_ns) {
    throw refused(code, path);
  }
}

// Checks the copy that stays and returns its folder and file still held; the caller must keep the
// result for as long as it relies on that copy. Without a surplus, as in planning, both identity
// checks are skipped and only the content is checked.
RetainedHold hold_retained(const RetainedCopy& copy, const file_transfer::Pinned* surplus) {
  RetainedHold hold;
  try {
    hold.folder = destination_area::holding_source(copy.source, copy.source_route);
    const fs::path& real = hold.folder.path;
    // If both paths name the same file, moving the surplus would take away the copy that is meant
    // to stay.
    if (surplus && same_name(real, surplus->path())) {
      throw refused(destination::DUPLICATE_LAST_NAME, copy.source);
    }
    const files::Status status = files::status(real, false);
    if (surplus) {
      const files::Status other = surplus->stat();
      // Catches one file reached under two different paths. With the same device and file id, a
      // link count of 1 means there is no second name to remain, so the move is refused; a count
      // of 2 goes on to the content check. A file id of 0 on either side skips the comparison.
      if (status.file_id != 0 && other.file_id != 0 && status.device == other.device &&
          status.file_id == other.file_id && status.links < 2) {
        throw refused(destination::DUPLICATE_LAST_NAME, copy.source);
      }
    }
    hold.file.emplace(file_transfer::Pinned::take(real, false));
    check_content(*hold.file, copy.file_hash, destination::DUPLICATE_RETAINED_CHANGED, copy.source);
  } catch (const CopyUnconfirmedError&) {
    // CopyUnconfirmedError is itself an OSError, so without this clause the next one would replace
    // its exact code with missing or unreadable.
    throw;
  } catch (const OSError& e) {
    // ENOENT and ENOTDIR become missing; another error, such as a denied permission, becomes
    // unreadable.
    throw refused(not_there(e) ? destination::DUPLICATE_RETAINED_MISSING : destination::DUPLICATE_RETAINED_UNREADABLE,
                  copy.source);
  }
  return hold;
}

std::vector<DuplicateItem> DuplicatePlan::ready_items() const { return move_plans::ready(items); }

std::vector<DuplicateItem> DuplicatePlan::blocked_items() const { return move_plans::blocked(items, BLOCKING); }

int64_t DuplicatePlan::required_bytes() const {
  return move_plans::required_bytes(items, copied, [](const DuplicateItem& item) { return item.frame_id; });
}

std::optional<bool> DuplicatePlan::enough_space() const {
  return move_plans::enough_space(required_bytes(), free_bytes);
}

bool DuplicatePlan::can_execute() const {
  // A single blocked item holds back the whole plan, including its ready items.
  if (ready_items().empty() || !blocked_items().empty() || root_issue || destination_issue || !area) return false;
  // Only a definite shortage refuses. Unknown free space is an empty optional, which does not
  // equal false, so it passes.
  if (enough_space() == false || retained.empty()) return false;
  std::set<std::string> kept;
  for (const RetainedCopy& copy : retained) kept.insert(copy.key);
  std::set<std::string> chosen;
  for (const DuplicateGroup& group : groups) chosen.insert(group.key);
  // The chosen groups and the retained copies must have exactly the same keys, because the guard
  // in execute looks up the retained copy by its item's key.
  return kept == chosen;
}

DuplicatePlan build_plan(db::Session& db, const std::set<std::string>& keys, const fs::path& root) {
  const destination_area::Area area = destination_area::approve(root);
  destination_area::Targets targets(area);
  const std::vector<duplicate_rule::Group> rule_groups = duplicate_rule::groups(db);
  DuplicatePlan plan;
  plan.root = area.root;
  // A key that matches no current group is passed over silently; the call fails only when no group
  // at all is left.
  for (DuplicateGroup& group : listed(db, rule_groups)) {
    if (keys.contains(group.key)) plan.groups.push_back(std::move(group));
  }
  if (plan.groups.empty()) throw DuplicatesError(NO_GROUP_SELECTED);
  // Holds views and pointers into plan.groups, so that vector must not change while the map is in
  // use. The lookup is by key because plan.groups is sorted by size while the loop below follows
  // the rule's order.
  std::unordered_map<std::string_view, const DuplicateGroup*> shown_groups;
  for (const DuplicateGroup& group : plan.groups) shown_groups.emplace(group.key, &group);

  const auto mounts = move_plans::mounts(db);
  move_plans::Routes routes;
  move_plans::Volumes volumes;
  GroupFolders folders;
  std::set<std::string> claimed;
  std::set<int64_t> copied;
  for (const duplicate_rule::Group& group : rule_groups) {
    const std::string key = group_key(group.location_id, group.file_hash);
    if (!keys.contains(key)) continue;
    const auto mount_of = mounts.find(group.location_id);
    // An unknown location and a location without a recorded mount both end up as no mount.
    const std::optional<std::string> mount = mount_of == mounts.end() ? std::nullopt : mount_of->second;
    const DuplicateGroup& shown = *shown_groups.at(key);

    const duplicate_rule::Copy& kept = group.kept();
    const move_plans::Located kept_at = move_plans::locate(kept.relative_path, mount);
    RetainedCopy retained{.key = key,
                          .frame_id = kept.frame_id,
                          .location_id = group.location_id,
                          .relative_path = kept.relative_path,
                          .source = kept_at.path,
                          .file_hash = group.file_hash,
                          .source_route = std::nullopt};
    std::optional<destination::Issue> refused_kept;
    if (!kept_at.reachable) {
      refused_kept = refusal(destination::DUPLICATE_RETAINED_MISSING, kept_at.path);
    } else {
      retained.source_route = routes.of(kept_at.path.parent_path());
      try {
        // The returned hold is dropped at once: planning only wants the verdict, and the guard
        // takes its own hold during the run.
        hold_retained(retained);
      } catch (const CopyUnconfirmedError& e) {
        refused_kept = e.issue();
      }
    }
    // Added even when refused, so the key sets in can_execute still match; the refusal shows in
    // the group's items instead.
    plan.retained.push_back(retained);

    const std::string folder = folders.claim(shown.volume);
    for (size_t i = 1; i < group.copies.size(); ++i) {
      const duplicate_rule::Copy& copy = group.copies[i];
      const move_plans::Located at = move_plans::locate(copy.relative_path, mount);
      DuplicateItem item{.frame_id = copy.frame_id,
                         .key = key,
                         .source = at.path,
                         .target = {},
                         .relative_target = {},
                         .size_bytes = copy.size_bytes.value_or(0),
                         .status = std::string(file_output::READY),
                         .reason = std::nullopt,
                         .source_route = std::nullopt};
      // The copy keeps its path below the group's folder: folder "Data" and "m31/a.fit" give
      // "Data/m31/a.fit".
      const std::string relative = folder + "/" + copy.relative_path;
      item.relative_target = destination::text_path(relative);
      item.target = plan.root / item.relative_target;
      if (!mount) {
        item.status = file_output::SOURCE_MISSING;
        item.reason = Reason(NOT_MOUNTED);
      } else if (const auto found = move_plans::regular_file(at)) {
        item.source_route = routes.of(at.path.parent_path());
        // A size of 0 also stands for a size the catalogue does not know, so the size on disk is
        // used instead.
        if (item.size_bytes == 0) item.size_bytes = static_cast<int64_t>(found->size);
      } else {
        item.status = file_output::SOURCE_MISSING;
        item.reason = Reason(NOT_THERE);
      }
      const bool copies = area.crosses_file_system(item.source);
      move_plans::take_target_check(file_output::check_target(targets, claimed, relative, copies), item.status,
                                    item.reason);
      // From here on each check looks only at items that are still ready, so the first reason
      // found is the one that stays.
      if (item.status == file_output::READY && refused_kept) {
        item.status = COPY_UNCONFIRMED;
        item.reason = Reason(*refused_kept);
      }
      if (item.status == file_output::READY) {
        // A folder's resolved route replaces its written path where there is one, so two spellings
        // of the same folder can be recognised as one. This planning check compares names only;
        // the file ids are compared later in the guard.
        const fs::path kept_name = (retained.source_route ? destination::text_path(*retained.source_route)
                                                          : retained.source.parent_path()) /
                                   retained.source.filename();
        const fs::path surplus_name =
            (item.source_route ? destination::text_path(*item.source_route) : item.source.parent_path()) /
            item.source.filename();
        if (same_name(kept_name, surplus_name)) {
          item.status = COPY_UNCONFIRMED;
          item.reason = Reason(refusal(destination::DUPLICATE_LAST_NAME, retained.source));
        }
      }
      // Hashing reads the whole file, so it comes last and is spared for items already refused.
      if (item.status == file_output::READY) {
        try {
          const file_transfer::Pinned held = file_transfer::Pinned::take(item.source, false);
          check_content(held, group.file_hash, destination::DUPLICATE_SURPLUS_CHANGED, item.source);
          item.size_bytes = static_cast<int64_t>(held.stat().size);
        } catch (const CopyUnconfirmedError& e) {
          item.status = COPY_UNCONFIRMED;
          item.reason = Reason(e.issue());
        } catch (const OSError&) {
          item.status = COPY_UNCONFIRMED;
          item.reason = Reason(refusal(destination::DUPLICATE_SURPLUS_UNREADABLE, item.source));
        }
      }
      if (item.status == file_output::READY) {
        // Only ready items enter this set, from which required_bytes works out the space needed.
        if (copies) copied.insert(item.frame_id);
        // One ready item that leaves its volume is enough to set this; a move within a volume
        // frees nothing there.
        if (!volumes.same(item.source, item.target)) plan.frees_archive = true;
      }
      plan.items.push_back(std::move(item));
    }
  }
  plan.free_bytes = file_output::free_bytes(plan.root);
  plan.root_issue = file_output::destination_issue(db, plan.root);
  plan.area = area;
  plan.destination_issue = area.issue;
  plan.copied = std::move(copied);
  return plan;
}

// ----- The run -----

namespace {

// The frame's catalogue place read fresh, or nothing when it is gone.
struct Row {
  int64_t location_id = 0;
  std::optional<std::string> hash;
  std::string relative_path;
  std::optional<std::string> mount;
};
// The rows of the copy that stays and of a surplus copy, in one reading of the catalogue.
std::pair<std::optional<Row>, std::optional<Row>> read_rows(db::Session& db, int64_t kept_id, int64_t surplus_id) {
  std::pair<std::optional<Row>, std::optional<Row>> out;
  // The left join keeps a frame whose location row is gone. Its mount then reads as null, and
  // still_planned refuses it.
  db.each(
      "SELECT f.id, f.storage_location_id, f.file_hash, f.relative_path, sl.last_known_mount FROM frame AS f "
      "LEFT JOIN storage_location AS sl ON sl.id = f.storage_location_id WHERE f.id IN (?, ?)",
      {kept_id, surplus_id}, [&](const db::Row& row) {
        Row found{row.is_null(1) ? 0 : row.integer(1), row.opt_text(2), row.text(3), row.opt_text(4)};
        const int64_t id = row.integer(0);
        if (id == kept_id) out.first = found;
        if (id == surplus_id) out.second = std::move(found);
      });
  return out;
}

// Whether the row still places the copy where the plan found it, in the group.
bool still_planned(const std::optional<Row>& row, const RetainedCopy& group, const fs::path& planned) {
  // A frame whose hash is now null fails here too, since an empty optional never equals a text.
  if (!row || row->location_id != group.location_id || row->hash != group.file_hash) return false;
  if (!row->mount || row->mount->empty()) return false;
  // The path is rebuilt from the mount recorded now, so a volume mounted elsewhere since planning
  // no longer matches.
  const auto path = file_output::absolute_source(row->relative_path, row->mount);
  return path && same_name(*path, planned);
}

}  // namespace

manifest::Manifest execute(db::Session& db, const DuplicatePlan& plan, const Progress& on_progress) {
  if (!plan.can_execute()) throw DuplicatesError(PLAN_NOT_SAFE);
  // This vector must outlive the run: by_frame points into it, and the progress callback reads
  // from it.
  const std::vector<DuplicateItem> ready = plan.ready_items();
  organizer::OrganisePlan moves;
  moves.root = plan.root;
  moves.area = plan.area;
  moves.required_bytes = plan.required_bytes();
  if (plan.free_bytes) moves.free_bytes = static_cast<int64_t>(*plan.free_bytes);
  std::unordered_map<int64_t, const DuplicateItem*> by_frame;
  for (const DuplicateItem& item : ready) {
    moves.moves.push_back(organizer::PlannedMove{item.frame_id, item.source, item.target, {}, item.source_route});
    by_frame[item.frame_id] = &item;
  }
  std::unordered_map<std::string, const RetainedCopy*> kept;
  // The header records the chosen groups and, for each retained copy, its frame, path and hash, so
  // the run's record also names the files that were left in place.
  Json header = Json::object();
  header["groups"] = Json::array();
  for (const DuplicateGroup& group : plan.groups) header["groups"].push_back(group.key);
  header["retained"] = Json::array();
  for (const RetainedCopy& copy : plan.retained) {
    kept[copy.key] = &copy;
    Json entry = Json::object();
    entry["frame_id"] = copy.frame_id;
    entry["source"] = destination::path_text(copy.source);
    entry["sha256"] = copy.file_hash;
    header["retained"].push_back(std::move(entry));
  }
  // Positions count from 1, so index 3 reports ready[2]. This relies on the moves having been
  // added in the order of ready.
  const durable_run::Progress progress = [&](int64_t index, int64_t total, const organizer::PlannedMove&) {
    if (on_progress) on_progress(index, total, ready.at(static_cast<size_t>(index - 1)));
  };
  // Checks the catalogue first, which is cheap, then the copy that stays, then the surplus.
  // Throwing refuses the move, and a normal return hands over the hold on the copy that stays.
  const durable_run::PrimaryGuard guard = [&](const organizer::PlannedMove& move,
                                              file_transfer::Pinned& held) -> std::shared_ptr<void> {
    const DuplicateItem& item = *by_frame.at(move.frame_id);
    const RetainedCopy& copy = *kept.at(item.key);
    const auto [kept_row, surplus_row] = read_rows(db, copy.frame_id, item.frame_id);
    if (!still_planned(kept_row, copy, copy.source)) {
      throw refused(destination::DUPLICATE_CATALOGUE_CHANGED, copy.source);
    }
    if (!still_planned(surplus_row, copy, item.source)) {
      throw refused(destination::DUPLICATE_CATALOGUE_CHANGED, item.source);
    }
    // Passing the held surplus turns on the identity checks that planning left out.
    auto hold = std::make_shared<RetainedHold>(hold_retained(copy, &held));
    db::fault_points::reach(GUARD_POINT);
    try {
      // Hashes the file through the handle the run already holds, not by opening its path again,
      // so the bytes checked belong to the held file.
      check_content(held, copy.file_hash, destination::DUPLICATE_SURPLUS_CHANGED, item.source);
    } catch (const CopyUnconfirmedError&) {
      throw;
    } catch (const OSError&) {
      throw refused(destination::DUPLICATE_SURPLUS_UNREADABLE, item.source);
    }
    // Shared ownership lets the copy that stays remain held after the guard returns, until the
    // last owner lets go.
    return hold;
  };
  return durable_run::execute(db, moves, progress, manifest::DUPLICATES, header, guard);
}

// Needs only the run's manifest; neither the plan nor the duplicate groups are consulted again.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored) {
  return durable_run::undo(db, manifest, on_restored);
}

}  // namespace corvane::duplicates
