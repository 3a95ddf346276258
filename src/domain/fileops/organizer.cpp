#include "domain/fileops/organizer.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <list>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "domain/archive/raw_data.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "platform/volume_facts.hpp"
#include "util/time_text.hpp"
#include "util/text.hpp"

namespace corvane::organizer {

namespace english = destination::english;
using destination::Issue;

PlanError::PlanError(Issue issue) : ValueError(issue.text()), issue_(std::move(issue)) {}
PlanError::PlanError(std::string text) : ValueError(std::move(text)) {}

// ----- sanitise -----

namespace {

bool refused_in_names(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

}  // namespace

std::optional<std::string> sanitise(const std::optional<std::string>& value, const std::optional<std::string>& fallback) {
  if (!value || value->empty()) return fallback;
  std::string text = *value;
  for (char& c : text) {
    if (refused_in_names(static_cast<unsigned char>(c))) c = '_';
  }
  text = strip(text);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  text = join(split(text), " ");
  if (text.empty()) return fallback;
  return text;
}

// ----- Parsing a rule -----

namespace {

// One piece of a parsed rule: literal text (braces already single), then maybe a placeholder.
struct Field {
  std::string literal;
  std::optional<std::string> name;
  bool format = false;      // ":" after the name
  bool conversion = false;  // "!" after the name
};

struct ParseFault {
  std::string why;
};

// The fields of a rule, or the reason it cannot be read.
std::variant<std::vector<Field>, ParseFault> parse(std::string_view rule) {
  std::vector<Field> out;
  Field current;
  size_t at = 0;
  while (at < rule.size()) {
    const char c = rule[at];
    if (c == '}') {
      if (at + 1 < rule.size() && rule[at + 1] == '}') {
        current.literal += '}';
        at += 2;
        continue;
      }
      return ParseFault{"a closing brace stands alone"};
    }
    if (c != '{') {
      current.literal += c;
      ++at;
      continue;
    }
    if (at + 1 < rule.size() && rule[at + 1] == '{') {
      current.literal += '{';
      at += 2;
      continue;
    }
    // A placeholder: its name runs to ":", "!" or "}"; a format may hold nested braces.
    ++at;
    std::string name;
    while (at < rule.size() && rule[at] != '}' && rule[at] != ':' && rule[at] != '!') {
      if (rule[at] == '{') return ParseFault{"a placeholder's name contains a brace"};
      name += rule[at++];
    }
    if (at >= rule.size()) return ParseFault{"a brace is left open"};
    if (rule[at] == '!') {
      current.conversion = true;
      ++at;
      while (at < rule.size() && rule[at] != '}' && rule[at] != ':') {
        if (rule[at] == '{') return ParseFault{"a placeholder's name contains a brace"};
        ++at;
      }
      if (at >= rule.size()) return ParseFault{"a brace is left open"};
    }
    if (rule[at] == ':') {
      current.format = true;
      int depth = 1;
      ++at;
      while (at < rule.size() && depth > 0) {
        if (rule[at] == '{') ++depth;
        if (rule[at] == '}') --depth;
        ++at;
      }
      if (depth > 0) return ParseFault{"a brace is left open"};
    } else {
      ++at;  // the closing brace
    }
    current.name = std::move(name);
    out.push_back(std::move(current));
    current = Field{};
  }
  if (!current.literal.empty() || out.empty()) out.push_back(std::move(current));
  return out;
}

// The fields of a text known to parse (a piece of a usable rule); a literal otherwise.
std::vector<Field> fields_of(std::string_view text) {
  auto parsed = parse(text);
  if (auto* fields = std::get_if<std::vector<Field>>(&parsed)) return std::move(*fields);
  return {Field{.literal = std::string(text)}};
}

bool is_separator(char c) { return c == '/' || (destination::WINDOWS && c == '\\'); }

std::vector<std::string_view> pieces_of(std::string_view rule, bool any_separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t at = 0; at <= rule.size(); ++at) {
    if (at == rule.size() || (any_separator ? is_separator(rule[at]) : rule[at] == '/')) {
      out.push_back(rule.substr(start, at - start));
      start = at + 1;
    }
  }
  return out;
}

bool has_placeholder(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.name.has_value(); });
}

