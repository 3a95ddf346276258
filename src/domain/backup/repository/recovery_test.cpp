/*
 * Proves that a backup version can be restored by copying a sample or all of its files, and on
 * request its catalogue, into a new folder and checking what arrives there. `plan` reads the
 * inventory, chooses entries, maps them through the ordinary recovery plan and keeps a signature
 * of the inventory it saw. `execute` takes the reviewed plan, holds the repository lock and the
 * speed limit, and runs `tested`, which refuses to start if that signature no longer matches. The
 * copying itself is left to `copy_verified` and `verified_copy`, with callbacks here that journal
 * each file and read FITS files in full. However the copying ends, the journal and the history row
 * are closed before the error, if there is one, passes on.
 */
#include "domain/backup/repository/recovery_test.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_recovery_test {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;
using backup_plan::_check_stop;
using backup_recovery::RecoveryItem;

// A missing key and a value that is not text both give an empty string, so sampling can order and
// group entries that lack a field instead of throwing on them.
std::string text_or_empty(const Json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Accepts whole numbers from 1 to MAX_SAMPLE. The type is tested before the conversion, so a text,
// a null or a fraction such as 2.5 raises the same refusal as 0 does.
int64_t checked_count(const Json& count) {
  if (!count.is_number_integer()) throw ValueError(INVALID_SAMPLE);
  const auto value = count.get<int64_t>();
  if (value < 1 || value > MAX_SAMPLE) throw ValueError(INVALID_SAMPLE);
  return value;
}

// One test, inside its lock, speed limit and catalogue activity.
std::string tested(const TestPlan& plan, const ExecuteOptions& options) {
  if (!plan.can_execute()) throw ValueError(CANNOT_EXECUTE);
  // The inventory is read again because time has passed since the plan was reviewed. Any
  // difference in its shown JSON changes the hash, and the planned digests and targets would then
  // describe another state of the version.
  if (signature(repo::read_inventory(plan.source_root, plan.inventory)) != plan.signature) {
    throw ValueError(INVENTORY_CHANGED);
  }
  // The test needs a folder of its own. `handled` relies on this check when it treats a target
  // that is already present as an error and not as a file to reuse.
  if (backup_io::exists(plan.root())) throw OSError(FOLDER_EXISTS, EEXIST);

  const backup_recovery::RecoveryPlan& recovery = plan.recovery;
  int64_t file_bytes = 0;
  int64_t fits_bytes = 0;
  for (const RecoveryItem& item : recovery.items) {
    file_bytes += item.size;
    if (is_fits(item.target)) fits_bytes += item.size;
  }
  const int64_t catalogue_bytes = plan.catalogue ? plan.catalogue->size : 0;
  // Copying and verifying have the same total, as each byte is written once and read back once,
  // the catalogue's included. FITS reading is measured in the sizes of the FITS files alone.
  Recorder recorder({Task{"test_copy", file_bytes + catalogue_bytes, std::string(backup_activity::BYTES)},
                     Task{"test_verify", file_bytes + catalogue_bytes, std::string(backup_activity::BYTES)},
                     Task{"test_fits", fits_bytes, std::string(backup_activity::BYTES)},
                     Task{"test_catalogue", 1, std::string(backup_activity::STEP)},
                     Task{"recovery_finalize", 1, std::string(backup_activity::STEP)}},
                    options.telemetry);
  // A byte total of zero does not prove that there is nothing to read: an empty file with a FITS
  // name still gets its check. The step is therefore skipped only when no item has such a name.
  if (fits_bytes == 0 && std::none_of(recovery.items.begin(), recovery.items.end(),
                                      [](const RecoveryItem& item) { return is_fits(item.target); })) {
    recorder.skip("test_fits");
  }
  if (!plan.catalogue) recorder.skip("test_catalogue");

  Json preview = Json::array();
  for (const RecoveryItem& item : recovery.items) {
    preview.push_back(
        Json{{"source", item.source.string()}, {"target", item.target.string()}, {"digest", item.digest}, {"size", item.size}});
  }
  manifest::Manifest::Options journal_options;
  journal_options.kind = JOURNAL_KIND;
  journal_options.metadata["backup_id"] = recovery.backup_id ? Json(*recovery.backup_id) : Json();
  journal_options.metadata["mode"] = plan.mode;
  journal_options.metadata["selected_files"] = static_cast<int64_t>(recovery.items.size());
  journal_options.metadata["total_files"] = recovery.total_files;
  journal_options.metadata["catalogue_selected"] = plan.catalogue.has_value();
  journal_options.metadata["rotation"] = plan.rotation ? Json(*plan.rotation) : Json();
  journal_options.metadata["preview"] = preview;
  // The journal comes before the history row because `begin` takes it as an argument. The whole
  // preview is in its header by then, so the journal names every intended copy before the first
  // one starts.
  manifest::Manifest journal = manifest::Manifest::create(plan.root(), journal_options);
  db::fault_points::reach("recovery-test-journal-created");

  backup_history::RecoveryStart start;
  start.backup_id = recovery.backup_id;
  start.name = recovery.name;
  start.source_root = recovery.source_root;
  start.root = plan.root().string();
  start.total_files = recovery.total_files;
  start.items = static_cast<int64_t>(recovery.items.size());
  const std::string session_id =
      backup_history::begin(start, journal, "test", plan.mode, plan.catalogue.has_value(), plan.rotation);
  db::fault_points::reach("recovery-test-history-begun");
  if (options.begun) options.begun(session_id);

  // These hold the outcome for the end steps. `state` stays complete unless a handler below
  // changes it, and `failure` keeps the original exception so that it can be raised again once the
  // records are closed.
  std::string state = std::string(backup_activity::COMPLETE);
  std::optional<std::string> error;
  std::exception_ptr failure;
  std::string catalogue_status = plan.catalogue ? "pending" : "skipped";
  int64_t copied = 0;
  int64_t fits_files = 0;
  Json details = Json::array();
  // What is under way when something ends the test: a copy, a FITS read (its record is the last
  // one) or the catalogue copy.
  enum class Doing { nothing, copy, fits, catalogue } doing = Doing::nothing;
  fs::path doing_source;
  fs::path doing_target;
  try {
    int64_t copied_bytes = 0;
    int64_t verified_bytes = 0;
    int64_t fits_read = 0;
    // The folders below the test folder may have changed since the plan: each target must still
    // lead inside it when its turn comes.
    std::vector<fs::path> targets(recovery.items.size());
    // Called when the turn of file k to be sent comes. It fills `targets[k]`, which `handled` and
    // `told` read later, so a slot that is still empty means that this file's target was never
    // resolved.
    const auto copy_of = [&](size_t k) {
      const RecoveryItem& item = recovery.items[k];
      const std::string relative = item.target.lexically_relative(plan.root()).generic_string();
      targets[k] = repo::_inside(plan.root(), relative);
      return backup_recovery::VerifiedCopy{item.source, targets[k], item.digest, item.size, false, item.mtime_ns};
    };
    // Runs once a file is published. The copy is counted and journalled before the FITS read
    // begins, so a file that then fails its check is still on record as copied.
    const auto handled = [&](size_t k, backup_recovery::Copied outcome) {
      const RecoveryItem& item = recovery.items[k];
      const fs::path& target = targets[k];
      // The test folder was new: nothing may have been there before the copy.
      if (outcome == backup_recovery::Copied::present) throw_os_error(EEXIST, target.string());
      const std::string name = target.filename().string();
      db::fault_points::reach("recovery-test-file-published");
      copied_bytes += item.size;
      verified_bytes += item.size;
      ++copied;
      // The record is added before the FITS read so that `details.back()` is this file's entry,
      // both for the updates below and for the handlers that mark it stopped or failed.
      details.push_back(Json{{"relative", item.target.lexically_relative(plan.root()).generic_string()},
                             {"digest", item.digest},
                             {"size", item.size},
                             {"checksum", "complete"},
                             {"fits", "skipped"}});
      backup_recovery::journal_copy(journal, item.source, target, item.digest, item.size);
      if (is_fits(target)) {
        doing = Doing::fits;
        doing_source = item.source;
        doing_target = target;
        details.back()["fits"] = "running";
        const int64_t base = fits_read;
        Json result;
        try {
          result = backup_io::file_operation("validate_fits", target, [&](const std::string& phase, int64_t done) {
            _check_stop(options.stop);
            // The progress is capped at the file's size so that it cannot run past the point where
            // the next file starts. With a base of 100 and a size of 40, a report of 45 bytes
            // shows 140, not 145.
            if (phase == "fits") recorder.update("test_fits", base + std::min(done, item.size), name);
          });
        } catch (const OSError& e) {
          // A refusal by the helper arrives as an input/output error. Raising its text as a
          // ValueError makes the finding itself the recorded reason, while a real system error
          // passes on unchanged.
          if (const auto refusal = backup_recovery::helper_refusal(e, target)) throw ValueError(*refusal);
          throw;
        }
        // The step is planned in file sizes, and the whole file was read (headers, data and
        // checksums), so the whole file counts: image bytes alone would leave a passed test
        // reading "33 KB / 112 KB".
        fits_read += item.size;
        recorder.update("test_fits", fits_read, name);
        details.back()["fits"] = "complete";
        details.back()["fits_hdus"] = result.value("hdus", int64_t{0});
        ++fits_files;
      }
      // Reached only when the file passed. A throw from the FITS read leaves `doing` at `fits`,
      // and that keeps the handler around `copy_verified` from replacing the file names set above.
      doing = Doing::copy;
    };
    // `bytes` counts within the current request only, so the total of the files already handled is
    // added to it. Every phase other than "copy" is shown as verifying.
    const auto told = [&](const std::string& phase, int64_t bytes, size_t first) {
      const std::string name = targets[first].filename().string();
      if (phase == "copy") {
        recorder.update("test_copy", copied_bytes + bytes, name);
      } else {
        recorder.update("test_verify", verified_bytes + bytes, name);
      }
    };
    size_t at = 0;
    doing = recovery.items.empty() ? Doing::nothing : Doing::copy;
    try {
      backup_recovery::copy_verified(recovery.items.size(), copy_of, handled, told, options.stop, at);
    } catch (...) {
      // A failed copy names its own item; a failed FITS read named its file above.
      if (doing == Doing::copy) {
        doing_source = recovery.items[at].source;
        // The slot is empty when resolving the target was itself what failed. The planned path
        // then names the file in the journal.
        doing_target = targets[at].empty() ? recovery.items[at].target : targets[at];
      }
      throw;
    }
    doing = Doing::nothing;
    if (plan.catalogue) {
      _check_stop(options.stop);
      doing = Doing::catalogue;
      const fs::path target = plan.root() / CATALOGUE_NAME;
      doing_source = plan.catalogue->source;
      doing_target = target;
      recorder.update("test_catalogue", 0, std::string(CATALOGUE_NAME));
      // The bases are fixed here, and the running totals grow only after the copy has returned.
      // The catalogue's bytes thus continue from the files' total without being counted twice.
      const int64_t copy_base = copied_bytes;
      const int64_t verify_base = verified_bytes;
      backup_recovery::verified_copy(plan.catalogue->source, target, plan.catalogue->digest, options.stop,
                        [&](int64_t bytes) { recorder.update("test_copy", copy_base + bytes, std::string(CATALOGUE_NAME)); },
                        [&](int64_t bytes) { recorder.update("test_verify", verify_base + bytes, std::string(CATALOGUE_NAME)); });
      copied_bytes += plan.catalogue->size;
      verified_bytes += plan.catalogue->size;
      backup_recovery::journal_copy(journal, plan.catalogue->source, target, plan.catalogue->digest, plan.catalogue->size);
      try {
        // A matching digest shows only that the copy equals the backup object. This check opens
        // the question of whether that content is a usable database, and a refusal is translated
        // as for FITS files.
        backup_io::validate_database(target);
      } catch (const OSError& e) {
        if (const auto refusal = backup_recovery::helper_refusal(e, target)) throw ValueError(*refusal);
        throw;
      }
      catalogue_status = "complete";
      recorder.complete("test_catalogue");
      doing = Doing::nothing;
    }
    recorder.complete("test_copy");
    recorder.complete("test_verify");
    if (fits_files > 0) recorder.complete("test_fits");
  } catch (const backup_io::OperationStopped&) {
    state = std::string(backup_activity::STOPPED);
    failure = std::current_exception();
    if (doing == Doing::fits) details.back()["fits"] = "stopped";
    if (doing == Doing::catalogue) catalogue_status = "stopped";
  } catch (const std::exception& e) {
    state = std::string(backup_activity::FAILED);
    error = recorded_text(e);
    failure = std::current_exception();
    if (doing == Doing::fits) details.back()["fits"] = "failed";
    if (doing == Doing::catalogue) catalogue_status = "failed";
    // With `doing` at `nothing` there is no file to blame, so the journal gets no "failed" line
    // and the error goes to the history row alone.
    if (doing != Doing::nothing) backup_recovery::journal_failure(journal, doing_source, doing_target, *error);
  }

  if (error) backup_recovery::record_failure(session_id, state, *error);
  std::exception_ptr ending;
  const bool complete = state == backup_activity::COMPLETE;
  if (complete) recorder.update("recovery_finalize", 0);
  journal.note("status", state);
  // `end_step` keeps an exception from leaving here, so the history row is still closed when the
  // journal cannot be. `ending` holds the first such failure.
  backup_recovery::end_step(session_id, "end the journal", [&] { journal.finish(copied, error ? 1 : 0); }, ending);
  if (complete) recorder.complete("recovery_finalize");
  // The recorder is finished before the row because its final timings are part of what the row
  // stores, and the journal's last line repeats them.
  const backup_activity::Activity telemetry = recorder.finish(state);
  backup_history::Finish outcome;
  outcome.copied = copied;
  outcome.fits_files = fits_files;
  outcome.catalogue = catalogue_status;
  outcome.error = error;
  outcome.session = telemetry;
  outcome.details = details;
  backup_recovery::end_step(session_id, "record the end", [&] { backup_history::finish(session_id, state, outcome); },
                            ending);
  db::fault_points::reach("recovery-test-history-finished");
  // The history row has had its end step by now, so a failure to append this last line is only
  // logged and does not change the result of the test.
  try {
    journal._write(Json{{"kind", SESSION_LINE_KIND},
                        {"status", state},
                        {"catalogue", catalogue_status},
                        {"fits_files", fits_files},
                        {"session", session_id},
                        {"telemetry", telemetry.serialise()}});
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot append recovery test timings", std::current_exception());
  }
  // The error that ended the work goes first. A failed end step is raised only when the work
  // itself succeeded, so it cannot hide the real cause, and the session id is returned only when
  // neither happened.
  if (failure) std::rethrow_exception(failure);
  if (ending) std::rethrow_exception(ending);
  return session_id;
}

}  // namespace

