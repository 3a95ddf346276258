#include "domain/ingest/checksum_backfill.hpp"

#include <sys/stat.h>

#include "domain/archive/raw_data.hpp"
#include "domain/ingest/run_cache.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::checksum_backfill {

namespace {

const log::Logger LOG("corvane.domain.checksum_backfill");

// (device, file number, size, modification time in nanoseconds) of a file's status.
struct Signature {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Signature&) const = default;
};

Signature signature_of(const struct stat& st) {
  return Signature{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

std::optional<Signature> current_signature(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return signature_of(st);
}

struct Kept {
  const WorkItem* item;
  Signature before;
  std::string digest;
};

}  // namespace

std::optional<std::string> absolute_source(const std::string& relative_path,
                                           const std::optional<std::string>& last_known_mount) {
  if (fs::path(relative_path).is_absolute() || !last_known_mount) return relative_path;
  return storage_paths::path_on_volume(*last_known_mount, relative_path);
}

std::vector<WorkItem> candidates(db::Session& session) {
  const query::Sql sql =
      query::Sql(
          "SELECT frame.id, frame.relative_path, frame.file_size_bytes, frame.file_mtime, frame.storage_location_id, "
          "storage_location.last_known_mount FROM frame JOIN storage_location ON storage_location.id = "
          "frame.storage_location_id WHERE frame.file_hash IS NULL AND ") +
      raw_data::raw_frames_only() + " ORDER BY frame.id";
  std::vector<WorkItem> items;
  session.each(sql.text, sql.params, [&](const db::Row& row) {
    WorkItem item{row.integer(0), {}, row.opt_integer(2), row.opt_text(3), row.text(1), row.integer(4), row.opt_text(5)};
    item.source = absolute_source(item.relative_path, item.last_known_mount);
    items.push_back(std::move(item));
  });
  return items;
}

HashBackfillResult run(db::Session& session, const Options& options) {
  return db::ownership::coordinated(session, [&](db::Session& db) {
    const run_cache::RunCache cache(db);
    HashBackfillResult result;
    const std::vector<WorkItem> items = candidates(db);
    result.total = static_cast<int64_t>(items.size());
    LOG.info(cat("hash backfill: ", result.total, " raw frames without a checksum"));
    const auto hash = options.hash_file ? options.hash_file
                                        : std::function([](const fs::path& p) { return scanner::file_hash(p); });

    std::vector<Kept> kept;
    // Re-examines the kept files, then writes and commits them together, so the write lock is
    // never held across a file read.
    auto write_batch = [&] {
      std::vector<const Kept*> still;
      for (const Kept& k : kept) {
        if (current_signature(*k.item->source) == k.before) {
          still.push_back(&k);
        } else {
          ++result.changed;
        }
      }
      for (const Kept* k : still) {
        const WorkItem& w = *k->item;
        const int64_t updated = db.exec(
            "UPDATE frame SET file_hash = ? WHERE id = ? AND file_hash IS NULL AND file_size_bytes IS ? AND "
            "file_mtime IS ? AND relative_path IS ? AND storage_location_id IS ? AND EXISTS (SELECT 1 FROM "
            "storage_location WHERE storage_location.id = ? AND storage_location.last_known_mount IS ?)",
            {k->digest, w.frame_id, db::to_value(w.file_size_bytes), db::to_value(w.file_mtime), w.relative_path,
             w.storage_location_id, w.storage_location_id, db::to_value(w.last_known_mount)});
        if (updated == 1) {
          ++result.hashed;
        } else {
          ++result.changed;
        }
      }
      db.commit();
      kept.clear();
    };

    for (size_t i = 0; i < items.size(); ++i) {
      const WorkItem& item = items[i];
      const int64_t index = static_cast<int64_t>(i) + 1;
      if (options.should_stop && options.should_stop()) {
        LOG.info(cat("stopping the hash backfill at frame ", index, " of ", result.total));
        result.stopped = true;
        break;
      }
      if (options.on_progress) options.on_progress(index, result.total, item.source.value_or(item.relative_path));
      struct stat st{};
      if (!item.source || ::stat(item.source->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ++result.unreachable;
        continue;
      }
      const Signature before = signature_of(st);
      if ((item.file_size_bytes && *item.file_size_bytes != before.size) ||
          (item.file_mtime && *item.file_mtime != std::to_string(before.mtime_ns))) {
        ++result.changed;
        continue;
      }
      std::string digest;
      try {
        digest = hash(*item.source);
      } catch (const OSError&) {
        ++result.unreachable;
        continue;
      }
      const auto after = current_signature(*item.source);
      if (!after) {
        ++result.unreachable;
        continue;
      }
      if (*after != before) {
        ++result.changed;
        continue;
      }
      kept.push_back(Kept{&item, before, std::move(digest)});
      if (kept.size() >= COMMIT_BATCH) write_batch();
    }
    write_batch();
    LOG.info(cat("hash backfill finished: ", result.hashed, " hashed, ", result.unreachable, " unreachable, ",
                 result.changed, " changed, stopped=", result.stopped ? "True" : "False"));
    return result;
  });
}

}  // namespace corvane::checksum_backfill
