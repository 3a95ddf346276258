/*
 * Turns journal lines into typed records and back. A line's text goes through `parse_line`, and
 * the resulting JSON value through the reader for its record, which pulls members out with
 * `Fields` and answers nothing if a needed one failed. The `line_of` overloads go the other way,
 * and `append_line` writes a move straight into text. Readers and writers share member names and
 * array positions, so a change to one side has to be made on the other too.
 */
#include "domain/fileops/manifest_lines.hpp"
#include "domain/fileops/manifest_reading.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"
#include "util/optional_json.hpp"

namespace corvane::manifest {
namespace {

// Members of untrusted lines: each reader sets `ok` false for a member of the wrong type.

std::optional<uint64_t> as_unsigned(const Json& value) {
  // A number parsed from text without a minus sign is held as unsigned, while one built in code
  // from an `int64_t` is held as signed. Both are accepted here; -1, 3.0 and "3" give nothing.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

struct Fields {
  const Json& line;
  // The caller owns the line and needs it no more: texts are moved out of it instead of copied.
  bool take = false;
  bool ok = true;

  std::string string_of(const Json& value) const {
    // Casting const away is valid only when the line itself is not a const object, which a caller
    // passing `take` has to ensure. The member stays in the line with its text moved out, so each
    // text can be read once. Texts taken before a later member fails are gone too, although no
    // record comes back.
    if (take) return std::move(const_cast<Json&>(value).get_ref<std::string&>());
    return value.get<std::string>();
  }

  bool has(std::string_view key) const { return member(line, key) != nullptr; }
  std::string text(std::string_view key) {
    const Json* v = member(line, key);
    if (!v || !v->is_string()) {
      ok = false;
      return {};
    }
    return string_of(*v);
  }
  std::optional<std::string> opt_text(std::string_view key) {
    const Json* v = member(line, key);
    // Missing and null both mean absent and leave `ok` alone; only a value of another type fails
    // the line.
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) ok = false;
    return v->is_string() ? std::optional<std::string>(string_of(*v)) : std::nullopt;
  }
  int64_t integer(std::string_view key) {
    const Json* v = member(line, key);
    const std::optional<int64_t> out = v ? as_int(*v) : std::nullopt;
    if (!out) ok = false;
    return out.value_or(0);
  }
  std::optional<int64_t> opt_integer(std::string_view key) {
    const Json* v = member(line, key);
    if (!v || v->is_null()) return std::nullopt;
    const std::optional<int64_t> out = as_int(*v);
    if (!out) ok = false;
    return out;
  }
  std::optional<uint64_t> opt_unsigned(std::string_view key) {
    const Json* v = member(line, key);
    if (!v || v->is_null()) return std::nullopt;
    const std::optional<uint64_t> out = as_unsigned(*v);
    if (!out) ok = false;
    return out;
  }
  // A member the record requires that may be null.
  std::optional<int64_t> required_opt_integer(std::string_view key) {
    // Missing fails the line here, while null passes: `opt_integer` on its own cannot tell the two
    // apart.
    if (!has(key)) ok = false;
    return opt_integer(key);
  }
};

// A name that is not UTF-8 was written in its marked form (util/json): its texts, member names
// included, become the bytes they stand for.
Json unmarked(Json value) {
  // A text that has no unmarked form is kept as it is.
  const auto bytes = [](const std::string& text) { return unmarked_text(text).value_or(text); };
  if (value.is_string()) return bytes(value.get_ref<const std::string&>());
  if (value.is_array()) {
    for (Json& item : value) item = unmarked(std::move(item));
  } else if (value.is_object()) {
    // Member names cannot be changed in place, so the object is built anew. If two names become
    // the same bytes, the later one replaces the earlier.
    Json out = Json::object();
    for (auto& [name, item] : value.items()) out[bytes(name)] = unmarked(std::move(item));
    return out;
  }
  return value;
}

}  // namespace

// ----- Reading one line -----

const Json* member(const Json& line, std::string_view key) {
  // `find` on a value that is not an object gives the end, so a line such as `[1, 2]` simply has
  // no members. The pointer refers into the line and lasts only as long as that member does.
  const auto found = line.find(key);
  return found == line.end() ? nullptr : &*found;
}

std::string kind_of_line(const Json& line) {
  const Json* kind = member(line, "kind");
  return kind && kind->is_string() ? kind->get<std::string>() : std::string();
}

std::optional<int64_t> as_int(const Json& value) {
  // Unsigned has to be tested first, because `is_number_integer` is true for it as well and the
  // plain read would wrap. 9223372036854775807 is accepted, 9223372036854775808 gives nothing;
  // read as signed, 18446744073709551615 would have come out as -1.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

// The line's `kind` is not checked, so choosing the right reader is up to the caller.
std::optional<MoveRecord> move_of(const Json& line, bool take) {
  Fields f{line, take};
  MoveRecord r;
  r.frame_id = f.opt_integer("frame_id");
  r.source = f.text("source");
  r.target = f.text("target");
  r.operation = f.text("operation");
  r.file_hash = f.opt_text("file_hash");
  r.size_bytes = f.opt_integer("size_bytes");
  // Missing or null becomes the empty text, but a value of another type still fails the line.
  r.at = f.opt_text("at").value_or("");
  r.op = f.opt_integer("op");
  r.item = f.opt_integer("item");
  // Checked before `written` is looked at, so nothing in that member can make the move unreadable.
  if (!f.ok) return std::nullopt;
  // A damaged identity proves nothing; the move itself stays readable.
  if (const Json* written = member(line, "written"); written && written->is_array() && written->size() == 4) {
    const auto device = as_unsigned((*written)[0]);
    const auto id = as_unsigned((*written)[1]);
    const auto size = as_unsigned((*written)[2]);
    const auto modified = as_int((*written)[3]);
    // All four values must be readable and the file id not 0: `[5, 0, 10, 20]` leaves `written`
    // absent. The modification time alone may be negative, hence `as_int` for it.
    if (device && id && size && modified && *id != 0) r.written = WrittenFile{*device, *id, *size, *modified};
  }
  return r;
}

std::optional<FailureRecord> failure_of(const Json& line, bool take) {
  Fields f{line, take};
  FailureRecord r;
  r.frame_id = f.opt_integer("frame_id");
  r.source = f.text("source");
  r.target = f.text("target");
  r.error = f.text("error");
  r.at = f.opt_text("at").value_or("");
  r.op = f.opt_integer("op");
  r.item = f.opt_integer("item");
  r.state = f.opt_text("state");
  if (!f.ok) return std::nullopt;
  return r;
}

std::optional<RouteRecord> route_of_line(const Json& line, bool take) {
  Fields f{line, take};
  RouteRecord r;
  r.source = f.text("source");
  r.target = f.text("target");
  r.source_route = f.opt_text("source_route");
  r.target_inode = f.opt_unsigned("target_inode");
  r.target_size = f.opt_unsigned("target_size");
  r.evidence = f.opt_text("evidence");
  r.evidence_note = f.opt_text("evidence_note");
  if (!f.ok) return std::nullopt;
  return r;
}

std::optional<Intent> intent_of(const Json& line, bool take) {
  Fields f{line, take};
  Intent r;
  r.op = f.integer("op");
  r.item = f.integer("item");
  r.role = f.text("role");
  r.frame_id = f.required_opt_integer("frame_id");
  r.source = f.text("source");
  r.target = f.text("target");
  // Missing, null and `[]` all mean no identity. Unlike `written` of a move, a malformed one fails
  // the whole line: `[7]` or `["7", 4096]` makes the intent unreadable, while `[0, 4096]` is
  // readable but leaves the identity absent.
  if (const Json* identity = member(line, "identity"); identity && !identity->is_null()) {
    if (!identity->is_array()) {
      f.ok = false;
    } else if (identity->size() == 2) {
      const auto id = as_unsigned((*identity)[0]);
      const auto size = as_unsigned((*identity)[1]);
      if (!id || !size) f.ok = false;
      if (id && size && *id != 0) r.identity = file_transfer::Identity{*id, *size};
    } else if (!identity->empty()) {
      f.ok = false;
    }
  }
  r.size = f.opt_unsigned("size");
  r.digest = f.opt_text("digest");
  r.route = f.opt_text("route");
  r.parent = f.opt_integer("parent");
  r.at = f.opt_text("at").value_or("");
  r.device = f.opt_unsigned("device");
  r.sample = f.opt_text("sample");
  r.partial = f.opt_text("partial");
  if (!f.ok) return std::nullopt;
  return r;
}

std::optional<PlannedItem> planned_of(const Json& line) {
  Fields f{line};
  PlannedItem r;
  r.item = f.integer("item");
  r.frame_id = f.required_opt_integer("frame_id");
  r.source = f.text("source");
  r.target = f.text("target");
  if (const Json* companions = member(line, "companions"); companions && !companions->is_null()) {
    if (!companions->is_array()) {
      f.ok = false;
    } else {
      for (const Json& pair : *companions) {
        // The size is tested before the elements are indexed, since indexing a const array past
        // its end is undefined. One bad pair fails the whole item, so a plan never comes back with
        // some companions silently dropped.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
          f.ok = false;
          break;
        }
        r.companions.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
  }
  if (!f.ok) return std::nullopt;
  return r;
}

std::optional<Unresolved> unresolved_of(const Json& line) {
  Fields f{line};
  Unresolved r;
  r.state = f.text("state");
  r.detail = f.opt_text("detail");
  if (!f.ok) return std::nullopt;
  return r;
}

// `open` of a closing line counts nothing: missing, null or a number equal to 0.
bool nothing_open(const Json& line) {
  const Json* open = member(line, "open");
  if (!open || open->is_null()) return true;
  // The value is compared in the type it is held in. 0, 0.0 and -0.0 count as nothing; a text "0"
  // or `false` does not, so the line is then taken to have something open.
  if (open->is_number_integer()) return open->is_number_unsigned() ? open->get<uint64_t>() == 0 : open->get<int64_t>() == 0;
  if (open->is_number_float()) return open->get<double>() == 0.0;
  return false;
}

std::optional<Json> parse_line(std::string_view line) {
  if (std::optional<Json> flat = parse_flat_json(line)) return flat;
  try {
    // With exceptions switched off, bad JSON comes back as a discarded value instead of being
    // thrown. The handler below is for whatever else parsing or unmarking raises.
    Json value = Json::parse(line.begin(), line.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return unmarked(std::move(value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool is_open_state(std::string_view state) {
  return std::find(std::begin(OPEN_STATES), std::end(OPEN_STATES), state) != std::end(OPEN_STATES);
}

// ----- Records -----

std::optional<file_transfer::Identity> RouteRecord::target_identity() const {
  // An inode of 0 counts as no file id, and a size without an inode identifies nothing.
  if (!target_inode || *target_inode == 0 || !target_size) return std::nullopt;
  return file_transfer::Identity{*target_inode, *target_size};
}

// An absent frame id, hash or size is written as null, while absent `op`, `item` and `written` are
// left out; `move_of` reads both forms as absent. `append_line` must keep the same members, order
// and conditions.
Json line_of(const MoveRecord& r) {
  Json line = Json::object();
  line["kind"] = "move";
  line["frame_id"] = json_or_null(r.frame_id);
  line["source"] = r.source;
  line["target"] = r.target;
  line["operation"] = r.operation;
  line["file_hash"] = json_or_null(r.file_hash);
  line["size_bytes"] = json_or_null(r.size_bytes);
  line["at"] = r.at;
  if (r.op) line["op"] = *r.op;
  if (r.item) line["item"] = *r.item;
  if (r.written) line["written"] = Json::array({r.written->device, r.written->file_id, r.written->size, r.written->modified_ns});
  return line;
}

void append_line(std::string& out, const MoveRecord& r) {
  JsonMembers line(out, "", ": ", ", ");
  line.text("kind", "move");
  line.number_or_null("frame_id", r.frame_id);
  line.text("source", r.source);
  line.text("target", r.target);
  line.text("operation", r.operation);
  line.text_or_null("file_hash", r.file_hash);
  line.number_or_null("size_bytes", r.size_bytes);
  line.text("at", r.at);
  if (r.op) line.number("op", *r.op);
  if (r.item) line.number("item", *r.item);
  if (r.written) {
    // The array is written by hand after its key. Its order of device, file id, size and
    // modification time is what `move_of` reads by position.
    std::string& written = line.key("written");
    written += '[';
    json_number_into(written, r.written->device);
    written += ", ";
    json_number_into(written, r.written->file_id);
    written += ", ";
    json_number_into(written, r.written->size);
    written += ", ";
    json_number_into(written, r.written->modified_ns);
    written += ']';
  }
  // The line feed ends the record, so the next move can be appended to the same text directly.
  line.close("}\n");
}

Json line_of(const FailureRecord& r) {
  Json line = Json::object();
  line["kind"] = "failed";
  line["frame_id"] = json_or_null(r.frame_id);
  line["source"] = r.source;
  line["target"] = r.target;
  line["error"] = r.error;
  line["at"] = r.at;
  if (r.op) line["op"] = *r.op;
  if (r.item) line["item"] = *r.item;
  if (r.state) line["state"] = *r.state;
  return line;
}

Json line_of(const Intent& r) {
  Json line = Json::object();
  line["kind"] = "intent";
  line["op"] = r.op;
  line["item"] = r.item;
  line["role"] = r.role;
  line["frame_id"] = json_or_null(r.frame_id);
  line["source"] = r.source;
  line["target"] = r.target;
  // Without a file id there is no identity: never an array whose file id is 0.
  line["identity"] = r.identity && r.identity->file_id != 0 ? Json::array({r.identity->file_id, r.identity->size})
                                                            : Json(nullptr);
  line["size"] = json_or_null(r.size);
  line["digest"] = json_or_null(r.digest);
  line["route"] = json_or_null(r.route);
  line["parent"] = json_or_null(r.parent);
  line["at"] = r.at;
  line["device"] = json_or_null(r.device);
  // These two are left out when absent, unlike the members above, which become null.
  if (r.sample) line["sample"] = *r.sample;
  if (r.partial) line["partial"] = *r.partial;
  return line;
}

Json line_of(const PlannedItem& r) {
  // Written even when there are no companions, as `[]`, which `planned_of` reads back as an empty
  // list.
  Json companions = Json::array();
  for (const auto& [source, target] : r.companions) companions.push_back(Json::array({source, target}));
  Json line = Json::object();
  line["kind"] = "planned";
  line["item"] = r.item;
  line["frame_id"] = json_or_null(r.frame_id);
  line["source"] = r.source;
  line["target"] = r.target;
  line["companions"] = std::move(companions);
  return line;
}

Json line_of(const RouteRecord& r) {
  Json line = Json::object();
  line["kind"] = "route";
  line["source"] = r.source;
  line["target"] = r.target;
  line["source_route"] = json_or_null(r.source_route);
  line["target_inode"] = json_or_null(r.target_inode);
  line["target_size"] = json_or_null(r.target_size);
  line["evidence"] = json_or_null(r.evidence);
  line["evidence_note"] = json_or_null(r.evidence_note);
  return line;
}

RouteRecord route_record(std::string source, std::string target, std::optional<std::string> source_route,
                         const file_transfer::Transfer& transfer) {
  // Values are matched to fields by position, so reordering the fields of `RouteRecord` means
  // changing this line.
  RouteRecord out{std::move(source), std::move(target), std::move(source_route), {}, {}, {}, {}};
  if (transfer.identity) {
    out.target_inode = transfer.identity->file_id;
    out.target_size = transfer.identity->size;
    out.evidence = std::string(EVIDENCE_HELD);
  } else {
    out.evidence = std::string(EVIDENCE_UNAVAILABLE);
    // An empty reason is treated like a missing one, so an unavailable record made here has a note
    // that says something.
    out.evidence_note = transfer.unproven && !transfer.unproven->empty() ? *transfer.unproven
                                                                          : std::string(NO_PROOF_CAPTURED);
  }
  return out;
}

}  // namespace corvane::manifest
