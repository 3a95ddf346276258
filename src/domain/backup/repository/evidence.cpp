/*
 * Decides which frames have a backup copy that can be proven now, and sums this up per project.
 * evidence() loads the valid rows first, then tests each one against the drives through a _Folders
 * cache that lives for that one call. coverage() matches the resulting frame sets with the raw
 * frames, groups them by project and sorts the groups. An unreadable file or drive just drops its
 * row, while a stop passes through the handlers and ends the call instead of giving a partial
 * summary.
 */
#include "domain/backup/repository/evidence.hpp"

#include <algorithm>
#include <cerrno>

#include "domain/archive/raw_data.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/fileops/file_output.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_evidence {
namespace {

namespace repo = backup_repository;

// The same file by its text, else by its resolved folder and name.
bool same_file(const std::string& current, const std::string& recorded) {
  // Equal text saves resolving both paths.
  if (current == recorded) return true;
  return repo::_resolve_file(current) == repo::_resolve_file(recorded);
}

}  // namespace

// A listing is taken once and reused, so a change to a listed file later in the same call is not
// seen. The result of a single stat is not cached.
std::optional<std::pair<int64_t, int64_t>> _Folders::stamp(const fs::path& file) {
  const std::string folder = file.parent_path().string();
  auto found = listings_.find(folder);
  if (found == listings_.end()) {
    Listing listing;
    try {
      for (auto& [name, stamp] : backup_io::scan_files(folder)) listing.files.emplace(name, stamp);
      // A missing folder lists as empty: one question tells it from an empty one, so a drive that
      // is gone costs no request per file.
      listing.readable = !listing.files.empty() || backup_io::is_dir(folder);
    } catch (const backup_io::OperationStopped&) {
      // Leaves before the listing is stored, so a stop is not remembered as an unreadable folder.
      throw;
    } catch (const std::exception&) {
      listing.readable = false;
    }
    // A failed listing is stored too, so its folder is not asked again for the next file.
    found = listings_.emplace(folder, std::move(listing)).first;
  }
  const Listing& listing = found->second;
  if (!listing.readable) return std::nullopt;
  const auto named = listing.files.find(file.filename().string());
  // Names are compared exactly. If the folder lists "A.fit" and "a.fit" is wanted, the lookup
  // misses and the stat below lets the file system decide.
  if (named != listing.files.end()) return named->second;
  try {
    const backup_io::StatResult status = backup_io::stat(file);
    return std::make_pair(status.size, status.mtime_ns);
  } catch (const OSError& e) {
    // ENOTDIR means that a part of the path is not a folder, so the file cannot be there either.
    // Other errors go to the caller; evidence() then drops that row alone.
    if (e.error_number() == ENOENT || e.error_number() == ENOTDIR) return std::nullopt;
    throw;
  }
}

std::optional<std::string> _Folders::volume(const fs::path& folder) {
  const std::string key = folder.string();
  const auto found = volumes_.find(key);
  // A stored none is returned as well, so a folder whose identity could not be read is asked once.
  if (found != volumes_.end()) return found->second;
  std::optional<std::string> identity;
  try {
    identity = repo::volume_identity(folder);
  } catch (const backup_io::OperationStopped&) {
    throw;
  } catch (const std::exception&) {
    identity.reset();
  }
  volumes_.emplace(key, identity);
  return identity;
}