std::string literal_of(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& field : fields) out += field.literal;
  return out;
}

std::optional<Issue> judge(std::string_view rule) {
  auto parsed = parse(rule);
  if (auto* fault = std::get_if<ParseFault>(&parsed)) {
    return Issue(destination::TEMPLATE_SYNTAX, english::TEMPLATE_SYNTAX, {{"why", fault->why}});
  }
  for (const Field& field : std::get<std::vector<Field>>(parsed)) {
    if (!field.name) continue;
    if (field.name->empty()) return Issue(destination::TEMPLATE_SYNTAX, english::TEMPLATE_EMPTY_PLACEHOLDER);
    if (field.format || field.conversion) {
      return Issue(destination::TEMPLATE_FORMAT, english::TEMPLATE_FORMAT, {{"name", *field.name}});
    }
    if (std::any_of(field.name->begin(), field.name->end(), is_separator)) {
      return Issue(destination::TEMPLATE_SYNTAX, english::TEMPLATE_SEPARATOR);
    }
  }
  const bool drive = destination::WINDOWS && rule.size() >= 2 && rule[1] == ':' &&
                     ((rule[0] >= 'A' && rule[0] <= 'Z') || (rule[0] >= 'a' && rule[0] <= 'z'));
  if ((!rule.empty() && is_separator(rule.front())) || drive) {
    return Issue(destination::TEMPLATE_ABSOLUTE, english::TEMPLATE_ABSOLUTE);
  }
  std::vector<std::string_view> pieces = pieces_of(rule, true);
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  for (std::string_view piece : pieces) {
    if (piece.empty()) return Issue(destination::TEMPLATE_EMPTY, english::TEMPLATE_EMPTY);
    // The whole rule parsed, and pieces split outside placeholders (no name holds a separator).
    const auto fields = fields_of(piece);
    const std::string literal = literal_of(fields);
    if (!has_placeholder(fields)) {
      if (auto issue = destination::name_issue(literal)) {
        const bool dots = literal == "." || literal == "..";
        destination::Values values{{"segment", literal}, {"why", issue->text()}};
        for (const auto& value : issue->values()) values.push_back(value);
        return Issue(dots ? destination::TEMPLATE_DOTS : std::string_view(issue->code()), english::TEMPLATE_DOTS,
                     std::move(values));
      }
    } else if (destination::WINDOWS) {
      for (char c : literal) {
        if (refused_in_names(static_cast<unsigned char>(c))) {
          return Issue(destination::FORBIDDEN_CHARACTER, english::FORBIDDEN_IN_RULE,
                       {{"character", std::string(1, c)}, {"name", std::string(piece)}});
        }
      }
    }
  }
  return std::nullopt;
}

// The remembered answers, most recently asked first.
constexpr size_t REMEMBERED_RULES = 32;
std::mutex remembered_mutex;
std::list<std::pair<std::string, std::optional<Issue>>> remembered;

}  // namespace

std::optional<Issue> template_issue(std::string_view rule) {
  {
    std::lock_guard lock(remembered_mutex);
    for (auto it = remembered.begin(); it != remembered.end(); ++it) {
      if (it->first == rule) {
        remembered.splice(remembered.begin(), remembered, it);
        return remembered.front().second;
      }
    }
  }
  std::optional<Issue> issue = judge(rule);
  std::lock_guard lock(remembered_mutex);
  remembered.emplace_front(std::string(rule), issue);
  if (remembered.size() > REMEMBERED_RULES) remembered.pop_back();
  return issue;
}

// ----- Rendering -----

namespace {

// A part's text with its values, or nothing when it has placeholders and all of them are absent.
std::optional<std::string> fill(const std::vector<Field>& fields, const TemplateValues& values) {
  bool any_placeholder = false;
  bool any_present = false;
  std::string out;
  for (const Field& field : fields) {
    out += field.literal;
    if (!field.name) continue;
    any_placeholder = true;
    const auto& value = values.find(*field.name)->second;
    if (value) {
      any_present = true;
      out += *value;
    }
  }
  if (any_placeholder && !any_present) return std::nullopt;
  return out;
}

// The "_"-separated parts of a folder, split only outside braces.
std::vector<std::string_view> underscore_parts(std::string_view folder) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t at = 0; at < folder.size(); ++at) {
    const char c = folder[at];
    if (c == '{') ++depth;
    if (c == '}') depth = std::max(0, depth - 1);
    if (c == '_' && depth == 0) {
      out.push_back(folder.substr(start, at - start));
      start = at + 1;
    }
  }
  out.push_back(folder.substr(start));
  return out;
}

}  // namespace

