/*
 * Turns a frame's stored header into aligned plain text and shows it in a read-only dialog. The
 * constructor calls the static formatter once and hands the resulting string to the text widget,
 * so the JSON value is not needed afterwards. The formatter relies on the file-local helpers for
 * the text of each value and for measuring keywords.
 */
#include "ui/files/stored_header_dialog.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::files {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("StoredHeaderDialog", text); }

// Strings are taken out directly, so they appear without JSON quotes. Signed and unsigned integers
// are read separately because an unsigned value above the int64_t maximum would turn negative if
// read as signed. Nulls inside a map take the default branch, as lists and maps do.
QString value_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::number_integer: return QString::number(value.get<int64_t>());
    case Json::value_t::number_unsigned: return QString::number(value.get<uint64_t>());
    case Json::value_t::number_float: return QString::fromStdString(float_text(value.get<double>()));
    default: return QString::fromStdString(json_shown(value));
  }
}

// Characters as a person counts them (code points), not UTF-16 units.
qsizetype width_of(const QString& text) { return text.toUcs4().size(); }

}  // namespace

QString StoredHeaderDialog::format_header(const Json& header) {
  if (header.is_null()) return {};
  // A header some other writer stored as something other than a map is shown as it is.
  if (!header.is_object()) return value_text(header);
  // The widest keyword must be known before any line is built, hence two passes. With EXPTIME and
  // GAIN the width is 7, so GAIN gets 7 - 4 = 3 spaces; the count is never negative.
  qsizetype width = 0;
  for (auto it = header.begin(); it != header.end(); ++it)
    width = std::max(width, width_of(QString::fromStdString(it.key())));
  QStringList lines;
  for (auto it = header.begin(); it != header.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    lines.append(key + QString(width - width_of(key), QLatin1Char(' ')) + QStringLiteral(" = ") +
                 value_text(it.value()));
  }
  return lines.join(QLatin1Char('\n'));
}

StoredHeaderDialog::StoredHeaderDialog(const QString& file_name, const Json& header, QWidget* parent)
    : kit::FittedDialog(parent) {
  setWindowTitle(window::fill(tx("Stored FITS header — {name}"), {{QStringLiteral("name"), file_name}}));
  resize(720, 560);
  auto* column = new QVBoxLayout(this);
  column->addWidget(kit::label(tx("These are the header values stored in the catalogue. Existing entries do not "
                                  "retain repeated cards, comments or the exact original card order."),
                               QStringLiteral("body"), QStringLiteral("muted")));
  text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  // The padding counts characters, so the equals signs line up only in a fixed-width font.
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setPlainText(format_header(header));
  column->addWidget(text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so pressing it emits rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

}  // namespace corvane::ui::files
