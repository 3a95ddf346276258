/*
 * Puts a stored snapshot in the catalogue's place, while a pending record beside the catalogue
 * marks the work as unfinished. restore() takes the locks and hands over to publish(), which
 * prepares and checks a part file, writes the record through begin(), saves the old catalogue,
 * renames the part over it and lets finish() move the record away. Part and record share one name
 * apart from their ending, so finish() can get from one to the other. A process that dies after
 * begin() and before finish() leaves the record behind, and require_clean() then refuses the
 * catalogue.
 */
#include "db/catalogue_recovery.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>

#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "db/snapshots.hpp"
#include "db/sqlite.hpp"
#include "platform/fs.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::db::catalogue_recovery {

std::string recovery_required_text() {
  return QCoreApplication::translate("CatalogueRecovery",
                                     "A catalogue restore was interrupted. Choose a prepared recovery copy or another "
                                     "compatible catalogue copy. CORVANE has stopped before opening the catalogue.")
      .toStdString();
}

std::vector<fs::path> pending(const fs::path& catalogue) {
  std::vector<fs::path> out;
  const std::string prefix = "." + catalogue.filename().string() + ".";
  const std::string suffix = ".restore-pending";
  std::error_code ec;
  fs::directory_iterator it(catalogue.parent_path(), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The exact length is checked first, so the substr below cannot run past the end. For a
    // catalogue "cat.db" the prefix ".cat.db." has 8 characters and the ending 16, so only names
    // of 8 + 32 + 16 = 56 characters go on.
    if (name.size() != prefix.size() + 32 + suffix.size()) continue;
    if (!starts_with(name, prefix) || !ends_with(name, suffix)) continue;
    const std::string hex = name.substr(prefix.size(), 32);
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      continue;
    }
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void require_clean(const fs::path& catalogue) {
  if (!pending(catalogue).empty()) throw CatalogueRecoveryRequired(recovery_required_text());
}

}  // namespace corvane::db::catalogue_recovery

// Restore ---------------------------------------------------------------------------------------

namespace corvane::db::catalogue_recovery {
namespace {

const log::Logger logger("corvane.db.catalogue_recovery");

// Looks at the link itself and not its target, so a dangling symbolic link counts as present.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Copies a file byte for byte into a new file (created exclusively) and flushes it.
void copy_raw(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // With copy_options::none an existing destination is an error and is never overwritten.
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
    throw_os_error(ec ? ec.value() : EEXIST, from.string(), to.string());
  }
  platform::fsync_file(to);
}

// Everything that can be checked is checked before the record exists, and the record exists before
// the catalogue or its log files are touched. Returns the path meant for the old catalogue, even
// when there was no old file to save.
fs::path publish(const snapshots::Snapshot& copy, const fs::path& catalogue) {
  snapshots::validate_database(copy.path);
  const fs::path snapshot_dir = snapshots::backup_dir();
  const std::string uuid = random_hex(16);
  const fs::path replaced =
      snapshot_dir / ("replaced-" + snapshots::stamp(clock::now_us()) + "-" + random_hex(4) + ".sqlite3");
  const fs::path part = catalogue.parent_path() / ("." + catalogue.filename().string() + "." + uuid + ".restore-part");
  std::optional<fs::path> record;
  bool published = false;
  try {
    snapshots::copy_sqlite(copy.path, part);
    platform::fsync_file(part);
    // The part is validated as well as its source, because the part is the file that will become
    // the catalogue.
    snapshots::validate_database(part);
    record = begin(catalogue, part, replaced);
    fault_points::reach("restore-begun");
    if (present(catalogue)) {
      try {
        // Saving comes before the checkpoint and the deletion of the log files, so the old state
        // is on disk elsewhere before anything of it is changed.
        snapshots::copy_sqlite(catalogue, replaced);
      } catch (const SqliteError&) {
        // A damaged catalogue is saved byte for byte with its log files.
        copy_raw(catalogue, replaced);
        for (const char* suffix : {"-wal", "-shm"}) {
          if (present(platform::with_suffix(catalogue, suffix))) copy_raw(platform::with_suffix(catalogue, suffix), platform::with_suffix(replaced, suffix));
        }
      }
      platform::fsync_file(replaced);
      if (present(platform::with_suffix(catalogue, "-wal"))) {
        try {
          auto c = Connection::open(catalogue, OpenMode::ReadWrite);
          const auto row = c->query_one("PRAGMA wal_checkpoint(TRUNCATE)");
          // The first column of the checkpoint's row is its busy flag: anything but 0 means
          // another connection kept it from completing, so the restore stops here.
          if (row && row->integer(0) != 0) throw RuntimeError(still_open_text());
        } catch (const SqliteError& e) {
          logger.warning(std::string("old catalogue WAL cannot be checkpointed: ") + e.what());
        }
        platform::fsync_file(catalogue);
      }
    }
    // These log files belong to the old database. They must be gone before the rename, or SQLite
    // would find them beside the new file.
    platform::remove_if_exists(platform::with_suffix(catalogue, "-wal"));
    platform::remove_if_exists(platform::with_suffix(catalogue, "-shm"));
    fault_points::reach("restore-rename");
    try {
      platform::replace_file(part, catalogue);
    } catch (const PermissionError&) {
      throw RuntimeError(still_open_text());
    }
    published = true;
  } catch (...) {
    // The rename has not happened, so the record is withdrawn; left in place, it would keep the
    // catalogue from being opened.
    if (record && !published) platform::remove_quietly(*record);
    platform::remove_quietly(part);
    throw;
  }
  fault_points::reach("restore-published");
  // The rename is made durable before finish() moves the record away. An error from here on leaves
  // any unresolved record in place, so the catalogue stays refused.
  sync_directory(catalogue.parent_path());
  finish(catalogue, snapshot_dir);
  return replaced;
}

}  // namespace

