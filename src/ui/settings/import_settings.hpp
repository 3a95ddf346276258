#pragma once
// The General category's "Pixel measurement" card under "Imports": the per-user switch "Measure new frames after
// each import" (off by default), which queues the "Measure frames" task once an import has
// brought frames. Stored at once in the per-user settings store. Texts in context
// "SettingsPage". GUI thread only.

#include "ui/kit/page_widgets.hpp"

class QCheckBox;

namespace corvane::ui::settings {

class ImportSettingsCard : public kit::Card {
  Q_OBJECT
 public:
  explicit ImportSettingsCard(QWidget* parent = nullptr);
  // Shows the stored switch again without storing it.
  void refresh();

  QCheckBox* measure_after_import;
};

}  // namespace corvane::ui::settings
