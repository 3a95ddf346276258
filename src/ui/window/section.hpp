#pragma once
// The navigation vocabulary of the main window: the fourteen workspaces (`Section`), the two
// rail entries that start a tour instead (`Extra`), their values, labels, icon kinds and rail
// groups. Values are what pages send to the window; labels are translated (context
// "MainWindow") at the moment they are asked for. GUI thread only for the translated texts.

#include <QString>
#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace corvane::ui::window {

// Declaration order is the Section order: it decides Ctrl+1 … Ctrl+9 and the shortcut hint.
enum class Section {
  OVERVIEW,
  PROJECTS,
  NIGHTS,
  FOLDERS,
  SAFETY,
  BACKUPS,
  FILTERS,
  SITES,
  CALIBRATION,
  ORGANISE,
  QUARANTINE,
  HYGIENE,
  PLANNER,
  SETTINGS,
};
inline constexpr std::array<Section, 14> SECTIONS = {
    Section::OVERVIEW, Section::PROJECTS, Section::NIGHTS,     Section::FOLDERS,  Section::SAFETY,
    Section::BACKUPS,  Section::FILTERS,  Section::SITES,      Section::CALIBRATION, Section::ORGANISE,
    Section::QUARANTINE, Section::HYGIENE, Section::PLANNER,  Section::SETTINGS,
};

enum class Extra { GUIDE, TALIX_GUIDE };
inline constexpr std::array<Extra, 2> EXTRAS = {Extra::GUIDE, Extra::TALIX_GUIDE};

// The sections and tours that exist only while the optional area is on.
inline constexpr std::array<Section, 2> TALIX_SECTIONS = {Section::PLANNER, Section::QUARANTINE};
inline constexpr std::array<Extra, 1> TALIX_EXTRAS = {Extra::TALIX_GUIDE};
bool is_talix(Section section);
bool is_talix(Extra extra);

// The number of sections that get a Ctrl+number shortcut, counted in Section order.
inline constexpr int SHORTCUT_SECTIONS = 9;
// 1-based place in Section order.
int position(Section section);

QString value(Section section);  // "overview", … ("filters" is the Equipment workspace)
QString value(Extra extra);      // "guide", "talix-guide"
// Exact values only; anything else is absent.
std::optional<Section> section_from_value(const QString& value);
std::optional<Extra> extra_from_value(const QString& value);

QString label(Section section);  // "Overview", … "Settings"
QString label(Extra extra);      // "Getting started", "TALIX explained"
QString tooltip(Extra extra);
// The painted icon's kind: the value, except "equipment" for the "filters" section.
QString icon_kind(Section section);
QString icon_kind(Extra extra);

// A rail entry: a workspace or a tour.
using Entry = std::variant<Section, Extra>;

struct RailGroup {
  const char* label;  // untranslated source text
  std::vector<Entry> entries;
};
// The rail's groups and entries in rail order, every entry listed whether offered or not.
const std::vector<RailGroup>& rail_groups();
// The translated label of the rail group that holds `section`.
QString group_label(Section section);

// The order in which the search lists section hits.
const std::array<Section, 14>& search_order();

}  // namespace corvane::ui::window
