#pragma once
// Outside text (names from headers, project names, paths) is never read as markup. Labels take
// it with the plain-text format; tooltips and other places that guess the format take it
// through these helpers. GUI thread only.

#include <QString>

namespace corvane::ui::kit {

// `text` as a tooltip that shows it literally: unchanged when the toolkit would not take it for
// markup, else escaped inside a paragraph (line breaks kept).
QString plain_tooltip(const QString& text);

// `text` escaped for a rich-text label that cannot be plain (markup characters and line breaks).
QString escaped(const QString& text);

// `text` with a zero-width break opportunity after every "_", "-", ".", "/" and "\\", so a
// wrapped label can break a long file name or path that has no blank.
QString breakable(const QString& text);

// Python-style quoted name for log lines: 'scan', or "it's" when the name holds a quote.
QString quoted_name(const QString& name);

}  // namespace corvane::ui::kit
