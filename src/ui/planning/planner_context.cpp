/*
 * Turns sites, catalogue hits and described filters into list entries whose item data holds the
 * actual values, and builds the labelled fields and the card around those lists. The page reads a
 * choice back with entry_data, so the visible text serves people, while the record serves the
 * calculations. The one exception is a site's name, which is kept only in the entry text and cut
 * out of it again by site_name_of. Refilling a list blocks its signals, so the caller has to react
 * to the new selection itself.
 */
#include "ui/planning/planner_context.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/reference/catalog.hpp"
#include "domain/text/plurals.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {
namespace {

constexpr int SEARCH_LIMIT = 25;

// Leaves out the site's name, so a renamed site with unchanged values still compares equal in
// fill_sites.
planner::SiteChoice site_choice(const planner_inputs::SiteEntry& site) {
  return {.latitude = site.latitude,
          .longitude = site.longitude,
          .sqm = site.sqm,
          .timezone = site.timezone,
          .threshold_broadband = site.threshold_broadband,
          .threshold_narrowband = site.threshold_narrowband};
}

}  // namespace

// ---- Records and texts ----------------------------------------------------------------------

namespace planner {

// Falls back to the first goal when no goal has the focus id. The plan must hold at least one
// goal.
const project_schedule::OpenGoal& ProjectPlan::focus_goal() const {
  const auto found = std::find_if(goals.begin(), goals.end(),
                                  [this](const project_schedule::OpenGoal& goal) { return goal.goal_id() == focus_goal_id; });
  return found == goals.end() ? goals.front() : *found;
}

// The two spaces before the bracket are the mark site_name_of searches for; change both together.
QString site_text(const planner_inputs::SiteEntry& site) {
  return qtext(site.name) + QStringLiteral("  (SQM ") + qtext(format_fixed(site.sqm, 2)) + QStringLiteral(")");
}

namespace {

// Only the band's side is case-folded here, so `wanted` must come in folded. For "ha", the key
// "Ha" matches, and so does a label such as "Ha 7 nm", because the label only has to begin with
// it.
bool represents(const night::EvalFilter& band, const std::string& wanted) {
  return casefold(band.key) == wanted || casefold(band.label).starts_with(wanted);
}

}  // namespace

// A goal of KIND_FILTER is compared with the entry's whole text, any other kind with the entry's
// single bands. The result is an index into `entries`, and the earliest match wins.
std::optional<int> matching_filter(const project_schedule::OpenGoal& goal,
                                   const std::vector<std::pair<QString, std::vector<night::EvalFilter>>>& entries) {
  const std::string wanted = capture_goals::normalize_label(goal.label());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [text, bands] = entries[i];
    const bool match = goal.kind() == project_schedule::KIND_FILTER
                           ? capture_goals::normalize_label(text.toStdString()) == wanted
                           : std::any_of(bands.begin(), bands.end(),
                                         [&wanted](const night::EvalFilter& band) { return represents(band, wanted); });
    if (match) return static_cast<int>(i);
  }
  return std::nullopt;
}

QString focus_text(const ProjectPlan& plan) {
  const project_schedule::OpenGoal& goal = plan.focus_goal();
  QString remaining = duration(goal.remaining_seconds());
  // Without a frame count, or with none left, the line gives the duration alone.
  if (goal.remaining_frames() && *goal.remaining_frames() > 0)
    remaining = window::fill(tx("{duration} and {frames}"),
                             {{QStringLiteral("duration"), remaining},
                              {QStringLiteral("frames"), qtext(plurals::frames(*goal.remaining_frames()))}});
  // The count covers all goals of the plan, the one named as next included.
  return window::fill(tx("{project} · {count} open goals · next: {goal} ({remaining})"),
                      {{QStringLiteral("project"), qtext(plan.project_name)},
                       {QStringLiteral("count"), QString::number(plan.goals.size())},
                       {QStringLiteral("goal"), qtext(goal.label())},
                       {QStringLiteral("remaining"), remaining}});
}

// Setup comes before site, and a missing one is left out together with its separator.
QString provenance_text(const ProjectPlan& plan) {
  QStringList used;
  if (plan.setup_name) used << qtext(*plan.setup_name);
  if (plan.site_name) used << qtext(*plan.site_name);
  if (used.isEmpty()) return tx("No previous setup or site is assigned.");
  return window::fill(tx("Last used: {context}"), {{QStringLiteral("context"), used.join(QStringLiteral(" · "))}});
}

}  // namespace planner

// ---- Context cards --------------------------------------------------------------------------

