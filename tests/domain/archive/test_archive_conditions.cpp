/*
 * Checks the SQL fragments that select frames by raw-data class and by verdict, along with the
 * helpers that join them. Each table of cases is inserted as frames, each condition runs once
 * through frames_where(), and the ids it returns are held against the flags of the case. The
 * raw-data flags are also held against the C++ tests on a loaded Frame, so the SQL and C++ forms
 * of a rule have to agree.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"

using namespace corvane;

namespace {

using Opt = std::optional<std::string>;
using RawData = test::ArchiveTest;
using Verdicts = test::ArchiveTest;

// The four flags are the expected answers. Each any_light row is either science or auxiliary, and
// a row that is not raw has none of the other flags.
struct RawCase {
  const char* what;
  Opt type, origin, purpose;
  bool raw, any_light, science, auxiliary;
};

// A raw light without a purpose counts as science. The flat with purpose "science" and the edited
// auxiliary light show that purpose matters only once type and origin fit; an origin alone,
// without a type, is enough to make a frame not raw.
const RawCase RAW_CASES[] = {
    {"unclassified light", "light", {}, {}, true, true, true, false},
    {"science light", "light", {}, "science", true, true, true, false},
    {"auxiliary light", "light", {}, "auxiliary", true, true, false, true},
    {"combined light", "light", "integrated", {}, false, false, false, false},
    {"edited auxiliary light", "light", "edited", "auxiliary", false, false, false, false},
    {"master light", "master", "integrated", {}, false, false, false, false},
    {"dark", "dark", {}, {}, true, false, false, false},
    {"flat", "flat", {}, "science", true, false, false, false},
    {"bias", "bias", {}, {}, true, false, false, false},
    {"dark flat", "dark_flat", {}, {}, true, false, false, false},
    {"unknown type", {}, {}, {}, true, false, false, false},
    {"processed, unknown type", {}, "siril", {}, false, false, false, false},
};

TEST_F(RawData, ConditionsAndFrameTestsSelectTheSameFrames) {
  std::map<int64_t, const RawCase*> cases;
  std::map<int64_t, db::Frame> loaded;
  for (const auto& c : RAW_CASES) {
    db::Frame f{.frame_type = c.type, .processing_origin = c.origin, .capture_purpose = c.purpose};
    const int64_t id = frame(f);
    // The loop variable is a reference, so this points into the static table and stays valid after
    // the loop.
    cases[id] = &c;
    // Read back from the database, so the C++ tests see the values that the SQL conditions see.
    loaded[id] = *db::get<db::Frame>(db(), id);
  }
  const auto raw = frames_where(raw_data::raw_frames_only("f"));
  const auto any_light = frames_where(raw_data::all_raw_lights("f"));
  const auto science = frames_where(raw_data::raw_lights("f"));
  const auto auxiliary = frames_where(raw_data::auxiliary_lights("f"));
  for (const auto& [id, c] : cases) {
    SCOPED_TRACE(c->what);
    EXPECT_EQ(raw.contains(id), c->raw);
    EXPECT_EQ(any_light.contains(id), c->any_light);
    EXPECT_EQ(science.contains(id), c->science);
    EXPECT_EQ(auxiliary.contains(id), c->auxiliary);
    EXPECT_EQ(raw_data::is_artifact(loaded[id]), !c->raw);
    EXPECT_EQ(raw_data::is_project_light(loaded[id]), c->science);
  }
}

TEST_F(RawData, ConditionsBindToTheAliasTheyAreGiven) {
  const int64_t science = frame({.frame_type = "light"});
  const int64_t auxiliary = frame({.frame_type = "light", .capture_purpose = "auxiliary"});
  // Two aliases of one table in one statement, each condition with its own bound values.
  const query::Sql sql = query::Sql("SELECT a.id, b.id FROM frame AS a, frame AS b WHERE ") +
                         query::all_of({raw_data::raw_lights("a"), raw_data::auxiliary_lights("b")});
  const auto rows = db().query(sql.text, sql.params);
  // Two frames give four pairs, and one has the science light as a and the auxiliary as b. If both
  // conditions were tied to one alias, or their bound values were swapped, this pair would not be
  // the result.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].integer(0), science);
  EXPECT_EQ(rows[0].integer(1), auxiliary);
  // The default alias is the table itself.
  const query::Sql plain = query::Sql("SELECT id FROM frame WHERE ") + raw_data::raw_lights();
  EXPECT_EQ(db().query(plain.text, plain.params).size(), 1u);
}

TEST(QueryFragments, AliasesAreIdentifiersOnly) {
  // An alias becomes part of the SQL text and cannot be a bound value, so anything but an
  // identifier is refused. A digit is accepted after the first character, as in frame_2.
  for (const char* alias : {"f; DROP TABLE frame", "f.g", "", "1f", "f'", "f \"g\""}) {
    SCOPED_TRACE(alias);
    EXPECT_THROW(query::column(alias, "frame_type"), ValueError);
  }
  EXPECT_EQ(query::column("frame_2", "frame_type"), "frame_2.frame_type");
  EXPECT_THROW(raw_data::raw_lights("x OR 1"), ValueError);
  // No conditions joined by AND is true and by OR is false, which keeps a WHERE clause built from
  // an empty list valid.
  EXPECT_EQ(query::all_of({}).text, "1");
  EXPECT_EQ(query::any_of({}).text, "0");
}

struct VerdictCase {
  const char* what;
  const char* status;
  const char* source;
  bool detail;
  bool kept, decided, confirmed_kept, ruled_out, unjudged;
};

// Decided and unjudged are not opposites: an auto source with a stored record is neither. In these
// cases confirmed_kept is kept and decided together, and ruled_out is decided but not kept.
const VerdictCase VERDICT_CASES[] = {
    {"never judged", "included", "auto", false, true, false, false, false, true},
    {"auto source with a stored record", "included", "auto", true, true, false, false, false, false},
    {"kept by the window", "included", "talix_window", true, true, true, true, false, false},
    {"excluded by the window", "excluded", "talix_window", true, false, true, false, true, false},
    {"kept by hand", "included", "manual", true, true, true, true, false, false},
    {"excluded by hand", "excluded", "manual", true, false, true, false, true, false},
};

TEST_F(Verdicts, ConditionsReadTheVerdictColumns) {
  std::map<int64_t, const VerdictCase*> cases;
  for (const auto& c : VERDICT_CASES) {
    db::Frame f{.frame_type = "light", .analysis_status = c.status, .analysis_status_source = c.source};
    if (c.detail) f.analysis_detail = Json{{"lines", Json::array()}};
    cases[frame(f)] = &c;
  }
  const auto kept = frames_where(verdicts::KEPT("f"));
  const auto decided = frames_where(verdicts::DECIDED("f"));
  const auto confirmed = frames_where(verdicts::CONFIRMED_KEPT("f"));
  const auto ruled_out = frames_where(verdicts::RULED_OUT("f"));
  const auto unjudged = frames_where(verdicts::UNJUDGED("f"));
  for (const auto& [id, c] : cases) {
    SCOPED_TRACE(c->what);
    EXPECT_EQ(kept.contains(id), c->kept);
    EXPECT_EQ(decided.contains(id), c->decided);
    EXPECT_EQ(confirmed.contains(id), c->confirmed_kept);
    EXPECT_EQ(ruled_out.contains(id), c->ruled_out);
    EXPECT_EQ(unjudged.contains(id), c->unjudged);
    EXPECT_FALSE(unjudged.contains(id) && decided.contains(id));
  }
}

}  // namespace
