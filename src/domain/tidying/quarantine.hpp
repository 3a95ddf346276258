#pragma once
// The quarantine: rejected subframes move into a quarantine tree below the archive root that
// mirrors the project tree, and come back when their verdict is no longer a rejection; both are
// organiser plans carried out as durable runs that stamp each frame. The working sets are the
// subframes worth stacking, one set per project, filter and emission line, exported as folders of
// hard links with their path lists. Nothing here deletes a file.
//
// Domain operations: each takes the caller's session and commits nothing itself (the durable run
// commits per frame). Plans read the disk but move nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "util/error.hpp"

namespace corvane::quarantine {

namespace fs = std::filesystem;

inline constexpr std::string_view DEFAULT_QUARANTINE_TEMPLATE =
    "Quarantine/{target}/{night}/{setup}/{frame_type}/{filter}";
inline constexpr std::string_view CANNOT_PLACE = "cannot be placed without guessing";
inline constexpr std::string_view TARGET_TAKEN = "a file already sits at the target";
inline constexpr std::string_view UNASSIGNED = "Unassigned";
inline constexpr std::string_view NO_FILTER_LABEL = "(no filter name in the header)";
inline constexpr std::string_view NO_FILTER_FOLDER = "NoFilter";
// The folder of a project whose name cleans to nothing.
inline constexpr std::string_view EMPTY_NAME_FOLDER = "_";
inline constexpr std::string_view FILES_LIST = "files.txt";
inline constexpr std::string_view INDEX_FILE = "index.tsv";

// ----- Plans and runs -----

// Every raw light in the reject pot without a quarantine stamp, placed by the rule below `root`.
// PlanError for an unusable rule or root.
organizer::OrganisePlan build_quarantine_plan(db::Session& db, const fs::path& root,
                                              std::string_view rule = DEFAULT_QUARANTINE_TEMPLATE,
                                              bool include_companions = true);
// Every stamped raw light that is no longer a reject (with `all_frames`, every stamped one),
// placed back by the project rule.
organizer::OrganisePlan build_restore_plan(db::Session& db, const fs::path& root,
                                           std::string_view rule = organizer::DEFAULT_PROJECT_TEMPLATE,
                                           bool include_companions = true, bool all_frames = false);

// Carries the plan out as a "quarantine" run (stamping each frame that moved, an earlier stamp
// kept) or a "restore" run (clearing it). Raises before the first file as the durable run does.
manifest::Manifest execute(db::Session& db, const organizer::OrganisePlan& plan, bool quarantining,
                           const durable_run::Progress& on_progress = {});
// Puts back the moves of a recorded run that are not back yet, newest first; for a quarantine run
// every frame that came back loses its stamp in the commit of its restored place.
// FileOperationsBusy while another file run or check holds the lock.
run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& run);

// ----- Working sets and their export -----

struct WorkingSet {
  std::string project;      // "Unassigned" for lights without a project
  std::string filter_name;  // empty when the header named no filter
  std::string line;
  std::optional<double> bandwidth_nm;  // as the first member's verdict states it
  std::vector<fs::path> sources;       // members' files in capture order (relative: no known mount)
  double seconds = 0.0;

  std::string filter_label() const;
  // "Duo - OIII 7nm": the set's folder inside its project folder, made one safe segment.
  std::string directory_name() const;
  bool operator==(const WorkingSet&) const = default;
};

// The sets of every project, filter and usable line, sorted by project, filter name and line
// (character codes). Rejects never join; partial frames only with `include_partial`; a frame
// whose file is recorded as damaged (`quality_failures`) never.
std::vector<WorkingSet> working_sets(db::Session& db, bool include_partial = true);

// The pot totals of the whole archive and its working sets, from one pass over the raw lights
// (what the Quarantine page shows); equal to `quarantine_pots::summary` and `working_sets`.
struct Overview {
  std::vector<quarantine_pots::PotSummary> pots;
  std::vector<WorkingSet> sets;
};
Overview overview(db::Session& db, bool include_partial = true);

struct ExportResult {
  fs::path directory;  // absolute, links resolved
  std::vector<WorkingSet> sets;
  std::vector<fs::path> set_folders;  // relative to `directory`, one per set
  int64_t linked = 0;
  int64_t listed_only = 0;
  std::vector<fs::path> missing;  // once for every set a missing file stands in
  int64_t frames() const;
};

// Refused: the export folder is, or lies inside, a scanned capture folder; nothing is written.
class ExportRefused : public ValueError {
 public:
  explicit ExportRefused(std::string text) : ValueError(std::move(text)) {}
  std::string kind() const override { return "ExportRefused"; }
};

// One folder per set below `folder`/<project>/ with a hard link per present member and
// "files.txt", then "index.tsv" at the top. Never copies a byte; a name already taken is left
// alone. ExportRefused inside a scanned folder; a folder or list that cannot be written ends
// the export with its error.
ExportResult export_working_sets(db::Session& db, const fs::path& folder, bool include_partial = true);

// "7.0", "6.5": the shortest text that reads back as the number, a whole one with ".0"; empty for
// none or zero.
std::string bandwidth_field(const std::optional<double>& bandwidth_nm);
// A field of "index.tsv": tab, CR and LF become blanks.
std::string tsv_field(std::string_view text);

}  // namespace corvane::quarantine
