#pragma once
// Where a file run may write, and the ways it takes to reach a file.
//
// `approve` resolves a chosen folder once into an `Area` (what the root is, its anchor and
// identity, the destination's name rules and limits); planning judges each target through a
// `Targets` checker and reads the disk without writing. At execution `confirm` checks the area
// again before anything is recorded, and `writing` walks the way from the approved anchor down
// to one file's folder, creating missing folders one level at a time, around that file's
// transfer. A run never resolves the chosen folder a second time.
//
// The ways back: `holding_source` takes a forward run's file from the folder the plan found it
// in, `taking_from` holds the file an undo takes back, and `returning` leads to its recorded
// place only along the route recorded when the run found it. `route_of` gives the route.
//
// On Windows every folder on a way is held open until the file is written and the deepest one
// carries a guard file, so nothing on the way can be renamed, removed or turned into a junction
// meanwhile. macOS and Linux offer no such hold: there the walk only checks, and a folder swapped
// for a link after its check is followed once and refused by the check for the next file.
//
// Refusals are `AreaChangedError` (the approved root itself changed, or its room is gone) and
// `TargetRefusedError` (only this target or its way), raised before the file is touched; folders
// created on the way stay. System failures while walking are raised as themselves.
// `Area` is immutable and may be read from any thread; a `Targets`, a `Scope` and what the
// scopes yield belong to the thread that made them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "platform/file_system.hpp"

namespace corvane::destination_area {

namespace fs = std::filesystem;
using destination::Issue;
using destination::NameRules;
using destination::Reason;

// The private partial name a copy is written under first: ".", 16 hex digits, ".corvane-part".
inline constexpr int64_t PARTIAL_NAME_LENGTH = 30;
// The Windows guard file name: ".~" and 6 hex digits.
inline constexpr int64_t GUARD_NAME_LENGTH = 8;

// What `occupant` says of a regular file already at a target.
inline constexpr std::string_view FILE_THERE = "file";

// `why` texts of a base that is no longer what was confirmed.
inline constexpr std::string_view WHY_LINK_OR_NOT_FOLDER = "it is now a link or not a folder";
inline constexpr std::string_view WHY_REPLACED = "it was replaced while it was checked";
inline constexpr std::string_view WHY_LEADS_ELSEWHERE = "a folder above it now leads somewhere else";
inline constexpr std::string_view WHY_DIFFERENT_FOLDER = "it is a different folder now";
inline constexpr std::string_view WHY_FOLDER_CHANGED = "a folder of it is now a link or a file";

// The holds taken on a way (Windows: held folders and guard files). They end in reverse order
// when the scope ends, also on error; elsewhere a scope holds nothing.
class Scope {
 public:
  Scope() = default;
  ~Scope() { release(); }
  Scope(Scope&& other) noexcept = default;
  Scope& operator=(Scope&& other) noexcept;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Keeps `handle` open until the scope ends.
  void keep(platform::files::Handle handle);
  // The handle kept last; the scope must hold one.
  const platform::files::Handle& last() const;
  size_t held() const { return handles_.size(); }
  void release() noexcept;

 private:
  std::vector<platform::files::Handle> handles_;
};

// The approved destination of one plan. Made by `approve`, carried unchanged to the run.
struct Area {
  fs::path root;    // the chosen folder, absolute, the links on its existing part resolved
  fs::path anchor;  // the nearest folder at or above `root` that existed at approval
  std::optional<destination::DeviceFileId> anchor_identity;  // absent with an issue or without file ids
  NameRules rules;
  int64_t name_limit = 255;         // longest name, in `units`
  int64_t file_path_limit = 4095;   // longest file path
  int64_t folder_path_limit = 4095; // longest path of a folder to be created
  std::optional<Issue> issue;       // "unreachable", "root_not_a_folder" or "root_not_writable": nothing can be written

