/*
 * Turns a backup job into a plan: the files to store, which of them the destination already holds,
 * and the problems that stand against a run. Catalogue rows become sources keyed by path, which
 * are measured folder by folder, given a digest (the catalogue's own or a fresh one) and compared
 * with the objects at the destination. Sources that were read are measured a second time at the
 * end, so the steps must stay in that order. File access goes through the helper session when one
 * is current, otherwise through this process. The finished plan then judges for itself whether it
 * can run and words the refusal.
 */
#include "domain/backup/repository/plan.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io_operations.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/text/quantities.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_plan {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;

// What the catalogue remembers of a frame's file.
struct Remembered {
  std::string digest;
  int64_t size = 0;
  // Compared together with the size to the file on disk; the digest stands in for a read only when
  // both are equal.
  int64_t mtime_ns = 0;
};

// One file to back up, before it is measured.
struct Source {
  fs::path path;  // empty when the frame has no file path
  std::string shown;  // the path as problems name it
  std::string relative;
  std::optional<int64_t> frame_id;
  std::string project;
  std::string kind;
  // Set only for a frame with a valid digest, a size and a readable time; a source without it is
  // always read.
  std::optional<Remembered> remembered;
};

// One selected catalogue row (a frame, or a processing output without frame id).
struct Selected {
  std::optional<int64_t> frame_id;
  int64_t location_id = 0;
  std::string relative_path;
  std::optional<std::string> file_hash;
  std::optional<int64_t> size;
  // Decimal nanoseconds as text; nanoseconds_of turns it into a number or drops it.
  std::optional<std::string> mtime;
  std::string kind;
  std::optional<int64_t> project_id;
};

// A storage location as the plan needs it. The mount is the last known one, and without it the
// paths of the location's rows may not become absolute.
struct Location {
  std::string label;
  std::string volume_id;
  std::optional<std::string> mount;
};

