/*
 * Classifies processing outputs by name, records them in pipeline_artifact, describes them and
 * assigns them to projects. Recording runs in two passes: the first uses only stat data and stores
 * a row for each file, the second reads keywords and path-derived steps and commits in batches. A
 * null described_at links the two, as it marks a row whose details are still due, so a later scan
 * can resume after a stop. Projects are assigned last and over the whole table, because a row may
 * inherit its project from other rows of its run.
 */
#include "domain/ingest/processing_output.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "db/crud.hpp"
#include "domain/headers/wbpp.hpp"
#include "domain/headers/xisf_reader.hpp"
#include "domain/reference/target_names.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::processing_output {

namespace {

const log::Logger LOG("corvane.domain.processing_output");

// Matched as substrings of the lower-cased stem, so the cut form "integrat" covers both
// "integration" and "integrated".
constexpr std::string_view STACK_MARKERS[] = {"master", "stack", "integrat", "drizzle", "result", "final", "mosaic"};
constexpr std::string_view PREVIEW_MARKERS[] = {"thn", "thumb", "preview", "snapshot"};

struct SuffixKind {
  std::string_view suffix;
  std::string_view kind;
};
constexpr SuffixKind SUFFIX_KINDS[] = {
    {".xisf", KIND_INTERMEDIATE}, {".xdrz", KIND_INTERMEDIATE}, {".tif", KIND_INTERMEDIATE},
    {".tiff", KIND_INTERMEDIATE}, {".jpg", KIND_PREVIEW},       {".jpeg", KIND_PREVIEW},
    {".png", KIND_PREVIEW},       {".bmp", KIND_PREVIEW},       {".webp", KIND_PREVIEW},
    {".psd", KIND_DOCUMENT},      {".psb", KIND_DOCUMENT},      {".xcf", KIND_DOCUMENT},
    {".pxi", KIND_DOCUMENT}};

template <size_t N>
bool contains_any(const std::string& text, const std::string_view (&markers)[N]) {
  return std::any_of(std::begin(markers), std::end(markers),
                     [&](std::string_view m) { return text.find(m) != std::string::npos; });
}

// Only the last extension counts: "M31.fit.XISF" gives ".xisf", while a file named just ".xisf"
// has no extension and gives an empty string.
std::string lower_suffix(const fs::path& path) { return to_lower(path.filename().extension().string()); }

// Nanoseconds since the epoch as decimal text, so 5 s and 7 ns give "5000000007". It is compared
// for equality with the stored text, so another format would make every recorded file look
// changed.
std::string mtime_text(const struct stat& st) {
  return std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec);
}

// Follows symbolic links and throws on failure, so one file that vanished ends the whole record
// call instead of being skipped.
struct stat status_of(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw_os_error(errno, path.string());
  return st;
}

// Without an expected device nothing is checked. A different st_dev means the path now leads to
// another file system, whose files must not be recorded under this location.
void check_device(const struct stat& st, const RecordOptions& options) {
  if (options.expected_device && static_cast<uint64_t>(st.st_dev) != *options.expected_device) {
    throw storage_identity::StorageIdentityError();
  }
}

