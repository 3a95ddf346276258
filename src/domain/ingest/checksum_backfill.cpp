#include "domain/ingest/checksum_backfill.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "domain/archive/raw_data.hpp"
#include "domain/ingest/run_cache.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_hash.hpp"
#include "util/job_pool.hpp"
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

namespace {

// What reading one work item found: its "before" signature and digest when it was hashed.
struct Examined {
  enum class Outcome { hashed, unreachable, changed };
  Outcome outcome = Outcome::unreachable;
  Signature before;
  std::string digest;
};

using HashFile = std::function<std::string(const fs::path&)>;

Examined examine(const WorkItem& item, const HashFile& hash) {
  struct stat st{};
  if (!item.source || ::stat(item.source->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  Examined out{.outcome = Examined::Outcome::changed, .before = signature_of(st)};
  if ((item.file_size_bytes && *item.file_size_bytes != out.before.size) ||
      (item.file_mtime && *item.file_mtime != std::to_string(out.before.mtime_ns))) {
    return out;
  }
  try {
    out.digest = hash(*item.source);
  } catch (const OSError&) {
    return {};
  }
  const auto after = current_signature(*item.source);
  if (!after) return {};
  if (*after == out.before) out.outcome = Examined::Outcome::hashed;
  return out;
}

// Reads the work items ahead of the run on worker threads, in batches of consecutive items with
// a bounded number of batches in flight, so many small files are read at once (and a wake-up is
// paid per batch, not per file) while outcomes are still taken strictly in order. Without workers
// each item is read when it is taken. Destruction lets a read already begun run to its end and
// opens no other file.
class ReadAhead {
 public:
  static constexpr size_t BATCH_ITEMS = 16;
  static constexpr size_t BATCHES_PER_WORKER = 4;

  ReadAhead(const std::vector<WorkItem>& items, HashFile hash, int workers) : items_(items), hash_(std::move(hash)) {
    if (workers > 0) pool_.emplace(workers, "checksum-read");
  }
  ~ReadAhead() { closing_ = true; }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  Examined take(size_t index) {
    if (!pool_) return examine(items_[index], hash_);
    while (submitted_ < items_.size() && in_flight_.size() < pool_->workers() * BATCHES_PER_WORKER) submit();
    const std::shared_ptr<Batch>& batch = in_flight_.front();
    if (!batch->waited) {
      batch->done.get_future().wait();
      batch->waited = true;
    }
    const size_t at = index - batch->first;
    if (batch->errors[at]) std::rethrow_exception(batch->errors[at]);
    Examined out = std::move(batch->examined[at]);
    if (at + 1 == batch->examined.size()) in_flight_.pop_front();
    return out;
  }

 private:
  struct Batch {
    size_t first = 0;
    std::vector<Examined> examined;
    std::vector<std::exception_ptr> errors;
    std::promise<void> done;
    bool waited = false;
  };

  void submit() {
    auto batch = std::make_shared<Batch>();
    batch->first = submitted_;
    const size_t n = std::min(BATCH_ITEMS, items_.size() - submitted_);
    batch->examined.resize(n);
    batch->errors.resize(n);
    submitted_ += n;
    in_flight_.push_back(batch);
    pool_->submit([this, batch] {
      // Once the run has ended nobody takes these outcomes: the file being read is finished, no
      // other is opened.
      for (size_t i = 0; i < batch->examined.size() && !closing_; ++i) {
        try {
          batch->examined[i] = examine(items_[batch->first + i], hash_);
        } catch (...) {
          batch->errors[i] = std::current_exception();
        }
      }
      batch->done.set_value();
    });
  }

  const std::vector<WorkItem>& items_;
  const HashFile hash_;
  std::deque<std::shared_ptr<Batch>> in_flight_;  // the run's thread only
  size_t submitted_ = 0;
  std::atomic<bool> closing_ = false;
  std::optional<JobPool> pool_;  // last: its workers stop before what they read goes
};

}  // namespace

HashBackfillResult run(db::Session& session, const Options& options) {
  return db::ownership::coordinated(session, [&](db::Session& db) {
    const run_cache::RunCache cache(db);
    HashBackfillResult result;
    const std::vector<WorkItem> items = candidates(db);
    result.total = static_cast<int64_t>(items.size());
    LOG.info(cat("hash backfill: ", result.total, " raw frames without a checksum"));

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

    {
      // A digest routine given by the caller may use the caller's session, so it runs on this
      // thread; the built-in one reads on a pool (small files are dominated by opening them).
      const int cores = static_cast<int>(std::thread::hardware_concurrency());
      const int workers = options.hash_file || items.size() < 2 ? 0 : std::max(2, cores);
      const HashFile hash =
          options.hash_file ? options.hash_file : HashFile([](const fs::path& p) { return platform::file_hash(p); });
      ReadAhead reads(items, hash, workers);
      for (size_t i = 0; i < items.size(); ++i) {
        const WorkItem& item = items[i];
        const int64_t index = static_cast<int64_t>(i) + 1;
        if (options.should_stop && options.should_stop()) {
          LOG.info(cat("stopping the hash backfill at frame ", index, " of ", result.total));
          result.stopped = true;
          break;
        }
        if (options.on_progress) options.on_progress(index, result.total, item.source.value_or(item.relative_path));
        Examined examined = reads.take(i);
        switch (examined.outcome) {
          case Examined::Outcome::unreachable:
            ++result.unreachable;
            continue;
          case Examined::Outcome::changed:
            ++result.changed;
            continue;
          case Examined::Outcome::hashed:
            break;
        }
        kept.push_back(Kept{&item, examined.before, std::move(examined.digest)});
        if (kept.size() >= COMMIT_BATCH) write_batch();
      }
    }
    write_batch();
    LOG.info(cat("hash backfill finished: ", result.hashed, " hashed, ", result.unreachable, " unreachable, ",
                 result.changed, " changed, stopped=", result.stopped ? "True" : "False"));
    return result;
  });
}

}  // namespace corvane::checksum_backfill
