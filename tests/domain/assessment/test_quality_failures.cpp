// Frames whose pixels cannot be read: which reading errors are kept as damage, and which stored
// records still stand once the catalogue has rescanned, moved or lost their frames.

#include <gtest/gtest.h>

#include <functional>

#include "domain/archive/archive_fixture.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/headers/fits_reader.hpp"
#include "util/error.hpp"

namespace corvane::test {
namespace {

namespace qf = quality_failures;

TEST(QualityFailures, OnlyErrorsAboutTheFileItselfAreDamage) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool damage;
  };
  const std::vector<Case> cases = {
      {"cut off", [] { throw fits_reader::FitsFormatError("image larger than its file: '/a.fits'"); }, true},
      {"no image", [] { throw OSError("no image data"); }, true},
      {"unmeasurable shape", [] { throw ValueError("a one-dimensional image cannot be measured"); }, true},
      {"not found", [] { throw_os_error(ENOENT, "/a.fits"); }, false},
      {"permission", [] { throw_os_error(EACCES, "/a.fits"); }, false},
      {"read error", [] { throw_os_error(EIO, "/a.fits"); }, false},
      {"other", [] { throw RuntimeError("out of memory"); }, false},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      EXPECT_EQ(qf::is_damage(e), c.damage) << c.name;
    }
  }
}

class QualityFailureRecords : public ArchiveTest {};

TEST_F(QualityFailureRecords, ARecordStandsWhileItsFrameKeepsItsStamp) {
  const int64_t cut = frame({.file_size_bytes = 2880, .file_mtime = "1700000000000000000", .frame_type = "light"});
  const int64_t moved = frame({.file_size_bytes = 100, .file_mtime = "1", .frame_type = "light"});
  const int64_t rescanned = frame({.file_size_bytes = 100, .file_mtime = "1", .frame_type = "light"});
  const int64_t gone = frame({.frame_type = "light"});
  qf::Failures failures;
  for (const int64_t id : {cut, moved, rescanned, gone}) {
    failures[id] = *qf::failure_of(db(), id, "OSError: image larger than its file");
  }
  EXPECT_EQ(failures.at(cut).file_size_bytes, 2880);
  EXPECT_EQ(failures.at(cut).file_mtime, "1700000000000000000");
  EXPECT_EQ(qf::failure_of(db(), 999, "OSError: x"), std::nullopt);
  qf::save(db(), failures);
  EXPECT_EQ(qf::stored(db()), failures);

  // A move keeps the file's stamp; a rescan that stores another time voids it; so does a delete.
  db().exec("UPDATE frame SET relative_path = 'elsewhere/m.fits' WHERE id = ?", {moved});
  db().exec("UPDATE frame SET file_mtime = '2' WHERE id = ?", {rescanned});
  db().exec("DELETE FROM frame WHERE id = ?", {gone});
  EXPECT_EQ(qf::frame_ids(db()), (std::set<int64_t>{cut, moved}));
  EXPECT_EQ(qf::stored(db()).size(), 4U);

  qf::save(db(), {});
  EXPECT_FALSE(db().scalar("SELECT value FROM app_setting WHERE key = ?", {std::string(qf::SETTING)}));
}

TEST_F(QualityFailureRecords, AStoredValueOfTheWrongShapeReadsAsNoRecord) {
  const int64_t id = frame({.frame_type = "light"});
  for (const std::string value : {"not json", "{}", "[1, \"x\", {\"frame_id\": \"7\"}]"}) {
    db().exec("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
              {std::string(qf::SETTING), value});
    EXPECT_TRUE(qf::current(db()).empty()) << value;
  }
  db().exec("UPDATE app_setting SET value = ? WHERE key = ?",
            {"[{\"frame_id\": " + std::to_string(id) + "}]", std::string(qf::SETTING)});
  EXPECT_EQ(qf::frame_ids(db()), (std::set<int64_t>{id}));
}

}  // namespace
}  // namespace corvane::test
