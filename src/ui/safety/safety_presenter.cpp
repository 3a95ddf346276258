/*
 * Turns the rows of a safety overview into what the page shows: state texts with tones, table
 * cells, sort keys and advice. `volume` and `project` each build a complete item, taking the state
 * from a chain of checks in which the first match wins. Cells and sort values are matched to the
 * column headings by position alone, so the three lists have to change together. The advice for a
 * project follows nearly the same chain as its state, which keeps the two from contradicting each
 * other. The presenter keeps no data between calls.
 */
#include "ui/safety/safety_presenter.hpp"

#include <QCoreApplication>
#include <QLocale>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::safety {
namespace {

namespace verdicts = corvane::safety;

QString text(const char* source) { return QCoreApplication::translate("SafetyPresenter", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// Used for sort keys, so that names differing only in case, such as "Archive" and "archive", sort
// together.
QString folded(const QString& text) { return q(casefold(text.toStdString())); }

QString bytes_text(int64_t bytes) { return q(quantities::format_bytes(bytes)); }

const QString NEUTRAL = QStringLiteral("neutral");
const QString GOOD = QStringLiteral("good");
const QString WARNING = QStringLiteral("warning");
const QString DANGER = QStringLiteral("danger");

}  // namespace

SafetyPresenter::SafetyPresenter(QObject* parent) : QObject(parent) {}

// Both flags may be unset, and an unset flag is not equal to false, so the first two checks match
// a known "no" only. A wrong identity comes first, because a different volume at the mount says
// nothing about the expected one. Connected with an unset identity gives "identity unconfirmed";
// both true gives "Connected".
std::pair<QString, QString> SafetyPresenter::volume_state(const VolumeSafety& row) const {
  if (row.identity_matches == false) return {text("Different volume at this mount"), DANGER};
  if (row.connected == false) return {text("Not connected"), WARNING};
  if (!row.connected) return {text("Availability unknown"), NEUTRAL};
  if (!row.identity_matches) return {text("Reachable · identity unconfirmed"), WARNING};
  return {text("Connected"), NEUTRAL};
}

// The checks run from what blocks any statement to finer differences. A project with the protected
// verdict but one changed file therefore shows "Source files need rescanning", and with no volume
// online it shows "No volume available".
std::pair<QString, QString> SafetyPresenter::project_state(const ProjectSafety& row) const {
  if (row.online_volumes == 0) return {text("No volume available"), DANGER};
  if (row.changed_files != 0) return {text("Source files need rescanning"), WARNING};
  if (row.safety == verdicts::CRITICAL) return {text("Single location"), DANGER};
  if (row.safety == verdicts::PROTECTED) return {text("Copies evidenced"), GOOD};
  // More evidence is recorded than can be used now: with 10 recorded and 7 usable files, 3 need
  // checking.
  if (row.recorded_verified_files > row.verified_files) return {text("Stored copy evidence needs checking"), WARNING};
  // From here the number of checksums decides: none gives "Not verified", 5 known with 2 evidenced
  // gives "Partially evidenced", and 5 known with 0 evidenced gives the last text.
  if (row.hashed_files == 0) return {text("Not verified"), WARNING};
  if (row.verified_files != 0) return {text("Partially evidenced"), WARNING};
  return {text("No second copy evidenced"), WARNING};
}

// Groups digits by the default locale, so 12345 reads 12,345 in US English.
QString SafetyPresenter::number(int64_t value) const { return QLocale().toString(static_cast<qlonglong>(value)); }

// An unset and an empty time both count as never scanned.
QString SafetyPresenter::last_scanned(const VolumeSafety& row) const {
  if (!row.last_scanned_at || row.last_scanned_at->empty()) return text("Never");
  try {
    return q(quantities::local_time(row.last_scanned_at));
  } catch (const ValueError&) {
    // A stored time that cannot be converted is shown as it was stored, so one odd value does not
    // fail the whole page.
    return q(*row.last_scanned_at);
  }
}

// Needs both figures. A stored 0 is a known value and is shown as such; only an unset one gives
// "Unknown".
QString SafetyPresenter::free_space(const VolumeSafety& row) const {
  if (!row.free_bytes || !row.total_bytes) return text("Unknown");
  return text("{free} of {total} free (stored)")
      .replace(QStringLiteral("{free}"), bytes_text(*row.free_bytes))
      .replace(QStringLiteral("{total}"), bytes_text(*row.total_bytes));
}

// `volume` fills cells and sort values in this order, and the details dialog takes the last six
// columns by position.
QStringList SafetyPresenter::volume_columns() const {
  return {text("State"),      text("Storage volume"), text("Last mount"),          text("Frames"),
          text("Projects"),   text("Catalogued"),     text("Free space (stored)"), text("Last scanned")};
}

// The details dialog reads "Storage volumes" at index 4, so moving a column affects it as well as
// `project`.
QStringList SafetyPresenter::project_columns() const {
  return {text("Safety"), text("Project"), text("Raw files"), text("Data"), text("Storage volumes"), text("Copy evidence")};
}

SafetyItem SafetyPresenter::volume(const VolumeSafety& row) const {
  const auto [state, tone] = volume_state(row);
  const QString mount = row.mount ? q(*row.mount) : text("Unknown");
  // The shared counted noun, with its count in the locale's grouping.
  QString projects = q(plurals::projects(row.projects));
  // Swaps the plain digits in the finished phrase for grouped ones, as in "1234 projects" to
  // "1,234 projects", and leaves the plural form untouched.
  projects.replace(projects.indexOf(QString::number(row.projects)), QString::number(row.projects).size(),
                   number(row.projects));
  SafetyItem item{.record = row, .key = row.location_id, .name = q(row.label), .state = state, .tone = tone};
  item.context = text("{projects} · last mount {mount}")
                     .replace(QStringLiteral("{projects}"), projects)
                     .replace(QStringLiteral("{mount}"), mount);
  item.cells = {state,
                q(row.label),
                mount,
                number(row.frames),
                number(row.projects),
                bytes_text(row.bytes),
                free_space(row),
                last_scanned(row)};
  // Sorting uses the raw figures, since as text "1,000" would come before "900". An unknown mount
  // sorts as an empty text, and the scan time sorts by its stored form instead of the local one on
  // display.
  item.sort_values = {folded(state),
                      folded(q(row.label)),
                      row.mount ? q(*row.mount) : QString(),
                      row.frames,
                      row.projects,
                      row.bytes,
                      kit::Value(row.free_bytes),
                      kit::Value(row.last_scanned_at)};
  return item;
}

SafetyItem SafetyPresenter::project(const ProjectSafety& row) const {
  const auto [state, tone] = project_state(row);
  SafetyItem item{.record = row, .key = row.project_id, .name = q(row.name), .state = state, .tone = tone};
  item.evidence = text("{verified} of {total} with usable copy evidence")
                      .replace(QStringLiteral("{verified}"), number(row.verified_files))
                      .replace(QStringLiteral("{total}"), q(plurals::raw_files(row.files)));
  const int64_t count = row.volume_count();
  // The count is passed as a number so that the translation can choose the plural form. It is
  // inserted without grouping, which the next step adds.
  QString locations = QCoreApplication::translate("SafetyPresenter", "%n storage locations", nullptr,
                                                  static_cast<int>(count));
  locations.replace(locations.indexOf(QString::number(count)), QString::number(count).size(), number(count));
  const QString online = number(row.online_volumes);
  item.context = text("{locations} · {online} connected")
                     .replace(QStringLiteral("{locations}"), locations)
                     .replace(QStringLiteral("{online}"), online);
  QStringList names;
  for (const std::string& name : row.volumes) names << q(name);
  const QString volumes = text("{names} · {online} connected")
                              .replace(QStringLiteral("{names}"), names.join(QStringLiteral(", ")))
                              .replace(QStringLiteral("{online}"), online);
  item.cells = {state, q(row.name), number(row.files), bytes_text(row.bytes), volumes, item.evidence};
  // The first column sorts by the rank of the verdict, not by the text shown, so a project marked
  // for rescanning keeps the place of its verdict. Copy evidence sorts by the number of files and
  // not by share: 5 of 100 ranks above 3 of 3.
  item.sort_values = {verdicts::rank(row.safety), folded(q(row.name)), row.files, row.bytes, folded(volumes),
                      row.verified_files};
  return item;
}

QString SafetyPresenter::evidence_explanation() const {
  return text("Usable copy evidence requires matching recorded SHA-256 checksums on confirmed, reachable volumes and "
            "unchanged file sizes and timestamps. Missing, unavailable or changed files do not count. This snapshot is "
            "not a fresh integrity check or a guarantee of recoverability. Integrity checks and recovery tests are in "
            "the Backup manager.");
}

QString SafetyPresenter::counting_explanation() const {
  return text("Known matching checksums count as one raw file. Without a checksum, each catalogue entry counts "
            "separately. Several storage locations alone do not prove a complete copy.");
}

std::vector<std::pair<QString, QString>> SafetyPresenter::project_details(const SafetyItem& item) const {
  const ProjectSafety* row = item.project();
  if (!row) return {};
  // The differences rely on evidenced files being a part of those with checksums, and these a part
  // of all files. With 100 files, 80 checksums and 50 evidenced, 20 are without a checksum and 30
  // have one but no second copy.
  return {
      {text("Files with changed source stamps"), number(row->changed_files)},
      {text("Stored matching-copy evidence"), number(row->recorded_verified_files)},
      {text("Known checksums"), number(row->hashed_files)},
      {text("Without a checksum"), number(row->files - row->hashed_files)},
      {text("Checksum known, no second copy evidenced"), number(row->hashed_files - row->verified_files)},
      {text("Raw data"), bytes_text(row->bytes)},
  };
}

// The early checks have the same order as in `project_state` and should change with it. The
// protected verdict has no branch here, so such a project passes on to the comparisons of its
// counts.
QString SafetyPresenter::next_step(const ProjectSafety& row) const {
  if (row.online_volumes == 0) return text("Connect a known storage volume to access the files.");
  if (row.changed_files != 0) return text("Rescan the changed source files before relying on older matching copies.");
  if (row.safety == verdicts::CRITICAL) {
    return text("Create a versioned backup in the Backup manager. To evidence an ordinary file copy, import its storage "
              "location and compute its checksums.");
  }
  if (row.recorded_verified_files > row.verified_files) {
    return text("Connect the recorded volumes and rescan the files with checksums before relying on their copies.");
  }
  // Missing checksums come before missing copies, because a file without a checksum cannot be
  // evidenced at all. Of 10 files with 8 checksums and 6 evidenced, this branch speaks; with 10
  // checksums and 6 evidenced, the next one does.
  if (row.hashed_files < row.files) {
    // The button is the page's own, so its title comes from the page's texts.
    const QString button = QCoreApplication::translate("SafetyPage", "Compute missing checksums…");
    return text("Without known checksums, CORVANE cannot evidence every copy.") + QLatin1Char(' ') +
           text("\"{button}\" on this page can read the missing ones.").replace(QStringLiteral("{button}"), button);
  }
  if (row.verified_files < row.files) return text("The catalogue does not evidence a second copy of every raw file.");
  return text("Copy evidence is present for all catalogued raw files in this project.");
}

}  // namespace corvane::ui::safety
