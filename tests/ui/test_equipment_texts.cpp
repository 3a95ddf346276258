// The texts the Equipment rail, dossier and setup dialog share.

#include <gtest/gtest.h>

#include "ui/equipment/equipment_texts.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using equipment::CameraHeaderValues;
using equipment::SetupUsage;
using filters::FilterUsage;

namespace {

// Hand-built usage records go into the text functions and the returned strings are compared in
// full, so separators, plurals and unit signs are all fixed here. Designated initialisers set just
// the fields a case depends on; the rest keep their defaults. The helper builds entries for a
// filter's lines, where a width of std::nullopt leaves bandwidth_nm out and Json(nullptr) writes
// the key with a null value.
Json line(const char* key, std::optional<Json> width) {
  Json entry{{"line", key}, {"center_nm", 500.0}};
  if (width) entry["bandwidth_nm"] = *width;
  return entry;
}

TEST(EquipmentTexts, FilterSummaries) {
  // A width of 0 counts as no width, so both broadband cases fall back to 89 nm, while 100.5 is
  // printed as given. Blocking ignores its 300 nm. Narrowband filters list their lines: a null
  // bandwidth leaves the bare line name, and the text "3.5" is accepted like a number. An empty
  // list falls back to a label for the kind.
  const struct {
    const char* what;
    FilterUsage filter;
    QString expected;
  } cases[] = {
      {"undescribed", {.raw_name = "Ha"}, "not described yet"},
      {"broadband without width", {.raw_name = "L", .kind = "broadband"}, "broadband, 89 nm"},
      {"broadband at width 0", {.raw_name = "L", .kind = "broadband", .effective_width_nm = 0.0}, "broadband, 89 nm"},
      {"broadband with width", {.raw_name = "L", .kind = "broadband", .effective_width_nm = 100.5}, "broadband, 100.5 nm"},
      {"blocking", {.raw_name = "UV/IR", .kind = "blocking", .effective_width_nm = 300.0}, "blocking"},
      {"dual", {.raw_name = "Duo", .kind = "dual", .lines = Json::array({line("Ha", 7.0), line("OIII", 7.0)})},
       "Ha 7 nm, OIII 7 nm"},
      {"line without bandwidth, numeric text",
       {.raw_name = "X", .kind = "dual", .lines = Json::array({line("Ha", Json(nullptr)), line("SII", Json("3.5"))})},
       "Ha, SII 3.5 nm"},
      {"described without lines", {.raw_name = "X", .kind = "multi", .lines = Json::array()}, "multi narrowband"},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_summary(c.filter), c.expected) << c.what;
}

TEST(EquipmentTexts, SensorTexts) {
  // Width, height and pixel size count as one specification: in the third case the missing pixel
  // size also drops the dimensions and the reducer.
  const struct {
    SetupUsage setup;
    QString expected;
  } cases[] = {
      {{.sensor_width_px = 6248, .sensor_height_px = 4176, .pixel_size_um = 3.76}, "6248 × 4176 px, 3.76 µm"},
      {{.sensor_width_px = 6248, .sensor_height_px = 4176, .pixel_size_um = 3.76, .focal_reducer = 0.8},
       "6248 × 4176 px, 3.76 µm, 0.8× focal length"},
      {{.sensor_width_px = 6248, .sensor_height_px = 4176, .focal_reducer = 0.8}, "no sensor specification"},
      {{}, "no sensor specification"},
  };
  for (const auto& c : cases) EXPECT_EQ(sensor_text(c.setup), c.expected);
}

TEST(EquipmentTexts, CameraFactsAsRowsOnlyForFieldsWithValues) {
  const CameraHeaderValues values{.resolutions = {{6248, 4176}, {3124, 2088}},
                                  .pixel_sizes_um = {3.76},
                                  .binnings = {{1, 1}, {2, 2}},
                                  .read_modes = {"High gain"}};
  // Several values share one row, joined by line breaks in their given order. Comparing vectors
  // fixes the order of the rows too.
  const std::vector<std::pair<QString, QString>> expected{
      {"Resolution (NAXIS1/2)", "6248 × 4176 px\n3124 × 2088 px"},
      {"Pixel size (XPIXSZ)", "3.76 µm"},
      {"Binning (XBINNING/YBINNING)", "1 × 1\n2 × 2"},
      {"Readout mode (READMODE)", "High gain"},
  };
  EXPECT_EQ(camera_header_rows(values), expected);
  EXPECT_TRUE(camera_header_rows({}).empty());
}

TEST(EquipmentTexts, DetailsLinesAndLabels) {
  EXPECT_EQ(details_line(SetupUsage{.sessions = 1, .projects = 3}), "1 session · 3 projects");
  EXPECT_EQ(details_line(equipment::EquipmentUsage{.raw_name = "ASI294MC", .frames = 12, .nights = 2}),
            "12 frames · 2 sessions");
  // A confirmed name that differs from its spelling names the spelling first.
  EXPECT_EQ(details_line(equipment::EquipmentUsage{
                .raw_name = "ASI294MC", .canonical_name = "ZWO ASI294MC Pro", .frames = 1, .nights = 1}),
            "ASI294MC  ·  1 frame · 1 session");
  EXPECT_EQ(details_line(FilterUsage{.raw_name = "L", .kind = "broadband", .lights = 40, .nights = 1}),
            "broadband, 89 nm  ·  40 lights · 1 session");
  // An empty header name still needs something to show in the list, hence the bracketed sentence.
  EXPECT_EQ(filter_name(FilterUsage{.raw_name = ""}), "(no filter name in the header)");
  EXPECT_EQ(filter_name(FilterUsage{.raw_name = "Ha", .display_name = "Ha 7 nm"}), "Ha 7 nm");

  QStringList groups;
  // Adding or reordering a kind in GROUP_ORDER changes this list and fails the comparison.
  for (auto kind : GROUP_ORDER) groups << group_label(text_of(kind));
  EXPECT_EQ(groups, (QStringList{"Setups", "Telescope", "Camera", "Mount", "Accessory", "Filters"}));
  // Unknown keys come back unchanged instead of as an empty label.
  EXPECT_EQ(group_label("rotator"), "rotator");
  EXPECT_EQ(filter_kind_label("dual"), "dual narrowband");
  EXPECT_EQ(filter_kind_label("odd"), "odd");
}

}  // namespace
