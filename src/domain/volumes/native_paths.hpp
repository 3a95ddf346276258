#pragma once
// Absolute path texts as a given system spells them: drive and anchor, parent, containment and
// equality with that system's separators and letter case. Pure text rules, so the Windows forms
// can be checked on any system.

#include <string>
#include <string_view>

#include "platform/volume_facts.hpp"

namespace corvane::native_paths {

using platform::System;

bool is_separator(char c, System system);
// The drive part: "E:" or "\\host\share" on Windows; empty elsewhere and for plain paths.
std::string drive(std::string_view path, System system);
// The drive with its root separator ("E:\", "\\host\share\", "/"); empty for a relative path.
std::string anchor(std::string_view path, System system);
// The folder holding `path`; an anchor is its own parent.
std::string parent(std::string_view path, System system);
// Trailing separators removed, except where they make the anchor.
std::string without_trailing_separators(std::string_view path, System system);
// Whether two absolute paths name one place: separators unified and letter case ignored on
// Windows, exact elsewhere (trailing separators never matter).
bool same(std::string_view a, std::string_view b, System system);
// Whether `path` is `root` or lies below it, compared as `same` does.
bool within(std::string_view path, std::string_view root, System system);
// `relative` (with "/" separators) appended to `folder` with the system's separator.
std::string join(std::string_view folder, std::string_view relative, System system);

}  // namespace corvane::native_paths
