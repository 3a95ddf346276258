/*
 * Turns a filter name into a proposed description and a list sort key, without keeping any state
 * between calls. The name is read in two forms: one with blanks for separators, where line tokens
 * need letter boundaries, and one with separators removed, where product keys and fallback words
 * are matched. Lines found in the first form decide the result; otherwise the product table,
 * broadband words, multi-band words and embedded line names are tried in that order, and the first
 * match wins. The sort key reuses this result when the name is not a plain broadband short name.
 */
#include "domain/reference/filter_suggestions.hpp"

#include <algorithm>
#include <vector>

#include "domain/sky/night.hpp"
#include "util/text.hpp"

namespace corvane::filter_suggestions {

namespace {

// `text` is matched byte for byte against lowered names, and `line` is the label that is reported.
// The Greek spellings therefore count as three bytes each.
struct Token {
  std::string_view text;
  std::string_view line;
};
// Longer spellings first, so a token that is the prefix of another never hides it.
constexpr std::array<Token, 10> LINE_TOKENS{{{"halpha", "Ha"},
                                              {"hbeta", "Hb"},
                                              {"oiii", "OIII"},
                                              {"h\xCE\xB1", "Ha"},  // h alpha (Greek)
                                              {"h\xCE\xB2", "Hb"},  // h beta (Greek)
                                              {"sii", "SII"},
                                              {"ha", "Ha"},
                                              {"hb", "Hb"},
                                              {"o3", "OIII"},
                                              {"s2", "SII"}}};

// Matched against the whole compact name, never a part of it, since a single letter such as "r"
// occurs in many names.
struct ShortName {
  std::string_view name;
  std::string_view place;
};
constexpr std::array<ShortName, 9> SHORT_NAMES{{{"l", "L"},
                                                 {"lum", "L"},
                                                 {"luminance", "L"},
                                                 {"r", "R"},
                                                 {"red", "R"},
                                                 {"g", "G"},
                                                 {"green", "G"},
                                                 {"b", "B"},
                                                 {"blue", "B"}}};

// One past the last index of FILTER_ORDER (0 to 6), so unplaced names sort last. It has to grow if
// that list does.
constexpr int UNRANKED = 7;

bool is_blank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'a' && c <= 'z'; }
// Only a to z count as letters, so the text must already be lowered; digits, blanks, bytes of
// non-ASCII characters and the end of the text all act as boundaries.
bool letter_at(std::string_view s, size_t i) { return i < s.size() && is_letter(s[i]); }
bool letter_before(std::string_view s, size_t i) { return i > 0 && is_letter(s[i - 1]); }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

struct Number {
  size_t end = 0;  // just past the number and anything the caller required after it
  double value = 0.0;
};

// Digits, optionally a point or comma and more digits, at `pos`, followed by `gap` (blanks
// allowed between when true) and "nm" in lower case. A decimal part that leads nowhere is
// dropped before the whole match is given up, as a backtracking pattern would.
std::optional<Number> number_nm(std::string_view s, size_t pos, bool gap) {
  // `pos` must not lie past the end of `s`. Starting on a non-digit gives nothing.
  size_t digits = pos;
  while (digits < s.size() && is_digit(s[digits])) ++digits;
  if (digits == pos) return std::nullopt;
  const auto finish = [&](size_t end_of_number) -> std::optional<Number> {
    size_t at = end_of_number;
    if (gap) {
      while (at < s.size() && is_blank(s[at])) ++at;
    }
    if (s.substr(at, 2) != "nm") return std::nullopt;
    // `value` comes from the number alone, with a comma turned into a point: "3,5nm" yields 3.5,
    // and `end` lies just past "nm".
    std::string text(s.substr(pos, end_of_number - pos));
    std::replace(text.begin(), text.end(), ',', '.');
    const auto value = parse_double(text);
    if (!value) return std::nullopt;
    return Number{at + 2, *value};
  };
  if (digits + 1 < s.size() && (s[digits] == '.' || s[digits] == ',') && is_digit(s[digits + 1])) {
    size_t fraction = digits + 1;
    while (fraction < s.size() && is_digit(s[fraction])) ++fraction;
    if (auto number = finish(fraction)) return number;
  }
  return finish(digits);
}

// Several tokens can match at one place: "halpha" matches both "halpha" and "ha", returned in
// table order so that the caller can fall back to the shorter one. The pointers refer to the
// constant table and stay valid.
std::vector<const Token*> tokens_at(std::string_view s, size_t pos) {
  std::vector<const Token*> out;
  for (const auto& token : LINE_TOKENS) {
    if (s.substr(pos, token.text.size()) == token.text) out.push_back(&token);
  }
  return out;
}

// One run of line tokens from `pos`, each optionally followed by "<number>nm", not followed by
// a letter. Tried in the order a greedy pattern tries them; on success `lines` holds the run's
// lines and the end is returned.
std::optional<size_t> run_from(std::string_view s, size_t pos, std::vector<std::string_view>& lines, bool first) {
  // Each token is tried with its number first, then without. For "ha7nmx" the number leads to the
  // letter x and fails, so the run ends after "ha" with Ha found. A failed branch pops what it
  // pushed, leaving `lines` as it was on entry.
  for (const Token* token : tokens_at(s, pos)) {
    const size_t after = pos + token->text.size();
    lines.push_back(token->line);
    if (auto number = number_nm(s, after, false)) {
      if (auto end = run_from(s, number->end, lines, false)) return end;
    }
    if (auto end = run_from(s, after, lines, false)) return end;
    lines.pop_back();
  }
  // An empty run counts as a failure at the top level only. A successful end therefore lies beyond
  // the start, which the loop in `recognised_lines` relies on to advance.
  if (first || letter_at(s, pos)) return std::nullopt;
  return pos;
}

// The name in lower case with h-alpha and h-beta spelt "ha" and "hb", separators as blanks
// and " nm" joined to its number.
std::string line_text(std::string_view name) {
  const std::string lower = to_lower(name);
  std::string out;
  for (size_t i = 0; i < lower.size();) {
    if (lower[i] == 'h') {
      // Separators between the h and the Greek letter's name are skipped here, before they become
      // blanks, so "H-alpha" and "halpha" both give "ha".
      size_t j = i + 1;
      while (j < lower.size() && (is_blank(lower[j]) || lower[j] == '_' || lower[j] == '-')) ++j;
      const std::string_view rest = std::string_view(lower).substr(j);
      if (rest.starts_with("alpha")) {
        out += "ha";
        i = j + 5;
        continue;
      }
      if (rest.starts_with("beta")) {
        out += "hb";
        i = j + 4;
        continue;
      }
    }
    const char c = lower[i++];
    out += (c == '_' || c == '/' || c == '+' || c == '-') ? ' ' : c;
  }
  // A second pass, because the blank before "nm" may have been a separator until now: "ha7-nm"
  // becomes "ha7 nm", then "ha7nm". With the number attached, a run can continue across it to the
  // next token.
  std::string joined;
  for (size_t i = 0; i < out.size();) {
    if (std::string_view(out).substr(i, 3) == " nm") {
      joined += "nm";
      i += 3;
    } else {
      joined += out[i++];
    }
  }
  return joined;
}

// The lines of every token run, in order of appearance, without repeats.
std::vector<std::string_view> recognised_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    std::vector<std::string_view> lines;
    std::optional<size_t> end;
    // A run may not start inside a word: the "ha" at the end of "alpha" is rejected because of the
    // p before it.
    if (!letter_before(text, pos)) end = run_from(text, pos, lines, true);
    if (!end) {
      ++pos;
      continue;
    }
    for (auto line : lines) {
      if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
    }
    pos = *end;
  }
  return out;
}