// Accepts only a text that is an integer from end to end: "1700" gives 1700, while "1700.5" stops
// the parser before the end and gives nothing. A number too large for 64 bits gives nothing as
// well, so the file is read rather than matched against a wrong time.
std::optional<int64_t> nanoseconds_of(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// frame_of reads these columns by position, so a change of their order or number must be made
// there too. The trailing blank lets a WHERE clause be appended directly.
const char* FRAME_COLUMNS =
    "SELECT f.id, f.storage_location_id, f.relative_path, f.file_hash, f.file_size_bytes, f.file_mtime, "
    "f.frame_type, f.project_id FROM frame AS f ";

// Read in place: a selection reads every frame of the catalogue.
Selected frame_of(const db::Statement& row) {
  // One buffer serves all text columns, so each value is copied into its own string before the
  // next column is read.
  std::string scratch;
  const auto text = [&](int i) { return std::string(row.text(i, scratch)); };
  Selected out;
  out.frame_id = row.integer(0);
  out.location_id = row.integer(1);
  out.relative_path = text(2);
  if (!row.is_null(3)) out.file_hash = text(3);
  if (!row.is_null(4)) out.size = row.integer(4);
  if (!row.is_null(5)) out.mtime = text(5);
  // A null and an empty frame type both end up as "raw", so a selected frame always has a kind.
  out.kind = row.is_null(6) ? std::string() : text(6);
  if (out.kind.empty()) out.kind = "raw";
  if (!row.is_null(7)) out.project_id = row.integer(7);
  return out;
}

// Joins the ids for an SQL IN list: 3 and 7 give "3, 7". They are integers, so they are written
// into the statement instead of bound. No ids give an empty text, and SQLite takes the resulting
// IN () as matching no row.
std::string project_list(const std::vector<int64_t>& ids) {
  std::string out;
  for (const int64_t id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
  return out;
}

// The catalogue's side of the plan: the destination problems and every selected row in
// collection order.
struct Selection {
  std::vector<std::string> errors;
  std::vector<Selected> rows;
  std::map<int64_t, Location> locations;
  std::map<int64_t, std::string> projects;
};

// Rows are collected in a fixed order: raw frames, then the calibration frames that the chosen
// projects' lights rely on, then outputs. Problems are gathered in the errors instead of thrown,
// so one preview can show several at once; only a stop or a failing query ends the selection
// early.
Selection select_sources(db::Session& db, const Job& job, const fs::path& resolved_root,
                         const std::shared_ptr<const StopEvent>& stop) {
  Selection out;
  if (auto issue = file_output::destination_issue(db, resolved_root)) out.errors.push_back(*issue);
  const fs::path profile = repo::_resolved(paths::data_dir());
  // Tells whether the destination lies below the profile folder. With the profile at /p/data,
  // /p/data/b gives "b" and is refused, while /p/other gives "../other" and passes. An empty
  // result means the two paths share no root, as with different drives.
  const fs::path below_profile = resolved_root.lexically_relative(profile);
  if (resolved_root == profile || (!below_profile.empty() && *below_profile.begin() != "..")) {
    out.errors.emplace_back(INSIDE_PROFILE);
  }
  db.each("SELECT id, label, volume_id, last_known_mount FROM storage_location", {}, [&](const db::Row& row) {
    out.locations[row.integer(0)] = Location{row.text(1), row.text(2), row.opt_text(3)};
  });
  db.each("SELECT id, name FROM project", {}, [&](const db::Row& row) { out.projects[row.integer(0)] = row.text(1); });

  const query::Sql raw = raw_data::raw_frames_only("f");
  // Frame ids already taken. A calibration frame used by several projects, or an output that was
  // also selected before, keeps its first place and is listed once.
  std::set<int64_t> chosen;
  // The frame id may be dereferenced here because frame_of always sets it; rows without one must
  // not come this way.
  const auto add = [&](const db::Statement& row) {
    _check_stop(stop);
    Selected selected = frame_of(row);
    if (chosen.insert(*selected.frame_id).second) out.rows.push_back(std::move(selected));
  };
  // A missing list and an empty list differ: the first selects all raw frames, the second is an
  // error. Only a filled list leads to the search for calibration frames.
  if (!job.project_ids) {
    db.each_step(std::string(FRAME_COLUMNS) + "WHERE " + raw.text + " ORDER BY f.id", raw.params, add);
  } else if (job.project_ids->empty()) {
    out.errors.emplace_back(NO_PROJECT);
  } else {
    const std::string in = project_list(*job.project_ids);
    db.each_step(std::string(FRAME_COLUMNS) + "WHERE " + raw.text + " AND f.project_id IN (" + in + ") ORDER BY f.id",
                 raw.params, add);
    // Checked before calibration frames are added, so it speaks of the projects' own raw frames
    // alone.
    if (out.rows.empty()) out.errors.emplace_back(NO_RAW_FRAMES);
    const std::string by_id = std::string(FRAME_COLUMNS) + "WHERE f.id = ?";
    for (const int64_t project : *job.project_ids) {
      _check_stop(stop);
      std::vector<int64_t> lights;
      db.each("SELECT f.id FROM frame AS f WHERE " + raw.text + " AND f.project_id = ? AND f.frame_type = 'light' ORDER BY f.id",
              [&] {
                // The placeholders are bound by position: those of the raw condition come first in
                // the statement, so the project id has to follow them.
                db::Params params = raw.params;
                params.emplace_back(project);
                return params;
              }(),
              [&](const db::Row& row) { lights.push_back(row.integer(0)); });
      for (const selected_sets::SelectedSet& set : selected_sets::selected_sets(db, lights)) {
        if (set.status == matching::STATUS_NOT_NEEDED) continue;
        for (const int64_t id : set.frame_ids) {
          // Only saves a query, since add would drop a repeated id anyway.
          if (chosen.contains(id)) continue;
          // Looked up by id alone, without the project or raw condition, so a calibration frame
          // that belongs to another project is still taken. An id without a row adds nothing.
          db.each_step(by_id, db::Params{id}, add);
        }
      }
    }
    // One missing project is enough to fail the plan, so the message is added once however many
    // are gone.
    for (const int64_t project : *job.project_ids) {
      if (!out.projects.contains(project)) {
        out.errors.emplace_back(PROJECT_GONE);
        break;
      }
    }
  }
  if (job.include_outputs) {
    std::string where = "WHERE f.processing_origin IS NOT NULL";
    if (job.project_ids) where += " AND f.project_id IN (" + project_list(*job.project_ids) + ")";
    db.each_step(std::string(FRAME_COLUMNS) + where + " ORDER BY f.id", {}, add);
    // Artifacts have no frame id and so bypass the check for repeated frames. Should one name the
    // same file as a frame, the two meet later in Sources, where the paths are compared.
    std::string artifacts = "SELECT storage_location_id, relative_path, project_id FROM pipeline_artifact";
    if (job.project_ids) artifacts += " WHERE project_id IN (" + project_list(*job.project_ids) + ")";
    db.each(artifacts + " ORDER BY id", {}, [&](const db::Row& row) {
      _check_stop(stop);
      Selected selected;
      selected.location_id = row.integer(0);
      selected.relative_path = row.text(1);
      selected.project_id = row.opt_integer(2);
      selected.kind = "output";
      out.rows.push_back(std::move(selected));
    });
  }
  return out;
}

// The companions of frames through the helper: each folder's candidate files are asked for once
// per preview, not once per frame.
class Companions {
 public:
  // The companions of `frame`, which lies in `folder`.
  std::vector<fs::path> of(const fs::path& frame, const fs::path& folder) {
    std::vector<fs::path> out;
    // Without a helper session the companions are looked up frame by frame, and a folder that
    // cannot be read counts as having none.
    if (!backup_io::current()) {
      try {
        out = organizer::find_companions(frame);
      } catch (const OSError&) {
        out.clear();
      }
      return out;
    }
    auto it = folders_.find(folder.string());
    if (it == folders_.end()) {
      std::optional<backup_io::CompanionFiles> files;
      try {
        // A frame path without a folder part lies in the current folder, which needs a name to be
        // listed.
        files = backup_io::companion_files(folder.empty() ? fs::path(".") : folder);
      } catch (const OSError&) {
        // A folder that cannot be listed has no companions here; the frame's own read reports it.
      }
      // A failed listing is stored too, as an empty optional, so the folder is not asked for again
      // with each of its frames.
      it = folders_.emplace(folder.string(), std::move(files)).first;
    }
    if (it->second) {
      for (std::string& path : backup_io::companions_in(*it->second, frame)) out.emplace_back(std::move(path));
    }
    return out;
  }

 private:
  std::unordered_map<std::string, std::optional<backup_io::CompanionFiles>> folders_;
};

// The sources keyed by path in first-insertion order: a frame replaces an earlier record of its
// path in place, a companion never replaces one.
class Sources {
 public:
  void add(Source source, bool companion) {
    // A source without a path gets a key of its own, made of a newline and the list's length: with
    // three sources listed it is "\n3". The list grows with each such source, so two of them never
    // merge and each is reported.
    const std::string key = source.path.empty() ? "\n" + std::to_string(list_.size()) : source.path.string();
    const auto [it, fresh] = index_.emplace(key, list_.size());
    if (fresh) {
      list_.push_back(std::move(source));
    } else if (!companion) {
      // The later record takes over the earlier one's position, which keeps the order and leaves
      // the indices in the map valid. A file first met as a companion thus becomes a frame or
      // output when its own row arrives.
      list_[it->second] = std::move(source);
    }
  }
  std::vector<Source>& list() { return list_; }

 private:
  std::vector<Source> list_;
  std::unordered_map<std::string, size_t> index_;
};

// What the sources of one folder share, worked out once per preview rather than per file: the
// folder resolved through the cache and the inventory path of the files in it.
class Folders {
 public:
  // `folder` resolved.
  const fs::path& resolved(const fs::path& folder) {
    // The returned reference stays valid while more folders are added, because an unordered_map
    // does not move its elements when it grows. The caller relies on this while it works through a
    // row.
    auto it = resolved_.find(folder.native());
    if (it == resolved_.end()) it = resolved_.emplace(folder.native(), repo::_resolved(folder)).first;
    return it->second;
  }
  // `repo::entry_relative` of the file `name` in the resolved `folder`.
  std::string relative(int64_t location_id, const std::string& label, const std::string& volume,
                       const std::optional<std::string>& mount, const fs::path& folder, const fs::path& name) {
    std::string& prefix = relatives_[{location_id, folder.native()}];
    if (prefix.empty()) {
      // A stand-in name: only what lies before it depends on the folder.
      prefix = repo::entry_relative(label, volume, mount, folder / "x");
      prefix.pop_back();
    }
    return prefix + name.string();
  }

 private:
  // The standard library has no hash for pairs. The location is part of the key because its label,
  // volume and mount enter into the inventory path, so the same folder can have a different prefix
  // under another location.
  struct KeyHash {
    size_t operator()(const std::pair<int64_t, fs::path::string_type>& key) const {
      return std::hash<fs::path::string_type>()(key.second) ^ std::hash<int64_t>()(key.first);
    }
  };
  std::unordered_map<fs::path::string_type, fs::path> resolved_;
  std::unordered_map<std::pair<int64_t, fs::path::string_type>, std::string, KeyHash> relatives_;
};

// Turns one selected row into a source and adds the companions of a frame. A location or project
// the catalogue no longer lists does not stop it: the label, volume and project name stay empty
// and the mount counts as unknown.
void _collect_source(Sources& sources, const Selected& row, const Selection& selection, Companions& companions,
                     Folders& folders) {
  const auto location = selection.locations.find(row.location_id);
  Source source;
  source.frame_id = row.frame_id;
  source.kind = row.kind;
  if (row.project_id) {
    const auto project = selection.projects.find(*row.project_id);
    if (project != selection.projects.end()) source.project = project->second;
  }
  const std::optional<std::string> mount =
      location == selection.locations.end() ? std::nullopt : location->second.mount;
  const auto absolute = file_output::absolute_source(row.relative_path, mount);
  const std::string label = location == selection.locations.end() ? std::string() : location->second.label;
  const std::string volume = location == selection.locations.end() ? std::string() : location->second.volume_id;
  if (!absolute) {
    // Never opened: the problem names the volume-relative path under its volume's label.
    source.shown = label.empty() ? row.relative_path : label + ":" + row.relative_path;
    source.relative = repo::entry_relative(label, volume, std::nullopt, fs::path(row.relative_path));
    // Kept in the list without a path, so that plan_in reports it in its turn as a problem that
    // may be skipped.
    sources.add(std::move(source), false);
    return;
  }
  backup_io::FolderAndName split = backup_io::folder_and_name(*absolute);
  const fs::path& folder = folders.resolved(fs::path(std::move(split.folder)));
  const fs::path name(std::move(split.name));
  source.path = folder / name;
  source.shown = source.path.string();
  // The catalogue's digest is remembered only if it is well formed and both size and time are
  // known. If one of these is missing, nothing could show that the file is unchanged, and it has
  // to be read.
  if (row.frame_id && row.file_hash && repo::is_digest(*row.file_hash)) {
    const auto size = row.size;
    const auto mtime = nanoseconds_of(row.mtime);
    if (size && mtime) source.remembered = Remembered{*row.file_hash, *size, *mtime};
  }
  source.relative = folders.relative(row.location_id, label, volume, mount, folder, name);
  // Copied now because the source is moved into the list below, while its companions still need
  // these values.
  const fs::path frame_path = source.path;
  const std::string frame_relative = source.relative;
  const std::string project = source.project;
  const bool frame = row.frame_id.has_value();
  sources.add(std::move(source), false);
  // Artifacts, which have no frame id, bring no companions along.
  if (!frame) return;
  // Companions go beside their frame in the inventory: "a/b.fits" is cut to "a/". Without a slash
  // the result of rfind plus one wraps to 0, so the prefix is empty and the bare file name
  // remains.
  const size_t cut = frame_relative.rfind('/');
  for (const fs::path& companion : companions.of(frame_path, folder)) {
    Source extra;
    extra.path = companion;
    extra.shown = companion.string();
    extra.relative = frame_relative.substr(0, cut + 1) + companion.filename().string();
    extra.project = project;
    extra.kind = "companion";
    sources.add(std::move(extra), true);
  }
}

// A problem of one source: where it happened decides whether it may be skipped.
class SourceProblem : public Error {
 public:
  SourceProblem(std::string text, bool reading) : Error(std::move(text)), reading_(reading) {}
  bool reading() const { return reading_; }

 private:
  // True when the source itself could not be found or read; with skip_unavailable such a problem
  // only leaves the file out. False covers a damaged or unreadable object, a volume that cannot be
  // identified and a source that changed, which always count as errors.
  bool reading_;
};

// What is known of the object for one digest at the destination, shared by all sources with that
// content. With all members at their defaults the object is absent and has to be copied.
struct Decision {
  bool present = false;
  // Set only when recorded evidence spared reading the object; an object confirmed by its digest
  // is present without it.
  std::optional<int64_t> trusted_mtime_ns;
  std::optional<std::string> problem;
};

// What an earlier check recorded about one object, looked up by the object's path. It counts only
// while digest, size and time all still agree with the plan and the listing.
struct Evidence {
  std::string digest;
  int64_t size = 0;
  int64_t target_mtime_ns = 0;
};

// How many files one "hash_files" request takes.
constexpr size_t HASH_FILES_BATCH = 1024;

// The digests of `indices` of `sources` read ahead of their turn; `progress` hears the bytes read
// so far over all of them and the index being read.
void hash_ahead(const std::vector<Source>& sources, const std::vector<size_t>& indices,
                const std::vector<int64_t>& sizes, std::vector<std::optional<FileDigest>>& out,
                const std::function<void(int64_t done, size_t index)>& progress) {
  std::vector<fs::path> chosen;
  std::vector<int64_t> chosen_sizes;
  chosen.reserve(indices.size());
  chosen_sizes.reserve(indices.size());
  for (const size_t index : indices) {
    chosen.push_back(sources[index].path);
    chosen_sizes.push_back(sizes[index]);
  }
  std::vector<FileDigest> digests =
      digest_files(chosen, chosen_sizes, [&](int64_t done, size_t at) { progress(done, indices[at]); });
  // The digests come back in the order of the request and are put at their source's index: with
  // indices 2 and 5, the second result goes to place 5. A failed read travels along as an error
  // and is raised in that source's turn.
  for (size_t at = 0; at < indices.size(); ++at) out[indices[at]] = std::move(digests[at]);
}

// Builds the plan in one pass through the stages: destination checks, selection, measuring,
// reading ahead, a turn for each source, and a second measurement of what was read. Problems of
// single sources are gathered in the plan; a stop, or an exception other than those caught here,
// leaves without one.
Plan plan_in(db::Session& db, const Job& given, const PlanOptions& options) {
  const Job job = backup_jobs::canonical_job(given);
  const auto& stop = options.stop;
  Recorder recorder({Task{"inventory", 0, std::string(backup_activity::FILES)},
                     Task{"source", 0, std::string(backup_activity::BYTES)},
                     Task{"existing", 0, std::string(backup_activity::BYTES)}},
                    options.telemetry);
  recorder.update("inventory", 0);

  Plan plan;
  plan.job = job;
  const fs::path root = repo::_resolved(job.root);
  backup_devices::DestinationInfo info;
  // If the destination is no longer the one bound to the job, the plan ends here with that single
  // error, before sources are selected or the destination is written to.
  try {
    info = backup_devices::check(job.id, job.root);
  } catch (const backup_devices::DestinationChanged&) {
    recorder.finish(std::string(backup_activity::FAILED));
    plan.errors.emplace_back(DESTINATION_CHANGED);
    return plan;
  }
  plan.destination_id = info.identity;

  Selection selection = select_sources(db, job, root, stop);
  plan.errors = std::move(selection.errors);
  // A destination that refuses new files would end the run at its first write, after the
  // review promised a backup: a file is made and removed where the version and the objects go.
  for (const char* folder : {".corvane-backup/runs", ".corvane-backup/objects"}) {
    try {
      backup_io::file_operation("write_probe", root / folder);
    } catch (const OSError& e) {
      plan.errors.push_back(UNWRITABLE + e.message());
      // One refused folder already fails the plan, so the second is not tried after it.
      break;
    }
  }
  Sources collected;
  Companions companions;
  Folders folders;
  for (const Selected& row : selection.rows) {
    _check_stop(stop);
    recorder.update("inventory", static_cast<int64_t>(collected.list().size()), row.relative_path);
    _collect_source(collected, row, selection, companions, folders);
  }
  std::vector<Source>& sources = collected.list();
  const auto total = static_cast<int64_t>(sources.size());

  // Measuring pass: whole folders' sources a request.
  std::vector<std::optional<backup_io::StatResult>> measured(sources.size());
  std::vector<fs::path> paths(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) paths[i] = sources[i].path;
  FolderStamps stamps(std::move(paths));
  int64_t to_read = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    _check_stop(stop);
    recorder.update("inventory", static_cast<int64_t>(i), sources[i].shown);
    if (sources[i].path.empty()) continue;
    const backup_io::NameStatus& status = stamps.at(i);
    // A source that could not be measured stays empty here. It is measured once more in its own
    // turn, where the error becomes a problem with the file's name.
    if (!status.status) continue;
    measured[i] = *status.status;
    const auto& remembered = sources[i].remembered;
    // The same test decides below which files are read ahead and, in each turn, whether the
    // remembered digest is used. The three must agree, or the announced number of bytes would not
    // match the bytes actually read.
    const bool cached = options.reuse_catalogue_hashes && remembered && remembered->size == measured[i]->size &&
                        remembered->mtime_ns == measured[i]->mtime_ns;
    if (!cached) to_read += measured[i]->size;
  }
  recorder.replan("source", to_read);
  // Has its counterpart at the end: the task is completed there only if there were bytes to read
  // or no sources at all, so a skipped task is not completed as well.
  if (to_read == 0 && !sources.empty()) recorder.skip("source");
  recorder.replan("inventory", total);

  // The sources to read are hashed ahead, several at once in the helper; each is still measured
  // again in its turn below, after its progress call, so a change since its measurement stays a
  // problem. A lone file is read in its turn as always.
  std::vector<std::optional<FileDigest>> hashed(sources.size());
  // Without a helper session nothing is read ahead: all places stay empty and each file is read in
  // its turn.
  if (backup_io::current()) {
    std::vector<size_t> ahead;
    std::vector<int64_t> sizes(sources.size(), 0);
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!measured[i]) continue;
      const auto& remembered = sources[i].remembered;
      const bool cached = options.reuse_catalogue_hashes && remembered && remembered->size == measured[i]->size &&
                          remembered->mtime_ns == measured[i]->mtime_ns;
      if (cached) continue;
      ahead.push_back(i);
      sizes[i] = measured[i]->size;
    }
    if (ahead.size() >= 2) {
      _check_stop(stop);
      hash_ahead(sources, ahead, sizes, hashed, [&](int64_t done, size_t index) {
        // A stop is heard while a request reads many files, not only once they are all read; the
        // helper is ended with the request, as by a stop while one file is hashed.
        _check_stop(stop);
        recorder.update("source", done, sources[index].shown);
      });
    }
  }


  // Keyed by the object's path as text, so the path put together below must be spelled as it was
  // when the evidence was recorded; otherwise the object is simply read again.
  std::unordered_map<std::string, Evidence> evidence;
  evidence.reserve(sources.size());
  db.each_step("SELECT target, digest, size_bytes, target_mtime_ns FROM backup_evidence WHERE job_id = ? AND valid = 1",
               db::Params{job.id}, [&](const db::Statement& row) {
                 std::string scratch;
                 std::string target(row.text(0, scratch));
                 evidence[std::move(target)] = Evidence{std::string(row.text(1, scratch)), row.integer(2), row.integer(3)};
               });

  const std::string destination_volume = repo::volume_identity(root);
  // Per object folder (by the digest's first two digits): the folder under the containment rule,
  // once per preview, and its listing once it is asked for.
  struct ObjectFolder {
    fs::path path;
    std::string prefix;  // the text of an object's path before its name
    std::optional<backup_io::FileStamps> listing;
  };
  std::unordered_map<std::string, ObjectFolder> object_folders;
  std::unordered_map<fs::path::string_type, std::string> devices;
  std::unordered_map<std::string, Decision> decisions;
  decisions.reserve(sources.size());
  int64_t source_read = 0;
  int64_t existing_read = 0;
  int64_t existing_total = 0;
  // The entries whose sources were read for their digests, with their sources' indices: measured
  // again together once every source had its turn.
  std::vector<std::pair<size_t, size_t>> reread;
  plan.entries.reserve(sources.size());

  for (size_t i = 0; i < sources.size(); ++i) {
    Source& source = sources[i];
    _check_stop(stop);
    if (options.progress) options.progress(static_cast<int64_t>(i), total, source.shown);
    recorder.update("inventory", static_cast<int64_t>(i), source.shown);
    // A problem ends only the turn of its own source; the rest are still examined, so the preview
    // can list all problems found.
    try {
      if (source.path.empty()) throw SourceProblem(cat(source.shown, ": ", NO_PATH), true);
      Entry entry;
      entry.source = source.path.string();
      entry.relative = std::move(source.relative);
      entry.frame_id = source.frame_id;
      entry.project = std::move(source.project);
      entry.kind = std::move(source.kind);
      bool read = false;
      try {
        // Uses the first measurement, so the comparison at the end covers the whole time since
        // then, including the reading ahead.
        const backup_io::StatResult before = measured[i] ? *measured[i] : backup_io::stat(source.path);
        entry.size = before.size;
        entry.mtime_ns = before.mtime_ns;
        const auto& remembered = source.remembered;
        if (options.reuse_catalogue_hashes && remembered && remembered->size == before.size &&
            remembered->mtime_ns == before.mtime_ns) {
          entry.digest = remembered->digest;
        } else {
          if (hashed[i]) {
            // Raised here rather than when the batch was read, so that a failed read is handled
            // like one of a file read in its turn.
            if (hashed[i]->error) std::rethrow_exception(hashed[i]->error);
            entry.digest = std::move(hashed[i]->digest);
          } else {
            // Progress of one file starts at 0, so the bytes of the files before it are added:
            // after 300 bytes, 50 bytes into the next file are reported as 350.
            const int64_t base = source_read;
            entry.digest = digest_file(source.path, [&](int64_t done) {
              recorder.update("source", base + done, source.shown);
            });
          }
          source_read += before.size;
          read = true;
        }
      } catch (const OSError& e) {
        throw SourceProblem(cat(source.shown, ": ", e.message()), true);
      }

      // Sources with equal content share one object, so it is looked up and, if need be, read
      // once. An object whose reading failed leaves no decision, and the next source with that
      // digest tries again.
      auto decided = decisions.find(entry.digest);
      if (decided == decisions.end()) {
        Decision decision;
        const std::string object = repo::object_path(entry.digest);
        auto object_folder = object_folders.find(entry.digest.substr(0, 2));
        if (object_folder == object_folders.end()) {
          // Every object of the folder lies where the first one does: only the folder resolves.
          const fs::path first = repo::_inside(root, object);
          std::string prefix = first.string();
          // The object's path ends in the full digest. Cutting off that many characters leaves the
          // folder with its separator, to which the name of any object in it can be appended.
          prefix.resize(prefix.size() - entry.digest.size());
          object_folder = object_folders
                              .emplace(entry.digest.substr(0, 2), ObjectFolder{first.parent_path(), std::move(prefix), {}})
                              .first;
        }
        ObjectFolder& folder = object_folder->second;
        const std::string object_file = folder.prefix + entry.digest;
        // Listed at the first object asked for in this folder; later digests with the same first
        // two digits are answered from the same listing.
        if (!folder.listing) folder.listing = backup_io::scan_files(folder.path.string());
        const auto listed = folder.listing->find(entry.digest);
        if (listed != folder.listing->end()) {
          const auto [listed_size, listed_mtime] = listed->second;
          const auto known = evidence.find(object_file);
          // The object is taken as present without a read only if digest, size and time of the
          // record agree with the source and with the file listed now. A single difference, or
          // verify_existing, leads to a full read.
          const bool trusted = !options.verify_existing && known != evidence.end() &&
                               known->second.digest == entry.digest && known->second.size == entry.size &&
                               known->second.target_mtime_ns == listed_mtime && listed_size == entry.size;
          if (trusted) {
            decision.present = true;
            decision.trusted_mtime_ns = listed_mtime;
          } else {
            // How many existing objects must be read is known only as they turn up, so the task's
            // total grows with each. The size comes from the listing, because an object of the
            // wrong length is read too.
            existing_total += listed_size;
            recorder.replan("existing", existing_total);
            const int64_t base = existing_read;
            std::string found;
            try {
              found = digest_file(fs::path(object_file), [&](int64_t done) { recorder.update("existing", base + done, object); });
            } catch (const OSError& e) {
              throw SourceProblem(cat(source.shown, ": ", e.message()), false);
            }
            existing_read += listed_size;
            // Only the digest decides here. A file under the right name but with other content is
            // a problem of its own and is neither counted as present nor planned as a copy.
            if (found == entry.digest) {
              decision.present = true;
            } else {
              decision.problem = cat(source.shown, ": ", OBJECT_DAMAGED);
            }
          }
        }
        decided = decisions.emplace(entry.digest, decision).first;
      }
      if (decided->second.problem) throw SourceProblem(*decided->second.problem, false);
      entry.present = decided->second.present;
      entry.trusted_mtime_ns = decided->second.trusted_mtime_ns;

      fs::path::string_type source_folder = backup_io::folder_and_name(source.path).folder;
      // The volume is asked for once per source folder, since the files of a folder share the
      // answer.
      auto device = devices.find(source_folder);
      if (device == devices.end()) {
        try {
          std::string identity = repo::volume_identity(fs::path(source_folder));
          device = devices.emplace(std::move(source_folder), std::move(identity)).first;
        } catch (const OSError& e) {
          throw SourceProblem(cat(source.shown, ": ", e.message()), false);
        }
      }
      // True when the source lies on another volume than the destination, so that losing one
      // volume does not take both copies.
      entry.independent = device->second != destination_volume;
      // The entry is added on the next line, so the current length is the index it will have.
      // Files accepted by their remembered digest are not noted and not measured again.
      if (read) reread.emplace_back(plan.entries.size(), i);
      plan.entries.push_back(std::move(entry));
    } catch (const SourceProblem& problem) {
      const bool skip = options.skip_unavailable && problem.reading();
      (skip ? plan.skipped : plan.errors).push_back(problem.message());
    }
  }
  // Each source read is measured again after every source had its turn, many folders' sources in
  // one request instead of one per file: a size or time other than the one it was read with means it
  // changed while it was read, or since.
  if (!reread.empty()) {
    std::vector<fs::path> again;
    again.reserve(reread.size());
    for (const auto& [at, index] : reread) again.push_back(sources[index].path);
    // Answers stand in the order of the paths asked for, so place k belongs to the k-th file read.
    const std::vector<backup_io::NameStatus> after = backup_io::stat_paths(again);
    std::vector<bool> changed(plan.entries.size(), false);
    for (size_t k = 0; k < reread.size(); ++k) {
      _check_stop(stop);
      const auto [at, index] = reread[k];
      const Entry& entry = plan.entries[at];
      const backup_io::NameStatus& status = after[k];
      std::optional<SourceProblem> problem;
      if (status.error) {
        try {
          std::rethrow_exception(status.error);
        } catch (const OSError& e) {
          problem.emplace(cat(sources[index].shown, ": ", e.message()), true);
        }
      } else if (!status.status || status.status->size != entry.size || status.status->mtime_ns != entry.mtime_ns) {
        // A change is never skippable: a file read at 100 bytes and now 120 long would be stored
        // under a digest that may no longer fit it. A file that now cannot be measured counts as
        // unreadable instead.
        problem.emplace(cat(sources[index].shown, ": ", SOURCE_CHANGED), false);
      }
      if (!problem) continue;
      changed[at] = true;
      const bool skip = options.skip_unavailable && problem->reading();
      (skip ? plan.skipped : plan.errors).push_back(problem->message());
    }
    // Drops the marked entries only now, because the indices noted for the second measurement
    // refer to the full list. Of three entries with the middle one marked, the third moves to
    // place 1 and two are kept, in their old order.
    size_t kept = 0;
    for (size_t at = 0; at < plan.entries.size(); ++at) {
      if (changed[at]) continue;
      if (kept != at) plan.entries[kept] = std::move(plan.entries[at]);
      ++kept;
    }
    plan.entries.resize(kept);
  }
  if (options.progress) options.progress(total, total, "");
  recorder.complete("inventory");
  if (to_read > 0 || sources.empty()) recorder.complete("source");
  recorder.complete("existing");
  recorder.finish(std::string(plan.errors.empty() ? backup_activity::COMPLETE : backup_activity::FAILED));

  // The size of the catalogue comes from SQLite's page count and page size: 2500 pages of 4096
  // bytes make 10240000 bytes. Without the catalogue in the job it stays out of the space needed.
  if (job.include_catalogue) {
    const int64_t pages = std::get<int64_t>(*db.scalar("PRAGMA page_count"));
    const int64_t page_size = std::get<int64_t>(*db.scalar("PRAGMA page_size"));
    plan.database_bytes = pages * page_size;
  }
  if (backup_io::Session* session = backup_io::current()) {
    Json arguments = Json::object();
    arguments["path"] = root.string();
    const Json usage = session->call("disk_usage", nullptr, arguments);
    // The free bytes are the third of three numbers. An answer of another shape ends the preview
    // instead of passing for an unknown amount, which would switch off the space check.
    if (!usage.is_array() || usage.size() != 3 || !usage[2].is_number_integer()) {
      throw ValueError("the backup file helper sent no disk usage");
    }
    plan.free_bytes = usage[2].get<int64_t>();
  } else if (const auto free = file_output::free_bytes(root)) {
    plan.free_bytes = static_cast<int64_t>(*free);
  }
  return plan;
}

