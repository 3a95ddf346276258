// Selected calibration sets: the exact frames behind every match of the selected lights.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/projects/project_fixture.hpp"

namespace corvane::test {
namespace {

using selected_sets::SelectedSet;
using Ids = std::vector<int64_t>;

// Runs the selection against the test's own database. The result is a flat list with four sets for
// each group of lights, in the order dark, bias, flat, dark_flat, so found[0] to found[3] belong
// to the first group and found[4] to found[7] to the second. The tests index into that layout, so
// a change of kind or order breaks them all. Most add frames, ask for the sets of the lights and
// compare ids exactly.
class SelectedSets : public CalibrationTest {
 protected:
  std::vector<SelectedSet> sets(const Ids& ids) { return selected_sets::selected_sets(db(), ids); }
  // Sorts the merged ids because sets are compared as whole vectors and their frame_ids come in
  // ascending order. Duplicates are kept, so the lists passed in must not overlap.
  static Ids joined(std::initializer_list<Ids> lists) {
    Ids out;
    for (const Ids& l : lists) out.insert(out.end(), l.begin(), l.end());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SelectedSets, NoIdsReadNothing) {
  // The counter has to exist before the call, as it proves that an empty selection returns without
  // a single SQL statement.
  StatementCounter counter(db());
  EXPECT_TRUE(sets({}).empty());
  EXPECT_EQ(counter.count(), 0);
}

TEST_F(SelectedSets, OnlyRawLightsAreGrouped) {
  const Ids darks = add({.type = "dark", .count = 3});
  const Ids stacked = add({.origin = "integrated"});
  const Ids auxiliary = add({.purpose = "auxiliary"});
  // Calibration frames, integrated lights, auxiliary lights and an id with no frame behind it are
  // all dropped silently. None of them opens a group or raises an error.
  EXPECT_TRUE(sets(joined({darks, stacked, auxiliary, {999999}})).empty());
}

TEST_F(SelectedSets, TwoNightsShareDarksAndBiasAndKeepTheirOwnFlats) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  const Ids lights =
      joined({add({.count = 2, .block = first, .filter = "Ha"}), add({.count = 3, .block = second, .filter = "Ha"})});
  // Both batches lie within tolerance of the 300 s lights, at 0.04 s above and 0.03 s below. Only
  // one has a block, which shows that darks are matched without regard to the night: 24 frames
  // serve both groups.
  const Ids darks = joined({add({.type = "dark", .count = 12, .block = first, .exposure = 300.04}),
                            add({.type = "dark", .count = 12, .exposure = 299.97})});
  add({.type = "dark", .count = 5, .exposure = 120.0});
  const Ids bias = add({.type = "bias", .count = 10, .exposure = 0.0});
  const Ids first_flats = add({.type = "flat", .count = 15, .block = first, .exposure = 2.0, .filter = "Ha"});
  const Ids second_flats = add({.type = "flat", .count = 5, .block = second, .exposure = 3.0, .filter = "Ha"});
  // Same night, filter and exposure as the second flats, but binned 2, so these must not show up
  // in found[6].
  add({.type = "flat", .count = 5, .block = second, .exposure = 3.0, .binning = 2, .filter = "Ha"});
  // Dark flats follow the exposure of the flats chosen for the group, not that of the lights: 2.0
  // s goes with the first night's flats, and 3.03 s with the second night's 3.0 s flats, being
  // only 0.03 s away.
  const Ids dark_flats_2s = add({.type = "dark_flat", .count = 4, .exposure = 2.0});
  const Ids dark_flats_3s = add({.type = "dark_flat", .count = 6, .exposure = 3.03});

