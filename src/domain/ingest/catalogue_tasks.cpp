/*
 * Runs the two catalogue tasks, scanning a folder and hashing raw files, and works out the
 * resources each must claim. specification() gives a first Spec with the mutation claim alone, and
 * prepare() adds the source and storage claims by reading the database and resolving folders.
 * execute() prepares again, refuses to run if the claims differ from the admitted ones, and
 * otherwise hands over to scan() or hash(). The file access and the findings counter are
 * process-wide hooks behind one mutex, copied out before use so that neither is called under the
 * lock.
 */
#include "domain/ingest/catalogue_tasks.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "db/ownership.hpp"
#include "db/session.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::catalogue_tasks {
namespace {

namespace fs = std::filesystem;
using tasks::Mode;
using tasks::Resource;
using tasks::State;

std::string tr(const char* text) { return QCoreApplication::translate("CatalogueTasks", text).toStdString(); }

bool windows() { return platform::current_system() == platform::System::Windows; }

// How this system compares paths: letter case and separators on Windows, the text elsewhere.
std::string case_normalised(const std::string& path) {
  if (!windows()) return path;
  // Only ASCII letters are folded and other bytes stay as they are: "C:/Data" becomes "c:\data".
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Works on the text alone, without following links or needing the folder to exist:
// "/data/x/../m31/" becomes "/data/m31". If the path cannot be made absolute, the given text is
// normalised as it stands.
std::string absolute_text(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) absolute = fs::path(path);
  std::string text = absolute.lexically_normal().string();
  return native_paths::without_trailing_separators(text, platform::current_system());
}

// Function-local statics are built on first use, so a hook can be installed even while other
// static objects are still being initialised.
std::mutex& hooks_mutex() {
  static std::mutex mutex;
  return mutex;
}
FileAccess& installed_access() {
  static FileAccess access;
  return access;
}
FindingsCounter& installed_counter() {
  static FindingsCounter counter;
  return counter;
}

void check_stop(const StopEvent& stop) {
  if (stop.is_set()) throw task_adapters::Cancelled();
}

// Reports at most every PROGRESS_INTERVAL_SECONDS and always the last file.
class ProgressReporter {
 public:
  explicit ProgressReporter(const Context& context) : context_(context) {}
  void operator()(int64_t current, int64_t total, const std::string& path) {
    const double now = clock::monotonic_seconds();
    const bool last = total > 0 && current >= total;
    // The first call always passes, since sequence_ is still 0. A total of 0 or less means the
    // size is unknown, so no call then counts as the last.
    if (sequence_ > 0 && !last && now - reported_at_ < PROGRESS_INTERVAL_SECONDS) return;
    // The scan ends with its final position again; a repeat tells nobody anything.
    if (sequence_ > 0 && current == current_ && total == total_) return;
    reported_at_ = now;
    current_ = current;
    total_ = total;
    if (!context_.report) return;
    // Sequence numbers start at 1 and rise by one for each report sent, not for each call. An
    // unknown total is passed on as no value.
    context_.report(tasks::Progress(context_.task_id, ++sequence_, path, std::max<int64_t>(current, 0),
                                    total > 0 ? std::optional<int64_t>(total) : std::nullopt));
  }

 private:
  // Held by reference, so the context must outlive the reporter; both callers keep it for the
  // whole run.
  const Context& context_;
  int64_t sequence_ = 0;
  double reported_at_ = 0.0;
  int64_t current_ = 0;
  int64_t total_ = 0;
};

Result scan(const Request& request, const Context& context, const std::shared_ptr<db::Engine>& engine) {
  ProgressReporter progress(context);
  const std::shared_ptr<StopEvent> stop = context.stop;
  scanner::ScanOptions options;
  options.compute_hashes = request.compute_hashes;
  options.skip_xisf = request.skip_xisf;
  options.on_progress = [&progress](int64_t current, int64_t total, const std::string& path) {
    progress(current, total, path);
  };
  // The lambda holds its own share of the stop event. A task without one simply never stops early.
  options.should_stop = [stop] { return stop && stop->is_set(); };
  options.walk_stop = options.should_stop;

  scanner::ScanResult result;
  try {
    // ScanStopped is caught outside session_scope, so the session has already been left when the
    // exception is turned into a result. A stopped scan then follows the same path as a finished
    // one.
    result = db::session_scope(engine, [&](db::Session& session) {
      return scanner::scan_folder(session, request.root, options);
    });
  } catch (const scanner::ScanStopped& stopped) {
    result = scanner::stopped_result(stopped);
  }
  // Counted in a new session once the scan's own has ended, and skipped when the scan stopped
  // before it wrote anything.
  if (!result.stopped_before_writing) {
    result.findings_count = db::session_scope(engine, [](db::Session& session) { return count_findings(session); });
  }
  // Published before the outcome is decided, so a failed or cancelled scan still delivers its
  // figures.
  context.publish(std::any(result));

  std::optional<std::string> reference;
  if (result.scan_root_id) reference = SCAN_ROOT_REFERENCE + std::to_string(*result.scan_root_id);
  const bool incomplete =
      result.coverage == scanner::COVERAGE_INCOMPLETE || result.coverage == scanner::COVERAGE_UNREACHABLE;
  // Incomplete coverage is tested before the stop, so a scan that was stopped and also could not
  // reach its source ends as FAILED, not CANCELLED.
  if (incomplete) return Result(State::FAILED, reference, incomplete_scan_text(result));
  // Files that could not be read are the scan's warning, not its failure: every other file is
  // catalogued, and each of them is named.
  std::optional<std::string> warning;
  if (!result.unreadable.empty()) warning = unreadable_files_text(result);
  if (result.stopped) return Result(State::CANCELLED, reference, warning);
  return Result(State::SUCCEEDED, reference, warning);
}

Result hash(const Context& context, const std::shared_ptr<db::Engine>& engine) {
  ProgressReporter progress(context);
  const std::shared_ptr<StopEvent> stop = context.stop;
  checksum_backfill::Options options;
  options.on_progress = [&progress](int64_t current, int64_t total, const std::string& path) {
    progress(current, total, path);
  };
  options.should_stop = [stop] { return stop && stop->is_set(); };
  const checksum_backfill::HashBackfillResult result =
      db::session_scope(engine, [&](db::Session& session) { return checksum_backfill::run(session, options); });
  context.publish(std::any(result));
  // A single changed or unreachable file is enough to fail the task, and this takes precedence
  // over a stop.
  if (result.changed > 0 || result.unreachable > 0) {
    return Result(State::FAILED, std::nullopt, tr("Some raw files could not be hashed; review the source files."));
  }
  if (result.stopped) return Result(State::CANCELLED);
  return Result(State::SUCCEEDED);
}

}  // namespace

