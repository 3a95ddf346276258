// The search index behind the archive search: the same hits as SQLite's LIKE queries over the
// tables themselves, its folding of texts, and how it follows changes of the catalogue.

#include <gtest/gtest.h>

#include <functional>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/search.hpp"
#include "domain/archive/search_index.hpp"
#include "util/text.hpp"

using namespace corvane;
using search::ArchiveSearchHit;
using search::SearchIndex;

namespace {

using Hits = std::vector<ArchiveSearchHit>;

// Missing and empty parts are skipped, so the separator stands only between texts that exist:
// "Andromeda" and "M31" give "Andromeda · M31", while a project without a common name gives just
// "M31".
std::string joined(std::initializer_list<std::optional<std::string>> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!part || part->empty()) continue;
    if (!out.empty()) out += " · ";
    out += *part;
  }
  return out;
}

// The search as it was before the index: every category one query over its table.
Hits reference_search(db::Session& db, const std::string& text, int64_t limit) {
  const std::string needle = strip(text);
  Hits hits;
  size_t characters = 0;
  // UTF-8 continuation bytes (10xxxxxx) are left out, so characters are counted and not bytes: "ä"
  // is C3 A4, counts one and returns no hits, while "äs" counts two and is searched.
  for (unsigned char c : needle) characters += (c & 0xC0) != 0x80;
  if (characters < 2 || limit < 1) return hits;
  // Escaping makes "%" and "_" from the text stand for themselves, in step with the ESCAPE clauses
  // below. Otherwise "a_b" would also hit axb.fits.
  const std::string pattern = "%" + db::like_escape(needle) + "%";
  // Table order is hit order. The columns member must equal the number of LIKE placeholders in
  // sql, since each takes the same pattern, and the last placeholder of every query is its limit.
  const struct {
    const char* sql;
    int columns;
    std::function<ArchiveSearchHit(const db::Row&)> hit;
  } categories[] = {
      {"SELECT id, name, common_name, catalog_id FROM project"
       " WHERE name LIKE ? ESCAPE '\\' OR common_name LIKE ? ESCAPE '\\' OR catalog_id LIKE ? ESCAPE '\\'"
       " ORDER BY name, id LIMIT ?",
       3,
       [](const db::Row& r) {
         return ArchiveSearchHit{"projects", r.integer(0), r.text(1), joined({r.opt_text(2), r.opt_text(3)})};
       }},
      {"SELECT s.id, s.session_date, p.name, s.instrument"
       " FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id"
       " WHERE s.session_date LIKE ? ESCAPE '\\' OR s.instrument LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\'"
       " ORDER BY s.session_date DESC, s.id DESC LIMIT ?",
       3,
       [](const db::Row& r) {
         // A night without a project is titled by its date alone, since the LEFT JOIN yields no
         // name and joined leaves it out.
         return ArchiveSearchHit{"nights", r.integer(0), joined({r.opt_text(1), r.opt_text(2)}),
                                 r.opt_text(3).value_or("")};
       }},
      {"SELECT f.file_name, f.project_id, f.session_id, p.name"
       " FROM frame AS f LEFT JOIN project AS p ON p.id = f.project_id"
       " WHERE f.file_name LIKE ? ESCAPE '\\' ORDER BY f.captured_at DESC, f.id DESC LIMIT ?",
       1,
       [](const db::Row& r) {
         // A file leads to its project if it has one, else to its night. Category and id must
         // switch together, or the id would point into the wrong table.
         const auto project = r.opt_integer(1);
         return ArchiveSearchHit{project ? "projects" : "nights", project ? project : r.opt_integer(2), r.text(0),
                                 project ? r.opt_text(3).value_or("") : ""};
       }},
      {"SELECT DISTINCT canonical_name, kind FROM equipment_alias"
       " WHERE canonical_name LIKE ? ESCAPE '\\' OR raw_name LIKE ? ESCAPE '\\' ORDER BY canonical_name, kind LIMIT ?",
       2, [](const db::Row& r) { return ArchiveSearchHit{"filters", std::nullopt, r.text(0), r.text(1)}; }},
      {"SELECT DISTINCT instrument FROM frame WHERE instrument LIKE ? ESCAPE '\\' ORDER BY instrument LIMIT ?", 1,
       [](const db::Row& r) { return ArchiveSearchHit{"filters", std::nullopt, r.text(0), "camera"}; }},
      {"SELECT DISTINCT telescope FROM frame WHERE telescope LIKE ? ESCAPE '\\' ORDER BY telescope LIMIT ?", 1,
       [](const db::Row& r) { return ArchiveSearchHit{"filters", std::nullopt, r.text(0), "telescope"}; }},
      {"SELECT raw_name FROM filter_definition WHERE raw_name LIKE ? ESCAPE '\\' ORDER BY raw_name, id LIMIT ?", 1,
       [](const db::Row& r) { return ArchiveSearchHit{"filters", std::nullopt, r.text(0), "filter"}; }},
  };
  for (const auto& category : categories) {
    // The limit is shared by all categories: with a limit of 3 and two project hits, the nights
    // query gets LIMIT 1, and nothing after it runs if that one is found.
    const auto left = limit - static_cast<int64_t>(hits.size());
    if (left <= 0) break;
    db::Params params(category.columns, pattern);
    params.emplace_back(left);
    db.each(category.sql, params, [&](const db::Row& row) { hits.push_back(category.hit(row)); });
  }
  return hits;
}

