#pragma once
// The organiser's planning: each frame and the files that travel with it checked against one
// approved destination (`Placement`, which the other planners share), and the organise plan of
// the catalogued frames placed by the folder rules (`organizer_rules`). The plan
// (`organizer_plan`) is carried out move by move (`organizer_moves`).
//
// Nothing here moves a file. The hashes of colliding frames are written in the caller's
// transaction.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "util/error.hpp"

namespace corvane::organizer {

namespace fs = std::filesystem;

// A chosen root whose volume is not there; its text is that volume's top folder.
class ArchiveUnavailableError : public PlanError {
 public:
  explicit ArchiveUnavailableError(fs::path root);
  std::string kind() const override { return "ArchiveUnavailableError"; }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

inline constexpr std::string_view FILE_EXISTS_REASON = "a different file already sits at the target";
inline constexpr std::string_view COMPANION_NAME_TAKEN =
    "different file with the same name as a companion file planned with another frame";

// How a plan reads the disk: the planner's way (each source folder listed once with the status of
// every entry read relative to it, a target folder found missing not looked into again), or each
// file looked up by its full path (kept to check the first against).
enum class SourceChecks { by_folder, per_file };

// Checks every frame and its companion files against one approved destination; the first frame
// to claim a place keeps it. Lives for one plan.
class Placement {
 public:
  // PlanError carrying the root's issue when it cannot be written.
  Placement(db::Session& db, const fs::path& root, bool include_companions = true,
            std::string exists_reason = std::string(FILE_EXISTS_REASON),
            SourceChecks checks = SourceChecks::by_folder);
  ~Placement();
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
  void skip(int64_t frame_id, const fs::path& source, destination::Reason reason);
  // Says that `place` will soon be given this frame: when it will need its source folder, the
  // planner's way reads that folder ahead on a second thread. What the plan says does not change:
  // each folder is still read once, and only `place` uses what was read.
  void expect(const db::Frame& frame, const PathText& source, const std::string& directory);
  // Makes room for about `frames` moves at once: a plan grown move by move leaves every smaller
  // copy of its list behind in fresh memory.
  void reserve(size_t frames);
  // Plans the frame into `directory` below the root ("/" between folders; may be empty), or
  // skips it with the reason.
  void place(const db::Frame& frame, PathText source, const std::string& directory);
  // Reads the free space at the root into the plan and hands the plan over.
  OrganisePlan finish();

 private:
  struct Claim {
    int64_t frame_id = 0;
    size_t move = 0;  // its place in the plan's moves
  };
  // A target's comparison key as one text (each name after its length), so a plan keeps one
  // string per frame.
  static std::string key_text(const std::vector<std::string>& key);
  // What one entry of a source folder was when the folder was read (links followed).
  struct Entry {
    uint32_t at = 0;  // its name in the folder's names
    uint32_t length = 0;
    bool known = false;  // its status was read with the listing
    bool readable = false;
    bool regular = false;
    uint64_t device = 0;
    uint64_t size = 0;
  };
  struct SourceFolder {
    bool asked = false;          // handed to the reader ahead, not yet taken back from it
    uint64_t ticket = 0;         // its place in the reader's queue
    bool listed = false;         // a folder whose names could be read
    std::string names;           // the entries' names one after another: one text per folder
    std::vector<Entry> entries;  // sorted by name
    bool route_read = false;
    std::optional<std::string> route;
    std::string_view name_of(const Entry& entry) const {
      return std::string_view(names).substr(entry.at, entry.length);
    }
  };
  // A rendered folder below the root, worked out once per plan.
  struct TargetFolder {
    fs::path path;
    std::string text;  // the path's text with a separator at its end
    std::vector<std::string> folders;
    std::optional<destination::Issue> refused;
    std::optional<bool> missing;  // read when a target in it is first checked
    std::string key;              // its folders' claim key: a number for their comparison key
  };
  // The claim key of `parts` (the folders of `into`, then a name): a number for the folders' key
  // and the name's key after it (the planner's way), or the whole path's key as text (the plain
  // way). Either tells two claims apart exactly when their paths' keys differ.
  std::string claim_key(const TargetFolder& into, const std::vector<std::string>& parts) const;
  // What already sits at `parts` (in `into`): nothing below a folder found missing.
  std::optional<destination::Reason> occupant(TargetFolder& into, const std::vector<std::string>& parts);
  TargetFolder& target_folder(const std::string& directory);
  std::string collision_reason(const Claim& earlier, const db::Frame& frame, const PathText& source);
  // An absolute source's folder (read when first met) and name; nothing for a relative one.
  struct SourceFile {
    SourceFolder* folder = nullptr;
    std::string name;
  };
  SourceFile source_file(const PathText& source);
  static void read_folder(const fs::path& folder, SourceFolder& known);
  // The name a frame gets at the destination: its catalogued name, else its source's (kept in
  // `own_name`).
  static const std::string& name_at_target(const db::Frame& frame, const PathText& source, std::string& own_name);
  static PathText target_in(const TargetFolder& into, const std::string& name);
  // Reads source folders ahead, one after another, for `expect`.
  class Reader;
  std::optional<std::string> route_for(const SourceFile& file, const PathText& source);
  // `find_companions` with each source folder listed once per plan.
  std::vector<fs::path> companions_of(const SourceFile& file, const PathText& source) const;
  // The file's status as its folder's listing read it; nothing when the listing does not name
  // it, so the file is looked up itself.
  const Entry* listed_entry(const SourceFile& file) const;
  bool crosses_file_system(const SourceFile& file, const PathText& source) const;
  std::optional<int64_t> size_of(const SourceFile& file, const PathText& path) const;