// Sums up the plan for the log. Copies are counted per entry, so two files with the same new
// content count as two here although new_bytes counts their bytes once. Unknown free space is
// logged as 0.
backup_log::PreviewCounts counts_of(const Plan& plan) {
  backup_log::PreviewCounts counts;
  counts.files = static_cast<int64_t>(plan.entries.size());
  for (const Entry& entry : plan.entries) {
    if (!entry.present) ++counts.to_copy;
    if (entry.trusted_mtime_ns) ++counts.trusted;
  }
  counts.free = plan.free_bytes.value_or(0);
  counts.skipped = static_cast<int64_t>(plan.skipped.size());
  counts.errors = plan.errors;
  counts.skipped_items = plan.skipped;
  return counts;
}

}  // namespace

// Without a stop event the work cannot be stopped. The long loops call this at each step, so a
// stop is heard between files.
void _check_stop(const std::shared_ptr<const StopEvent>& stop) {
  if (stop && stop->is_set()) throw BackupStopped();
}

std::string object_path(const Entry& entry) { return repo::object_path(entry.digest); }

// The object path is derived from the digest at writing. The trusted time of a present object is
// not part of this form, and an entry without a frame id stores null.
Json to_json(const Entry& entry) {
  Json out = Json::object();
  out["source"] = entry.source;
  out["relative"] = entry.relative;
  out["digest"] = entry.digest;
  out["size"] = entry.size;
  out["mtime_ns"] = entry.mtime_ns;
  out["frame_id"] = entry.frame_id ? Json(*entry.frame_id) : Json(nullptr);
  out["project"] = entry.project;
  out["kind"] = entry.kind;
  out["present"] = entry.present;
  out["independent"] = entry.independent;
  out["object"] = object_path(entry);
  return out;
}

