/*
 * Keeps the fixed facts about sections and tours in tables indexed by enum value, and derives
 * values, labels, icons, groups and orders from them. Tables and rail groups hold untranslated
 * source text, which is translated on each request, so a language change needs no rebuilding. A
 * new section needs a row at its enum position as well as an entry in the rail groups and the
 * search order.
 */
#include "ui/window/section.hpp"

#include <QCoreApplication>
#include <algorithm>

namespace corvane::ui::window {
namespace {

// The value is an identifier and is never translated; the label is source text for the translator.
struct SectionFacts {
  const char* value;
  const char* label;
  const char* icon;
};

// Indexed by Section order.
constexpr std::array<SectionFacts, 14> SECTION_FACTS = {{
    {"overview", QT_TRANSLATE_NOOP("MainWindow", "Overview"), "overview"},
    {"projects", QT_TRANSLATE_NOOP("MainWindow", "Projects"), "projects"},
    {"nights", QT_TRANSLATE_NOOP("MainWindow", "Sessions"), "nights"},
    {"folders", QT_TRANSLATE_NOOP("MainWindow", "File browser"), "folders"},
    {"safety", QT_TRANSLATE_NOOP("MainWindow", "Storage and copies"), "safety"},
    {"backups", QT_TRANSLATE_NOOP("MainWindow", "Backup manager"), "backups"},
    {"filters", QT_TRANSLATE_NOOP("MainWindow", "Equipment"), "equipment"},
    {"sites", QT_TRANSLATE_NOOP("MainWindow", "Sites"), "sites"},
    {"calibration", QT_TRANSLATE_NOOP("MainWindow", "Calibration"), "calibration"},
    {"organise", QT_TRANSLATE_NOOP("MainWindow", "Assistant"), "organise"},
    {"quarantine", QT_TRANSLATE_NOOP("MainWindow", "Quarantine"), "quarantine"},
    {"hygiene", QT_TRANSLATE_NOOP("MainWindow", "Data hygiene"), "hygiene"},
    {"planner", QT_TRANSLATE_NOOP("MainWindow", "TALIX Planner"), "planner"},
    {"settings", QT_TRANSLATE_NOOP("MainWindow", "Settings"), "settings"},
}};

struct ExtraFacts {
  const char* value;
  const char* label;
  const char* tooltip;
};

// Indexed by Extra order, so the rows must follow the enum.
constexpr std::array<ExtraFacts, 2> EXTRA_FACTS = {{
    {"guide", QT_TRANSLATE_NOOP("MainWindow", "Getting started"),
     QT_TRANSLATE_NOOP("MainWindow", "A short walk through the first steps: read in a folder, describe setup and "
                                     "site, assign the sessions.")},
    {"talix-guide", QT_TRANSLATE_NOOP("MainWindow", "TALIX explained"),
     QT_TRANSLATE_NOOP("MainWindow", "What the TALIX assessment measures, where its verdicts show up, and what "
                                     "switching it off does.")},
}};

// `at` throws for an enum value beyond the table. It can't detect rows in the wrong order, which
// would give a section another one's texts.
const SectionFacts& facts(Section section) { return SECTION_FACTS.at(static_cast<size_t>(section)); }
const ExtraFacts& facts(Extra extra) { return EXTRA_FACTS.at(static_cast<size_t>(extra)); }

QString translated(const char* source) { return QCoreApplication::translate("MainWindow", source); }

}  // namespace

bool is_talix(Section section) { return std::ranges::find(TALIX_SECTIONS, section) != TALIX_SECTIONS.end(); }
bool is_talix(Extra extra) { return std::ranges::find(TALIX_EXTRAS, extra) != TALIX_EXTRAS.end(); }

// OVERVIEW is 0 in the enum and gets 1; CALIBRATION is 8 and gets 9, the last place within
// `SHORTCUT_SECTIONS`.
int position(Section section) { return static_cast<int>(section) + 1; }

QString value(Section section) { return QString::fromLatin1(facts(section).value); }
QString value(Extra extra) { return QString::fromLatin1(facts(extra).value); }

// The comparison is case-sensitive and looks at values, not labels or icons: "filters" finds
// FILTERS, while "Filters" and "equipment" find nothing.
std::optional<Section> section_from_value(const QString& text) {
  for (Section section : SECTIONS) {
    if (text == QLatin1String(facts(section).value)) return section;
  }
  return std::nullopt;
}

std::optional<Extra> extra_from_value(const QString& text) {
  for (Extra extra : EXTRAS) {
    if (text == QLatin1String(facts(extra).value)) return extra;
  }
  return std::nullopt;
}

QString label(Section section) { return translated(facts(section).label); }
QString label(Extra extra) { return translated(facts(extra).label); }
QString tooltip(Extra extra) { return translated(facts(extra).tooltip); }
QString icon_kind(Section section) { return QString::fromLatin1(facts(section).icon); }
// Tours have no icon column; their value serves as the icon kind.
QString icon_kind(Extra extra) { return value(extra); }

// Built once and shared by reference. The macro only marks the labels for extraction, so whoever
// shows one must translate it.
const std::vector<RailGroup>& rail_groups() {
  static const std::vector<RailGroup> groups = {
      {QT_TRANSLATE_NOOP("MainWindow", "My projects"), {Section::OVERVIEW, Section::PROJECTS, Section::NIGHTS}},
      {QT_TRANSLATE_NOOP("MainWindow", "Data management"),
       {Section::FOLDERS, Section::SAFETY, Section::BACKUPS, Section::ORGANISE, Section::QUARANTINE,
        Section::HYGIENE}},
      {QT_TRANSLATE_NOOP("MainWindow", "Calibration frames"), {Section::CALIBRATION}},
      {QT_TRANSLATE_NOOP("MainWindow", "Capture planning"), {Section::PLANNER, Section::FILTERS, Section::SITES}},
      {QT_TRANSLATE_NOOP("MainWindow", "Application"), {Extra::GUIDE, Extra::TALIX_GUIDE, Section::SETTINGS}},
  };
  return groups;
}

// Wrapping the section in an `Entry` makes the comparison include the variant's kind: OVERVIEW and
// GUIDE are both 0 in their enums but never match. FILTERS, for example, yields the "Capture
// planning" label. A section missing from all groups would yield an empty text.
QString group_label(Section section) {
  for (const RailGroup& group : rail_groups()) {
    if (std::ranges::find(group.entries, Entry(section)) != group.entries.end()) return translated(group.label);
  }
  return {};
}

// Differs from Section order: SAFETY and BACKUPS come before FOLDERS. The search walks only this
// list, so a section left out could not appear as a section hit.
const std::array<Section, 14>& search_order() {
  static constexpr std::array<Section, 14> order = {
      Section::OVERVIEW,    Section::PROJECTS, Section::NIGHTS,     Section::SAFETY,  Section::BACKUPS,
      Section::FOLDERS,     Section::FILTERS,  Section::SITES,      Section::CALIBRATION, Section::ORGANISE,
      Section::QUARANTINE,  Section::HYGIENE,  Section::PLANNER,    Section::SETTINGS,
  };
  return order;
}

}  // namespace corvane::ui::window
