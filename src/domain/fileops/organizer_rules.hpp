#pragma once
// The organiser's folder rules: where below a chosen archive folder a frame belongs.
//
// A folder rule is a path pattern such as "Projects/{target}/{night}": literal text and plain
// placeholders, "{{" and "}}" for one brace. The tidied archive is a projection of catalogue facts
// and never a second source of truth: a missing fact drops its folder (or its "_"-separated part
// of a folder) rather than inventing a word, and a frame whose target, night or type cannot be
// established is not placed at all. Darks and bias belong to no project and go through the pool
// rule, so one set of calibration frames serves many projects.
//
// Pure text: nothing here reads the disk or the catalogue. Safe to call from any thread.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "db/records.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/reference/equipment.hpp"
#include "util/error.hpp"

namespace corvane::organizer {

inline constexpr std::string_view DEFAULT_PROJECT_TEMPLATE = "Projects/{target}/{night}/{setup}/{frame_type}/{filter}";
inline constexpr std::string_view DEFAULT_POOL_TEMPLATE =
    "Calibration/{camera}/gain{gain}_offset{offset}/{set_temp}/{exposure}/{frame_type}";
// Frame types filed by the pool rule (compared exactly).
inline constexpr std::array<std::string_view, 2> POOL_TYPES{"dark", "bias"};

// A plan cannot be built at all (as opposed to one frame being skipped): an unusable rule or
// destination (carrying its issue), or a plain text such as an unknown placeholder.
class PlanError : public ValueError {
 public:
  explicit PlanError(destination::Issue issue);
  explicit PlanError(std::string text);
  std::string kind() const override { return "PlanError"; }
  // The issue it carries, or nothing for a plain text.
  const destination::Issue* issue() const { return issue_ ? &*issue_ : nullptr; }

 private:
  std::optional<destination::Issue> issue_;
};

// Placeholder name → value; nothing stands for a missing fact, an empty text is present.
using TemplateValues = std::map<std::string, std::optional<std::string>, std::less<>>;

// One path segment out of a header value: the characters no file system takes replaced by "_",
// whitespace trimmed and collapsed, trailing dots and blanks dropped; `fallback` for an absent or
// empty value or an empty result.
std::optional<std::string> sanitise(const std::optional<std::string>& value,
                                    const std::optional<std::string>& fallback = std::nullopt);

// Why a rule cannot be used, or nothing. The answers for the 32 most recently asked rules are kept.
std::optional<destination::Issue> template_issue(std::string_view rule);
// The folder path ("/" between folders) the rule gives for the values. PlanError carrying the
// issue for an unusable rule, or "unknown placeholder in template: 'name'" for a placeholder that
// is not a key of `values`.
std::string render_template(std::string_view rule, const TemplateValues& values);

// Value formats of the rules.
std::string number_text(double value);       // 100 → "100", 1000000 → "1e+06"
std::string temperature_text(double value);  // -10 → "m10C", 5.5 → "p6C"
std::string exposure_text(double seconds);   // 300 → "300s", 0.5 → "500ms"

// The placeholder values of one frame.
TemplateValues frame_values(const db::Frame& frame, const db::ObservingSession* session, const db::Project* project,
                            const equipment::Aliases& aliases);

// The folder of one frame below the archive root, or nothing when it cannot be placed without
// guessing (no type, a master or processed result, or a non-pool frame without a project or a
// dated session). PlanError from rendering.
std::optional<std::string> relative_target(const db::Frame& frame, const db::ObservingSession* session,
                                           const db::Project* project,
                                           std::string_view project_template = DEFAULT_PROJECT_TEMPLATE,
                                           std::string_view pool_template = DEFAULT_POOL_TEMPLATE,
                                           const equipment::Aliases& aliases = {});

// The facts `relative_target` renders a frame's folder from, as one comparable text into `out`:
// frames with the same text get the same folder under the same rules and aliases.
void folder_facts(std::string& out, const db::Frame& frame, const db::ObservingSession* session,
                  const db::Project* project);

// The one English wording of why a frame cannot be placed.
std::string skip_reason(const db::Frame& frame, const db::ObservingSession* session, const db::Project* project);

}  // namespace corvane::organizer
