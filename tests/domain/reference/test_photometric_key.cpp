/*
 * Checks the key that decides which frames belong to one photometric group, and the stored record
 * of a sky measurement. key_of copies ten columns of a frame into a PhotometricKey, which is
 * compared field by field, hashed for unordered containers and turned into a readable label. The
 * second half writes a SkyMeasured record with to_json and reads its lines back with
 * measured_lines, which has to cope with stored values of any shape.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "domain/reference/photometric_key.hpp"

using namespace corvane;
using photometric_key::key_of;
using photometric_key::PhotometricKey;

namespace {

// Every key column is filled, so that a test can change or clear one at a time. The two binnings
// differ on purpose: the key must hold 1, from binning_x, and a 2 would show that the wrong column
// was read.
db::Frame light() {
  return db::Frame{.frame_type = "light", .exposure_seconds = 300.0, .filter = "Ha", .gain = 100.0, .offset = 50.0,
                   .set_temp_c = -10.0, .binning_x = 1, .binning_y = 2, .instrument = "ASI2600MM",
                   .telescope = "RedCat 51", .focal_length_mm = 250.0, .read_mode = "High gain"};
}

TEST(PhotometricKey, TakesTheTenGroupingColumnsOfAFrame) {
  EXPECT_EQ(key_of(light()), (PhotometricKey{"ASI2600MM", "RedCat 51", 250.0, 100.0, 50.0, -10.0, 1, "High gain",
                                             "Ha", 300.0}));
  // What is not part of the key does not split a group.
  db::Frame other = light();
  other.binning_y = 4;
  other.ccd_temp_c = -9.5;
  other.captured_at = "2024-03-01T21:14:05+00:00";
  EXPECT_EQ(key_of(other), key_of(light()));
}

TEST(PhotometricKey, GroupsFollowExactEqualityOfEveryField) {
  using Change = void (*)(db::Frame&);
  // Each change touches one key column only. A cleared gain, an empty filter and a read mode that
  // differs just in case all count as different values.
  const Change splits[] = {
      [](db::Frame& f) { f.focal_length_mm = 250.5; }, [](db::Frame& f) { f.exposure_seconds = 120.0; },
      [](db::Frame& f) { f.gain.reset(); },             [](db::Frame& f) { f.binning_x = 2; },
      [](db::Frame& f) { f.filter = ""; },              [](db::Frame& f) { f.read_mode = "high gain"; },
  };
  std::unordered_set<PhotometricKey, photometric_key::PhotometricKeyHash> groups{key_of(light())};
  for (const auto split : splits) {
    db::Frame f = light();
    split(f);
    EXPECT_NE(key_of(f), key_of(light()));
    groups.insert(key_of(f));
  }
  // Six changes and the unchanged frame make seven groups; two keys that wrongly compared equal
  // would lower the count.
  EXPECT_EQ(groups.size(), std::size(splits) + 1);

  const PhotometricKey only_filter{.filter = "OIII"};
  EXPECT_EQ(key_of(db::Frame{.filter = "OIII"}), only_filter);
  // The key with its filter replaced by "" must be found as the one built from a frame whose
  // filter is "", so both equality and hash have to agree.
  EXPECT_TRUE(groups.contains(key_of(light()).with_filter("")));
  EXPECT_EQ(key_of(light()).with_filter("OIII").filter, "OIII");
  EXPECT_EQ(key_of(light()).with_filter("OIII").with_filter("Ha"), key_of(light()));
  // 0.0 and -0.0 compare equal, so their hashes must match too; otherwise a hash container could
  // hold the same group twice.
  EXPECT_EQ(photometric_key::PhotometricKeyHash{}(PhotometricKey{.gain = 0.0}),
            photometric_key::PhotometricKeyHash{}(PhotometricKey{.gain = -0.0}));
}

TEST(PhotometricKey, LabelNamesTheGroup) {
  struct Case {
    PhotometricKey key;
    const char* label;
  };
  // Absent or empty parts are left out, except that the instrument becomes "?" and the filter "(no
  // filter name)". A gain of 0 is a real value and is shown. Numbers keep six significant digits,
  // so 139.123456789 reads 139.123. Focal length, offset, temperature, binning and read mode are
  // not in the label, so different groups can share one; do not use it as an identifier.
  const Case cases[] = {
      {key_of(light()), "ASI2600MM · RedCat 51 · 300 s · gain 100 · Ha"},
      {PhotometricKey{}, "? · (no filter name)"},
      {PhotometricKey{.instrument = "", .telescope = "", .filter = ""}, "? · (no filter name)"},
      {PhotometricKey{.instrument = "QHY", .gain = 0.0, .exposure_seconds = 0.5}, "QHY · 0.5 s · gain 0 · (no filter name)"},
      {PhotometricKey{.filter = "L", .exposure_seconds = 0.0001}, "? · 0.0001 s · L"},
      {PhotometricKey{.gain = 139.123456789, .exposure_seconds = 300.0}, "? · 300 s · gain 139.123 · (no filter name)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key.label(), c.label);
}

TEST(SkyMeasured, TheStoredRecordKeepsItsKeyOrderAndThreeDecimals) {
  const photometric_key::SkyMeasured record{
      .computed_at = "2024-03-02T08:00:00+00:00",
      .group = "ASI2600MM · 300 s · Ha",
      .pedestal = 812.34567,
      .pedestal_source = "dark",
      .lines = {{.line = "Ha", .channel = "r", .measured_mag = 20.12345, .error_mag = 0.0424,
                 .predicted_mag = 20.5, .difference_mag = -0.3765499}}};
  // Rounding happens on writing: 812.34567 becomes 812.346 and -0.3765499 becomes -0.377. Reading
  // back therefore returns the rounded values, not those of the record.
  const Json stored = photometric_key::to_json(record);
  EXPECT_EQ(json_text(stored),
            "{\"computed_at\": \"2024-03-02T08:00:00+00:00\", \"group\": \"ASI2600MM \\u00b7 300 s \\u00b7 Ha\", "
            "\"pedestal\": 812.346, \"pedestal_source\": \"dark\", \"lines\": [{\"line\": \"Ha\", \"channel\": \"r\", "
            "\"measured_mag\": 20.123, \"error_mag\": 0.042, \"predicted_mag\": 20.5, \"difference_mag\": -0.377}]}");
  const auto lines = photometric_key::measured_lines(stored);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, "Ha");
  EXPECT_EQ(lines[0].measured_mag, 20.123);
  EXPECT_EQ(lines[0].difference_mag, -0.377);
}

TEST(SkyMeasured, ReadersFindNoLineInAValueOfTheWrongShape) {
  const std::optional<Json> nothing[] = {
      std::nullopt, Json(nullptr), Json::array({{{"line", "Ha"}}}), Json("measured"), Json{{"lines", "Ha"}},
      Json{{"group", "x"}},
  };
  for (const auto& value : nothing) EXPECT_TRUE(photometric_key::measured_lines(value).empty());

  // Entries that are no object, or whose line is not a string, are dropped. A number of the wrong
  // type only loses that number, so OIII stays in the list without its "21".
  const Json mixed = {{"lines", Json::array({"Ha", {{"line", 7}}, {{"line", "OIII"}, {"measured_mag", "21"}},
                                              {{"line", "Ha"}, {"measured_mag", 21.5}, {"error_mag", 0.1}}})}};
  const auto lines = photometric_key::measured_lines(mixed);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "OIII");
  EXPECT_FALSE(lines[0].measured_mag.has_value());
  EXPECT_EQ(lines[1].measured_mag, 21.5);
  EXPECT_EQ(lines[1].error_mag, 0.1);
  EXPECT_FALSE(lines[1].channel.has_value());
}

}  // namespace
