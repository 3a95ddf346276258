// Whether a planned move stays on one volume, answered per folder, against asking the volumes
// about both whole paths each time: sources reached through links, targets whose folders do not
// exist yet (some below a link), and paths on another file system.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "domain/fileops/destination.hpp"
#include "domain/tidying/move_plans.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"

using namespace corvane;
namespace fs = std::filesystem;

TEST(MovePlanVolumes, PerFolderAnswersEqualTheWholePathAnswers) {
  const fs::path root = fs::path(::testing::TempDir()) / ("corvane-move-plans-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src/night");
  fs::create_directories(root / "dest");
  std::ofstream(root / "src/night/a.fits") << "a";
  std::ofstream(root / "src/night/b.fits") << "b";
  fs::create_directory_symlink(root / "src", root / "src-link");
  fs::create_directory_symlink(root / "dest", root / "dest-link");
  fs::create_directory_symlink(root / "nowhere", root / "dangling");

  const std::vector<fs::path> sources{root / "src/night/a.fits", root / "src/night/b.fits",
                                      root / "src-link/night/a.fits", "/proc/version"};
  const std::vector<fs::path> targets{root / "dest/Data/night/a.fits",   root / "dest/Data-2/night/a.fits",
                                      root / "dest-link/Data/x/a.fits",  root / "dest/a.fits",
                                      root / "dangling/deeper/a.fits",   "/proc/corvane-none/a.fits",
                                      root / "src/night/new/a.fits"};
  move_plans::Volumes volumes;
  const auto facts = platform::read_volume_facts();
  ASSERT_TRUE(facts);
  int same = 0;
  // Twice over, so the second round answers from what the first one kept.
  for (int round = 0; round < 2; ++round) {
    for (const fs::path& source : sources) {
      for (const fs::path& target : targets) {
        const bool whole = storage_identity::same_filesystem(destination::path_text(source),
                                                             destination::path_text(target), *facts);
        EXPECT_EQ(volumes.same(source, target), whole) << source << " -> " << target;
        same += whole ? 1 : 0;
      }
    }
  }
  EXPECT_GT(same, 0);
  EXPECT_LT(same, 2 * static_cast<int>(sources.size() * targets.size()));
  fs::remove_all(root);
}