std::string render_template(std::string_view rule, const TemplateValues& values) {
  if (auto issue = template_issue(rule)) throw PlanError(std::move(*issue));
  for (const Field& field : fields_of(rule)) {
    if (field.name && !values.contains(*field.name)) {
      throw PlanError("unknown placeholder in template: '" + *field.name + "'");
    }
  }
  std::vector<std::string> folders;
  for (std::string_view piece : pieces_of(rule, false)) {
    const auto fields = fields_of(piece);
    if (has_placeholder(fields) && !fill(fields, values)) continue;
    std::vector<std::string> parts;
    for (std::string_view part : underscore_parts(piece)) {
      auto filled = fill(fields_of(part), values);
      if (filled && !filled->empty()) parts.push_back(std::move(*filled));
    }
    std::string folder = join(parts, "_");
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return join(folders, "/");
}

// ----- Values of a frame -----

std::string number_text(double value) { return format_g(value); }

std::string temperature_text(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding mode: ties to even
  return std::string(std::signbit(rounded) ? "m" : "p") + format_g(std::fabs(rounded)) + "C";
}

std::string exposure_text(double seconds) {
  if (seconds >= 1) return format_g(seconds) + "s";
  return format_g(seconds * 1000) + "ms";
}

TemplateValues frame_values(const db::Frame& frame, const db::ObservingSession* session, const db::Project* project,
                            const equipment::Aliases& aliases) {
  const auto number = [](const std::optional<double>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    return number_text(*value);
  };
  const auto telescope = equipment::canonical(aliases, "telescope", frame.telescope);
  const auto camera = equipment::canonical(aliases, "instrument", frame.instrument);
  std::optional<std::string> frame_type;
  if (frame.frame_type) frame_type = to_upper(*frame.frame_type);
  TemplateValues values;
  values["target"] = sanitise(project ? std::optional(project->name) : std::nullopt);
  values["night"] = sanitise(session ? session->session_date : std::nullopt);
  values["setup"] = sanitise(telescope ? telescope : camera);
  values["frame_type"] = sanitise(frame_type, "UNKNOWN");
  values["filter"] = sanitise(frame.filter, "NoFilter");
  values["camera"] = sanitise(camera);
  values["telescope"] = sanitise(telescope);
  values["gain"] = sanitise(number(frame.gain));
  values["offset"] = sanitise(number(frame.offset));
  values["set_temp"] = sanitise(frame.set_temp_c ? std::optional(temperature_text(*frame.set_temp_c)) : std::nullopt);
  values["exposure"] =
      sanitise(frame.exposure_seconds ? std::optional(exposure_text(*frame.exposure_seconds)) : std::nullopt);
  values["binning"] = sanitise(std::to_string(frame.binning_x.value_or(1)) + "x" +
                               std::to_string(frame.binning_y.value_or(1)));
  return values;
}

namespace {

bool is_pool_type(const std::optional<std::string>& type) {
  return type && std::find(POOL_TYPES.begin(), POOL_TYPES.end(), *type) != POOL_TYPES.end();
}

bool dated(const db::ObservingSession* session) {
  return session && session->session_date && !session->session_date->empty();
}

}  // namespace

std::optional<std::string> relative_target(const db::Frame& frame, const db::ObservingSession* session,
                                           const db::Project* project, std::string_view project_template,
                                           std::string_view pool_template, const equipment::Aliases& aliases) {
  if (!frame.frame_type || *frame.frame_type == "master" || raw_data::is_artifact(frame)) return std::nullopt;
  const bool pool = is_pool_type(frame.frame_type);
  if (!pool && (!project || !dated(session))) return std::nullopt;
  return render_template(pool ? pool_template : project_template, frame_values(frame, session, project, aliases));
}

std::string skip_reason(const db::Frame& frame, const db::ObservingSession* session, const db::Project* project) {
  if (!frame.frame_type) return "frame type unknown";
  if (*frame.frame_type == "master" || raw_data::is_artifact(frame)) {
    std::vector<std::string> evidence;
    if (frame.processing_evidence && frame.processing_evidence->is_array()) {
      for (const Json& entry : *frame.processing_evidence) {
        evidence.push_back(entry.is_string() ? entry.get<std::string>() : json_shown(entry));
      }
    }
    return "a processed result, not a raw frame (" + (evidence.empty() ? *frame.frame_type : join(evidence, ", ")) +
           ")";
  }
  if (!project) return "no target assigned";
  if (!dated(session)) return "no observing night";
  return "cannot be placed";
}

// ----- Transfers -----

namespace files = platform::files;

void _refuse_late_arrivals(const PlannedMove& move) {
  std::vector<fs::path> places{move.target};
  for (const fs::path& companion : move.companions) places.push_back(move.target.parent_path() / companion.filename());
  for (const fs::path& place : places) {
    if (files::status_if_exists(place, false)) {
      const std::string text = destination::path_text(place);
      throw FileExistsError(os_error_text(EEXIST, LATE_ARRIVAL, text), EEXIST);
    }
  }
}

file_transfer::Transfer transfer_file(const fs::path& source, const fs::path& target,
                                      const destination_area::Area* area, const file_transfer::Announce& announce) {
  if (area) {
    const destination_area::Scope scope = area->writing(target.parent_path());
    return file_transfer::move(source, target, nullptr, announce);
  }
  const destination_area::HeldPath way = destination_area::returning(target);
  return file_transfer::move(source, way.path, nullptr, announce);
}

file_transfer::Transfer take_back_transfer(const fs::path& source, const fs::path& target, const fs::path& root,
                                           const std::optional<manifest::RouteRecord>& route,
                                           const file_transfer::Announce& before,
                                           const std::optional<file_transfer::Reference>& reference) {
  if (route && route->unproven()) {
    throw destination::TargetRefusedError(
        Issue(destination::NO_PROOF, english::NO_PROOF,
              {{"path", source}, {"why", route->evidence_note.value_or("no reason recorded")}, {"original", target}}));
  }
  const std::optional<file_transfer::Identity> identity = route ? route->target_identity() : std::nullopt;
  const std::optional<std::string> source_route = route ? route->source_route : std::nullopt;
  destination_area::HeldFile held = destination_area::taking_from(source, root, identity, reference);
  const destination_area::HeldPath way = destination_area::returning(target, source_route);
  if (before) before(held.file);
  return file_transfer::move(held.file.path(), way.path, &held.file);
}

std::optional<std::string> move_file(const fs::path& source, const fs::path& target,
                                     const destination_area::Area* area) {
  return transfer_file(source, target, area).digest;
}

std::optional<std::string> take_back(const fs::path& source, const fs::path& target, const fs::path& root,
                                     const std::optional<manifest::RouteRecord>& route,
                                     const std::optional<file_transfer::Reference>& reference) {
  return take_back_transfer(source, target, root, route, {}, reference).digest;
}

// ----- The catalogue -----

namespace {

std::string header_text(const Json& header, std::string_view key) {
  return record_json::text_of(header, key).value_or("");
}

}  // namespace

std::optional<std::string> flag_effect(const Json& run_header) {
  const std::string kind = header_text(run_header, "run_kind");
  if (kind == manifest::QUARANTINE) return std::string(FLAG_SET);
  if (kind == manifest::RESTORE) return std::string(FLAG_CLEAR);
  if (kind == manifest::UNDO && header_text(run_header, "undoes_kind") == manifest::QUARANTINE) {
    return std::string(FLAG_CLEAR);
  }
  return std::nullopt;
}

bool flag_differs(const db::Frame& frame, const std::optional<std::string>& flag) {
  return (flag == FLAG_SET && !frame.quarantined_at) || (flag == FLAG_CLEAR && frame.quarantined_at);
}

std::string stamp(const std::optional<std::string>& at) {
  if (at) {
    if (const auto parsed = parse_iso(*at)) {
      int64_t seconds = parsed->epoch_us / 1000000 - (parsed->epoch_us % 1000000 < 0 ? 1 : 0);
      if (!parsed->offset_seconds) {
        // Wall-clock time of this machine's zone: let the C library find its offset.
        const std::time_t wall = static_cast<std::time_t>(seconds);
        std::tm fields{};
        gmtime_r(&wall, &fields);
        fields.tm_isdst = -1;
        seconds = static_cast<int64_t>(std::mktime(&fields));
      }
      return iso_utc_seconds(seconds * 1000000);
    }
  }
  return iso_utc_seconds(clock::now_us());
}

std::optional<std::string> catalogue_kind(const Json& run_header) {
  const auto kind = record_json::text_of(run_header, "run_kind");
  if (kind == manifest::UNDO) return record_json::text_of(run_header, "undoes_kind");
  return kind;
}

CatalogueModel catalogue_model(const std::optional<std::string>& kind) {
  return kind == manifest::OFFLOAD ? CatalogueModel::PipelineArtifact : CatalogueModel::Frame;
}

std::string relative_to_volume(const fs::path& path, const db::StorageLocation& location) {
  const fs::path anchor = location.last_known_mount && !location.last_known_mount->empty()
                              ? destination::text_path(*location.last_known_mount)
                              : path.root_path();
  const auto names = destination_area::names_below(path, anchor);
  if (!names) return storage_paths::canonical_relative_path(destination::path_text(path));
  return storage_paths::canonical_relative_path(join(*names, "/"));
}

db::StorageLocation location_for(db::Session& db, const fs::path& target) {
  const auto facts = platform::read_volume_facts();
  const std::string folder = storage_identity::existing_ancestor(destination::path_text(target), *facts);
  return scanner::get_or_create_storage_location(db, storage_identity::volume_info(folder, *facts));
}

bool apply_to_catalogue(db::Session& db, int64_t id, const fs::path& target, const std::optional<std::string>& flag,
                        const std::optional<std::string>& at, const std::optional<std::string>& kind) {
  const bool artifact = catalogue_model(kind) == CatalogueModel::PipelineArtifact;
  const auto row = artifact ? db.query_one("SELECT storage_location_id, relative_path FROM pipeline_artifact WHERE id = ?",
                                           {id})
                            : db.query_one("SELECT storage_location_id, relative_path, quarantined_at FROM frame "
                                           "WHERE id = ?",
                                           {id});
  if (!row) return false;
  const db::StorageLocation location = location_for(db, target);
  const std::string relative = relative_to_volume(target, location);
  const std::string name = destination::path_text(target.filename());
  if (artifact) {
    db.exec("UPDATE pipeline_artifact SET storage_location_id = ?, relative_path = ?, file_name = ? WHERE id = ?",
            {location.id, relative, name, id});
    return true;
  }
  const bool moved = row->opt_integer(0) != location.id || row->opt_text(1) != relative;
  if (moved) {
    db.exec("UPDATE frame SET availability_state = NULL, availability_evidence_at = NULL WHERE id = ?", {id});
  }
  db.exec("UPDATE frame SET storage_location_id = ?, relative_path = ?, file_name = ? WHERE id = ?",
          {location.id, relative, name, id});
  if (flag == FLAG_SET && !row->opt_text(2)) {
    db.exec("UPDATE frame SET quarantined_at = ? WHERE id = ?", {at ? *at : stamp(), id});
  } else if (flag == FLAG_CLEAR) {
    db.exec("UPDATE frame SET quarantined_at = NULL WHERE id = ?", {id});
  }
  return true;
}

void _update_frame_location(db::Session& db, const PlannedMove& move) { apply_to_catalogue(db, move.frame_id, move.target); }

manifest::FailureRecord undo_failure(const manifest::MoveRecord& record, const std::string& error) {
  manifest::FailureRecord out;
  out.frame_id = record.frame_id;
  out.source = record.target;
  out.target = record.source;
  out.error = error;
  out.at = iso_utc(clock::now_us());
  return out;
}

}  // namespace corvane::organizer
