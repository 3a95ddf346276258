/*
 * Shows one stored per-user switch as a check box and writes each change straight back through the
 * measure functions. The card keeps no copy of the value, so refresh reads the store again
 * whenever the box has to catch up with it.
 */
#include "ui/settings/import_settings.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>

#include "ui/measure/measure_service.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::settings {
namespace {

QString tr_(const char* text) { return QCoreApplication::translate("SettingsPage", text); }

}  // namespace

ImportSettingsCard::ImportSettingsCard(QWidget* parent) : kit::Card(QStringLiteral("true"), parent, theme::SPACE_LG) {
  setObjectName(QStringLiteral("importSettingsCard"));
  auto* title = add(new QLabel(tr_("Pixel measurement"), this));
  title->setTextFormat(Qt::PlainText);
  title->setProperty("role", "strong");
  auto* note = add(new kit::WrappingLabel(
      tr_("Measuring reads every pixel of each new frame once: the calibration checks, the background scores and the "
          "measured sky rest on it. On a large import this takes long, so it is off unless you switch it on; "
          "\"Measure frames\" in Calibration, a project's Analysis tab or Data hygiene does the same at any time."),
      this));
  note->setProperty("role", "muted");
  measure_after_import = add(new QCheckBox(tr_("Measure new frames after each import"), this));
  measure_after_import->setObjectName(QStringLiteral("measureAfterImport"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  refresh();
  // Connected after the first refresh; from here on, a change of the box by the user or by code is
  // stored unless signals are blocked.
  connect(measure_after_import, &QCheckBox::toggled, this, [](bool on) { measure::set_after_import_enabled(on); });
}

void ImportSettingsCard::refresh() {
  // Without the blocker, setChecked would emit toggled when the value differs, and showing the
  // setting would also write it.
  const QSignalBlocker quiet(measure_after_import);
  measure_after_import->setChecked(measure::after_import_enabled());
}

}  // namespace corvane::ui::settings
