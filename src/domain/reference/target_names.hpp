#pragma once
// Whether a header's OBJECT text names a target, and the tidy name of a target. The raw text
// stays on the frame; projects carry the tidy name. Pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::target_names {

// OBJECT values that name no target, compared with all white space removed and lower-cased.
inline constexpr std::string_view NON_TARGET_OBJECTS[] = {"-",        "none",       "target", "unknown",
                                                          "notarget", "flatwizard", "n/a"};

// True when the value names a target: not absent, not blank, not one of NON_TARGET_OBJECTS
// ("No Target", "Flat Wizard" and "N / A" name none).
bool is_target(const std::optional<std::string>& value);
bool is_target(std::string_view value);

// White space runs collapsed to one blank and the ends trimmed; a catalogue designation in any
// usual spelling ("m 031", "NGC-869", "sh2155", "barnard 33") becomes the catalogue's prefix,
// a blank, the number without leading zeros and an upper-case letter suffix ("M 31",
// "NGC 869", "Sh2 155", "B 33"). Anything else, proper names included, keeps its collapsed text.
std::string normalise_target_name(std::string_view text);

}  // namespace corvane::target_names
