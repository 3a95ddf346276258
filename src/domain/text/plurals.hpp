#pragma once
// Counted nouns ("1 light", "5 lights"): the singular text for exactly one, the plural
// otherwise, looked up in the installed catalogues (context "Plurals") on every call so the
// language chosen at start applies. Counts are plain digits, never grouped.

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
