#pragma once
// A catalogue of its own per test and one open session on it (never committed unless a test
// commits: the rows live as long as the test).

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"

namespace corvane::test {

class CatalogueTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    session_.emplace(engine_);
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }

  db::Session& db() { return *session_; }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

}  // namespace corvane::test
