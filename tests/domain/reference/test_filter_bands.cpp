/*
 * Checks how a filter's description becomes the bands of the night model and how it is put into
 * words. eval_bands turns a kind, stored lines and a width into night::EvalFilter values, and
 * bands_for_definition feeds it from a stored definition. FilterUsage reads the same fields for
 * its summary, but with looser rules: it can describe a filter for which no band can be computed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/reference/filters.hpp"

using namespace corvane;
using filters::eval_bands;

namespace {

// The centre is 0.0 throughout, so a correct weight can only come from the model's own
// wavelengths. The bandwidth is Json so that null, text and booleans can be passed as well as
// numbers.
Json line(const char* name, Json bandwidth) {
  return Json{{"line", name}, {"center_nm", 0.0}, {"bandwidth_nm", std::move(bandwidth)}};
}

struct BandCase {
  const char* what;
  const char* kind;
  // No value and an empty array are separate inputs; the table has a case for each.
  std::optional<Json> lines;
  std::optional<double> width;
  std::vector<std::string> labels;  // band labels in result order; empty for no band
};

const double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Line filters are all or nothing: Ha 6 nm beside an OIII without a usable bandwidth gives no
// band, not Ha alone. The result runs SII, Ha, OIII whatever the stored order, and entries for the
// same line keep their stored order among themselves.
const std::vector<BandCase> BAND_CASES = {
    {"broadband without width", "broadband", {}, {}, {"RGB"}},
    {"broadband of 70 nm", "broadband", {}, 70.0, {"RGB"}},
    {"broadband of width 0", "broadband", {}, 0.0, {}},
    {"broadband of negative width", "broadband", {}, -5.0, {}},
    {"broadband of infinite width", "broadband", {}, INF, {}},
    {"broadband of undefined width", "broadband", {}, NAN_, {}},
    {"blocking without width", "blocking", {}, {}, {"RGB"}},
    {"narrowband Ha", "narrowband", Json::array({line("Ha", 7)}), {}, {"Ha 7 nm"}},
    {"multi stored Ha, SII, OIII", "multi", Json::array({line("Ha", 6), line("SII", 3.5), line("OIII", "6.5")}), {},
     {"SII 3.5 nm", "Ha 6 nm", "OIII 6.5 nm"}},
    {"duplicates kept in stored order", "multi", Json::array({line("OIII", 3), line("Ha", 7), line("Ha", 3)}), {},
     {"Ha 7 nm", "Ha 3 nm", "OIII 3 nm"}},
    {"dual without bandwidths", "dual", Json::array({line("Ha", nullptr), line("OIII", nullptr)}), {}, {}},
    {"dual with one bandwidth missing", "dual", Json::array({line("Ha", 6), line("OIII", nullptr)}), {}, {}},
    {"dual with one bandwidth absent", "dual", Json::array({line("Ha", 6), Json{{"line", "OIII"}}}), {}, {}},
    {"bandwidth that is no number", "narrowband", Json::array({line("Ha", "wide")}), {}, {}},
    {"bandwidth 0", "narrowband", Json::array({line("Ha", 0)}), {}, {}},
    {"bandwidth of the wrong shape", "narrowband", Json::array({line("Ha", true)}), {}, {}},
    {"a Greek spelling of a line", "dual", Json::array({line("Ha", 6), line("H\xCE\xB1", 6)}), {}, {}},
    {"a line the model does not know", "dual", Json::array({line("Ha", 6), line("NII", 6)}), {}, {}},
    {"an entry that is not an object", "dual", Json::array({line("Ha", 6), "OIII"}), {}, {}},
    {"narrowband without lines", "narrowband", {}, {}, {}},
    {"narrowband with an empty list", "narrowband", Json::array(), {}, {}},
    {"lines that are not a list", "narrowband", Json{{"line", "Ha"}}, {}, {}},
    {"undescribed", "unassigned", Json::array({line("Ha", 7)}), 89.0, {}},
    {"a kind nobody knows", "comet", Json::array({line("Ha", 7)}), 89.0, {}},
};

TEST(FilterBands, DescriptionsGiveExactlyTheBandsTheyState) {
  for (const auto& c : BAND_CASES) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> labels;
    for (const auto& band : eval_bands(c.kind, c.lines, c.width)) labels.push_back(band.label);
    // Whole lists are compared, so a wrong order fails as well as a missing band.
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(FilterBands, BandsCarryTheNightModelsWeightsAndWidths) {
  const auto broadband = eval_bands("broadband", std::nullopt, std::nullopt);
  ASSERT_EQ(broadband.size(), 1u);
  // Without a width the band gets the default of 89 nm, and its weight is 1.0.
  EXPECT_EQ(broadband[0], (night::EvalFilter{"RGB", "RGB", true, 1.0, 89.0}));
  EXPECT_EQ(eval_bands("blocking", std::nullopt, 40.0), eval_bands("broadband", std::nullopt, 40.0));

  // The bandwidth "3" is text and must be read as a number. OIII is stored first but comes out
  // second.
  const auto lines = eval_bands("dual", Json::array({line("OIII", "3"), line("Ha", 6.5)}), std::nullopt);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "Ha");
  EXPECT_FALSE(lines[0].broadband);
  EXPECT_DOUBLE_EQ(lines[0].bandwidth_nm, 6.5);
  // The weight is the fourth power of 550 nm over the line's wavelength: about 0.493 for Ha and
  // 1.456 for OIII. Light of shorter wavelength weighs more.
  EXPECT_DOUBLE_EQ(lines[0].wave_f, std::pow(550.0 / 656.3, 4));
  EXPECT_EQ(lines[1].key, "OIII");
  EXPECT_DOUBLE_EQ(lines[1].bandwidth_nm, 3.0);
  EXPECT_DOUBLE_EQ(lines[1].wave_f, std::pow(550.0 / 500.7, 4));
}

TEST(FilterBands, ADefinitionIsJudgedOnItsDescription) {
  EXPECT_TRUE(filters::bands_for_definition(nullptr).empty());
  EXPECT_TRUE(filters::bands_for_definition(std::optional<db::FilterDefinition>{}).empty());
  // The raw name "Ha" gives no band: a name is not interpreted, only the description counts.
  const db::FilterDefinition undescribed{.raw_name = "Ha"};
  EXPECT_TRUE(filters::bands_for_definition(&undescribed).empty());
  const db::FilterDefinition ha{.raw_name = "Ha", .kind = "narrowband", .lines = Json::array({line("Ha", 7)})};
  // A definition can be passed by pointer or as an optional; null and an empty optional both mean
  // no bands.
  EXPECT_EQ(filters::bands_for_definition(&ha), eval_bands("narrowband", ha.lines, std::nullopt));
  EXPECT_EQ(filters::bands_for_definition(std::optional(ha)).size(), 1u);
}

struct SummaryCase {
  const char* kind;
  std::optional<Json> lines;
  std::optional<double> width;
  const char* summary;
};

// Summaries keep the stored order of the lines, unlike eval_bands, and a line without a bandwidth
// appears by name alone. "6", 6 and 6.0 all print as 6. A broadband width of 0 is shown as the
// default 89 nm, although eval_bands gives no band for it.
TEST(FilterUsage, SummaryAndLabelSayWhatTheFilterIs) {
  const SummaryCase cases[] = {
      {"unassigned", Json::array({line("Ha", 7)}), {}, "not assigned"},
      {"broadband", {}, {}, "broadband, 89 nm"},
      {"broadband", {}, 0.0, "broadband, 89 nm"},
      {"broadband", {}, 70.5, "broadband, 70.5 nm"},
      {"blocking", {}, 30.0, "blocking"},
      {"dual", Json::array(), {}, "dual"},
      {"narrowband", Json::array({line("Ha", 3.5)}), {}, "Ha 3.5 nm"},
      {"dual", Json::array({line("Ha", 7), line("OIII", nullptr)}), {}, "Ha 7 nm, OIII"},
      {"multi", Json::array({line("SII", "6"), line("Ha", 6), line("OIII", 6.0)}), {}, "SII 6 nm, Ha 6 nm, OIII 6 nm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const filters::FilterUsage usage{.raw_name = "F", .kind = c.kind, .lines = c.lines, .effective_width_nm = c.width};
    EXPECT_EQ(usage.summary(), c.summary);
  }
  EXPECT_EQ((filters::FilterUsage{.raw_name = ""}).label(), "(no filter name in the header)");
  EXPECT_EQ((filters::FilterUsage{.raw_name = "Ha"}).label(), "Ha");
  // The list of spellings includes the filter's own name, so one entry is not yet a merge.
  EXPECT_FALSE((filters::FilterUsage{.raw_name = "Ha", .raw_names = {"Ha"}}).merged());
  EXPECT_TRUE((filters::FilterUsage{.raw_name = "Ha", .raw_names = {"Ha", "H-alpha"}}).merged());
}

}  // namespace
