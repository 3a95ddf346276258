#include "ui/file_browser_archive.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"

namespace corvane::test {
namespace {

const std::array<const char*, 7> FILTERS{"Ha", "OIII", "SII", "L", "R", "G", "B"};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Night n on a calendar of 28-day months from 2019-01-01.
std::string night_of(int n) { return std::to_string(2019 + n / 336) + "-" + two(n / 28 % 12 + 1) + "-" + two(n % 28 + 1); }

// About twenty cards, so frame rows are as wide as a scan leaves them; the browser never reads them.
Json header_for(const std::string& filter, int seq) {
  Json h = Json::object();
  for (int card = 0; card < 18; ++card) h["KEY" + std::to_string(card)] = "value " + std::to_string(card);
  h["FILTER"] = filter;
  h["SEQUENCE"] = seq;
  return h;
}

}  // namespace

GeneratedArchive generate_archive(db::Session& s, const ArchiveShape& shape) {
  GeneratedArchive out;
  db::StorageLocation archive{.label = "Archive", .volume_id = "fsuuid-archive", .last_known_mount = "/mnt/archive",
                              .last_seen_at = "2024-11-03T08:00:00+00:00"};
  db::insert(s, archive);
  db::StorageLocation copy{.label = "Copy", .volume_id = "fsuuid-copy", .last_known_mount = "/mnt/copy"};
  db::insert(s, copy);
  out.archive = archive.id;
  out.copy = copy.id;
  out.top = "Astro";

  std::vector<int64_t> imports;
  for (int i = 0; i < shape.imports; ++i) {
    db::ScanRoot root{.storage_location_id = i % 3 == 2 ? copy.id : archive.id,
                      .relative_path = "Astro/import" + std::to_string(i),
                      .first_scanned_at = "2024-01-01T20:00:00+00:00",
                      .last_scanned_at = "2024-11-02T21:47:00+00:00",
                      .scan_count = 1 + i % 4,
                      .files_seen = 5000};
    db::insert(s, root);
    imports.push_back(root.id);
  }
  out.first_import = imports.empty() ? 0 : imports.front();

  const int projects = std::max(1, shape.blocks / 3);
  std::vector<int64_t> project_ids;
  for (int p = 0; p < projects; ++p) {
    db::Project project{.name = "Target " + std::to_string(p)};
    db::insert(s, project);
    project_ids.push_back(project.id);
  }

  int made = 0;
  for (int block = 0; block < shape.blocks; ++block) {
    const int p = block % projects;
    const std::string night = night_of(block);
    db::ObservingSession session{.project_id = project_ids[static_cast<size_t>(p)], .session_date = night};
    db::insert(s, session);
    const bool on_copy = block % 3 == 2;
    const int64_t volume = on_copy ? copy.id : archive.id;
    const std::string filter = FILTERS[static_cast<size_t>(block) % FILTERS.size()];
    const std::string folder = "Astro/Target " + std::to_string(p) + "/" + night + "/" + filter;
    if (out.night.empty() && !on_copy) out.night = folder;
    const int count = shape.frames / shape.blocks + (block < shape.frames % shape.blocks ? 1 : 0);
    for (int seq = 0; seq < count; ++seq, ++made) {
      const bool dark = seq % 10 == 9;
      db::Frame frame{.session_id = dark ? std::nullopt : std::optional<int64_t>(session.id),
                      .storage_location_id = volume,
                      .scan_root_id = imports.empty() ? std::nullopt
                                                      : std::optional<int64_t>(imports[static_cast<size_t>(block) % imports.size()]),
                      .relative_path = dark ? "Astro/Calibration/" + night + "/Dark_300s_" + std::to_string(made) + ".fits"
                                            : folder + "/Light_" + filter + "_300s_" + std::to_string(made) + ".fits",
                      .file_size_bytes = 52183040,
                      .frame_type = dark ? "dark" : "light",
                      .exposure_seconds = 300.0,
                      .filter = dark ? std::nullopt : std::optional<std::string>(filter),
                      .raw_header = header_for(filter, seq),
                      .scanned_at = "2024-11-02T21:47:13+00:00"};
      db::insert(s, frame);
    }
  }

  for (int i = 0; i < shape.outputs; ++i) {
    const int p = i % projects;
    const bool master = i % 20 == 0;
    db::PipelineArtifact output{
        .storage_location_id = archive.id,
        .scan_root_id = imports.empty() ? std::nullopt : std::optional<int64_t>(imports.front()),
        .project_id = project_ids[static_cast<size_t>(p)],
        .relative_path = "Processing/Target " + std::to_string(p) + (master ? "/master/m" : "/calibrated/c") +
                         std::to_string(i) + ".xisf",
        .file_size_bytes = 104857600,
        .pipeline_stage = master ? "master" : "calibrated",
        .scanned_at = "2024-11-04T10:00:00+00:00"};
    db::insert(s, output);
  }

  db::IgnoredPath ignored{.storage_location_id = copy.id, .relative_path = "Astro/Calibration"};
  db::insert(s, ignored);
  db::CapturePurposeRule auxiliary{.storage_location_id = archive.id, .relative_path = "Astro/Target 1",
                                   .purpose = "auxiliary"};
  db::insert(s, auxiliary);
  return out;
}

}  // namespace corvane::test
