#pragma once
// Why a file may not be written somewhere, and the name rules every writer shares.
//
// An `Issue` is an English sentence that also carries a machine code and the values put into
// it; pages word it again by its code (`describe` of ui/fileops/destination_text) and never read
// the sentence. A `Reason` passed between plans, runs and pages is an issue or a plain text.
// The `DestinationError` family raises an issue before anything of a file is written.
//
// The name rules (`units`, `name_issue`, `split_relative`, `NameRules`, limits) are those of the
// running system; the functions taking `windows` can apply either rule set anywhere. Nothing here
// writes to the disk; `name_rules` and the limits only read the destination.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/file_system.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::destination {

namespace fs = std::filesystem;

#if defined(_WIN32)
inline constexpr bool WINDOWS = true;
#else
inline constexpr bool WINDOWS = false;
#endif
#if defined(__APPLE__)
inline constexpr bool MACOS = true;
#else
inline constexpr bool MACOS = false;
#endif

// ----- Issue codes -----

inline constexpr std::string_view OUTSIDE = "outside";
inline constexpr std::string_view ABSOLUTE = "absolute";
inline constexpr std::string_view EMPTY_NAME = "empty_name";
inline constexpr std::string_view DOT_NAME = "dot_name";
inline constexpr std::string_view FORBIDDEN_CHARACTER = "forbidden_character";
inline constexpr std::string_view TRAILING = "trailing";
inline constexpr std::string_view RESERVED = "reserved";
inline constexpr std::string_view NAME_TOO_LONG = "name_too_long";
inline constexpr std::string_view PATH_TOO_LONG = "path_too_long";
inline constexpr std::string_view LINKED = "linked";
inline constexpr std::string_view LINKED_TARGET = "linked_target";
inline constexpr std::string_view NOT_A_FOLDER = "not_a_folder";
inline constexpr std::string_view OTHER_VOLUME = "other_volume";
inline constexpr std::string_view OCCUPIED = "occupied";
inline constexpr std::string_view COMPANION_CLASH = "companion_clash";
inline constexpr std::string_view COMPANION_EXISTS = "companion_exists";
inline constexpr std::string_view UNREACHABLE = "unreachable";
inline constexpr std::string_view NOT_A_FOLDER_ROOT = "root_not_a_folder";
inline constexpr std::string_view NOT_WRITABLE = "root_not_writable";
inline constexpr std::string_view CHANGED = "changed";
inline constexpr std::string_view NO_SPACE = "no_space";
inline constexpr std::string_view ROUTE_CHANGED = "route_changed";
inline constexpr std::string_view ROUTE_UNCONFIRMED = "route_unconfirmed";
inline constexpr std::string_view SOURCE_REPLACED = "source_replaced";
inline constexpr std::string_view NO_PROOF = "no_proof";
inline constexpr std::string_view SOURCE_ROUTE_CHANGED = "source_route_changed";
inline constexpr std::string_view TEMPLATE_ABSOLUTE = "template_absolute";
inline constexpr std::string_view TEMPLATE_DOTS = "template_dots";
inline constexpr std::string_view TEMPLATE_EMPTY = "template_empty";
inline constexpr std::string_view TEMPLATE_FORMAT = "template_format";
inline constexpr std::string_view TEMPLATE_SYNTAX = "template_syntax";

// The duplicate cleanup's codes; each carries `path`, and its English text is also its wording.
inline constexpr std::string_view DUPLICATE_RETAINED_MISSING = "duplicate_retained_missing";
inline constexpr std::string_view DUPLICATE_RETAINED_CHANGED = "duplicate_retained_changed";
inline constexpr std::string_view DUPLICATE_RETAINED_UNREADABLE = "duplicate_retained_unreadable";
inline constexpr std::string_view DUPLICATE_SURPLUS_CHANGED = "duplicate_surplus_changed";
inline constexpr std::string_view DUPLICATE_SURPLUS_UNREADABLE = "duplicate_surplus_unreadable";
inline constexpr std::string_view DUPLICATE_CATALOGUE_CHANGED = "duplicate_catalogue_changed";
inline constexpr std::string_view DUPLICATE_LAST_NAME = "duplicate_last_name";