// Lower case without white space, underscores, slashes and hyphens.
std::string compact(std::string_view name) {
  std::string out;
  for (char c : to_lower(name)) {
    if (!is_blank(c) && c != '_' && c != '/' && c != '-') out += c;
  }
  return out;
}

// The key may stand anywhere in the compact name, so extra words around a product name do no harm.
// Null when no key occurs.
const KnownFilter* known_filter(std::string_view compact_name) {
  for (const auto& known : KNOWN_FILTERS) {
    if (contains(compact_name, known.key)) return &known;
  }
  return nullptr;
}

// `line` must be one for which `night::line_wavelength` has a value, as the result is dereferenced
// unchecked. An unknown bandwidth is written as null, not left out.
Json entry(std::string_view line, std::optional<double> bandwidth) {
  return Json{{"line", std::string(line)},
              {"center_nm", *night::line_wavelength(line)},
              {"bandwidth_nm", bandwidth ? Json(*bandwidth) : Json(nullptr)}};
}

Suggestion broadband() {
  return Suggestion{.kind = "broadband", .effective_width_nm = night::V_WIDTH_NM, .source = std::string(FROM_NAME)};
}

// The caller chooses `kind`; it is not derived from the number of lines.
Suggestion from_lines(std::string_view kind, const std::vector<std::pair<std::string_view, std::optional<double>>>& lines) {
  Json entries = Json::array();
  for (const auto& [line, bandwidth] : lines) entries.push_back(entry(line, bandwidth));
  return Suggestion{.kind = std::string(kind), .lines = std::move(entries), .source = std::string(FROM_NAME)};
}