std::string still_open_text() {
  return QCoreApplication::translate("CatalogueRecovery",
                                     "The catalogue is still open. Please close CORVANE and any other application "
                                     "using it before restoring.")
      .toStdString();
}

void sync_directory(const fs::path& folder) { platform::fsync_dir(folder); }

// The record's name is the part's name with its ending swapped: ".cat.db.<id>.restore-part" gives
// ".cat.db.<id>.restore-pending". The id must be 32 characters of 0-9a-f, or pending() will not
// find the record.
fs::path begin(const fs::path& catalogue, const fs::path& part, const fs::path& replaced) {
  std::string name = part.string();
  const std::string ending = ".restore-part";
  if (!ends_with(name, ending)) throw ValueError("not a restore part copy: " + name);
  name.replace(name.size() - ending.size(), ending.size(), ".restore-pending");
  const fs::path record(name);
  Json j = Json::object();
  // finish() works from the file names alone and does not read these fields.
  j["target"] = catalogue.string();
  j["prepared"] = part.string();
  j["replaced"] = replaced.string();
  j["began_at"] = now_text();
  j["state"] = "pending";
  const std::string text = json_text(j) + "\n";
  // O_EXCL makes an existing record of the same name an error instead of overwriting it.
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw_os_error(errno, record.string());
  try {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      // A write may take fewer bytes than asked: with 200 left and 120 written, the loop goes on
      // with the last 80. An interrupted call is simply repeated.
      const ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_os_error(errno, record.string());
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) throw_os_error(errno, record.string());
    ::close(fd);
    sync_directory(catalogue.parent_path());
  } catch (...) {
    ::close(fd);
    platform::remove_quietly(record);
    throw;
  }
  return record;
}

// Handles every pending record of the catalogue, including those of earlier interrupted restores.
// For each one the record is moved last, so an interruption before that leaves it pending and
// finish() can be run again.
void finish(const fs::path& catalogue, const fs::path& snapshot_dir) {
  for (const fs::path& record : pending(catalogue)) {
    std::string part = record.string();
    part.replace(part.size() - std::string(".restore-pending").size(), std::string::npos, ".restore-part");
    // After a successful rename the part is gone and only the record is left to move. A part that
    // still exists was never published; it is kept as a "prepared-" copy and deleted only once
    // that copy is flushed.
    if (present(part)) {
      const fs::path prepared =
          snapshot_dir / ("prepared-" + snapshots::stamp(clock::now_us()) + "-" + random_hex(4) + ".sqlite3");
      snapshots::copy_sqlite(part, prepared);
      platform::fsync_file(prepared);
      sync_directory(snapshot_dir);
      platform::remove_if_exists(part);
    }
    // Under its new name and folder the record no longer matches pending(), which is what lets the
    // catalogue be opened again.
    platform::rename_no_replace(record, snapshot_dir / ("restore-resolved-" + random_hex(16) + ".json"));
  }
  // The move changed both folders, so both are synced.
  sync_directory(snapshot_dir);
  sync_directory(catalogue.parent_path());
}

fs::path restore(const snapshots::Snapshot& copy, const std::optional<fs::path>& catalogue) {
  // The dispatcher lock is taken before the barrier, and both are held until publish() has
  // returned or thrown.
  auto lock = named_locks::hold(named_locks::SCHEDULE_DISPATCHER);
  const fs::path target = ownership::target(catalogue);
  auto barrier = ownership::maintenance(target, nullptr);
  return publish(copy, target);
}

}  // namespace corvane::db::catalogue_recovery
