/*
 * Runs the catalogue builder as a separate program on a small made-up OpenNGC source tree and
 * reads its output back through the catalogue's own readers. This ties the two sides together: a
 * format change in the builder that the readers do not follow fails here. The source rows are
 * chosen so that each naming, ranking and outline rule shows in the result. A second test takes
 * away the file that names the source commit and expects the builder to stop.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "domain/reference/catalog.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const std::string COMMIT = "0123456789abcdef0123456789abcdef01234567";
const char* const CSV_HEADER =
    "Name;Type;RA;Dec;Const;MajAx;MinAx;PosAng;B-Mag;V-Mag;M;NGC;IC;Identifiers;Common names\n";

// A few rows in OpenNGC's own layout, with a duplicate, a non-existent object and outlines of
// an object, of a duplicate's name and of a region that is no object.
void write_source(const fs::path& folder) {
  test::write_file(folder / "SOURCE.txt", "OpenNGC, commit " + COMMIT + ", CC-BY-SA-4.0.\n");
  // The Dup row has no position, just 7000 in its NGC column, which makes IC 5 another name of NGC
  // 7000.
  test::write_file(folder / "database_files" / "NGC.csv",
                   std::string(CSV_HEADER) +
                       "IC0005;Dup;;;;;;;;;;7000;;;\n"
                       "IC0067;NonEx;01:00:17.66;-06:54:38.7;Cet;;;;;;;;;;\n"
                       "IC0434;HII;05:41:00.88;-02:27:13.6;Ori;60.00;10.00;;;;;;;LBN 953;Flame Nebula\n"
                       "NGC0224;G;00:42:44.35;+41:16:08.6;And;177.83;69.66;35;4.29;3.44;031;;;\"PGC 002557,UGC 00454,"
                       "2MASX J00424433+4116074\";Andromeda Galaxy\n"
                       "NGC1976;Cl+N;05:35:16.48;-05:23:22.8;Ori;90.00;60.00;;;4.00;042;;;LBN 974,MWSC 0582;"
                       "Great Orion Nebula,Orion Nebula\n"
                       "NGC7000;HII;20:59:17.14;+44:31:43.6;Cyg;120.00;100.00;;;4.00;;;;C 020,LBN 373;"
                       "North America Nebula\n");
  test::write_file(folder / "database_files" / "addendum.csv",
                   std::string(CSV_HEADER) +
                       "C009;HII;22:57:54.0;+62:31:06;Cep;50.00;30.00;;;;;;;LBN 529,SH 2-155;Cave Nebula\n"
                       "Mel022;OCl;03:47:28.6;+24:06:19;Tau;150.00;;;;1.60;045;;;MWSC 0305;Pleiades\n");
  // The last column marks the start of a ring with 0, a further point with 2 and the closing point
  // with 1; the starting line also carries the level and the object name. Level 2 of NGC1976 is
  // placed before level 1 so that the order in the output can be checked.
  test::write_file(folder / "outlines" / "outlines_catgen.dat",
                   "83.9 -5.3 0 2 NGC1976_lv2\n83.8 -5.4  2\n83.7 -5.3  2\n83.9 -5.3  1\n"
                   "83.95 -5.25 0 1 NGC1976_lv1\n83.8 -5.5  2\n83.6 -5.3  2\n83.7 -5.2  2\n83.95 -5.25  1\n"
                   "314.0 44.0 0 3 IC0005_lv3\n315.0 45.0 2\n316.0 44.0 2\n314.0 44.0 1\n"
                   "80.0 0.0 0 1 Orion_lv1\n81.0 1.0 2\n82.0 0.0 2\n80.0 0.0 1\n");
}

// The exit status goes to code and the program's output is returned, so a failed run can be shown
// in the assertion message.
std::string run_builder(const fs::path& source, const fs::path& out, int* code) {
  std::string output;
  *code = test::run_program(QString::fromUtf8(CORVANE_CATALOG_BUILDER),
                            {QString::fromStdString(source.string()), QString::fromStdString(out.string())}, &output);
  return output;
}

// The pointer refers into the catalogue, so it is valid only as long as that lives; an unknown
// name gives nullptr.
const catalog::CatalogObject* find(const catalog::Catalog& c, const std::string& name) {
  for (const auto& o : c.objects()) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

TEST(CatalogBuilder, TurnsOpenNgcIntoTheDataFilesTheSameWayEveryTime) {
  test::TempDir dir;
  const fs::path source = dir.path() / "openngc";
  write_source(source);
  int code = -1;
  const std::string report = run_builder(source, dir.path() / "first", &code);
  ASSERT_EQ(code, 0) << report;
  run_builder(source, dir.path() / "second", &code);
  ASSERT_EQ(code, 0);
  for (const char* file : {catalog::CATALOG_FILES[0], catalog::CATALOG_FILES[1], catalog::OUTLINES_FILE}) {
    SCOPED_TRACE(file);
    const std::string bytes = test::read_file(dir.path() / "first" / file);
    // The two runs must agree byte for byte, so nothing that differs between runs, such as a
    // timestamp in the gzip header, may enter the files.
    EXPECT_EQ(bytes, test::read_file(dir.path() / "second" / file));
    EXPECT_NE(catalog::read_gzip_text(dir.path() / "first" / file)
                  .find("# Derived from the OpenNGC catalogue"
                        " (https://github.com/mattiaverga/OpenNGC),"
                        " commit " +
                        COMMIT),
              std::string::npos);
  }

  const fs::path out = dir.path() / "first";
  const auto sky = catalog::read_catalog({out / catalog::CATALOG_FILES[0], out / catalog::CATALOG_FILES[1]});
  std::vector<std::string> names;
  for (const auto& o : sky.objects()) names.push_back(o.name);
  // A Messier number replaces the NGC name, leading zeros go, and C009 is written out as Caldwell
  // 9. The duplicate IC 5 and the non-existent IC 67 yield no object, and addendum objects follow
  // the main ones.
  EXPECT_EQ(names, (std::vector<std::string>{"IC 434", "M 31", "M 42", "NGC 7000", "Caldwell 9", "M 45"}));

  const auto* m42 = find(sky, "M 42");
  // The source lists "Great Orion Nebula" first, yet the label has to show the shorter name.
  EXPECT_EQ(m42->label(), "M 42 (Orion Nebula)");
  EXPECT_EQ(m42->aliases, (std::vector<std::string>{"NGC 1976", "LBN 974"}));
  EXPECT_EQ(m42->rank, 0);
  // 05:35:16.48 is 5.587911 hours, and times 15 that gives 83.818667°. In the declination below,
  // the minus sign covers minutes and seconds too: -(5 + 23/60 + 22.8/3600) = -5.389667.
  EXPECT_NEAR(m42->ra_deg, 83.818667, 1e-6);
  EXPECT_NEAR(m42->dec_deg, -5.389667, 1e-6);
  EXPECT_EQ(m42->mag, 4.0);
  EXPECT_EQ(m42->catalog, "OpenNGC");
  // Identifiers lose their zero padding, and the 2MASX entry is left out.
  EXPECT_EQ(find(sky, "M 31")->aliases, (std::vector<std::string>{"NGC 224", "PGC 2557", "UGC 454"}));
  // The row has both a B magnitude of 4.29 and a V magnitude of 3.44; V is the one used.
  EXPECT_EQ(find(sky, "M 31")->mag, 3.44);
  // IC 5 comes from the Dup row, not from the identifiers of NGC 7000, and is added after them.
  EXPECT_EQ(find(sky, "NGC 7000")->aliases, (std::vector<std::string>{"Caldwell 20", "LBN 373", "IC 5"}));
  EXPECT_EQ(find(sky, "NGC 7000")->rank, 1);
  EXPECT_EQ(find(sky, "IC 434")->rank, 2);
  EXPECT_EQ(find(sky, "Caldwell 9")->aliases, (std::vector<std::string>{"LBN 529", "Sh2 155"}));
  EXPECT_EQ(find(sky, "Caldwell 9")->rank, 3);
  EXPECT_EQ(find(sky, "M 45")->aliases, std::vector<std::string>{"Mel 22"});
  EXPECT_EQ(find(sky, "M 45")->catalog, "OpenNGC addendum");
  EXPECT_EQ(find(sky, "IC 434")->names, std::vector<std::string>{"Flame Nebula"});

  const auto outlines = catalog::read_outlines(out / catalog::OUTLINES_FILE);
  // The source has outlines under three names. The IC0005 ring moves to NGC 7000, the object it
  // duplicates, and the Orion region is dropped because no object has that name.
  ASSERT_EQ(outlines.size(), 2u);
  const auto& orion = outlines.at("M 42");
  ASSERT_EQ(orion.size(), 2u);
  // Rings are sorted by level, although the source gives level 2 first.
  EXPECT_EQ(orion[0].level, 1);
  EXPECT_EQ(orion[0].points.size(), 4u);  // the closing point repeats the first and is left out
  EXPECT_EQ(orion[1].level, 2);
  EXPECT_EQ(outlines.at("NGC 7000").front().points.front(), std::make_pair(314.0, 44.0));
}

TEST(CatalogBuilder, RefusesASourceWithoutItsCommit) {
  test::TempDir dir;
  const fs::path source = dir.path() / "openngc";
  write_source(source);
  fs::remove(source / "SOURCE.txt");
  int code = -1;
  run_builder(source, dir.path() / "out", &code);
  // Without the commit the output could not state its origin, so the builder must fail with status
  // 1 and leave no catalogue file behind.
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "out" / catalog::CATALOG_FILES[0]));
}

}  // namespace
