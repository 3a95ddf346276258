/*
 * Checks the filter catalogue against stored frames and definitions. filter_usage lists one entry
 * per header spelling, and filter_inventory folds spellings that share a display name into one
 * filter. Saving and merging write definitions, and the display name they store is what forms or
 * dissolves such a group. The tests store frames, describe some of their filters and then compare
 * the listings or the stored definitions.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/filters.hpp"
#include "support/errors.hpp"

using namespace corvane;
using filters::Description;
using filters::FilterUsage;

namespace {

class FilterCatalogue : public test::ArchiveTest {
 protected:
  // Stores the text in both the filter and its header field. Without a session the light belongs
  // to no block and adds nothing to the nights.
  int64_t light(std::optional<std::string> filter, std::optional<int64_t> session = {}) {
    return frame({.session_id = session, .frame_type = "light", .filter = filter, .filter_header = filter});
  }
  int64_t define(const std::string& raw_name, Description d) { return filters::save_definition(db(), raw_name, d).id; }
  // Declaring block() hides the inherited overload that takes arguments, so the call has to name
  // the base class.
  int64_t block() { return test::ArchiveTest::block({}); }

  // raw name → (frames, lights, nights) of the listing, in its order.
  static std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> counts(const std::vector<FilterUsage>& list) {
    std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> out;
    for (const auto& u : list) out.emplace_back(u.raw_name, u.frames, u.lights, u.nights);
    return out;
  }
  // Sorted by name, so the order does not depend on which definition was stored first.
  std::vector<db::FilterDefinition> definitions() {
    return db::select<db::FilterDefinition>(db(), "ORDER BY raw_name");
  }
};

const Description HA7{.kind = "narrowband",
                      .lines = Json::array({{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7}}})};
const Description BROADBAND{.kind = "broadband"};

TEST_F(FilterCatalogue, NamelessLightsMakeOneNamelessFilterButCalibrationAloneDoesNot) {
  // Neither frame has a filter name, and neither is a light, so the nameless filter must not
  // appear yet.
  frame({.frame_type = "dark"});
  frame({.frame_type = "bias", .filter = ""});
  EXPECT_TRUE(filters::filter_usage(db()).empty());

  const int64_t night = block();
  light(std::nullopt, night);
  light("", night);
  const auto usage = filters::filter_usage(db());
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].raw_name, "");
  EXPECT_EQ(usage[0].label(), "(no filter name in the header)");
  EXPECT_EQ(usage[0].kind, "unassigned");
  EXPECT_FALSE(usage[0].definition_id.has_value());
  // Null and empty are one name; the darks and bias without a name count among its frames.
  EXPECT_EQ(counts(usage), (decltype(counts(usage)){{"", 4, 2, 1}}));
  // The folded listing keeps the nameless filter, with the empty string as its one spelling.
  const auto inventory = filters::filter_inventory(db());
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0].label(), "(no filter name in the header)");
  EXPECT_EQ(inventory[0].raw_names, std::vector<std::string>{""});
  EXPECT_EQ(inventory[0].nights, 1);
}

// The five frames of Ha are two plain lights, a flat, an integrated light and an auxiliary one.
// Only the first two count as lights, and they lie in two blocks.
TEST_F(FilterCatalogue, UsageCountsEachSpellingAndListsDescribedFiltersNobodyUses) {
  const int64_t night1 = block(), night2 = block();
  light("Ha", night1);
  light("Ha", night2);
  frame({.session_id = night1, .frame_type = "flat", .filter = "Ha"});
  frame({.session_id = night1, .frame_type = "light", .filter = "Ha", .processing_origin = "integrated"});
  frame({.frame_type = "light", .filter = "Ha", .capture_purpose = "auxiliary"});
  light("OIII", night1);
  // Three lights without a block: they count as lights but leave the nights at 0.
  light("L");
  light("L");
  light("L");
  define("L", BROADBAND);
  define("SII", HA7);            // described, no frame: listed with zero counts
  define("Unused", {});          // undescribed, no frame: left out
  define("", BROADBAND);         // the nameless name is never listed without lights

  const auto usage = filters::filter_usage(db());
  // Undescribed first (most lights first, then by name), then the described ones.
  EXPECT_EQ(counts(usage), (decltype(counts(usage)){
                               {"Ha", 5, 2, 2}, {"OIII", 1, 1, 1}, {"L", 3, 3, 0}, {"SII", 0, 0, 0}}));
  EXPECT_EQ(usage[2].kind, "broadband");
  EXPECT_TRUE(usage[2].definition_id.has_value());
  EXPECT_EQ(usage[3].lines, HA7.lines);
  // The listing shows both Ha and OIII as undescribed, but neither has a stored definition.
  // "Unused" is the one stored definition without a kind.
  EXPECT_EQ(filters::unassigned_count(db()), 1);
}

// Lights add up over the spellings, 1 for "H-alpha" and 3 for "Ha". Blocks must not: one plus two
// would give 3 nights instead of the 2 distinct ones.
TEST_F(FilterCatalogue, InventoryFoldsSpellingsThatShareADisplayName) {
  const int64_t both = block(), other = block();
  light("H-alpha", both);
  light("Ha", both);
  light("Ha", other);
  light("Ha");
  light("OIII", other);
  // The display name is what ties the two spellings together, so both definitions need the same
  // one.
  Description ha = HA7;
  ha.display_name = "Ha";
  define("Ha", ha);
  define("H-alpha", ha);

  const auto inventory = filters::filter_inventory(db());
  ASSERT_EQ(inventory.size(), 2u);
  // OIII leads with a single light because undescribed filters come before described ones.
  EXPECT_EQ(inventory[0].raw_name, "OIII");
  const FilterUsage& folded = inventory[1];
  EXPECT_EQ(folded.raw_name, "Ha");
  EXPECT_EQ(folded.display_name, "Ha");
  EXPECT_EQ(folded.raw_names, (std::vector<std::string>{"Ha", "H-alpha"}));
  EXPECT_TRUE(folded.merged());
  EXPECT_EQ(folded.lights, 4);
  EXPECT_EQ(folded.frames, 4);
  EXPECT_EQ(folded.nights, 2);  // the block that used both spellings counts once
  EXPECT_EQ(folded.kind, "narrowband");
  EXPECT_EQ(inventory[0].raw_names, (std::vector<std::string>{"OIII"}));
  EXPECT_FALSE(inventory[0].display_name.has_value());
}

// The descriptions are counted apart from the inventory: the same filters in the same order with
// the same lights, only without frame and capture-block counts.
TEST_F(FilterCatalogue, DescriptionsAreTheInventoryWithoutItsFrameAndBlockCounts) {
  const int64_t both = block(), other = block();
  light("H-alpha", both);
  light("Ha", both);
  light("Ha", other);
  light("OIII", other);
  light("OIII");
  light(std::nullopt, other);
  light("");
  frame({.frame_type = "dark"});
  frame({.session_id = both, .frame_type = "flat", .filter = "L"});
  frame({.session_id = both, .frame_type = "light", .filter = "L", .processing_origin = "integrated"});
  frame({.frame_type = "light", .filter = "SII", .capture_purpose = "auxiliary"});
  const int64_t stored_as_blob = light("OIII", both);
  // Turns one stored name from text into bytes, so both listings have to treat such a row alike.
  db().exec("UPDATE frame SET filter = CAST(filter AS BLOB) WHERE id = ?", {stored_as_blob});
  Description ha = HA7;
  ha.display_name = "Ha";
  define("Ha", ha);
  define("H-alpha", ha);
  define("SII", HA7);
  define("Unused", {});
  define("", BROADBAND);

  std::vector<FilterUsage> expected = filters::filter_inventory(db());
  // Guards against a comparison of two nearly empty lists, which would pass without showing
  // anything.
  ASSERT_GE(expected.size(), 5u);
  // Only these two counts are cleared. Names, spellings, lights, descriptions and order must still
  // agree.
  for (FilterUsage& usage : expected) {
    usage.frames = 0;
    usage.nights = 0;
  }
  EXPECT_EQ(filters::filter_descriptions(db()), expected);
}

// Each spelling has one light, so usage cannot decide which one represents the group. "Halpha"
// does, because it equals the display name. The rest is not in code point order, which would put
// "HA" before "h-alpha".
TEST_F(FilterCatalogue, InventoryRepresentativeIsTheSpellingNamedLikeTheGroup) {
  light("h-alpha");
  light("Halpha");
  light("HA");
  for (const char* name : {"h-alpha", "Halpha", "HA"}) define(name, {.kind = "unassigned", .display_name = "Halpha"});
  const auto inventory = filters::filter_inventory(db());
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0].raw_name, "Halpha");
  EXPECT_EQ(inventory[0].raw_names, (std::vector<std::string>{"Halpha", "h-alpha", "HA"}));
}

// Describing one spelling must reach the others of its group, or they would contradict each other
// under one name. "OIII" is outside the group and shows that the save stops there.
TEST_F(FilterCatalogue, SavingDescribesTheWholeGroupAndAnEmptyDisplayNameDissolvesIt) {
  light("Ha");
  light("H-alpha");
  light("OIII");
  define("Ha", {.display_name = "Ha"});
  define("H-alpha", {.display_name = "Ha"});
  define("OIII", {});

  const auto saved = filters::save_definition(db(), "H-alpha", {.kind = "narrowband", .lines = HA7.lines,
                                                                .display_name = "Ha", .brand = "Antlia"});
  EXPECT_EQ(saved.raw_name, "H-alpha");
  for (const auto& d : definitions()) {
    SCOPED_TRACE(d.raw_name);
    const bool grouped = d.raw_name != "OIII";
    EXPECT_EQ(d.kind, grouped ? "narrowband" : "unassigned");
    EXPECT_EQ(d.brand, grouped ? std::optional<std::string>("Antlia") : std::nullopt);
  }

  // The group has to be found by the display name it had before this save, since the new
  // description has none. Both rows lose the name and become separate filters again.
  filters::save_definition(db(), "Ha", {.kind = "narrowband", .lines = HA7.lines});
  for (const auto& d : definitions()) {
    EXPECT_FALSE(d.display_name.has_value()) << d.raw_name;
    EXPECT_FALSE(d.brand.has_value()) << d.raw_name;  // every field is overwritten, null included
  }
  EXPECT_EQ(filters::filter_inventory(db()).size(), 3u);
}

TEST_F(FilterCatalogue, SavingRefusesAKindOutsideTheVocabulary) {
  // The kind is checked before anything is written, so no definition is left behind.
  EXPECT_THROW(filters::save_definition(db(), "Ha", {.kind = "wide"}), ValueError);
  EXPECT_TRUE(definitions().empty());
}

// The source has no definition and gets one from the merge. The target has no display name, so its
// raw name "Ha" becomes the name of the group for both rows.
TEST_F(FilterCatalogue, MergeFoldsTheSourceIntoTheTargetsDescription) {
  light("H-alpha");
  light("Ha");
  light("Ha");
  define("Ha", {.kind = "narrowband", .lines = HA7.lines, .brand = "Antlia", .notes = "3 inch"});

  filters::merge_filters(db(), "H-alpha", "Ha");
  const auto all = definitions();
  ASSERT_EQ(all.size(), 2u);
  for (const auto& d : all) {
    SCOPED_TRACE(d.raw_name);
    EXPECT_EQ(d.display_name, "Ha");
    EXPECT_EQ(d.kind, "narrowband");
    EXPECT_EQ(d.lines, HA7.lines);
    EXPECT_EQ(d.brand, "Antlia");
    EXPECT_EQ(d.notes, "3 inch");
  }
  const auto inventory = filters::filter_inventory(db());
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0].raw_names, (std::vector<std::string>{"Ha", "H-alpha"}));
  EXPECT_EQ(inventory[0].lights, 3);
}

TEST_F(FilterCatalogue, MergeIntoTheNamelessFilterUsesItsLabel) {
  light("");
  light("none");
  // The target's raw name is empty, so its label stands in as the display name the two spellings
  // share.
  filters::merge_filters(db(), "none", "");
  const auto inventory = filters::filter_inventory(db());
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0].display_name, "(no filter name in the header)");
  EXPECT_EQ(inventory[0].raw_names, (std::vector<std::string>{"", "none"}));
}

TEST_F(FilterCatalogue, MergeRefusesUnknownAndIdenticalFilters) {
  light("Ha");
  light("OIII");
  // "SII" has neither a frame nor a definition, so it is unknown, once as the source and once as
  // the target.
  EXPECT_EQ(test::error_text([&] { filters::merge_filters(db(), "SII", "Ha"); }), "source and target filter must exist");
  EXPECT_EQ(test::error_text([&] { filters::merge_filters(db(), "Ha", "SII"); }), "source and target filter must exist");
  EXPECT_EQ(test::error_text([&] { filters::merge_filters(db(), "Ha", "Ha"); }), "source and target filter must differ");
  EXPECT_TRUE(definitions().empty());
}

// A name is taken if a header or a definition already uses it. "Ha" comes from a light and "OIII
// 3nm" from a definition, and both block a new filter. Case and the amount of white space make no
// difference.
TEST_F(FilterCatalogue, CreateTidiesTheNameAndRefusesTakenNames) {
  light("Ha");
  define("OIII 3nm", {});

  const auto created = filters::create_filter(db(), "  Ha   7nm ", HA7);
  EXPECT_EQ(created.raw_name, "Ha 7nm");
  EXPECT_EQ(created.kind, "narrowband");

  struct Refusal {
    const char* name;
    const char* taken;
  };
  // The exception carries the tidied name in the caller's own case: the tab in " oiii\t3nm"
  // becomes a space and the leading blank goes, but the stored "OIII 3nm" is not quoted.
  for (const auto& [name, taken] : {Refusal{"ha", "ha"}, Refusal{"HA 7NM", "HA 7NM"}, Refusal{" oiii\t3nm", "oiii 3nm"}}) {
    SCOPED_TRACE(name);
    try {
      filters::create_filter(db(), name, BROADBAND);
      // Reached only if nothing was thrown; without it a missing refusal would pass unnoticed.
      ADD_FAILURE() << "no refusal";
    } catch (const filters::FilterExists& e) {
      EXPECT_EQ(e.name(), taken);
      EXPECT_EQ(e.kind(), "FilterExists");
      // FilterExists must remain a ValueError, so that code which handles the general type catches
      // it too.
      EXPECT_NE(dynamic_cast<const ValueError*>(&e), nullptr);
    }
  }
  for (const char* empty : {"", "   \t "}) {
    EXPECT_EQ(test::error_text([&] { filters::create_filter(db(), empty, BROADBAND); }), "a filter needs a name");
  }
  // "OIII 3nm" and "Ha 7nm" are the only definitions, so the refused calls stored nothing.
  EXPECT_EQ(definitions().size(), 2u);
}

}  // namespace