// The English templates, by the code they go with. "{name}" takes a value, "{character!r}" the
// character as a quoted, escaped literal, "{{" and "}}" one brace.
namespace english {
inline constexpr std::string_view OUTSIDE_PARENT = "'..' would leave the destination folder";
inline constexpr std::string_view OUTSIDE_FOLDER = "{path} is outside the destination folder";
inline constexpr std::string_view ABSOLUTE_DRIVE = "the path names a drive ({part})";
inline constexpr std::string_view ABSOLUTE_TOP = "the path starts at the top of a disk or a share ({part})";
inline constexpr std::string_view ABSOLUTE_RECORDED = "the recorded original place {path} is not a full path";
inline constexpr std::string_view EMPTY_NAME = "the path contains an empty name";
inline constexpr std::string_view DOT_NAME = "'.' is not a usable name";
inline constexpr std::string_view FORBIDDEN_WINDOWS = "the name '{name}' contains {character!r}, which Windows does not allow";
inline constexpr std::string_view FORBIDDEN_HERE = "the name '{name}' contains {character!r}, which this system does not allow";
inline constexpr std::string_view FORBIDDEN_IN_RULE = "the rule contains {character!r}, which Windows does not allow in a name";
inline constexpr std::string_view TRAILING = "the name '{name}' ends in a dot or a space, which Windows drops";
inline constexpr std::string_view RESERVED = "the name '{name}' is reserved for a device on Windows";
inline constexpr std::string_view NAME_TOO_LONG = "the name '{name}' is {length} characters long; this volume allows {limit}";
inline constexpr std::string_view PATH_TOO_LONG = "the path would be {length} characters long; this system allows {limit}";
inline constexpr std::string_view FOLDER_PATH_TOO_LONG =
    "the folder path would be {length} characters long; this system allows {limit}";
inline constexpr std::string_view LINKED = "the folder '{name}' on the way is a link or a junction";
inline constexpr std::string_view LINKED_REPLACED = "the folder '{name}' on the way was replaced while it was checked";
inline constexpr std::string_view LINKED_TURNED = "the folder '{name}' on the way was turned into a link while it was prepared";
inline constexpr std::string_view LINKED_TARGET = "a link or a junction already sits at the target";
inline constexpr std::string_view NOT_A_FOLDER = "'{name}' on the way is a file, not a folder";
inline constexpr std::string_view OTHER_VOLUME = "the folder '{name}' on the way is on another volume";
inline constexpr std::string_view OCCUPIED_UNREADABLE = "something that cannot be read already sits at the target";
inline constexpr std::string_view OCCUPIED = "a folder or another non-file already sits at the target";
inline constexpr std::string_view COMPANION_SAME_NAME = "two of its companion files would get the same name at the destination";
inline constexpr std::string_view COMPANION_UNWRITABLE = "its companion file '{name}' cannot be written there: {why}";
inline constexpr std::string_view COMPANION_COLLIDES = "its companion file '{name}' would collide with another planned file";
inline constexpr std::string_view COMPANION_EXISTS = "its companion file '{name}' already has something at the destination";
inline constexpr std::string_view UNREACHABLE = "the destination folder {path} cannot be reached";
inline constexpr std::string_view NOT_A_FOLDER_ROOT = "{path} is not a folder";
inline constexpr std::string_view NOT_WRITABLE = "the folder {path} cannot be written: {why}";
inline constexpr std::string_view CHANGED = "the destination folder {path} is no longer the one that was checked: {why}";
inline constexpr std::string_view NO_SPACE = "{needed} bytes are needed and only {free} are free at the destination now";
inline constexpr std::string_view ROUTE_CHANGED = "the way back to {path} no longer leads where the run found the file";
inline constexpr std::string_view ROUTE_UNCONFIRMED =
    "the way back to {path} passes a link or a junction, and this run recorded no route that would confirm it";
inline constexpr std::string_view SOURCE_REPLACED =
    "the file at {path} is no longer the one the run left there; nothing was moved, and the file the run left may "
    "sit under another name in the same folder";
inline constexpr std::string_view NO_PROOF =
    "the run kept no proof of which file it left at {path} ({why}); it is not put back automatically. The file is "
    "still there: move it to {original} by hand";
inline constexpr std::string_view SOURCE_ROUTE_CHANGED = "the folder {path} no longer leads where the plan found the file";
inline constexpr std::string_view TEMPLATE_ABSOLUTE =
    "the rule must describe folders inside the chosen folder, not start at a drive, a share or the top of a disk";
inline constexpr std::string_view TEMPLATE_DOTS = "the rule contains the folder name '{segment}': {why}";
inline constexpr std::string_view TEMPLATE_EMPTY = "the rule contains an empty folder name (two separators in a row)";
inline constexpr std::string_view TEMPLATE_FORMAT =
    "the placeholder {{{name}}} carries a format or a conversion; a rule only takes plain placeholders";
inline constexpr std::string_view TEMPLATE_SYNTAX = "the rule cannot be read: {why}";
inline constexpr std::string_view TEMPLATE_EMPTY_PLACEHOLDER = "the rule contains an empty placeholder {{}}";
inline constexpr std::string_view TEMPLATE_SEPARATOR = "the rule cannot be read: a placeholder contains a separator";

inline constexpr std::string_view DUPLICATE_RETAINED_MISSING =
    "the copy to keep at {path} is missing; reconnect the volume or restore that file, then scan and review the plan "
    "again";
inline constexpr std::string_view DUPLICATE_RETAINED_CHANGED =
    "the copy to keep at {path} no longer matches the saved full hash; scan the files and review the plan again";
inline constexpr std::string_view DUPLICATE_RETAINED_UNREADABLE =
    "the copy to keep at {path} could not be read or held; close other programs or reconnect the volume and review "
    "the plan again";
inline constexpr std::string_view DUPLICATE_SURPLUS_CHANGED =
    "the surplus file at {path} no longer matches the saved full hash; scan the files and review the plan again";
inline constexpr std::string_view DUPLICATE_SURPLUS_UNREADABLE =
    "the surplus file at {path} could not be read or held; close other programs or reconnect the volume and review "
    "the plan again";
inline constexpr std::string_view DUPLICATE_CATALOGUE_CHANGED =
    "the catalogue location or hash of {path} changed; scan and review the plan again";
inline constexpr std::string_view DUPLICATE_LAST_NAME =
    "the copy to keep at {path} has no name distinct from the surplus file; nothing can be cleared out";
}  // namespace english