// Counts each missing content once: two new files with the same digest of 100 bytes and another of
// 50 need 150. Twice the catalogue's size and a fixed reserve come on top, so the result is above
// 0 even if all objects are present.
int64_t Plan::new_bytes() const {
  std::set<std::string> counted;
  int64_t total = 0;
  for (const Entry& entry : entries) {
    if (!entry.present && counted.insert(entry.digest).second) total += entry.size;
  }
  return total + 2 * database_bytes + SPARE_BYTES;
}

// An empty selection may still run when the catalogue is included. Unknown free space does not
// forbid the run, and files left out need explicit acceptance.
bool Plan::can_execute() const {
  if (!errors.empty()) return false;
  if (entries.empty() && !job.include_catalogue) return false;
  if (free_bytes && *free_bytes < new_bytes()) return false;
  return skipped.empty() || accept_skipped;
}

// Gives the first reason in the same order as can_execute, or an empty text for a plan that can
// run. A new condition there needs its own branch here, or it would be reported as unaccepted
// unreadable files.
std::string Plan::refusal() const {
  if (can_execute()) return {};
  const auto text = [](const char* source) { return QCoreApplication::translate("BackupRun", source).toStdString(); };
  // Placeholders filled in bytes: a problem may name a path that is not UTF-8.
  const auto filled = [](std::string pattern, std::string_view name, const std::string& value) {
    // Replaces the first occurrence only, and a translation that lacks the placeholder is left as
    // it is.
    if (const size_t at = pattern.find(name); at != std::string::npos) pattern.replace(at, name.size(), value);
    return pattern;
  };
  std::string cause;
  if (!errors.empty()) {
    cause = filled(text("the preview found problems: {problems}"), "{problems}", join(errors, "; "));
  } else if (entries.empty() && !job.include_catalogue) {
    cause = text("there is nothing to back up");
  } else if (free_bytes && *free_bytes < new_bytes()) {
    // Sizes as the window shows them; where both round to the same text, the exact bytes too.
    std::string free = quantities::format_bytes(*free_bytes);
    std::string needed = quantities::format_bytes(new_bytes());
    if (free == needed) {
      free += cat(" (", *free_bytes, " B)");
      needed += cat(" (", new_bytes(), " B)");
    }
    cause = filled(filled(text("the destination has {free} free, but the backup needs {needed}"), "{free}", free),
                   "{needed}", needed);
  } else {
    cause = text("unreadable files would be left out, which was not accepted");
  }
  return text("the backup plan cannot be executed") + ": " + cause;
}

