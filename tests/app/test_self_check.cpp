/*
 * Exercises the self check one check at a time, then its run and report functions and its main,
 * comparing each result's name, pass flag and detail text with what a known setup must give. A
 * setup is made by pointing process-wide settings, such as the installed data folder, the
 * catalogue folder, the data directory, the translators or the clock, at test data before the
 * check is called. These settings outlive a single call, so the fixture or the test itself has to
 * put them back. Checks without an override read the staged program files, which makes the staged
 * contents part of several expectations.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <functional>

#include <zlib.h>

#include "app/app.hpp"
#include "app/selfcheck.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "db/sqlite.hpp"
#include "domain/reference/catalog.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;
using selfcheck::Result;

namespace {

// Read once during static initialisation, before a test can override the installed folder. It
// therefore keeps naming the staged files after install() has redirected
// platform::installed_data_dir().
const fs::path STAGED = platform::installed_data_dir();

std::vector<std::string> lines_of(const std::string& text) { return split(text, "\n"); }

// Compares whole lines, so a detail line that merely contains the wanted text does not count.
// Trailing text or a different indent makes the search fail.
bool has_line(const Result& r, const std::string& line) {
  const auto lines = lines_of(r.detail);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns nothing because ASSERT_NE needs a void function. A failed open leaves only this helper,
// and the calling test goes on with the failure recorded.
void write_gzip(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  // gzwrite returns 0 for an error and also for a length of zero, so empty text skips the call and
  // still yields a valid gzip file.
  if (!text.empty()) {
    EXPECT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  }
  // Closing flushes the data zlib still buffers, so a write error may show up only here.
  EXPECT_EQ(gzclose(gz), Z_OK);
}

// Fourteen tab-separated names ending in a newline, so rows can be appended directly. A full row
// needs the same fourteen fields even when one is blank, as pa_deg is in ORION between 60 and Ori.
const std::string OBJECT_COLUMNS =
    "kind\tname\tnames\taliases\ttype\tra_deg\tdec_deg\tmag\tmajor_arcmin\tminor_arcmin\tpa_deg\tconst\tcatalog\trank\n";

// One object far from the cone-search probe.
const std::string ORION = "object\tM 42\tOrion Nebula\tNGC 1976\tHII\t83.82\t-5.39\t4.0\t85\t60\t\tOri\tMessier\t1\n";

// A profile whose program files can be swapped for a partial installation in a temporary
// folder; a test that swaps them stands on a packaged build's layout.
class SelfCheck : public test::ProfileTest {
 protected:
  // Both overrides hold for the whole process. Without this reset the next test would look for its
  // program files or catalogue in this test's temporary folder.
  void TearDown() override {
    platform::set_installed_data_dir(std::nullopt);
    catalog::set_data_folder(std::nullopt);
    test::ProfileTest::TearDown();
  }
  // A fresh installation folder holding copies of the named staged entries.
  fs::path install(std::initializer_list<const char*> entries) {
    // The counter rises before use, giving install/1, install/2 and so on. A test that installs
    // inside a loop thus never sees files left by its previous case.
    const fs::path folder = root() / "install" / std::to_string(++installs_);
    fs::create_directories(folder);
    for (const char* entry : entries) {
      // Copies let a test delete or add files without touching the staged ones. The recursive
      // option is needed for folders with subfolders, such as migrations with its versions folder.
      fs::copy(STAGED / entry, folder / entry, fs::copy_options::recursive);
    }
    // Switched only after the copying is done. From here on the checks see this folder as the
    // installation, until another install() or the teardown replaces it.
    platform::set_installed_data_dir(folder);
    return folder;
  }

 private:
  int installs_ = 0;
};

}  // namespace

// ---- Report and run ----------------------------------------------------------------------------

TEST(SelfCheckReport, LayoutOfPassedAndFailedChecks) {
  // 2026-08-10 21:30:00 on the local clock.
  const QDateTime local(QDate(2026, 8, 10), QTime(21, 30, 0), Qt::LocalTime);
  // The clock source counts in microseconds and Qt in milliseconds, hence the factor 1000.
  // Building the moment in local time keeps the expected 21:30:00 the same in every time zone.
  clock::set_source([&] { return local.toMSecsSinceEpoch() * 1000; });
  // The cases fix the layout: "ok" is padded to the width of "FAIL", detail lines are indented by
  // seven spaces, and an empty detail adds no line at all. With one pass among three results the
  // summary reads "1 of 3", and the "failed:" line appears only when something failed.
  const struct {
    std::vector<Result> results;
    std::string expected;
  } cases[] = {
      {{{"environment", true, "version: 0.9.58\nfrozen: False"}, {"time zones", true, ""}},
       "CORVANE self check - 2026-08-10T21:30:00\n\n"
       "[ok  ] environment\n       version: 0.9.58\n       frozen: False\n\n"
       "[ok  ] time zones\n\n"
       "2 of 2 checks passed"},
      {{{"data directory", false, "data directory: /x\nthe application name appears twice - Qt's path, not ours"},
        {"migrations", true, "head: 0040"},
        {"check_catalog", false, "raised KeyError: 'x'"}},
       "CORVANE self check - 2026-08-10T21:30:00\n\n"
       "[FAIL] data directory\n       data directory: /x\n"
       "       the application name appears twice - Qt's path, not ours\n\n"
       "[ok  ] migrations\n       head: 0040\n\n"
       "[FAIL] check_catalog\n       raised KeyError: 'x'\n\n"
       "1 of 3 checks passed\n"
       "failed: data directory, check_catalog"},
  };
  for (const auto& c : cases) EXPECT_EQ(selfcheck::report(c.results), c.expected);
  // The source holds a reference to the local variable above, so it must be gone before the test
  // returns. The loop uses EXPECT rather than ASSERT, so a mismatch still reaches this line.
  clock::reset_source();
}

TEST(SelfCheckRun, ARaisingCheckIsReportedUnderItsFunctionAndTheNextStillRuns) {
  // The function names differ from the result names on purpose. A check that throws returns no
  // Result, so its table name is the only one left to report, while "first" and "last" come from
  // the results themselves.
  const selfcheck::Check checks[] = {
      {"check_first", [] { return Result{"first", true, "fine"}; }},
      {"check_broken", []() -> Result { throw ValueError("no such value"); }},
      {"check_odd", []() -> Result { throw std::runtime_error("odd"); }},
      {"check_last", [] { return Result{"last", false, "bad"}; }},
  };
  const std::vector<Result> expected = {{"first", true, "fine"},
                                        {"check_broken", false, "raised ValueError: no such value"},
                                        {"check_odd", false, "raised RuntimeError: odd"},
                                        {"last", false, "bad"}};
  // Comparing the whole vector also fixes the order and shows that both kinds of exception, the
  // program's own and a standard one, become failed results instead of leaving run().
  EXPECT_EQ(selfcheck::run(checks), expected);
}

// ---- Check 1: environment ------------------------------------------------------------------------

TEST_F(SelfCheck, EnvironmentDependsOnTheBuildIdentity) {
  const std::string commit(40, 'a');
  // The extra text goes in right after the closing quote of the version, so it has to begin with a
  // comma to keep the JSON valid. source_dirty is fixed at true, which is why the expected
  // revisions end in "+dirty".
  const auto identity = [&](const std::string& version, const std::string& extra) {
    return R"({"format": 1, "source_commit": ")" + commit + R"(", "source_dirty": true, "version": ")" + version +
           "\"" + extra + "}";
  };
  const std::string complete = R"(, "source_tree": "tree-1", "built_at": "2026-08-01T10:00:00+00:00")";
  // Each case lists only the lines that matter to it, not the full detail. The case with version
  // 0.9.57 has every field and still fails, because the running program is 0.9.58.
  const struct {
    const char* what;
    std::optional<std::string> file;  // absent: the build tree's own files, no identity
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {"development tree without identity", std::nullopt, true, {"frozen: False", "source revision: source checkout"}},
      {"package without identity", "", false, {"frozen: True", "source revision: source checkout"}},
      {"package with identity",
       identity("0.9.58", complete),
       true,
       {"frozen: True", "source revision: " + commit + "+dirty", "source tree: tree-1",
        "built at: 2026-08-01T10:00:00+00:00"}},
      {"identity of another version", identity("0.9.57", complete), false, {"source revision: " + commit + "+dirty"}},
      {"identity without built_at",
       identity("0.9.58", R"(, "source_tree": "tree-1")"),
       false,
       {"source tree: tree-1", "build identity error: the build identity has no built_at"}},
      {"invalid identity",
       R"({"format": 2})",
       false,
       {"build identity error: invalid bundled build identity"}},
  };
  for (const auto& c : cases) {
    if (c.file) {
      const fs::path folder = install({});
      // An installed folder without this file is a case of its own: it counts as a package, so the
      // missing identity is a failure, whereas the development tree passes without one.
      if (!c.file->empty()) test::write_file(folder / "build-info.json", *c.file);
    } else {
      // Drops a folder set by an earlier case, so the order of the table does not matter.
      platform::set_installed_data_dir(std::nullopt);
    }
    const Result r = selfcheck::check_environment();
    EXPECT_EQ(r.name, "environment");
    EXPECT_EQ(r.ok, c.ok) << c.what;
    // The first line gives the version of the running program, even when the bundled identity
    // names another one or cannot be used.
    EXPECT_EQ(lines_of(r.detail).front(), "version: 0.9.58") << c.what;
    for (const auto& line : c.lines) EXPECT_TRUE(has_line(r, line)) << c.what << ": " << line << "\n" << r.detail;
  }
}

// ---- Check 2: data directory ---------------------------------------------------------------------

TEST_F(SelfCheck, DataDirectoryReportsTheCatalogueAndADoubledProductFolder) {
  // A fresh profile has no database yet, and that is a pass: the check reports the paths and the
  // absence.
  Result r = selfcheck::check_data_directory();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(lines_of(r.detail), (std::vector<std::string>{"data directory: " + data_dir().string(),
                                                           "database: " + (data_dir() / "corvane.sqlite3").string(),
                                                           "database: not created yet"}));

  // The content is no database, yet its size must be reported: 1234 characters give 1234 bytes.
  test::write_file(data_dir() / "corvane.sqlite3", std::string(1234, 'x'));
  EXPECT_TRUE(has_line(selfcheck::check_data_directory(), "database size: 1234 bytes"));

  // Two equal folder names in a row are what the check must notice. The folder is otherwise
  // usable, so the failure can only come from the doubled name.
  const fs::path doubled = root() / "AppData" / "CORVANE" / "CORVANE";
  fs::create_directories(doubled);
  paths::set_data_dir(doubled);
  r = selfcheck::check_data_directory();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(lines_of(r.detail).back(), "the application name appears twice - Qt's path, not ours");
}

// ---- Check 3: translations -----------------------------------------------------------------------

TEST_F(SelfCheck, TranslationProbeLeavesEarlierTranslatorsAndRemovesItsOwn) {
  auto* app = QCoreApplication::instance();
  ASSERT_NE(app, nullptr);
  app::install_translation(*app, QLocale(QStringLiteral("de_DE")));  // what a start installed
  const size_t earlier = app::installed_translators().size();
  // Without an earlier translator the count comparison after the probe would be 0 against 0 and
  // could not show that the probe spares what was there before.
  ASSERT_GT(earlier, 0u);

  const Result r = selfcheck::check_translations();
  EXPECT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(lines_of(r.detail),
            (std::vector<std::string>{"catalogue: " + (STAGED / "translations" / "corvane_de.qm").string(),
                                      "present: True", "\"Projects\" in German: \"Projekte\""}));
  EXPECT_EQ(app::installed_translators().size(), earlier);
  // Takes out the translator installed above, so the source text comes back. The next test expects
  // an empty translator list and would fail if this one stayed.
  app::remove_translators_after(0);
  EXPECT_EQ(QCoreApplication::translate("MainWindow", "Projects"), QStringLiteral("Projects"));
}

TEST_F(SelfCheck, MissingOrUselessGermanCatalogueFailsThroughTheProbe) {
  // Both rounds must end the same way apart from the "present" line. Qt returns the source text
  // when no translator knows it, so getting "Projects" back is the sign of failure, not the mere
  // absence of the file.
  for (const bool present : {false, true}) {
    const fs::path folder = install({});
    // A file that is not a catalogue loads nothing, like one that lacks the text.
    if (present) test::write_file(folder / "translations" / "corvane_de.qm", "not a catalogue");
    const Result r = selfcheck::check_translations();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(lines_of(r.detail),
              (std::vector<std::string>{"catalogue: " + (folder / "translations" / "corvane_de.qm").string(),
                                        std::string("present: ") + (present ? "True" : "False"),
                                        "\"Projects\" in German: \"Projects\"",
                                        "the string came back untranslated - the interface will be English"}));
    // A probe that loaded nothing must leave nothing behind either, or the second round would
    // start with a stray translator.
    EXPECT_TRUE(app::installed_translators().empty());
  }
}

// ---- Checks 4 and 5: deep-sky files and catalogue -------------------------------------------------

TEST_F(SelfCheck, CatalogueFilesAreCountedInRowsOfData) {
  const fs::path folder = root() / "catalogue";
  catalog::set_data_folder(folder);
  const fs::path objects = folder / "catalog_openngc.tsv.gz";
  const fs::path more = folder / "catalog_supplement.tsv.gz";
  const fs::path outlines = folder / "catalog_outlines.tsv.gz";
  // Builds the expected line from the file on disk, because the compressed size depends on zlib
  // and cannot be written down in advance. A missing file counts as 0 bytes.
  const auto line = [](const fs::path& p, bool present, long long rows) {
    std::error_code ec;
    const auto size = present ? fs::file_size(p, ec) : 0;
    return p.filename().string() + ": present " + (present ? "True" : "False") + ", " + std::to_string(size) +
           " bytes, " + std::to_string(rows) + " rows (" + p.string() + ")";
  };

  // Comments anywhere, CRLF and a last line without its end; a file of only its header line;
  // an empty file; then a missing one.
  write_gzip(objects, "# made for a test\n" + OBJECT_COLUMNS + "object\tA\r\nobject\tB\r\n# note\nobject\tC");
  write_gzip(more, "# only the header\n" + OBJECT_COLUMNS);
  // Written as a plain file of zero bytes, without even a gzip header, unlike an empty text passed
  // through write_gzip.
  test::write_file(outlines, "");
  // The first file has six lines; less two comments and the header, 3 rows remain. The header-only
  // file gives 0, and the empty one, with no header to take off, gives -1.
  Result r = selfcheck::check_catalog_file();
  EXPECT_EQ(r, (Result{"catalogue file", false,
                       line(objects, true, 3) + "\n" + line(more, true, 0) + "\n" + line(outlines, true, -1)}));

  // Gives the supplement a row, so the removed outline file is the only reason left for a failure.
  // Its count is 0, not the -1 of an empty file.
  write_gzip(more, OBJECT_COLUMNS + "object\tD\n");
  fs::remove(outlines);
  r = selfcheck::check_catalog_file();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(lines_of(r.detail).back(), line(outlines, false, 0));

  // The outline file has columns of its own. One row in each of the three files is enough to pass.
  write_gzip(outlines, "name\tlevel\tpoints\nM 42\t1\t1,2\n");
  EXPECT_TRUE(selfcheck::check_catalog_file().ok);
}

TEST_F(SelfCheck, ObjectCatalogueNeedsAHitOfTheConeSearch) {
  const Result installed = selfcheck::check_catalog();
  EXPECT_TRUE(installed.ok) << installed.detail;
  const auto lines = lines_of(installed.detail);
  // Fatal, because the lines are indexed below: the object count, three hits of the cone search
  // and the name search.
  ASSERT_EQ(lines.size(), 5u) << installed.detail;
  EXPECT_TRUE(lines[0].starts_with("objects: ")) << lines[0];
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_TRUE(lines[i].starts_with("  ") && lines[i].find(" at ") != std::string::npos && lines[i].ends_with("'"))
        << lines[i];
  }
  // Takes the last " at ", so the same word inside an object's name would not be mistaken for the
  // start of the distance.
  EXPECT_EQ(lines[1].substr(lines[1].rfind(" at ")), " at 0.3'");  // best first: the galaxy at the probe
  EXPECT_EQ(lines[4], "name search \"M 31\": M 31 (Andromeda Galaxy)");

  // A catalogue with nothing near the probe position.
  const fs::path folder = root() / "catalogue";
  catalog::set_data_folder(folder);
  write_gzip(folder / "catalog_openngc.tsv.gz",
             OBJECT_COLUMNS + ORION);
  // A header-only supplement keeps the file present without adding an object. If it were absent
  // the check would throw instead of returning this result.
  write_gzip(folder / "catalog_supplement.tsv.gz", OBJECT_COLUMNS);
  // The single object gives "objects: 1", but it lies far from the probe. The report ends there,
  // with no line for the name search.
  EXPECT_EQ(selfcheck::check_catalog(),
            (Result{"object catalogue", false,
                    "objects: 1\nthe cone search found nothing - the catalogue file is missing"}));
}

TEST_F(SelfCheck, AMissingObjectFileIsNamedByOneCheckAndRaisedInTheOther) {
  const fs::path folder = root() / "catalogue";
  catalog::set_data_folder(folder);
  write_gzip(folder / "catalog_openngc.tsv.gz", OBJECT_COLUMNS + ORION);
  write_gzip(folder / "catalog_outlines.tsv.gz", "name\tlevel\tpoints\nM 42\t1\t1,2\n");
  // Takes the entries at index 3 and 4, the fourth and fifth checks. Reordering selfcheck::CHECKS
  // means changing these numbers. Going through run() matters, since it turns the exception of the
  // second check into a result.
  const auto results = selfcheck::run(std::span(selfcheck::CHECKS).subspan(3, 2));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].name, "catalogue file");
  EXPECT_TRUE(has_line(results[0], "catalog_supplement.tsv.gz: present False, 0 bytes, 0 rows (" +
                                        (folder / "catalog_supplement.tsv.gz").string() + ")"));
  // The function name rather than "object catalogue" shows that this check threw and run() filled
  // in the result.
  EXPECT_EQ(results[1].name, "check_catalog");
  EXPECT_FALSE(results[1].ok);
  EXPECT_TRUE(results[1].detail.starts_with("raised FileNotFoundError: ")) << results[1].detail;
}

// ---- Check 6: migrations -------------------------------------------------------------------------

TEST_F(SelfCheck, MigrationsNeedTheRunnerFilesAndOneChainOverEveryScript) {
  const Result installed = selfcheck::check_migrations();
  EXPECT_TRUE(installed.ok) << installed.detail;
  EXPECT_EQ(lines_of(installed.detail),
            (std::vector<std::string>{"script location: " + (STAGED / "migrations").string(),
                                      "missing runner files: none", "revision files: 5", "head: 0040",
                                      "chain length: 5"}));

  const std::string cannot_run = "the migration runner cannot run from this folder - the catalogue will not open";
  const std::string uncovered = "the chain does not cover every revision file on disk";
  // Writes the header comments that link a script to its predecessor; the SQL itself only has to
  // be harmless.
  const auto script = [](const char* id, const char* down) {
    return std::string("-- revision: ") + id + "\n-- down_revision: " + down + "\n--\nSELECT 1;\n";
  };
  // The first two cases stop before a head is looked for. Script 0098 follows 0037, so neither
  // 0040 nor 0098 has a successor and there are two heads with chain length 0. Script 0050 names a
  // predecessor that is not there and becomes a second head in the same way. A copy of 0037 leaves
  // one head and a chain of 5, but 6 files, so one is uncovered.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::vector<std::string> tail;
  } cases[] = {
      {"template missing", [](const fs::path& m) { fs::remove(m / "script.sql.template"); },
       {"missing runner files: script.sql.template", "revision files: 5", cannot_run}},
      {"no scripts", [](const fs::path& m) { fs::remove_all(m / "versions"); },
       {"missing runner files: none", "revision files: 0", cannot_run}},
      {"a second head", [&](const fs::path& m) { test::write_file(m / "versions" / "0098_b.sql", script("0098", "0037")); },
       {"revision files: 6", "head: none (several: 0040, 0098)", "chain length: 0", uncovered}},
      {"a script off the chain", [&](const fs::path& m) { test::write_file(m / "versions" / "0050_x.sql", script("0050", "0049")); },
       {"revision files: 6", "head: none (several: 0040, 0050)", "chain length: 0", uncovered}},
      {"two files for one revision", [&](const fs::path& m) { test::write_file(m / "versions" / "0037_copy.sql", script("0037", "0001")); },
       {"revision files: 6", "head: 0040", "chain length: 5", uncovered}},
  };
  for (const auto& c : cases) {
    // Every case damages a new copy, so the changes do not add up.
    const fs::path folder = install({"migrations"});
    c.change(folder / "migrations");
    const Result r = selfcheck::check_migrations();
    EXPECT_FALSE(r.ok) << c.what;
    const auto lines = lines_of(r.detail);
    // Fatal, because stepping back from the end by more lines than there are would leave the
    // vector.
    ASSERT_GE(lines.size(), c.tail.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
        << c.what << "\n" << r.detail;
  }
}

// ---- Checks 7 to 9: time zones, FITS probe, night model ------------------------------------------

TEST_F(SelfCheck, TimeZoneFitsProbeAndNightModelReportWhatTheyFound) {
  const Result zones = selfcheck::check_timezones();
  EXPECT_TRUE(zones.ok);
  // Central European Time is one hour ahead of UTC and summer time adds another, so the July value
  // also shows that daylight saving rules were found.
  EXPECT_EQ(lines_of(zones.detail).front(), "Europe/Berlin offset in July: 2:00:00");

  const Result fits = selfcheck::check_fits_library();
  EXPECT_TRUE(fits.ok) << fits.detail;
  EXPECT_EQ(fits.name, "fits library");
  // The last line comes from reading the probe file again, so it covers writing and reading
  // together.
  EXPECT_EQ(lines_of(fits.detail).back(), "read back: frame type 'light', exposure 60.0, 4x4");

  const Result night = selfcheck::check_night_model();
  EXPECT_TRUE(night.ok);
  const auto lines = lines_of(night.detail);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("astronomical night: ") && lines[0].ends_with(" min")) << lines[0];
  // Zero minutes would satisfy the pattern above, so it is ruled out separately.
  EXPECT_NE(lines[0], "astronomical night: 0 min");
  EXPECT_TRUE(lines[2].starts_with("moon illumination: ") && lines[2].ends_with("%")) << lines[2];
}

// ---- Check 10: database contents -----------------------------------------------------------------

TEST_F(SelfCheck, WithoutACatalogueNothingIsReadAndNoneIsCreated) {
  const Result r = selfcheck::check_database();
  EXPECT_EQ(r, (Result{"database contents", true, "no database yet - nothing to read"}));
  // SQLite creates a missing file when opened with its default flags, so the check has to notice
  // the absence without leaving a new database behind.
  EXPECT_FALSE(fs::exists(data_dir() / "corvane.sqlite3"));
}

TEST_F(SelfCheck, CatalogueIsReadOnlyEvenUnderAFolderNameAUriWouldMisread) {
  // "?" and "#" would end the file name of a URI and open another file.
  const fs::path folder = root() / "odd ?mode=rwc#x";
  fs::create_directories(folder);
  paths::set_data_dir(folder);
  db::session_scope([](db::Session& s) {
    db::Project project{.name = "M 31"};
    db::insert(s, project);
  });
  // Closes the engine before the bytes are read. In WAL mode recent changes can still sit in a
  // side file, and closing the last connection moves them into the database.
  db::reset();
  const std::string before = test::read_file(paths::database_path());

  const Result r = selfcheck::check_database();
  EXPECT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(lines_of(r.detail),
            (std::vector<std::string>{"schema revision: 0040", "frame: 0", "project: 1", "session: 0"}));
  // Byte equality shows that the reading changed nothing, neither the schema nor the file header.
  EXPECT_EQ(test::read_file(paths::database_path()), before);
  // "odd " is what would remain of the folder name if a URI were cut at the question mark.
  EXPECT_FALSE(fs::exists(root() / "odd "));
}

TEST_F(SelfCheck, CatalogueThatCannotBeReadFailsWithTheSqliteText) {
  // The cases fail at successive points. The first has the three counted tables but no version
  // table; the second has an empty version table, which is accepted, and stops at the first count;
  // the third cannot be read as SQLite at all.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string detail;
  } cases[] = {
      {"no version table",
       [](const fs::path& p) {
         auto c = db::Connection::open(p);
         c->exec_script("CREATE TABLE frame (id INTEGER); CREATE TABLE project (id INTEGER); "
                        "CREATE TABLE session (id INTEGER);");
       },
       "read failed: no such table: alembic_version"},
      {"empty version table, no frame table",
       [](const fs::path& p) {
         auto c = db::Connection::open(p);
         c->exec_script("CREATE TABLE alembic_version (version_num TEXT);");
       },
       "read failed: no such table: frame"},
      {"not a database", [](const fs::path& p) { test::write_file(p, std::string(4096, 'x')); },
       "read failed: file is not a database"},
  };
  for (const auto& c : cases) {
    // Each case needs a new file: tables left from the first one would hide the missing frame
    // table of the second. Removing a file that does not exist is no error.
    fs::remove(paths::database_path());
    c.make(paths::database_path());
    const Result r = selfcheck::check_database();
    EXPECT_EQ(r, (Result{"database contents", false, c.detail})) << c.what;
  }
}

// ---- main ----------------------------------------------------------------------------------------

TEST_F(SelfCheck, MainWritesTheReportBeforePrintingIt) {
  const fs::path file = root() / "report.txt";
  testing::internal::CaptureStdout();
  const int code = selfcheck::main(file);
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string written = test::read_file(file);
  EXPECT_EQ(printed, written);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  // The real checks run here and may pass or fail with the machine, so the exit code is compared
  // with the report. The leading newline ties "failed: " to the start of a line.
  EXPECT_EQ(code, written.find("\nfailed: ") == std::string::npos ? 0 : 1);

  // A report that cannot be written ends the run: nothing is printed.
  fs::create_directories(root() / "a folder");
  testing::internal::CaptureStdout();
  // A folder cannot be opened as a file for writing, which forces the error on any platform.
  EXPECT_EQ(selfcheck::main(root() / "a folder"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
