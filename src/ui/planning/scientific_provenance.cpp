/*
 * Turns a site's time zone and instants into the texts shown beside a modelled night. The
 * functions that take a zone name test it with the same `known_zone`, so the clock's zone, the
 * name shown and the extra sentence of the notice agree.
 */
#include "ui/planning/scientific_provenance.hpp"

#include <QCoreApplication>
#include <QDateTime>

#include "ui/nights/session_blocks.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::planning {

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("ScientificProvenance", text); }

}  // namespace

QTimeZone display_zone(const std::optional<std::string>& timezone) {
  // The name is dereferenced only after `known_zone` accepts it, so that test has to reject an
  // absent value.
  if (nights::known_zone(timezone)) return QTimeZone(QByteArray::fromStdString(*timezone));
  return QTimeZone::utc();
}

QString clock_text(int64_t instant_ms, const QTimeZone& zone, bool seconds) {
  return QDateTime::fromMSecsSinceEpoch(instant_ms, zone)
      .toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString time_basis(const std::optional<std::string>& timezone) {
  if (nights::known_zone(timezone)) return QString::fromStdString(*timezone);
  return tr_("UTC (site time zone missing or invalid)");
}

QString model_notice(const std::optional<std::string>& timezone) {
  QString notice = window::fill(tr_("Model estimate from site, target and filter data; no image pixels are "
                                    "measured here. Displayed times: {basis}."),
                                {{"basis", time_basis(timezone)}});
  if (!nights::known_zone(timezone)) {
    // Added after the placeholder is filled; the joining blank stays outside the translated text.
    notice += u' ' + tr_("The model's night starts at mean solar noon from the longitude.");
  }
  return notice;
}

}  // namespace corvane::ui::planning
