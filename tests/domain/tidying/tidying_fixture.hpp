#pragma once
// A catalogue of its own per test, with helpers that add volumes, frames, artifacts and scan
// bookkeeping rows through one open session (never committed: the rows live as long as the test).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "support/catalogue_test.hpp"

namespace corvane::test {

class TidyingTest : public CatalogueTest {
 protected:
  int64_t volume(const std::string& label, const std::optional<std::string>& mount = std::nullopt,
                 const std::string& identity = {}) {
    db::StorageLocation location{.label = label,
                                 .volume_id = identity.empty() ? "fsuuid-" + std::to_string(++volumes_) : identity,
                                 .last_known_mount = mount};
    db::insert(db(), location);
    return location.id;
  }
  // A frame of a type at a path on a volume, with a hash and a size when given.
  int64_t frame(int64_t location, const std::string& path, const std::string& type = "light",
                const std::optional<std::string>& hash = std::nullopt, std::optional<int64_t> size = 1000) {
    db::Frame f;
    f.storage_location_id = location;
    f.relative_path = path;
    f.frame_type = type;
    f.file_hash = hash;
    f.file_size_bytes = size;
    db::insert(db(), f);
    return f.id;
  }
  void set(int64_t frame_id, const std::string& assignments, const db::Params& params = {}) {
    db::Params all = params;
    all.push_back(frame_id);
    db().exec("UPDATE frame SET " + assignments + " WHERE id = ?", all);
  }

 private:
  int volumes_ = 0;
};

}  // namespace corvane::test
