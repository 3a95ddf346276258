/*
 * Checks what happens when someone states by hand which filter a session was shot through, and
 * when that statement is withdrawn. Each test builds sessions with shot_through, calls
 * filters::assign_to_sessions or filters::clear_override, and then reads frames and sessions back
 * from the database. The stated name goes into a frame's filter and the session's filter_override,
 * while filter_header and filter_name keep what the header said. Clearing depends on that split,
 * because the header values are what it restores.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/filters.hpp"
#include "support/errors.hpp"

using namespace corvane;
using Opt = std::optional<std::string>;

namespace {

const Json WINDOW_DETAIL = {{"filter", "Ha"}, {"lines", Json::array({{{"line", "Ha"}, {"usable", true}}})}};

class FilterOverride : public test::ArchiveTest {
 protected:
  // One capture block shot through `header`, with a judged light, a flat, a dark flat and a
  // dark (which keeps its filter whatever the block is said to be shot through).
  struct Block {
    int64_t session, light, flat, dark_flat, dark;
  };
  // The header value goes into both filter and filter_header, so the frames start out agreeing
  // with their header. Passing nullopt gives a block whose frames have no filter name at all. Only
  // ids are returned, so a test has to load a row again to see a change.
  Block shot_through(Opt header) {
    Block b{};
    b.session = block({.filter_name = header});
    // The light carries a verdict that came from a window check on the line Ha. Restating the
    // filter has to withdraw such a verdict, so source, reason and detail are all filled in here.
    b.light = frame({.session_id = b.session, .frame_type = "light", .filter = header, .filter_header = header,
                     .analysis_status = "excluded", .analysis_status_source = "talix_window",
                     .analysis_status_reason = "moon", .analysis_detail = WINDOW_DETAIL});
    b.flat = frame({.session_id = b.session, .frame_type = "flat", .filter = header, .filter_header = header});
    b.dark_flat = frame({.session_id = b.session, .frame_type = "dark_flat", .filter = header, .filter_header = header});
    b.dark = frame({.session_id = b.session, .frame_type = "dark", .filter = header, .filter_header = header});
    return b;
  }
  // The id must exist, because the result is dereferenced without a check.
  db::Frame load(int64_t id) { return *db::get<db::Frame>(db(), id); }
  Opt filter_of(int64_t id) { return load(id).filter; }
  Opt override_of(int64_t session) { return db::get<db::ObservingSession>(db(), session)->filter_override; }
};

TEST_F(FilterOverride, AStatedFilterReplacesTheFilterOfFlatsLightsAndDarkFlatsOnly) {
  const Block b = shot_through("Ha");
  // The session is listed twice but its frames are counted once: light, flat and dark flat make 3.
  // The name is trimmed and inner runs of spaces shrink to one, so "  OIII   3nm " is stored as
  // "OIII 3nm".
  EXPECT_EQ(filters::assign_to_sessions(db(), {b.session, b.session}, "  OIII   3nm "), 3);

  for (int64_t id : {b.light, b.flat, b.dark_flat}) {
    EXPECT_EQ(filter_of(id), "OIII 3nm") << id;
    EXPECT_EQ(load(id).filter_header, "Ha") << id;
  }
  EXPECT_EQ(filter_of(b.dark), "Ha");
  EXPECT_EQ(override_of(b.session), "OIII 3nm");
  EXPECT_EQ(db::get<db::ObservingSession>(db(), b.session)->filter_name, "Ha");
  // The stated name can be looked up everywhere, undescribed.
  const auto definition = db::select<db::FilterDefinition>(db(), "WHERE raw_name = ?", {std::string("OIII 3nm")});
  ASSERT_EQ(definition.size(), 1u);
  EXPECT_EQ(definition[0].kind, "unassigned");
  // The window verdict rested on the old filter and is gone.
  const db::Frame light = load(b.light);
  EXPECT_EQ(light.analysis_status_source, "auto");
  EXPECT_FALSE(light.analysis_detail.has_value());

  const auto provenance = filters::session_filter_provenance(db());
  EXPECT_EQ(provenance.at(b.session), (filters::SessionFilterProvenance{b.session, "Ha", "OIII 3nm", "manual"}));
}

TEST_F(FilterOverride, ClearingGoesBackToTheHeadersIncludingNoNameAtAll) {
  const Block named = shot_through("Ha");
  const Block nameless = shot_through(std::nullopt);
  filters::assign_to_sessions(db(), {named.session, nameless.session}, "SII");
  EXPECT_EQ(filter_of(nameless.light), "SII");

  // Three frames in each of two sessions make 6; the darks are not counted.
  EXPECT_EQ(filters::clear_override(db(), {named.session, nameless.session}), 6);
  for (int64_t id : {named.light, named.flat, named.dark_flat}) EXPECT_EQ(filter_of(id), "Ha") << id;
  // A missing header name comes back as null, not as an empty string.
  for (int64_t id : {nameless.light, nameless.flat, nameless.dark_flat}) EXPECT_EQ(filter_of(id), std::nullopt) << id;
  EXPECT_EQ(override_of(named.session), std::nullopt);
  // The list of ids narrows the result, so the named session does not appear although it exists.
  const auto provenance = filters::session_filter_provenance(db(), std::vector<int64_t>{nameless.session});
  ASSERT_EQ(provenance.size(), 1u);
  EXPECT_EQ(provenance.at(nameless.session), (filters::SessionFilterProvenance{nameless.session, {}, {}, "header"}));
}

TEST_F(FilterOverride, StatingTheFilterFramesAlreadyCarryWithdrawsNothing) {
  const Block b = shot_through("Ha");
  const db::Frame before = load(b.light);
  // The count covers the frames the statement applies to, not those whose value changed, so it is
  // 3 even though they already say "Ha".
  EXPECT_EQ(filters::assign_to_sessions(db(), {b.session}, "Ha"), 3);
  // Whole rows are compared, which also proves that the window verdict on the light survived.
  EXPECT_EQ(load(b.light), before);
  EXPECT_EQ(override_of(b.session), "Ha");
}

TEST_F(FilterOverride, NothingToDoForNoSessionsOrUnknownOnes) {
  const Block b = shot_through("Ha");
  EXPECT_EQ(filters::assign_to_sessions(db(), {}, "OIII"), 0);
  EXPECT_EQ(filters::clear_override(db(), {}), 0);
  EXPECT_EQ(filters::assign_to_sessions(db(), {b.session + 100}, "OIII"), 0);
  EXPECT_EQ(filter_of(b.light), "Ha");
  // A name of nothing but blanks is empty once trimmed and is refused; the two checks below show
  // that neither frame nor session was touched.
  EXPECT_EQ(test::error_text([&] { filters::assign_to_sessions(db(), {b.session}, " \t "); }), "a filter needs a name");
  EXPECT_EQ(filter_of(b.light), "Ha");
  EXPECT_EQ(override_of(b.session), std::nullopt);
}

TEST_F(FilterOverride, AFailureLeavesEverythingAsItWas) {
  const Block b = shot_through("Ha");
  const db::Frame before = load(b.light);
  // The trigger makes SQLite refuse any update of filter_override, so the call fails partway.
  // Frames, definitions and session must then all look untouched, which holds only if the writes
  // succeed or fail as one.
  db().exec(
      "CREATE TEMP TRIGGER refuse_override BEFORE UPDATE OF filter_override ON session"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(filters::assign_to_sessions(db(), {b.session}, "OIII"), db::SqliteError);
  EXPECT_EQ(load(b.light), before);
  EXPECT_EQ(db::select<db::FilterDefinition>(db()).size(), 0u);
  EXPECT_EQ(override_of(b.session), std::nullopt);
}

TEST_F(FilterOverride, ManySessionsAreHandledInBatches) {
  std::vector<int64_t> sessions;
  std::vector<int64_t> lights;
  for (int i = 0; i < 1001; ++i) {
    sessions.push_back(block({.filter_name = "L"}));
    lights.push_back(frame({.session_id = sessions.back(), .frame_type = "light", .filter = "L", .filter_header = "L"}));
  }
  // Each session has exactly one light, so frames, overrides and provenance entries must all
  // number 1001. A batch that was skipped or handled twice would break at least one of these
  // counts.
  EXPECT_EQ(filters::assign_to_sessions(db(), sessions, "R"), 1001);
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM frame WHERE filter = 'R'"), db::Value(int64_t{1001}));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM session WHERE filter_override = 'R'"), db::Value(int64_t{1001}));
  EXPECT_EQ(filters::session_filter_provenance(db(), sessions).size(), 1001u);
}

}  // namespace
