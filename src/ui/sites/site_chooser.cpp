/*
 * Fills a combo box with a leading entry that carries no data and one entry per given site that
 * carries its id, so that the answer is read back from the current entry's data and no copy of the
 * site list has to be kept.
 */
#include "ui/sites/site_chooser.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::sites {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("SiteChooser", text); }

constexpr int MIN_WIDTH = 360;

// A site "Garden" at 47.5, 11.25 reads "Garden  (47.500, 11.250)".
QString entry_text(const db::ObservingSite& site) {
  return QString::fromStdString(site.name + "  (" + format_fixed(site.latitude, 3) + ", " +
                                format_fixed(site.longitude, 3) + ")");
}

}  // namespace

SiteChooser::SiteChooser(const std::vector<db::ObservingSite>& sites, QWidget* parent) : kit::FittedDialog(parent) {
  setWindowTitle(tx("Assign site"));
  setMinimumWidth(MIN_WIDTH);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_MD);
  auto* form = new kit::FormLayout;
  form->setSpacing(theme::SPACE_SM);
  site_ = new QComboBox(this);
  site_->addItem(tx("none"), QVariant());
  // QVariant takes qlonglong but has no constructor for long, which int64_t is on some platforms,
  // hence the explicit type.
  for (const db::ObservingSite& site : sites) site_->addItem(entry_text(site), QVariant(qlonglong{site.id}));
  form->addRow(tx("Site"), site_);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<int64_t> SiteChooser::selected_site_id() const {
  const QVariant chosen = site_->currentData();
  // The "none" entry holds an invalid QVariant; tested before toLongLong, which would turn it into
  // id 0.
  if (!chosen.isValid()) return std::nullopt;
  return static_cast<int64_t>(chosen.toLongLong());
}

}  // namespace corvane::ui::sites
