#include "domain/tidying/offload.hpp"

#include "domain/ingest/processing_figures.hpp"
#include "util/text.hpp"

namespace corvane::offload {
namespace {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  for (std::string& part : split(path, "/")) {
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

std::string group_key(std::string_view run, std::string_view signature) {
  return std::string(run) + "|" + std::string(signature);
}

std::vector<OffloadGroup> groups(db::Session& session) {
  std::vector<OffloadGroup> out;
  for (const processing_figures::CleanupCandidate& candidate : processing_figures::cleanup_candidates(session)) {
    OffloadGroup group{.key = group_key(candidate.run, candidate.config_signature),
                       .run = candidate.run,
                       .configuration = candidate.configuration(),
                       .project_name = candidate.project_name,
                       .master_files = candidate.master_files,
                       .files = candidate.files(),
                       .bytes = candidate.reclaimable_bytes(),
                       .stages = {}};
    for (const processing_figures::StageSummary& stage : candidate.stages) {
      if (stage.stage && stage.files > 0 && !stage.is_master()) group.stages.push_back(*stage.stage);
    }
    out.push_back(std::move(group));
  }
  return out;
}

std::string relative_target(std::string_view relative_path, std::string_view run) {
  const std::vector<std::string> path = components(relative_path);
  const std::vector<std::string> folders = components(run);
  if (folders.empty()) return path.empty() ? std::string() : path.back();
  std::vector<std::string> out(folders.size() > 1 ? folders.end() - 2 : folders.begin(), folders.end());
  if (path.size() > folders.size()) out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(folders.size()), path.end());
  return join(out, "/");
}

}  // namespace corvane::offload