// "ha" or "halpha" with no letter directly before or after it.
bool standalone_ha(std::string_view s) {
  for (std::string_view token : {std::string_view("halpha"), std::string_view("ha")}) {
    for (size_t at = s.find(token); at != std::string_view::npos; at = s.find(token, at + 1)) {
      if (!letter_before(s, at) && !letter_at(s, at + token.size())) return true;
    }
  }
  return false;
}

}  // namespace

// Tries each digit from the left, so numbers without "nm" are passed over: "D1 7 nm" gives 7.
std::optional<double> bandwidth_from_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (size_t pos = 0; pos < lower.size(); ++pos) {
    if (!is_digit(lower[pos])) continue;
    if (auto number = number_nm(lower, pos, true)) return number->value;
  }
  return std::nullopt;
}

Suggestion suggest(std::string_view name) {
  const std::string compact_name = compact(name);
  const std::optional<double> named_width = bandwidth_from_name(name);
  // The views point at the constant token table, not at the temporary text, so they outlive it.
  std::vector<std::string_view> lines = recognised_lines(line_text(name));

  if (!lines.empty()) {
    // A product key only adds lines the name left out; its published widths are not used here.
    // "L-eNhance Ha" becomes a dual filter with Ha and OIII, both without bandwidth.
    if (const KnownFilter* known = known_filter(compact_name)) {
      for (const auto& known_line : known->lines) {
        if (std::find(lines.begin(), lines.end(), known_line.line) == lines.end()) lines.push_back(known_line.line);
      }
    }
    std::vector<std::pair<std::string_view, std::optional<double>>> described;
    for (auto line : lines) described.emplace_back(line, std::nullopt);
    if (lines.size() == 1) {
      described.front().second = named_width;
    } else {
      // Widths only when every line carries its own number ("ha7nmoiii3.5nm").
      std::vector<std::pair<std::string_view, double>> found;
      // Scans the compact name, where "Ha 7nm OIII 3.5nm" reads "ha7nmoiii3.5nm" and each number
      // directly follows its token. Here "h-alpha" reads "halpha", which is why the long spellings
      // are in the token table.
      for (size_t pos = 0; pos < compact_name.size();) {
        std::optional<std::pair<std::string_view, Number>> hit;
        for (const Token* token : tokens_at(compact_name, pos)) {
          if (auto number = number_nm(compact_name, pos + token->text.size(), false)) {
            hit.emplace(token->line, *number);
            break;
          }
        }
        if (!hit) {
          ++pos;
          continue;
        }
        found.emplace_back(hit->first, hit->second.value);
        pos = hit->second.end;
      }
      // The numbered lines and the recognised lines must be the same set. In "Ha OIII 7nm" only
      // OIII has a number, so neither line gets a width rather than one number being assigned to a
      // doubtful line.
      const bool same_set = std::all_of(found.begin(), found.end(),
                                        [&](const auto& f) {
                                          return std::find(lines.begin(), lines.end(), f.first) != lines.end();
                                        }) &&
                            std::all_of(lines.begin(), lines.end(), [&](std::string_view line) {
                              return std::any_of(found.begin(), found.end(),
                                                 [&](const auto& f) { return f.first == line; });
                            });
      if (same_set) {
        for (const auto& [line, width] : found) {
          for (auto& d : described) {
            if (d.first == line) d.second = width;  // a line found twice keeps the later number
          }
        }
      }
    }
    const std::string_view kind = lines.size() == 1 ? "narrowband" : lines.size() == 2 ? "dual" : "multi";
    return from_lines(kind, described);
  }

  // Must come before the word checks below: "askard1" also contains "d1", which would return the
  // lines without their published widths.
  if (const KnownFilter* known = known_filter(compact_name)) {
    Json entries = Json::array();
    for (const auto& known_line : known->lines) entries.push_back(entry(known_line.line, known_line.bandwidth_nm));
    return Suggestion{.kind = std::string(known->kind),
                      .lines = std::move(entries),
                      .source = std::string(FROM_SPECIFICATION)};
  }
  for (std::string_view word : {"keinfilter", "nofilter", "none", "clear", "uvir"}) {
    if (contains(compact_name, word)) return broadband();
  }
  // Compared as a whole, because these names are too short to search for inside others.
  for (std::string_view exact : {"l", "lum", "luminance", "r", "red", "g", "green", "b", "blue", "rgb", "osc"}) {
    if (compact_name == exact) return broadband();
  }
  for (std::string_view word : {"duo", "dual", "d1", "d2"}) {
    if (contains(compact_name, word)) return from_lines("dual", {{"Ha", std::nullopt}, {"OIII", std::nullopt}});
  }
  // The kind follows from the word, although only Ha and OIII are listed.
  for (std::string_view word : {"tri", "quad", "multiband"}) {
    if (contains(compact_name, word)) return from_lines("multi", {{"Ha", std::nullopt}, {"OIII", std::nullopt}});
  }
  // Reached when a token was split or embedded, so no run was found: "S-II 7nm" compacts to
  // "sii7nm" and gives SII with 7. SII is tested before OIII, and only one line is returned.
  if (contains(compact_name, "sii") || contains(compact_name, "s2")) return from_lines("narrowband", {{"SII", named_width}});
  if (contains(compact_name, "oiii") || contains(compact_name, "o3")) {
    return from_lines("narrowband", {{"OIII", named_width}});
  }
  // "ha" is common inside words, so unlike the lines above it needs non-letters on both sides.
  // "H-a 7nm" compacts to "ha7nm" and passes.
  if (standalone_ha(compact_name)) return from_lines("narrowband", {{"Ha", named_width}});
  return Suggestion{};
}

std::pair<int, std::string> filter_order_key(std::string_view name) {
  const std::string compact_name = compact(name);
  std::optional<std::string> place;
  for (const auto& short_name : SHORT_NAMES) {
    if (compact_name == short_name.name) place = std::string(short_name.place);
  }
  // "Ha 7nm" takes its place from its line and ranks 4. Dual, multi and other broadband names such
  // as "RGB" get no place.
  if (!place) {
    const Suggestion suggestion = suggest(name);
    if (suggestion.kind == "narrowband" && suggestion.lines && suggestion.lines->size() == 1) {
      place = suggestion.lines->front().at("line").get<std::string>();
    }
  }
  int rank = UNRANKED;
  if (place) {
    const auto it = std::find(FILTER_ORDER.begin(), FILTER_ORDER.end(), *place);
    // A line missing from FILTER_ORDER, such as Hb, keeps the last rank.
    if (it != FILTER_ORDER.end()) rank = static_cast<int>(it - FILTER_ORDER.begin());
  }
  // Pairs compare by rank first, so the case-folded name only orders filters of equal rank.
  return {rank, casefold(name)};
}

}  // namespace corvane::filter_suggestions
