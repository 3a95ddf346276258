#pragma once
// The header keywords and values the catalogue kept for one frame when it was scanned, shown
// read-only beside a note on what that record cannot hold. The file itself is never opened; the
// dialog keeps its own copy of the text, so later catalogue changes leave it as it was. Texts in
// context "StoredHeaderDialog"; keywords and values are shown as plain text. GUI thread only.

#include <QString>

#include "ui/kit/dialogs.hpp"
#include "util/json.hpp"

class QPlainTextEdit;

namespace corvane::ui::files {

class StoredHeaderDialog : public kit::FittedDialog {
  Q_OBJECT
 public:
  // `header`: keyword → value in stored order; null counts as an empty map.
  StoredHeaderDialog(const QString& file_name, const Json& header, QWidget* parent = nullptr);

  // One line per keyword, keywords padded to one width, then " = " and the value: texts as
  // they are, whole numbers in decimal, fractional ones in their shortest form with a point or
  // an exponent, logical values "True"/"False", lists and maps as JSON with sorted keys.
  // Lines joined by newlines; an empty map gives an empty text.
  static QString format_header(const Json& header);

  QPlainTextEdit* text;
};

}  // namespace corvane::ui::files
