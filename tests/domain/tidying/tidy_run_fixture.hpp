#pragma once
// Real files on disk with their catalogue rows, for the duplicate and offload runs: each file is
// written below the test's folder and catalogued on the volume that holds it, the way a scan
// would place it, so a run's moves land on catalogue volumes the system itself would pick.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"

namespace corvane::test {

class TidyRunTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    session_.emplace(engine_);
    fs::create_directories(tree());
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }
  db::Session& db() { return *session_; }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  fs::path tree() const { return root() / "archive"; }

  // The catalogue volume of the file system holding `path`.
  db::StorageLocation location_of(const fs::path& path) { return organizer::location_for(db(), path); }

  // A frame file with `content` at `rel` below the tree, catalogued with its hash and size.
  int64_t frame_file(const std::string& rel, const std::string& content, const fs::path& base = {}) {
    const fs::path path = (base.empty() ? tree() : base) / rel;
    write_file(path, content);
    const db::StorageLocation location = location_of(path);
    db::Frame frame;
    frame.storage_location_id = location.id;
    frame.relative_path = organizer::relative_to_volume(path, location);
    frame.file_name = path.filename().string();
    frame.frame_type = "light";
    frame.file_hash = sha256_hex(content);
    frame.file_size_bytes = static_cast<int64_t>(content.size());
    db::insert(db(), frame);
    return frame.id;
  }
  // A processing-output file of a run, catalogued with its stage and configuration.
  int64_t artifact_file(const std::string& rel, const std::string& stage, const std::string& content,
                        const std::string& signature = "light|bin1|exp300.0|filtL", const fs::path& base = {}) {
    const fs::path path = (base.empty() ? tree() : base) / rel;
    write_file(path, content);
    const db::StorageLocation location = location_of(path);
    db::PipelineArtifact artifact{.storage_location_id = location.id,
                                  .relative_path = organizer::relative_to_volume(path, location),
                                  .file_size_bytes = static_cast<int64_t>(content.size())};
    artifact.file_name = path.filename().string();
    artifact.kind = stage == "master" ? "master" : "intermediate";
    artifact.pipeline_stage = stage;
    artifact.config_signature = signature;
    artifact.described_at = "2024-03-02T10:00:00Z";
    db::insert(db(), artifact);
    return artifact.id;
  }
  // The path a frame or artifact row names now, or nothing without a mount.
  std::optional<fs::path> path_of(const std::string& table, int64_t id) {
    const auto row = db().query_one("SELECT t.relative_path, sl.last_known_mount FROM " + table +
                                        " AS t JOIN storage_location AS sl ON sl.id = t.storage_location_id "
                                        "WHERE t.id = ?",
                                    {id});
    if (!row || row->is_null(1)) return std::nullopt;
    return fs::path(row->text(1)) / row->text(0);
  }
  // Every regular file below `folder` (relative path → SHA-256).
  static std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) out[fs::relative(entry.path(), folder).string()] = sha256_hex(read_file(entry.path()));
    }
    return out;
  }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

}  // namespace corvane::test