  db::Session& db_;
  bool include_companions_;
  std::string exists_reason_;
  SourceChecks checks_;
  OrganisePlan plan_;
  destination_area::Targets targets_;
  std::unordered_map<std::string, Claim> claimed_;
  std::unordered_map<std::string, fs::path> companion_keys_;
  std::set<fs::path> companions_taken_;
  std::unordered_map<std::string, SourceFolder> folders_;
  std::unordered_map<std::string, TargetFolder> target_folders_;
  std::unordered_map<std::string, uint32_t> folder_keys_;  // the folders' key text → its number
  // The source folders met last, most recent first. Frames come in path order: most share the
  // folder of one of the few before (of the one before on each volume, when volumes hold the same
  // paths), found by the text alone.
  class RecentFolders {
   public:
    // The folder directly holding `file` when it is one of these (the file's name follows the
    // key and a separator).
    const std::pair<std::string, SourceFolder*>* find(const PathText& file) const;
    void put(std::string key, SourceFolder* folder);

   private:
    std::array<std::pair<std::string, SourceFolder*>, 4> folders_{};
  };
  RecentFolders placed_;    // by `source_file`
  RecentFolders expected_;  // by `expect`
  std::unique_ptr<Reader> reader_;
  std::map<int64_t, std::string> hashes_;  // hashes computed for collisions, written by `finish`
};

// The files that travel with one frame file: regular files of its folder (links to one count),
// not FITS, whose stem is the frame's stem or begins with it and "_", "." or "-". Sorted.
std::vector<fs::path> find_companions(const fs::path& source);

// The organise plan: every catalogued frame (or those of `frame_ids`) placed by the rules.
// Reads the catalogue and the disk, moves nothing; its only catalogue writes are the hashes of
// colliding frames, which the caller commits. PlanError, ArchiveUnavailableError.
OrganisePlan build_plan(db::Session& db, const fs::path& root,
                        std::string_view project_template = DEFAULT_PROJECT_TEMPLATE,
                        std::string_view pool_template = DEFAULT_POOL_TEMPLATE, bool include_companions = true,
                        const std::optional<std::set<int64_t>>& frame_ids = std::nullopt);
// `build_plan` looking up every source file by its full path and rendering every frame's folder
// on its own: the plain form the planner's shortcuts are checked against.
OrganisePlan _build_plan_per_file(db::Session& db, const fs::path& root,
                                  std::string_view project_template = DEFAULT_PROJECT_TEMPLATE,
                                  std::string_view pool_template = DEFAULT_POOL_TEMPLATE,
                                  bool include_companions = true,
                                  const std::optional<std::set<int64_t>>& frame_ids = std::nullopt);

}  // namespace corvane::organizer
