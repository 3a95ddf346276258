#pragma once
// A catalogue of its own per test and one open session on it (never committed: rows live as
// long as the test).

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "support/profile.hpp"

namespace corvane::test {

class TunablesTest : public ProfileTest {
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

  void put_setting(const std::string& key, std::optional<Json> value) {
    db::AppSetting row{key, std::move(value)};
    if (db::update(db(), row) == 0) db::insert(db(), row);
  }
  std::optional<Json> setting(const std::string& key) {
    const auto row = db::get<db::AppSetting>(db(), db::Params{key});
    return row ? row->value : std::nullopt;
  }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

}  // namespace corvane::test