// Device and inode together identify a file, so two spellings of one path compare equal. A path
// that cannot be examined counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A stored JSON list; older rows may hold its text.
std::vector<std::string> evidence_list(const std::optional<Json>& stored) {
  std::vector<std::string> out;
  if (!stored) return out;
  Json value = *stored;
  if (value.is_string()) {
    // With exceptions turned off, broken text parses to a discarded value, which is no array and
    // therefore ends as an empty list.
    value = Json::parse(value.get<std::string>(), nullptr, false);
  }
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

Json evidence_json(const std::vector<std::string>& evidence) {
  // Starting from an explicit array stores an empty list as [] instead of null.
  Json list = Json::array();
  for (const std::string& text : evidence) list.push_back(text);
  return list;
}

// What the second pass needs to know about one row. The stage stays empty until that pass derives
// it from the path, and attach_master_counts relies on it.
struct Handed {
  int64_t id = 0;
  fs::path path;
  std::string relative_path;
  std::string file_name;
  std::string suffix;
  std::optional<std::string> stage;
};

// Sets the master counts of one batch's masters from the logs of their own runs.
void attach_master_counts(db::Session& session, const std::vector<Handed>& batch) {
  // Grouping by log folder reads each folder once per batch, however many masters share it. The
  // pointers lead into the batch, which must stay unchanged until the function returns.
  std::map<fs::path, std::vector<const Handed*>> by_logs;
  for (const Handed& h : batch) {
    if (h.stage != wbpp::STAGE_MASTER) continue;
    if (auto logs = wbpp::log_directory(h.path)) by_logs[*logs].push_back(&h);
  }
  for (const auto& [folder, masters] : by_logs) {
    std::vector<fs::path> logs;
    std::error_code ec;
    // An error ends the listing quietly with the logs found so far; a folder that cannot be opened
    // yields none.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (ends_with(name, ".log")) logs.push_back(it->path());
    }
    // Directory order is unspecified, and a later log overwrites the count of an earlier one.
    // Sorted by name, "a.log" with 20 and "b.log" with 25 for the same master reliably give 25.
    std::sort(logs.begin(), logs.end());
    std::map<std::string, int64_t> counts;
    for (const fs::path& log_path : logs) {
      for (auto& [name, count] : wbpp::master_frame_counts(log_path)) counts[name] = count;
    }
    for (const Handed* h : masters) {
      const auto it = counts.find(h->file_name);
      // A master that no log names is set to null, which also clears a count left from an earlier
      // scan.
      session.exec("UPDATE pipeline_artifact SET master_frame_count = ? WHERE id = ?",
                   {it == counts.end() ? db::null_value() : db::Value(it->second), h->id});
    }
  }
}

}  // namespace

// Needs the suffix in lower case with its dot; ".XISF" or "xisf" finds nothing.
std::optional<std::string_view> suffix_kind(std::string_view suffix) {
  for (const SuffixKind& sk : SUFFIX_KINDS) {
    if (sk.suffix == suffix) return sk.kind;
  }
  return std::nullopt;
}

void ArtifactTally::count(const std::string& kind, int64_t size) {
  ++by_kind[kind];
  bytes_seen += size;
}

int64_t ArtifactTally::files() const {
  int64_t total = 0;
  for (const auto& [kind, n] : by_kind) total += n;
  return total;
}

// The suffix decides whether the file is processing output at all, then the stem may refine the
// kind. "master_light.xisf" becomes a stack and "m31_thumb.psd" a preview. "stack_thumb.xisf"
// stays a stack because that test comes first, and "stack.jpg" stays a preview because only
// intermediates can become stacks.
std::optional<Classification> classify_file(const fs::path& path) {
  const std::string suffix = lower_suffix(path);
  const auto kind = suffix_kind(suffix);
  if (!kind) return std::nullopt;
  Classification c{std::string(*kind), {suffix + " is not a format a camera writes"}};
  const std::string stem = to_lower(path.filename().stem().string());
  if (*kind == KIND_INTERMEDIATE && contains_any(stem, STACK_MARKERS)) {
    c.kind = KIND_STACK;
    c.evidence.emplace_back("named like a stack");
  } else if (contains_any(stem, PREVIEW_MARKERS)) {
    c.kind = KIND_PREVIEW;
    c.evidence.emplace_back("named like a preview");
  }
  return c;
}