std::vector<std::string> titles(const Hits& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.title);
  return out;
}

class SearchIndexTest : public test::ArchiveTest {
 protected:
  // Names that the texts below meet in several categories and in awkward ways: case, "%" and
  // "_", letters beyond ASCII, bytes that are not UTF-8, equal and missing capture times.
  void fill() {
    const int64_t m31 = project({.name = "M 31", .catalog_id = "M31", .common_name = "Andromeda"});
    const int64_t m33 = project({.name = "M 33"});
    project({.name = "a_b project"});
    const int64_t april = block({.project_id = m31, .session_date = "2023-04-12", .instrument = "ZWO ASI2600MM"});
    const int64_t loose = block({.session_date = "2023-04-13", .instrument = "ÄSI 183"});
    db::EquipmentAlias alias{.kind = "instrument", .raw_name = "asi26 raw", .canonical_name = "ZWO ASI2600MM"};
    db::insert(db(), alias);
    db::FilterDefinition filter{.raw_name = "Ha 3nm _300s_"};
    db::insert(db(), filter);
    const std::vector<std::string> names = {
        "M 31_2023-04-12_Ha_300s_1042.fits", "M 31_2023-04-12_Ha_300s_1043.fits", "m 33_2023-04-13_OIII_300s_1042.fits",
        "a_b.fits", "axb.fits", "100%.fits", "1000.fits", "ÄSI.fits", "äsi.fits", "ASI26_flat.fits",
        "\xC4SI_latin1.fits", "\xC3\xA4\xA4_odd.fits", "\xE0\xC3\xA4_odd.fits", "caf\xC3\xA9.fits",
        "overlong_\xC1\x81.fits", "five_\xF8\x88\x80\x80\x80.fits", "zq_not_xw.fits"};
    // Two equal times leave the order of those files to the descending id.
    const std::optional<std::string> times[] = {"2023-04-12T21:00:00+00:00", "2023-04-12T21:00:00+00:00",
                                                std::nullopt, "2023-04-13T01:00:00+00:00"};
    const char* cameras[] = {"ZWO ASI2600MM", "zwo asi2600mm", "ÄSI 183", "QHY268M"};
    const char* scopes[] = {"Esprit 100", "RedCat 51", "esprit 100"};
    // The remainders spread the files over nights, projects, times and equipment. Index 2, m
    // 33_2023-04-13_OIII_300s_1042.fits, falls in the loose night without project or capture time,
    // so its hit must lead to the night; index 4 has no telescope.
    for (size_t i = 0; i < names.size(); ++i) {
      frame({.session_id = i % 3 == 0 ? april : loose,
             .project_id = i % 3 == 0 ? std::optional(m31) : i % 3 == 1 ? std::optional(m33) : std::nullopt,
             .file_name = names[i],
             .captured_at = times[i % 4],
             .instrument = cameras[i % 4],
             .telescope = i % 5 == 4 ? std::nullopt : std::optional<std::string>(scopes[i % 3])});
    }
    frame({.session_id = loose, .captured_at = "2024-01-01T00:00:00+00:00", .instrument = "Nameless cam"});
  }
};

TEST_F(SearchIndexTest, FindsWhatTheQueriesOverTheTablesFind) {
  fill();
  // "zqxw" occurs nowhere, though zq_not_xw.fits holds both of its halves, so a hit needs the
  // whole text in one piece. "%" and the lone "ä" are below two characters and give no hits on
  // either side.
  const std::vector<std::string> texts = {"M 3",  "1042.fits", "2023-04", "ASI26", "_300s_",
                                          "zqxw", "%",         "a_b",     "ÄSI",   std::string(200, 'x'),
                                          "äs",   "\xC3\xA4", "fits",    "caf\xC3\xA9", "\xEF\xBF\xBDSI",
                                          "\xC1\x81", "_\xF8\x88", "esprit", "  asi  ", "100%"};
  SearchIndex index;
  for (const std::string& text : texts) {
    // One index serves all rounds, so a search must leave nothing behind that changes the next.
    // The small limits can cut inside a category, while 200 lies beyond the number of rows.
    for (const int64_t limit : {1, 3, 8, 200}) {
      SCOPED_TRACE(text + " / " + std::to_string(limit));
      EXPECT_EQ(search::search_archive(db(), index, text, limit), reference_search(db(), text, limit));
    }
  }
  // Letters beyond ASCII match only in their own case, a malformed byte never.
  EXPECT_EQ(titles(search::search_archive(db(), index, "ÄSI", 200)),
            (std::vector<std::string>{"2023-04-13", "ÄSI.fits", "ÄSI 183"}));
}