// Groups the paths by folder, in the order the folders first appear; nothing is measured yet. A
// path stays alone if it has no file name, or if joining its folder and name would not give back
// the same text, because a request by folder could then name another file.
FolderStamps::FolderStamps(std::vector<fs::path> paths)
    : paths_(std::move(paths)), measured_(paths_.size()), group_of_(paths_.size(), ALONE) {
  std::unordered_map<fs::path::string_type, size_t> groups;
  for (size_t i = 0; i < paths_.size(); ++i) {
    const fs::path& path = paths_[i];
    backup_io::FolderAndName split = backup_io::folder_and_name(path);
    if (split.name.empty()) continue;
    if (!split.plain && (fs::path(split.folder) / split.name).native() != path.native()) continue;
    // The number of groups so far becomes the index of a new folder, so the group must be added
    // right after it to keep both in step.
    const auto [it, fresh] = groups.emplace(std::move(split.folder), groups_.size());
    if (fresh) groups_.emplace_back();
    groups_[it->second].members.push_back(i);
    group_of_[i] = it->second;
  }
}

// Measures on demand and keeps the answer, including a failure, so a path is not asked for twice.
// The returned reference stays valid because the list of answers keeps the size it was given at
// construction.
const backup_io::NameStatus& FolderStamps::at(size_t index) {
  if (measured_[index]) return *measured_[index];
  if (group_of_[index] == ALONE) {
    backup_io::NameStatus alone;
    try {
      alone.status = backup_io::stat(paths_[index]);
    } catch (const OSError&) {
      alone.error = std::current_exception();
    }
    measured_[index] = std::move(alone);
    return *measured_[index];
  }
  // This folder and the next ones not yet measured, whole folders up to one request's worth.
  std::vector<size_t> pending;
  std::vector<fs::path> asked;
  for (size_t g = group_of_[index]; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    if (group.measured) continue;
    // Folders are not split between requests, and the first is taken however large it is. With a
    // limit of 10 and folders of 6, 3 and 4 files, the request holds 9 and the last folder waits
    // for the next one.
    if (!pending.empty() && pending.size() + group.members.size() > backup_io::STAT_NAMES_BATCH) break;
    group.measured = true;
    for (const size_t other : group.members) {
      if (measured_[other]) continue;
      pending.push_back(other);
      asked.push_back(paths_[other]);
    }
  }
  std::vector<backup_io::NameStatus> found = backup_io::stat_paths(asked);
  for (size_t i = 0; i < pending.size(); ++i) measured_[pending[i]] = std::move(found[i]);
  return *measured_[index];
}

