#include "domain/backup/repository/run.hpp"

#include <sqlite3.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <algorithm>
#include <atomic>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "db/sqlite.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_carried.hpp"
#include "domain/backup/helper/io_operations.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/manifest.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_run {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;
using backup_plan::_check_stop;
using backup_plan::Entry;

std::atomic<int64_t> overlap_bytes{OVERLAP_BYTES};
std::atomic<size_t> first_batch{1};

std::mutex deliver_mutex;
Deliver& deliver_slot() {
  static Deliver slot;
  return slot;
}

std::string file_name(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool stopping(const std::shared_ptr<const StopEvent>& stop) { return stop && stop->is_set(); }

void in_process(const char* name, const Json& request, const fs::path& path) {
  const backup_io::Operation* operation = backup_io::shared_operation(name);
  if (!operation) throw RuntimeError(std::string("the file operation ") + name + " is missing");
  const backup_io::Progress ignored = [](const std::string&, int64_t) {};
  const std::string where = path.string();
  (*operation)(backup_io::OperationCall{request, where, ignored});
}


bool session_broken() {
  const backup_io::Session* session = backup_io::current();
  return session && session->broken();
}

// Admission inside one catalogue session: the stored job must be the reviewed one.
void admit(const Plan& plan, const RunOptions& options) {
  if (!plan.can_execute()) throw ValueError(plan.refusal());
  db::session_scope([&](db::Session& db) {
    const auto row = db::get<db::BackupJob>(db, db::Params{plan.job.id});
    if (row) {
      if (row->deleted_at) throw ValueError(RESTORE_BEFORE_RUN);
      for (const backup_jobs::Job& job : backup_jobs::jobs(db)) {
        if (job.id == plan.job.id && backup_jobs::canonical_job(job) != backup_jobs::canonical_job(plan.job)) {
          throw ValueError(JOB_CHANGED);
        }
      }
    }
    if (options.retry_of) {
      if (backup_jobs::canonical_job(backup_jobs::retry_job(db, *options.retry_of)) !=
          backup_jobs::canonical_job(plan.job)) {
        throw ValueError(backup_jobs::RETRY_SETTINGS_CHANGED);
      }
    }
  });
}

// The staged catalogue copy: VACUUM INTO on a leased connection in autocommit mode, aborted by
// the progress handler while the stop event is set.
fs::path stage_catalogue(const fs::path& folder, const std::shared_ptr<const StopEvent>& stop) {
  const fs::path staged = folder / repo::CATALOGUE;
  db::Engine::Lease lease = db::init()->checkout();
  sqlite3* handle = lease->handle();
  const auto* event = stop.get();
  sqlite3_progress_handler(
      handle, 1000,
      [](void* context) -> int {
        const auto* given = static_cast<const StopEvent*>(context);
        return given && given->is_set() ? 1 : 0;
      },
      const_cast<StopEvent*>(event));
  try {
    lease->exec("VACUUM INTO ?", {staged.string()});
  } catch (...) {
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (stopping(stop)) throw backup_plan::BackupStopped();
    throw;
  }
  sqlite3_progress_handler(handle, 0, nullptr, nullptr);
  return staged;
}

fs::path staging_folder() {
  std::string pattern = (fs::temp_directory_path() / "corvane-catalogue-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw_os_error(errno, pattern);
  return pattern;
}

// The state of one run, shared by its steps.
class Run {
 public:
  Run(const Plan& plan, const RunOptions& options) : plan_(plan), options_(options) {}

  std::string execute();

 private:
  bool guard_due(bool force) const;
  void guard(bool force);
  void flush_journal(bool defer = false);
  void settle_journal();
  void flush_evidence(bool all = true);
  void copy_loop();
  void copy_entry(size_t index, backup_plan::FolderStamps& stamps, bool overlap);
  void accept_existing(const Entry& entry, const fs::path& object, int64_t size, int64_t mtime_ns);
  void queue(size_t index, const fs::path& object, bool copy);
  void send_batch();
  void settle_flight();
  void discard_copy(const Entry& entry, const fs::path& object) noexcept;
  void published(size_t index, const fs::path& object, const Json* measured = nullptr);
  void record(size_t index, const fs::path& object, bool fresh);
  void copy_catalogue();
  void copy_logs();
  // The whole inventory document, its entries as rendered when they were recorded.
  std::string inventory_text() const;
  void write_inventory(std::string_view point);
  void finish();
  // What both local reports hold.
  backup_reports::Payload report() const;

  const Plan& plan_;
  const RunOptions& options_;
  std::string id_;
  std::string job_id_ = plan_.job.id;
  std::string root_;
  fs::path root_path_;
  backup_io::DestinationInfo info_;
  std::optional<Recorder> recorder_;
  std::optional<manifest::Manifest> journal_;
  // The inventory without its entries: "entries" only keeps its place among the members.
  Json inventory_ = Json::object();
  // Each entry of the inventory as the inventory's text holds it, rendered once when recorded:
  // every whole-inventory write puts these together instead of rendering every entry again. The
  // plan's entries they were recorded for, in the same order.
  std::vector<std::string> entry_texts_;
  std::vector<size_t> recorded_;
  fs::path folder_;
  // The journal lines not yet written, each ended by a line feed, and how many they are.
  std::string pending_journal_;
  int64_t pending_lines_ = 0;
  // The run journal's move lines of the entries in `pending_journal_` and before: they follow the
  // destination's lines, so the run journal never names an entry the version's journal lacks.
  std::vector<manifest::MoveRecord> pending_moves_;
  // The rows of the entries with a frame.
  std::vector<db::BackupEvidence> pending_evidence_;
  // A batch of journal lines sent to the helper whose answer is not yet in: the run journal's
  // lines of its entries wait for it, and so does the evidence of the pending entries before
  // `evidence_sent_`. Of the pending evidence, the first `evidence_journaled_` have their journal
  // lines on the destination.
  bool journal_sent_ = false;
  std::vector<manifest::MoveRecord> sent_moves_;
  size_t evidence_sent_ = 0;
  size_t evidence_journaled_ = 0;
  std::vector<std::string> errors_;
  std::string status_ = "running";
  int64_t copied_ = 0;
  std::optional<double> guarded_at_;
  // The copy loop's running state.
  struct Loop {
    int64_t total = 0;
    int64_t copied_bytes = 0;
    int64_t verified_bytes = 0;
    int64_t done = 0;
    bool first = true;
    // By digest, naming the plan's texts.
    std::unordered_set<std::string_view> met;
    std::unordered_map<std::string_view, int64_t> object_times;
    std::unordered_map<std::string, backup_io::FileStamps> object_folders;
    // By a digest's first two digits: its object folder under the containment rule, and the text
    // of an object path before its name.
    std::unordered_map<std::string, std::pair<std::string, std::string>> object_prefixes;
  } loop_;
  // A new object written and still being synced and read back by the helper.
  struct Flight {
    size_t index = 0;
    fs::path object;
  };
  std::optional<Flight> flight_;
  // New objects waiting for their batch, with the entries behind them that are recorded after
  // them in plan order (`copy` false).
  struct Queued {
    size_t index = 0;
    fs::path object;
    bool copy = false;
  };
  std::vector<Queued> batch_;
  size_t batch_limit_ = first_batch;
  // While a batch's entries are recorded, their journal lines go out together afterwards.
  bool holding_journal_ = false;
};

backup_reports::Payload Run::report() const {
  backup_reports::Payload payload;
  payload.job = inventory_["job"];
  payload.retry_of = options_.retry_of;
  payload.planned_files = static_cast<int64_t>(plan_.entries.size());
  payload.skipped = plan_.skipped;
  return payload;
}

bool Run::guard_due(bool force) const {
  return force || !guarded_at_ || clock::monotonic_seconds() - *guarded_at_ >= GUARD_SECONDS;
}

void Run::guard(bool force) {
  const double now = clock::monotonic_seconds();
  if (!force && guarded_at_ && now - *guarded_at_ < GUARD_SECONDS) return;
  backup_devices::check(job_id_, root_, info_.identity);
  guarded_at_ = now;
}

// With `defer` the lines go out and the run goes on while the helper writes them to the device;
// what must follow them waits for their answer, at the next flush.
void Run::flush_journal(bool defer) {
  settle_journal();
  if (!pending_journal_.empty()) {
    if (defer && backup_io::current()) {
      backup_io::append_json_text_ahead(folder_ / repo::JOURNAL, pending_journal_);
      pending_journal_.clear();
      pending_lines_ = 0;
      journal_sent_ = true;
      sent_moves_.swap(pending_moves_);
      evidence_sent_ = pending_evidence_.size();
      return;
    }
    backup_io::append_json_text(folder_ / repo::JOURNAL, pending_journal_);
    pending_journal_.clear();
    pending_lines_ = 0;
    evidence_journaled_ = pending_evidence_.size();
    db::fault_points::reach("backup-journal-batch");
  }
  if (pending_moves_.empty() || !journal_) return;
  journal_->record_moves(pending_moves_);
  pending_moves_.clear();
  db::fault_points::reach("backup-run-journal-batch");
}

// The answer to the journal lines sent last; once they stand, their entries' run-journal lines.
void Run::settle_journal() {
  if (!journal_sent_) return;
  journal_sent_ = false;
  std::vector<manifest::MoveRecord> moves;
  moves.swap(sent_moves_);
  backup_io::collect_sent();
  evidence_journaled_ = evidence_sent_;
  db::fault_points::reach("backup-journal-batch");
  if (moves.empty() || !journal_) return;
  journal_->record_moves(moves);
  db::fault_points::reach("backup-run-journal-batch");
}

// The evidence of the entries whose journal lines stand, or with `all` every pending one.
void Run::flush_evidence(bool all) {
  const size_t count = all ? pending_evidence_.size() : evidence_journaled_;
  if (count == 0) return;
  _register_evidence_rows(job_id_, info_.identity, std::span(pending_evidence_).first(count));
  pending_evidence_.erase(pending_evidence_.begin(), pending_evidence_.begin() + static_cast<ptrdiff_t>(count));
  evidence_sent_ -= std::min(evidence_sent_, count);
  evidence_journaled_ -= std::min(evidence_journaled_, count);
  db::fault_points::reach("backup-evidence-batch");
}

std::string Run::inventory_text() const { return json_pretty_with_items(inventory_, "entries", entry_texts_); }

void Run::write_inventory(std::string_view point) {
  std::string text = inventory_text();
  backup_io::atomic_json_text(folder_ / repo::INVENTORY, text);
  db::fault_points::reach(point);
}

void Run::copy_loop() {
  int64_t total = 0;
  for (const Entry& entry : plan_.entries) total += entry.size;
  loop_.total = total;
  loop_.met.reserve(plan_.entries.size());
  loop_.object_times.reserve(plan_.entries.size());
  std::vector<fs::path> sources;
  sources.reserve(plan_.entries.size());
  for (const Entry& entry : plan_.entries) sources.emplace_back(entry.source);
  backup_plan::FolderStamps stamps(std::move(sources));
  // Consecutive new objects overlap: one is synced and read back by the helper while the next
  // is written. Only without a speed limit, whose pacer would share its rate between the two.
  const bool overlap = backup_io::current() != nullptr && backup_io::speed_limit() == 0;
  for (size_t index = 0; index < plan_.entries.size(); ++index) {
    try {
      copy_entry(index, stamps, overlap);
    } catch (...) {
      // What was in flight before this entry is settled first: its outcome, and its failure
      // before this one, are what a copy that had ended before this entry gave.
      const std::exception_ptr failure = std::current_exception();
      send_batch();
      settle_flight();
      std::rethrow_exception(failure);
    }
  }
  send_batch();
  settle_flight();
  flush_journal();
  flush_evidence();
  recorder_->complete("copy");
  recorder_->complete("verify");
}

namespace {

Json copy_request(const fs::path& source, const fs::path& target, const std::string& digest, const char* step,
                  const std::string& owner = {}) {
  Json arguments = Json::object();
  arguments["source"] = source.string();
  arguments["target"] = target.string();
  arguments["digest"] = digest;
  if (step) arguments[step] = true;
  if (!owner.empty()) arguments["owner"] = owner;
  return arguments;
}

}  // namespace

void Run::copy_entry(size_t index, backup_plan::FolderStamps& stamps, bool overlap) {
  const Entry& entry = plan_.entries[index];
  const auto unchanged = [](const Entry& planned, const backup_io::StatResult& status) {
    return status.size == planned.size && status.mtime_ns == planned.mtime_ns;
  };
  _check_stop(options_.stop);
  // Nothing is in flight while the destination's identity is checked: a copy is published only
  // on the volume its last check saw.
  if (guard_due(loop_.first)) {
    send_batch();
    settle_flight();
    guard(true);
  }
  loop_.first = false;
  const std::string name = file_name(entry.relative);
  // The folder's stamps serve every entry that is reused; an entry about to be copied is
  // measured again right before its copy.
  const backup_io::NameStatus& measured = stamps.at(index);
  if (measured.error) std::rethrow_exception(measured.error);
  if (!unchanged(entry, *measured.status)) throw ValueError(SOURCE_CHANGED + entry.source);
  // Every object of a folder lies where the first one does: only the folder is resolved under the
  // containment rule, once per run, and each object's path is composed from it. A name that is not
  // a digest is not known to be one plain name and goes through the whole rule.
  fs::path object;
  std::string object_folder;
  const bool object_named = repo::is_digest(entry.digest);
  if (object_named) {
    auto prefix = loop_.object_prefixes.find(entry.digest.substr(0, 2));
    if (prefix == loop_.object_prefixes.end()) {
      const fs::path first = repo::_inside(root_path_, backup_plan::object_path(entry));
      std::string text = first.string();
      text.resize(text.size() - entry.digest.size());
      prefix = loop_.object_prefixes.emplace(entry.digest.substr(0, 2), std::pair{first.parent_path().string(), std::move(text)}).first;
    }
    object = fs::path(prefix->second.second + entry.digest);
    object_folder = prefix->second.first;
  } else {
    object = repo::_inside(root_path_, backup_plan::object_path(entry));
    object_folder = object.parent_path().string();
  }
  // A smaller new object goes into the batch; the helper measures its object first.
  const bool batched = backup_io::current() != nullptr && entry.size < overlap_bytes;
  if (loop_.met.insert(entry.digest).second) {
    // One listing per object folder instead of a status per object: objects only change under
    // the repository lock this run holds. A name the listing lacks is measured after all, as
    // its object may have appeared since the listing.
    auto listing = loop_.object_folders.find(object_folder);
    if (listing == loop_.object_folders.end()) {
      listing = loop_.object_folders.emplace(object_folder, backup_io::scan_files(object_folder)).first;
    }
    std::optional<std::pair<int64_t, int64_t>> found;  // size, modification time
    std::string other_name;
    const std::string& name_in_folder = object_named ? entry.digest : (other_name = object.filename().string());
    if (const auto listed = listing->second.find(name_in_folder); listed != listing->second.end()) {
      found = listed->second;
    } else if (batched) {
      // What is in flight is older than the batch.
      settle_flight();
      queue(index, object, true);
      return;
    } else {
      try {
        const backup_io::StatResult status = backup_io::stat(object);
        found = std::pair{status.size, status.mtime_ns};
      } catch (const OSError& e) {
        if (e.error_number() != ENOENT) throw;
      }
    }
    if (found) {
      // Entries are recorded in plan order: what is in flight goes first.
      send_batch();
      settle_flight();
      accept_existing(entry, object, found->first, found->second);
    } else {
      if (!unchanged(entry, backup_io::stat(entry.source))) throw ValueError(SOURCE_CHANGED + entry.source);
      flush_journal();
      send_batch();
      const int64_t copy_base = loop_.copied_bytes;
      const auto copying = [&](int64_t bytes) { recorder_->update("copy", copy_base + bytes, name); };
      if (!overlap || entry.size < overlap_bytes) {
        // Copied and published in one request: the one in flight is published first.
        settle_flight();
        const int64_t verify_base = loop_.verified_bytes;
        _copy(entry.source, object, entry.digest, options_.stop, copying,
              [&](int64_t bytes) { recorder_->update("verify", verify_base + bytes, name); }, std::nullopt, id_);
        loop_.copied_bytes += entry.size;
        published(index, object);
        return;
      }
      _check_stop(options_.stop);
      backup_io::file_operation(
          "copy", object,
          [&](const std::string& phase, int64_t done) {
            _check_stop(options_.stop);
            if (phase == "copy") copying(done);
          },
          copy_request(entry.source, object, entry.digest, "defer", id_));
      loop_.copied_bytes += entry.size;
      // This copy is written; the one before it is published and recorded while this one is
      // synced and read back. A failure there abandons this one unpublished.
      if (flight_) {
        try {
          settle_flight();
        } catch (...) {
          discard_copy(entry, object);
          throw;
        }
      }
      flight_ = Flight{index, object};
      return;
    }
  }
  // Behind the objects of the batch, whose records come first.
  if (!batch_.empty()) {
    queue(index, object, false);
    return;
  }
  settle_flight();
  record(index, object, false);
}

// An object already there: read back unless its stamp is the trusted one, then reused.
void Run::accept_existing(const Entry& entry, const fs::path& object, int64_t size, int64_t mtime_ns) {
  if (size != entry.size || !entry.trusted_mtime_ns || mtime_ns != *entry.trusted_mtime_ns) {
    const int64_t base = loop_.verified_bytes;
    const std::string name = file_name(entry.relative);
    const std::string digest = backup_plan::digest_file(object, [&](int64_t bytes) {
      recorder_->update("verify", base + bytes, name);
    });
    if (digest != entry.digest) throw ValueError(OBJECT_DAMAGED + object.string());
    loop_.verified_bytes += entry.size;
  }
  recorder_->reuse(entry.size);
  loop_.object_times[entry.digest] = mtime_ns;
}

void Run::queue(size_t index, const fs::path& object, bool copy) {
  batch_.push_back(Queued{index, object, copy});
  size_t files = 0;
  int64_t bytes = 0;
  for (const Queued& queued : batch_) {
    if (!queued.copy) continue;
    ++files;
    bytes += plan_.entries[queued.index].size;
  }
  if (files >= batch_limit_ || bytes >= BATCH_BYTES) send_batch();
}

// The batch's copies in one helper request, then every queued entry recorded in plan order. A
// copy that was not made ends the batch there: an object found at its place is checked and reused
// and the entries after it go out in the next request; a changed source or a failed copy is this
// entry's error, after the entries before it are recorded. Dropped with a broken helper session,
// as a copy in flight is; a stop raises.
void Run::send_batch() {
  while (!batch_.empty()) {
    std::vector<Queued> queued;
    queued.swap(batch_);
    if (session_broken()) return;
    // Queued entries are not recorded after a stop: the run must end stopped, not complete.
    _check_stop(options_.stop);
    std::vector<backup_io::BatchCopy> copies;
    for (const Queued& each : queued) {
      if (!each.copy) continue;
      const Entry& entry = plan_.entries[each.index];
      copies.push_back(backup_io::BatchCopy{entry.source, each.object, entry.digest, std::pair{entry.size, entry.mtime_ns}, std::nullopt, id_});
    }
    std::vector<backup_io::BatchCopied> answers;
    if (!copies.empty()) {
      // The lines of the entries before these copies go first.
      flush_journal();
      _check_stop(options_.stop);
      const std::string name = file_name(plan_.entries[queued.front().index].relative);
      const int64_t copy_base = loop_.copied_bytes;
      const int64_t verify_base = loop_.verified_bytes;
      answers = backup_io::copy_batch(copies, true, [&](const std::string& phase, int64_t done) {
        _check_stop(options_.stop);
        recorder_->update(phase == "copy" ? "copy" : "verify", (phase == "copy" ? copy_base : verify_base) + done, name);
      }, backup_io::CopySync::file_system);
      batch_limit_ = std::min(batch_limit_ * 2, BATCH_FILES);
    }
    holding_journal_ = true;
    const struct Release {
      bool& holding;
      ~Release() { holding = false; }
    } release{holding_journal_};
    size_t next = 0;  // the first entry of `queued` not yet recorded
    size_t answered = 0;
    for (; next < queued.size(); ++next) {
      const Queued& each = queued[next];
      const Entry& entry = plan_.entries[each.index];
      if (!each.copy) {
        record(each.index, each.object, false);
        continue;
      }
      if (answered == answers.size()) break;
      const backup_io::BatchCopied& answer = answers[answered++];
      switch (answer.kind) {
        case backup_io::BatchCopied::Kind::copied:
          loop_.copied_bytes += entry.size;
          published(each.index, each.object, &answer.measured);
          break;
        case backup_io::BatchCopied::Kind::present: {
          // It appeared since its folder was listed.
          const backup_io::StatResult status = backup_io::carried_stat(answer.measured, each.object);
          accept_existing(entry, each.object, status.size, status.mtime_ns);
          record(each.index, each.object, false);
          break;
        }
        case backup_io::BatchCopied::Kind::changed: throw ValueError(SOURCE_CHANGED + entry.source);
        case backup_io::BatchCopied::Kind::failed: std::rethrow_exception(answer.error);
      }
    }
    holding_journal_ = false;
    flush_journal();
    batch_.assign(queued.begin() + static_cast<ptrdiff_t>(next), queued.end());
  }
}

// The publication of the copy in flight and its record. Gone with a broken helper session: its
// scratch stays unpublished, for scratch removal to find.
void Run::settle_flight() {
  if (!flight_) return;
  const Flight flight = *flight_;
  flight_.reset();
  if (session_broken()) return;
  const Entry& entry = plan_.entries[flight.index];
  const std::string name = file_name(entry.relative);
  const int64_t verify_base = loop_.verified_bytes;
  Json request = copy_request(entry.source, flight.object, entry.digest, "publish");
  request["statuses"] = true;
  const Json answer = backup_io::file_operation(
      "copy", flight.object,
      [&](const std::string& phase, int64_t done) {
        _check_stop(options_.stop);
        if (phase != "copy") recorder_->update("verify", verify_base + done, name);
      },
      request);
  if (!answer.is_object() || !answer.contains("object") || !answer.contains("source")) {
    throw ValueError("the backup file helper sent no statuses of the published copy");
  }
  published(flight.index, flight.object, &answer);
}

void Run::discard_copy(const Entry& entry, const fs::path& object) noexcept {
  if (session_broken()) return;
  try {
    backup_io::file_operation("copy", object, nullptr, copy_request(entry.source, object, entry.digest, "discard"));
  } catch (const std::exception&) {
    // Its scratch stays for scratch removal.
    backup_log::logger().warning("cannot discard the copy of " + entry.source, std::current_exception());
  }
}

// A new object is published: its measures, then its entry's record. A publication's answer may
// carry both measures already, taken by the helper as the two requests would have.
void Run::published(size_t index, const fs::path& object, const Json* measured) {
  const Entry& entry = plan_.entries[index];
  db::fault_points::reach("backup-object-published");
  loop_.verified_bytes += entry.size;
  ++copied_;
  const fs::path source(entry.source);
  const backup_io::StatResult status =
      measured ? backup_io::carried_stat((*measured)["object"], object) : backup_io::stat(object);
  const backup_io::StatResult after =
      measured ? backup_io::carried_stat((*measured)["source"], source) : backup_io::stat(source);
  if (after.mtime_ns != entry.mtime_ns) throw ValueError(SOURCE_CHANGED_COPYING + entry.source);
  loop_.object_times[entry.digest] = status.mtime_ns;
  record(index, object, true);
}

void Run::record(size_t index, const fs::path& object, bool fresh) {
  const Entry& entry = plan_.entries[index];
  const std::string verified_at = now();
  const int64_t target_mtime_ns = loop_.object_times[entry.digest];
  manifest::MoveRecord move;
  move.frame_id = entry.frame_id;
  move.source = entry.source;
  move.target = object.string();
  move.operation = "copy_verify";
  move.file_hash = entry.digest;
  move.size_bytes = entry.size;
  move.at = verified_at;
  _render_record(entry, verified_at, target_mtime_ns, entry_texts_.emplace_back(), pending_journal_);
  pending_journal_ += '\n';
  ++pending_lines_;
  recorded_.push_back(index);
  if (entry.frame_id) {
    db::BackupEvidence& row = pending_evidence_.emplace_back();
    row.frame_id = *entry.frame_id;
    row.source = entry.source;
    row.target = move.target;
    row.digest = entry.digest;
    row.size_bytes = entry.size;
    row.source_mtime_ns = entry.mtime_ns;
    row.target_mtime_ns = target_mtime_ns;
    row.independent = entry.independent;
    row.verified_at = verified_at;
  }
  pending_moves_.push_back(std::move(move));
  // A full batch of reused entries goes out while the next ones are recorded; a copy's line
  // stands before anything else happens.
  if (pending_lines_ >= JOURNAL_BATCH || (fresh && !holding_journal_)) flush_journal(!fresh);
  if (static_cast<int64_t>(evidence_journaled_) >= JOURNAL_BATCH) flush_evidence(false);
  loop_.done += entry.size;
  if (options_.progress) options_.progress(loop_.done, loop_.total, file_name(entry.relative));
}

void Run::copy_catalogue() {
  _check_stop(options_.stop);
  guard(true);
  recorder_->update("catalogue", 0, std::string(repo::CATALOGUE));
  const fs::path staging = staging_folder();
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{staging};
  const fs::path staged = stage_catalogue(staging, options_.stop);
  db::fault_points::reach("backup-catalogue-staged");
  _check_stop(options_.stop);
  db::snapshots::validate_database(staged);
  const auto size = static_cast<int64_t>(fs::file_size(staged));
  recorder_->update("catalogue", 0, std::string(repo::CATALOGUE), 2 * size);
  const std::string digest = backup_plan::digest_file(staged);
  const fs::path target = folder_ / repo::CATALOGUE;
  _copy(staged, target, digest, options_.stop, [&](int64_t bytes) { recorder_->update("catalogue", bytes); },
        [&](int64_t bytes) { recorder_->update("catalogue", size + bytes); });
  Json catalogue = Json::object();
  catalogue["path"] = repo::inventory_path(id_).substr(0, repo::inventory_path(id_).rfind('/') + 1) + repo::CATALOGUE;
  catalogue["digest"] = digest;
  inventory_["catalogue"] = catalogue;
  recorder_->complete("catalogue");
}

void Run::copy_logs() {
  guard(true);
  const fs::path logs = folder_ / repo::OPERATION_LOGS;
  backup_io::mkdir(logs);
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(paths::manifest_dir())) {
    if (item.is_regular_file() && item.path().extension() == manifest::MANIFEST_SUFFIX) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  const auto count = static_cast<int64_t>(files.size());
  for (int64_t index = 0; index < count; ++index) {
    const fs::path& file = files[static_cast<size_t>(index)];
    _check_stop(options_.stop);
    guard(true);
    recorder_->update("logs", index, file.filename().string(), count);
    _copy(file, logs / file.filename(), backup_plan::digest_file(file), options_.stop);
    db::fault_points::reach("backup-log-copied");
  }
  recorder_->update("logs", count, std::nullopt, count);
  recorder_->complete("logs");
}

std::string Run::execute() {
  admit(plan_, options_);
  root_ = backup_devices::absolute_root(plan_.job.root);
  root_path_ = root_;
  info_ = backup_devices::check(job_id_, root_, plan_.destination_id);

  int64_t copy_total = 0;
  int64_t verify_total = 0;
  int64_t reuse_total = 0;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(plan_.entries.size());
    for (const Entry& entry : plan_.entries) {
      if (!seen.insert(entry.digest).second) continue;
      if (entry.present) {
        reuse_total += entry.size;
      } else {
        copy_total += entry.size;
      }
      if (!entry.trusted_mtime_ns) verify_total += entry.size;
    }
  }
  recorder_.emplace(std::vector<Task>{Task{"prepare", 1, std::string(backup_activity::STEP)},
                                      Task{"copy", copy_total, std::string(backup_activity::BYTES)},
                                      Task{"verify", verify_total, std::string(backup_activity::BYTES)},
                                      Task{"catalogue", 2 * plan_.database_bytes, std::string(backup_activity::BYTES)},
                                      Task{"logs", 0, std::string(backup_activity::FILES)},
                                      Task{"finalize", 1, std::string(backup_activity::STEP)}},
                    options_.telemetry, reuse_total);
  recorder_->update("prepare", 0);
  if (!plan_.job.include_catalogue) {
    recorder_->skip("catalogue");
    recorder_->skip("logs");
  }
  db::session_scope([&](db::Session& db) {
    if (const auto issue = file_output::destination_issue(db, root_path_)) throw ValueError(*issue);
  });

  id_ = random_hex(16);
  const std::string inventory_relative = repo::inventory_path(id_);
  folder_ = repo::_inside(root_path_, inventory_relative).parent_path();
  const std::string started = now();
  inventory_["format"] = repo::FORMAT;
  inventory_["id"] = id_;
  inventory_["name"] = plan_.job.name;
  inventory_["job"] = backup_jobs::to_json(plan_.job);
  inventory_["version"] = paths::version();
  inventory_["started_at"] = started;
  inventory_["status"] = "running";
  inventory_["entries"] = Json::array();
  inventory_["catalogue"] = nullptr;
  inventory_["errors"] = Json::array();
  inventory_["retry_of"] = options_.retry_of ? Json(*options_.retry_of) : Json();
  inventory_["planned_files"] = static_cast<int64_t>(plan_.entries.size());
  inventory_["skipped"] = Json(plan_.skipped);
  Json destination = Json::object();
  destination["identity"] = info_.identity;
  destination["kind"] = info_.kind;
  inventory_["destination"] = destination;

  db::session_scope([&](db::Session& db) {
    job_id_ = backup_jobs::save_job(db, plan_.job).id;
    backup_devices::bind(db, job_id_, root_, info_);
    db::BackupRun row;
    row.id = id_;
    row.job_id = job_id_;
    row.name = plan_.job.name;
    row.root = root_;
    row.started_at = started;
    row.inventory = inventory_relative;
    db::insert(db, row);
  });
  // From here on the row exists: every error ends the run through the finish, so no row is left
  // "running" by a run that could still record its outcome.
  try {
    db::fault_points::reach("backup-recorded");
    if (options_.begun) options_.begun(id_);
    try {
      backup_reports::Payload payload = report();
      backup_reports::save(id_, payload, true);
    } catch (const std::exception&) {
      backup_log::logger().warning("cannot persist interim backup report " + id_, std::current_exception());
    }
    manifest::Manifest::Options journal_options;
    journal_options.kind = JOURNAL_KIND;
    journal_options.metadata["inventory"] = (folder_ / repo::INVENTORY).string();
    journal_ = manifest::Manifest::create(paths::manifest_dir(), journal_options);

    write_inventory("backup-running-inventory");
    recorder_->complete("prepare");
    copy_loop();
    if (plan_.job.include_catalogue) {
      copy_catalogue();
      copy_logs();
    }
    status_ = plan_.skipped.empty() ? "complete" : "incomplete";
  } catch (const backup_io::OperationStopped&) {
    status_ = "stopped";
  } catch (const std::exception& e) {
    status_ = "failed";
    errors_.push_back(recorded_text(e));
  }
  finish();
  return id_;
}

void Run::finish() {
  recorder_->update("finalize", 0);
  const std::string finished = now();
  inventory_["finished_at"] = finished;
  inventory_["copied_files"] = copied_;
  try {
    flush_evidence();
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot flush flush_evidence", std::current_exception());
  }
  try {
    // The loop may have ended because another volume took the destination's place: its lines
    // belong to the bound one only.
    if (!pending_journal_.empty()) guard(true);
    flush_journal();
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot flush flush_journal", std::current_exception());
  }
  const bool quiet = stopping(options_.stop) || session_broken();
  bool published = false;  // the first end write stands on the destination
  bool noted = false;      // the destination may hold another outcome than the row
  if (!quiet) {
    try {
      guard(true);
      inventory_["status"] = status_;
      inventory_["errors"] = Json(errors_);
      write_inventory("backup-first-end-write");
      published = true;
    } catch (const std::exception& e) {
      if (dynamic_cast<const backup_io::OperationStopped*>(&e)) {
        status_ = "stopped";
      } else {
        status_ = "failed";
        errors_.push_back(recorded_text(e));
      }
      // The write may have failed after its rename: the note outlives this process until the
      // destination is known to agree with the row.
      try {
        _note_outcome(id_);
        noted = true;
      } catch (const std::exception&) {
        backup_log::logger().warning("cannot note the unsettled outcome of backup run " + id_, std::current_exception());
      }
    }
    // A write that failed late may have published the earlier outcome; the second write then
    // carries the one the row gets.
    inventory_["status"] = status_;
    inventory_["errors"] = Json(errors_);
  } else {
    // The inventory stays "running" and a killed helper may have left scratch: the note has the
    // engine settle both before it next writes to this destination.
    try {
      _note_outcome(id_);
    } catch (const std::exception&) {
      backup_log::logger().warning("cannot note the unsettled outcome of backup run " + id_, std::current_exception());
    }
  }
  if (journal_) {
    journal_->finish(static_cast<int64_t>(recorded_.size()), static_cast<int64_t>(errors_.size()));
  }
  const auto files = static_cast<int64_t>(recorded_.size());
  int64_t bytes = 0;
  for (const size_t index : recorded_) bytes += plan_.entries[index].size;
  const auto update_row = [&](const std::string& status, const std::vector<std::string>& errors) {
    db::session_scope([&](db::Session& db) {
      db.exec(
          "UPDATE backup_run SET status = ?, finished_at = ?, file_count = ?, size_bytes = ?, copied_files = ?, "
          "error = ?, verified_at = ? WHERE id = ?",
          db::Params{status, finished, files, bytes, copied_, errors.empty() ? db::Value() : db::Value(join(errors, "\n")),
                     status == "complete" ? db::Value(finished) : db::Value(), id_});
    });
  };
  update_row(status_, errors_);
  db::fault_points::reach("backup-row-finished");
  recorder_->complete("finalize");
  const std::string state = status_ == "incomplete" ? "complete" : status_;
  inventory_["session"] = recorder_->finish(state).serialise();
  // Once the outcome stands on the destination, the write of the telemetry goes out while the
  // local records are written; its failure is only logged, as below.
  struct Ahead {
    const std::string& id;
    bool sent = false;
    void collect() noexcept {
      if (!sent) return;
      sent = false;
      try {
        backup_io::collect_sent();
        db::fault_points::reach("backup-second-end-write");
      } catch (const std::exception&) {
        backup_log::logger().warning("cannot write backup session " + id, std::current_exception());
      }
    }
    ~Ahead() { collect(); }
  } ahead{id_};
  if (!quiet && !stopping(options_.stop) && !session_broken()) {
    try {
      guard(true);
      if (published && backup_io::current()) {
        std::string text = inventory_text();
        backup_io::atomic_json_text_ahead(folder_ / repo::INVENTORY, text);
        ahead.sent = true;
      } else {
        write_inventory("backup-second-end-write");
      }
      if (noted) {
        try {
          _forget_outcome_note(id_);
        } catch (const std::exception&) {
          // The settling finds both agreeing and removes it then.
          backup_log::logger().warning("cannot remove the outcome note of backup run " + id_, std::current_exception());
        }
      }
    } catch (const std::exception& e) {
      if (published) {
        // The outcome is already on the destination and only the telemetry is missing: the row
        // keeps that outcome, so the catalogue never calls failed what the destination calls
        // complete.
        backup_log::logger().warning("cannot write backup session " + id_, std::current_exception());
      } else {
        const bool stop = dynamic_cast<const backup_io::OperationStopped*>(&e) != nullptr;
        status_ = stop ? "stopped" : "failed";
        errors_ = stop ? std::vector<std::string>{} : std::vector<std::string>{recorded_text(e)};
        update_row(status_, errors_);
        recorder_->update("finalize", 0);
        inventory_["session"] = recorder_->finish(status_).serialise();
      }
    }
  }
  std::optional<std::string> error;
  std::string status;
  db::session_scope([&](db::Session& db) {
    const auto row = db::get<db::BackupRun>(db, db::Params{id_});
    status = row->status;
    error = row->error;
    if (status == "complete") {
      db.exec("UPDATE backup_schedule SET pending_test_id = ? WHERE job_id = ? AND test_after_backup = 1",
              db::Params{id_, job_id_});
    }
  });
  backup_log::run_outcome(id_, status, job_id_, files, copied_,
                          error ? std::vector<std::string>{*error} : std::vector<std::string>{});
  try {
    backup_reports::Payload payload = report();
    payload.session = backup_activity::read_activity(inventory_["session"]);
    // Of each entry only what the report keeps, as the inventory holds it.
    payload.files.reserve(recorded_.size());
    for (const size_t index : recorded_) {
      const Entry& entry = plan_.entries[index];
      payload.files.push_back(backup_reports::File{entry.relative, entry.source, entry.kind, entry.digest, entry.size});
    }
    if (error) payload.errors.push_back(*error);
    backup_reports::save(id_, payload, false);
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot persist local backup report " + id_, std::current_exception());
  }
  ahead.collect();
  if (!options_.scheduled) {
    try {
      Deliver deliver;
      {
        const std::lock_guard lock(deliver_mutex);
        deliver = deliver_slot();
      }
      if (deliver) deliver(Delivery{job_id_, plan_.job.name, "backup", status, error, id_});
    } catch (const std::exception&) {
      backup_log::logger().warning("cannot record backup notification " + id_, std::current_exception());
    }
  }
}

}  // namespace

