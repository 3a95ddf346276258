#pragma once
// A word-wrapped, plain-text label of a card whose sizes are measured once for everything that
// decides them. A list of cards shows many labels of the same text and font (headings of facts,
// the same dates, the same warnings), and a rebuild shows them all again; while a window settles
// its layouts ask each label the same sizes many times over. Every answer equals that of a plain
// label with the same text, font, margins, alignment, flags and screen. A label given a minimum
// or maximum size of its own is measured afresh every time. GUI thread only.

#include <QLabel>
#include <QString>

namespace corvane::ui::backup {

class WrappedText : public QLabel {
  Q_OBJECT
 public:
  // The text shows as it is (never as markup), in the style `role` and, when given, `tone`.
  explicit WrappedText(const QString& text, const QString& role = QStringLiteral("body"), const QString& tone = {},
                       QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

  // Drops every measure taken, as in a session that has shown no card yet.
  static void forget_measures();
};

}  // namespace corvane::ui::backup