// Gives one result per path, in order. A file that cannot be read stores its error and the others
// go on, while a malformed answer of the helper or an exception from the progress call ends the
// whole work. The sizes must run parallel to the paths.
std::vector<FileDigest> digest_files(const std::vector<fs::path>& paths, const std::vector<int64_t>& sizes,
                                     const std::function<void(int64_t done, size_t index)>& progress) {
  std::vector<FileDigest> out(paths.size());
  backup_io::Session* session = backup_io::current();
  if (!session) {
    int64_t base = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      try {
        out[i].digest = digest_file(paths[i], [&](int64_t done) {
          if (progress) progress(base + done, i);
        });
      } catch (const OSError&) {
        out[i].error = std::current_exception();
      }
      // Moves on by the announced size even after a failed read, so the progress of the next file
      // starts where that file was expected to end.
      base += sizes[i];
    }
    return out;
  }
  int64_t base = 0;
  for (size_t start = 0; start < paths.size(); start += HASH_FILES_BATCH) {
    const size_t end = std::min(paths.size(), start + HASH_FILES_BATCH);
    Json arguments = Json::object();
    Json& listed = arguments["paths"] = Json::array();
    for (size_t at = start; at < end; ++at) listed.push_back(paths[at].string());
    // The file being read is the first one the bytes so far have not yet passed.
    size_t reading = start;
    int64_t passed = base;
    // Finds the current file from the bytes read so far. With sizes 10, 20 and 30, the count 10
    // moves on to the second file, 29 stays there and 30 reaches the third; the last file of the
    // request is never passed.
    const backup_io::Progress hear = [&](const std::string&, int64_t done) {
      while (reading + 1 < end && base + done >= passed + sizes[reading]) passed += sizes[reading++];
      if (progress) progress(base + done, reading);
    };
    const Json answers = session->call("hash_files", hear, arguments);
    // Answers are matched to paths by position alone, so a different number of them cannot be
    // assigned and is refused.
    if (!answers.is_array() || answers.size() != end - start) throw ValueError("the backup file helper sent no checksum");
    for (size_t at = start; at < end; ++at) {
      const Json& answer = answers[at - start];
      FileDigest& digest = out[at];
      if (answer.is_object()) {
        const auto text = answer.find("error");
        const auto number = answer.find("errno");
        if (text == answer.end() || !text->is_string()) throw ValueError("the backup file helper sent no checksum");
        // An error without a usable number is treated as a general input/output error.
        const int code = number != answer.end() && number->is_number_integer() ? number->get<int>() : EIO;
        digest.error = backup_io::error_of_answer(code, text->get<std::string>(), paths[at].string());
      } else if (answer.is_string() && repo::is_digest(answer.get_ref<const std::string&>())) {
        digest.digest = answer.get<std::string>();
      } else {
        throw ValueError("the backup file helper sent no checksum");
      }
      base += sizes[at];
    }
  }
  return out;
}

