#include "ui/nights/target_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "domain/text/plurals.hpp"
#include "ui/nights/object_types.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::nights {

using window::fill;

namespace {

QString tx(const char* source) { return QCoreApplication::translate("TargetDialog", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int64_t TENTHS_PER_MINUTE = 600;
constexpr int64_t TENTHS_PER_UNIT = 36000;  // tenths of a second in an hour, of an arcsecond in a degree
constexpr int64_t TENTHS_PER_DAY = 24 * TENTHS_PER_UNIT;

// A sexagesimal value held in tenths, rounded once, as "05h 35m 17.3s".
QString sexagesimal(int64_t tenths, const QChar& unit, const QChar& minutes, const QChar& seconds) {
  const int64_t whole = tenths / TENTHS_PER_UNIT;
  const int64_t minute = (tenths % TENTHS_PER_UNIT) / TENTHS_PER_MINUTE;
  const int64_t rest = tenths % TENTHS_PER_MINUTE;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(whole));
  QString out = QString::fromLatin1(text) + unit + QLatin1Char(' ');
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(minute));
  out += QString::fromLatin1(text) + minutes + QLatin1Char(' ');
  std::snprintf(text, sizeof text, "%02lld.%lld", static_cast<long long>(rest / 10), static_cast<long long>(rest % 10));
  return out + QString::fromLatin1(text) + seconds;
}

// Tenths of `seconds`, ties to the even tenth.
int64_t tenths_of(double seconds) { return std::llround(round_half_even(seconds, 1) * 10.0); }

}  // namespace

QString format_position(std::optional<double> ra_deg, std::optional<double> dec_deg) {
  if (!ra_deg || !dec_deg || !std::isfinite(*ra_deg) || !std::isfinite(*dec_deg)) return QStringLiteral("unknown");
  double ra = std::fmod(*ra_deg, 360.0);
  if (ra < 0) ra += 360.0;
  // 24h 00m 00.0s is the same place as 0h.
  const int64_t ra_tenths = tenths_of(ra / 15.0 * 3600.0) % TENTHS_PER_DAY;
  const double dec = std::min(std::fabs(*dec_deg), 90.0);
  const QString sign = *dec_deg >= 0 ? QStringLiteral("+") : QStringLiteral("-");
  return sexagesimal(ra_tenths, QLatin1Char('h'), QLatin1Char('m'), QLatin1Char('s')) + QStringLiteral("   ") + sign +
         sexagesimal(tenths_of(dec * 3600.0), QChar(0x00B0), QChar(0x2032), QChar(0x2033));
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
    item->setData(Qt::UserRole, q(match.obj.name));
  }
  layout->addWidget(list_, 1);
  const bool matches = !candidate.matches.empty();
  no_match_->setVisible(!matches);
  list_->setVisible(matches);
  if (matches) {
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
  connect(list_, &QListWidget::currentItemChanged, this, &TargetDialog::update_ok);
  connect(list_, &QListWidget::itemSelectionChanged, this, &TargetDialog::update_ok);
  update_ok();
}

QPushButton* TargetDialog::ok_button() const { return buttons_->button(QDialogButtonBox::Ok); }

std::optional<QString> TargetDialog::selected_name() const {
  const QString typed = name_->text().trimmed();
  if (!typed.isEmpty()) return typed;
  const QListWidgetItem* current = list_->currentItem();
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
