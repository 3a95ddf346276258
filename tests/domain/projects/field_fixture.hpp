#pragma once
// A catalogue with one project and a small deep-sky catalogue of its own, and helpers that add
// capture blocks, setups and lights with short stored headers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "domain/archive/archive_fixture.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/reference/reference_fixture.hpp"

namespace corvane::test {

// Where the test project points unless a test says otherwise.
inline constexpr double RA0 = 150.0;
inline constexpr double DEC0 = 20.0;

// A plate-solved header whose +Y axis points `angle` degrees east of north, with a few cards
// the position angle never reads.
inline Json solved(double angle) {
  const double r = angle * std::numbers::pi / 180.0, s = 2.0e-4;
  return {{"SIMPLE", true},         {"NAXIS", 2},          {"EXPTIME", 300.0},   {"CTYPE1", "RA---TAN"},
          {"CD1_1", -s * std::cos(r)}, {"CD1_2", s * std::sin(r)}, {"CD2_1", s * std::sin(r)}, {"CD2_2", s * std::cos(r)}};
}
inline Json crota(double crota2) { return {{"CROTA2", crota2}, {"CDELT1", -2.0e-4}, {"CDELT2", 2.0e-4}}; }
inline Json planned(double angle) { return {{"OBJCTROT", angle}, {"SWCREATE", "N.I.N.A. 3.1.2.9001 (x64)"}}; }
inline Json rotator(double angle) { return {{"OBJCTROT", angle}, {"SWCREATE", "N.I.N.A. 2.3.0.9001"}}; }

// What one light carries.
struct Light {
  std::optional<double> focal;
  std::optional<double> pixel;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<int64_t> binning;
  std::optional<double> ra = RA0;
  std::optional<double> dec = DEC0;
  std::optional<Json> header;
};

class FieldTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    project_id = project({.name = "NGC 2403"});
    sky({});
  }
  void TearDown() override {
    catalog::set_data_folder(std::nullopt);
    ArchiveTest::TearDown();
  }

  using SkyObject = test::SkyObject;
  // A deep-sky catalogue holding exactly these objects, in this file order.
  void sky(const std::vector<SkyObject>& objects) { write_sky(root() / "sky", objects, RA0, DEC0); }

  int64_t setup(const std::string& name, std::optional<double> pixel, std::optional<double> reducer = std::nullopt,
                std::optional<int64_t> width = std::nullopt, std::optional<int64_t> height = std::nullopt) {
    db::EquipmentSetup s{.name = name,
                         .camera_name = "Camera",
                         .telescope_name = "Scope",
                         .sensor_width_px = width,
                         .sensor_height_px = height,
                         .pixel_size_um = pixel,
                         .focal_reducer = reducer};
    db::insert(db(), s);
    return s.id;
  }
  int64_t night(std::optional<std::string> date = "2024-03-01", std::optional<int64_t> setup_id = std::nullopt,
                std::optional<int64_t> project = std::nullopt) {
    return block({.project_id = project ? project : project_id, .session_date = date, .setup_id = setup_id});
  }
  void lights(int64_t session, const Light& l, int count = 1, std::optional<int64_t> project = std::nullopt) {
    for (int i = 0; i < count; ++i) {
      frame({.session_id = session,
             .project_id = project ? project : project_id,
             .frame_type = "light",
             .binning_x = l.binning,
             .focal_length_mm = l.focal,
             .pixel_size_um = l.pixel,
             .image_width = l.width,
             .image_height = l.height,
             .frame_ra_deg = l.ra,
             .frame_dec_deg = l.dec,
             .raw_header = l.header});
    }
  }

  int64_t project_id = 0;
};

}  // namespace corvane::test