std::string now() { return now_text(); }

fs::path _outcome_note(const std::string& run_id) { return paths::data_dir() / OUTCOME_NOTES / (run_id + ".json"); }

void _note_outcome(const std::string& run_id) {
  const fs::path note = _outcome_note(run_id);
  std::error_code error;
  fs::create_directories(note.parent_path(), error);
  if (error) throw_os_error(error.value(), note.parent_path().string());
  in_process("atomic_json", Json{{"operation", "atomic_json"}, {"value", Json{{"id", run_id}}}}, note);
}

std::vector<std::string> _noted_runs() {
  std::vector<std::string> out;
  std::error_code error;
  fs::directory_iterator listing(paths::data_dir() / OUTCOME_NOTES, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return out;
    throw_os_error(error.value(), (paths::data_dir() / OUTCOME_NOTES).string());
  }
  for (const fs::directory_entry& item : listing) {
    const fs::path& name = item.path().filename();
    // Scratch files of an interrupted note write start with a dot.
    if (name.extension() == ".json" && !name.string().starts_with(".")) out.push_back(name.stem().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void _forget_outcome_note(const std::string& run_id) {
  const fs::path note = _outcome_note(run_id);
  std::ifstream in(note, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const backup_io::StatResult status = backup_io::stat_path(note.string());
  Json request = Json::object();
  request["operation"] = "checked_unlink";
  request["root"] = note.parent_path().string();
  request["size"] = status.size;
  request["mtime_ns"] = status.mtime_ns;
  request["digest"] = sha256_hex(text);
  in_process("checked_unlink", request, note);
}

bool _mark_inventory_as_row(const std::string& run_id) {
  const auto row = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{run_id}); });
  if (!row || row->status == "running") return false;
  const std::string root = backup_devices::absolute_root(row->root);
  const fs::path inventory = backup_trash::_safe(root, row->inventory);
  if (!backup_io::exists(inventory)) return false;
  Json value = parse_json(backup_io::read_text(inventory));
  const Json& written = value.contains("status") ? value["status"] : Json();
  if (!written.is_string() || written == "running" || written == row->status) return false;
  // Only the volume this run wrote to may be rewritten.
  if (value.contains("destination") && value["destination"].is_object() && value["destination"].contains("identity")) {
    backup_devices::check(row->job_id.value_or(""), root, value["destination"]["identity"].get<std::string>());
  }
  const std::string previous = written.get<std::string>();
  value["status"] = row->status;
  value["errors"] = row->error ? Json::array({*row->error}) : Json::array();
  value["finished_at"] = row->finished_at ? Json(*row->finished_at) : Json(nullptr);
  value["settled"] = Json{{"at", now()}, {"previous_status", previous}, {"version", paths::version()}};
  backup_io::atomic_json(inventory, value);
  backup_log::logger().warning("backup run " + run_id + " had its inventory say " + previous + "; marked " + row->status +
                               " as its catalogue row");
  return true;
}

int64_t _set_overlap_bytes(int64_t bytes) { return overlap_bytes.exchange(bytes); }

size_t _set_first_batch(size_t files) { return first_batch.exchange(std::max<size_t>(files, 1)); }

size_t _first_batch() { return first_batch; }

Deliver set_deliver(Deliver deliver) {
  const std::lock_guard lock(deliver_mutex);
  std::swap(deliver_slot(), deliver);
  return deliver;
}

void _copy(const fs::path& source, const fs::path& target, const std::string& digest,
           const std::shared_ptr<const StopEvent>& stop, const std::function<void(int64_t)>& copying,
           const std::function<void(int64_t)>& verifying, const std::optional<int64_t>& modified_ns,
           const std::string& owner) {
  _check_stop(stop);
  Json arguments = Json::object();
  arguments["source"] = source.string();
  arguments["target"] = target.string();
  arguments["digest"] = digest;
  if (modified_ns) arguments["mtime_ns"] = *modified_ns;
  if (!owner.empty()) arguments["owner"] = owner;
  backup_io::file_operation("copy", target, [&](const std::string& phase, int64_t done) {
    _check_stop(stop);
    if (phase == "copy") {
      if (copying) copying(done);
    } else if (verifying) {
      verifying(done);
    }
  }, arguments);
}

void _register_evidence(const std::string& job_id, const std::string& volume_id, const std::vector<Json>& records) {
  std::vector<db::BackupEvidence> rows;
  rows.reserve(records.size());
  for (const Json& record : records) {
    const Json& frame = record["frame_id"];
    if (frame.is_null()) continue;
    db::BackupEvidence& row = rows.emplace_back();
    row.frame_id = frame.get<int64_t>();
    row.source = record["source"].get<std::string>();
    row.target = record["object"].get<std::string>();
    row.digest = record["digest"].get<std::string>();
    row.size_bytes = record["size"].get<int64_t>();
    row.source_mtime_ns = record["mtime_ns"].get<int64_t>();
    row.target_mtime_ns = record["target_mtime_ns"].get<int64_t>();
    row.independent = record["independent"].get<bool>();
    row.verified_at = record["verified_at"].get<std::string>();
  }
  _register_evidence_rows(job_id, volume_id, rows);
}

void _register_evidence_rows(const std::string& job_id, const std::string& volume_id,
                             std::span<const db::BackupEvidence> rows) {
  if (rows.empty()) return;
  // The frames as parameters: a batch of the usual size reuses the statements prepared before.
  std::string marks;
  db::Params ids;
  for (const db::BackupEvidence& row : rows) {
    marks += marks.empty() ? "?" : ", ?";
    ids.emplace_back(row.frame_id);
  }
  db::session_scope([&](db::Session& db) {
    // Where the batch's frames are now, in one query, and each of their locations' mount once:
    // the batch only writes evidence, so nothing read here changes while it is written.
    struct Place {
      int64_t location_id = 0;
      std::string relative_path;
    };
    std::unordered_map<int64_t, Place> places;
    db.each("SELECT id, storage_location_id, relative_path FROM frame WHERE id IN (" + marks + ")", ids,
            [&](const db::Row& row) { places[row.integer(0)] = Place{row.integer(1), row.text(2)}; });
    std::unordered_map<int64_t, std::optional<std::string>> mounts;  // none: no location or no mount
    std::optional<db::Connection::CachedStatement> upsert;
    for (const db::BackupEvidence& row : rows) {
      const auto place = places.find(row.frame_id);
      if (place == places.end()) continue;
      auto mount = mounts.find(place->second.location_id);
      if (mount == mounts.end()) {
        std::optional<std::string> found;
        db.each("SELECT last_known_mount FROM storage_location WHERE id = ?", db::Params{place->second.location_id},
                [&](const db::Row& found_row) { found = found_row.opt_text(0); });
        mount = mounts.emplace(place->second.location_id, std::move(found)).first;
      }
      const auto current = file_output::absolute_source_text(place->second.relative_path, mount->second);
      if (!current) continue;
      // Equal texts name the same file without resolving either.
      if (*current != row.source && repo::_resolve_file(*current) != repo::_resolve_file(row.source)) continue;
      if (!upsert) {
        db.before_write();
        upsert.emplace(db.connection().cached(
            "INSERT INTO backup_evidence (frame_id, job_id, source, target, digest, size_bytes, source_mtime_ns, "
            "target_mtime_ns, volume_id, independent, verified_at, valid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) "
            "ON CONFLICT (frame_id, job_id) DO UPDATE SET source = excluded.source, target = excluded.target, "
            "digest = excluded.digest, size_bytes = excluded.size_bytes, source_mtime_ns = excluded.source_mtime_ns, "
            "target_mtime_ns = excluded.target_mtime_ns, volume_id = excluded.volume_id, "
            "independent = excluded.independent, verified_at = excluded.verified_at, valid = 1"));
      }
      // The texts are bound where they are, not copied: they outlive the step.
      db::Statement& statement = **upsert;
      statement.bind(1, row.frame_id);
      statement.bind_text_in_place(2, job_id);
      statement.bind_text_in_place(3, row.source);
      statement.bind_text_in_place(4, row.target);
      statement.bind_text_in_place(5, row.digest);
      statement.bind(6, row.size_bytes);
      statement.bind(7, row.source_mtime_ns);
      statement.bind(8, row.target_mtime_ns);
      statement.bind_text_in_place(9, volume_id);
      statement.bind(10, static_cast<int64_t>(row.independent ? 1 : 0));
      statement.bind_text_in_place(11, row.verified_at);
      while (statement.step()) {
      }
      statement.reset();
    }
  });
}

namespace {

// One record's members, in `to_json`'s order, with the separators of one of its two texts.
void render_members(JsonMembers record, const Entry& entry, const std::string& object, const std::string& verified_at,
                    int64_t target_mtime_ns) {
  record.text("source", entry.source);
  record.text("relative", entry.relative);
  record.text("digest", entry.digest);
  record.number("size", entry.size);
  record.number("mtime_ns", entry.mtime_ns);
  record.number_or_null("frame_id", entry.frame_id);
  record.text("project", entry.project);
  record.text("kind", entry.kind);
  record.flag("present", entry.present);
  record.flag("independent", entry.independent);
  record.text("object", object);
  record.text("verified_at", verified_at);
  record.number("target_mtime_ns", target_mtime_ns);
}

}  // namespace

void _render_record(const Entry& entry, const std::string& verified_at, int64_t target_mtime_ns,
                    std::string& inventory, std::string& journal) {
  // Two levels deep in the inventory: members at three, the closing brace at two.
  const std::string object = backup_plan::object_path(entry);
  render_members(JsonMembers(inventory, "\n      ", ": "), entry, object, verified_at, target_mtime_ns);
  inventory += "\n    }";
  render_members(JsonMembers(journal, "", ":"), entry, object, verified_at, target_mtime_ns);
  journal += '}';
}

std::string execute(const Plan& plan, const RunOptions& options) {
  static const auto operation = backup_log::logged(
      "backup run",
      [](const Plan& planned, const RunOptions& given) {
        const db::named_locks::Held lock =
            db::named_locks::hold_repository(backup_devices::absolute_root(planned.job.root));
        const backup_io::LimitSpeed limit(Json(planned.job.speed_limit_mibps));
        db::Session activity(db::init());
        return db::ownership::coordinated(activity, [&](db::Session&) { return Run(planned, given).execute(); });
      },
      [](const Plan& planned, const RunOptions& given) {
        return backup_log::run_label(planned.job.id, planned.job.name, planned.job.root,
                                     static_cast<int64_t>(planned.entries.size()), given.retry_of, given.scheduled);
      },
      [](const std::string& run_id) { return backup_log::run_summary(run_id); });
  return operation(plan, options);
}

}  // namespace corvane::backup_run
