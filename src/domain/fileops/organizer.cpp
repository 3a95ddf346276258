#include "domain/fileops/organizer.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>
#include <unordered_map>
#include <mutex>
#include <utility>
#include <vector>

#include "db/crud.hpp"
#include "db/record_columns.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_hash.hpp"
#include "platform/file_system.hpp"

namespace corvane::organizer {

namespace english = destination::english;
using destination::Issue;

namespace files = platform::files;

ArchiveUnavailableError::ArchiveUnavailableError(fs::path root)
    : PlanError(destination::path_text(root)), root_(std::move(root)) {}

namespace {

// Whether a stored path is relative and has no empty, "." or ".." segment: the volume's rule then
// leaves it as it is.
bool plain_relative(std::string_view stored) {
  if (stored.empty() || stored.front() == '/') return false;
  for (size_t at = 0;;) {
    size_t end = stored.find('/', at);
    if (end == std::string_view::npos) end = stored.size();
    const std::string_view segment = stored.substr(at, end - at);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == stored.size()) return true;
    at = end + 1;
  }
}

// `file_on_volume`, with the common stored path joined straight to the mount instead of taken
// apart and put together again.
std::string source_on_volume(std::string_view mount, std::string_view stored) {
  if (destination::WINDOWS || !plain_relative(stored)) return storage_paths::file_on_volume(mount, stored);
  std::string out;
  out.reserve(mount.size() + 1 + stored.size());
  out.append(mount);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(stored);
  return out;
}

// Two texts as one, made at its final size: the plan keeps it, and a text grown by appending
// keeps room it never uses.
std::string joined(std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(first.size() + second.size());
  out.append(first);
  out.append(second);
  return out;
}

// `_same_path` without copying both texts where the native form is the text.
bool same_path(const PathText& first, const PathText& second) {
  if constexpr (destination::WINDOWS) {
    return destination::_same_path(first.path(), second.path());
  } else {
    return first.native() == second.native();
  }
}

// The names of a folder, or nothing when it is not a folder or cannot be listed.
std::optional<std::vector<std::string>> folder_names(const fs::path& folder) {
  try {
    const auto status = files::status_if_exists(folder, true);
    if (!status || !status->is_folder()) return std::nullopt;
    return files::list_names(folder, SIZE_MAX);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the entry `name` beside a frame file named `own` (stem `stem`) travels with it, by its
// name alone.
bool companion_name(std::string_view name, const std::string& own, const std::string& stem) {
  if (name == own || !name.starts_with(stem) || fits_reader::is_fits_name(name)) return false;
  const std::string other_stem = destination::path_text(destination::text_path(name).stem());
  return other_stem == stem || name.starts_with(stem + "_") || name.starts_with(stem + ".") ||
         name.starts_with(stem + "-");
}

bool regular_file(const fs::path& path) {
  try {
    const auto status = files::status_if_exists(path, true);
    return status && status->is_regular();
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<fs::path> companions_among(const fs::path& source, const std::vector<std::string>& names) {
  const fs::path folder = source.parent_path();
  const std::string own = destination::path_text(source.filename());
  const std::string stem = destination::path_text(source.stem());
  std::vector<fs::path> out;
  for (const std::string& name : names) {
    if (!companion_name(name, own, stem)) continue;
    const fs::path path = folder / destination::text_path(name);
    if (regular_file(path)) out.push_back(path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

class Placement::Reader {
 public:
  Reader() : thread_([this] { run(); }) {}
  ~Reader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Queues the folder; the answer is the ticket `wait` takes.
  uint64_t ask(fs::path folder, SourceFolder& into) {
    uint64_t ticket = 0;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(folder), &into});
      ticket = ++asked_;
      // Woken for a few folders at a time rather than for each (or by `wait`).
      wake = jobs_.size() >= WAKE_AT;
    }
    if (wake) work_.notify_one();
    return ticket;
  }
  // Until the folder of `ticket` is read; what reading it raised is raised here.
  void wait(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (done_ < ticket) {
      work_.notify_one();
      finished_.wait(lock, [&] { return done_ >= ticket; });
    }
    if (const auto failed = errors_.find(ticket); failed != errors_.end()) std::rethrow_exception(failed->second);
  }

 private:
  static constexpr size_t WAKE_AT = 8;
  struct Job {
    fs::path folder;
    SourceFolder* into = nullptr;
  };
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::exception_ptr error;
      try {
        read_folder(job.folder, *job.into);
        // The route a move from there records, as `route_for` reads it.
        job.into->route = destination_area::route_of(job.folder);
        job.into->route_read = true;
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        ++done_;
        if (error) errors_.emplace(done_, error);
      }
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::deque<Job> jobs_;
  uint64_t asked_ = 0;
  uint64_t done_ = 0;  // jobs are done in the order they were asked
  bool stop_ = false;
  std::map<uint64_t, std::exception_ptr> errors_;
  std::thread thread_;  // last: started once everything it uses is there
};

Placement::~Placement() = default;

Placement::Placement(db::Session& db, const fs::path& root, bool include_companions, std::string exists_reason,
                     SourceChecks checks)
    : db_(db),
      include_companions_(include_companions),
      exists_reason_(std::move(exists_reason)),
      checks_(checks),
      targets_(destination_area::approve(root)) {
  const destination_area::Area& area = targets_.area();
  if (area.issue) throw PlanError(*area.issue);
  plan_.root = area.root;
  plan_.area = area;
}

void Placement::skip(int64_t frame_id, const fs::path& source, destination::Reason reason) {
  plan_.skipped.push_back({frame_id, source, std::move(reason)});
}

void Placement::reserve(size_t frames) {
  plan_.moves.reserve(frames);
  claimed_.reserve(frames);
}

std::optional<std::string> Placement::route_for(const SourceFile& file, const PathText& source) {
  if (!file.folder) return std::nullopt;
  if (!file.folder->route_read) {
    file.folder->route = destination_area::route_of(source.parent_path());
    file.folder->route_read = true;
  }
  return file.folder->route;
}

std::string Placement::collision_reason(const Claim& earlier, const db::Frame& frame, const PathText& source) {
  const auto previous = db::get<db::Frame>(db_, earlier.frame_id);
  const std::string id_text = std::to_string(earlier.frame_id);
  if (!previous) return "name taken by frame " + id_text;
  const bool alike = previous->file_size_bytes && frame.file_size_bytes &&
                     *previous->file_size_bytes == *frame.file_size_bytes && previous->captured_at == frame.captured_at;
  if (alike) {
    // Only frames that collide and look alike are ever read whole; a computed hash is kept.
    const auto hash_of = [&](const db::Frame& record, const fs::path& path) -> std::optional<std::string> {
      if (record.file_hash) return record.file_hash;
      if (const auto known = hashes_.find(record.id); known != hashes_.end()) return known->second;
      if (!organizer::size_of(path)) return std::nullopt;
      try {
        std::string digest = platform::file_hash(path);
        hashes_.emplace(record.id, digest);
        return digest;
      } catch (const OSError&) {
        return std::nullopt;
      }
    };
    const fs::path earlier_source = plan_.moves[earlier.move].source.path();
    const auto first = hash_of(*previous, earlier_source);
    const auto second = hash_of(frame, source);
    if (first && second && *first == *second) {
      return "duplicate of " + destination::path_text(earlier_source.filename()) + " in " +
             destination::path_text(earlier_source.parent_path().filename());
    }
  }
  return "different file with the same name as frame " + id_text;
}

Placement::TargetFolder& Placement::target_folder(const std::string& directory) {
  auto [found, added] = target_folders_.try_emplace(directory);
  TargetFolder& folder = found->second;
  if (added) {
    // Joined whole, the folder's path is the one its names give one by one, so a target is one
    // join away from it.
    folder.path = plan_.root / destination::text_path(directory);
    folder.text = destination::path_text(folder.path);
    if (!folder.text.ends_with('/')) folder.text += '/';
    if (!directory.empty()) {
      try {
        folder.folders = destination::split_relative(directory);
      } catch (const destination::TargetRefusedError& e) {
        folder.refused = e.issue();
      }
    }
    if (!folder.refused) {
      // Folders whose names compare the same get the same number, whatever their text.
      const auto number = static_cast<uint32_t>(folder_keys_.size());
      const auto known = folder_keys_.try_emplace(key_text(targets_.area().key(folder.folders)), number).first;
      folder.key.assign(reinterpret_cast<const char*>(&known->second), sizeof known->second);
    }
  }
  return folder;
}

std::string Placement::claim_key(const TargetFolder& into, const std::vector<std::string>& parts) const {
  const destination_area::Area& area = targets_.area();
  if (checks_ == SourceChecks::per_file) return key_text(area.key(parts));
  // A path's key is the key of each of its names in turn, so the folders' part can stand apart
  // from the name's: a claim keeps a number and one name's key instead of the whole path's. The
  // name's part is `key_text` of its one key, written straight into the claim's text.
  const std::string name = area.rules.key(parts.back());
  const auto length = static_cast<uint32_t>(name.size());
  std::string out;
  out.reserve(into.key.size() + sizeof length + name.size());
  out += into.key;
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out += name;
  return out;
}

std::optional<destination::Reason> Placement::occupant(TargetFolder& into, const std::vector<std::string>& parts) {
  if (checks_ == SourceChecks::per_file) return targets_.occupant(parts);
  if (!into.missing) {
    // One look at the folder spares a look-up of every target a new folder gets.
    try {
      into.missing = !files::status_if_exists(into.path, false);
    } catch (const std::exception&) {
      into.missing = false;
    }
  }
  if (*into.missing) return std::nullopt;
  return targets_.occupant(parts);
}

std::string Placement::key_text(const std::vector<std::string>& key) {
  size_t size = 0;
  for (const std::string& name : key) size += sizeof(uint32_t) + name.size();
  std::string out;
  out.reserve(size);
  for (const std::string& name : key) {
    const auto length = static_cast<uint32_t>(name.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out += name;
  }
  return out;
}

const std::string& Placement::name_at_target(const db::Frame& frame, const PathText& source, std::string& own_name) {
  if (frame.file_name && !frame.file_name->empty()) return *frame.file_name;
  own_name = destination::path_text(source.filename());
  return own_name;
}

PathText Placement::target_in(const TargetFolder& into, const std::string& name) {
  // A plain name joins as text: the path is then taken apart once rather than copied and grown.
  return !destination::WINDOWS && !name.empty() && name.find('/') == std::string::npos
             ? PathText::of_text(joined(into.text, name))
             : PathText(into.path / destination::text_path(name));
}

void Placement::expect(const db::Frame& frame, const PathText& source, const std::string& directory) {
  if (checks_ != SourceChecks::by_folder || !source.is_absolute() || files::detail::seam_installed()) return;
  if (expected_.find(source)) return;  // asked for already
  // Only a frame whose source `place` will look at: a plan of an archive already in order reads
  // no folder it did not read before.
  TargetFolder& into = target_folder(directory);
  std::string own_name;
  const std::string& name = name_at_target(frame, source, own_name);
  if (into.refused || same_path(target_in(into, name), source) || destination::name_issue(name)) return;
  const fs::path folder = source.parent_path();
  std::string key = destination::path_text(folder);
  SourceFolder& known = folders_[key];
  expected_.put(std::move(key), &known);
  if (known.asked || known.listed) return;
  if (!reader_) reader_ = std::make_unique<Reader>();
  known.ticket = reader_->ask(folder, known);
  known.asked = true;
}

void Placement::place(const db::Frame& frame, PathText source, const std::string& directory) {
  std::string own_name;
  const std::string& name = name_at_target(frame, source, own_name);
  TargetFolder& into = target_folder(directory);
  PathText target = target_in(into, name);
  if (same_path(target, source)) {
    ++plan_.already_in_place;
    return;
  }
  if (into.refused) return skip(frame.id, source, *into.refused);
  const std::vector<std::string>& folders = into.folders;
  if (auto issue = destination::name_issue(name)) return skip(frame.id, source, *issue);
  std::vector<std::string> parts;
  parts.reserve(folders.size() + 1);
  parts.insert(parts.end(), folders.begin(), folders.end());
  parts.push_back(name);
  const SourceFile from = source_file(source);
  const bool copies = !source.is_absolute() || crosses_file_system(from, source);
  if (auto issue = targets_.issue(parts, copies)) return skip(frame.id, source, *issue);
  std::string key = claim_key(into, parts);
  if (const auto claim = claimed_.find(key); claim != claimed_.end()) {
    return skip(frame.id, source, collision_reason(claim->second, frame, source));
  }
  if (companion_keys_.contains(key)) return skip(frame.id, source, COMPANION_NAME_TAKEN);
  if (auto occupant = this->occupant(into, parts)) {
    if (occupant->text() == destination_area::FILE_THERE && !occupant->issue()) {
      return skip(frame.id, source, exists_reason_);
    }
    return skip(frame.id, source, *occupant);
  }
  std::vector<fs::path> companions;
  std::vector<std::string> companion_keys;
  if (include_companions_ && source.is_absolute()) {
    for (fs::path& companion : companions_of(from, source)) {
      if (companions_taken_.contains(companion)) continue;
      const std::string companion_name = destination::path_text(companion.filename());
      std::vector<std::string> companion_parts = folders;
      companion_parts.push_back(companion_name);
      std::optional<Issue> underlying = destination::name_issue(companion_name);
      if (!underlying) underlying = targets_.issue(companion_parts, copies);
      if (underlying) {
        return skip(frame.id, source,
                    Issue(destination::COMPANION_CLASH, english::COMPANION_UNWRITABLE,
                          {{"name", companion_name}, {"why", underlying->text()}}));
      }
      std::string companion_key = claim_key(into, companion_parts);
      if (claimed_.contains(companion_key) || companion_keys_.contains(companion_key)) {
        return skip(frame.id, source,
                    Issue(destination::COMPANION_CLASH, english::COMPANION_COLLIDES, {{"name", companion_name}}));
      }
      if (occupant(into, companion_parts)) {
        return skip(frame.id, source,
                    Issue(destination::COMPANION_EXISTS, english::COMPANION_EXISTS, {{"name", companion_name}}));
      }
      companion_keys.push_back(std::move(companion_key));
      companions.push_back(std::move(companion));
    }
  }
  std::set<std::string> distinct(companion_keys.begin(), companion_keys.end());
  if (distinct.size() != companion_keys.size() || distinct.contains(key)) {
    return skip(frame.id, source, Issue(destination::COMPANION_CLASH, english::COMPANION_SAME_NAME));
  }
  claimed_.emplace(std::move(key), Claim{frame.id, plan_.moves.size()});
  for (size_t i = 0; i < companions.size(); ++i) {
    companion_keys_.emplace(companion_keys[i], companions[i]);
    companions_taken_.insert(companions[i]);
  }
  std::optional<std::string> route = route_for(from, source);
  if (copies) {
    plan_.required_bytes += size_of(from, source).value_or(0);
    for (const fs::path& companion : companions) {
      plan_.required_bytes += size_of(source_file(companion), companion).value_or(0);
    }
  }
  plan_.moves.push_back({frame.id, std::move(source), std::move(target), std::move(companions), std::move(route)});
}

OrganisePlan Placement::finish() {
  reader_.reset();  // a folder asked for a frame that then went elsewhere is no longer needed
  // Written once the catalogue is no longer being read for the plan.
  for (const auto& [id, digest] : hashes_) db_.exec("UPDATE frame SET file_hash = ? WHERE id = ?", {digest, id});
  hashes_.clear();
  if (const auto free = plan_.area->free_bytes()) plan_.free_bytes = static_cast<int64_t>(*free);
  return std::move(plan_);
}

std::vector<fs::path> find_companions(const fs::path& source) {
  const auto names = folder_names(source.parent_path());
  return names ? companions_among(source, *names) : std::vector<fs::path>{};
}

const std::pair<std::string, Placement::SourceFolder*>* Placement::RecentFolders::find(const PathText& file) const {
#if defined(_WIN32)
  (void)file;
  return nullptr;  // a path there may hold either separator
#else
  const std::string_view text = file.native();
  for (const auto& known : folders_) {
    const std::string& key = known.first;
    const size_t length = key.size();
    if (known.second && text.size() > length + 1 && text.starts_with(key) && text[length] == '/' &&
        text.find('/', length + 1) == std::string_view::npos) {
      return &known;
    }
  }
  return nullptr;
#endif
}

void Placement::RecentFolders::put(std::string key, SourceFolder* folder) {
  std::move_backward(folders_.begin(), folders_.end() - 1, folders_.end());
  folders_.front() = {std::move(key), folder};
}

Placement::SourceFile Placement::source_file(const PathText& source) {
  if (!source.is_absolute()) return {};
  // Taken apart only for a folder not met lately.
#if !defined(_WIN32)
  if (const auto* recent = placed_.find(source)) {
    return {recent->second, source.native().substr(recent->first.size() + 1)};
  }
#endif
  const fs::path folder = source.parent_path();
  std::string key = destination::path_text(folder);
  SourceFolder* known = &folders_[key];
  placed_.put(std::move(key), known);
  if (checks_ == SourceChecks::by_folder) {
    if (known->asked) {
      reader_->wait(known->ticket);
      known->asked = false;  // read: the reader no longer touches it
    } else if (!known->listed) {
      read_folder(folder, *known);
    }
  }
  return {known, destination::path_text(source.filename())};
}

void Placement::read_folder(const fs::path& folder, SourceFolder& known) {
  if (auto names = folder_names(folder)) {
    std::sort(names->begin(), names->end());
    // One read relative to the opened folder per entry instead of a walk of each full path.
    std::vector<files::NameStatus> statuses;
    try {
#if defined(_WIN32)
      std::vector<fs::path::string_type> native;
      native.reserve(names->size());
      for (const std::string& name : *names) native.push_back(destination::text_path(name).native());
      statuses = files::statuses_in(folder, native);
#else
      statuses = files::statuses_in(folder, *names);  // the names are the native form
#endif
    } catch (const std::exception&) {
      statuses.clear();
    }
    const bool read = statuses.size() == names->size();
    size_t length = 0;
    for (const std::string& name : *names) length += name.size();
    known.names.reserve(length);
    known.entries.reserve(names->size());
    for (size_t i = 0; i < names->size(); ++i) {
      Entry entry{static_cast<uint32_t>(known.names.size()), static_cast<uint32_t>((*names)[i].size())};
      known.names += (*names)[i];
      if (read) {
        entry.known = true;
        if (const auto& status = statuses[i].status) {
          entry.readable = true;
          entry.regular = status->is_regular();
          entry.device = status->device;
          entry.size = status->size;
        }
      }
      known.entries.push_back(entry);
    }
  }
  known.listed = true;
}

const Placement::Entry* Placement::listed_entry(const SourceFile& file) const {
  if (checks_ != SourceChecks::by_folder || !file.folder) return nullptr;
  const SourceFolder& folder = *file.folder;
  const std::vector<Entry>& entries = folder.entries;
  const auto before = [&](const Entry& entry, std::string_view key) { return folder.name_of(entry) < key; };
  const auto found = std::lower_bound(entries.begin(), entries.end(), std::string_view(file.name), before);
  if (found == entries.end() || folder.name_of(*found) != file.name || !found->known) return nullptr;
  return &*found;
}

bool Placement::crosses_file_system(const SourceFile& file, const PathText& source) const {
  const destination_area::Area& area = targets_.area();
  if (area.anchor_identity) {
    if (const Entry* entry = listed_entry(file)) return !entry->readable || entry->device != area.anchor_identity->device;
  }
  return area.crosses_file_system(source);
}

std::optional<int64_t> Placement::size_of(const SourceFile& file, const PathText& path) const {
  if (const Entry* entry = listed_entry(file)) {
    if (entry->regular) return static_cast<int64_t>(entry->size);
    return std::nullopt;
  }
  return organizer::size_of(path);
}

std::vector<fs::path> Placement::companions_of(const SourceFile& file, const PathText& source) const {
  if (checks_ == SourceChecks::per_file || !file.folder) return find_companions(source);
  const SourceFolder& folder = *file.folder;
  const std::vector<Entry>& entries = folder.entries;
  const std::string stem = destination::path_text(destination::text_path(file.name).stem());
  std::vector<fs::path> out;
  // Every companion's name begins with the stem: only that run of the sorted names is looked at.
  const auto before = [&](const Entry& candidate, std::string_view key) { return folder.name_of(candidate) < key; };
  auto entry = std::lower_bound(entries.begin(), entries.end(), std::string_view(stem), before);
  for (; entry != entries.end() && folder.name_of(*entry).starts_with(stem); ++entry) {
    const std::string_view name = folder.name_of(*entry);
    if (!companion_name(name, file.name, stem)) continue;
    fs::path path = source.parent_path() / destination::text_path(name);
    if (entry->known ? entry->regular : regular_file(path)) out.push_back(std::move(path));
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

using db::Column;
using db::column;
using db::read_columns;
using db::select_list;

// The columns planning reads, the id first.
const std::vector<Column<db::Frame>>& frame_columns() {
  static const std::vector<Column<db::Frame>> columns{
      column<&db::Frame::id>("id"),
      column<&db::Frame::session_id>("session_id"),
      column<&db::Frame::project_id>("project_id"),
      column<&db::Frame::storage_location_id>("storage_location_id"),
      column<&db::Frame::relative_path>("relative_path"),
      column<&db::Frame::file_name>("file_name"),
      column<&db::Frame::file_size_bytes>("file_size_bytes"),
      column<&db::Frame::file_hash>("file_hash"),
      column<&db::Frame::captured_at>("captured_at"),
      column<&db::Frame::frame_type>("frame_type"),
      column<&db::Frame::exposure_seconds>("exposure_seconds"),
      column<&db::Frame::filter>("filter"),
      column<&db::Frame::gain>("gain"),
      column<&db::Frame::offset>("offset"),
      column<&db::Frame::set_temp_c>("set_temp_c"),
      column<&db::Frame::binning_x>("binning_x"),
      column<&db::Frame::binning_y>("binning_y"),
      column<&db::Frame::instrument>("instrument"),
      column<&db::Frame::telescope>("telescope"),
      column<&db::Frame::processing_origin>("processing_origin"),
      column<&db::Frame::processing_evidence>("processing_evidence"),
  };
  return columns;
}
const std::vector<Column<db::ObservingSession>>& session_columns() {
  static const std::vector<Column<db::ObservingSession>> columns{
      column<&db::ObservingSession::id>("id"),
      column<&db::ObservingSession::session_date>("session_date"),
  };
  return columns;
}
const std::vector<Column<db::Project>>& project_columns() {
  static const std::vector<Column<db::Project>> columns{
      column<&db::Project::id>("id"),
      column<&db::Project::name>("name"),
  };
  return columns;
}
const std::vector<Column<db::StorageLocation>>& location_columns() {
  static const std::vector<Column<db::StorageLocation>> columns{
      column<&db::StorageLocation::id>("id"),
      column<&db::StorageLocation::last_known_mount>("last_known_mount"),
  };
  return columns;
}

// The records of a joined table read once per id: thousands of frames share a few sessions,
// projects and volumes.
template <class Record>
class RecordsById {
 public:
  RecordsById(const std::vector<Column<Record>>& columns, int first) : columns_(columns), first_(first) {}
  // The record in the current row; nothing when the join found none.
  const Record* at(const db::Statement& row, std::string& scratch) {
    if (row.is_null(first_)) return nullptr;
    const int64_t id = row.integer(first_);
    auto found = records_.find(id);
    if (found == records_.end()) {
      Record record{};
      read_columns(record, columns_, row, first_, scratch);
      found = records_.emplace(id, std::move(record)).first;
    }
    return &found->second;
  }

 private:
  const std::vector<Column<Record>>& columns_;
  int first_;
  std::unordered_map<int64_t, Record> records_;
};

// The top folder (drive or share root) of a resolved path, when the system has more than one.
std::optional<fs::path> volume_top(const fs::path& path) {
  if (!destination::WINDOWS) return std::nullopt;
  if (path.root_name().empty()) return std::nullopt;
  return path.root_name() / path.root_directory();
}

OrganisePlan plan_with(db::Session& db, const fs::path& root, std::string_view project_template,
                       std::string_view pool_template, bool include_companions,
                       const std::optional<std::set<int64_t>>& frame_ids, SourceChecks checks) {
  if (auto issue = template_issue(project_template)) throw PlanError(std::move(*issue));
  if (auto issue = template_issue(pool_template)) throw PlanError(std::move(*issue));
  const fs::path resolved = destination_area::_resolved(root);
  if (const auto top = volume_top(resolved)) {
    const auto status = files::status_if_exists(*top, true);
    if (!status || !status->is_folder()) throw ArchiveUnavailableError(*top);
  }
  Placement placement(db, resolved, include_companions, std::string(FILE_EXISTS_REASON), checks);

  const auto& frames = frame_columns();
  const auto& sessions = session_columns();
  const auto& projects = project_columns();
  const auto& locations = location_columns();
  // The number of catalogued frames comes first in every row (counted once, not per row), so the
  // plan is sized before its first move.
  const std::string frame_table = db::table_of<db::Frame>().def.name;
  const std::string sql = "SELECT (SELECT count(*) FROM " + frame_table + "), " + select_list(frames, "f") + ", " +
                          select_list(sessions, "s") + ", " + select_list(projects, "p") + ", " +
                          select_list(locations, "l") + " FROM " + frame_table + " f LEFT JOIN " +
                          db::table_of<db::ObservingSession>().def.name + " s ON s.id = f.session_id LEFT JOIN " +
                          db::table_of<db::Project>().def.name + " p ON p.id = f.project_id LEFT JOIN " +
                          db::table_of<db::StorageLocation>().def.name +
                          " l ON l.id = f.storage_location_id ORDER BY f.relative_path";
  const int nf = static_cast<int>(frames.size());
  const int ns = static_cast<int>(sessions.size());
  const int np = static_cast<int>(projects.size());
  const int first = 1;  // after the count
  RecordsById<db::ObservingSession> session_records(sessions, first + nf);
  RecordsById<db::Project> project_records(projects, first + nf + ns);
  RecordsById<db::StorageLocation> location_records(locations, first + nf + ns + np);

  const equipment::Aliases aliases = equipment::canonical_names(db);
  std::string scratch;
  // Thousands of frames share their facts: each distinct set is rendered once.
  std::string facts;
  std::unordered_map<std::string, std::optional<std::string>> rendered;
  // Rows are streamed (a large catalogue is never held whole); placing them writes nothing to
  // the catalogue until `finish`. The planner's way places each frame some rows after reading
  // it, in the same order, so the source folders of the rows between are read meanwhile. The
  // rows wait in a ring of slots made once: a frame record is large.
  struct Pending {
    db::Frame frame;
    PathText source;
    const std::string* directory = nullptr;  // nothing: skipped for `reason`
    std::optional<destination::Reason> reason;
  };
  std::vector<Pending> ring(checks == SourceChecks::by_folder ? 512 : 1);
  size_t oldest = 0;
  size_t waiting = 0;
  const auto settle = [&](size_t keep) {
    for (; waiting > keep; --waiting, oldest = (oldest + 1) % ring.size()) {
      Pending& next = ring[oldest];
      if (next.directory) {
        placement.place(next.frame, std::move(next.source), *next.directory);
      } else {
        placement.skip(next.frame.id, next.source, std::move(*next.reason));
      }
    }
  };
  bool sized = false;
  db.each_step(sql, {}, [&](const db::Statement& row) {
    if (!sized) {
      const auto catalogued = static_cast<size_t>(std::max<int64_t>(row.integer(0), 0));
      placement.reserve(frame_ids ? std::min(catalogued, frame_ids->size()) : catalogued);
      sized = true;
    }
    if (frame_ids && !frame_ids->contains(row.integer(first))) return;
    settle(ring.size() - 1);
    Pending& slot = ring[(oldest + waiting) % ring.size()];
    // Every column read is written again; the record's other fields keep their defaults.
    slot.directory = nullptr;
    slot.reason.reset();
    db::Frame& frame = slot.frame;
    read_columns(frame, frames, row, first, scratch);
    const db::ObservingSession* session = session_records.at(row, scratch);
    const db::Project* project = project_records.at(row, scratch);
    const db::StorageLocation* location = location_records.at(row, scratch);
    const std::optional<std::string> mount =
        location && location->last_known_mount && !location->last_known_mount->empty() ? location->last_known_mount
                                                                                       : std::nullopt;
    if (mount) {
      try {
        slot.source = PathText::of_text(checks == SourceChecks::per_file
                                     ? storage_paths::file_on_volume(*mount, frame.relative_path)
                                     : source_on_volume(*mount, frame.relative_path));
      } catch (const storage_paths::PathOutsideVolumeError& e) {
        slot.source = destination::text_path(frame.relative_path);
        slot.reason = std::string(e.what());
        ++waiting;
        return;
      }
    } else {
      // No known mount: the stored path stays relative and is never resolved here.
      slot.source = destination::text_path(frame.relative_path);
    }
    std::optional<std::string> own;
    const std::optional<std::string>* directory = &own;
    if (checks == SourceChecks::per_file) {
      own = relative_target(frame, session, project, project_template, pool_template, aliases);
    } else {
      folder_facts(facts, frame, session, project);
      auto found = rendered.find(facts);
      if (found == rendered.end()) {
        found = rendered.emplace(facts, relative_target(frame, session, project, project_template, pool_template, aliases))
                    .first;
      }
      directory = &found->second;
    }
    if (!*directory) {
      slot.reason = skip_reason(frame, session, project);
    } else {
      // A rendered folder stays where it is while the map grows; a frame's own folder (the plain
      // way) is placed before this row ends.
      slot.directory = &**directory;
      placement.expect(frame, slot.source, **directory);
    }
    ++waiting;
    settle(ring.size() - 1);
  });
  settle(0);
  return placement.finish();
}

}  // namespace

OrganisePlan build_plan(db::Session& db, const fs::path& root, std::string_view project_template,
                        std::string_view pool_template, bool include_companions,
                        const std::optional<std::set<int64_t>>& frame_ids) {
  return plan_with(db, root, project_template, pool_template, include_companions, frame_ids, SourceChecks::by_folder);
}

OrganisePlan _build_plan_per_file(db::Session& db, const fs::path& root, std::string_view project_template,
                                  std::string_view pool_template, bool include_companions,
                                  const std::optional<std::set<int64_t>>& frame_ids) {
  return plan_with(db, root, project_template, pool_template, include_companions, frame_ids, SourceChecks::per_file);
}

}  // namespace corvane::organizer
