#pragma once
// Counted nouns ("1 light", "5 lights"): the singular text for exactly one, the plural
// otherwise, looked up in the installed catalogues (context "Plurals") on every call so the
// language chosen at start applies. Counts are plain digits, never grouped.
//
// Every other counted text of the program ("1 target: IC 1396", "2 folders could not be read")
// is written one way: the English text with "%n" where the count goes, passed with the count to
// `QCoreApplication::translate(context, "…%n…", disambiguation, n)` in one string literal run
// (no text built around the count), other places filled afterwards with `fill`. Its forms go
// into the catalogues as a numerus message: translations/en/<Context>.ts holds the English one
// and many ("%n target" / "%n targets"), translations/de/<Context>.ts the German ones. Never
// "(s)" in what is shown, never a text chosen by `count == 1` in code. The test
// `CountedTexts` (test_quantities) finds every "%n" text of src/ and fails while either
// catalogue lacks its forms.

#include <cstdint>
#include <string>

namespace corvane::plurals {

std::string files(int64_t count);
std::string frames(int64_t count);
std::string lights(int64_t count);
std::string subframes(int64_t count);
std::string nights(int64_t count);
// For use after a preposition inside a sentence; a separate entry so translations can inflect.
std::string nights_after_preposition(int64_t count);
std::string projects_after_preposition(int64_t count);
std::string sessions(int64_t count);
std::string observing_sessions(int64_t count);
std::string projects(int64_t count);
std::string cameras(int64_t count);
std::string raw_files(int64_t count);

}  // namespace corvane::plurals
