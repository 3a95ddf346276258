#pragma once
// A temporary profile with the process-wide catalogue, a capture tree of small FITS files
// written at test time and catalogued by the real scan, a destination folder, and the real
// file-I/O helper (the program itself).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "support/profile.hpp"

namespace corvane::test {

// The helper of these tests: the program itself with "--backup-file-io".
backup_io::Options real_helper();

class BackupTest : public ProfileTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path tree() const { return root() / "archive"; }
  fs::path destination() const { return root() / "drive" / "backups"; }

  // A 4×4 FITS capture at `rel` below the tree; `seed` makes its pixels (and so its checksum)
  // differ from other captures.
  void capture(const std::string& rel, const std::string& type = "Light Frame", int seed = 0,
               const std::string& filter = "Ha", double exposure = 300.0);
  // Scans the tree into the catalogue (checksums when asked) and commits.
  void scan(bool hashes = false);
  // The frame id of the capture at `rel`.
  int64_t frame_id(const std::string& rel);
  // A project holding the frames at `rels`.
  int64_t project(const std::string& name, const std::vector<std::string>& rels);
  // A job of all raw data into the destination.
  backup_jobs::Job job(std::optional<std::vector<int64_t>> projects = std::nullopt) const;

  // The text of the ValueError `fn` raises, or "<no error>".
  template <class F>
  static std::string refusal(F&& fn) {
    try {
      fn();
    } catch (const Error& e) {
      return e.message();
    }
    return "<no error>";
  }

  // Log records written while the test runs.
  std::vector<std::string> logs;

 private:
  int log_sink_ = 0;
};

}  // namespace corvane::test
