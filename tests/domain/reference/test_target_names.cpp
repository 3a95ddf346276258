/*
 * Pins down, with tables of input and expected result, how target names are brought into one
 * spelling and which texts count as naming no target.
 */
#include <gtest/gtest.h>

#include "domain/reference/target_names.hpp"

using namespace corvane;

namespace {

TEST(TargetNames, DesignationsTakeTheCataloguesFormAndOtherTextOnlyLosesExtraBlanks) {
  // A known catalogue prefix is matched regardless of case, zeros in front of the number go (031
  // gives 31, 000 gives 0) and one trailing letter is attached in upper case. Near misses such as
  // a doubled hyphen, a hyphen before the letter or two letters leave the text as it is, apart
  // from blanks.
  const struct {
    const char* raw;
    const char* tidy;
  } cases[] = {
      {"m33", "M 33"},
      {"M 33", "M 33"},
      {"NGC869", "NGC 869"},
      {"NGC-869", "NGC 869"},
      {"m 031", "M 31"},
      {"ngc_7000a", "NGC 7000A"},
      {"Sh2-155", "Sh2 155"},
      {"sh2155", "Sh2 155"},
      {"sh 155", "Sh2 155"},
      {"Messier 31", "M 31"},
      {"barnard 33", "B 33"},
      {"B33", "B 33"},
      {"vdb 152", "vdB 152"},
      {"  m   31  ", "M 31"},
      {"M 31 b", "M 31B"},
      {"collinder 399", "Cr 399"},
      {"Mel022", "Mel 22"},
      {"ldn1622", "LDN 1622"},
      {"ABELL 2151", "Abell 2151"},
      {"ic - 1396", "IC 1396"},
      {"ngc 000", "NGC 0"},
      {"M\xC2\xA0"
       "31",
       "M 31"},  // a no-break space counts as a blank
      {"Wizard Nebula", "Wizard Nebula"},
      {"NGC 7000   North\tAmerica", "NGC 7000 North America"},
      {"sh 2-155", "sh 2-155"},
      {"M31-b", "M31-b"},
      {"NGC 7000 AB", "NGC 7000 AB"},
      {"NGC -- 7000", "NGC -- 7000"},
      {"Orion", "Orion"},
      {"", ""},
      {" \t ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(target_names::normalise_target_name(c.raw), c.tidy);
  }
}

TEST(TargetNames, PlaceholdersAndBlanksNameNoTarget) {
  // Placeholders are compared as whole texts, without regard to case or blanks: Unknown Nebula is
  // a target, UNKNOWN is not.
  const struct {
    const char* value;
    bool target;
  } cases[] = {
      {"M 31", true},       {"Wizard", true},      {"Unknown Nebula", true}, {"", false},
      {"   ", false},       {"none ", false},      {"Target", false},        {"-", false},
      {"No Target", false}, {"FlatWizard", false}, {"Flat Wizard", false},   {"N / A", false},
      {"UNKNOWN", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(target_names::is_target(std::optional<std::string>(c.value)), c.target);
  }
  EXPECT_FALSE(target_names::is_target(std::optional<std::string>()));
}

}  // namespace
