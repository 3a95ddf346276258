#include "ui/planning/scientific_provenance.hpp"

#include <QCoreApplication>

#include "ui/nights/session_blocks.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::planning {

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("ScientificProvenance", text); }

}  // namespace

QTimeZone display_zone(const std::optional<std::string>& timezone) {
  if (nights::known_zone(timezone)) return QTimeZone(QByteArray::fromStdString(*timezone));
  return QTimeZone::utc();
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
    notice += u' ' + tr_("The model's night starts at mean solar noon from the longitude.");
  }
  return notice;
}

}  // namespace corvane::ui::planning
