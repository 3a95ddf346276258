/*
 * Lets the user name the target of a session that has none in its header, from the catalogue
 * matches near its position or by typing. The constructor fills the widgets from the candidate,
 * preselects the first match and then connects the signals. Typing goes through text_changed and
 * list changes go straight to update_ok; both rely on selected_name, which decides what counts as
 * chosen and thereby whether OK is enabled.
 */
#include "ui/nights/target_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "domain/text/plurals.hpp"
#include "domain/text/sexagesimal.hpp"
#include "ui/nights/object_types.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::nights {

using window::fill;

namespace {

QString tx(const char* source) { return QCoreApplication::translate("TargetDialog", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString format_position(std::optional<double> ra_deg, std::optional<double> dec_deg) {
  // NaN and infinity count as missing, so they do not reach the sexagesimal formatting.
  if (!ra_deg || !dec_deg || !std::isfinite(*ra_deg) || !std::isfinite(*dec_deg)) return QStringLiteral("unknown");
  // The sign is found apart from the size, since -0.5 degrees has 0 whole degrees and a plain 0
  // cannot carry the minus.
  const QString sign = sexagesimal::declination_south(*dec_deg) ? QStringLiteral("-") : QStringLiteral("+");
  return q(sexagesimal::right_ascension(*ra_deg)) + QStringLiteral("   ") + sign +
         q(sexagesimal::declination_size(*dec_deg));
}

QString candidate_text(const catalog::Match& match) {
  QString type = type_name(q(match.obj.type));
  if (type.isEmpty()) type = QStringLiteral("?");
  return fill(tx("{label} - {separation}\u2032 from centre, {type}"),
              {{QStringLiteral("label"), q(match.obj.label())},
               {QStringLiteral("separation"), q(format_fixed(match.separation_arcmin(), 0))},
               {QStringLiteral("type"), type}});
}

TargetDialog::TargetDialog(const target_identification::SessionCandidate& candidate, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(fill(tx("Target of {night}"),
                      {{QStringLiteral("night"), candidate.night ? q(*candidate.night) : QStringLiteral("?")}}));
  setMinimumWidth(480);
  auto* layout = new QVBoxLayout(this);

  caption_ = new QLabel(fill(tx("{lights}, no target in the header."),
                             {{QStringLiteral("lights"), q(plurals::lights(candidate.lights))}}),
                        this);
  caption_->setTextFormat(Qt::PlainText);
  caption_->setEnabled(false);
  layout->addWidget(caption_);

  position_ = new QLabel(format_position(candidate.ra_deg, candidate.dec_deg), this);
  position_->setTextFormat(Qt::PlainText);
  position_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(position_);

  no_match_ = new QLabel(tx("No catalogue object near this position."), this);
  no_match_->setTextFormat(Qt::PlainText);
  no_match_->setWordWrap(true);
  layout->addWidget(no_match_);

  list_ = new QListWidget(this);
  for (const catalog::Match& match : candidate.matches) {
    auto* item = new QListWidgetItem(candidate_text(match), list_);
    // The row shows label, distance and type, while selected_name returns this stored object name.
    item->setData(Qt::UserRole, q(match.obj.name));
  }
  layout->addWidget(list_, 1);
  const bool matches = !candidate.matches.empty();
  no_match_->setVisible(!matches);
  list_->setVisible(matches);
  if (matches) {
    // selected_name wants a row that is both current and selected, hence the two calls.
    list_->setCurrentRow(0);
    list_->item(0)->setSelected(true);
  }

  name_ = new QLineEdit(this);
  name_->setPlaceholderText(tx("or type a name"));
  layout->addWidget(name_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(name_, &QLineEdit::textChanged, this, &TargetDialog::text_changed);
  // Both signals are needed: clearSelection leaves the current item in place, so
  // currentItemChanged alone would miss it.
  connect(list_, &QListWidget::currentItemChanged, this, &TargetDialog::update_ok);
  connect(list_, &QListWidget::itemSelectionChanged, this, &TargetDialog::update_ok);
  update_ok();
}

QPushButton* TargetDialog::ok_button() const { return buttons_->button(QDialogButtonBox::Ok); }

std::optional<QString> TargetDialog::selected_name() const {
  // Typed text takes precedence over the list, and spaces alone count as nothing typed.
  const QString typed = name_->text().trimmed();
  if (!typed.isEmpty()) return typed;
  const QListWidgetItem* current = list_->currentItem();
  // The current item outlives clearSelection. Without the isSelected check, typing a name and
  // deleting it again would bring back the earlier row although nothing is highlighted.
  if (current && current->isSelected()) return current->data(Qt::UserRole).toString();
  return std::nullopt;
}

void TargetDialog::text_changed(const QString& text) {
  // The list and the typed text never both look chosen.
  if (!text.trimmed().isEmpty()) list_->clearSelection();
  update_ok();
}

void TargetDialog::update_ok() { ok_button()->setEnabled(selected_name().has_value()); }

}  // namespace corvane::ui::nights
