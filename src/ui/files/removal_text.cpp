/*
 * Writes the question put before catalogue entries are removed, as one multi-line text built from
 * a preview's path and counts. Sentences are translated first, with a count choosing the plural
 * form, and named places such as {projects} are filled in afterwards. The by_import flag changes
 * one sentence, the scope note.
 */
#include "ui/files/removal_text.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "domain/text/plurals.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::files {
namespace {
QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
// Qt takes the count as an int, picks the plural form by it and writes it in place of %n.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("ScanRootsPage", text, nullptr, static_cast<int>(count));
}
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

QString removal_question(const catalog_removal::RemovalPreview& p, bool by_import) {
  using window::fill;
  const QString scope_note =
      by_import ? tx("Removal follows the recorded import, even when the organiser has already moved frames "
                     "elsewhere. Scanning the same folder again adds its contents back.")
                : tx("Removal follows the current storage subtree. Historical import sources remain as provenance "
                     "and may then contain no files.");
  // A line with two counts lets %n carry one and a filled phrase the other: with 12 assessed
  // frames the first count line ends in "including 12 assessed frames", whatever {frames} holds.
  const QStringList lines = {
      tx("CORVANE will remove the catalogue entries associated with:"),
      QString::fromStdString(p.path),
      QString(),
      fill(tx("• {frames}, including %n assessed frames", p.assessed_frames),
           {{QStringLiteral("frames"), q(plurals::frames(p.frames))}}),
      tx("• %n processing-output entries", p.artifacts),
      tx("• %n sessions that would otherwise be empty", p.empty_sessions),
      fill(tx("• {projects} and %n target aliases that would otherwise be empty", p.project_aliases),
           {{QStringLiteral("projects"), q(plurals::projects(p.empty_projects))}}),
      QString(),
      tx("This includes %n shared dark or bias frames. Their files remain on disk, but other projects may show "
         "calibration gaps until they are scanned again.",
         p.shared_calibration_frames),
      QString(),
      fill(tx("No file is deleted or moved. {scope_note} A verified database copy will be made first."),
           {{QStringLiteral("scope_note"), scope_note}}),
  };
  return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane::ui::files
