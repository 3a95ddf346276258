/*
 * Prepares outside text for places that may interpret it, by escaping markup, adding break points
 * or quoting; each function returns a new string and keeps no state.
 */
#include "ui/kit/text.hpp"

#include <QTextDocument>

namespace corvane::ui::kit {

QString plain_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString breakable(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    out += c;
    if (c == u'_' || c == u'-' || c == u'.' || c == u'/' || c == u'\\') out += QChar(0x200B);
  }
  return out;
}

QString escaped(const QString& text) {
  QString out = text.toHtmlEscaped();
  // Must follow the escaping, which would otherwise turn the inserted tags into visible text.
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

QString quoted_name(const QString& name) {
  // Double quotes serve only names with a single quote and no double one; with both, single quotes
  // are used and inner ones get a backslash.
  const QChar quote = name.contains(QLatin1Char('\'')) && !name.contains(QLatin1Char('"')) ? QLatin1Char('"')
                                                                                           : QLatin1Char('\'');
  QString out = quote;
  for (const QChar c : name) {
    if (c == QLatin1Char('\\') || c == quote) out += QLatin1Char('\\');
    if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\\n");
      continue;
    }
    out += c;
  }
  out += quote;
  return out;
}

}  // namespace corvane::ui::kit