// The English template of each duplicate-cleanup code (empty for any other code).
std::string_view duplicate_template(std::string_view code);

// ----- Issue -----

// A value put into a sentence: a text or an integer. A path is kept as its text in the running
// system's notation.
class Value {
 public:
  Value(std::string text) : value_(std::move(text)) {}
  Value(std::string_view text) : value_(std::string(text)) {}
  Value(const char* text) : value_(std::string(text)) {}
  Value(const fs::path& path);
  template <class Integer>
    requires std::is_integral_v<Integer>
  Value(Integer number) : value_(static_cast<int64_t>(number)) {}

  bool is_integer() const { return std::holds_alternative<int64_t>(value_); }
  // The integer; 0 for a text.
  int64_t integer() const { return is_integer() ? std::get<int64_t>(value_) : 0; }
  // How the value is written in a sentence: the text, or the integer in decimal.
  std::string str() const;
  bool operator==(const Value&) const = default;

 private:
  std::variant<std::string, int64_t> value_;
};

// Ordered: the order the values were put into the sentence.
using Values = std::vector<std::pair<std::string, Value>>;

// Fills a template: "{name}" with the value's text, "{name!r}" with the quoted literal of
// `character_literal`, "{{" and "}}" with one brace. Absent when the template names a value not
// given, or is malformed (a lone brace, an empty or unknown field form).
std::optional<std::string> format_template(std::string_view template_text, const Values& values);
// A character as a quoted, escaped literal: single quotes, a backslash doubled, tab, line feed and
// carriage return as \t, \n, \r, any other control character as \x and two hex digits.
std::string character_literal(std::string_view text);
// A file or folder name as shown in a sentence: whole up to 48 characters, else its first 45 and
// "…".
std::string _short(std::string_view name);

// Immutable. Compares equal to its English text; copying keeps code, values and text exactly
// (the text is never formatted again).
class Issue {
 public:
  // Formats `template_text` with `values` at once; a template that names a value not given
  // raises ValueError (a fault of the caller, not of outside input).
  Issue(std::string_view code, std::string_view template_text, Values values = {});
  // An issue as it was stored: code, text and values taken as they are.
  static Issue restored(std::string code, std::string text, Values values);

  const std::string& code() const { return code_; }
  const Values& values() const { return values_; }
  const std::string& text() const { return text_; }
  // The value of that name, or nothing.
  const Value* value(std::string_view name) const;

  bool operator==(const Issue&) const = default;
  friend bool operator==(const Issue& issue, std::string_view text) { return issue.text_ == text; }

 private:
  Issue() = default;
  std::string code_;
  std::string text_;
  Values values_;
};

// {"code": …, "text": …, "values": {…}} and back. Reading takes only a record of exactly that
// shape (values texts or integers); anything else gives nothing.
Json to_json(const Issue& issue);
std::optional<Issue> issue_from_json(const Json& record);

// What a plan, a run or a refusal passes on as its reason: an issue or a plain text. Two reasons
// are equal when their texts are.
class Reason {
 public:
  Reason(Issue issue) : reason_(std::move(issue)) {}
  Reason(std::string text) : reason_(std::move(text)) {}
  Reason(std::string_view text) : reason_(std::string(text)) {}
  Reason(const char* text) : reason_(std::string(text)) {}

