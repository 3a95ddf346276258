#pragma once
// A catalogue of its own per test, a capture tree written at test time (FITS through cfitsio,
// XISF as bytes), a fixed clock so that two runs write the same times, and a dump of every
// table to compare whole catalogues.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "domain/ingest/scanner.hpp"
#include "support/profile.hpp"

namespace corvane::test {

namespace fx = fixtures;

// Keywords of one capture.
struct Shot {
  std::string type = "Light Frame";
  std::string object;  // no OBJECT card when empty
  std::string date_obs = "2024-03-01T21:00:00";
  std::string filter;  // no FILTER card when empty
  double exposure = 300.0;
  std::string camera = "ZWO ASI2600MM Pro";
  std::string telescope = "Esprit 100";
  double focal_length = 550.0;
};

class IngestTest : public ProfileTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  db::Session& db() { return *session_; }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  // Closes the catalogue so another process can own it, and opens it again.
  void close_catalogue();
  void reopen_catalogue();
  // The capture tree below the test's temporary folder.
  fs::path tree() const { return root() / "archive"; }

  // Writes a FITS capture at `rel` below the tree.
  void capture(const std::string& rel, const Shot& shot);
  void fits(const std::string& rel, const fx::Cards& cards);
  void bytes(const std::string& rel, const std::string& content);

  // Scans a folder below the tree (the tree itself by default) and commits like a caller.
  scanner::ScanResult scan(const std::string& rel = "", scanner::ScanOptions options = {});

  // Every table's rows as text, in row order.
  std::string dump();
  static std::string dump(db::Session& session);

  // One column of the frame at `rel` (below the tree), as text ("NULL" for null).
  std::string frame_value(const std::string& rel, const std::string& column);
  int64_t count(const std::string& table, const std::string& where = "1 = 1", const db::Params& params = {});

  // Log records written while the test runs.
  std::vector<std::string> logs;

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
  int log_sink_ = 0;
};

// The cards of a shot, for tests that add their own.
fx::Cards cards_of(const Shot& shot);

}  // namespace corvane::test
