// Duplicate groups as the clean-up lists them, read through the one duplicate rule, and the
// folders the selected groups get under a destination.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "domain/fileops/organizer_rules.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/hygiene.hpp"
#include "domain/tidying/tidying_fixture.hpp"
#include "util/text.hpp"

using namespace corvane;
using duplicates::DuplicateGroup;

namespace {

using Duplicates = test::TidyingTest;

// As long as a SHA-256 in hex. No file is hashed in these tests, so it only matters which rows
// share a value.
const std::string HASH_A(64, 'a');
const std::string HASH_B(64, 'b');
const std::string HASH_C(64, 'c');

TEST_F(Duplicates, AGroupKeepsTheFirstCopyByPathAndCountsItsSurplus) {
  volume("One");
  volume("Two");
  // Two volumes are added first so that this one gets id 3; the expected key "3|…" then cannot
  // pass by mistaking the id for a count of one.
  const int64_t disk = volume("Three");
  ASSERT_EQ(disk, 3);
  frame(disk, "Lights/x.fits", "light", HASH_A, 100);
  frame(disk, "copy/x.fits", "light", HASH_A, std::nullopt);  // an absent size counts 0
  frame(disk, "Archive/x.fits", "light", HASH_A, 100);
  const std::vector<DuplicateGroup> groups = duplicates::groups(db());
  ASSERT_EQ(groups.size(), 1u);
  // `copies` counts all three rows, while `files` and `bytes` cover only the surplus: 100 for
  // Lights plus 0 for the absent size. The kept copy's 100 is left out.
  EXPECT_EQ(groups[0], (DuplicateGroup{.key = "3|" + HASH_A,
                                       .location_id = disk,
                                       .volume = "Three",
                                       .file_hash = HASH_A,
                                       .kept = "Archive/x.fits",
                                       .copies = 3,
                                       .files = 2,
                                       .bytes = 100}));
}

TEST_F(Duplicates, GroupsAreOrderedByBytesThenVolumeThenKeptAndAgreeWithTheFindings) {
  // Beta is added before Alpha, so an order by volume id would differ from the expected order by
  // name.
  const int64_t beta = volume("Beta");
  const int64_t alpha = volume("Alpha");
  const int64_t unnamed = volume("", std::nullopt, "uuid-0042");
  frame(beta, "b/1.fits", "light", HASH_A, 10);
  frame(beta, "b/2.fits", "light", HASH_A, 10);
  frame(alpha, "z/1.fits", "light", HASH_A, 10);
  frame(alpha, "z/2.fits", "light", HASH_A, 10);
  frame(alpha, "a/1.fits", "light", HASH_B, 10);
  frame(alpha, "a/2.fits", "light", HASH_B, 10);
  // Two surplus copies of 500 make 1000 bytes and put this group first. The other three tie at 10,
  // so volume name decides, and then the kept path within Alpha.
  frame(unnamed, "big/1.fits", "light", HASH_C, 500);
  frame(unnamed, "big/2.fits", "light", HASH_C, 500);
  frame(unnamed, "big/3.fits", "light", HASH_C, 500);

  const std::vector<DuplicateGroup> groups = duplicates::groups(db());
  std::vector<std::pair<std::string, std::string>> order;
  for (const DuplicateGroup& g : groups) order.emplace_back(g.volume, g.kept);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{
                       {"uuid-0042", "big/1.fits"}, {"Alpha", "a/1.fits"}, {"Alpha", "z/1.fits"}, {"Beta", "b/1.fits"}}));

  // The "duplicate" findings are exactly the surplus copies of these groups.
  std::map<std::string, int64_t> surplus_by_kept;
  for (const hygiene::Finding& f : hygiene::findings(db())) {
    // A finding's related path is the copy that stays, so volume and path together identify the
    // group. The counts must come to 2 for big/1.fits and 1 for each of the others.
    if (f.kind == hygiene::KIND_DUPLICATE) ++surplus_by_kept[f.volume + "|" + f.related_path.value_or("")];
  }
  std::map<std::string, int64_t> expected;
  for (const DuplicateGroup& g : groups) expected[g.volume + "|" + g.kept] = g.files;
  EXPECT_EQ(surplus_by_kept, expected);
}

TEST_F(Duplicates, EverySelectedGroupGetsAFolderOfItsOwn) {
  duplicates::GroupFolders folders;
  // The order matters, as one GroupFolders serves all cases and remembers earlier claims. Names
  // are compared without regard to case: "data" finds Data and Data-2 taken and becomes data-3. A
  // claimed name such as Data-2 can in turn be a label, which then gets Data-2-2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Data", "Data"},          {"Data", "Data-2"},   {"data", "data-3"},      {"uuid-1234", "uuid-1234"},
      {". . .", "volume"},       {"  ", "volume-2"},   {"?", "_"},              {"a/b:c", "a_b_c"},
      {"Volume", "Volume-3"},    {"Data-2", "Data-2-2"},
  };
  for (const auto& [volume, folder] : cases) EXPECT_EQ(folders.claim(volume), folder) << volume;
}

// The remembered serial against trying every serial from 2 each time, on labels that take a
// serial of another label's sequence ahead of it, in either letter case.
TEST_F(Duplicates, GroupFoldersSkipTakenSerialsAsTheFullSearchDoes) {
  // The slow reference: it starts again at serial 2 for every label and compares case-folded
  // names, but returns the label's own spelling.
  const auto plain = [](const std::vector<std::string>& volumes) {
    std::set<std::string> taken;
    std::vector<std::string> out;
    for (const std::string& volume : volumes) {
      const std::string base = organizer::sanitise(volume, std::string("volume")).value_or("volume");
      std::string name = base;
      for (int serial = 2; taken.contains(corvane::casefold(name)); ++serial) name = base + "-" + std::to_string(serial);
      taken.insert(corvane::casefold(name));
      out.push_back(name);
    }
    return out;
  };
  // In the first row the label "Data-3" takes that name before the sequence of "Data" gets there,
  // so the following "data" has to skip from 2 to 4, and "DATA" then gets DATA-5.
  const std::vector<std::vector<std::string>> sequences = {
      {"Data", "Data", "Data-3", "data", "DATA", "Data-5", "Data", "data-6", "Data", "Data-2", "Data-2", "Data"},
      {"Data-2", "Data-3", "Data", "Data", "data", "Data-4-2", "Data-4", "Data-4", "Data"},
      {"  ", "volume", "Volume-2", "", "VOLUME", "?", "_", "_-2", "?", "?"},
  };
  for (const auto& volumes : sequences) {
    duplicates::GroupFolders folders;
    std::vector<std::string> claimed;
    for (const std::string& volume : volumes) claimed.push_back(folders.claim(volume));
    EXPECT_EQ(claimed, plain(volumes));
  }
}

TEST_F(Duplicates, TheErrorsCarryTheirTexts) {
  EXPECT_EQ(duplicates::DuplicatesError(duplicates::NO_GROUP_SELECTED).message(), "no duplicate group selected");
  EXPECT_EQ(duplicates::DuplicatesError(duplicates::PLAN_NOT_SAFE).kind(), "DuplicatesError");
  // The key is the volume id and the hash joined by a bar; other tests build keys in this form by
  // hand.
  EXPECT_EQ(duplicates::group_key(12, "abc"), "12|abc");
}

}  // namespace
