/*
 * Checks names and relative paths against Windows or other systems' rules, and words each refusal
 * as an Issue. split_relative cuts a path into names, passes them to name_issue and throws on the
 * first problem. An Issue fills its template once, when constructed; stored ones come back through
 * JSON with their old text. next_step does the UTF-8 decoding for escaping, shortening and length
 * counting, so these agree on what one character is. name_rules measures how a destination treats
 * letter case, and NameRules::key turns a name into a form that can be compared under those rules.
 */
#include "domain/fileops/destination.hpp"

#include <algorithm>
#include <cerrno>

#include "util/text.hpp"

namespace corvane::destination {
namespace {

// One step through UTF-8 text: the code point (negative for a byte that is not UTF-8) and the
// bytes it took.
struct Step {
  int32_t code_point;
  size_t bytes;
};

// Needs at < text.size(). Every result takes at least one byte, so loops that add bytes come to an
// end. A broken sequence gives up only its first byte: E2 82 at the end of a text is two steps of
// -1, not one.
Step next_step(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  int32_t cp = 0;
  // C0 and C1 are left out because they could only begin overlong two-byte forms. That is why the
  // overlong check at the end looks only at lengths 3 and 4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {-1, 1};
  }
  if (at + length > text.size()) return {-1, 1};
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if ((c & 0xC0) != 0x80) return {-1, 1};
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and values beyond Unicode are not UTF-8; an encoded surrogate (as a Windows
  // name with an unpaired one arrives) is kept as one character.
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return {-1, 1};
  return {cp, length};
}

bool is_separator(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

// The parameter is unsigned because a plain char may be signed; bytes of 0x80 and above would then
// be negative and pass for control characters.
bool windows_forbidden(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

[[noreturn]] void refuse(Issue issue) { throw TargetRefusedError(std::move(issue)); }

const char HEX[] = "0123456789abcdef";

}  // namespace

std::string path_text(const fs::path& path) {
#if defined(_WIN32)
  // On Windows, path.string() would convert to the active code page and could lose characters, so
  // the text is taken as UTF-8. Elsewhere the bytes of the path are returned unchanged.
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
#else
  return path.string();
#endif
}

// The char8_t string tells fs::path that the bytes are UTF-8; plain char would be read in the code
// page on Windows.
fs::path text_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

Value::Value(const fs::path& path) : value_(path_text(path)) {}

std::string Value::str() const {
  if (is_integer()) return std::to_string(std::get<int64_t>(value_));
  return std::get<std::string>(value_);
}

std::string character_literal(std::string_view text) {
  std::string out = "'";
  for (size_t at = 0; at < text.size();) {
    const Step step = next_step(text, at);
    const int32_t cp = step.code_point;
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      // A valid control character prints its code point, a bad byte its own value, so U+0085 and a
      // lone byte 0x85 both become \x85. Neither exceeds 0xFF, so two digits are enough.
      const unsigned value = cp < 0 ? static_cast<unsigned char>(text[at]) : static_cast<unsigned>(cp);
      out += "\\x";
      out += HEX[value >> 4];
      out += HEX[value & 0xF];
    } else {
      out.append(text.substr(at, step.bytes));
    }
    at += step.bytes;
  }
  out += "'";
  return out;
}

// Reads the template once from left to right and gives up entirely on the first error, without a
// partial text. Inserted values are not scanned again, so braces in a file name stay as they are.
std::optional<std::string> format_template(std::string_view t, const Values& values) {
  std::string out;
  out.reserve(t.size() + 32);
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '{') {
      // Doubled braces are tested before a field is looked for. With name = x, "{{{name}}}"
      // becomes "{", then x, then "}", which is "{x}".
      if (i + 1 < t.size() && t[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      const size_t end = t.find('}', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view field = t.substr(i + 1, end - i - 1);
      bool literal = false;
      // The size test leaves a bare "{!r}" untouched, so the check below refuses it for its "!".
      // Any other conversion, format, index or member access is refused there too.
      if (field.size() > 2 && field.substr(field.size() - 2) == "!r") {
        literal = true;
        field.remove_suffix(2);
      }
      if (field.empty() || field.find_first_of("{!:[.") != std::string_view::npos) return std::nullopt;
      const Value* value = nullptr;
      for (const auto& [name, v] : values) {
        if (name == field) {
          value = &v;
          break;
        }
      }
      if (!value) return std::nullopt;
      // "!r" has no effect on an integer, which is written in plain decimal.
      out += literal && !value->is_integer() ? character_literal(value->str()) : value->str();
      i = end + 1;
    } else if (c == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return std::nullopt;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string _short(std::string_view name) {
  constexpr size_t WHOLE = 48;
  constexpr size_t KEPT = 45;
  size_t characters = 0;
  size_t cut = 0;
  for (size_t at = 0; at < name.size();) {
    at += next_step(name, at).bytes;
    ++characters;
    // The cut is noted at the end of the 45th character, never inside a multi-byte one. Names of
    // 46 to 48 characters still come back whole; one of 49 becomes 45 and the ellipsis.
    if (characters == KEPT) cut = at;
  }
  if (characters <= WHOLE) return std::string(name);
  return std::string(name.substr(0, cut)) + "\u2026";
}

std::string_view duplicate_template(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
      {DUPLICATE_RETAINED_MISSING, english::DUPLICATE_RETAINED_MISSING},
      {DUPLICATE_RETAINED_CHANGED, english::DUPLICATE_RETAINED_CHANGED},
      {DUPLICATE_RETAINED_UNREADABLE, english::DUPLICATE_RETAINED_UNREADABLE},
      {DUPLICATE_SURPLUS_CHANGED, english::DUPLICATE_SURPLUS_CHANGED},
      {DUPLICATE_SURPLUS_UNREADABLE, english::DUPLICATE_SURPLUS_UNREADABLE},
      {DUPLICATE_CATALOGUE_CHANGED, english::DUPLICATE_CATALOGUE_CHANGED},
      {DUPLICATE_LAST_NAME, english::DUPLICATE_LAST_NAME},
  };
  for (const auto& [c, text] : TABLE) {
    if (c == code) return text;
  }
  // An unknown code gives an empty view, which is also a valid template and would make an Issue
  // with empty text, so check for it first.
  return {};
}

Issue::Issue(std::string_view code, std::string_view template_text, Values values)
    : code_(code), values_(std::move(values)) {
  // This must read values_, since the parameter has already been moved from.
  std::optional<std::string> text = format_template(template_text, values_);
  if (!text) throw ValueError("the issue template '" + std::string(template_text) + "' cannot be filled");
  text_ = std::move(*text);
}

// The text is not checked against the values or any template, so a stored sentence keeps its
// wording even if the template has since changed.
Issue Issue::restored(std::string code, std::string text, Values values) {
  Issue out;
  out.code_ = std::move(code);
  out.text_ = std::move(text);
  out.values_ = std::move(values);
  return out;
}

// The pointer leads into this issue's own list and is valid only while that list is unchanged. The
// first entry wins if a name occurs twice.
const Value* Issue::value(std::string_view name) const {
  for (const auto& [n, v] : values_) {
    if (n == name) return &v;
  }
  return nullptr;
}

Json to_json(const Issue& issue) {
  Json values = Json::object();
  // If a name occurs twice, the later value replaces the earlier one in the record.
  for (const auto& [name, value] : issue.values()) {
    if (value.is_integer()) {
      values[name] = value.integer();
    } else {
      values[name] = value.str();
    }
  }
  return Json{{"code", issue.code()}, {"text", issue.text()}, {"values", values}};
}

// One value of another type, such as a boolean, a fraction or null, rejects the whole record.
// Extra keys beside the three are ignored.
std::optional<Issue> issue_from_json(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto code = record.find("code");
  const auto text = record.find("text");
  const auto values = record.find("values");
  if (code == record.end() || text == record.end() || values == record.end()) return std::nullopt;
  if (!code->is_string() || !text->is_string() || !values->is_object()) return std::nullopt;
  Values out;
  for (auto it = values->begin(); it != values->end(); ++it) {
    // The JSON library also counts unsigned numbers as integers, so they are told apart first. An
    // unsigned 9223372036854775808 is refused, as it does not fit int64_t.
    if (it.value().is_string()) {
      out.emplace_back(it.key(), Value(it.value().get<std::string>()));
    } else if (it.value().is_number_integer() && !it.value().is_number_unsigned()) {
      out.emplace_back(it.key(), Value(it.value().get<int64_t>()));
    } else if (it.value().is_number_unsigned() && it.value().get<uint64_t>() <= uint64_t(INT64_MAX)) {
      out.emplace_back(it.key(), Value(static_cast<int64_t>(it.value().get<uint64_t>())));
    } else {
      return std::nullopt;
    }
  }
  return Issue::restored(code->get<std::string>(), text->get<std::string>(), std::move(out));
}

const std::string& Reason::text() const {
  if (const Issue* issue = std::get_if<Issue>(&reason_)) return issue->text();
  return std::get<std::string>(reason_);
}

// The base class is built before the member, so it reads the text before the issue is moved into
// issue_.
DestinationError::DestinationError(Issue issue) : PermissionError(issue.text(), EPERM), issue_(std::move(issue)) {}

// ----- Name rules -----

int64_t units(std::string_view text, bool windows) {
  if (!windows) return static_cast<int64_t>(text.size());
  int64_t count = 0;
  for (size_t at = 0; at < text.size();) {
    const Step step = next_step(text, at);
    // Characters from U+10000 up take a surrogate pair in UTF-16. "a" followed by U+1F52D is 3
    // units on Windows and 5 bytes elsewhere.
    count += step.code_point >= 0x10000 ? 2 : 1;
    at += step.bytes;
  }
  return count;
}

std::optional<Issue> name_issue(std::string_view name, bool windows) {
  // The empty name has to go first, because name.back() further down needs at least one character.
  // ".." and "." also precede the trailing-dot rule, so they get their own codes.
  if (name.empty()) return Issue(EMPTY_NAME, english::EMPTY_NAME);
  if (name == "..") return Issue(OUTSIDE, english::OUTSIDE_PARENT);
  if (name == ".") return Issue(DOT_NAME, english::DOT_NAME);
  if (windows) {
    for (const char c : name) {
      if (windows_forbidden(static_cast<unsigned char>(c))) {
        return Issue(FORBIDDEN_CHARACTER, english::FORBIDDEN_WINDOWS,
                     {{"name", _short(name)}, {"character", std::string(1, c)}});
      }
    }
    if (name.back() == '.' || name.back() == ' ') return Issue(TRAILING, english::TRAILING, {{"name", _short(name)}});
    // Only the part before the first dot counts, without its trailing spaces: "con.tar.gz" and
    // "nul .txt" are both refused, "console.txt" is not.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string upper = to_upper(stem);
    for (const std::string_view device : WINDOWS_DEVICE_NAMES) {
      if (upper == device) return Issue(RESERVED, english::RESERVED, {{"name", _short(name)}});
    }
    return std::nullopt;
  }
  const bool slash = name.find('/') != std::string_view::npos;
  if (slash || name.find('\0') != std::string_view::npos) {
    return Issue(FORBIDDEN_CHARACTER, english::FORBIDDEN_HERE,
                 {{"name", _short(name)}, {"character", slash ? "/" : "\\x00"}});
  }
  return std::nullopt;
}

std::vector<std::string> split_relative(std::string_view relative, bool windows) {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Tested before the names are split, so that "C:x" is reported as a drive and not as a forbidden
  // colon.
  if (windows && relative.size() >= 2 && is_letter(relative[0]) && relative[1] == ':') {
    refuse(Issue(ABSOLUTE, english::ABSOLUTE_DRIVE, {{"part", std::string(relative.substr(0, 2))}}));
  }
  if (!relative.empty() && is_separator(relative[0], windows)) {
    refuse(Issue(ABSOLUTE, english::ABSOLUTE_TOP, {{"part", _short(relative)}}));
  }
  std::vector<std::string> names;
  size_t start = 0;
  // The loop runs one past the end to store the last name. "a//b" and "a/" both yield an empty
  // name, as does an empty path, and name_issue then refuses them; a returned list therefore has
  // at least one name.
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || is_separator(relative[i], windows)) {
      names.emplace_back(relative.substr(start, i - start));
      start = i + 1;
    }
  }
  for (const std::string& name : names) {
    if (auto issue = name_issue(name, windows)) refuse(std::move(*issue));
  }
  return names;
}

bool redirects(const platform::files::Status& status) {
  constexpr uint32_t NAME_SURROGATE = 0x20000000;
  return status.is_link() || (status.reparse_tag & NAME_SURROGATE) != 0;
}

std::string NameRules::key(std::string_view name) const {
  // Windows names are only upper-cased, without normalisation, so composed and decomposed accents
  // stay different names there.
  if (windows) return case_insensitive ? simple_upper(name) : std::string(name);
  std::string out(name);
  if (normalisation_insensitive) out = nfd(out);
  // Normalising again is needed because case folding can undo the decomposed form. The result
  // serves for comparison only and is not a name to write to disk.
  if (case_insensitive) out = nfd(casefold(out));
  return out;
}

std::vector<std::string> NameRules::path_key(const std::vector<std::string>& names) const {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(key(name));
  return out;
}

// Looks up existing entries under their name with the case swapped. If both spellings lead to the
// same device and file id, case is ignored; if the swapped one finds nothing or another file, case
// matters. The first candidate that can be read decides.
std::optional<bool> _probe_case(const fs::path& folder) {
  namespace files = platform::files;
  constexpr size_t ENTRIES = 64;
  std::vector<std::pair<fs::path, fs::path>> candidates;  // (the entry, its name with case swapped)
  try {
    for (const std::string& name : files::list_names(folder, ENTRIES)) {
      const std::string swapped = swap_case(name);
      // A name without letters, such as "2024-01", swaps to itself and proves nothing.
      if (swapped != name) candidates.emplace_back(folder / name, folder / swapped);
    }
  } catch (const std::exception&) {
    // An unlistable folder offers no entries; the folder itself may still decide.
  }
  fs::path self = folder.lexically_normal();
  // A trailing separator leaves an empty last part, so "/a/b/" is reduced to "/a/b" to get a name
  // to swap.
  if (!self.has_filename() && self.has_parent_path()) self = self.parent_path();
  if (self.has_filename()) {
    try {
      const fs::path parent = self.parent_path();
      const std::string name = path_text(self.filename());
      const std::string swapped = swap_case(name);
      // The folder's own name is stored in its parent. If the two are on different devices, as at
      // a mount point, the lookup would measure the parent's file system instead.
      if (swapped != name && files::status(self, true).device == files::status(parent, true).device) {
        candidates.emplace_back(self, parent / swapped);
      }
    } catch (const std::exception&) {
      // The top of a volume, or a parent that cannot be read: not a candidate.
    }
  }
  for (const auto& [entry, swapped] : candidates) {
    try {
      const auto first = files::status_if_exists(entry, true);
      const auto second = files::status_if_exists(swapped, true);
      if (!first || !second) return false;
      return first->device == second->device && first->file_id == second->file_id;
    } catch (const std::exception&) {
      continue;
    }
  }
  return std::nullopt;
}

NameRules name_rules(const fs::path& folder) {
  const std::optional<bool> probe = _probe_case(folder);
  NameRules rules;
  // Without a measurement, Windows and macOS are taken to ignore case and other systems to respect
  // it. Normalisation is not measured at all but set by platform.
  rules.case_insensitive = probe.value_or(WINDOWS || MACOS);
  rules.normalisation_insensitive = MACOS;
  rules.measured = probe.has_value();
  return rules;
}

int64_t _name_limit(const fs::path& folder) { return platform::files::name_max(folder).value_or(255); }

PathLimits _path_limits(const fs::path& folder) {
  if (WINDOWS) return _long_paths_enabled() ? PathLimits{32766, 32766} : PathLimits{259, 247};
  // PATH_MAX counts the closing NUL, which units does not, so one is taken off: 4096 becomes 4095.
  // The fallbacks do the same.
  if (const auto longest = platform::files::path_max(folder)) return {*longest - 1, *longest - 1};
  const int64_t fallback = MACOS ? 1024 - 1 : 4096 - 1;
  return {fallback, fallback};
}

bool _long_paths_enabled() {
#if defined(_WIN32)
  return platform::files::long_paths_enabled();
#else
  return true;
#endif
}

std::optional<DeviceFileId> _identity(const platform::files::Status& status) {
  // Files that all report id 0 would otherwise compare as one and the same file.
  if (status.file_id == 0) return std::nullopt;
  return DeviceFileId{status.device, status.file_id};
}

// Compares text only: links, ".." and a trailing separator are not resolved. Under Windows rules
// "C:/Data" equals "c:\data".
bool _same_path(const fs::path& first, const fs::path& second, bool windows) {
  std::string a = path_text(first);
  std::string b = path_text(second);
  if (!windows) return a == b;
  std::replace(a.begin(), a.end(), '/', '\\');
  std::replace(b.begin(), b.end(), '/', '\\');
  return to_lower(a) == to_lower(b);
}

}  // namespace corvane::destination
