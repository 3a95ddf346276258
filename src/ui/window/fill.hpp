#pragma once
// Fills the named places ("{name}") of a translated text in one pass, so a value that itself
// holds a brace pair (a file name) is never filled again.

#include <QString>
#include <initializer_list>
#include <utility>

namespace corvane::ui::window {

// `text` with every "{key}" of `values` replaced by its value; unknown places stay as written.
QString fill(const QString& text, std::initializer_list<std::pair<QString, QString>> values);

}  // namespace corvane::ui::window
