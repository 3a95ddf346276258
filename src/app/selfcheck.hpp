#pragma once
// The self-check: ten checks in a fixed order that say whether an installed build has what it
// needs (build identity, data folder, German catalogue, deep-sky files, migration scripts, time
// zones, FITS reader and writer, night model, catalogue contents), each with what it found, and
// the report made of them. It changes nothing it diagnoses: the catalogue is only read, no
// migration runs, and no window is created. Main thread only (it may create the application
// object).

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::selfcheck {

namespace fs = std::filesystem;

// One check's outcome: the name it is reported under, whether it passed, and its findings,
// one per line.
struct Result {
  std::string name;
  bool ok = false;
  std::string detail;
  bool operator==(const Result&) const = default;
};

using CheckFunction = Result (*)();
struct Check {
  const char* function;  // the name a check that raised is reported under
  CheckFunction run;
};

// Probe values.
inline constexpr double NIGHT_LATITUDE = 50.0;
inline constexpr double NIGHT_LONGITUDE = 10.0;
inline constexpr const char* NIGHT_DATE = "2026-08-10";
inline constexpr double CONE_RA_DEG = 339.27;
inline constexpr double CONE_DEC_DEG = 34.42;
inline constexpr double CONE_RADIUS_DEG = 0.5;
inline constexpr int CONE_LIMIT = 3;
inline constexpr const char* NAME_SEARCH = "M 31";
inline constexpr const char* TIME_ZONE = "Europe/Berlin";
inline constexpr const char* PROBE_FILE = "probe.fits";
inline constexpr const char* TRANSLATION_CONTEXT = "MainWindow";
inline constexpr const char* TRANSLATION_SOURCE = "Projects";

Result check_environment();
Result check_data_directory();
Result check_translations();
Result check_catalog_file();
Result check_catalog();
Result check_migrations();
Result check_timezones();
Result check_fits_library();
Result check_night_model();
Result check_database();

// The ten checks in the order they run and are reported.
extern const std::array<Check, 10> CHECKS;

// Runs the checks in order and returns one result per check. A check that raises becomes a
// failed result under its function's name with the line "raised <kind>: <text>"; the next check
// still runs.
std::vector<Result> run(std::span<const Check> checks = CHECKS);

// The report text: a title with the local time, each result with its marker and indented
// findings, the count of passed checks and, when any failed, their names. No final line end.
std::string report(const std::vector<Result>& results);

// Runs the checks, writes the report (and one line end) to `report_file` when given, then
// prints it. Returns 0 when every check passed, else 1; a report file that cannot be written
// is logged, nothing is printed and the result is 1.
int main(const std::optional<fs::path>& report_file);

}  // namespace corvane::selfcheck
