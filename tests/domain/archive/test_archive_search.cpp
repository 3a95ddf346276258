/*
 * Checks search_archive() for matching, order and limit. Tests add projects, nights, frames and
 * equipment names through the fixture, search for a text and compare the hits as a whole list, or
 * just their titles where ids and details do not matter. Projects come first, then nights, files
 * and names, and all of them draw on one limit.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/search.hpp"

using namespace corvane;
using search::ArchiveSearchHit;
using search::search_archive;

namespace {

using Search = test::ArchiveTest;
using Hits = std::vector<ArchiveSearchHit>;

// The first field says where a hit leads, not what matched: a file that belongs to a project is a
// "projects" hit titled with the file name and carrying the project's id.
ArchiveSearchHit project_hit(int64_t id, const std::string& title, const std::string& detail = "") {
  return {"projects", id, title, detail};
}
// The id is empty for a file that has neither a project nor a night.
ArchiveSearchHit night_hit(std::optional<int64_t> id, const std::string& title, const std::string& detail = "") {
  return {"nights", id, title, detail};
}
ArchiveSearchHit name_hit(const std::string& title, const std::string& detail) {
  return {"filters", std::nullopt, title, detail};
}

std::vector<std::string> titles(const Hits& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.title);
  return out;
}

TEST_F(Search, TooShortATextOrNoLimitFindsNothing) {
  project({.name = "M 31"});
  project({.name = "Ärger"});
  // After trimming, a text needs two characters, counted as letters and not bytes: "Ä" is two
  // bytes in UTF-8 and still too short, while "Är" below finds its project. Both projects contain
  // the shorter texts, so the length rule alone empties these results.
  for (const char* text : {"", "   ", " M ", "Ä", " \t3\n"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(search_archive(db(), text).empty());
  }
  EXPECT_TRUE(search_archive(db(), "M 3", 0).empty());
  EXPECT_TRUE(search_archive(db(), "M 3", -1).empty());
  EXPECT_EQ(search_archive(db(), "  M 3  ").size(), 1u);
  EXPECT_EQ(search_archive(db(), "Är").size(), 1u);
}

TEST_F(Search, ProjectsMatchNameCommonNameOrCatalogueId) {
  const int64_t m33 = project({.name = "M33"});
  const int64_t andromeda = project({.name = "Andromeda", .catalog_id = "M31", .common_name = "Andromeda Galaxy"});
  project({.name = "M 31"});
  const int64_t veil = project({.name = "Veil", .catalog_id = "", .common_name = "Cirrus m3x"});
  // Ordered by name, not by insertion. "M 31" is missing because its space breaks the substring
  // "M3", "m3x" matches despite its case, and Veil's empty catalogue id adds no separator to the
  // detail.
  EXPECT_EQ(search_archive(db(), "M3"), (Hits{project_hit(andromeda, "Andromeda", "Andromeda Galaxy · M31"),
                                              project_hit(m33, "M33"), project_hit(veil, "Veil", "Cirrus m3x")}));
}

TEST_F(Search, TheTextIsALiteralSubstring) {
  // The names come in near pairs that differ where a LIKE pattern would see a wildcard or an
  // escape: "100% crop" and "1000 crop", "a_b" and "axb", "back\slash" and "backslash".
  for (const char* name :
       {"100% crop", "1000 crop", "a_b", "axb", "back\\slash", "backslash", "a/b", "Ärger", "ärger"}) {
    project({.name = name});
  }
  const struct {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"100%", {"100% crop"}},
      {"0%", {"100% crop"}},
      {"a_b", {"a_b"}},
      {"k\\s", {"back\\slash"}},
      {"a/b", {"a/b"}},
      {"CROP", {"100% crop", "1000 crop"}},
      // Only the letters A to Z fold: other letters match in their own case.
      {"Är", {"Ärger"}},
      {"är", {"ärger"}},
      {"%%", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(titles(search_archive(db(), c.text)), c.found);
  }
}

TEST_F(Search, CategoriesComeInTheirOrderAndShareTheLimit) {
  const int64_t veil = project({.name = "Veil East", .catalog_id = "NGC 6992"});
  const int64_t other = project({.name = "Cygnus wall"});
  const int64_t night = block({.project_id = veil, .session_date = "2024-05-03", .instrument = "ZWO ASI294MC"});
  const int64_t loose_block = block({.session_date = "2024-06-01", .instrument = "VeilCam"});
  // Has both a night and a project, and the hit leads to the project; veil_flat.fits has just a
  // night and leads there.
  frame({.session_id = night,
         .project_id = veil,
         .file_name = "veil_001.fits",
         .captured_at = "2024-05-03T22:00:00+00:00"});
  frame({.session_id = loose_block, .file_name = "veil_flat.fits", .captured_at = "2024-06-01T21:00:00+00:00"});
  frame({.file_name = "veil_orphan.fits", .instrument = "VeilCam", .telescope = "Veilscope 80"});
  frame({.project_id = other, .file_name = "cygnus_veil.fits", .captured_at = "2023-01-01T20:00:00+00:00"});
  // Two spellings confirmed as one camera give one hit.
  for (db::EquipmentAlias alias :
       {db::EquipmentAlias{.kind = "instrument", .raw_name = "VEILCAM", .canonical_name = "VeilCam"},
        db::EquipmentAlias{.kind = "instrument", .raw_name = "Veil cam", .canonical_name = "VeilCam"},
        db::EquipmentAlias{.kind = "telescope", .raw_name = "Veil 80", .canonical_name = "Veilscope 80"},
        db::EquipmentAlias{.kind = "mount", .raw_name = "EQ6", .canonical_name = "Veil mount"}}) {
    db::insert(db(), alias);
  }
  db::FilterDefinition filter{.raw_name = "Veil Ha 7nm"};
  db::insert(db(), filter);

  // Thirteen hits. The second night matches through its project's name. Nights and files run
  // newest first. VeilCam and Veilscope 80 each appear twice, once as a confirmed alias and once
  // as equipment in use.
  const Hits all{
      project_hit(veil, "Veil East", "NGC 6992"),
      night_hit(loose_block, "2024-06-01", "VeilCam"),
      night_hit(night, "2024-05-03 · Veil East", "ZWO ASI294MC"),
      night_hit(loose_block, "veil_flat.fits"),
      project_hit(veil, "veil_001.fits", "Veil East"),
      project_hit(other, "cygnus_veil.fits", "Cygnus wall"),
      // A frame without capture time comes last among the files.
      night_hit(std::nullopt, "veil_orphan.fits"),
      name_hit("Veil mount", "mount"),
      name_hit("VeilCam", "instrument"),
      name_hit("Veilscope 80", "telescope"),
      name_hit("VeilCam", "camera"),
      name_hit("Veilscope 80", "telescope"),
      name_hit("Veil Ha 7nm", "filter"),
  };
  EXPECT_EQ(search_archive(db(), "veil", 20), all);
  // The default limit is 8, which here cuts the list after the first name, "Veil mount".
  EXPECT_EQ(search_archive(db(), "veil"), Hits(all.begin(), all.begin() + 8));
  EXPECT_EQ(search_archive(db(), "veil", 3), Hits(all.begin(), all.begin() + 3));
}

TEST_F(Search, NightsNewestFirstAfterProjects) {
  const int64_t may = project({.name = "Project 2024-05"});
  std::map<std::string, int64_t> ids;
  for (const char* date : {"2024-05-01", "2024-05-20", "2024-04-30", "2023-05-01"}) {
    ids[date] = block({.project_id = may, .session_date = date, .instrument = "QHY268M"});
  }
  // Without a project or an instrument, the title is the date alone and the detail stays empty.
  // The block after it has no date either and must not turn up.
  const int64_t bare = block({.session_date = "2024-05-09"});
  block({});
  EXPECT_EQ(
      search_archive(db(), "2024-05"),
      (Hits{project_hit(may, "Project 2024-05"),
            night_hit(ids["2024-05-20"], "2024-05-20 · Project 2024-05", "QHY268M"), night_hit(bare, "2024-05-09"),
            night_hit(ids["2024-05-01"], "2024-05-01 · Project 2024-05", "QHY268M"),
            // Matched through the project's name.
            night_hit(ids["2024-04-30"], "2024-04-30 · Project 2024-05", "QHY268M"),
            night_hit(ids["2023-05-01"], "2023-05-01 · Project 2024-05", "QHY268M")}));
}

TEST_F(Search, AFullFirstCategoryLeavesNoRoomForOthers) {
  // Inserted from 9 down to 0, so the ascending result has to come from sorting by name. Ten
  // projects match and eight fit; the night, the file and the camera match too but get no place.
  for (int i = 9; i >= 0; --i) project({.name = "NGC 70" + std::to_string(i)});
  block({.session_date = "2024-01-01", .instrument = "NGC 70 cam"});
  frame({.file_name = "NGC 70.fits", .instrument = "NGC 70 cam"});
  EXPECT_EQ(titles(search_archive(db(), "NGC 70")),
            (std::vector<std::string>{"NGC 700", "NGC 701", "NGC 702", "NGC 703", "NGC 704", "NGC 705", "NGC 706",
                                      "NGC 707"}));
}

}  // namespace
