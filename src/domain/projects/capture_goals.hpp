#pragma once
// Capture goals: so many seconds of usable material a person wants through one signal line or
// one physical filter. A project's goals are one set, replaced whole; labels are compared by one
// normalised key. Goals never change an assessment. Everything runs in the caller's catalogue
// session on the caller's thread; `replace` flushes and leaves the commit to the caller.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/reference/filters.hpp"
#include "domain/sky/night.hpp"

namespace corvane::capture_goals {

inline constexpr std::string_view SIGNAL = "signal";
inline constexpr std::string_view FILTER = "filter";
inline constexpr std::array<std::string_view, 2> KINDS{SIGNAL, FILTER};

// Why a goal has no filter that could advance it.
inline constexpr std::string_view MISSING_FILTER_DEFINITION = "filter_definition";
inline constexpr std::string_view MISSING_SIGNAL_FILTER = "signal_filter";

// One goal as the editor hands it over.
struct GoalDraft {
  std::string kind;
  std::string label;
  double target_seconds = 0;
  std::optional<int64_t> target_frames;
  bool operator==(const GoalDraft&) const = default;
};

struct StoredGoal {
  int64_t id = 0;
  int64_t project_id = 0;
  std::string kind;
  std::string label;
  double target_seconds = 0;
  std::optional<int64_t> target_frames;
  bool operator==(const StoredGoal&) const = default;
};

// A described filter of the archive: its inventory label, kind and evaluation bands.
struct DescribedFilter {
  std::string label;
  std::string kind;
  std::vector<night::EvalFilter> bands;
  bool operator==(const DescribedFilter&) const = default;
};

// A filter that can advance a goal. `focus_line` is the band key a signal goal concerns; empty
// for a filter goal.
struct FilterOption {
  std::string filter_name;
  std::string filter_kind;
  std::vector<night::EvalFilter> bands;
  std::string focus_line;
  bool operator==(const FilterOption&) const = default;
};

struct FilterOptions {
  std::vector<FilterOption> options;
  std::optional<std::string> missing;  // a MISSING_… key when there is no option
  bool operator==(const FilterOptions&) const = default;
};

// White-space runs become one blank, none at the ends, then full case folding.
std::string normalize_label(std::string_view label);

// The project's goals ordered by kind, then normalised label.
std::vector<StoredGoal> records(db::Session& db, int64_t project_id);

// Replaces every goal of the project by the drafts and returns `records`. Every draft is
// checked before anything is written; the first failing one raises ValueError and leaves the
// stored goals as they were. An empty list removes all goals.
std::vector<StoredGoal> replace(db::Session& db, int64_t project_id, const std::vector<GoalDraft>& drafts);

// The recorded lines (in their order) that a goal can target apart: those reached through a
// single-line filter of the project. `techniques` maps the project's filter names to technique
// keys. Pure.
std::vector<std::string> plannable_signals(const std::vector<std::string>& lines,
                                           const std::map<std::string, std::string>& techniques);

// The band keys the named described filters pass, each once, in inventory order.
std::vector<std::string> project_signal_lines(db::Session& db, const std::vector<std::string>& filter_names);
// The same from an inventory already read (`filters::filter_inventory`). Pure.
std::vector<std::string> project_signal_lines(const std::vector<filters::FilterUsage>& inventory,
                                              const std::vector<std::string>& filter_names);

// Every described filter of the inventory that yields at least one band, in inventory order.
std::vector<DescribedFilter> described_filters(db::Session& db);
// The same from an inventory already read (`filters::filter_inventory`). Pure.
std::vector<DescribedFilter> described_filters(const std::vector<filters::FilterUsage>& inventory);

// The filters that advance a goal of that kind and label, or the key of what is missing. Pure.
FilterOptions filter_options(std::string_view kind, std::string_view label,
                             const std::vector<DescribedFilter>& described);

}  // namespace corvane::capture_goals
