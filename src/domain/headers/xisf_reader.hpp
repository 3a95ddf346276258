#pragma once
// The FITS keywords an XISF file carries in its XML header: the kind of frame a pipeline output
// was made from and its target. One bounded read of at most 16 bytes plus the announced header,
// never the image. No failure leaves this module: a file that is not a readable XISF header
// gives nothing. Stateless; safe to call from any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace corvane::xisf_reader {

namespace fs = std::filesystem;

inline constexpr std::string_view SIGNATURE{"XISF0100"};
inline constexpr std::string_view SUFFIX{".xisf"};
inline constexpr std::string_view REGISTRATION_SUFFIX{".xdrz"};
inline constexpr size_t MAX_HEADER_BYTES = 67'108'864;

// Keyword name → text, whole number or real number, in the order of first occurrence (a JSON
// object, as it is stored).
using KeywordMap = Json;

// The keyword map of an ".xisf" file (suffix compared without case), or nothing.
std::optional<KeywordMap> read_keywords(const fs::path& path);
// The same for the bytes of a file (or its beginning) held in memory; the suffix is not checked.
std::optional<KeywordMap> parse_keywords(std::string_view file_bytes);

// A quoted text (trimmed inside the quotes), else a real number when the text holds "." or "e",
// else a whole number, else the trimmed text itself.
Json parse_value(std::string_view raw);

// "dark_flat", "bias", "dark", "flat", "light" or nothing: what the output was made from.
std::optional<std::string> frame_type_of(const std::optional<KeywordMap>& keywords);
// The raw OBJECT text, trimmed, or nothing.
std::optional<std::string> object_of(const std::optional<KeywordMap>& keywords);

}  // namespace corvane::xisf_reader