// Adds the catalogue and a fixed reserve to what the files need: files of 100 bytes and a
// catalogue of 20 require 120 plus SPARE_BYTES.
int64_t TestPlan::required_bytes() const {
  return recovery.required_bytes() + (catalogue ? catalogue->size : 0) + SPARE_BYTES;
}

// The recovery plan's own `can_execute` does not fit here, as it demands at least one item and
// knows nothing of the catalogue or the reserve. A plan with only a catalogue may run, and unknown
// free space does not block it.
bool TestPlan::can_execute() const {
  return recovery.errors.empty() && (!recovery.items.empty() || catalogue.has_value()) &&
         (!recovery.free_bytes || *recovery.free_bytes >= required_bytes());
}

// Hashes the record's shown JSON text. `plan` and `tested` must both go through this function, or
// their values could not be compared.
std::string signature(const Json& record) { return sha256_hex(json_shown(record)); }

// Chooses up to `count` entries with no randomness: the same record, count and rotation give the
// same set. Entries are ordered by a hash that includes the version's id, so versions with the
// same files are sampled in different orders. Without a rotation the choice is spread over
// projects and kinds; with one, it is a window that moves along the order.
std::set<std::string> sample(const Json& record, const Json& count, std::optional<int64_t> rotation) {
  const int64_t wanted = checked_count(count);
  if (rotation && *rotation < 0) throw ValueError(INVALID_ROTATION);
  const std::string id = text_or_empty(record, "id");
  std::vector<std::pair<std::string, const Json*>> order;
  const Json& entries = record["entries"];
  order.reserve(entries.size());
  // The list keeps pointers into `record`, which outlives it, so the entries are not copied.
  for (const Json& entry : entries) order.emplace_back(sha256_hex(id + ":" + text_or_empty(entry, "relative")), &entry);
  // Lower-case hexadecimal text orders as the digests' bytes do.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::set<std::string> out;
  const auto size = static_cast<int64_t>(order.size());
  // Returning here also protects the remainders below from a division by zero.
  if (size == 0) return out;
  const int64_t taken = std::min(wanted, size);
  if (rotation) {
    // Each rotation starts where the one before it ended. With 10 entries and 3 wanted, rotation 0
    // takes positions 0 to 2, rotation 1 takes 3 to 5, and rotation 3 starts at 9 and wraps to 9,
    // 0 and 1. Both factors are reduced first, so a very large rotation cannot overflow the
    // product.
    const int64_t start = (*rotation % size) * (wanted % size) % size;
    for (int64_t i = 0; i < taken; ++i) out.insert(text_or_empty(*order[(start + i) % size].second, "relative"));
    return out;
  }
  std::vector<bool> chosen(order.size(), false);
  std::set<std::pair<std::string, std::string>> groups;
  // The first pass takes the first entry of each new pair of project and kind, and the second
  // fills up in hash order. If 3 are wanted and the pairs run A, A, B, A, the first pass takes
  // positions 0 and 2 and the second adds position 1.
  for (size_t i = 0; i < order.size() && static_cast<int64_t>(out.size()) < taken; ++i) {
    const Json& entry = *order[i].second;
    if (groups.emplace(text_or_empty(entry, "project"), text_or_empty(entry, "kind")).second) {
      out.insert(text_or_empty(entry, "relative"));
      chosen[i] = true;
    }
  }
  for (size_t i = 0; i < order.size() && static_cast<int64_t>(out.size()) < taken; ++i) {
    if (!chosen[i]) out.insert(text_or_empty(*order[i].second, "relative"));
  }
  return out;
}

