/*
 * Copies the text into a new string piece by piece, swapping in values as their keys are met.
 */
#include "ui/window/fill.hpp"

#include <algorithm>

namespace corvane::ui::window {

QString fill(const QString& text, std::initializer_list<std::pair<QString, QString>> values) {
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(QLatin1Char('{'), at);
    if (open < 0) break;
    const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
    if (close < 0) break;
    out += text.mid(at, open - at);
    const QString key = text.mid(open + 1, close - open - 1);
    const auto* found = std::find_if(values.begin(), values.end(), [&key](const auto& v) { return v.first == key; });
    if (found != values.end()) {
      out += found->second;
      at = close + 1;
    } else {
      // Only the brace is copied and the search resumes right behind it: in "{a {count}" the key
      // "a {count" is unknown, yet "{count}" is still found.
      out += QLatin1Char('{');
      at = open + 1;
    }
  }
  out += text.mid(at);
  return out;
}

}  // namespace corvane::ui::window