  // The folders of `root` that did not exist at approval, from the anchor down.
  std::vector<std::string> missing_below_anchor() const;
  // The comparison key of a relative path under `rules`.
  std::vector<std::string> key(const std::vector<std::string>& names) const;
  // Whether a move of `source` here would have to copy (true when unknown).
  bool crosses_file_system(const fs::path& source) const;
  // Before a run's first write: AreaChangedError unless the root is unchanged and, when bytes are
  // required, room for them is still there (an unreadable free space does not refuse).
  void confirm(uint64_t required_bytes = 0) const;
  // Around the writing of one file into `folder` (at or below `root`): walks and creates the way
  // and holds it for the returned scope. AreaChangedError when the anchor changed,
  // TargetRefusedError when only this way is refused.
  [[nodiscard]] Scope writing(const fs::path& folder) const;
  // The free space at `root`, absent when unreadable.
  std::optional<uint64_t> free_bytes() const;

  bool operator==(const Area&) const = default;
};

// Resolves and records a chosen folder. Never raises for an unreachable, unusable or unwritable
// root: the area then carries `issue`. Writes nothing but the scratch file of `write_issue`.
Area approve(const fs::path& root);
// Creates and removes a scratch file in `folder`: "root_not_writable" naming the folder and the
// system's reason when it cannot be created, else nothing.
std::optional<Issue> write_issue(const fs::path& folder);
inline constexpr std::string_view WRITE_CHECK_PREFIX = ".corvane-write-check-";
// The one write a check makes in `folder`: an empty file of a fresh name of the write check's
// pattern, created and removed at once. The empty regular files of exactly that pattern that a
// check cut short left in `folder` go first; nothing else there is touched. Raises the system
// error of creating the file (a scratch file that cannot be removed again stays, named as ours).
void check_writing(const fs::path& folder);
// Whether `name` is a write check's scratch name: WRITE_CHECK_PREFIX and 16 lower-case hex digits.
bool is_write_check_name(std::string_view name);

// Judges the targets of one plan against its area; each folder on their ways is read once.
// Used by one planner thread; its folder cache is never refreshed.
class Targets {
 public:
  explicit Targets(Area area) : area_(std::move(area)), below_anchor_(area_.missing_below_anchor()) {}
  const Area& area() const { return area_; }

  // Why the target at `names` below the root cannot be planned, or nothing. `copies`: the file
  // may first be written under its partial name beside the target.
  std::optional<Issue> issue(const std::vector<std::string>& names, bool copies = true);
  // What already sits at the target (read now, not cached, unless a folder on the way was found
  // missing by `issue` earlier): nothing, the text FILE_THERE for a regular file, or an issue
  // ("linked_target", "occupied").
  std::optional<Reason> occupant(const std::vector<std::string>& names) const;

 private:
  // What the targets of one folder share, worked out with the first of them: a plan puts
  // thousands of files into a few folders.
  struct Way {
    bool named = false;
    std::optional<Issue> refused;  // the first folder name refused
    int64_t prefix = -1;           // units of a target's path before its name; -1 until measured
    int64_t parent = 0;            // units of the folder's path
    std::optional<std::optional<Issue>> walked;  // the walk down the folders, once made
    bool below_absent = false;     // the walk met a folder read as not there
  };
  const std::optional<platform::files::Status>& folder_status(const fs::path& folder);
  // The walk down the way of `names` to the target's folder: the first folder refused, or one
  // to be created whose path is too long.
  std::optional<Issue> walk(const std::vector<std::string>& names, bool& below_absent);