// Compares the end of the whole file name, ignoring case, because the path's extension alone would
// be ".gz" for a compressed file. "M31.FITS.GZ" counts and "notes.gz" does not.
bool is_fits(const fs::path& path) {
  const std::string name = casefold(path.filename().string());
  for (const char* suffix : {".fit", ".fits", ".fts", ".fit.gz", ".fits.gz", ".fits.fz"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

// Prepares a test for review. Only a version whose status is complete is accepted, and the
// signature is taken from the same record that the sample was drawn from.
TestPlan plan(const fs::path& root, const std::string& inventory, const fs::path& parent, const PlanOptions& options) {
  if (options.mode != "sample" && options.mode != "full") throw ValueError(INVALID_MODE);
  const Json record = repo::read_inventory(root, inventory);
  if (text_or_empty(record, "status") != "complete") throw ValueError(REQUIRES_COMPLETE);
  std::set<std::string> selected;
  if (options.mode == "sample") {
    selected = sample(record, options.sample_size, options.rotation);
  } else {
    for (const Json& entry : record["entries"]) selected.insert(entry["relative"].get<std::string>());
  }
  // The random part gives each plan its own folder name under the parent. `tested` still refuses
  // if that name has been taken by the time it runs.
  const fs::path folder = backup_io::resolve(parent) / (std::string(FOLDER_PREFIX) + random_hex(4));
  // `verify_sources` keeps its default, so planning reads every chosen object in full and not just
  // its size.
  backup_recovery::PlanOptions recovery_options;
  recovery_options.selected = std::move(selected);
  recovery_options.stop = options.stop;
  recovery_options.telemetry = options.telemetry;
  TestPlan out;
  out.recovery = backup_recovery::recovery_plan(root, inventory, folder, recovery_options);
  out.source_root = root;
  out.inventory = inventory;
  out.signature = signature(record);
  out.mode = options.mode;
  out.rotation = options.rotation;
  // Asking for the catalogue of a version that recorded none is not an error; the plan simply goes
  // without it.
  if (options.include_catalogue && record["catalogue"].is_object()) {
    const Json& catalogue = record["catalogue"];
    const fs::path source = repo::_inside(root, catalogue["path"].get<std::string>());
    // The size is measured on the object now, for the space and progress figures, while the digest
    // is the recorded one that the copy must match.
    out.catalogue = Catalogue{source, catalogue["digest"].get<std::string>(), backup_io::stat(source).size};
  }
  return out;
}

// Runs a reviewed plan and returns the id of its history row. The logging wrapper is built once,
// on the first call, and its lambdas capture nothing, so no plan outlives its own call.
std::string execute(const TestPlan& plan, const ExecuteOptions& options) {
  static const auto operation = backup_log::logged(
      "recovery test",
      [](const TestPlan& reviewed, const ExecuteOptions& given) {
        // The lock is taken first and, as the first local, released last. The inventory is
        // therefore read again and the objects copied while it is held.
        const db::named_locks::Held lock =
            db::named_locks::hold_repository(backup_devices::absolute_root(reviewed.source_root.string()));
        const backup_io::LimitSpeed limit(Json(reviewed.recovery.speed_limit_mibps));
        db::Session activity(db::init());
        return db::ownership::coordinated(activity, [&](db::Session&) { return tested(reviewed, given); });
      },
      [](const TestPlan& reviewed, const ExecuteOptions&) {
        return backup_log::recovery_test_label(reviewed.root().string(), reviewed.mode,
                                               static_cast<int64_t>(reviewed.recovery.items.size()),
                                               reviewed.catalogue.has_value());
      },
      [](const std::string& session_id) { return backup_log::recovery_test_summary(session_id); });
  return operation(plan, options);
}

}  // namespace corvane::backup_recovery_test
