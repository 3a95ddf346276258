#pragma once
// What a free-text filter name suggests about the filter (kind, lines, bandwidths), and the
// order in which filter names are listed (L, R, G, B, Ha, OIII, SII, then the rest). Pure
// functions of the name; nothing is stored. A bandwidth comes only from a published product
// table or from a number written in the name, never from a guess: a filter known only by its
// lines comes back with lines without bandwidth, which the band computation refuses to judge.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/json.hpp"

namespace corvane::filter_suggestions {

inline constexpr std::string_view FROM_SPECIFICATION = "specification";
inline constexpr std::string_view FROM_NAME = "name";

struct KnownLine {
  std::string_view line;
  double bandwidth_nm;
};
// A dual narrowband product with its published passbands, by its compact key.
struct KnownFilter {
  std::string_view key;
  std::string_view kind;
  std::array<KnownLine, 2> lines;
};
// Looked up in this order; the first key found in a name wins.
inline constexpr std::array<KnownFilter, 12> KNOWN_FILTERS{{
    {"askard1", "dual", {{{"Ha", 6}, {"OIII", 6}}}},
    {"askard2", "dual", {{{"SII", 6}, {"OIII", 6}}}},
    {"askarc1", "dual", {{{"Ha", 15}, {"OIII", 35}}}},
    {"askarc2", "dual", {{{"SII", 15}, {"OIII", 35}}}},
    {"lenhance", "dual", {{{"Ha", 12}, {"OIII", 24}}}},
    {"lextreme", "dual", {{{"Ha", 7}, {"OIII", 7}}}},
    {"lultimate", "dual", {{{"Ha", 3}, {"OIII", 3}}}},
    {"lpara", "dual", {{{"Ha", 10}, {"OIII", 10}}}},
    {"lsynergy", "dual", {{{"SII", 7}, {"OIII", 7}}}},
    {"alpt", "dual", {{{"Ha", 5}, {"OIII", 5}}}},
    {"sv2203", "dual", {{{"Ha", 3}, {"OIII", 3}}}},
    {"sv2207", "dual", {{{"Ha", 7}, {"OIII", 7}}}},
}};

// The places of a project's filters in a list; everything else comes after them.
inline constexpr std::array<std::string_view, 7> FILTER_ORDER{"L", "R", "G", "B", "Ha", "OIII", "SII"};

// A proposed description, shown prefilled and stored only when a person saves it.
struct Suggestion {
  std::string kind{"unassigned"};  // "broadband", "narrowband", "dual", "multi" or "unassigned"
  std::optional<Json> lines;       // entries {"line", "center_nm", "bandwidth_nm" (or null)}
  std::optional<double> effective_width_nm;  // 89 for a broadband proposal
  std::optional<std::string> source;         // FROM_SPECIFICATION, FROM_NAME, or absent
  bool operator==(const Suggestion&) const = default;
};

// The first number followed by "nm" (any case, blanks allowed between) in a name, a comma
// counting as the decimal point: 3.5 from "OIII 3,5 NM". Absent when there is none.
std::optional<double> bandwidth_from_name(std::string_view name);

// The description a filter name suggests.
Suggestion suggest(std::string_view name);

// The sort key of a filter name: (rank 0 to 7 in FILTER_ORDER, the name case-folded). A
// broadband short name ranks by its letter, a single-line narrowband name by its line;
// everything else ranks 7.
std::pair<int, std::string> filter_order_key(std::string_view name);

}  // namespace corvane::filter_suggestions