// A failed stat or a device mismatch throws out of the call; in the first pass this happens before
// its commit.
ArtifactTally record(db::Session& session, const db::StorageLocation& location, const std::vector<Entry>& entries,
                     std::optional<int64_t> scan_root_id, const std::string& scanned_at,
                     const RecordOptions& options) {
  ArtifactTally tally;
  // A volume of unknown behaviour is taken as case-sensitive, so names differing only in case
  // count as separate files.
  const bool case_sensitive = options.case_sensitive.value_or(true);

  // First pass: take stock from directory metadata only.
  std::vector<db::PipelineArtifact> rows =
      db::select<db::PipelineArtifact>(session, "WHERE storage_location_id = ? ORDER BY id", {location.id});
  // Both indexes hold positions in rows, which therefore keeps its size from here on. New files
  // are not added, so an entry is matched only against rows that existed before the call.
  std::unordered_map<std::string, size_t> by_path;
  std::unordered_map<std::string, std::vector<size_t>> by_folded;
  std::unique_ptr<platform::VolumeFacts> own_facts;
  // Facts read here belong to own_facts, which has to outlive the reference below; facts passed in
  // by the caller are only borrowed.
  if (!options.facts) own_facts = platform::read_volume_facts();
  platform::VolumeFacts& facts = options.facts ? *options.facts : *own_facts;
  const std::string mount = location.last_known_mount.value_or("");
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string key = storage_paths::existing_catalogue_path(rows[i].relative_path, mount, facts);
    // If two rows arrive at the same key, the one with the higher id wins.
    by_path[key] = i;
    if (!case_sensitive) by_folded[casefold(key)].push_back(i);
  }

  std::vector<Handed> handed;
  const int64_t n = static_cast<int64_t>(entries.size());
  for (int64_t index = 1; index <= n; ++index) {
    const Entry& entry = entries[static_cast<size_t>(index - 1)];
    if (index % DESCRIBE_BATCH == 0 || index == n) {
      LOG.info(cat("at processing file ", index, " of ", n, ": ", entry.path.string()));
    }
    const struct stat st = status_of(entry.path);
    check_device(st, options);
    const int64_t size = static_cast<int64_t>(st.st_size);
    const std::string mtime = mtime_text(st);
    tally.count(entry.classification.kind, size);

    db::PipelineArtifact* row = nullptr;
    if (auto it = by_path.find(entry.relative_path); it != by_path.end()) {
      row = &rows[it->second];
    } else if (!case_sensitive) {
      // Equality after case folding is only a hint; the row is taken over when both paths lead to
      // the same file on disk. An entry "master/a.xisf" can thus reuse the row of "Master/a.xisf".
      // Without a known mount this cannot be tested, and the file is recorded as new.
      if (auto f = by_folded.find(casefold(entry.relative_path)); f != by_folded.end()) {
        for (size_t i : f->second) {
          if (location.last_known_mount && same_file(fs::path(*location.last_known_mount) / rows[i].relative_path, entry.path)) {
            row = &rows[i];
            break;
          }
        }
      }
    }

    db::PipelineArtifact fresh;
    if (row) {
      // An import that already claims the row keeps it, even when a later scan finds the file
      // again.
      if (!row->scan_root_id) row->scan_root_id = scan_root_id;
      row->relative_path = entry.relative_path;
      row->scanned_at = scanned_at;
      // Equal size and time mean the content is taken as unchanged. If it is also described, only
      // path and scan time are refreshed and the file is not opened again. Otherwise it counts as
      // both unchanged and backfilled and goes on like a new file.
      if (row->file_size_bytes == size && row->file_mtime == mtime) {
        ++tally.unchanged;
        if (row->described_at) {
          db::update(session, *row);
          continue;
        }
        ++tally.backfilled;
      }
    } else {
      fresh.storage_location_id = location.id;
      fresh.scan_root_id = scan_root_id;
      fresh.relative_path = entry.relative_path;
      fresh.scanned_at = scanned_at;
      row = &fresh;
      ++tally.added;
    }
    row->file_name = entry.path.filename().string();
    row->file_size_bytes = size;
    row->file_mtime = mtime;
    row->kind = entry.classification.kind;
    row->evidence = evidence_json(entry.classification.evidence);
    // The stored details of a changed file belong to its former content, so the mark is cleared
    // until the file has been described again.
    row->described_at.reset();
    if (row == &fresh) {
      db::insert(session, fresh);
    } else {
      db::update(session, *row);
    }

    const std::string suffix = lower_suffix(entry.path);
    // The row stays undescribed, so a later scan without this option picks the file up, and until
    // then cleanup_candidates leaves its run out.
    if (options.skip_xisf && suffix == xisf_reader::SUFFIX) {
      ++tally.skipped;
      continue;
    }
    handed.push_back(Handed{row->id, entry.path, entry.relative_path, *row->file_name, suffix, std::nullopt});
  }
  // Commits the stock before the slow part begins, so that a stop or an error while describing
  // leaves every file recorded.
  session.commit();
  LOG.info(cat(n, " processing files recorded, ", handed.size(), " of them to open, ", tally.skipped, " XISF skipped"));

  // Second pass: open and describe, between files open to a stop.
  const int64_t to_open = static_cast<int64_t>(handed.size());
  std::vector<Handed> batch;
  // Descriptions and master counts of a batch are committed together. If the counts came in a
  // later commit, an interruption could leave a described master without one, and the next scan
  // would pass over it as unchanged.
  auto write_batch = [&] {
    attach_master_counts(session, batch);
    session.commit();
    batch.clear();
  };
  for (int64_t index = 1; index <= to_open; ++index) {
    Handed& h = handed[static_cast<size_t>(index - 1)];
    if (options.should_stop && options.should_stop()) {
      tally.stopped = true;
      LOG.warning(cat("asked to stop: ", tally.described, " of ", to_open,
                      " processing files described, the rest keep their entry and are described by the next scan"));
      // Leaving the loop still leads through write_batch and reroute_projects, so the files
      // described so far are kept and assigned.
      break;
    }
    if (options.on_file) options.on_file(index, to_open, h.path.string());
    LOG.debug(cat("describing processing file ", index));
    if (index % DESCRIBE_BATCH == 0 || index == to_open) {
      LOG.info(cat("described ", index, " of ", to_open, " processing files, at ", h.path.string()));
    }
    std::optional<Json> keywords;
    // Only XISF files are read for keywords, by the caller's reader if one is given; for other
    // formats the value stays empty.
    if (h.suffix == xisf_reader::SUFFIX) {
      keywords = options.read_keywords ? options.read_keywords(h.path) : xisf_reader::read_keywords(h.path);
    }
    std::optional<std::string> signature;
    // Step and signature come from the relative path, not from the content. Files outside the
    // pipeline formats store null for both.
    if (std::find(std::begin(PIPELINE_FORMATS), std::end(PIPELINE_FORMATS), h.suffix) != std::end(PIPELINE_FORMATS)) {
      h.stage = wbpp::stage_of(h.relative_path);
      signature = wbpp::signature_for(h.relative_path);
    }
    // Checked again after reading, because another volume may have been mounted since the first
    // pass. A mismatch throws before the update, so details from the wrong device are not stored
    // and the row stays undescribed.
    check_device(status_of(h.path), options);
    session.exec(
        "UPDATE pipeline_artifact SET pipeline_stage = ?, config_signature = ?, source_frame_type = ?, object = ?, "
        "described_at = ? WHERE id = ?",
        {db::to_value(h.stage), db::to_value(signature), db::to_value(xisf_reader::frame_type_of(keywords)),
         db::to_value(xisf_reader::object_of(keywords)), now_text(), h.id});
    ++tally.described;
    if (h.stage) ++tally.by_stage[*h.stage];
    // Copied only now, after the stage is set, since the master counts are chosen by it.
    batch.push_back(h);
    if (tally.described % DESCRIBE_BATCH == 0) write_batch();
  }
  // Writes what remains after the last full batch; with nothing left it merely commits.
  write_batch();

  // Runs after all descriptions because it reads the objects and signatures they stored. No commit
  // follows its updates here.
  reroute_projects(session);
  return tally;
}