  const auto found = sets(lights);
  ASSERT_EQ(found.size(), 8u);
  std::vector<std::string> kinds;
  for (const auto& s : found) kinds.push_back(s.kind);
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"dark", "bias", "flat", "dark_flat", "dark", "bias", "flat", "dark_flat"}));
  // Indexes 0 and 4 are the dark sets of the two groups; at + 1 and at + 2 are the bias and flat
  // sets of the same group.
  for (const size_t at : {size_t{0}, size_t{4}}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(found[at].frame_ids, darks);
    EXPECT_EQ(found[at].status, "ok");
    // The set reports 300.0 although its own frames carry 300.04 and 299.97.
    EXPECT_EQ(found[at].exposure_seconds, 300.0);
    EXPECT_EQ(found[at].night, std::nullopt);
    EXPECT_EQ(found[at + 1].frame_ids, bias);
    EXPECT_TRUE(found[at + 1].is_short());
    EXPECT_EQ(found[at + 1].exposure_seconds, std::nullopt);
    EXPECT_EQ(found[at + 2].filter, "Ha");
    EXPECT_EQ(found[at].instrument, CAMERA);
  }
  EXPECT_EQ(found[2].frame_ids, first_flats);
  EXPECT_EQ(found[2].night, "2024-03-01");
  EXPECT_EQ(found[3].frame_ids, dark_flats_2s);
  EXPECT_EQ(found[6].frame_ids, second_flats);
  EXPECT_EQ(found[6].night, "2024-03-02");
  EXPECT_EQ(found[7].frame_ids, dark_flats_3s);
  // The detail gives 3.03 s, the exposure of the dark flats themselves, not the 3.0 s of the flats
  // they serve.
  EXPECT_EQ(found[7].detail, "6 of 15 \u00b7 6\u00d7 \u00b7 3.03 s \u00b7 -10 \u00b0C \u00b7 gain 100");
}

TEST_F(SelectedSets, MissingFlatsLeaveBothFlatSetsEmpty) {
  const Ids lights = add({.count = 2, .block = night("2024-03-01"), .filter = "Ha"});
  // Flats of the right filter but from four nights later. They are not used as a substitute; their
  // date only appears in the detail of the missing set.
  add({.type = "flat", .count = 15, .block = night("2024-03-05"), .exposure = 2.0, .filter = "Ha"});
  add({.type = "dark_flat", .count = 15, .exposure = 2.0});
  const auto found = sets(lights);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_TRUE(found[0].missing());
  EXPECT_EQ(found[0].detail, "no darks for this camera");
  EXPECT_EQ(found[2].status, "missing");
  EXPECT_EQ(found[2].detail, "none from this night; flats exist from 2024-03-05");
  EXPECT_TRUE(found[2].frame_ids.empty());
  // Fifteen dark flats exist, yet without flats there is no exposure to match them to, so the set
  // is "not needed" rather than "missing", and stays empty.
  EXPECT_EQ(found[3].status, "not needed");
  EXPECT_TRUE(found[3].frame_ids.empty());
}

