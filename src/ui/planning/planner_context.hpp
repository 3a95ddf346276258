#pragma once
// The planner page's inputs: the records its target, site and filter lists carry, a project
// handed over from its dossier with the strip's two lines, and the context cards both tabs build
// their lists in, with the fillers of those lists. Texts in context "PlannerPage"; site entries
// are not translated, names are plain text. GUI thread only.

#include <QComboBox>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/planning/planner_inputs.hpp"
#include "domain/planning/project_schedule.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/sky/night.hpp"

class QGridLayout;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace corvane::ui::kit {
class Card;
}

namespace corvane::ui::planning {
namespace planner {

// The item role under which a night filter entry carries its kind text.
inline constexpr int FILTER_KIND_ROLE = Qt::UserRole + 1;

// The data of a target entry: a catalogue object's label or a project's name, and its position.
struct TargetChoice {
  std::string name;
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  bool operator==(const TargetChoice&) const = default;
};

// The data of a site entry; two entries are the same site when all six values agree.
struct SiteChoice {
  double latitude = 0.0;
  double longitude = 0.0;
  double sqm = 0.0;
  std::optional<std::string> timezone;
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  bool operator==(const SiteChoice&) const = default;
};

// The data of a filter entry: its kind text and its evaluation bands.
struct FilterChoice {
  std::string kind;
  std::vector<night::EvalFilter> bands;
  bool operator==(const FilterChoice&) const = default;
};

// A handed-over project; `focus_goal_id` names one of `goals`.
struct ProjectPlan {
  int64_t project_id = 0;
  std::string project_name;
  std::vector<project_schedule::OpenGoal> goals;
  int64_t focus_goal_id = 0;
  std::optional<std::string> site_name;
  std::optional<std::string> setup_name;
  const project_schedule::OpenGoal& focus_goal() const;
};

// "{name}  (SQM {sqm:.2f})", not translated.
QString site_text(const planner_inputs::SiteEntry& site);
// The first entry (text, bands) that represents the goal, or none.
std::optional<int> matching_filter(const project_schedule::OpenGoal& goal,
                                   const std::vector<std::pair<QString, std::vector<night::EvalFilter>>>& entries);
// The project strip's two lines.
QString focus_text(const ProjectPlan& plan);
QString provenance_text(const ProjectPlan& plan);

}  // namespace planner

// ---- The context cards and their lists, for the page's files --------------------------------

// The field's text upper-cased over the control; the control's accessible name is the text.
QWidget* form_field(const QString& text, QWidget* control);
QWidget* form_field(const QString& text, QLayout* controls, QWidget* accessible);
// "Target search": the text field with its "Find" button beside it.
QWidget* target_search(QLineEdit*& field, QPushButton*& find);
QComboBox* choice_list();
// The context card's frame: heading, hint and a four-column grid of equal stretch.
kit::Card* context_card(const QString& hint, QGridLayout*& grid);

// The current entry's data, or none without a current entry or with data of another kind.
template <class T>
std::optional<T> entry_data(const QComboBox* list) {
  if (list->currentIndex() < 0) return std::nullopt;
  const QVariant data = list->currentData();
  if (!data.canConvert<T>()) return std::nullopt;
  return data.value<T>();
}

// The text before "  (" of a site entry: the site's name.
QString site_name_of(const QString& text);
// The catalogue objects matching the field's text replace the list's entries, the first one
// selected, without notifications. None for an empty text (nothing changes), else whether
// anything matched.
std::optional<bool> search_into(const QLineEdit& field, QComboBox& list);
void add_filter_entry(QComboBox* list, const capture_goals::DescribedFilter& described);
// Replaces the list's sites without notifications, keeping the entry whose six values equal
// the current one's, else the first.
void fill_sites(QComboBox* list, const std::vector<planner_inputs::SiteEntry>& sites);

}  // namespace corvane::ui::planning

Q_DECLARE_METATYPE(corvane::ui::planning::planner::TargetChoice)
Q_DECLARE_METATYPE(corvane::ui::planning::planner::SiteChoice)
Q_DECLARE_METATYPE(corvane::ui::planning::planner::FilterChoice)
