#include "ui/files/removal_text.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "ui/window/fill.hpp"

namespace corvane::ui::files {
namespace {
QString tx(const char* text) { return QCoreApplication::translate("ScanRootsPage", text); }
QString n(int64_t value) { return QString::number(value); }
}  // namespace

QString removal_question(const catalog_removal::RemovalPreview& p, bool by_import) {
  using window::fill;
  const QString scope_note =
      by_import ? tx("Removal follows the recorded import, even when the organiser has already moved frames "
                     "elsewhere. Scanning the same folder again adds its contents back.")
                : tx("Removal follows the current storage subtree. Historical import sources remain as provenance "
                     "and may then contain no files.");
  const QStringList lines = {
      tx("CORVANE will remove the catalogue entries associated with:"),
      QString::fromStdString(p.path),
      QString(),
      fill(tx("• {frames} frames, including {assessed} assessed frames"),
           {{QStringLiteral("frames"), n(p.frames)}, {QStringLiteral("assessed"), n(p.assessed_frames)}}),
      fill(tx("• {artifacts} processing-output entries"), {{QStringLiteral("artifacts"), n(p.artifacts)}}),
      fill(tx("• {sessions} sessions that would otherwise be empty"), {{QStringLiteral("sessions"), n(p.empty_sessions)}}),
      fill(tx("• {projects} projects and {aliases} target aliases that would otherwise be empty"),
           {{QStringLiteral("projects"), n(p.empty_projects)}, {QStringLiteral("aliases"), n(p.project_aliases)}}),
      QString(),
      fill(tx("This includes {calibration} shared dark or bias frames. Their files remain on disk, but other projects "
              "may show calibration gaps until they are scanned again."),
           {{QStringLiteral("calibration"), n(p.shared_calibration_frames)}}),
      QString(),
      fill(tx("No file is deleted or moved. {scope_note} A verified database copy will be made first."),
           {{QStringLiteral("scope_note"), scope_note}}),
  };
  return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane::ui::files
