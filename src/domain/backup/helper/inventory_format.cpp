/*
 * Decides whether a parsed JSON value is an inventory this program accepts, and builds the
 * repository paths that belong to a digest or a run id. validated_inventory runs from the outside
 * in: format and id first, then the top-level members, each entry and the catalogue. Types are
 * checked before values are read, since later steps take references to members without testing for
 * them again. The first violation throws a ValueError, and an accepted value is handed back
 * unchanged.
 */
#include "domain/backup/helper/inventory_format.hpp"

#include <limits>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_repository {
namespace {

// Exact length and lower case only, so "AB" is refused where "ab" passes; one digest thus has one
// spelling and one object path.
bool hex_digits(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

[[noreturn]] void unsupported() { throw ValueError(UNSUPPORTED); }

// The member `name` of `object`, which must be there with the given type, else the inventory
// is refused.
enum class Type { Text, Integer, Count, Boolean, Object, Array, TextOrNull, IntegerOrNull, ObjectOrNull };

// Integers must fit a signed 64-bit value: 9223372036854775807 passes and 9223372036854775808 does
// not, so a later get<int64_t> cannot wrap. Booleans and floating-point numbers such as 1.0 are no
// integers.
bool has_type(const Json& value, Type type) {
  const auto integer = [](const Json& v) {
    return v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  };
  switch (type) {
    case Type::Text: return value.is_string();
    case Type::Integer: return integer(value);
    // The range test has to come first, as it makes the conversion to int64_t exact.
    case Type::Count: return integer(value) && value.get<int64_t>() >= 0;
    case Type::Boolean: return value.is_boolean();
    case Type::Object: return value.is_object();
    case Type::Array: return value.is_array();
    case Type::TextOrNull: return value.is_null() || value.is_string();
    case Type::IntegerOrNull: return value.is_null() || integer(value);
    case Type::ObjectOrNull: return value.is_null() || value.is_object();
  }
  return false;
}

void require(const Json& object, const char* name, Type type) {
  const auto it = object.find(name);
  if (it == object.end() || !has_type(*it, type)) unsupported();
}

// For optional members: absence is fine, but a member that is there must have the type, so an
// explicit null is refused.
void allow(const Json& object, const char* name, Type type) {
  const auto it = object.find(name);
  if (it != object.end() && !has_type(*it, type)) unsupported();
}

// The required members are all checked before the first entry["..."], because looking up a missing
// key in a const Json is undefined.
void check_entry(const Json& entry) {
  if (!entry.is_object()) unsupported();
  require(entry, "source", Type::Text);
  require(entry, "relative", Type::Text);
  require(entry, "digest", Type::Text);
  require(entry, "size", Type::Count);
  require(entry, "mtime_ns", Type::Integer);
  require(entry, "frame_id", Type::IntegerOrNull);
  require(entry, "project", Type::Text);
  require(entry, "kind", Type::Text);
  require(entry, "present", Type::Boolean);
  require(entry, "independent", Type::Boolean);
  require(entry, "object", Type::Text);
  require(entry, "verified_at", Type::Text);
  require(entry, "target_mtime_ns", Type::Integer);
  const auto& digest = entry["digest"].get_ref<const std::string&>();
  if (!is_digest(digest)) throw ValueError(INVALID_CHECKSUM);
  const auto& object = entry["object"].get_ref<const std::string&>();
  // The stored object path carries no freedom of its own: it must equal the path derived from the
  // digest, so an entry cannot point at another object's file.
  if (object != object_path(digest)) throw ValueError(INVALID_OBJECT);
  _lexical(object);
  // Unlike the object path, this one is free text from the inventory, so this is what keeps it
  // from climbing out with ".." or starting at the root.
  _lexical(entry["relative"].get_ref<const std::string&>());
}

void check_members(const Json& inventory) {
  require(inventory, "name", Type::Text);
  require(inventory, "job", Type::Object);
  require(inventory, "version", Type::Text);
  require(inventory, "started_at", Type::Text);
  require(inventory, "status", Type::Text);
  require(inventory, "catalogue", Type::ObjectOrNull);
  require(inventory, "errors", Type::Array);
  for (const Json& error : inventory["errors"]) {
    if (!error.is_string()) unsupported();
  }
  require(inventory, "retry_of", Type::TextOrNull);
  require(inventory, "planned_files", Type::Count);
  require(inventory, "skipped", Type::Array);
  for (const Json& skipped : inventory["skipped"]) {
    if (!skipped.is_string()) unsupported();
  }
  require(inventory, "destination", Type::Object);
  // These four may be missing, but must have the right type when given.
  allow(inventory, "finished_at", Type::Text);
  allow(inventory, "copied_files", Type::Count);
  allow(inventory, "session", Type::Object);
  allow(inventory, "settled", Type::Object);
}

}  // namespace

bool is_digest(std::string_view text) { return hex_digits(text, 64); }
bool is_identifier(std::string_view text) { return hex_digits(text, 32); }

// The first two digits name a subfolder, so a digest starting "ab12" lies in "ab" under its full
// name. The digest is not checked here; callers pass one that is_digest accepts.
std::string object_path(std::string_view digest) {
  return cat(DIRECTORY, "/", OBJECTS, "/", digest.substr(0, 2), "/", digest);
}

std::string inventory_path(std::string_view id) { return cat(DIRECTORY, "/", RUNS, "/", id, "/", INVENTORY); }

// Judges the text alone and never touches the disk, so symbolic links are not considered.
// Backslashes are refused outright, which leaves "/" as the only separator to split on.
void _lexical(std::string_view relative) {
  const auto refuse = [&] { throw ValueError(cat(UNSAFE_PATH, relative)); };
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos) refuse();
  // A drive ("C:", "C:a") is caught with every other colon below.
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view segment = relative.substr(start, end - start);
    // Compares whole segments: "a/../b" is refused, while "a/..b" passes.
    if (segment == "." || segment == ".." || segment.find(':') != std::string_view::npos) refuse();
    start = end + 1;
  }
}

Json validated_inventory(Json value) {
  if (!value.is_object()) unsupported();
  const auto format = value.find("format");
  const auto entries = value.find("entries");
  // Tested before the id, so a document of another format is reported as unsupported and not as
  // having a bad id.
  if (format == value.end() || !format->is_string() || *format != FORMAT || entries == value.end() ||
      !entries->is_array()) {
    unsupported();
  }
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string() || !is_identifier(id->get_ref<const std::string&>())) {
    throw ValueError(INVALID_ID);
  }
  check_members(value);
  for (const Json& entry : *entries) check_entry(entry);
  // check_members has made sure that "catalogue" exists, so this lookup on the non-const value
  // cannot insert a member. Null is accepted and skips the checks.
  if (const Json& catalogue = value["catalogue"]; !catalogue.is_null()) {
    require(catalogue, "path", Type::Text);
    require(catalogue, "digest", Type::Text);
    _lexical(catalogue["path"].get_ref<const std::string&>());
    if (!is_digest(catalogue["digest"].get_ref<const std::string&>())) throw ValueError(INVALID_CATALOGUE_CHECKSUM);
  }
  return value;
}

}  // namespace corvane::backup_repository