Request::Request(std::string action_, std::string root_, bool compute_hashes_, bool skip_xisf_)
    : action(std::move(action_)), root(std::move(root_)), compute_hashes(compute_hashes_), skip_xisf(skip_xisf_) {
  // Later code relies on this: anything that is not SCAN is treated as HASH. A hash request may
  // carry a root, but nothing here uses it.
  if ((action != SCAN && action != HASH) || (action == SCAN && root.empty())) {
    throw ValueError("A catalogue request needs a supported action and source");
  }
}

const Claim& mutation_claim() {
  // Scan and hash both ask for this same exclusive claim on the profile.
  static const Claim claim(Resource::MUTATION, std::string(tasks::PROFILE), Mode::EXCLUSIVE);
  return claim;
}

// Gives each folder a shared claim on its anchor plus whatever claims the storage hook reports.
// Empty names are skipped, and a set stop event ends the loop with Cancelled between steps.
std::vector<Claim> folder_claims(const std::vector<std::string>& folders, const StopEvent& stop) {
  std::vector<Claim> claims;
  const FileAccess access = file_access();
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    check_stop(stop);
    const std::string resolved = access.resolve(folder, stop);
    std::string anchor = native_paths::anchor(resolved, platform::current_system());
    // A path without an anchor is claimed under its whole text, so the claim never has an empty
    // name.
    if (anchor.empty()) anchor = resolved;
    claims.emplace_back(Resource::SOURCE, case_normalised(anchor), Mode::SHARED);
    check_stop(stop);
    for (const Claim& claim : access.storage_claims(resolved, stop)) claims.push_back(claim);
  }
  return unique_claims(claims);
}

// Keeps the first of equal claims and the order of the rest. The linear search suits the short
// lists built here.
std::vector<Claim> unique_claims(const std::vector<Claim>& claims) {
  std::vector<Claim> unique;
  for (const Claim& claim : claims) {
    if (std::find(unique.begin(), unique.end(), claim) == unique.end()) unique.push_back(claim);
  }
  return unique;
}

FileAccess direct_file_access() {
  FileAccess access;
  access.resolve = [](const std::string& path, const StopEvent&) {
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
    // missing folder still gives a usable path.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(fs::path(path)), error);
    if (error) throw_os_error(error.value(), path);
    return native_paths::without_trailing_separators(resolved.string(), platform::current_system());
  };
  // Physical disks are known only on Windows, through the helper process.
  access.storage_claims = [](const std::string&, const StopEvent&) {
    // No disk is named, so every folder yields the same storage claim and the duplicates collapse
    // in unique_claims().
    return std::vector<Claim>{tasks::storage_claim(std::nullopt)};
  };
  return access;
}

void set_file_access(FileAccess access) {
  const std::lock_guard lock(hooks_mutex());
  installed_access() = std::move(access);
}

FileAccess file_access() {
  FileAccess out;
  {
    const std::lock_guard lock(hooks_mutex());
    out = installed_access();
  }
  const FileAccess direct = direct_file_access();
  // Each hook is filled in separately, so installing only one is enough, and callers can call both
  // without testing them.
  if (!out.resolve) out.resolve = direct.resolve;
  if (!out.storage_claims) out.storage_claims = direct.storage_claims;
  return out;
}

void set_findings_counter(FindingsCounter counter) {
  const std::lock_guard lock(hooks_mutex());
  installed_counter() = std::move(counter);
}

