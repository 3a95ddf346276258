/*
 * Exercises the deep-sky catalogue from file parsing to searching. The load tests write small gzip
 * files into a temporary folder and go through the shared, cached catalogue, where a good load is
 * kept and a failed one leaves the next call free to try again. The cone and text searches run on
 * Catalog objects built in memory, so their ordering rules are tested without files. The last test
 * reads the installed data, and has to reset the data folder itself because it uses no fixture.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "support/errors.hpp"
#include "util/error.hpp"

using namespace corvane;
using catalog::CatalogObject;

namespace {

std::vector<std::string> names_of(const std::vector<CatalogObject>& objects) {
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(o.name);
  return out;
}

std::vector<std::string> names_of(const std::vector<catalog::Match>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.obj.name);
  return out;
}

// Rank 3 with no size or magnitude is the default, so a test spells out just the values its
// ordering depends on.
CatalogObject object(std::string name, double ra, double dec, int rank = 3, std::optional<double> size = {},
                     std::optional<double> mag = {}) {
  CatalogObject o;
  o.name = std::move(name);
  o.ra_deg = ra;
  o.dec_deg = dec;
  o.rank = rank;
  o.size_arcmin = size;
  o.mag = mag;
  return o;
}

// Loading ------------------------------------------------------------------------------------

using CatalogLoad = test::CatalogFilesTest;

TEST_F(CatalogLoad, FirstRowOfANameWinsAndNamesRowsApplyInAnyOrder) {
  // Columns in another order than the fixtures' usual one: they are found by name.
  write_objects(
      "# a comment before the header\n"
      "name\trank\tkind\tra_deg\tdec_deg\tnames\taliases\ttype\tmag\tmajor_arcmin\tminor_arcmin\tpa_"
      "deg\tconst\tcatalog\n"
      "NGC 1\t1\tobject\t10.5\t-20.25\tFirst|Second||\tIC 9|\tG\t12.5\t3\t1.5\t45\tPeg\tOpenNGC\n"
      "NGC 2\t1\tnames\t\t\tEarly name\n"
      "# a comment between records\n"
      "\n"
      "NGC 2\t1\tobject\t11\t21\t\"Quoted \"\"name\"\"\"\t\tOCl\t\t\t\t\tAnd\tOpenNGC\n"
      "NGC 1\t1\tobject\t99\t99\tIgnored\t\tG\t1\t1\t1\t1\tX\tX\n"
      "NGC 99\t1\tnames\t\t\tNobody\n"
      "NGC 3\t2\tobject\t12\t22\n",
      std::string("# supplement\n") + test::OBJECT_HEADER +
          "object\tNGC 1\t\t\tG\t50\t50\t\t\t\t\t\tSupplement\t3\n"
          "names\tNGC 1\tSecond|Third\n"
          "object\tSh2 155\tCave Nebula\t\tHII\t344.475\t62.518\t\t50\t30\t\tCep\tOpenNGC addendum\t3\n");
  const auto catalogue = catalog::load();
  // NGC 1, NGC 2, NGC 3 and Sh2 155. The names row for NGC 99 has no object to attach to and
  // creates none.
  ASSERT_EQ(catalogue->size(), 4u);
  // Objects keep the order of their first object row, with the main file ahead of the supplement.
  EXPECT_EQ(names_of(catalogue->objects()), (std::vector<std::string>{"NGC 1", "NGC 2", "NGC 3", "Sh2 155"}));

  const CatalogObject& first = catalogue->objects()[0];
  // "First|Second||" from the object row is joined by "Second|Third" from the supplement's names
  // row: empty parts are dropped and the repeated Second is kept once. The later object rows for
  // NGC 1 add neither their names nor their positions.
  EXPECT_EQ(first.names, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(first.aliases, std::vector<std::string>{"IC 9"});
  EXPECT_EQ(first.ra_deg, 10.5);
  EXPECT_EQ(first.dec_deg, -20.25);
  EXPECT_EQ(first.mag, 12.5);
  EXPECT_EQ(first.size_arcmin, 3.0);
  EXPECT_EQ(first.minor_arcmin, 1.5);
  EXPECT_EQ(first.pa_deg, 45.0);
  EXPECT_EQ(first.constellation, "Peg");
  EXPECT_EQ(first.catalog, "OpenNGC");
  EXPECT_EQ(first.rank, 1);
  EXPECT_EQ(first.label(), "NGC 1 (First)");

  const CatalogObject& second = catalogue->objects()[1];
  // The names row stands before the object row in the file, yet the object's own name comes first.
  // That matters because label() shows the first name. Doubled quotes inside a quoted field stand
  // for one quote.
  EXPECT_EQ(second.names, (std::vector<std::string>{"Quoted \"name\"", "Early name"}));
  EXPECT_EQ(second.mag, std::nullopt);
  EXPECT_EQ(second.size_arcmin, std::nullopt);

  // A short record leaves the missing columns empty.
  const CatalogObject& third = catalogue->objects()[2];
  EXPECT_EQ(third.rank, 2);
  EXPECT_EQ(third.type, "");
  EXPECT_EQ(third.label(), "NGC 3");
  EXPECT_EQ(third.common(), "");

  // Compares pointers: the second call must hand back the cached catalogue, not an equal copy.
  EXPECT_EQ(catalog::load(), catalogue);
}

TEST_F(CatalogLoad, AnyBadFileFailsTheWholeLoadAndTheNextCallTriesAgain) {
  const std::string good =
      std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\t22.0\t8.4\t\t\t\tTau\tOpenNGC\t0\n";
  const std::string supplement = test::OBJECT_HEADER;
  const struct {
    const char* what;
    std::string openngc;  // written gzip-compressed unless `plain`
    bool plain;
    const char* error;
  } cases[] = {
      {"a right ascension that is no number",
       std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\teast\t22\t\t\t\t\t\t\t0\n", false,
       "catalog_openngc.tsv.gz, line 2: ra_deg is not a number: 'east'"},
      {"a missing declination", std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\n", false,
       "catalog_openngc.tsv.gz, line 2: dec_deg is not a number: ''"},
      {"a rank that is no integer",
       std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\t22\t\t\t\t\t\t\t0.5\n", false,
       "catalog_openngc.tsv.gz, line 2: rank is not an integer: '0.5'"},
      {"an optional number holding text",
       std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\t22\tbright\t\t\t\t\t\t0\n", false,
       "catalog_openngc.tsv.gz, line 2: mag is not a number: 'bright'"},
      {"an unclosed quote", std::string(test::OBJECT_HEADER) + "object\t\"M 1\n", false,
       "catalog_openngc.tsv.gz, line 2: a quoted field is not closed"},
      {"plain text", good, true, "catalog_openngc.tsv.gz: not a gzip-compressed file"},
      {"not UTF-8", std::string(test::OBJECT_HEADER) + "object\tM \xFF\t\t\tSNR\t1\t2\t\t\t\t\t\t\t0\n", false,
       "catalog_openngc.tsv.gz: not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_objects(c.openngc, supplement);
    // Replaces the compressed file just written with the raw text, so the content is good and only
    // the gzip wrapping is absent.
    if (c.plain) test::write_file(folder() / catalog::CATALOG_FILES[0], c.openngc);
    EXPECT_EQ(test::error_text([] { catalog::load(); }), c.error);
    // A search goes through the same load, so a bad file must make it throw instead of returning
    // no matches.
    EXPECT_THROW(catalog::search("M 1"), ValueError);
  }

  // A truncated file and a missing one.
  write_objects(good, supplement);
  const std::string bytes = test::gzip_bytes(good);
  // Half of the compressed bytes still begin like a gzip file, so this reaches the check for a
  // stream that ends too early.
  test::write_file(folder() / catalog::CATALOG_FILES[0], bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(catalog::load(), ValueError);
  write_objects(good, supplement);
  std::filesystem::remove(folder() / catalog::CATALOG_FILES[1]);
  // The main file is intact here; a catalogue without its supplement must still not be served.
  EXPECT_THROW(catalog::load(), FileNotFoundError);

  write_objects(good, supplement);
  // Nothing resets the data folder between these attempts, so this passes only if the failed loads
  // left nothing cached.
  EXPECT_EQ(catalog::load()->size(), 1u);
  EXPECT_EQ(names_of(catalog::search("m1")), std::vector<std::string>{"M 1"});
}

TEST_F(CatalogLoad, TwoThreadsLoadingAtOnceShareOneBuild) {
  write_objects(std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\t22.0\t\t\t\t\t\t\t0\n",
                test::OBJECT_HEADER);
  // Holds both threads until each has started, so that their calls to load() overlap as closely as
  // possible.
  std::barrier start(2);
  std::shared_ptr<const catalog::Catalog> a, b;
  std::thread first([&] {
    start.arrive_and_wait();
    a = catalog::load();
  });
  std::thread second([&] {
    start.arrive_and_wait();
    b = catalog::load();
  });
  first.join();
  second.join();
  // Two null pointers would compare equal, so the next check needs a catalogue that is really
  // there.
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(catalog::load(), a);
}

TEST_F(CatalogLoad, IdentifyWithoutAPositionNeverLoads) {
  // No data files at all: any load would fail.
  EXPECT_TRUE(catalog::identify(std::nullopt, 10.0).empty());
  EXPECT_TRUE(catalog::identify(10.0, std::nullopt).empty());
  // Shows that the folder would fail a load, which gives the two empty results above their
  // meaning.
  EXPECT_THROW(catalog::identify(10.0, 10.0), FileNotFoundError);
}

TEST_F(CatalogLoad, OutlinesComeInFileOrderAndAreReadOnlyWhenAsked) {
  write_objects(std::string(test::OBJECT_HEADER) + "object\tM 1\t\t\tSNR\t83.6\t22.0\t\t\t\t\t\t\t0\n",
                test::OBJECT_HEADER);
  // No outline file yet: the searches do not need it.
  EXPECT_EQ(catalog::search("M 1").size(), 1u);
  // The failure must not be remembered, because the file is written next and has to be picked up
  // by the same process.
  EXPECT_THROW(catalog::outlines_of("M 1"), FileNotFoundError);

  test::write_gzip(folder() / catalog::OUTLINES_FILE,
                   "# rings\nlevel\tname\tpoints\n"
                   "2\tM 1\t1,2;3,4;5,6\n"
                   "1\tM 1\t10.5,-1.25;11,-1;12,-2\n"
                   "3\tNGC 7000\t314,44;315,45;316,44\n"
                   "3\tM 1\t0,0;1,1;2,0\n");
  const auto rings = catalog::outlines_of("M 1");
  ASSERT_EQ(rings.size(), 3u);
  // The rings come back as levels 2, 1, 3, the order of their rows, without sorting and without
  // the NGC 7000 row that stands between them.
  EXPECT_EQ(rings[0], (catalog::Outline{2, {{1, 2}, {3, 4}, {5, 6}}}));
  EXPECT_EQ(rings[1].level, 1);
  EXPECT_EQ(rings[1].points.front(), std::make_pair(10.5, -1.25));
  EXPECT_EQ(rings[2].level, 3);
  EXPECT_TRUE(catalog::outlines_of("m 1").empty());  // exactly the main name
  EXPECT_TRUE(catalog::outlines_of("M 2").empty());
}

TEST_F(CatalogLoad, AMalformedOutlineFailsUntilItIsRepaired) {
  // A point is exactly two numbers split by one comma, and points are split by semicolons. So "3
  // 4" has too few parts, "1,2,3" too many, and "north" fails as a number.
  const struct {
    const char* points;
    const char* error;
  } cases[] = {
      {"1,2;3 4;5,6", "catalog_outlines.tsv.gz, line 2: an outline point is not 'ra,dec': '3 4'"},
      {"1,2,3", "catalog_outlines.tsv.gz, line 2: an outline point is not 'ra,dec': '1,2,3'"},
      {"1,north", "catalog_outlines.tsv.gz, line 2: dec is not a number: 'north'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    test::write_gzip(folder() / catalog::OUTLINES_FILE, std::string("name\tlevel\tpoints\nM 1\t1\t") + c.points + "\n");
    EXPECT_EQ(test::error_text([] { catalog::outlines_of("M 1"); }), c.error);
  }
  // The same path is repaired in place with no reset in between, so a cached failure would show up
  // here.
  test::write_gzip(folder() / catalog::OUTLINES_FILE, "name\tlevel\tpoints\nM 1\t1\t1,2;3,4;5,6\n");
  EXPECT_EQ(catalog::outlines_of("M 1").size(), 1u);
}

// Searching ----------------------------------------------------------------------------------

TEST(CatalogCone, TheRadiusItselfIsInsideAndZeroHoursHasNoSeam) {
  // The first two objects lie exactly 0.5° from (10, 0), and the third lies 0.5001° away. The pair
  // around 0 h tests right ascension wrapping from 360 to 0.
  const catalog::Catalog sky({
      object("on the meridian", 10.0, 0.5, 2),
      object("on the equator", 10.5, 0.0),
      object("just outside", 10.0, -0.5001),
      object("west of 0 h", 359.8, 0.0),
      object("east of 0 h", 0.2, 0.1),
      object("far", 180.0, 0.0),
  });
  const auto near_ten = sky.cone_search(10.0, 0.0, 0.5);
  // Both are at the same distance, so rank 2 comes before rank 3.
  EXPECT_EQ(names_of(near_ten), (std::vector<std::string>{"on the meridian", "on the equator"}));
  EXPECT_NEAR(near_ten[0].separation_deg, 0.5, 1e-12);
  EXPECT_NEAR(near_ten[0].separation_arcmin(), 30.0, 1e-9);

  // 359.8 is 0.2° from 0 h, not 359.8°. The other object is about 0.22° away, so with equal ranks
  // the nearer one comes first.
  EXPECT_EQ(names_of(sky.cone_search(0.0, 0.0, 0.5)), (std::vector<std::string>{"west of 0 h", "east of 0 h"}));
  EXPECT_TRUE(sky.cone_search(90.0, 45.0, 1.0).empty());
  // A limit of 0 means no results, not an unlimited search.
  EXPECT_TRUE(sky.cone_search(10.0, 0.0, 0.5, 0).empty());

  const auto all = sky.separations_deg(0.0, 0.0);
  ASSERT_EQ(all.size(), 6u);
  // The separations line up with the catalogue's objects by index and have no radius cut, so entry
  // 1 is the object at 10.5° and entry 5 the one on the opposite side of the sky.
  EXPECT_NEAR(all[1], 10.5, 1e-9);
  EXPECT_NEAR(all[5], 180.0, 1e-9);
}

TEST(CatalogCone, RankThenSizeThenBrightnessThenDistance) {
  const catalog::Catalog sky({
      object("faint neighbour", 150.0, 30.0, 3, 0.5, 15.0),
      object("bright galaxy", 150.08, 30.0, 1, 8.0, 9.5),
      object("smaller galaxy", 150.05, 30.02, 1, 2.0, 9.0),
      object("same size brighter", 150.2, 30.0, 1, 2.0, 8.0),
      object("messier", 150.9, 30.0, 0),
      object("unsized twin far", 150.3, 30.0, 2),
      object("unsized twin near", 150.1, 30.0, 2),
  });
  // Distance decides last. The rank 0 object is the farthest and still leads, while the one at the
  // very centre has rank 3 and ends the list. Within rank 1, size 8 beats size 2, and of the two
  // with size 2 the magnitude 8 object goes ahead of magnitude 9 although it is farther away.
  EXPECT_EQ(names_of(sky.cone_search(150.0, 30.0, 1.5)),
            (std::vector<std::string>{"messier", "bright galaxy", "same size brighter", "smaller galaxy",
                                      "unsized twin near", "unsized twin far", "faint neighbour"}));
  // The limit cuts the sorted list, so it keeps the best ranked objects and not the nearest.
  EXPECT_EQ(names_of(sky.cone_search(150.0, 30.0, 1.5, 2)), (std::vector<std::string>{"messier", "bright galaxy"}));
}

TEST(CatalogSearch, CompactTextsMatchAndExactDesignationsComeFirst) {
  CatalogObject alias_holder = object("Sh2 1", 1, 1, 3);
  alias_holder.aliases = {"NGC 7000"};
  CatalogObject north_america = object("NGC 7000", 314.7, 44.5, 1, 120.0);
  north_america.names = {"North America Nebula"};
  // Rank 0 and the largest size would put this object first if a partial match counted as much as
  // an exact one.
  CatalogObject contains_digits = object("NGC 70001", 2, 2, 0, 500.0);
  CatalogObject accented = object("IC 5", 3, 3, 2);
  accented.names = {"Ménage à trois", "..."};
  const catalog::Catalog sky({alias_holder, north_america, contains_digits, accented});

  for (const char* typed : {"NGC-7000", "ngc 7000", "NGC7000", " n.g.c 7000 "}) {
    SCOPED_TRACE(typed);
    // The name and the alias both match exactly and so precede NGC 70001, which merely contains
    // the typed text.
    EXPECT_EQ(names_of(sky.search(typed)), (std::vector<std::string>{"NGC 7000", "Sh2 1", "NGC 70001"}));
  }
  EXPECT_EQ(names_of(sky.search("america")), std::vector<std::string>{"NGC 7000"});
  EXPECT_EQ(names_of(sky.search("MÉNAGE")), std::vector<std::string>{"IC 5"});
  // Case is folded beyond ASCII, but accents are kept, so the plain letter e does not match é.
  EXPECT_TRUE(sky.search("menage").empty());
  // Here no designation equals "7000", so the three objects that contain it are ordered by rank
  // and the limit keeps the rank 0 one.
  EXPECT_EQ(names_of(sky.search("7000", 1)), std::vector<std::string>{"NGC 70001"});
  EXPECT_TRUE(sky.search("").empty());
  // The text compacts to nothing. An empty string is contained in any name, so without a check it
  // would match the whole catalogue.
  EXPECT_TRUE(sky.search("- . -").empty());
  EXPECT_EQ(catalog::compact("Ménage à Trois, No. 2"), "ménageàtroisno2");
}

// The installed files ------------------------------------------------------------------------

TEST(CatalogData, TheInstalledFilesHoldTheNgcAndIcObjects) {
  // Clears any folder set earlier in the process, so that load() reads the installed files.
  catalog::set_data_folder(std::nullopt);
  const auto catalogue = catalog::load();
  // A range instead of an exact count leaves room for small changes in the data while catching a
  // file that was lost or read twice.
  EXPECT_GT(catalogue->size(), 13000u);
  EXPECT_LT(catalogue->size(), 15000u);

  const auto orion = catalog::identify(83.82, -5.39);
  ASSERT_FALSE(orion.empty());
  EXPECT_EQ(orion.front().obj.label(), "M 42 (Orion Nebula)");
  EXPECT_FALSE(catalog::identify(339.27, 34.42, 0.5).empty());

  EXPECT_EQ(catalog::search("M 31").front().name, "M 31");
  // NGC 224 is found through its alias and returned under its main name, M 31.
  EXPECT_EQ(catalog::search("ngc224").front().name, "M 31");
  EXPECT_EQ(catalog::search("sh2-155").front().common(), "Cave Nebula");

  const auto rings = catalog::outlines_of("NGC 7000");
  ASSERT_FALSE(rings.empty());
  for (const auto& ring : rings) {
    EXPECT_GE(ring.level, 1);
    EXPECT_LE(ring.level, 3);
    EXPECT_GE(ring.points.size(), 3u);
    // Rings are stored open: the first point is not repeated at the end, so whoever draws one has
    // to close it.
    EXPECT_NE(ring.points.front(), ring.points.back());
  }
  EXPECT_FALSE(catalog::outlines_of("M 42").empty());
  catalog::set_data_folder(std::nullopt);
}

}  // namespace