  Area area_;
  std::vector<std::string> below_anchor_;  // the area's folders still to be made, worked out once
  std::unordered_map<std::string, std::optional<platform::files::Status>> folders_;
  std::unordered_set<std::string> absent_;  // folders read as not there (not merely unreadable)
  std::unordered_map<std::string, Way> ways_;  // by `way_key` of the folder names
};

// The bytes available to the caller on the volume where `folder` is or will be created; absent
// when the reading fails.
std::optional<uint64_t> free_bytes(const fs::path& folder);

// ----- Held folders and ways back -----

// TargetRefusedError unless `status` (read without following links) is a real folder, on
// `device` when one is given.
void _refuse(const fs::path& folder, const platform::files::Status& status, std::optional<uint64_t> device);

// The outcome of confirming a base folder: its status, or why it is no longer a base.
struct Confirmed {
  std::optional<platform::files::Status> status;
  std::optional<std::string> why;
};
// Whether `base` is still a real folder that is its own real path (on Windows held in `scope`).
Confirmed _confirm_base(const fs::path& base, Scope& scope);
// Walks from a confirmed base down `names`, creating missing folders when `create` (a folder
// another process created meanwhile is accepted), refusing links, files and (with `device`)
// other volumes; on Windows each folder stays held and the deepest gets a guard file. Without
// `create` a missing folder raises the not-found failure. Returns the deepest folder. `known`
// holds statuses of the first names read a moment before, which are not read again.
fs::path _hold_way(const fs::path& base, const std::vector<std::string>& names, Scope& scope, bool create,
                   std::optional<uint64_t> device, const std::vector<platform::files::Status>* known = nullptr);
// The folder itself when its entry can be read, else the nearest ancestor that can; the top of
// the path when nothing exists. Failures other than not-found and not-a-folder are raised.
fs::path _nearest_existing(const fs::path& folder);

// Why a recorded original place cannot be a way back's target, or nothing.
std::optional<Issue> return_issue(const fs::path& target);
// The real path of a folder with every link resolved; absent for a relative folder or when any
// part is missing or cannot be resolved.
std::optional<std::string> route_of(const fs::path& folder);

// A path yielded by a scope that holds the way to it.
struct HeldPath {
  Scope scope;
  fs::path path;
};
// A file held by a scope that also holds the way to it; the file is released first.
struct HeldFile {
  Scope scope;
  file_transfer::Pinned file;
};

// The path an undo moves a file back to: `target`'s real folder, reached only when the way
// there resolves as the recorded `route` says (without a route: with no link on the way).
// TargetRefusedError "absolute", "empty_name", "unreachable", "route_changed",
// "route_unconfirmed"; missing folders are created.
[[nodiscard]] HeldPath returning(const fs::path& target, const std::optional<std::string>& route = {});
// The real path to move a forward run's file from. A folder that no longer exists yields
// `source` unchanged (the move then fails as a missing file); one that now resolves elsewhere
// than `route` is refused ("source_route_changed").
[[nodiscard]] HeldPath holding_source(const fs::path& source, const std::optional<std::string>& route);
// Holds the file a run left at `path` (below `root`, whose way is confirmed and walked without
// creating anything) for an undo. With `identity` or `reference`, a file that is no longer the
// one the run left is refused ("source_replaced").
[[nodiscard]] HeldFile taking_from(const fs::path& path, const fs::path& root,
                                   const std::optional<file_transfer::Identity>& identity = {},
                                   const std::optional<file_transfer::Reference>& reference = {});

// ----- Helpers shared with the tests -----

// The names of `path` below `base` (a comparison of paths, on Windows without regard to letter
// case), or nothing when `path` is not at or below `base`.
std::optional<std::vector<std::string>> names_below(const fs::path& path, const fs::path& base,
                                                    bool windows = destination::WINDOWS);
// `path` made absolute with the links on its existing part resolved; the missing rest is kept
// as written ("." dropped, ".." taking one name off).
fs::path _resolved(const fs::path& path);
// The same, each name resolved on its own below its resolved parent (`absolute` must be absolute).
fs::path _resolved_by_names(const fs::path& absolute);
// A guard file's name from 24 random bits: ".~" and 6 lower-case hex digits.
std::string guard_name(uint32_t random_bits);

}  // namespace corvane::destination_area
