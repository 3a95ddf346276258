// The four planning records refuse what they cannot plan, in their own order and words, and
// normalise what they keep.

#include <gtest/gtest.h>

#include <functional>

#include "domain/planning/night_detail.hpp"
#include "domain/planning/planning_rank.hpp"
#include "domain/planning/project_schedule.hpp"
#include "support/errors.hpp"

namespace corvane::test {
namespace {

using namespace corvane::planning_rank;
using namespace corvane::project_schedule;
using night::EvalFilter;
using planning_model::DateInput;

// The first argument of line_filter comes back as the band's key, as in "duplicate band keys: Ha",
// so the expected messages depend on this exact spelling.
const EvalFilter HA = night::line_filter("Ha", 7.0);
const EvalFilter OIII = night::line_filter("OIII", 7.0);

// With valid dates the defaults give a request that is accepted, so a case replaces just the field
// it is about. combination is not set here and keeps the default of RankFields. The designated
// initialisers must follow the order in which RankFields declares its members, or this does not
// compile.
RankFields rank_fields(DateInput start, DateInput end, std::vector<EvalFilter> bands = {HA, OIII},
                       std::optional<std::string> focus = {}) {
  return {.latitude = 48.1,
          .longitude = 11.6,
          .sqm = 20.5,
          .ra_deg = 83.82,
          .dec_deg = -5.39,
          .start_date = std::move(start),
          .end_date = std::move(end),
          .bands = std::move(bands),
          .focus_line = std::move(focus)};
}

// The braces fill OptionFields by position: filter name, filter kind, bands, focus line. A change
// to the member order there has to be repeated here.
OptionFields option_fields(std::string name = "Ha 7nm", std::vector<EvalFilter> bands = {HA},
                           std::optional<std::string> focus = {}) {
  return {std::move(name), "narrowband", std::move(bands), std::move(focus)};
}

// The frame count and the missing prerequisite stay unset, which is accepted because the goal has
// an option. The id is a parameter so that two goals can be given the same one.
GoalFields goal_fields(int64_t id = 1) {
  return {.goal_id = id,
          .kind = "signal",
          .label = "Ha",
          .target_seconds = 3600,
          .remaining_seconds = 1800,
          .options = {AcquisitionOption(option_fields())}};
}

// Passing {} for the goals yields an empty vector, not the default argument, which is how the case
// without goals gets its empty list. Leaving the argument out builds a new valid goal on each
// call.
ScheduleFields schedule_fields(DateInput start, DateInput end, std::vector<OpenGoal> goals = {OpenGoal(goal_fields())}) {
  return {.latitude = 48.1,
          .longitude = 11.6,
          .sqm = 20.5,
          .ra_deg = 83.82,
          .dec_deg = -5.39,
          .start_date = std::move(start),
          .end_date = std::move(end),
          .goals = std::move(goals)};
}

// The change is made on the plain fields, before an OpenGoal exists. A bad value can therefore be
// set here without an error and is refused when the case builds the goal from the result.
template <class Change>
GoalFields goal_with(Change change) {
  GoalFields f = goal_fields();
  change(f);
  return f;
}

// Each constructor call sits in a lambda so that it runs inside error_text instead of throwing
// while the table is filled. Rows with two faults fix the order of the checks: the date "x" with
// no bands reports the date, while an end before the start with no bands reports the bands. Date
// texts are thus read first, then the bands are checked, then the order of the dates.
TEST(PlanningRequests, RefusalsInTheirOrderAndWords) {
  // Both ends of a range count as nights: start.addDays(91) is 1 June and gives 92 nights, one day
  // more gives 93. start.addDays(-1) is 1 March, the date named in the "precedes" message.
  const QDate start(2025, 3, 2);
  // The lambdas hold start by reference, so it has to be declared before the table and outlive the
  // loop that runs them.
  const struct {
    const char* name;
    std::function<void()> build;
    std::string error;
  } cases[] = {
      // Night ranking.
      {"92 nights are ranked", [&] { RankRequest(rank_fields(start, start.addDays(91))); }, "<no error>"},
      {"93 nights are too many", [&] { RankRequest(rank_fields(start, start.addDays(92))); },
       "93 nights requested, at most 92 can be ranked"},
      {"an impossible date text", [&] { RankRequest(rank_fields("2025-02-30", "2025-03-01")); },
       "start_date is not an ISO date: '2025-02-30'"},
      {"end date text", [&] { RankRequest(rank_fields("2025-03-01", "1.3.2025")); },
       "end_date is not an ISO date: '1.3.2025'"},
      {"ISO date text is a date", [&] { RankRequest(rank_fields("2025-03-01", "2025-03-01")); }, "<no error>"},
      {"an invalid date value", [&] { RankRequest(rank_fields(QDate(), start)); },
       "start_date must be a date or an ISO date string, got invalid QDate"},
      {"an end before the start", [&] { RankRequest(rank_fields(start, start.addDays(-1))); },
       "end_date 2025-03-01 precedes start_date 2025-03-02"},
      {"a date text is checked before the bands", [&] { RankRequest(rank_fields("x", start, {})); },
       "start_date is not an ISO date: 'x'"},
      {"repeated band keys", [&] { RankRequest(rank_fields(start, start, {HA, OIII, HA})); }, "duplicate band keys: Ha"},
      {"repeated keys sorted",
       [&] { RankRequest(rank_fields(start, start, {OIII, HA, OIII, HA}, "SII")); }, "duplicate band keys: Ha, OIII"},
      {"a focus line no band has", [&] { RankRequest(rank_fields(start, start, {HA, OIII}, "SII")); },
       "focus line 'SII' is not among the bands: Ha, OIII"},
      {"no band before a bad focus line", [&] { RankRequest(rank_fields(start, start, {}, "SII")); },
       "at least one band is required to rank nights"},
      {"bands before the order of the dates", [&] { RankRequest(rank_fields(start, start.addDays(-1), {})); },
       "at least one band is required to rank nights"},
      {"an unknown combination text",
       [&] {
         // rank_fields has no parameter for the combination, so the text is set on the finished
         // fields.
         RankFields f = rank_fields(start, start);
         f.combination = "alternating";
         RankRequest{std::move(f)};
       },
       "'alternating' is not a valid BandCombination"},
      // Acquisition options.
      {"an option without a name", [&] { AcquisitionOption(option_fields("   ")); },
       "an acquisition option needs a filter name"},
      {"an option without a band", [&] { AcquisitionOption(option_fields("Ha 7nm", {})); },
       "an acquisition option needs at least one described band"},
      {"an option's focus line it does not pass", [&] { AcquisitionOption(option_fields("  Ha   7nm ", {HA}, "SII")); },
       "focus line 'SII' is not passed by Ha 7nm"},
      // Open goals.
      {"an unknown goal kind", [&] { OpenGoal(goal_with([](GoalFields& f) { f.kind = " Tile "; })); },
       "unknown capture goal kind: tile"},
      {"a goal without a label", [&] { OpenGoal(goal_with([](GoalFields& f) { f.label = " \t"; })); },
       "an open goal needs a label"},
      {"a target of nothing", [&] { OpenGoal(goal_with([](GoalFields& f) { f.target_seconds = 0; })); },
       "target integration must be positive"},
      {"a negative remainder", [&] { OpenGoal(goal_with([](GoalFields& f) { f.remaining_seconds = -1; })); },
       "remaining integration cannot be negative"},
      {"a negative frame count", [&] { OpenGoal(goal_with([](GoalFields& f) { f.remaining_frames = -1; })); },
       "remaining frame count cannot be negative"},
      {"no option and no code", [&] { OpenGoal(goal_with([](GoalFields& f) { f.options.clear(); })); },
       "a goal without acquisition options needs a missing prerequisite"},
      {"no option and an empty code",
       [&] {
         // A code that is set but empty counts as no code: the refusal is the same as in the row
         // above, where it is unset.
         OpenGoal(goal_with([](GoalFields& f) {
           f.options.clear();
           f.missing_prerequisite = "";
         }));
       },
       "a goal without acquisition options needs a missing prerequisite"},
      {"no option with a code",
       [&] {
         // Only the code differs from the two refused rows, so a goal without options is accepted
         // once it says what is missing.
         OpenGoal(goal_with([](GoalFields& f) {
           f.options.clear();
           f.missing_prerequisite = "signal_filter";
         }));
       },
       "<no error>"},
      // Roadmap requests.
      {"a leap year is planned", [&] { ScheduleRequest(schedule_fields("2028-01-01", "2028-12-31")); }, "<no error>"},
      {"367 nights are too many", [&] { ScheduleRequest(schedule_fields(QDate(2027, 1, 1), QDate(2028, 1, 2))); },
       "at most 366 nights can be planned"},
      {"a roadmap date text", [&] { ScheduleRequest(schedule_fields("2025-13-01", "2026-01-01")); },
       "start_date is not an ISO date: '2025-13-01'"},
      {"an invalid roadmap date value", [&] { ScheduleRequest(schedule_fields(start, QDateTime())); },
       "end_date must be a date or ISO date string"},
      {"a roadmap that ends before it starts", [&] { ScheduleRequest(schedule_fields(start, start.addDays(-1), {})); },
       "the project roadmap end date precedes its start date"},
      {"a roadmap without goals", [&] { ScheduleRequest(schedule_fields(start, start, {})); },
       "at least one open capture goal is required"},
      {"two goals with one id",
       [&] { ScheduleRequest(schedule_fields(start, start, {OpenGoal(goal_fields(4)), OpenGoal(goal_fields(4))})); },
       "open capture goal ids must be unique"},
      // Night read-out.
      {"a read-out without bands",
       [&] { night_detail::NightDetailRequest({.latitude = 48.1, .night_date = start}); },
       "a night read-out needs at least one described band"},
  };
  // EXPECT_EQ lets the loop go on after a failure, and the trace names the row that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(c.build), c.error);
  }
}

TEST(PlanningRequests, RequestsKeepWhatTheyWereGiven) {
  // The offset of -36000 seconds is UTC-10, so 23:30 on 1 March is 09:30 on 2 March in UTC. A
  // conversion to UTC would move the first night by a day.
  const RankRequest rank(rank_fields(QDateTime(QDate(2025, 3, 1), QTime(23, 30), Qt::OffsetFromUTC, -36000),
                                     "2025-03-03", {HA, OIII}, "OIII"));
  EXPECT_EQ(rank.start_date(), QDate(2025, 3, 1));  // the date-time's own date, no zone conversion
  EXPECT_EQ(rank.end_date(), QDate(2025, 3, 3));
  // First and last night both count, so 1 to 3 March is three nights, not the two days between
  // them.
  EXPECT_EQ(rank.night_count(), 3);
  // The focus line "OIII" does not narrow the list: both band keys are kept.
  EXPECT_EQ(rank.line_keys(), (std::vector<std::string>{"Ha", "OIII"}));
  EXPECT_EQ(rank.night_dates(), (std::vector<QDate>{QDate(2025, 3, 1), QDate(2025, 3, 2), QDate(2025, 3, 3)}));
  // The fields left the combination alone, so this is the default a caller gets without choosing.
  EXPECT_EQ(rank.combination(), BandCombination::SIMULTANEOUS);
  RankFields sequential = rank_fields("2025-03-01", "2025-03-01");
  sequential.combination = "sequential";
  EXPECT_EQ(RankRequest(sequential).combination(), BandCombination::SEQUENTIAL);
  EXPECT_EQ(to_text(BandCombination::SEQUENTIAL), "sequential");
  EXPECT_EQ(to_text(BandCombination::SIMULTANEOUS), "simultaneous");

  // The kind is trimmed and lowercased, while the label is trimmed, has its inner runs of spaces
  // reduced to one and keeps its capitals.
  const OpenGoal goal(goal_with([](GoalFields& f) {
    f.kind = " Signal ";
    f.label = "  Ha   alpha ";
  }));
  EXPECT_EQ(goal.kind(), "signal");
  EXPECT_EQ(goal.label(), "Ha alpha");
  // The filter name is treated like a label and the filter kind like a goal kind, so " DUAL "
  // becomes "dual".
  const AcquisitionOption option({"  Ha   7nm ", " DUAL ", {HA, OIII}, "OIII"});
  EXPECT_EQ(option.filter_name(), "Ha 7nm");
  EXPECT_EQ(option.filter_kind(), "dual");
  EXPECT_TRUE(option.simultaneous());
  EXPECT_FALSE(AcquisitionOption(option_fields()).simultaneous());

  // 2028 is a leap year, so the whole year is 366 nights, exactly the most a roadmap accepts.
  const ScheduleRequest schedule(schedule_fields("2028-01-01", "2028-12-31"));
  EXPECT_EQ(schedule.night_count(), 366);
  EXPECT_EQ(schedule.night_dates().back(), QDate(2028, 12, 31));
}

}  // namespace
}  // namespace corvane::test