  // The English text (an issue's sentence, or the plain text).
  const std::string& text() const;
  // The issue, or nothing for a plain text.
  const Issue* issue() const { return std::get_if<Issue>(&reason_); }

  // A text compares through Reason's own conversion.
  friend bool operator==(const Reason& a, const Reason& b) { return a.text() == b.text(); }

 private:
  std::variant<std::string, Issue> reason_;
};

// ----- Errors -----

// Any error that carries an issue for its wording (the destination errors, and the duplicate
// cleanup's copy-unconfirmed error).
class CarriesIssue {
 public:
  virtual ~CarriesIssue() = default;
  virtual const Issue& issue() const = 0;
};

// A write refused because its destination is not the approved one, or has stopped being it.
// Raised before any byte of the file is written or the file is renamed. A PermissionError with
// EPERM whose message is the issue's English text.
class DestinationError : public PermissionError, public CarriesIssue {
 public:
  explicit DestinationError(Issue issue);
  std::string kind() const override { return "DestinationError"; }
  const Issue& issue() const override { return issue_; }

 private:
  Issue issue_;
};

// The approved root itself changed (or its room is gone): nothing further of the plan may run.
class AreaChangedError : public DestinationError {
 public:
  using DestinationError::DestinationError;
  std::string kind() const override { return "AreaChangedError"; }
};

// Only this target, or the way to it, cannot be written; the plan's other items may still run.
class TargetRefusedError : public DestinationError {
 public:
  using DestinationError::DestinationError;
  std::string kind() const override { return "TargetRefusedError"; }
};

// ----- Name rules -----

// The 32 names Windows reserves for devices (upper case; "¹", "²" and "³" in UTF-8).
inline constexpr std::array<std::string_view, 32> WINDOWS_DEVICE_NAMES{
    "AUX",  "CON",  "NUL",  "PRN",  "CONIN$", "CONOUT$", "COM0", "COM1", "COM2", "COM3", "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9",   "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT0", "LPT1", "LPT2",
    "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",   "LPT8",    "LPT9", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};

// The length of a name or path as the file system counts it: UTF-16 code units on Windows (an
// unpaired surrogate or a byte that is not UTF-8 counts 1), bytes elsewhere.
int64_t units(std::string_view text, bool windows = WINDOWS);
// Why `name` is not one valid file or folder name, or nothing.
std::optional<Issue> name_issue(std::string_view name, bool windows = WINDOWS);
// The names of a relative path; TargetRefusedError with the first issue found.
std::vector<std::string> split_relative(std::string_view relative, bool windows = WINDOWS);
// Whether an entry's own status (links not followed) points somewhere else: a symbolic link, or
// on Windows any reparse point with the name-surrogate bit (junctions, mount points).
bool redirects(const platform::files::Status& status);

// How one destination decides that two names are the same file.
struct NameRules {
  bool case_insensitive = false;
  bool normalisation_insensitive = false;
  bool measured = false;  // case_insensitive was measured, not assumed
  bool windows = WINDOWS;

  // The comparison key of one name, and of each name of a path in order.
  std::string key(std::string_view name) const;
  std::vector<std::string> path_key(const std::vector<std::string>& names) const;
  bool operator==(const NameRules&) const = default;
};

// The comparison rules of the destination holding `folder` (reads at most 64 entries).
NameRules name_rules(const fs::path& folder);
// Whether the folder's file system ignores letter case: measured from its entries and itself;
// nothing when no candidate decides.
std::optional<bool> _probe_case(const fs::path& folder);

struct PathLimits {
  int64_t file = 0;    // longest file path, in units
  int64_t folder = 0;  // longest path of a folder to be created
  bool operator==(const PathLimits&) const = default;
};
// The longest name on the folder's volume, in units (255 when the system does not say).
int64_t _name_limit(const fs::path& folder);
// The longest file and folder paths (4095 elsewhere, 1023 on macOS, when the system does not say).
PathLimits _path_limits(const fs::path& folder);
// Whether Windows allows long paths for this program; always true elsewhere. Asked once.
bool _long_paths_enabled();

// A file's (device, file id); nothing when the file system reports file id 0.
struct DeviceFileId {
  uint64_t device = 0;
  uint64_t file_id = 0;
  bool operator==(const DeviceFileId&) const = default;
};
std::optional<DeviceFileId> _identity(const platform::files::Status& status);
// Two paths the same: on Windows after "/" → "\" and lower case, elsewhere exactly.
bool _same_path(const fs::path& first, const fs::path& second, bool windows = WINDOWS);
// A path's text in the running system's notation (UTF-8).
std::string path_text(const fs::path& path);
// The path a text in that notation names (the inverse of `path_text`).
fs::path text_path(std::string_view text);

}  // namespace corvane::destination