// An alias takes precedence over a project with the normalised name, and the join ignores aliases
// whose project is gone. Misses are cached too, so each distinct object is looked up once per
// cache. A cache must therefore not be kept across changes to projects or aliases.
std::optional<int64_t> resolve_project_id(db::Session& session, const std::optional<std::string>& raw_object,
                                          std::map<std::string, std::optional<int64_t>>& cache) {
  if (!target_names::is_target(raw_object)) return std::nullopt;
  if (auto it = cache.find(*raw_object); it != cache.end()) return it->second;
  std::optional<int64_t> answer;
  if (auto alias = session.query_one(
          "SELECT a.project_id FROM object_alias AS a JOIN project AS p ON p.id = a.project_id WHERE a.raw_object = ?",
          {*raw_object})) {
    answer = alias->integer(0);
  } else if (auto project = session.query_one("SELECT id FROM project WHERE name = ? ORDER BY id LIMIT 1",
                                              {target_names::normalise_target_name(*raw_object)})) {
    answer = project->integer(0);
  }
  cache.emplace(*raw_object, answer);
  return answer;
}

// Resolves each row by its own object first, then lets rows without an answer inherit. Suppose in
// one run signature A resolves to project 7 and signature B to project 9. A row with A but no
// usable object gets 7, while a row with signature C falls back to the run, finds both 7 and 9,
// and stays without a project.
int64_t reroute_projects(db::Session& session) {
  struct Row {
    int64_t id;
    std::optional<std::string> run;
    std::optional<std::string> signature;
    std::optional<int64_t> project_id;
    std::optional<Json> evidence;
    std::optional<int64_t> own;
  };
  std::vector<Row> rows;
  std::map<std::string, std::optional<int64_t>> cache;
  // Runs parallel to rows: objects[i] belongs to rows[i]. Both are filled completely before any
  // lookup or update, so the table is not changed while it is being read.
  std::vector<std::optional<std::string>> objects;
  session.each("SELECT id, relative_path, object, config_signature, project_id, evidence FROM pipeline_artifact ORDER BY id",
               {}, [&](const db::Row& r) {
                 rows.push_back(Row{r.integer(0), wbpp::pipeline_root(r.text(1)), r.opt_text(3), r.opt_integer(4),
                                    r.opt_json(5), std::nullopt});
                 objects.push_back(r.opt_text(2));
               });

  std::map<std::string, std::set<int64_t>> run_projects;
  std::map<std::pair<std::string, std::string>, std::set<int64_t>> signature_projects;
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    row.own = resolve_project_id(session, objects[i], cache);
    // Only rows resolved by their own object feed the sets, so an inherited project is never
    // passed on as if it were proof.
    if (!row.own || !row.run) continue;
    run_projects[*row.run].insert(*row.own);
    if (row.signature) signature_projects[{*row.run, *row.signature}].insert(*row.own);
  }

  int64_t changed = 0;
  for (const Row& row : rows) {
    std::optional<int64_t> project = row.own;
    bool inherited = false;
    if (!project && row.run) {
      const std::set<int64_t>* candidates = nullptr;
      if (row.signature) {
        auto it = signature_projects.find({*row.run, *row.signature});
        if (it != signature_projects.end() && !it->second.empty()) candidates = &it->second;
      }
      if (!candidates) {
        auto it = run_projects.find(*row.run);
        if (it != run_projects.end()) candidates = &it->second;
      }
      // Only a single project is inherited. A signature with two projects is not widened to its
      // run, whose set contains both as well.
      if (candidates && candidates->size() == 1) {
        project = *candidates->begin();
        inherited = true;
      }
    }
    // The marker is stripped and added again at the end, so it appears at most once and disappears
    // when the row no longer inherits. Comparing with the stored list avoids needless writes on
    // repeated calls.
    const std::vector<std::string> stored = evidence_list(row.evidence);
    std::vector<std::string> evidence;
    for (const std::string& text : stored) {
      if (text != INHERITED) evidence.push_back(text);
    }
    if (inherited) evidence.emplace_back(INHERITED);
    if (evidence != stored) {
      session.exec("UPDATE pipeline_artifact SET evidence = ? WHERE id = ?",
                   {db::json_value(evidence_json(evidence)), row.id});
    }
    // An empty result also clears a project assigned earlier, for instance when its run has become
    // ambiguous. Only project changes are counted, not evidence updates.
    if (project != row.project_id) {
      session.exec("UPDATE pipeline_artifact SET project_id = ? WHERE id = ?", {db::to_value(project), row.id});
      ++changed;
    }
  }
  return changed;
}

}  // namespace corvane::processing_output