int64_t count_findings(db::Session& session) {
  FindingsCounter counter;
  {
    const std::lock_guard lock(hooks_mutex());
    counter = installed_counter();
  }
  // Without an installed counter the number of findings is 0.
  return counter ? counter(session) : 0;
}

namespace {

// The first UNREADABLE_LISTED unreadable files with their errors, one a line, and how many more.
std::string unreadable_list(const scanner::ScanResult& result) {
  std::string text;
  // If the limit were 2, five unreadable files would give two lines and then "and 3 more".
  const size_t listed = std::min(result.unreadable.size(), UNREADABLE_LISTED);
  for (size_t i = 0; i < listed; ++i) text += "\n" + result.unreadable[i].path + ": " + result.unreadable[i].error;
  if (result.unreadable.size() > listed) {
    QString more = QCoreApplication::translate("CatalogueTasks", "and {count} more");
    text += "\n" + more.replace(QStringLiteral("{count}"), QString::number(result.unreadable.size() - listed)).toStdString();
  }
  return text;
}

}  // namespace

std::string incomplete_scan_text(const scanner::ScanResult& result) {
  std::string text = tr("The scan could not completely read its source.");
  if (result.unreadable.empty()) return text;
  // Every entry of the list begins with a line break, so it follows the heading directly.
  return text + "\n" + tr("Files that could not be read:") + unreadable_list(result);
}

std::string unreadable_files_text(const scanner::ScanResult& result) {
  // Qt replaces %n with the number passed last and uses it to choose the plural form of the
  // translation.
  const QString sentence = QCoreApplication::translate(
      "CatalogueTasks", "%n files could not be read; every other file was catalogued. Data hygiene lists them.",
      nullptr, static_cast<int>(result.unreadable.size()));
  return sentence.toStdString() + unreadable_list(result);
}

std::string deduplication_key(const Request& request) {
  // Hashing covers the whole profile, so all its requests share one key. Scans share a key when
  // their normalised paths agree, so "/data/m31" and "/data/m31/" count as the same work.
  if (request.action == HASH) return "catalogue:hash:profile";
  return "catalogue:scan:" + case_normalised(absolute_text(request.root));
}

Spec specification(const Request& request) {
  const bool scanning = request.action == SCAN;
  return Spec({.kind = scanning ? SCAN_KIND : HASH_KIND,
               .scope = scanning ? request.root : tr("Raw files"),
               .deduplication_key = deduplication_key(request),
               .claims = {mutation_claim()}});
}

Spec prepare(const Spec& spec, const Request& request, const StopEvent& stop,
             const std::shared_ptr<db::Engine>& engine) {
  std::vector<Claim> claims{mutation_claim()};
  std::vector<std::string> folders;
  if (request.action == SCAN) {
    // One location still recorded under the legacy namespace is enough to make the scan claim the
    // whole catalogue exclusively.
    const bool legacy = db::session_scope(engine, [](db::Session& session) {
      return session.scalar("SELECT 1 FROM storage_location WHERE volume_id = ? LIMIT 1",
                            {std::string(storage_identity::LEGACY_NAMESPACE)})
          .has_value();
    });
    if (legacy) claims.emplace_back(Resource::CATALOGUE, std::string(tasks::PROFILE), Mode::EXCLUSIVE);
    folders.push_back(request.root);
  } else {
    // The set reduces files to distinct folders: 500 files in one folder are resolved and claimed
    // once.
    std::set<std::string> parents;
    db::session_scope(engine, [&](db::Session& session) {
      for (const auto& item : checksum_backfill::candidates(session)) {
        // A row naming no place is counted unreachable by the run; it has no folder to claim.
        if (item.source) parents.insert(native_paths::parent(*item.source, platform::current_system()));
      }
    });
    folders.assign(parents.begin(), parents.end());
  }

  for (const Claim& claim : folder_claims(folders, stop)) claims.push_back(claim);
  // Kind, scope and key are carried over while the claims are replaced, so preparing a prepared
  // Spec again does not pile up claims.
  tasks::SpecFields fields = spec;
  fields.claims = unique_claims(claims);
  return Spec(std::move(fields));
}

Result execute(const Request& request, const Context& context, const std::shared_ptr<db::Engine>& engine) {
  // Lives until the function returns, so it spans both the preparation and the run.
  const auto activity = db::ownership::task_activity(engine->path());
  // A task must not run under claims that no longer describe its storage.
  static const StopEvent never;
  const Spec prepared =
      prepare(context.spec.value_or(specification(request)), request, context.stop ? *context.stop : never, engine);
  const std::vector<Claim>& admitted = context.spec ? context.spec->claims : specification(request).claims;
  // Compared as sets, so order does not matter. If the folder now resolves to another anchor than
  // at admission, the sets differ and nothing is scanned or hashed.
  if (std::set<Claim>(prepared.claims.begin(), prepared.claims.end()) !=
      std::set<Claim>(admitted.begin(), admitted.end())) {
    return Result(State::FAILED, std::nullopt, tr("The storage scope changed; submit again."));
  }
  context.checkpoint();
  return request.action == SCAN ? scan(request, context, engine) : hash(context, engine);
}

}  // namespace corvane::catalogue_tasks