// Reads one file through the helper if a session is current, otherwise here at the speed limit in
// force. An answer that is not a well-formed digest raises an error and never reaches the plan.
std::string digest_file(const fs::path& path, const std::function<void(int64_t)>& progress) {
  const backup_io::Progress hear = [&](const std::string&, int64_t done) {
    if (progress) progress(done);
  };
  if (backup_io::Session* session = backup_io::current()) {
    Json arguments = Json::object();
    arguments["path"] = path.string();
    const Json digest = session->call("hash", hear, arguments);
    if (!digest.is_string() || !backup_repository::is_digest(digest.get_ref<const std::string&>())) {
      throw ValueError("the backup file helper sent no checksum");
    }
    return digest.get<std::string>();
  }
  backup_io::Pacer pacer(Json(backup_io::speed_limit()));
  return backup_io::hash_file(path.string(), hear, "hash", &pacer);
}

Plan build_plan(const Job& job, const PlanOptions& options) {
  // Built at the first call and shared by later ones, which is possible because its three
  // functions capture nothing: the preview itself, its label for the log and the summary of its
  // result.
  static const auto operation = backup_log::logged(
      "backup preview",
      [](const Job& planned, const PlanOptions& given) {
        // Kept as a local so that it lasts until the plan is complete, since the reads take place
        // inside the call below.
        const backup_io::LimitSpeed limit(Json(planned.speed_limit_mibps));
        db::Session db(db::init());
        return db::ownership::coordinated(db, [&](db::Session& session) { return plan_in(session, planned, given); });
      },
      [](const Job& planned, const PlanOptions&) {
        return backup_log::preview_label(planned.id, planned.name, planned.root);
      },
      [](const Plan& plan) { return backup_log::preview_summary(counts_of(plan)); });
  return operation(job, options);
}

}  // namespace corvane::backup_plan
