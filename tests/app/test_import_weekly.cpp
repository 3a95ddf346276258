// The routine catalogue copy claims the volumes that really hold the catalogue and its copies.

#include <gtest/gtest.h>

#include "app/weekly.hpp"
#include "db/engine.hpp"
#include "db/snapshots.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "support/profile.hpp"

using namespace corvane;

namespace {

using WeeklyClaims = test::ProfileTest;

TEST_F(WeeklyClaims, StorageClaimsNameTheVolumesOfTheCatalogueAndItsCopies) {
  const auto engine = db::init();
  const std::string expected = storage_identity::volume_info(data_dir().string()).volume_id;
  ASSERT_NE(expected, "");
  const tasks::Spec spec = app::weekly_spec(*engine);
  std::vector<std::string> storage;
  for (const tasks::Claim& claim : spec.claims) {
    if (claim.resource == tasks::Resource::STORAGE) storage.push_back(claim.key);
  }
  // One volume holds both here, so one claim, and never the claim that overlaps every volume.
  EXPECT_EQ(storage, std::vector<std::string>{expected});
  EXPECT_EQ(app::volume_identity(data_dir() / "not-yet" / "made"), expected);
}

}  // namespace
