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
#include "support/catalogue_test.hpp"

namespace corvane::test {

class TunablesTest : public CatalogueTest {
 protected:

  void put_setting(const std::string& key, std::optional<Json> value) {
    db::AppSetting row{key, std::move(value)};
    if (db::update(db(), row) == 0) db::insert(db(), row);
  }
  std::optional<Json> setting(const std::string& key) {
    const auto row = db::get<db::AppSetting>(db(), db::Params{key});
    return row ? row->value : std::nullopt;
  }
};

}  // namespace corvane::test
