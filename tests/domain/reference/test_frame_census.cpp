// The inventories read from one census of the frames must equal the ones each read takes from
// the catalogue itself, whatever the frames and names look like.

#include <gtest/gtest.h>

#include <functional>

#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/frame_census.hpp"

using namespace corvane;
using namespace corvane::equipment;

namespace {

class FrameCensusTest : public test::ArchiveTest {
 protected:
  using Frame = db::Frame;

  int64_t night() { return block({.session_date = "2024-05-0" + std::to_string(++nights_)}); }

  // Every read of the Equipment workspace, from the census and from the catalogue.
  void expect_census_reads_equal_queries() {
    const frame_census::FrameCensus census = frame_census::take(db());
    for (const auto kind : {std::optional<std::string_view>{}, std::optional(TELESCOPE), std::optional(INSTRUMENT),
                            std::optional(MOUNT)}) {
      SCOPED_TRACE(std::string(kind.value_or("every kind")));
      EXPECT_EQ(usage(db(), census, kind), usage(db(), kind));
    }
    const auto spellings = usage(db());
    const auto components = inventory_usage(db(), spellings);
    EXPECT_EQ(inventory_usage(census, spellings), components);
    EXPECT_EQ(camera_header_inventory(census, components), camera_header_inventory(db(), components));
    const auto filter_spellings = filters::filter_usage(db());
    EXPECT_EQ(filters::filter_usage(db(), census), filter_spellings);
    EXPECT_EQ(filters::filter_inventory(census, filter_spellings), filters::filter_inventory(db(), filter_spellings));
  }

 private:
  int nights_ = 0;
};

TEST_F(FrameCensusTest, EveryReadFromTheCensusEqualsItsOwnQuery) {
  int64_t n1 = 0, n2 = 0, n3 = 0;
  const std::function<void()> steps[] = {
      [] {},  // an empty catalogue
      // Three spellings of one telescope and two of one camera, confirmed as one component each,
      // with blocks shared between spellings; a camera seen unbinned and at 2 × 2.
      [&] {
        n1 = night(), n2 = night(), n3 = night();
        const auto light = [&](int64_t block, const char* camera, const char* optic, const char* filter,
                               int64_t bin) {
          frame({.session_id = block, .frame_type = "light", .filter = filter, .binning_x = bin, .binning_y = bin,
                 .instrument = camera, .telescope = optic, .pixel_size_um = 3.76 * static_cast<double>(bin),
                 .image_width = 6248 / bin, .image_height = 4176 / bin, .read_mode = bin == 1 ? "High Gain" : "",
                 .bayer_pattern = " RGGB "});
        };
        light(n1, "ZWO ASI2600MC Pro", "RedCat 51", "L", 1);
        light(n1, "ZWO ASI2600MC Pro", "Redcat51", "L", 1);
        light(n2, "ASI2600MC", "redcat 51", "R", 1);
        light(n2, "ZWO ASI2600MC Pro", "RedCat 51", "R", 2);
        light(n3, "QHY268M", "EQMod Mount", "Ha", 1);
        save_alias(db(), TELESCOPE, "Redcat51", "RedCat 51");
        save_alias(db(), TELESCOPE, "redcat 51", "RedCat 51");
        save_alias(db(), INSTRUMENT, "ASI2600MC", "ZWO ASI2600MC Pro");
        // Confirmed names no frame carries.
        save_alias(db(), INSTRUMENT, "Old cam", "QHY268M");
        save_alias(db(), MOUNT, "EQ6-R", "EQ6-R Pro");
      },
      // Absent and empty names, frames outside any block, an auxiliary light, a processed
      // light, flats, and a confirmed empty camera string that joins a component.
      [&] {
        frame({.session_id = n1, .frame_type = "light", .filter = "L", .instrument = std::nullopt, .telescope = ""});
        frame({.session_id = n3, .frame_type = "light", .filter = "R", .binning_x = 3, .binning_y = 3, .instrument = "",
               .telescope = std::nullopt, .image_width = 2082, .image_height = 1392});
        frame({.frame_type = "light", .filter = "L", .instrument = "ZWO ASI2600MC Pro", .telescope = "RedCat 51"});
        frame({.frame_type = "flat", .filter = "Ha", .instrument = "QHY268M", .telescope = "EQMod Mount"});
        frame({.session_id = n3, .frame_type = "light", .filter = "Ha", .instrument = "QHY268M",
               .telescope = "EQMod Mount", .capture_purpose = "auxiliary"});
        frame({.session_id = n3, .frame_type = "light", .filter = "Ha", .instrument = "QHY268M",
               .telescope = "EQMod Mount", .capture_purpose = "science"});
        frame({.session_id = n1, .frame_type = "light", .filter = "L", .instrument = "ZWO ASI2600MC Pro",
               .telescope = "RedCat 51", .processing_origin = "wbpp"});
        save_alias(db(), INSTRUMENT, "", "ZWO ASI2600MC Pro");
      },
      // Darks and bias without a filter, in a block and outside one: no nameless filter yet.
      [&] {
        frame({.session_id = n2, .frame_type = "dark", .instrument = "ASI2600MC"});
        frame({.frame_type = "bias", .filter = "", .instrument = "ASI2600MC"});
      },
      // A light without a filter name makes the nameless filter, which is then grouped with
      // "L"; filters folded by display name share a block; a described filter nobody uses.
      [&] {
        frame({.session_id = n3, .frame_type = "light", .filter = std::nullopt, .instrument = "QHY268M"});
        filters::save_definition(db(), "", {.kind = "broadband", .display_name = "Lum"});
        filters::save_definition(db(), "L", {.kind = "broadband", .display_name = "Lum"});
        filters::save_definition(db(), "Ha", {.kind = "narrowband", .display_name = "H-alpha"});
        filters::save_definition(db(), "H-alpha", {.kind = "narrowband", .display_name = "H-alpha"});
        filters::save_definition(db(), "SII 3nm", {.kind = "narrowband"});
        filters::save_definition(db(), "Unused", {});
        frame({.session_id = n3, .frame_type = "light", .filter = "H-alpha", .instrument = "QHY268M"});
      },
      // Frames whose values alternate within a block, across more combinations than are
      // remembered between rows, twice over.
      [&] {
        for (int round = 0; round < 2; ++round) {
          for (int i = 0; i < 20; ++i) {
            frame({.session_id = round == 0 ? n1 : n2, .frame_type = "light", .filter = "F" + std::to_string(i),
                   .binning_x = 1 + i % 3, .binning_y = 1 + i % 3, .instrument = i % 2 ? "ASI2600MC" : "QHY268M",
                   .telescope = "Redcat51", .image_width = 1000 + i, .image_height = 800});
          }
        }
      },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("after step " + std::to_string(i));
    steps[i]();
    expect_census_reads_equal_queries();
  }

  // The fixture reaches what it is for: a component's blocks are not the sum of its
  // spellings', and the nameless filter is folded into another.
  const auto components = inventory_usage(db(), usage(db()));
  const auto redcat = std::find_if(components.begin(), components.end(),
                                   [](const EquipmentUsage& c) { return c.display_name() == "RedCat 51"; });
  ASSERT_NE(redcat, components.end());
  EXPECT_EQ(redcat->raw_names.size(), 3u);
  EXPECT_EQ(redcat->nights, 2);
  const auto lum = filters::filter_inventory(db());
  EXPECT_TRUE(std::any_of(lum.begin(), lum.end(), [](const filters::FilterUsage& f) {
    return f.display_name == "Lum" && f.raw_names == std::vector<std::string>{"", "L"};
  }));
}

}  // namespace
