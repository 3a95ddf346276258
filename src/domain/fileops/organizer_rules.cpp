/*
 * Turns a folder rule and the facts of one frame into a relative folder path, or tells why it
 * cannot. A rule is parsed into fields of literal text and placeholder, then judged, and recent
 * judgements are kept in one list behind a mutex. Rendering asks for the judgement first, so its
 * later steps can count on a rule that parses and on plain placeholders. Values are cleaned before
 * rendering, because rendering copies them in unchanged. Placing a frame and explaining why it was
 * not placed test the same conditions in the same order and must change together.
 */
#include "domain/fileops/organizer_rules.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <variant>
#include <vector>

#include "domain/archive/raw_data.hpp"
#include "util/text.hpp"

namespace corvane::organizer {

namespace english = destination::english;
using destination::Issue;

// The base class is initialised before the member, so the issue's text is read while the issue is
// still whole and only then is it moved into `issue_`.
PlanError::PlanError(Issue issue) : ValueError(issue.text()), issue_(std::move(issue)) {}
PlanError::PlanError(std::string text) : ValueError(std::move(text)) {}

// ----- sanitise -----

namespace {

// Takes an unsigned char because plain char may be signed: the bytes of a non-ASCII UTF-8 letter
// would then be negative, count as below 0x20 and be replaced.
bool refused_in_names(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

}  // namespace

// For example " M 31:  core. " becomes " M 31_  core. ", is trimmed to "M 31_  core" and collapsed
// to "M 31_ core". A value of dots alone ends up empty and gives the fallback. The fallback itself
// is returned as given, without cleaning.
std::optional<std::string> sanitise(const std::optional<std::string>& value, const std::optional<std::string>& fallback) {
  if (!value || value->empty()) return fallback;
  std::string text = *value;
  // Replacement comes before trimming, so a tab or line break inside the value has already become
  // "_" and is neither trimmed nor collapsed as whitespace.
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
    // Outside a placeholder a closing brace counts only when doubled; the one that ends a
    // placeholder is consumed further down and never gets here.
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
    // A conversion may be followed by a format, so this scan stops at ":" as well and leaves it
    // for the next step.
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
      // The depth starts at 1 for the placeholder's own brace. In "{a:{b}}" it goes 1, 2, 1, 0,
      // and the loop has then already stepped past the closing brace, unlike the branch without a
      // format.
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
  // Text after the last placeholder becomes a field without a name. An empty rule gives one empty
  // field, so a successful parse never returns an empty list.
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

// Returns views into the rule, so the rule's text must outlive them. Empty pieces are kept: "a//b"
// gives "a", "" and "b", and "a/" gives "a" and "". The loop runs one step past the end to close
// the last piece.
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

// Checks run from the whole rule down to its pieces, and the first fault found is the one
// reported. The order matters: the split into folders relies on the placeholders having been
// checked already.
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
    // A separator inside a name would let the split below cut a placeholder in two, leaving pieces
    // that no longer parse.
    if (std::any_of(field.name->begin(), field.name->end(), is_separator)) {
      return Issue(destination::TEMPLATE_SYNTAX, english::TEMPLATE_SEPARATOR);
    }
  }
  // On Windows a letter and a colon at the start, as in "D:Astro", name a drive even without a
  // slash after them, so the rule would not stay below the archive folder.
  const bool drive = destination::WINDOWS && rule.size() >= 2 && rule[1] == ':' &&
                     ((rule[0] >= 'A' && rule[0] <= 'Z') || (rule[0] >= 'a' && rule[0] <= 'z'));
  if ((!rule.empty() && is_separator(rule.front())) || drive) {
    return Issue(destination::TEMPLATE_ABSOLUTE, english::TEMPLATE_ABSOLUTE);
  }
  std::vector<std::string_view> pieces = pieces_of(rule, true);
  // One trailing separator is allowed, so "a/b/" is usable while "a/b//" is not. An empty rule is
  // left with no pieces and passes; it renders to an empty path.
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  for (std::string_view piece : pieces) {
    if (piece.empty()) return Issue(destination::TEMPLATE_EMPTY, english::TEMPLATE_EMPTY);
    // The whole rule parsed, and pieces split outside placeholders (no name holds a separator).
    const auto fields = fields_of(piece);
    const std::string literal = literal_of(fields);
    // A piece of pure literal text is already the final folder name and can be judged as one. With
    // a placeholder the name depends on the frame, so only its literal characters can be checked.
    if (!has_placeholder(fields)) {
      if (auto issue = destination::name_issue(literal)) {
        const bool dots = literal == "." || literal == "..";
        destination::Values values{{"segment", literal}, {"why", issue->text()}};
        // The inner issue's own values are carried along after "segment" and "why", so the
        // reported issue keeps its details under the outer wording.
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
// Guards every access to `remembered`, which all callers share.
std::mutex remembered_mutex;
std::list<std::pair<std::string, std::optional<Issue>>> remembered;

}  // namespace

// The lock is not held while a rule is judged, so two threads asking for the same new rule at once
// may both judge and store it; a lookup stops at the first match. Keeping 32 answers makes a
// linear search enough.
std::optional<Issue> template_issue(std::string_view rule) {
  {
    std::lock_guard lock(remembered_mutex);
    for (auto it = remembered.begin(); it != remembered.end(); ++it) {
      if (it->first == rule) {
        // Splicing relinks the node without copying it, and keeps the list ordered so that the
        // entry dropped from the back is the one asked longest ago.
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
    // Clamped at zero because a "}}" that stands for one literal brace has no opening partner; a
    // negative depth would hide later underscores from the split.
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

// With gain absent and offset 50, "gain{gain}_offset{offset}" loses its first part and gives
// "offset50". With both absent the whole folder is dropped and the path closes up around it.
std::string render_template(std::string_view rule, const TemplateValues& values) {
  if (auto issue = template_issue(rule)) throw PlanError(std::move(*issue));
  // Checked for the whole rule before anything is rendered, so an unknown name is reported even
  // where its folder would have been dropped.
  for (const Field& field : fields_of(rule)) {
    if (field.name && !values.contains(*field.name)) {
      throw PlanError("unknown placeholder in template: '" + *field.name + "'");
    }
  }
  std::vector<std::string> folders;
  for (std::string_view piece : pieces_of(rule, false)) {
    const auto fields = fields_of(piece);
    // Tested on the whole piece before it is split: with no filter value, "raw_{filter}" must
    // vanish altogether, whereas its parts taken singly would leave a folder "raw".
    if (has_placeholder(fields) && !fill(fields, values)) continue;
    std::vector<std::string> parts;
    for (std::string_view part : underscore_parts(piece)) {
      auto filled = fill(fields_of(part), values);
      // Empty parts go too, so neighbouring underscores in a rule collapse: "a__b" renders as
      // "a_b".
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

// Sets every key on every call, with nothing for a missing fact, so render_template can tell a
// missing fact from a misspelt placeholder. Filter and frame type have fallbacks and binning
// defaults to 1x1, so those folders never drop out.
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
  // The setup is named after the telescope and falls back to the camera only when no telescope is
  // given.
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

// Pool frames are placed even without a project or session, because those two are required only
// for the project rule.
std::optional<std::string> relative_target(const db::Frame& frame, const db::ObservingSession* session,
                                           const db::Project* project, std::string_view project_template,
                                           std::string_view pool_template, const equipment::Aliases& aliases) {
  if (!frame.frame_type || *frame.frame_type == "master" || raw_data::is_artifact(frame)) return std::nullopt;
  const bool pool = is_pool_type(frame.frame_type);
  if (!pool && (!project || !dated(session))) return std::nullopt;
  return render_template(pool ? pool_template : project_template, frame_values(frame, session, project, aliases));
}

// Meant for a frame relative_target gave nothing for. Evidence entries "a" and "b" end the text
// with "(a, b)"; without evidence the frame type stands there, as in "(master)".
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

// ----- The facts a folder is rendered from -----

namespace {

// Each value with a marker of presence and its length or bits, so different facts never give the
// same text.
void add_fact(std::string& out, const std::optional<std::string>& value) {
  if (!value) {
    out += '\0';
    return;
  }
  const uint64_t size = value->size();
  out += '\1';
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += *value;
}
template <class Number>
void add_fact(std::string& out, const std::optional<Number>& value) {
  if (!value) {
    out += '\0';
    return;
  }
  out += '\1';
  out.append(reinterpret_cast<const char*>(&*value), sizeof(Number));
}

}  // namespace

// Session and project enter by id alone, so two texts are comparable only while the night and the
// project name behind those ids stay the same. A new frame fact that affects the folder must be
// added here too, or differing frames would compare as equal.
void folder_facts(std::string& out, const db::Frame& frame, const db::ObservingSession* session,
                  const db::Project* project) {
  out.clear();
  add_fact(out, session ? std::optional<int64_t>(session->id) : std::nullopt);
  add_fact(out, project ? std::optional<int64_t>(project->id) : std::nullopt);
  add_fact(out, frame.frame_type);
  add_fact(out, frame.processing_origin);
  add_fact(out, frame.telescope);
  add_fact(out, frame.instrument);
  add_fact(out, frame.filter);
  add_fact(out, frame.gain);
  add_fact(out, frame.offset);
  add_fact(out, frame.set_temp_c);
  add_fact(out, frame.exposure_seconds);
  add_fact(out, frame.binning_x);
  add_fact(out, frame.binning_y);
}

}  // namespace corvane::organizer
