/*
 * Builds its reports from the pipeline_artifact rows, leaving plain grouping to SQL and settling
 * the final order in memory. The optional project limit is one SQL fragment with its bound value,
 * appended to a WHERE that already holds a condition. Step order comes from wbpp::STAGES through a
 * single ranking helper, so the per-step balance and the steps inside a cleanup candidate sort
 * alike. The cleanup search first gathers the runs to leave out, then folds the remaining rows
 * into groups, and last keeps the groups that hold both a master and other steps.
 */
#include "domain/ingest/processing_figures.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "domain/headers/wbpp.hpp"

namespace corvane::processing_figures {
namespace {

// Position of a step in the batch order; unknown steps after the known ones, no step last.
size_t stage_rank(const std::optional<std::string>& stage) {
  if (!stage) return wbpp::STAGES.size() + 1;
  const auto found = std::find(wbpp::STAGES.begin(), wbpp::STAGES.end(), *stage);
  return found == wbpp::STAGES.end() ? wbpp::STAGES.size() : static_cast<size_t>(found - wbpp::STAGES.begin());
}

void sort_stages(std::vector<StageSummary>& stages) {
  std::stable_sort(stages.begin(), stages.end(), [](const StageSummary& a, const StageSummary& b) {
    const size_t ra = stage_rank(a.stage), rb = stage_rank(b.stage);
    // Only unknown steps can share a rank under different names, so the name comparison below
    // orders just those and keeps the result independent of the row order.
    if (ra != rb) return ra < rb;
    return a.stage < b.stage;
  });
}

std::string last_segment(const std::string& path) {
  // Either separator ends a folder, so "run/master/a.xisf" and "run\master\a.xisf" both give
  // "a.xisf"; a path ending in a separator gives an empty string.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string name_of(const std::optional<std::string>& file_name, const std::string& relative_path) {
  // An empty stored name is treated like a null one, so the path gets its chance in both cases.
  return file_name && !file_name->empty() ? *file_name : last_segment(relative_path);
}

// "" (match every project) or " AND project_id = ?" with its value.
std::pair<std::string, db::Params> project_filter(std::optional<int64_t> project_id) {
  // The fragment starts with AND, so the statement needs a WHERE condition before it, and its
  // value must be bound after those of earlier placeholders.
  if (!project_id) return {"", {}};
  return {" AND project_id = ?", {*project_id}};
}

}  // namespace

bool StageSummary::is_master() const { return stage && *stage == wbpp::STAGE_MASTER; }

std::string Master::configuration() const { return wbpp::describe_signature(config_signature); }

std::string CleanupCandidate::configuration() const { return wbpp::describe_signature(config_signature); }

int64_t CleanupCandidate::files() const {
  int64_t total = 0;
  for (const auto& stage : stages) total += stage.files;
  return total;
}

// Masters never enter the stages of a candidate built by cleanup_candidates, so their size is not
// part of this sum.
int64_t CleanupCandidate::reclaimable_bytes() const {
  int64_t total = 0;
  for (const auto& stage : stages) total += stage.bytes;
  return total;
}

std::vector<StageSummary> stage_summary(db::Session& db, std::optional<int64_t> project_id) {
  const auto [filter, params] = project_filter(project_id);
  std::vector<StageSummary> out;
  // The condition 1 = 1 gives the AND fragment something to attach to. Rows with a null step form
  // one group of their own.
  for (const auto& row : db.query("SELECT pipeline_stage, COUNT(*), COALESCE(SUM(COALESCE(file_size_bytes, 0)), 0) "
                                  "FROM pipeline_artifact WHERE 1 = 1" +
                                      filter + " GROUP BY pipeline_stage",
                                  params)) {
    out.push_back({.stage = row.opt_text(0), .files = row.integer(1), .bytes = row.integer(2)});
  }
  sort_stages(out);
  return out;
}

std::vector<Master> masters(db::Session& db, std::optional<int64_t> project_id) {
  const auto [filter, params_tail] = project_filter(project_id);
  // The step placeholder stands before the project placeholder in the statement, so its value has
  // to come first.
  db::Params params{std::string(wbpp::STAGE_MASTER)};
  params.insert(params.end(), params_tail.begin(), params_tail.end());
  std::vector<Master> out;
  // Rows arrive in id order and the stable sort below keeps it for masters sharing a file name,
  // which makes the list repeatable.
  for (const auto& row : db.query("SELECT file_name, relative_path, config_signature, source_frame_type, "
                                  "master_frame_count, file_size_bytes FROM pipeline_artifact "
                                  "WHERE pipeline_stage = ?" +
                                      filter + " ORDER BY id",
                                  params)) {
    const std::string path = row.text(1);
    // A missing size becomes 0, while a missing frame count stays null and so remains distinct
    // from a count of 0.
    out.push_back({.file_name = name_of(row.opt_text(0), path),
                   .relative_path = path,
                   .config_signature = row.opt_text(2),
                   .source_frame_type = row.opt_text(3),
                   .frame_count = row.opt_integer(4),
                   .bytes = row.opt_integer(5).value_or(0)});
  }
  // Byte-wise comparison of UTF-8 text is code-point order.
  std::stable_sort(out.begin(), out.end(), [](const Master& a, const Master& b) { return a.file_name < b.file_name; });
  return out;
}

// A run with one signature, a master of 500 bytes and two intermediates of 40 and 60 bytes gives
// one candidate with 2 files and 100 reclaimable bytes.
std::vector<CleanupCandidate> cleanup_candidates(db::Session& db, std::optional<int64_t> project_id) {
  // Runs with output nobody has fully described yet, whatever the project: their remaining rows
  // could pass for a finished run whose copies were partly removed.
  std::set<std::string> unfinished;
  db.each("SELECT relative_path FROM pipeline_artifact WHERE described_at IS NULL", {}, [&](const db::Row& row) {
    // Output without a run folder shares the empty key with runs at the top of a volume, so one
    // undescribed row there holds back every group under that key.
    unfinished.insert(wbpp::pipeline_root(row.text(0)).value_or(""));
  });

  struct Group {
    std::string run;
    std::string signature;
    std::optional<int64_t> project_id;
    std::vector<std::string> master_files;
    std::optional<int64_t> master_frames;
    bool has_master = false;
    std::map<std::optional<std::string>, StageSummary> intermediates;
  };
  std::vector<Group> groups;
  // Holds positions instead of pointers because a growing vector may move its groups. The vector
  // keeps the order of first appearance, which also settles ties in the final sort.
  std::map<std::pair<std::string, std::string>, size_t> index;

  const auto [filter, params] = project_filter(project_id);
  db.each("SELECT relative_path, file_name, pipeline_stage, config_signature, master_frame_count, file_size_bytes, "
          "project_id FROM pipeline_artifact WHERE config_signature IS NOT NULL AND pipeline_stage IS NOT NULL" +
              filter + " ORDER BY id",
          params, [&](const db::Row& row) {
            const std::string path = row.text(0);
            const std::string run = wbpp::pipeline_root(path).value_or("");
            if (unfinished.contains(run)) return;
            const std::string signature = row.text(3);
            const auto key = std::make_pair(run, signature);
            auto found = index.find(key);
            if (found == index.end()) {
              found = index.emplace(key, groups.size()).first;
              groups.push_back({.run = run, .signature = signature});
            }
            // Taken after the push_back above, since growth of the vector would invalidate an
            // earlier reference.
            Group& group = groups[found->second];
            // The first row by id that has a project decides for the group; later rows with
            // another project are still counted but do not change it.
            if (!group.project_id) group.project_id = row.opt_integer(6);
            const std::string stage = row.text(2);
            const int64_t bytes = row.opt_integer(5).value_or(0);
            // Master rows supply names and frame counts only. The early return keeps their bytes
            // out of the intermediates.
            if (stage == wbpp::STAGE_MASTER) {
              group.has_master = true;
              const std::string name = name_of(row.opt_text(1), path);
              if (!name.empty()) group.master_files.push_back(name);
              // Counts of 30, null and 45 leave 45; a null never replaces a known count.
              if (const auto count = row.opt_integer(4); count && (!group.master_frames || *count > *group.master_frames)) {
                group.master_frames = count;
              }
              return;
            }
            // The first row of a step creates an entry with zero counts and no name, so the name
            // has to be set here.
            StageSummary& summary = group.intermediates[stage];
            summary.stage = stage;
            summary.files += 1;
            summary.bytes += bytes;
          });

  // Lookups without a usable name are kept as well, so each project id is queried once per call.
  std::map<int64_t, std::optional<std::string>> names;
  const auto project_name = [&](int64_t id) -> std::optional<std::string> {
    const auto found = names.find(id);
    if (found != names.end()) return found->second;
    auto name = db.scalar("SELECT name FROM project WHERE id = ?", {id});
    std::optional<std::string> text;
    if (name && std::holds_alternative<std::string>(*name)) text = std::get<std::string>(*name);
    names.emplace(id, text);
    return text;
  };

  std::vector<CleanupCandidate> out;
  for (Group& group : groups) {
    // Without a master there is no finished result, and without intermediates there is nothing to
    // reclaim.
    if (!group.has_master || group.intermediates.empty()) continue;
    CleanupCandidate candidate{.project_id = group.project_id,
                               .run = group.run,
                               .config_signature = group.signature,
                               .master_frames = group.master_frames};
    if (group.project_id) candidate.project_name = project_name(*group.project_id);
    std::sort(group.master_files.begin(), group.master_files.end());
    candidate.master_files = std::move(group.master_files);
    for (auto& [stage, summary] : group.intermediates) candidate.stages.push_back(summary);
    // The map delivers the steps ordered by name, so they are brought into step order here.
    sort_stages(candidate.stages);
    out.push_back(std::move(candidate));
  }
  std::stable_sort(out.begin(), out.end(), [](const CleanupCandidate& a, const CleanupCandidate& b) {
    return a.reclaimable_bytes() > b.reclaimable_bytes();
  });
  return out;
}

std::vector<ArtifactSummary> summary(db::Session& db) {
  std::vector<ArtifactSummary> out;
  for (const auto& row : db.query("SELECT kind, COUNT(*), COALESCE(SUM(COALESCE(file_size_bytes, 0)), 0) "
                                  "FROM pipeline_artifact GROUP BY kind")) {
    out.push_back({.kind = row.text(0), .files = row.integer(1), .bytes = row.integer(2)});
  }
  std::stable_sort(out.begin(), out.end(), [](const ArtifactSummary& a, const ArtifactSummary& b) {
    // Kinds are unique after the grouping, so the comparison by kind settles every tie in bytes.
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.kind < b.kind;
  });
  return out;
}

}  // namespace corvane::processing_figures
