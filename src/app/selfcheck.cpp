/*
 * Runs a table of diagnostic functions and turns their outcomes into a text report and an exit
 * code. Each check gathers lines in a local Lines object and returns a Result; run() calls them
 * one after another and turns exceptions into failed results, report() formats the list, and
 * main() writes and prints the text. The checks pass no data to each other. What decides a pass is
 * often narrower than what is printed, so many lines are information for the reader and do not
 * affect the verdict.
 */
#include "app/selfcheck.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "app/app.hpp"
#include "db/migrations.hpp"
#include "db/sqlite.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/headers/fits_writer.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/sky/night.hpp"
#include "platform/build_info.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::selfcheck {
namespace {

const log::Logger logger("corvane.selfcheck");

std::string py_bool(bool value) { return value ? "True" : "False"; }

// Collects a check's findings; the detail is its lines joined by line ends.
struct Lines {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
  Result result(std::string name, bool ok) const { return {std::move(name), ok, join(lines, "\n")}; }
};

// A JSON field of the build identity as a person reads it: texts bare, anything else as JSON.
std::string identity_field(const Json& value) {
  // dump() would put quotation marks around a text, so strings are taken out directly.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string runtime_line() {
  // Clang also defines __GNUC__, so it has to be tested first or it would be reported as GCC. With
  // none of the three macros the text stays empty and runtime_line() leaves the compiler out.
  std::string compiler;
#if defined(__clang__)
  compiler = cat("clang ", __clang_major__, ".", __clang_minor__, ".", __clang_patchlevel__);
#elif defined(__GNUC__)
  compiler = cat("GCC ", __GNUC__, ".", __GNUC_MINOR__, ".", __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
  compiler = cat("MSVC ", _MSC_VER);
#endif
  return cat("runtime: Qt ", qVersion(), ", C++ ", __cplusplus, compiler.empty() ? "" : ", " + compiler);
}

// "2:00:00": hours without a leading zero, minutes and seconds with two digits.
std::string offset_text(int seconds) {
  const bool negative = seconds < 0;
  // The sign is taken off first, because division and remainder of a negative number would put a
  // minus in every field. For -5400, s is 5400, giving 1 hour, 90 % 60 = 30 minutes and 0 seconds:
  // "-1:30:00".
  const int s = negative ? -seconds : seconds;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d", negative ? "-" : "", s / 3600, (s / 60) % 60, s % 60);
  return buffer;
}

// Lines of a data file that are not comments, less the header line: what the loader reads as
// records. Line ends as text files may have them (LF, CRLF, CR); a last line end starts no line.
long long data_rows(std::string_view text) {
  long long lines = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    // Empty lines count as rows. For "#c\nhead\n\na\r\n" the comment is skipped, then "head", the
    // empty line and "a" make 3, and the result is 2 after the header is taken off. An empty text
    // gives -1.
    if (end == at || text[at] != '#') ++lines;
    at = end;
    // CRLF is stepped over as one line end; taken as two, it would add an empty line to the count.
    // At the end of the text compare() shortens its range, so a lone CR there counts as one
    // character.
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return lines - 1;
}

// The cast alone would cut the fraction off, so the value is rounded first.
std::string whole(double value) { return cat(static_cast<long long>(round_half_even(value))); }

}  // namespace

// 1 -------------------------------------------------------------------------------------------

Result check_environment() {
  Lines out;
  const std::string version = paths::version();
  const bool frozen = !platform::runs_from_build_tree();
  out.add("version: " + version);
  out.add("frozen: " + py_bool(frozen));
  out.add("executable: " + platform::executable_path().string());
  out.add("bundle: " + platform::installed_data_dir().string());
  out.add(runtime_line());
  bool ok = true;
  try {
    const auto identity = build_info::read();
    // Added before the identity is tested, so the report names a revision line in both cases.
    out.add("source revision: " + build_info::revision());
    if (identity) {
      // The tuples hold pointers to the JSON fields, so nothing is copied and a null field can be
      // reported by its name.
      for (const auto& [label, field, value] :
           {std::tuple{"source tree", "source_tree", &identity->source_tree},
            std::tuple{"built at", "built_at", &identity->built_at}}) {
        if (value->is_null()) throw KeyError(cat("the build identity has no ", field));
        out.add(cat(label, ": ", identity_field(*value)));
      }
      // A build identity must carry the same version as the running program. Without one, the
      // check passes just for a program run from its build tree; an installed one fails.
      ok = identity->version == version;
    } else {
      ok = !frozen;
    }
  } catch (const std::exception& e) {
    out.add("build identity error: " + message_of(e));
    ok = false;
  }
  return out.result("environment", ok);
}

// 2 -------------------------------------------------------------------------------------------

Result check_data_directory() {
  Lines out;
  const fs::path folder = paths::data_dir();
  const fs::path database = paths::database_path();
  out.add("data directory: " + folder.string());
  out.add("database: " + database.string());
  std::error_code ec;
  // A missing database is reported but does not fail the check; the verdict rests on the folder's
  // path alone.
  if (fs::is_regular_file(database, ec)) {
    const auto size = fs::file_size(database, ec);
    if (ec) throw_os_error(ec.value(), database.string());
    out.add(cat("database size: ", size, " bytes"));
  } else {
    out.add("database: not created yet");
  }
  bool ok = true;
  const std::string text = folder.string();
  // Looks for the name as two neighbouring path parts, such as NAME/NAME, with the platform's own
  // separator.
  const std::string twice = cat(paths::APP_NAME, static_cast<char>(fs::path::preferred_separator), paths::APP_NAME);
  if (text.find(twice) != std::string::npos) {
    out.add("the application name appears twice - Qt's path, not ours");
    ok = false;
  }
#if defined(_WIN32)
  if (text.find("Roaming") != std::string::npos) {
    out.add("this is the roaming profile; the database belongs in Local");
    ok = false;
  }
#endif
  return out.result("data directory", ok);
}

// 3 -------------------------------------------------------------------------------------------

Result check_translations() {
  Lines out;
  // The German catalogue needs an application object, never a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt keeps argv by pointer and argc by reference for as long as the application lives. The
  // arrays are static, and argc is declared before `created`, so it is destroyed after it.
  static char program_name[] = "corvane";
  static char* program_argv[] = {program_name, nullptr};
  int argc = 1;
  std::unique_ptr<QCoreApplication> created;
  // An application that already runs is reused; one made here lives until this check returns.
  if (QCoreApplication::instance() == nullptr) created = std::make_unique<QCoreApplication>(argc, program_argv);
  QCoreApplication& application = *QCoreApplication::instance();

  const fs::path catalogue = app::translation_file(QStringLiteral("de"));
  std::error_code ec;
  out.add("catalogue: " + catalogue.string());
  out.add("present: " + py_bool(fs::exists(catalogue, ec)));

  // The number of translators before the test is the mark to go back to. Both the normal and the
  // failing path remove what was added after it, so the check leaves the interface language as it
  // found it.
  const size_t earlier = app::installed_translators().size();
  QString translated;
  try {
    app::install_translation(application, QLocale(QStringLiteral("de_DE")));
    translated = QCoreApplication::translate(TRANSLATION_CONTEXT, TRANSLATION_SOURCE);
  } catch (...) {
    app::remove_translators_after(earlier);
    throw;
  }
  app::remove_translators_after(earlier);

  out.add(cat("\"", TRANSLATION_SOURCE, "\" in German: \"", translated.toStdString(), "\""));
  // translate() returns its source text when it finds no translation, so an unchanged text means
  // failure. The "present" line above is information; a missing file shows up here.
  const bool ok = translated != QLatin1String(TRANSLATION_SOURCE);
  if (!ok) out.add("the string came back untranslated - the interface will be English");
  return out.result("translations (de)", ok);
}

// 4 -------------------------------------------------------------------------------------------

Result check_catalog_file() {
  Lines out;
  const fs::path folder = catalog::data_folder();
  bool ok = true;
  std::vector<const char*> files(std::begin(catalog::CATALOG_FILES), std::end(catalog::CATALOG_FILES));
  files.push_back(catalog::OUTLINES_FILE);
  for (const char* name : files) {
    const fs::path path = folder / name;
    std::error_code ec;
    const bool present = fs::is_regular_file(path, ec);
    uintmax_t size = 0;
    long long rows = 0;
    if (present) {
      size = fs::file_size(path, ec);
      if (ec) throw_os_error(ec.value(), path.string());
      // An empty file is not unpacked and gets -1; a file with just a header gets 0, and so does a
      // missing one. All three fail the rows > 0 test below.
      rows = size == 0 ? -1 : data_rows(catalog::read_gzip_text(path));
    }
    out.add(cat(name, ": present ", py_bool(present), ", ", size, " bytes, ", rows, " rows (", path.string(), ")"));
    // The loop goes on after a bad file, so the report lists every file and not just the first
    // that fails.
    ok = ok && present && rows > 0;
  }
  return out.result("catalogue file", ok);
}

// 5 -------------------------------------------------------------------------------------------

Result check_catalog() {
  Lines out;
  const auto loaded = catalog::load();
  out.add(cat("objects: ", loaded->size()));
  const auto matches = catalog::identify(CONE_RA_DEG, CONE_DEC_DEG, CONE_RADIUS_DEG, CONE_LIMIT);
  for (const auto& match : matches) {
    out.add(cat("  ", match.obj.label(), " at ", format_fixed(match.separation_arcmin(), 1), "'"));
  }
  // The verdict depends on the cone search alone. The name search below is reported, and "nothing"
  // there still passes.
  if (matches.empty()) {
    out.add("the cone search found nothing - the catalogue file is missing");
    return out.result("object catalogue", false);
  }
  const auto hits = catalog::search(NAME_SEARCH);
  out.add(cat("name search \"", NAME_SEARCH, "\": ", hits.empty() ? std::string("nothing") : hits.front().label()));
  return out.result("object catalogue", true);
}

// 6 -------------------------------------------------------------------------------------------

Result check_migrations() {
  namespace mig = db::migrations;
  Lines out;
  const fs::path folder = mig::scripts_dir();
  out.add("script location: " + folder.string());
  std::vector<std::string> missing;
  std::error_code ec;
  for (const char* name : {mig::ENVIRONMENT_FILE, mig::TEMPLATE_FILE}) {
    if (!fs::is_regular_file(folder / name, ec)) missing.emplace_back(name);
  }
  out.add("missing runner files: " + (missing.empty() ? std::string("none") : join(missing, ", ")));

  std::vector<fs::path> scripts;
  // The error-code forms keep a missing folder from raising: the loop then ends with no scripts,
  // which the test below reports.
  for (fs::directory_iterator it(folder / mig::VERSIONS_FOLDER, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // A separate error code, so that one file whose type cannot be read is skipped without ending
    // the walk through the folder.
    std::error_code type_ec;
    if (it->path().extension() == mig::SCRIPT_SUFFIX && it->is_regular_file(type_ec)) scripts.push_back(it->path());
  }
  out.add(cat("revision files: ", scripts.size()));
  // Returns before any script is read, as the graph below needs at least one.
  if (!missing.empty() || scripts.empty()) {
    out.add("the migration runner cannot run from this folder - the catalogue will not open");
    return out.result("migrations", false);
  }

  // The graph as the files state it, without requiring that it already is one chain: a head is
  // a revision no other one builds on, and the chain is what walking down from it reaches.
  std::map<std::string, std::optional<std::string>> down;
  for (const fs::path& script : scripts) {
    const mig::Revision revision = mig::read_revision(script);
    // emplace() keeps the first entry for an id. Two files with the same id therefore leave the
    // map smaller than the file list, the chain comes out too short and the check fails.
    down.emplace(revision.id, revision.down_revision);
  }
  std::set<std::string> built_on;
  // For files A, B on A and C on B, built_on is {A, B}, so C is the one head and the chain length
  // is 3. With a further D on B, both C and D are heads, the walk is left out and the length stays
  // 0.
  for (const auto& [id, parent] : down) {
    if (parent) built_on.insert(*parent);
  }
  std::vector<std::string> heads;
  for (const auto& [id, parent] : down) {
    if (!built_on.count(id)) heads.push_back(id);
  }
  size_t length = 0;
  if (heads.size() == 1) {
    out.add("head: " + heads.front());
    std::set<std::string> seen;
    std::optional<std::string> at = heads.front();
    // The walk ends at a revision without a parent, at a parent that has no file, or at an id
    // already seen; without the last test a circle of revisions would never end.
    while (at && down.count(*at) && seen.insert(*at).second) {
      ++length;
      at = down.at(*at);
    }
  } else {
    out.add(heads.empty() ? std::string("head: none") : "head: none (several: " + join(heads, ", ") + ")");
  }
  out.add(cat("chain length: ", length));
  // The length is compared with the number of files, not of ids, so revisions off the chain and
  // repeated ids both show.
  const bool ok = heads.size() == 1 && length == scripts.size();
  if (!ok) out.add("the chain does not cover every revision file on disk");
  return out.result("migrations", ok);
}

// 7 -------------------------------------------------------------------------------------------

Result check_timezones() {
  Lines out;
  const QTimeZone zone{QByteArray(TIME_ZONE)};
  // Qt gives an invalid zone when its time-zone data lacks the name, which is the one way this
  // check fails.
  if (!zone.isValid()) {
    out.add(cat(TIME_ZONE, ": ZoneInfoNotFoundError: the time-zone database has no zone of this name"));
    return out.result("time zones", false);
  }
  // A July date falls in Berlin's summer time: 7200 seconds ahead of UTC, shown as "2:00:00". The
  // offset is reported, not compared.
  const QDateTime noon(QDate(2026, 7, 1), QTime(12, 0), zone);
  out.add(cat(TIME_ZONE, " offset in July: ", offset_text(zone.offsetFromUtc(noon))));
  out.add(cat("zones available: ", QTimeZone::availableTimeZoneIds().size()));
  return out.result("time zones", true);
}

// 8 -------------------------------------------------------------------------------------------

Result check_fits_library() {
  Lines out;
  // The folder and the probe file in it are deleted when this object goes out of scope, also when
  // a later step throws.
  const QTemporaryDir folder;
  if (!folder.isValid()) throw OSError("could not create a temporary folder: " + folder.errorString().toStdString());
  const fs::path probe = fs::path(folder.path().toStdString()) / PROBE_FILE;
  // Sixteen values, 0 to 15, fill the 4 by 4 image written below; the vector's size and the two
  // dimensions have to change together.
  std::vector<uint16_t> pixels(16);
  for (uint16_t i = 0; i < pixels.size(); ++i) pixels[i] = i;
  fits_writer::write_image_u16(probe, 4, 4, pixels,
                               {{"IMAGETYP", std::string("LIGHT")},
                                {"EXPTIME", 60.0},
                                {"DATE-OBS", std::string("2026-08-10T21:30:00")}});
  const auto frame = fits_reader::read_frame_metadata(probe);
  out.add("FITS library: " + fits_writer::library_version());
  out.add("array library: " + fits_writer::array_library_version());
  // Header values come back as optionals, so a missing one prints as "none" and does not raise.
  const auto number = [](const auto& value) { return value ? cat(*value) : std::string("none"); };
  out.add(cat("read back: frame type ", frame.frame_type ? "'" + *frame.frame_type + "'" : std::string("none"),
              ", exposure ", frame.exposure_seconds ? float_text(*frame.exposure_seconds) : std::string("none"), ", ",
              number(frame.image_width), "x", number(frame.image_height)));
  // An empty optional is unequal to 60.0, so a missing exposure fails too. Exact comparison works
  // because 60 has an exact binary form. Frame type and image size are printed but not tested.
  const bool ok = frame.exposure_seconds == 60.0;
  if (!ok) out.add("the header did not come back as written");
  return out.result("fits library", ok);
}

// 9 -------------------------------------------------------------------------------------------

Result check_night_model() {
  Lines out;
  // Place and date are fixed constants, so the result does not depend on where or when the check
  // runs.
  const auto night = night::compute_night(NIGHT_LATITUDE, NIGHT_LONGITUDE, std::string_view(NIGHT_DATE));
  out.add("astronomical night: " + whole(night.night_minutes) + " min");
  out.add("moon free: " + whole(night.moon_free_minutes) + " min");
  out.add("moon illumination: " + whole(night.moon_illumination) + "%");
  return out.result("night model", night.has_night());
}

// 10 ------------------------------------------------------------------------------------------

Result check_database() {
  Lines out;
  const fs::path path = paths::database_path();
  std::error_code ec;
  // A fresh installation has no database, so this passes. Returning here also keeps the open below
  // from failing on a missing file.
  if (!fs::exists(path, ec)) {
    out.add("no database yet - nothing to read");
    return out.result("database contents", true);
  }
  // Read-only through the open flags on the plain path: a path is never spliced into a URI,
  // where "?" or "#" in a folder name would open another file.
  std::unique_ptr<db::Connection> connection;
  // Opening and reading have separate handlers, so the report says which of the two failed.
  try {
    connection = db::Connection::open(path, db::OpenMode::ReadOnly);
  } catch (const db::SqliteError& e) {
    out.add("could not open read only: " + message_of(e));
    return out.result("database contents", false);
  }
  try {
    const auto revision = connection->query_one("SELECT version_num FROM alembic_version");
    // A version table with no row, or with a null in it, is reported as "none" and still passes; a
    // missing table raises and goes to the handler below.
    out.add("schema revision: " + (revision && !revision->is_null(0) ? revision->text(0) : std::string("none")));
    // SQL cannot bind a table name as a parameter, so it is joined into the statement; the names
    // come from this fixed list.
    for (const char* table : {"frame", "project", "session"}) {
      const auto count = connection->query_one(cat("SELECT count(*) FROM ", table));
      out.add(cat(table, ": ", count ? count->integer(0) : 0));
    }
  } catch (const db::SqliteError& e) {
    // Builds a new result, so the lines gathered before the failure are left out and the error
    // stands alone.
    return Result{"database contents", false, "read failed: " + message_of(e)};
  }
  return out.result("database contents", true);
}

// Running and reporting -----------------------------------------------------------------------

const std::array<Check, 10> CHECKS{{
    {"check_environment", check_environment},
    {"check_data_directory", check_data_directory},
    {"check_translations", check_translations},
    {"check_catalog_file", check_catalog_file},
    {"check_catalog", check_catalog},
    {"check_migrations", check_migrations},
    {"check_timezones", check_timezones},
    {"check_fits_library", check_fits_library},
    {"check_night_model", check_night_model},
    {"check_database", check_database},
}};

std::vector<Result> run(std::span<const Check> checks) {
  std::vector<Result> results;
  for (const Check& check : checks) {
    try {
      results.push_back(check.run());
    } catch (const std::exception& e) {
      // The check's own lines are lost when it throws, and so is its title: a raising FITS check
      // appears as "check_fits_library", not "fits library".
      results.push_back({check.function, false, cat("raised ", kind_of(e), ": ", message_of(e))});
    } catch (...) {
      results.push_back({check.function, false, "raised UnknownError: unknown error"});
    }
  }
  return results;
}

std::string report(const std::vector<Result>& results) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock::now_ms(), Qt::LocalTime);
  std::vector<std::string> lines;
  lines.push_back("CORVANE self check - " + now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString());
  lines.emplace_back();
  size_t passed = 0;
  std::vector<std::string> failed;
  for (const Result& result : results) {
    // "ok" is padded to the four characters of "FAIL", so that the names line up.
    lines.push_back(cat("[", result.ok ? "ok  " : "FAIL", "] ", result.name));
    if (!result.detail.empty()) {
      // The detail is split again so that each of its lines gets the indent, not just the first.
      for (const std::string& line : split(result.detail, "\n")) lines.push_back("       " + line);
    }
    lines.emplace_back();
    if (result.ok) {
      ++passed;
    } else {
      failed.push_back(result.name);
    }
  }
  lines.push_back(cat(passed, " of ", results.size(), " checks passed"));
  if (!failed.empty()) lines.push_back("failed: " + join(failed, ", "));
  return join(lines, "\n");
}