TEST_F(SearchIndexTest, FoldedTextsContainExactlyWhereSqliteLikeMatches) {
  // The literal after \xC4 is split because the hex escape would swallow the b and c as digits.
  // The explicit length 5 keeps the NUL byte, at which the text would otherwise end.
  const std::vector<std::string> texts = {
      "Abc", "aBC", "ÄBC", "äbc", "\xC4" "bc", "\xC3\xA4\xA4", "\xE0\xC3\xA4", "\xED\xA0\x80x", "\xEF\xBF\xBE",
      "\xC1\x81", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE\xBF\xBF\xBF\xBF\xBF\xBF\xBF", "\x80\x80x",
      "a\xC3", "\xFF", std::string("ab\0cd", 5)};
  const std::vector<std::string> needles = {"bc",     "BC",       "ä",          "Ä",        "\xEF\xBF\xBD",
                                            "\xC3\xA4\xA4", "\xC3\xA4", "x",          "A",        "\x80",
                                            "\xF4\x90\x80\x80", "cd", "\xC1\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"};
  for (const std::string& text : texts) {
    for (const std::string& needle : needles) {
      SCOPED_TRACE(::testing::PrintToString(text) + " / " + ::testing::PrintToString(needle));
      // SQLite's own LIKE supplies the expected value for each pair, so the folding is held to its
      // treatment of malformed bytes and not to a table here.
      const bool like = db().scalar("SELECT ? LIKE ? ESCAPE '\\'", {text, "%" + db::like_escape(needle) + "%"})
                            .value() == db::Value(int64_t{1});
      const bool folded = search::like_folded(text).find(search::like_folded(needle)) != std::string::npos;
      EXPECT_EQ(folded, like);
    }
  }
}

TEST_F(SearchIndexTest, FollowsFramesAddedRenamedAndRemoved) {
  fill();
  // The reader is a second session and sees committed rows only, hence the commit here and after
  // each change below.
  db().commit();
  db::Session reader(db().engine_ptr());
  SearchIndex index;
  const auto found = [&](const std::string& text) { return titles(search::search_archive(reader, index, text)); };
  // This first search builds the index, so the changes that follow must reach an index that
  // already exists.
  EXPECT_TRUE(found("lagoon").empty());
  ASSERT_TRUE(index.built());

  const int64_t lagoon = frame({.file_name = "lagoon_001.fits", .captured_at = "2024-07-01T22:00:00+00:00"});
  db().commit();
  EXPECT_EQ(found("lagoon"), std::vector<std::string>{"lagoon_001.fits"});

  db().exec("UPDATE frame SET file_name = 'trifid_001.fits' WHERE id = ?", {lagoon});
  db().commit();
  EXPECT_TRUE(found("lagoon").empty());
  EXPECT_EQ(found("trifid"), std::vector<std::string>{"trifid_001.fits"});

  db().exec("DELETE FROM frame WHERE id = ?", {lagoon});
  db().commit();
  EXPECT_TRUE(found("trifid").empty());

  // A write this process's sessions did not make (another program's, say) is not noticed, but
  // a file hit whose frame is gone is still passed over, and one renamed away from the text too.
  EXPECT_EQ(found("1042"), (std::vector<std::string>{"M 31_2023-04-12_Ha_300s_1042.fits",
                                                      "m 33_2023-04-13_OIII_300s_1042.fits"}));
  {
    // Writing on a connection taken from the engine goes past the sessions, so the index keeps its
    // old entries and the search must check its hits against the table.
    auto lease = db().engine_ptr()->checkout();
    lease->exec_script(
        "DELETE FROM frame WHERE file_name = 'M 31_2023-04-12_Ha_300s_1042.fits';"
        "UPDATE frame SET file_name = 'renamed.fits' WHERE file_name = 'm 33_2023-04-13_OIII_300s_1042.fits'");
  }
  EXPECT_TRUE(found("1042").empty());
  // The 1043 file is the last of three that held the text; the filter follows it as a later
  // category.
  EXPECT_EQ(found("_300s_"), (std::vector<std::string>{"M 31_2023-04-12_Ha_300s_1043.fits", "Ha 3nm _300s_"}));
}

TEST_F(SearchIndexTest, AFullLimitIsFilledPastVanishedFiles) {
  for (int i = 0; i < 12; ++i) {
    frame({.file_name = "orion_" + std::to_string(100 + i) + ".fits",
           .captured_at = "2024-01-01T20:" + std::to_string(10 + i) + ":00+00:00"});
  }
  db().commit();
  db::Session reader(db().engine_ptr());
  SearchIndex index;
  // Built before the deletion, so the index still lists the three files that vanish.
  index.refresh(reader);
  {
    auto lease = db().engine_ptr()->checkout();
    lease->exec_script("DELETE FROM frame WHERE file_name IN ('orion_111.fits', 'orion_109.fits', 'orion_108.fits')");
  }
  // The newest four in the index are 111, 110, 109 and 108, of which only 110 still exists.
  // Cutting to the limit before checking would return one hit; the search must go on to 107, 106
  // and 105.
  EXPECT_EQ(titles(search::search_archive(reader, index, "orion", 4)),
            (std::vector<std::string>{"orion_110.fits", "orion_107.fits", "orion_106.fits", "orion_105.fits"}));
}

}  // namespace
