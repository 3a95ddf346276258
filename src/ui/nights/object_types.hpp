#pragma once
// The word shown for a deep-sky object's type code. The catalogue keeps the source's code, the
// same in every language; the word is translated (context "ObjectTypes") each time it is asked
// for, so a language installed later applies. Any thread that may translate.

#include <QString>
#include <optional>

namespace corvane::ui::nights {

// Empty for an absent or empty code; the translated word for a known code (matched exactly,
// case-sensitive); any other code unchanged, so an unknown type is shown rather than hidden.
QString type_name(const std::optional<QString>& code);

}  // namespace corvane::ui::nights