QWidget* form_field(const QString& text, QWidget* control) {
  auto* field = new QWidget;
  auto* layout = new QVBoxLayout(field);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(theme::SPACE_XS);
  layout->addWidget(styled(text.toUpper(), QStringLiteral("label")));
  layout->addWidget(control);
  // A name the caller has already given the control is kept.
  if (control->accessibleName().isEmpty()) control->setAccessibleName(text);
  return field;
}

// Wraps the controls in a widget so that the other overload can place them. `accessible` is the
// control inside that gets the field's name; the wrapper is named as well by the other overload.
QWidget* form_field(const QString& text, QLayout* controls, QWidget* accessible) {
  auto* holder = new QWidget;
  holder->setLayout(controls);
  if (accessible->accessibleName().isEmpty()) accessible->setAccessibleName(text);
  return form_field(text, holder);
}

// Sets both pointers for the caller to connect. The two widgets have no parent at first and gain
// one when form_field puts the row into its holder, so they live as long as the returned field.
QWidget* target_search(QLineEdit*& field, QPushButton*& find) {
  field = new QLineEdit;
  field->setPlaceholderText(tx("M 33, NGC 7000, Veil…"));
  find = new QPushButton(tx("Find"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  row->addWidget(field, 1);
  row->addWidget(find);
  return form_field(tx("Target search"), row, field);
}

QComboBox* choice_list() {
  auto* list = new QComboBox;
  // The width hint follows the minimum length below and not the longest entry, so a long site or
  // target name does not widen the column.
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(12);
  return list;
}

// Hands back the empty grid through `grid`; the caller places the fields. The grid belongs to a
// holder widget inside the card and goes away with it.
kit::Card* context_card(const QString& hint, QGridLayout*& grid) {
  auto* card = new kit::Card(QStringLiteral("true"), nullptr, 14, 10);
  card->add(styled(tx("Planning context"), QStringLiteral("lead")));
  card->add(wrapping(hint, QStringLiteral("caption")));
  auto* holder = new QWidget;
  grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 2, 0, 0);
  grid->setHorizontalSpacing(theme::SPACE_MD);
  grid->setVerticalSpacing(theme::SPACE_MD);
  for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
  card->add(holder);
  return card;
}

// ---- The lists ------------------------------------------------------------------------------

QString site_name_of(const QString& text) {
  const qsizetype cut = text.indexOf(QStringLiteral("  ("));
  // "Backyard  (SQM 20.50)" is cut at 8 and gives "Backyard"; a text without the mark comes back
  // whole.
  return cut < 0 ? text : text.left(cut);
}

// The three outcomes let the caller tell an empty field from a search without hits. In the second
// case the list has been emptied and has no current entry.
std::optional<bool> search_into(const QLineEdit& field, QComboBox& list) {
  const std::string text = strip(field.text().toStdString());
  if (text.empty()) return std::nullopt;
  const std::vector<catalog::CatalogObject> hits = catalog::search(text, SEARCH_LIMIT);
  // Clearing and refilling would otherwise report index changes while the list is half built.
  const QSignalBlocker quiet(&list);
  list.clear();
  for (const catalog::CatalogObject& object : hits)
    list.addItem(qtext(object.label()),
                 QVariant::fromValue(planner::TargetChoice{object.label(), object.ra_deg, object.dec_deg}));
  if (!hits.empty()) list.setCurrentIndex(0);
  return !hits.empty();
}

// Kind and bands go into the default item data, which entry_data reads. FILTER_KIND_ROLE is a
// separate role and is not set here.
void add_filter_entry(QComboBox* list, const capture_goals::DescribedFilter& described) {
  list->addItem(qtext(described.label),
                QVariant::fromValue(planner::FilterChoice{.kind = described.kind, .bands = described.bands}));
}

void fill_sites(QComboBox* list, const std::vector<planner_inputs::SiteEntry>& sites) {
  // Must be read before the list is cleared, as the current entry's data is the only record of the
  // choice.
  const std::optional<planner::SiteChoice> remembered = entry_data<planner::SiteChoice>(list);
  const QSignalBlocker quiet(list);
  list->clear();
  for (const planner_inputs::SiteEntry& site : sites)
    list->addItem(planner::site_text(site), QVariant::fromValue(site_choice(site)));
  // An empty list gets -1, which entry_data answers with none.
  int selected = list->count() > 0 ? 0 : -1;
  // The first entry whose six values equal the remembered ones.
  if (remembered)
    for (int i = 0; i < list->count(); ++i)
      if (list->itemData(i).value<planner::SiteChoice>() == *remembered) {
        selected = i;
        break;
      }
  list->setToolTip(kit::glossary(QStringLiteral("SQM")));
  // Signals are still blocked here, so a changed selection is not announced.
  list->setCurrentIndex(selected);
}

}  // namespace corvane::ui::planning
