// The pages' value-only catalogue reads open their own session and see what was committed.

#include <gtest/gtest.h>

#include "db/records.hpp"
#include "domain/ingest/catalogue_queries.hpp"
#include "domain/ingest/import_fixture.hpp"

using namespace corvane;
using catalogue_queries::RulePlace;

namespace {

using CatalogueQueries = test::ImportTest;

// Comparing with default-built values checks the whole result at once instead of field by field.
TEST_F(CatalogueQueries, AnEmptyCatalogueReadsEmpty) {
  EXPECT_EQ(catalogue_queries::totals(engine()), stats::ArchiveTotals{});
  EXPECT_EQ(catalogue_queries::folders(engine()), catalogue_queries::FolderView{});
}

// Volumes and rules are inserted in an order that differs from the expected ones, so a result in
// mere insertion order would fail.
TEST_F(CatalogueQueries, FoldersHoldTheViewTheImportsAndBothRuleLists) {
  const int64_t second = volume("Second", "fsuuid-2", "/mnt/second");
  const int64_t first = volume("First", "fsuuid-1", "/mnt/first");
  const int64_t root = import_root(first, "a", "2024-03-02T10:00:00+00:00");
  frame({.storage_location_id = first, .scan_root_id = root, .relative_path = "a/b/c.fits", .file_size_bytes = 100,
         .frame_type = "light", .exposure_seconds = 60.0});
  frame({.storage_location_id = first, .scan_root_id = root, .relative_path = "a/d.fits", .file_size_bytes = 50,
         .frame_type = "dark"});
  // The paths arrive as z, y, b, and each place gets one rule of either kind. The /snaps ending
  // keeps the two lists apart, so a mix-up would show.
  for (const auto& [location, path] : {RulePlace{second, "z"}, RulePlace{first, "y"}, RulePlace{first, "b"}}) {
    db::IgnoredPath ignored{.storage_location_id = location, .relative_path = path};
    db::insert(db(), ignored);
    db::CapturePurposeRule rule{.storage_location_id = location, .relative_path = path + "/snaps", .purpose = "auxiliary"};
    db::insert(db(), rule);
  }
  // The queries get the engine and open their own session, which cannot see uncommitted rows.
  commit();

  const auto view = catalogue_queries::folders(engine());
  EXPECT_EQ(view.snapshot.items.size(), 2u);
  ASSERT_EQ(view.snapshot.locations.size(), 2u);
  // Volumes come by label here: First leads although it has the higher id. The rule lists below go
  // by id instead.
  EXPECT_EQ(view.snapshot.locations[0].label, "First");
  ASSERT_EQ(view.imports.size(), 1u);
  EXPECT_EQ(view.imports[0].frames, 2);
  // Rules by volume id (the second volume was catalogued first), then path.
  EXPECT_EQ(view.ignore_rules, (std::vector<RulePlace>{{second, "z"}, {first, "b"}, {first, "y"}}));
  EXPECT_EQ(view.purpose_rules, (std::vector<RulePlace>{{second, "z/snaps"}, {first, "b/snaps"}, {first, "y/snaps"}}));

  const auto totals = catalogue_queries::totals(engine());
  // The dark counts as a frame and adds its bytes, 100 + 50 = 150, but is not a light.
  EXPECT_EQ(totals.frames, 2);
  EXPECT_EQ(totals.lights, 1);
  EXPECT_EQ(totals.total_bytes, 150);
}

}  // namespace
