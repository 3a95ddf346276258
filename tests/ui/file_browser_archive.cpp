/*
 * Builds on a session the caller owns: the shared generator fills the catalogue first, then plain
 * SQL and record inserts add what browsing needs on top. The volume ids read back from the
 * generated rows feed every later step, so that lookup has to precede the block query and the
 * inserts.
 */
#include "ui/file_browser_archive.hpp"

#include "db/crud.hpp"
#include "db/records.hpp"

namespace corvane::test {

BrowserArchive generate_browser_archive(db::Session& s, const bench::ArchiveShape& shape, int outputs) {
  bench::fill_archive(s, shape);
  BrowserArchive out;
  // Any label other than "Copy" lands in `archive`, and with several such volumes the highest id
  // wins.
  for (const auto& row : s.query("SELECT id, label FROM storage_location ORDER BY id")) {
    (row.text(1) == "Copy" ? out.copy : out.archive) = row.integer(0);
  }
  s.exec("UPDATE storage_location SET last_known_mount = '/mnt/' || lower(label), "
         "last_seen_at = '2025-11-12T08:00:00+00:00'");
  out.top = "Astro";
  // Offset 1000 picks the archive volume's 1001st frame by id; a smaller shape yields no row and
  // leaves `block` empty.
  const auto block = s.query_one(
      "SELECT relative_path FROM frame WHERE storage_location_id = ? ORDER BY id LIMIT 1 OFFSET 1000", {out.archive});
  if (block) {
    const std::string path = block->text(0);
    out.block = path.substr(0, path.rfind('/'));
  }

  const auto projects = s.query("SELECT id, name FROM project ORDER BY id");
  for (int i = 0; i < outputs && !projects.empty(); ++i) {
    // Outputs rotate through the projects: with three, output 4 goes to index 1.
    const auto& project = projects[static_cast<size_t>(i) % projects.size()];
    // Outputs 0, 20, 40 and so on are masters, so 2000 outputs give 100; the number in the name
    // keeps paths distinct.
    const bool master = i % 20 == 0;
    db::PipelineArtifact output{.storage_location_id = out.archive,
                                .project_id = project.integer(0),
                                .relative_path = "Processing/" + project.text(1) + "/" +
                                                 (master ? "master/m" : "calibrated/c") + std::to_string(i) + ".xisf",
                                .file_size_bytes = 104857600,
                                .pipeline_stage = master ? "master" : "calibrated",
                                .scanned_at = "2025-11-11T22:00:00+00:00"};
    db::insert(s, output);
  }
  db::IgnoredPath ignored{.storage_location_id = out.copy, .relative_path = "Astro"};
  db::insert(s, ignored);
  db::CapturePurposeRule auxiliary{.storage_location_id = out.archive, .relative_path = "Processing",
                                   .purpose = "auxiliary"};
  db::insert(s, auxiliary);
  return out;
}

}  // namespace corvane::test