TEST_F(SelectedSets, EverySetHoldsExactlyTheFramesItsMatcherCounted) {
  // A mixed archive: lights of several configurations, calibration with tolerances at the edges.
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  Ids lights = joined({add({.count = 3, .block = first, .filter = "Ha"}),
                       add({.count = 2, .block = second, .filter = "OIII", .telescope = "RC8"}),
                       add({.count = 2, .block = first, .set_temp = -9.5, .exposure = 120.0, .filter = "Ha"}),
                       add({.count = 2,
                            .gain = std::nullopt,
                            .offset = std::nullopt,
                            .set_temp = std::nullopt,
                            .binning = 2,
                            .binning_y = 2})});
  // With lights at -10 degrees and 300 s, this batch and the next sit 1.0 degree and 0.05 s away
  // on opposite sides, while the third, at -8.9, is 1.1 degrees off.
  add({.type = "dark", .count = 7, .set_temp = -9.0, .exposure = 300.05});
  add({.type = "dark", .count = 9, .set_temp = -11.0, .exposure = 299.95});
  add({.type = "dark", .count = 4, .set_temp = -8.9});
  add({.type = "dark", .count = 30, .exposure = 120.0});
  add({.type = "dark",
       .count = 2,
       .gain = std::nullopt,
       .offset = std::nullopt,
       .set_temp = std::nullopt,
       .binning = 2,
       .binning_y = 2});
  add({.type = "bias", .count = 31, .exposure = std::nullopt});
  add({.type = "bias", .count = 3, .exposure = 0.0, .binning_y = 2});
  add({.type = "flat", .count = 16, .block = first, .exposure = 1.5, .filter = "Ha"});
  add({.type = "flat", .count = 4, .block = first, .exposure = 4.0, .filter = "Ha"});
  add({.type = "flat", .count = 6, .block = second, .exposure = 2.0, .filter = "OIII"});
  // 1.54 s is 0.04 s from the 1.5 s flats, and 2.1 s is 0.1 s from the 2.0 s flats, so the two
  // fall differently around a small exposure tolerance.
  add({.type = "dark_flat", .count = 8, .exposure = 1.54});
  add({.type = "dark_flat", .count = 8, .set_temp = -10.9, .exposure = 4.0});
  add({.type = "dark_flat", .count = 8, .exposure = 2.1});
  // Lights and darks without a camera, and calibration of a camera no light used.
  lights = joined({lights, add({.count = 2, .instrument = std::nullopt})});
  add({.type = "dark", .count = 3, .instrument = std::nullopt});
  add({.type = "dark", .count = 5, .instrument = "Other camera"});
  add({.type = "bias", .count = 5, .instrument = "Other camera", .exposure = 0.0});

  // This covers every light in the database, so each light added above must also be in the
  // selection, or the group counts below will differ.
  const auto groups = matching::requirements(db(), false);  // no project: the same grouping
  const auto found = sets(lights);
  ASSERT_EQ(found.size(), groups.size() * 4);
  for (const matching::Requirement& g : groups) {
    // A dark set carries no night or filter, so both are read from the flat set two places further
    // on. The kind test comes first and keeps that index in range. Camera, exposure, night and
    // filter are the whole key: groups differing only in, say, gain would both find the first one.
    const auto at = std::find_if(found.begin(), found.end(), [&](const SelectedSet& s) {
      return s.kind == "dark" && s.instrument == g.instrument && s.exposure_seconds == g.exposure_seconds &&
             found[static_cast<size_t>(&s - found.data()) + 2].night == g.night &&
             found[static_cast<size_t>(&s - found.data()) + 2].filter == g.filter;
    });
    ASSERT_NE(at, found.end()) << g.label();
    for (size_t k = 0; k < 4; ++k) {
      const SelectedSet& s = *(at + static_cast<std::ptrdiff_t>(k));
      const matching::Match& m = g.matches[k];
      SCOPED_TRACE(g.label() + " " + s.kind);
      EXPECT_EQ(s.kind, m.kind);
      EXPECT_EQ(s.status, m.status);
      EXPECT_EQ(s.detail, m.detail);
      EXPECT_EQ(static_cast<int64_t>(s.frame_ids.size()), m.frames);
      EXPECT_TRUE(std::is_sorted(s.frame_ids.begin(), s.frame_ids.end()));
    }
  }
}

TEST_F(SelectedSets, ExcludedDarksAppearInNoSet) {
  const Ids lights = add({});
  const Ids kept = add({.type = "dark", .count = 20, .exposure = 300.0});
  // Differs from the kept darks only in its offset, 51 against 50, so it is no match before the
  // exclusion and supplies the reason afterwards.
  add({.type = "dark", .count = 20, .offset = 51.0});
  EXPECT_EQ(sets(lights)[0].frame_ids, kept);
  // The exclusion is given at 300.04 s while the frames have 300.0 s, so it must cover a whole
  // configuration within tolerance, not one exact exposure.
  exclusions::confirm_exclusion(db(),
                                {.frame_type = "dark",
                                 .instrument = CAMERA,
                                 .gain = 100.0,
                                 .offset = 50.0,
                                 .set_temp_c = -10.0,
                                 .binning = 1,
                                 .exposure_seconds = 300.04},
                                "brighter than its own 600 s series");
  const auto found = sets(lights);
  EXPECT_TRUE(found[0].missing());
  EXPECT_TRUE(found[0].frame_ids.empty());
  EXPECT_EQ(found[0].detail, "dark settings differ: offset");
}