int main(const std::optional<fs::path>& report_file) {
  const std::vector<Result> results = run();
  const std::string text = report(results);
  if (report_file) {
    try {
      // Streams need not set errno. Clearing it first keeps an older error from being reported,
      // and EIO stands in when none was set.
      errno = 0;
      // Binary mode keeps the line ends as plain LF on every platform; an earlier report is
      // overwritten.
      std::ofstream out(*report_file, std::ios::binary | std::ios::trunc);
      if (!out) throw_os_error(errno ? errno : EIO, report_file->string());
      out << text << '\n';
      // Closed by hand so that buffered text is written out now and a failure, such as a full
      // disk, shows in the stream's state. The destructor would hide it.
      out.close();
      if (!out) throw_os_error(errno ? errno : EIO, report_file->string());
    } catch (...) {
      logger.error("could not write the self-check report", std::current_exception());
      return 1;
    }
  }
#if !defined(_WIN32)
  // A reader that went away must not end the process before it returns its result.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::cout << text << '\n' << std::flush;
  // Writing to a closed pipe leaves error flags on the stream. They are cleared because the exit
  // code reports the checks, not whether the text was read.
  std::cout.clear();
  bool all_ok = true;
  for (const Result& result : results) all_ok = all_ok && result.ok;
  return all_ok ? 0 : 1;
}

}  // namespace corvane::selfcheck
