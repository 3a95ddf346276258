/*
 * Exercises the equipment functions against a catalogue filled by each test. Frames carry the
 * camera and telescope text of their headers, aliases tie a raw spelling to a confirmed name, and
 * the usage functions join the two into spellings or whole components. The camera facts take the
 * component inventory as their input, while setups refer to components by name, which is why
 * merging components also has to touch setups. Many expectations compare complete listings, so the
 * tests count on a catalogue that starts empty.
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/equipment.hpp"
#include "support/errors.hpp"

using namespace corvane;
using namespace corvane::equipment;
using test::error_text;

namespace {

using Strings = std::vector<std::string>;

class Equipment : public test::ArchiveTest {
 protected:
  // A light (or another frame type) of one block with the given header equipment.
  int64_t shot(int64_t block_id, std::optional<std::string> camera, std::optional<std::string> optic,
               std::string type = "light") {
    // Both names go through as optionals, so a header with an empty string and one without the
    // entry stay two different inputs.
    return frame({.session_id = block_id, .frame_type = type, .instrument = camera, .telescope = optic});
  }
  // Each call opens a block on the next date, 2024-03-01 first. The single digit is appended to
  // "2024-03-0", so a test can take nine nights before the date stops being valid.
  int64_t night() { return block({.session_date = "2024-03-0" + std::to_string(++nights_)}); }

 private:
  // GoogleTest builds a new fixture object for each test, so the dates start over every time.
  int nights_ = 0;
};

// The ratios beside the cases are twice the matching characters over the summed lengths of the
// compact forms. "asi 294mc" has 9 characters and "asi294mc" has 8, all of which match, hence
// 2·8/17.
TEST_F(Equipment, SuggestionsComeOnlyFromConfirmedNamesOfTheSameKind) {
  save_alias(db(), INSTRUMENT, "ZWO ASI294MC", "ASI294MC");
  save_alias(db(), TELESCOPE, "Redcat", "RedCat 51");
  save_alias(db(), TELESCOPE, "Edge 11", "EdgeHD 11");
  // For "abc" both names score 2·3/7 ≈ 0.86. That is enough for a proposal, while the 0.82 of
  // "EdgeHD 8" is not, so the cut-off lies between the two.
  save_alias(db(), TELESCOPE, "t1", "abcx");
  save_alias(db(), TELESCOPE, "t2", "abcy");
  save_alias(db(), ACCESSORY, "Rotator", "ASI294MC Pro");

  const std::string confirmed(FROM_CONFIRMED), mount(FROM_MOUNT);
  // A Suggestion holds the proposed name and where it came from. The mount rows have a source but
  // no name: the text is recognised as being in the wrong place without offering a replacement.
  const struct {
    std::string_view kind;
    const char* raw;
    Suggestion expected;
  } cases[] = {
      {INSTRUMENT, "ASI 294MC", {"ASI294MC", confirmed}},        // 2·8/17 ≈ 0.94
      {TELESCOPE, "Redcat_51", {"RedCat 51", confirmed}},        // the same compact form
      {TELESCOPE, "EdgeHD 8", {}},                               // 2·7/17 ≈ 0.82: below the cut-off
      {TELESCOPE, "RedCat 51", {}},                              // already the confirmed name
      {TELESCOPE, "abc", {"abcy", confirmed}},                   // equal scores: the later key
      {TELESCOPE, "EQMod Mount", {std::nullopt, mount}},         // no telescope name is proposed
      {TELESCOPE, "HEQ5-Pro", {std::nullopt, mount}},
      {INSTRUMENT, "HEQ5-Pro", {}},                              // a mount test for telescopes only
      {INSTRUMENT, "ASI294MC Pro", {}},                          // accessories do not count for cameras
      {INSTRUMENT, "QHY268M", {}},
  };
  for (const auto& c : cases) {
    // Names the failing row, since the comparison below is the same statement for all of them.
    SCOPED_TRACE(std::string(c.kind) + " " + c.raw);
    EXPECT_EQ(suggest(db(), c.kind, c.raw), c.expected);
  }
}

// Both names reduce to "redcat 51", and one name is kept for each compact form. They first differ
// at "C" (0x43) against "c" (0x63), so "Redcat-51" sorts last and replaces the other.
TEST_F(Equipment, OfTwoConfirmedNamesWithOneCompactFormTheLaterStands) {
  save_alias(db(), TELESCOPE, "a", "RedCat 51");
  save_alias(db(), TELESCOPE, "b", "Redcat-51");  // sorts after "RedCat 51" by code point
  EXPECT_EQ(suggest(db(), TELESCOPE, "REDCAT 51").canonical_name, "Redcat-51");
  // The string equal to the kept name has nothing to be proposed; the other one is proposed it.
  EXPECT_EQ(suggest(db(), TELESCOPE, "Redcat-51"), Suggestion{});
  EXPECT_EQ(suggest(db(), TELESCOPE, "RedCat 51").canonical_name, "Redcat-51");
}

// A maker's name alone is not enough to mark a mount: "SkyWatcher Esprit" is refused, while
// "SkyWatcher_AZ GTi" is accepted.
TEST_F(Equipment, MountMarkers) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"EQMod Mount", true}, {"HEQ5-Pro", true},       {"iOptron CEM40", true}, {"SkyWatcher_AZ GTi", true},
      {"NEQ6", true},        {"RedCat 51", false},     {"SkyWatcher Esprit", false},
      {"", false},           {std::nullopt, false},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(looks_like_a_mount(raw), expected) << raw.value_or("<absent>");
  // Case is folded, each run of blanks, tabs, hyphens and underscores becomes one space, and the
  // ends are trimmed. The single space stays, so "Redcat51" and "RedCat 51" still have different
  // compact forms.
  EXPECT_EQ(compact("  Sky--Watcher__AZ \t GTi "), "sky watcher az gti");
}

TEST_F(Equipment, UsageListsHeaderSpellingsThenConfirmedOnesWithoutFrames) {
  // Two separate blocks are needed to tell a count of nights from a count of frames.
  const int64_t n1 = night(), n2 = night();
  shot(n1, "ASI294MC Pro", "RedCat 51");
  shot(n1, "ASI294MC Pro", "RedCat 51", "flat");
  shot(n2, "ASI294MC Pro", "Redcat51");
  shot(n2, "", std::nullopt);  // neither empty nor absent strings are spellings
  frame({.session_id = n2, .frame_type = "light", .instrument = "QHY268M", .capture_purpose = "auxiliary"});
  // This alias belongs to a spelling that has a frame, so it must fill in the name of that entry
  // and not add a second one. The next two belong to no header and must add entries.
  save_alias(db(), TELESCOPE, "Redcat51", "RedCat 51");
  save_alias(db(), MOUNT, "EQ6-R", "EQ6-R Pro");
  save_alias(db(), INSTRUMENT, "Old cam", "ZWO ASI1600MM");

  const auto all = usage(db());
  // Kind and spelling are joined into one string so that a single comparison checks both the order
  // and the absence of extra entries.
  Strings order;
  for (const auto& u : all) order.push_back(u.kind + ":" + u.raw_name);
  // "Old cam" would sort before "QHY268M" by name. It comes after because, within a kind, header
  // spellings precede confirmed ones that no frame carries.
  EXPECT_EQ(order, (Strings{"instrument:ASI294MC Pro", "instrument:QHY268M", "instrument:Old cam", "mount:EQ6-R",
                            "telescope:RedCat 51", "telescope:Redcat51"}));

  // Three frames are two lights and one flat. The flat counts as a frame but not as a light, and
  // no canonical_name is set because nobody confirmed this spelling.
  EXPECT_EQ(all[0], (EquipmentUsage{.kind = "instrument", .raw_name = "ASI294MC Pro", .frames = 3, .lights = 2, .nights = 2}));
  EXPECT_EQ(all[1].lights, 0);  // an auxiliary light is no science light
  EXPECT_EQ(all[2], (EquipmentUsage{.kind = "instrument", .raw_name = "Old cam", .canonical_name = "ZWO ASI1600MM"}));
  EXPECT_EQ(all[5].display_name(), "RedCat 51");

  const auto mounts = usage(db(), MOUNT);
  // Stops the test here if the list is empty, since the next line reads its first element.
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].display_name(), "EQ6-R Pro");
  // Names, not spellings: "RedCat 51" and the alias "Redcat51" give one entry. For cameras the
  // confirmed name of "Old cam" is listed even though no frame uses it.
  EXPECT_EQ(component_names(db(), TELESCOPE), Strings{"RedCat 51"});
  EXPECT_EQ(component_names(db(), INSTRUMENT), (Strings{"ASI294MC Pro", "QHY268M", "ZWO ASI1600MM"}));
}

// Adding up the nights per spelling would give 4: one for "redcat51", two for "RedCat 51" and one
// for "Red Cat". The component has to report the 2 distinct blocks.
TEST_F(Equipment, ComponentsFoldConfirmedSpellingsAndCountSharedBlocksOnce) {
  const int64_t n1 = night(), n2 = night();
  shot(n1, "cam", "redcat51");
  shot(n1, "cam", "RedCat 51");
  shot(n2, "cam", "RedCat 51");
  shot(n2, "cam", "Red Cat");
  save_alias(db(), TELESCOPE, "redcat51", "RedCat 51");
  save_alias(db(), TELESCOPE, "Red Cat", "RedCat 51");

  const auto components = inventory_usage(db());
  ASSERT_EQ(components.size(), 2u);
  // Cameras come before telescopes, so the telescope component is at index 1.
  EXPECT_EQ(components[0].raw_names, Strings{"cam"});
  const auto& redcat = components[1];
  // The unconfirmed header string equal to the confirmed name joins and leads the component.
  EXPECT_EQ(redcat, (EquipmentUsage{.kind = "telescope",
                                    .raw_name = "RedCat 51",
                                    .canonical_name = "RedCat 51",
                                    .frames = 4,
                                    .lights = 4,
                                    .nights = 2,
                                    .raw_names = {"RedCat 51", "Red Cat", "redcat51"}}));
  // A component counts as merged when more than one spelling stands behind it.
  EXPECT_TRUE(redcat.merged());
}

// Facts are collected per component, so the values of two spellings meet in one entry, keyed by
// the display name.
TEST_F(Equipment, CameraFactsPerComponentKeepEveryDistinctValue) {
  const int64_t n = night();
  // One binning value serves both axes. The name, the pattern and the read mode reach the frame
  // unchanged, blanks included.
  const auto camera = [&](std::string name, int64_t w, int64_t h, std::optional<double> px, int64_t bin,
                          std::optional<std::string> bayer, std::optional<std::string> mode) {
    frame({.session_id = n, .frame_type = "light", .binning_x = bin, .binning_y = bin, .instrument = name,
           .pixel_size_um = px, .image_width = w, .image_height = h, .read_mode = mode, .bayer_pattern = bayer});
  };
  camera("ASI294MC Pro", 4144, 2822, 4.63, 1, "RGGB", "High Gain");
  // The padded pattern must fall together with the "RGGB" of the frame before, and the empty read
  // mode must add nothing.
  camera("ASI294MC Pro", 2072, 1411, 9.26, 2, " RGGB ", "");
  // "rggb" stays beside "RGGB" in the result: surrounding blanks are dropped from a pattern, but
  // its case is kept.
  camera("ZWO ASI294MC Pro", 4144, 2822, 4.63, 1, "rggb", "Low noise");
  // A resolution needs both sides positive, so the valid height of 2822 is dropped along with the
  // width of 0.
  camera("ZWO ASI294MC Pro", 0, 2822, 0.0, 0, std::nullopt, std::nullopt);  // non-positive values are no facts
  // Both orientations have an area of 12,000,000, and the taller one is stored first, so the
  // expected order cannot come from the order of insertion.
  camera("QHY268M", 3000, 4000, std::nullopt, 1, std::nullopt, std::nullopt);
  camera("QHY268M", 4000, 3000, std::nullopt, 1, std::nullopt, std::nullopt);
  frame({.session_id = n, .frame_type = "light", .telescope = "RedCat 51"});
  // The confirmed name is also a header spelling here. It needs no alias of its own to join the
  // component.
  save_alias(db(), INSTRUMENT, "ASI294MC Pro", "ZWO ASI294MC Pro");
  save_alias(db(), INSTRUMENT, "Ghost", "Never used");

  const auto facts = camera_header_inventory(db(), inventory_usage(db()));
  ASSERT_EQ(facts.size(), 3u);  // cameras only; the unused one with empty values
  // Resolutions run from the largest area down: 4144 × 2822 = 11,694,368 comes before 2072 × 1411
  // = 2,923,592.
  const CameraHeaderValues zwo{.resolutions = {{4144, 2822}, {2072, 1411}},
                               .pixel_sizes_um = {4.63, 9.26},
                               .binnings = {{1, 1}, {2, 2}},
                               .bayer_patterns = {"RGGB", "rggb"},
                               .read_modes = {"High Gain", "Low noise"}};
  EXPECT_EQ(facts.at("ZWO ASI294MC Pro"), zwo);
  // Equal areas: the wider first.
  EXPECT_EQ(facts.at("QHY268M").resolutions, (std::vector<std::pair<int64_t, int64_t>>{{4000, 3000}, {3000, 4000}}));
  // at() throws for a missing key, so this also checks that the camera without frames has an
  // entry.
  EXPECT_FALSE(facts.at("Never used").known());

  // The same facts are fetched from a bare list of spellings, without the inventory. Empty names
  // in that list are skipped, and a list of nothing else yields no facts.
  EXPECT_EQ(camera_header_values(db(), {"ASI294MC Pro", "ZWO ASI294MC Pro", ""}), zwo);
  EXPECT_EQ(camera_header_values(db(), {"", ""}), CameraHeaderValues{});
}

TEST_F(Equipment, CameraFactsComeFromRawCapturesOnly) {
  const int64_t n = night();
  // Two equal frames, so that a value seen twice has to be listed once.
  for (int i = 0; i < 2; ++i) {
    frame({.session_id = n, .frame_type = "light", .binning_x = 1, .binning_y = 1, .instrument = "ASI2600MM",
           .pixel_size_um = 3.76, .image_width = 6248, .image_height = 4176});
  }
  // A 2 × drizzled master and a cropped, edited export of the same camera.
  frame({.frame_type = "master", .binning_x = 1, .binning_y = 1, .instrument = "ASI2600MM", .pixel_size_um = 1.88,
         .image_width = 12496, .image_height = 8352, .processing_origin = "integrated"});
  // Its frame type is light, like that of the raw frames. processing_origin tells it apart, so a
  // test on the type alone would let 4000 × 3000 in.
  frame({.frame_type = "light", .instrument = "ASI2600MM", .image_width = 4000, .image_height = 3000,
         .processing_origin = "edited"});
  // A camera known only from a master has no facts.
  frame({.frame_type = "master", .instrument = "QHY268M", .image_width = 100, .image_height = 50,
         .processing_origin = "integrated"});

  // The master's doubled size (12496 = 2 · 6248) and halved pixel (1.88 = 3.76 / 2) must not
  // appear beside the camera's own values.
  const CameraHeaderValues raw{.resolutions = {{6248, 4176}}, .pixel_sizes_um = {3.76}, .binnings = {{1, 1}}};
  const auto facts = camera_header_inventory(db(), inventory_usage(db()));
  EXPECT_EQ(facts.at("ASI2600MM"), raw);
  // The camera still has an entry, because the inventory counts it as a component; only its facts
  // are empty.
  EXPECT_FALSE(facts.at("QHY268M").known());
  EXPECT_EQ(camera_header_values(db(), {"ASI2600MM"}), raw);
}

TEST_F(Equipment, AliasesAreSavedTrimmedReplacedAndRemoved) {
  // The raw name is a lookup key and has to match the header character for character, so its
  // blanks are kept. The confirmed name is for display and is trimmed.
  const auto first = save_alias(db(), TELESCOPE, " RedCat 51 ", "  William Optics RedCat 51 ", "checked");
  EXPECT_EQ(first.raw_name, " RedCat 51 ");  // the header text exactly as it stands
  EXPECT_EQ(first.canonical_name, "William Optics RedCat 51");
  // Kind and raw name identify an alias, so a second save updates the row and keeps its id. The
  // notes left out here are cleared, not carried over from the first save.
  const auto again = save_alias(db(), TELESCOPE, " RedCat 51 ", "RedCat 51");
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.notes, std::nullopt);
  EXPECT_EQ(canonical_names(db()), (Aliases{{{"telescope", " RedCat 51 "}, "RedCat 51"}}));

  EXPECT_EQ(error_text([&] { save_alias(db(), "filter", "L", "Lum"); }), "unknown equipment kind 'filter'");
  // Blanks are removed before the check, so a name of a space and a tab counts as empty.
  EXPECT_EQ(error_text([&] { save_alias(db(), TELESCOPE, "x", " \t"); }), "a canonical name cannot be empty");

  // The result says whether there was an alias to remove, so repeating the call is harmless and
  // returns false.
  EXPECT_TRUE(delete_alias(db(), TELESCOPE, " RedCat 51 "));
  EXPECT_FALSE(delete_alias(db(), TELESCOPE, " RedCat 51 "));
  EXPECT_TRUE(canonical_names(db()).empty());
}

// A lookup in a map passed by the caller, without the database. The key is the kind together with
// the exact text: another kind or another case misses and the text comes back unchanged. Empty and
// absent text give no name at all.
TEST_F(Equipment, CanonicalFallsBackToTheHeaderText) {
  const Aliases aliases{{{"instrument", "ASI294MC Pro"}, "ZWO ASI294MC Pro"}};
  EXPECT_EQ(canonical(aliases, INSTRUMENT, "ASI294MC Pro"), "ZWO ASI294MC Pro");
  EXPECT_EQ(canonical(aliases, TELESCOPE, "ASI294MC Pro"), "ASI294MC Pro");
  EXPECT_EQ(canonical(aliases, INSTRUMENT, "asi294mc pro"), "asi294mc pro");
  EXPECT_EQ(canonical(aliases, INSTRUMENT, ""), std::nullopt);
  EXPECT_EQ(canonical(aliases, INSTRUMENT, std::nullopt), std::nullopt);
}

// Before the merge, "Redcat51" leads to "RedCat 51" and "RC 51" to "WO RedCat". Afterwards the
// first is redirected and "RedCat 51" becomes a spelling of "WO RedCat" itself, so a header with
// the old name would also resolve to the target.
TEST_F(Equipment, MergingMovesEverySpellingAndRenamesSetups) {
  const int64_t n1 = night(), n2 = night();
  shot(n1, "cam", "Redcat51");
  shot(n1, "cam", "RC 51");
  shot(n2, "cam", "RC 51");
  save_alias(db(), TELESCOPE, "Redcat51", "RedCat 51", "note goes");
  save_alias(db(), TELESCOPE, "RC 51", "WO RedCat");
  const auto old = save_setup(db(), {.name = "Travel", .camera_name = "cam", .telescope_name = "RedCat 51"});
  // This setup holds the raw spelling "RC 51", not the name being merged away, so the merge has to
  // leave it alone.
  const auto other = save_setup(db(), {.name = "Home", .camera_name = "cam", .telescope_name = "RC 51"});

  merge_components(db(), TELESCOPE, "RedCat 51", "WO RedCat");

  EXPECT_EQ(canonical_names(db()), (Aliases{{{"telescope", "RC 51"}, "WO RedCat"},
                                            {{"telescope", "RedCat 51"}, "WO RedCat"},
                                            {{"telescope", "Redcat51"}, "WO RedCat"}}));
  // Read again from the database, because the returned setup is a copy from before the merge.
  EXPECT_EQ(db::get<db::EquipmentSetup>(db(), old.id)->telescope_name, "WO RedCat");
  EXPECT_EQ(db::get<db::EquipmentSetup>(db(), other.id)->telescope_name, "RC 51");
  const auto components = inventory_usage(db());
  ASSERT_EQ(components.size(), 2u);  // the source's own name, carried by no header, joins too
  // No spelling equals "WO RedCat", so none is moved to the front and the list is in plain code
  // point order.
  EXPECT_EQ(components[1].raw_names, (Strings{"RC 51", "RedCat 51", "Redcat51"}));
  EXPECT_EQ(components[1].display_name(), "WO RedCat");
  EXPECT_EQ(components[1].frames, 3);
  // Block n1 was shot under two spellings and counts once, as in the inventory without a merge.
  EXPECT_EQ(components[1].nights, 2);
}

TEST_F(Equipment, MergeRefusalsWriteNothing) {
  // "A" exists through this frame alone and "B" not at all, so the last two rows fail once for the
  // target and once for the source.
  shot(night(), "cam", "A");
  const struct {
    std::string_view kind;
    const char* source;
    const char* target;
    const char* text;
  } cases[] = {
      {"rotator", "A", "B", "unknown equipment kind 'rotator'"},
      {TELESCOPE, "A", "A", "source and target component must differ"},
      {TELESCOPE, "A", "B", "source and target component must exist"},
      {TELESCOPE, "B", "A", "source and target component must exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text([&] { merge_components(db(), c.kind, c.source, c.target); }), c.text);
  }
  // A refused merge must not leave even the alias for the source behind.
  EXPECT_TRUE(canonical_names(db()).empty());
}

// The row with a width of 0 and a pixel size of -1 breaks two rules and expects the message for
// the width, which fixes the order of the checks. Values that are not given pass; zero and
// negative ones do not.
TEST_F(Equipment, SetupsAreValidatedBeforeAnythingIsWritten) {
  const struct {
    SetupInput input;
    const char* text;
  } cases[] = {
      {{.name = " ", .camera_name = "cam", .telescope_name = "scope"}, "setup name, camera and telescope are required"},
      {{.name = "a", .camera_name = "", .telescope_name = "scope"}, "setup name, camera and telescope are required"},
      {{.name = "a", .camera_name = "cam", .telescope_name = "scope", .sensor_width_px = 0, .pixel_size_um = -1},
       "sensor_width_px must be positive when it is given"},
      {{.name = "a", .camera_name = "cam", .telescope_name = "scope", .sensor_height_px = -5},
       "sensor_height_px must be positive when it is given"},
      {{.name = "a", .camera_name = "cam", .telescope_name = "scope", .pixel_size_um = 0.0},
       "pixel_size_um must be positive when it is given"},
      {{.name = "a", .camera_name = "cam", .telescope_name = "scope", .focal_reducer = 0.0},
       "focal_reducer must be positive when it is given"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text([&] { save_setup(db(), c.input); }), c.text);
  EXPECT_TRUE(setups(db()).empty());
}

// The name is compared after trimming, so " Travel " collides with "Travel". The refusal applies
// both to a new setup and to renaming an existing one, which is why a second setup is needed.
TEST_F(Equipment, ADuplicateSetupNameIsRefusedInWords) {
  const auto rig = save_setup(db(), {.name = "Travel", .camera_name = "cam", .telescope_name = "scope"});
  const auto other = save_setup(db(), {.name = "Home", .camera_name = "cam2", .telescope_name = "scope2"});
  EXPECT_EQ(error_text([&] { save_setup(db(), {.name = " Travel ", .camera_name = "x", .telescope_name = "y"}); }),
            "a setup named 'Travel' already exists");
  EXPECT_EQ(error_text([&] {
              save_setup(db(), {.name = "Travel", .camera_name = "x", .telescope_name = "y", .setup_id = other.id});
            }),
            "a setup named 'Travel' already exists");
  // Renaming a setup to its own name, or saving it unchanged, is no duplicate.
  EXPECT_EQ(save_setup(db(), {.name = "Travel", .camera_name = "cam", .telescope_name = "scope", .setup_id = rig.id}).id,
            rig.id);
  // The list is sorted by name, so index 1 is "Travel". Its camera is still "cam", which shows
  // that the refused saves changed nothing.
  const auto listed = setups(db());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].camera_name, "cam");
}

TEST_F(Equipment, SavingSetupsCreatesUpdatesAndKeepsAbsentValuesAbsent) {
  const auto rig = save_setup(db(), {.name = " Travel ",
                                     .camera_name = " ASI2600MC ",
                                     .telescope_name = "RedCat 51",
                                     .color = "#123456",
                                     .sensor_width_px = 6248,
                                     .sensor_height_px = 4176,
                                     .pixel_size_um = 3.76});
  EXPECT_EQ(rig.name, "Travel");
  EXPECT_EQ(rig.camera_name, "ASI2600MC");
  EXPECT_EQ(rig.focal_reducer, std::nullopt);

  // Saving with a known id replaces the whole row. Fields left out go back to their defaults: the
  // sensor width of 6248 disappears and the colour "#123456" gives way to the default. A caller
  // must pass every value it wants to keep.
  const auto changed = save_setup(
      db(), {.name = "Travel 2", .camera_name = "c", .telescope_name = "t", .focal_reducer = 0.8, .setup_id = rig.id});
  EXPECT_EQ(changed.id, rig.id);
  EXPECT_EQ(changed.sensor_width_px, std::nullopt);
  EXPECT_EQ(changed.color, "#8b6fcf");

  // An id that matches no setup is not an error. A new setup is stored under an id of its own.
  const auto fresh = save_setup(db(), {.name = "Gone", .camera_name = "c", .telescope_name = "t", .setup_id = 999});
  EXPECT_NE(fresh.id, 999);
  EXPECT_EQ(setups(db()).size(), 2u);
}

TEST_F(Equipment, SetupUsageCountsBlocksAndTheirProjects) {
  const auto rig = save_setup(db(), {.name = "B rig", .camera_name = "c", .telescope_name = "t"});
  const auto idle = save_setup(db(), {.name = "A rig", .camera_name = "c", .telescope_name = "t2"});
  const int64_t m31 = project({.name = "M 31"});
  // Two blocks share a project and the third has none, so the setup has three sessions but one
  // project.
  for (std::optional<int64_t> p : {std::optional<int64_t>(m31), std::optional<int64_t>(m31), std::optional<int64_t>()}) {
    assign_setup(db(), block({.project_id = p}), rig.id);
  }
  const auto listed = setups(db());
  ASSERT_EQ(listed.size(), 2u);
  // "A rig" was created second and is listed first, in name order. It appears with zero counts
  // because unused setups are listed too.
  EXPECT_EQ(listed[0].setup_id, idle.id);
  EXPECT_EQ(listed[0].sessions, 0);
  EXPECT_EQ(listed[1].sessions, 3);
  EXPECT_EQ(listed[1].projects, 1);
  EXPECT_FALSE(listed[1].sensor_specified());
}

// An unknown block is refused with a message, whereas an unknown setup reaches the database and
// fails on its foreign key. Deleting a setup keeps its blocks and only clears their reference to
// it.
TEST_F(Equipment, AssigningAndDeletingSetups) {
  const auto rig = save_setup(db(), {.name = "Rig", .camera_name = "c", .telescope_name = "t"});
  const int64_t a = block({}), b = block({});
  assign_setup(db(), a, rig.id);
  assign_setup(db(), b, rig.id);
  EXPECT_EQ(error_text([&] { assign_setup(db(), 4242, rig.id); }), "unknown session 4242");
  EXPECT_THROW(assign_setup(db(), a, 777), db::IntegrityError);  // the catalogue's foreign key

  EXPECT_TRUE(delete_setup(db(), rig.id));
  EXPECT_FALSE(delete_setup(db(), rig.id));
  EXPECT_EQ(db::get<db::ObservingSession>(db(), a)->setup_id, std::nullopt);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), b)->setup_id, std::nullopt);
}

// A setup is returned when exactly one has both the camera and the telescope after aliases are
// applied. "Esprit" occurs in a single setup, yet without a camera it matches nothing.
TEST_F(Equipment, SetupMatchGoesThroughConfirmedNamesAndNeverChooses) {
  const auto rig = save_setup(db(), {.name = "Travel", .camera_name = "ZWO ASI294MC Pro", .telescope_name = "RedCat 51"});
  save_setup(db(), {.name = "Only camera", .camera_name = "QHY268M", .telescope_name = "Esprit"});
  save_setup(db(), {.name = "One", .camera_name = "QHY268M", .telescope_name = "RC8"});
  save_setup(db(), {.name = "Two", .camera_name = "QHY268M", .telescope_name = "RC8"});
  save_alias(db(), INSTRUMENT, "ASI294MC Pro", "ZWO ASI294MC Pro");

  const struct {
    std::optional<std::string> camera, telescope;
    std::optional<int64_t> expected;
  } cases[] = {
      {"ASI294MC Pro", "RedCat 51", rig.id},
      {"ZWO ASI294MC Pro", "RedCat 51", rig.id},
      {"ASI294MC Pro", "redcat 51", std::nullopt},  // exact comparison
      {"QHY268M", "RC8", std::nullopt},             // two setups for one rig
      {"QHY268M", std::nullopt, std::nullopt},
      {std::nullopt, "Esprit", std::nullopt},
      {"QHY268M", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera.value_or("<absent>") + " / " + c.telescope.value_or("<absent>"));
    EXPECT_EQ(matching_setup_id(db(), c.camera, c.telescope), c.expected);
  }
  // Confirming the spelling turns the failing third row into a match: the comparison stays exact
  // but now sees the confirmed name.
  save_alias(db(), TELESCOPE, "redcat 51", "RedCat 51");
  EXPECT_EQ(matching_setup_id(db(), "ASI294MC Pro", "redcat 51"), rig.id);
}

// An unconfirmed spelling needs evidence to be listed. "ASI 294MC" resembles a confirmed name,
// "Esprit100" scores 2·9/21 ≈ 0.86 against "Esprit 100ED", and "HEQ5 Pro" looks like a mount.
// "QHY268M" has none of this and is left out.
TEST_F(Equipment, PendingNamesTheUnconfirmedSpellingsWithEvidence) {
  const int64_t n = night();
  shot(n, "ASI 294MC", "HEQ5 Pro");
  shot(n, "ASI294MC", "Esprit 100");
  shot(n, "QHY268M", "Esprit100");
  // An alias to the identical name settles the spelling, so it no longer counts as pending.
  save_alias(db(), INSTRUMENT, "ASI294MC", "ASI294MC");
  save_alias(db(), TELESCOPE, "Esprit 100", "Esprit 100ED");

  Strings names;
  for (const auto& u : pending(db())) names.push_back(u.raw_name);
  EXPECT_EQ(names, (Strings{"ASI 294MC", "Esprit100", "HEQ5 Pro"}));
  EXPECT_EQ(unresolved_count(db()), 3);
}

}  // namespace