TEST_F(SelectedSets, LightsWithoutABlockTakeFlatsWithoutOne) {
  const Ids lights = add({.filter = "L"});
  const Ids flats = add({.type = "flat", .count = 15, .exposure = 1.0, .filter = "L"});
  // Identical to the wanted flats except for its block: a group without a night does not borrow
  // flats from a dated one.
  add({.type = "flat", .count = 15, .block = night("2024-03-01"), .exposure = 1.0, .filter = "L"});
  const auto found = sets(lights);
  EXPECT_EQ(found[2].night, std::nullopt);
  EXPECT_EQ(found[2].frame_ids, flats);
}

// The calibration of the lights' cameras is found under every project and under none, and a
// frame whose project row is gone (which a walk project by project cannot reach) still counts.
TEST_F(SelectedSets, CalibrationIsFoundUnderAnyProjectOrNone) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t m42 = project({.name = "M 42"});
  const Ids lights = joined({add({.count = 2, .project = m31}), add({.count = 2, .instrument = std::nullopt})});
  const Ids own = add({.type = "dark", .count = 3, .project = m31});
  const Ids other = add({.type = "dark", .count = 4, .project = m42});
  const Ids none = add({.type = "dark", .count = 5});
  add({.type = "dark", .count = 6, .instrument = "Other camera"});
  add({.type = "dark", .count = 2, .instrument = "Other camera", .project = m42});
  const Ids unnamed = joined({add({.type = "dark", .count = 2, .instrument = std::nullopt, .project = m42}),
                              add({.type = "dark", .count = 1, .instrument = std::nullopt})});
  add({.count = 3, .instrument = "Other camera"});  // lights are never calibration
  const Ids gone = add({.type = "dark", .count = 2, .project = m42});

  // Runs the selection again on each call, so the same helper sees the database before and after
  // the project row is changed. ADD_FAILURE is used because ASSERT macros cannot return from a
  // function with a result.
  const auto darks_of = [&](const std::optional<std::string>& camera) {
    for (const SelectedSet& s : sets(lights)) {
      if (s.kind == "dark" && s.instrument == camera) return s.frame_ids;
    }
    ADD_FAILURE() << "no dark set";
    return Ids{};
  };
  EXPECT_EQ(darks_of(CAMERA), joined({own, other, none, gone}));
  EXPECT_EQ(darks_of(std::nullopt), unnamed);

  db().commit();  // the pragma does nothing inside a transaction
  db().exec("PRAGMA foreign_keys = OFF");
  // With enforcement off the update can point two darks at a project that does not exist. They
  // must still be found, since they match by camera.
  db().exec("UPDATE frame SET project_id = 987654 WHERE id IN (" + std::to_string(gone[0]) + ", " +
            std::to_string(gone[1]) + ")");
  EXPECT_EQ(darks_of(CAMERA), joined({own, other, none, gone}));
  EXPECT_EQ(darks_of(std::nullopt), unnamed);
}

TEST_F(SelectedSets, AnyNumberOfIds) {
  const Ids lights = add({.count = 3});
  const Ids bias = add({.type = "bias", .count = 2, .exposure = 0.0});
  // One bound parameter per id would exceed SQLite's default limit of 32766. The real lights sit
  // in the middle of 100000 unknown ids, and the repeated one at the end must not open a second
  // group.
  Ids many(100000);
  std::iota(many.begin(), many.end(), int64_t{1000000});
  many.insert(many.begin() + 50000, lights.begin(), lights.end());
  many.push_back(lights.front());  // twice is once
  const auto found = sets(many);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[1].frame_ids, bias);
}

}  // namespace
}  // namespace corvane::test