EvidenceSummary evidence(db::Session& db) {
  struct Row {
    int64_t id;
    int64_t frame_id;
    std::string source;
    std::string target;
    std::string digest;
    int64_t size;
    int64_t source_mtime_ns;
    int64_t target_mtime_ns;
    std::string volume_id;
    bool independent;
    std::string relative_path;
    std::optional<std::string> file_hash;
    std::optional<std::string> mount;
  };
  // The rows are collected first, so the query has ended before the slower drive requests begin.
  std::vector<Row> rows;
  db.each_step(
      "SELECT e.id, e.frame_id, e.source, e.target, e.digest, e.size_bytes, e.source_mtime_ns, e.target_mtime_ns, "
      "e.volume_id, e.independent, f.relative_path, f.file_hash, l.last_known_mount FROM backup_evidence AS e "
      "JOIN frame AS f ON f.id = e.frame_id LEFT JOIN storage_location AS l ON l.id = f.storage_location_id "
      "WHERE e.valid = 1 ORDER BY e.id",
      {}, [&](const db::Statement& s) {
        std::string scratch;
        // Copied at once, because the columns of a row share one scratch buffer.
        const auto text = [&](int i) { return std::string(s.text(i, scratch)); };
        rows.push_back(Row{s.integer(0), s.integer(1), text(2), text(3), text(4), s.integer(5), s.integer(6),
                           s.integer(7), text(8), s.integer(9) != 0, text(10),
                           s.is_null(11) ? std::nullopt : std::optional<std::string>(text(11)),
                           s.is_null(12) ? std::nullopt : std::optional<std::string>(text(12))});
      });

  EvidenceSummary summary;
  _Folders folders;
  for (const Row& row : rows) {
    try {
      const std::optional<fs::path> current = file_output::absolute_source(row.relative_path, row.mount);
      // A frame that now points at another file gets no proof from a copy of the old one.
      if (!current || !same_file(current->string(), row.source)) continue;
      const auto source = folders.stamp(row.source);
      // Both values must match exactly: with the same size, a time of 5000000001 against a
      // recorded 5000000000 is no proof.
      if (!source || *source != std::make_pair(row.size, row.source_mtime_ns)) continue;
      const auto object = folders.stamp(row.target);
      if (!object || *object != std::make_pair(row.size, row.target_mtime_ns)) continue;
      // A null or empty stored checksum skips this test. The file contents are not read here; only
      // the two recorded values are compared.
      if (row.file_hash && !row.file_hash->empty() && *row.file_hash != row.digest) continue;
      const auto object_volume = folders.volume(fs::path(row.target).parent_path());
      if (!object_volume || *object_volume != row.volume_id) continue;
      // Frames are a set but each proving row is kept: rows 1 and 2 of frame 7 give backed_up {7}
      // and records {1, 2}.
      summary.backed_up.insert(row.frame_id);
      summary.records.insert(row.id);
      if (row.independent) {
        const auto source_volume = folders.volume(fs::path(row.source).parent_path());
        // The recorded flag is not enough: the source must be on another device now. If its
        // identity cannot be read, the frame stays backed up but does not count as independent.
        if (source_volume && *source_volume != row.volume_id) summary.independent.insert(row.frame_id);
      }
    } catch (const backup_io::OperationStopped&) {
      throw;
    } catch (const std::exception&) {
      // A file that cannot be read is no proof in this call.
    }
  }
  return summary;
}

std::vector<Coverage> coverage(db::Session& db, bool check_files) {
  const EvidenceSummary summary = check_files ? evidence(db) : EvidenceSummary{};
  // Frames in no project share the group whose key is none.
  std::map<std::optional<int64_t>, Coverage> groups;
  const query::Sql raw = raw_data::raw_frames_only("f");
  db.each_step("SELECT f.id, f.project_id, f.file_size_bytes FROM frame AS f WHERE " + raw.text, raw.params,
               [&](const db::Statement& s) {
                 const int64_t id = s.integer(0);
                 const std::optional<int64_t> project = s.is_null(1) ? std::nullopt : std::optional<int64_t>(s.integer(1));
                 // The first frame creates the group, so a project without raw frames gets no row
                 // and `files` is at least 1.
                 Coverage& row = groups[project];
                 row.project_id = project;
                 ++row.files;
                 if (summary.backed_up.contains(id)) ++row.backed_up;
                 if (summary.independent.contains(id)) ++row.independent;
                 // A frame of unknown size still counts as a file but adds no bytes.
                 if (!s.is_null(2)) row.bytes += s.integer(2);
               });
  db.each_step("SELECT id, name FROM project", {}, [&](const db::Statement& s) {
    const auto found = groups.find(s.integer(0));
    std::string scratch;
    if (found != groups.end()) found->second.name = std::string(s.text(1, scratch));
  });
  std::vector<std::pair<std::string, Coverage>> keyed;
  keyed.reserve(groups.size());
  // casefold has read the name before emplace_back moves the row away.
  for (auto& [project, row] : groups) keyed.emplace_back(casefold(row.name), std::move(row));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Shares compared exactly: a.backed_up / a.files against b.backed_up / b.files.
    const auto left = a.second.backed_up * b.second.files;
    // Cross-multiplying avoids rounding: for 1 of 3 against 2 of 5, left is 1 * 5 = 5 and right is
    // 2 * 3 = 6, so the first sorts earlier as less covered.
    const auto right = b.second.backed_up * a.second.files;
    if (left != right) return left < right;
    // Rows equal in share and name keep the map's order, by project id with none first, because
    // the sort is stable.
    return a.first < b.first;
  });
  std::vector<Coverage> out;
  out.reserve(keyed.size());
  for (auto& [key, row] : keyed) out.push_back(std::move(row));
  return out;
}

}  // namespace corvane::backup_evidence
