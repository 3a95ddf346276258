#pragma once
// Shared by the widget-kit tests: the dark theme applied for every test, and a hostile outside
// name that must always show literally.

#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <ostream>

#include "ui/theme_support.hpp"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace corvane::test {

inline const QString HOSTILE = QStringLiteral("<b>M31</b> & <img src=x>");

class KitTest : public ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    apply(QStringLiteral("dark"));
  }
};

// What a person reads in a label: its text, as plain text or as the rendered markup.
inline QString shown_text(const QLabel& label) {
  if (label.textFormat() == Qt::PlainText) return label.text();
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText();
}

// What a tooltip reads, with the toolkit's own format guess.
inline QString shown_tooltip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

}  // namespace corvane::test
