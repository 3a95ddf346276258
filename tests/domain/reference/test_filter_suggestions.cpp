/*
 * Checks what can be read out of a filter's name alone. bandwidth_from_name finds a width in
 * nanometres, suggest turns a name into a kind with emission lines and widths, and
 * filter_order_key gives the pair by which project filters are sorted. Suggestions are compared
 * through picture, which flattens one into a short string so that the expected results fit in a
 * table.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "domain/reference/filter_suggestions.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::filter_suggestions;

namespace {

TEST(FilterSuggestions, BandwidthIsTheFirstNumberBeforeNm) {
  struct Case {
    const char* name;
    std::optional<double> width;
  };
  // Point and comma both work as the decimal sign, case does not matter and blanks may stand
  // before the unit. Numbers without the unit are passed over, so "ASI 2600 Ha 6nm" gives 6. In
  // "1.5.3nm" only the 5.3 next to the unit counts, while "7. nm" is no number at all.
  const Case cases[] = {
      {"Ha 3.5nm", 3.5},          {"OIII 3,5 NM", 3.5},  {"L-eXtreme 7 nm", 7.0},    {"Ha 7nm OIII 3nm", 7.0},
      {"SII 12\t nm", 12.0},      {"ASI 2600 Ha 6nm", 6.0}, {"1.5.3nm", 5.3},        {"Ha 7. nm", std::nullopt},
      {"Ha 7", std::nullopt},     {"Ha", std::nullopt},   {"nm 7", std::nullopt},    {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bandwidth_from_name(c.name), c.width) << c.name;
}

// "<kind>[ <line>/<bandwidth or ->,…] <width or -> <source or ->", a compact picture of a suggestion.
std::string picture(const Suggestion& s) {
  std::string out = s.kind;
  if (s.lines) {
    out += " ";
    bool first = true;
    for (const auto& entry : *s.lines) {
      if (!first) out += ",";
      first = false;
      out += entry.at("line").get<std::string>() + "/";
      // at() throws when the key is missing, so a line of unknown width must still store
      // bandwidth_nm as an explicit null.
      const Json& width = entry.at("bandwidth_nm");
      out += width.is_null() ? "-" : format_g(width.get<double>(), 6);
    }
  }
  out += s.effective_width_nm ? " " + format_g(*s.effective_width_nm, 6) : " -";
  out += " " + s.source.value_or("-");
  return out;
}

TEST(FilterSuggestions, NamesSuggestWhatTheySayAndNothingMore) {
  struct Case {
    const char* name;
    const char* suggestion;
  };
  // A width belongs to the line right before it when there are several: "Ha 6nm OIII 6nm" gives
  // both a width, but "Ha OIII 6nm" gives neither one. Lines keep the order of the name, and a
  // repeated line is merged, as in "Ha Ha 5nm". A line spelled out beats the product's known data,
  // so "Askar_D1 Ha" has source "name" and loses the 6 nm. Letters inside a longer word do not
  // count, which is why "Chameleon" yields no Ha.
  const Case cases[] = {
      {"Ha 7nm", "narrowband Ha/7 - name"},
      {"H-alpha", "narrowband Ha/- - name"},
      {"H alpha 3nm", "narrowband Ha/3 - name"},
      {"H\xCE\xB1", "narrowband Ha/- - name"},
      {"Hbeta", "narrowband Hb/- - name"},
      {"OIII_3,5nm", "narrowband OIII/3.5 - name"},
      {"Ha 6nm OIII 6nm", "dual Ha/6,OIII/6 - name"},
      {"Ha OIII 6nm", "dual Ha/-,OIII/- - name"},
      {"SII/Ha/OIII", "multi SII/-,Ha/-,OIII/- - name"},
      {"Ha7nm+OIII3.5nm+SII4nm", "multi Ha/7,OIII/3.5,SII/4 - name"},
      {"S2 O3 Ha Hb", "multi SII/-,OIII/-,Ha/-,Hb/- - name"},
      {"Ha Ha 5nm", "narrowband Ha/5 - name"},
      {"Askar D1", "dual Ha/6,OIII/6 - specification"},
      {"Askar_D1 Ha", "dual Ha/-,OIII/- - name"},
      {"Askar D2", "dual SII/6,OIII/6 - specification"},
      {"Optolong L-eXtreme", "dual Ha/7,OIII/7 - specification"},
      {"L-Enhance", "dual Ha/12,OIII/24 - specification"},
      {"SV220 7nm", "dual Ha/7,OIII/7 - specification"},
      {"kein_Filter", "broadband 89 name"},
      {"No Filter", "broadband 89 name"},
      {"UV/IR Cut", "broadband 89 name"},
      {"L", "broadband 89 name"},
      {"Lum", "broadband 89 name"},
      {"R", "broadband 89 name"},
      {"OSC", "broadband 89 name"},
      {"RGB", "broadband 89 name"},
      {"Luminance2", "unassigned - -"},
      {"Duo Narrowband", "dual Ha/-,OIII/- - name"},
      {"Triband", "multi Ha/-,OIII/- - name"},
      {"S II 3nm", "narrowband SII/3 - name"},
      {"O III", "narrowband OIII/- - name"},
      {"H a", "narrowband Ha/- - name"},
      {"Chameleon", "unassigned - -"},
      {"Neodymium", "unassigned - -"},
      {"", "unassigned - -"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture(suggest(c.name)), c.suggestion) << c.name;
}

TEST(FilterSuggestions, LineEntriesHaveTheStoredShape) {
  const Suggestion s = suggest("Ha 7nm");
  EXPECT_EQ(s.lines, Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
  // An unrecognised name gives the default Suggestion, whose kind reads "unassigned" and whose
  // lines are absent rather than an empty array.
  EXPECT_EQ(suggest("Chameleon"), Suggestion{});
  EXPECT_FALSE(suggest("Chameleon").lines.has_value());
}

TEST(FilterSuggestions, ProjectFiltersSortLRGBThenHaOIIISIIThenTheRest) {
  std::vector<std::string> names = {"Ha", "B", "Lum", "SII", "rgb", "OIII", "G", "Hb", "R", "Askar D1", "Ha 3nm", "blue"};
  // Pairs compare by rank first and by lower-cased name second. "B" and "blue" therefore stay
  // together, and "Ha" comes before "Ha 3nm".
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return filter_order_key(a) < filter_order_key(b); });
  EXPECT_EQ(names, (std::vector<std::string>{"Lum", "R", "G", "B", "blue", "Ha", "Ha 3nm", "OIII", "SII", "Askar D1",
                                             "Hb", "rgb"}));
  EXPECT_EQ(filter_order_key("Luminance"), (std::pair<int, std::string>{0, "luminance"}));
  EXPECT_EQ(filter_order_key("Green"), (std::pair<int, std::string>{2, "green"}));
  // A name with two lines takes the last rank, 7, and not the rank of the first line in it.
  EXPECT_EQ(filter_order_key("Ha 6nm OIII 6nm").first, 7);
}

}  // namespace
