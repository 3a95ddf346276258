#pragma once
// A catalogue of its own per test (see the archive fixture) with helpers for the rows that merges
// leave behind, and a way to try a case and take it back.

#include <functional>
#include <string>

#include "domain/archive/archive_fixture.hpp"
#include "util/json.hpp"

namespace corvane::test {

class NightsTest : public ArchiveTest {
 protected:
  int64_t project_at(const std::string& name, const std::string& created_at) {
    return project({.name = name, .created_at = created_at});
  }
  int64_t session_merge(db::SessionMerge row) {
    db::insert(db(), row);
    return row.id;
  }
  int64_t project_merge(db::ProjectMerge row) {
    db::insert(db(), row);
    return row.id;
  }
  // Runs one case and rolls the catalogue back to where it was.
  void isolated(const std::function<void()>& run) {
    const std::string name = db().begin_savepoint();
    try {
      run();
    } catch (...) {
      db().rollback_to_savepoint(name);
      throw;
    }
    db().rollback_to_savepoint(name);
  }
  Json json(std::string_view text) { return parse_json(text); }
};

}  // namespace corvane::test
