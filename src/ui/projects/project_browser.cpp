/*
 * Turns a project rollup into a tree of years, projects and mosaic panels, and announces which
 * project is chosen. reload starts the loader, whose finished signal leads to apply; that groups
 * the rows with rail_groups, turns them into RowLooks and patches the existing items through
 * show_rows. The Shown mirror holds raw pointers to those items, so tree and mirror must change
 * together. Row changes, clicks and landed rollups all announce a project through activate, which
 * sets current_ and emits project_activated.
 */
#include "ui/projects/project_browser.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::projects {

using project_summaries::ProjectSummary;

namespace {

// Translation context shared by tx and the plural calls in mosaic_look; a text looked up under
// another context would stay untranslated.
constexpr const char* CONTEXT = "ProjectBrowser";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// Role and tone become dynamic properties that a style sheet can match; without a tone the
// property stays unset. Plain text format keeps a project name holding markup characters from
// being rendered as rich text.
QLabel* styled_label(const QString& text, const char* object_name, const char* role, QWidget* parent,
                     const char* tone = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QLatin1String(object_name));
  label->setProperty("role", QLatin1String(role));
  if (tone != nullptr) label->setProperty("tone", QLatin1String(tone));
  return label;
}

// Hands back both layouts through its reference parameters: `first` is the top line, already
// placed in `column`, and whatever the caller adds to `column` later goes beneath it.
QWidget* row_shell(const char* object_name, const QString& accessible, QWidget* parent, QHBoxLayout*& first,
                   QVBoxLayout*& column) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(object_name));
  row->setProperty("component", QStringLiteral("project-row"));
  row->setAccessibleName(accessible);
  // The row widget lies over its tree item, so mouse events must pass through it for the tree to
  // see the click and make the item current.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  column = new QVBoxLayout(row);
  column->setContentsMargins(8, 4, 8, 4);
  column->setSpacing(2);
  first = new QHBoxLayout();
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(8);
  column->addLayout(first);
  return row;
}

// The setup's name wins over the instrument. An empty string counts as missing, so a row with an
// empty setup name still falls back to its instrument.
QString setup_text(const ProjectSummary& row) {
  if (row.setup_name && !row.setup_name->empty()) return q(*row.setup_name);
  if (row.instrument && !row.instrument->empty()) return q(*row.instrument);
  return tx("No setup");
}

struct Glyph {
  QString text;
  const char* tone;
};
// A status outside the three known ones gets a muted middle dot, so a row always has a glyph in
// front of its name.
Glyph status_glyph(const std::string& status) {
  if (status == "active") return {QStringLiteral("\u25cf"), "good"};
  if (status == "inactive") return {QStringLiteral("\u25cb"), "muted"};
  if (status == "completed") return {QStringLiteral("\u2713"), "accent"};
  return {QStringLiteral("\u00b7"), "muted"};
}

// What a row widget and its item show. Equal looks need no work; looks of one shape (same kind,
// status, techniques and whether stars show) differ only in texts, updated in place.
struct RowLook {
  enum class Kind { PROJECT, PANEL, MOSAIC };
  Kind kind = Kind::PROJECT;
  int64_t id = 0;
  std::string status;
  std::vector<std::string> techniques;
  QString stars;
  QString name;
  QString meta;
  QString tooltip;
  QString row_accessible;
  QString item_accessible;

  // Compares every field, so a field added later takes part by itself. If its change needs a new
  // widget it must also go into same_shape, or show_row will leave the old look standing.
  bool operator==(const RowLook&) const = default;
  // Covers what build_row fixes at construction: the row's kind, the status glyph, the technique
  // pills and whether a star label exists. show_row cannot change these in place. The id is left
  // out on purpose, since the same widget can serve another project.
  bool same_shape(const RowLook& other) const {
    return kind == other.kind && status == other.status && techniques == other.techniques &&
           stars.isEmpty() == other.stars.isEmpty();
  }
};

// No rating, zero and negative values give an empty string, which means no star label at all.
// Larger values stop at five: a rating of 7 shows five stars. The clamp comes before the narrowing
// to int, so a huge value cannot wrap.
QString stars_of(const std::optional<int64_t>& rating) {
  if (!rating || *rating <= 0) return {};
  return QString(static_cast<int>(std::min<int64_t>(*rating, 5)), QChar(0x2605));
}

// The accessible text joins name, technique labels and setup with commas, so a project "M 31"
// without techniques or setup reads "M 31, No setup". The status is not part of it. Loose projects
// and panels differ here only in their kind.
RowLook project_look(const ProjectSummary& row, bool panel) {
  QStringList parts = {q(row.name)};
  for (const std::string& key : row.techniques) {
    const QString label = technique_label(q(key));
    // A technique without a label would leave an empty piece between two commas.
    if (!label.isEmpty()) parts << label;
  }
  const QString setup = setup_text(row);
  parts << setup;
  const QString accessible = parts.join(QStringLiteral(", "));
  const QString seconds = duration(row.integration_seconds);
  return {.kind = panel ? RowLook::Kind::PANEL : RowLook::Kind::PROJECT,
          .id = row.project_id,
          .status = row.status,
          .techniques = row.techniques,
          .stars = stars_of(row.rating),
          .name = q(row.name),
          .meta = setup + QStringLiteral(" \u00b7 ") + seconds,
          .tooltip = q(plurals::nights(row.nights)) + QStringLiteral(" \u00b7 ") + seconds,
          .row_accessible = accessible,
          .item_accessible = accessible};
}

// Status and techniques stay empty, so two mosaic looks differ in shape only by whether they have
// stars. The meta line shows integration_seconds alone; the tooltip sets it beside the total.
RowLook mosaic_look(const mosaic::MosaicListing& listing) {
  const QString name = q(listing.name());
  const auto count = static_cast<int>(listing.panel_count());
  const QString thinnest = duration(listing.integration_seconds());
  // In the plural texts translate fills in %n first and arg then fills the numbered places, so the
  // count also selects the plural form.
  return {.kind = RowLook::Kind::MOSAIC,
          .id = listing.project_id(),
          .stars = stars_of(listing.mosaic.rating),
          .name = name,
          .meta = QCoreApplication::translate(CONTEXT, "%n panels · %1", nullptr, count).arg(thinnest),
          .tooltip = QCoreApplication::translate(CONTEXT, "%n panels · thinnest %1 · %2 in total", nullptr, count)
                         .arg(thinnest, duration(listing.integration_total())),
          .row_accessible = name,
          .item_accessible = QCoreApplication::translate(CONTEXT, "%1, mosaic of %n panels", nullptr, count).arg(name)};
}

// The labels of a row widget whose texts change in place.
struct RowParts {
  QWidget* widget = nullptr;
  QLabel* name = nullptr;
  QLabel* meta = nullptr;
  // Null when the row was built without stars; show_row checks this before it sets the text.
  QLabel* stars = nullptr;
};

// Builds the widget for one look, but does not place it in the tree. What it decides by branching
// or looping here has to be covered by RowLook::same_shape, because a later update in place
// touches only the texts.
RowParts build_row(const RowLook& look, QWidget* parent) {
  QHBoxLayout* first = nullptr;
  QVBoxLayout* column = nullptr;
  RowParts parts;
  if (look.kind == RowLook::Kind::MOSAIC) {
    parts.widget = row_shell("projectBrowserMosaicRow", look.row_accessible, parent, first, column);
    first->addWidget(
        styled_label(QStringLiteral("\u25a6"), "projectBrowserMosaicMark", "caption", parts.widget, "accent"));
  } else {
    parts.widget = row_shell("projectBrowserRow", look.row_accessible, parent, first, column);
    parts.widget->setProperty("panel", look.kind == RowLook::Kind::PANEL);
    const Glyph glyph = status_glyph(look.status);
    QLabel* status = styled_label(glyph.text, "projectBrowserStatus", "caption", parts.widget, glyph.tone);
    status->setProperty("status", q(look.status));
    first->addWidget(status);
  }
  parts.name = styled_label(look.name, "projectBrowserName", "strong", parts.widget);
  first->addWidget(parts.name);
  for (const std::string& key : look.techniques) first->addWidget(new TechniquePill(q(key), parts.widget));
  first->addStretch(1);
  if (!look.stars.isEmpty()) {
    parts.stars = styled_label(look.stars, "projectBrowserRating", "caption", parts.widget, "warning");
    first->addWidget(parts.stars);
  }
  parts.meta = styled_label(look.meta, "projectBrowserMeta", "caption", parts.widget);
  column->addWidget(parts.meta);
  return parts;
}

// Needed even when the widget is reused: a row that moved hands its item to another project, and
// activate and find_item read the id from here.
void set_item_data(QTreeWidgetItem* item, const RowLook& look) {
  // An unchanged value is not stored again, so nothing is announced for it.
  item->setData(0, PROJECT_ID_ROLE, QVariant::fromValue<qint64>(look.id));
  item->setData(0, Qt::AccessibleTextRole, look.item_accessible);
  item->setToolTip(0, look.tooltip);
}

// Tells whether the text changed, so that show_row measures the row again only when its size may
// differ.
bool set_text(QLabel* label, const QString& text) {
  if (label->text() == text) return false;
  label->setText(text);
  return true;
}

// A row as the landed rows want it, with the panels under a mosaic.
struct Wanted {
  RowLook look;
  std::vector<Wanted> panels;
};

// Mirrors one tree item. The tree owns the item and its widget, so these pointers go stale once
// the item is deleted, and the entry must be dropped in the same step.
struct ShownRow {
  QTreeWidgetItem* item = nullptr;
  RowLook look;
  RowParts parts;
  std::vector<ShownRow> panels;
};
struct ShownGroup {
  // Empty for the undated group. Groups are matched by this key, not by the translated heading
  // with its count.
  QString key;
  QTreeWidgetItem* item = nullptr;
  std::vector<ShownRow> rows;
};

// A new item with its widget, placed under `parent` at `index`.
ShownRow add_row(QTreeWidget* tree, QTreeWidgetItem* parent, int index, const RowLook& look) {
  // The item starts outside the tree, with its data and size hint set before it is inserted.
  ShownRow row{.item = new QTreeWidgetItem(), .look = look, .parts = build_row(look, tree)};
  set_item_data(row.item, look);
  row.item->setSizeHint(0, kit::tree_row_hint(row.parts.widget));
  parent->insertChild(index, row.item);
  // Comes after the insertion, because a widget can only be set on an item that is already in the
  // tree.
  tree->setItemWidget(row.item, 0, row.parts.widget);
  return row;
}

// Makes an existing item show `look`: nothing when it does, its texts when only they differ,
// else a new widget in place of the old.
void show_row(QTreeWidget* tree, ShownRow& row, const RowLook& look) {
  if (row.look == look) return;
  const bool same_shape = row.look.same_shape(look);
  bool resized = true;
  if (same_shape) {
    resized = set_text(row.parts.name, look.name);
    // set_text stands on the left of the || so that it runs even when an earlier text has already
    // changed; the other way round it would be skipped and the label would keep its old text.
    resized = set_text(row.parts.meta, look.meta) || resized;
    if (row.parts.stars != nullptr) resized = set_text(row.parts.stars, look.stars) || resized;
    if (row.look.row_accessible != look.row_accessible) row.parts.widget->setAccessibleName(look.row_accessible);
  } else {
    // Replaces all label pointers at once, since the old widget is deleted when the tree is given
    // the new one below.
    row.parts = build_row(look, tree);
  }
  set_item_data(row.item, look);
  if (resized) row.item->setSizeHint(0, kit::tree_row_hint(row.parts.widget));
  if (!same_shape) tree->setItemWidget(row.item, 0, row.parts.widget);
  // Stored last, because the comparisons above need the look the widget had before.
  row.look = look;
}

// Makes the rows under `parent` show `wanted` in order. Rows no longer wanted go, a row still at
// its place keeps its item and widget, a new project gets a new item where it belongs; a row that
// moved is shown by the item at its new place.
void show_rows(QTreeWidget* tree, QTreeWidgetItem* parent, std::vector<ShownRow>& rows,
               const std::vector<Wanted>& wanted) {
  // Ids decide what stays, so a project with a changed name or status still counts as the same
  // row.
  std::unordered_set<int64_t> wanted_ids;
  for (const Wanted& w : wanted) wanted_ids.insert(w.look.id);
  std::unordered_set<int64_t> shown_ids;
  // Runs from the back so that an erase does not shift the positions still to be visited.
  for (size_t i = rows.size(); i-- > 0;) {
    if (wanted_ids.contains(rows[i].look.id)) {
      shown_ids.insert(rows[i].look.id);
      continue;
    }
    // Deleting an item takes it out of its parent and deletes its panel items with it; the panel
    // entries below this row are then erased along with it.
    delete rows[i].item;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    const RowLook& look = wanted[i].look;
    // Only a project not shown before gets inserted. With rows 1, 2 and wanted 3, 1, 2, project 3
    // goes in at place 0 and the others match again. With wanted 2, 1 nothing is inserted: both
    // ids are already shown, so each item is rewritten for the project now at its place.
    if (i == rows.size() || (rows[i].look.id != look.id && !shown_ids.contains(look.id)))
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), add_row(tree, parent, static_cast<int>(i), look));
    else
      show_row(tree, rows[i], look);
    // Also runs for rows without panels: an item that showed a mosaic and now shows a loose
    // project must lose its old children.
    show_rows(tree, rows[i].item, rows[i].panels, wanted[i].panels);
  }
  // Rows can be left over when ids repeat: two rows with id 7 both survive the removal above even
  // if only one 7 is wanted now.
  while (rows.size() > wanted.size()) {
    delete rows.back().item;
    rows.pop_back();
  }
}

}  // namespace

struct ProjectBrowser::Shown {
  std::vector<ShownGroup> groups;
};

// Works in three steps: fold the rollup into mosaics and loose rows, collect the entries by year,
// then sort within each year. Mosaics are entered first, which decides the order when night and
// name tie.
std::vector<RailGroup> rail_groups(const Rollup& rows) {
  const mosaic::Folded folded = mosaic::fold(rows);
  std::vector<RailEntry> entries;
  for (const auto& listing : folded.mosaics) entries.push_back({listing, listing.mosaic, listing.last_night()});
  for (const auto& row : folded.loose) entries.push_back({std::nullopt, row, row.last_night});

  std::map<QString, std::vector<RailEntry>> by_key;
  for (auto& entry : entries) {
    // The first four characters of the night serve as the year. A missing night and an empty one
    // both give an empty key and share the undated group.
    const QString key = entry.last_night ? q(entry.last_night->substr(0, 4)) : QString();
    by_key[key].push_back(std::move(entry));
  }
  std::vector<RailGroup> groups;
  // The map is sorted ascending, so walking it backwards puts the newest year first. The empty key
  // is skipped here and appended after the loop.
  for (auto it = by_key.rbegin(); it != by_key.rend(); ++it)
    if (!it->first.isEmpty()) groups.push_back({it->first, std::move(it->second)});
  if (by_key.contains(QString())) groups.push_back({QString(), std::move(by_key[QString()])});

  // Each entry's keys are worked out once, not at every comparison of a sort of a thousand rows.
  struct Keyed {
    std::string night;
    QString name;
    size_t index;
  };
  for (RailGroup& group : groups) {
    std::vector<Keyed> keyed;
    keyed.reserve(group.entries.size());
    for (size_t i = 0; i < group.entries.size(); ++i) {
      const RailEntry& entry = group.entries[i];
      keyed.push_back({entry.last_night.value_or(std::string()), q(entry.row.name).toCaseFolded(), i});
    }
    // Both keys compare as text, larger first: "2025-03-02" comes before "2025-01-10", and on the
    // same night "M 5" comes before "M 42". Names are case-folded, so "m 42" and "M 42" tie and
    // keep their earlier order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.night != b.night) return a.night > b.night;
      return a.name > b.name;
    });
    std::vector<RailEntry> sorted;
    sorted.reserve(keyed.size());
    // Each index occurs once in `keyed`, so no entry is moved from twice.
    for (const Keyed& k : keyed) sorted.push_back(std::move(group.entries[k.index]));
    group.entries = std::move(sorted);
  }
  return groups;
}

// Without a reader the loader falls back to visible_projects(). The constructor only builds and
// connects; the tree stays empty until reload is called and its rows land.
ProjectBrowser::ProjectBrowser(QWidget* parent, RollupReader reader)
    : QWidget(parent),
      model(new kit::RecordTableModel({}, {}, {}, {}, this)),
      loader(new ProjectSummaryController(reader ? std::move(reader) : visible_projects(), this)),
      shown_(std::make_unique<Shown>()) {
  setObjectName(QStringLiteral("projectBrowser"));
  setProperty("component", QStringLiteral("project-browser"));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  title = new QLabel(tx("Projects"), this);
  title->setObjectName(QStringLiteral("projectBrowserTitle"));
  title->setProperty("role", QStringLiteral("lead"));
  header->addWidget(title, 1);
  close_button = new QToolButton(this);
  close_button->setObjectName(QStringLiteral("projectBrowserClose"));
  close_button->setProperty("component", QStringLiteral("context-toggle"));
  close_button->setText(QStringLiteral("\u2039"));
  close_button->setFixedSize(theme::SPACE_XXL, theme::SPACE_XXL);
  close_button->setToolTip(tx("Hide project list"));
  close_button->setAccessibleName(tx("Hide project list"));
  connect(close_button, &QToolButton::clicked, this, &ProjectBrowser::close_requested);
  header->addWidget(close_button);
  column->addLayout(header);

  summary = new QLabel(this);
  summary->setWordWrap(true);
  summary->setProperty("role", QStringLiteral("muted"));
  column->addWidget(summary);

  tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("projectTree"));
  tree->setProperty("component", QStringLiteral("browser-tree"));
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(true);
  tree->setIndentation(14);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setColumnCount(1);
  column->addWidget(tree, 1);
  connect(tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { on_current_changed(item); });
  // While a project opened elsewhere is held, the current row no longer names what is open, and
  // a click on it must still open its project.
  connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    // Clicking a different row has already activated it through the row change, which cleared
    // held_, so the click that follows does not announce it a second time.
    if (held_ && item == tree->currentItem()) activate(item);
  });

  connect(loader, &ProjectSummaryController::finished, this, &ProjectBrowser::apply);
  connect(loader, &ProjectSummaryController::failed, this, &ProjectBrowser::on_failed);
}

// Defined here because unique_ptr needs the complete Shown to delete it, and the header only
// declares that type.
ProjectBrowser::~ProjectBrowser() = default;

// The reading text stays until apply or on_failed replaces it; the rows themselves are not
// touched.
void ProjectBrowser::reload() {
  emit loading_started();
  summary->setText(tx("Reading projects\u2026"));
  loader->start();
}

void ProjectBrowser::shutdown() { loader->stop(); }

// Uses the stored count, so apply can restore this text after a reload even when it skips the tree
// update.
void ProjectBrowser::show_count() {
  summary->setText(tx("Projects: %1 \u00b7 grouped by observing year").arg(summary_count_));
}

// Brings tree and mirror to the landed rows, then settles which project is current. The order
// matters: the tree's signals are blocked while items come and go, and the project is announced
// only once everything is in place.
void ProjectBrowser::apply(const Rollup& rows) {
  model->set_records(kit::records(rows));
  // Equal rows end here with loaded but without a new activation. An empty tree always takes the
  // full path, which is where an outdated current_ gets cleared.
  if (landed_ && rows == last_rows_ && tree->topLevelItemCount() > 0) {
    show_count();
    emit loaded();
    return;
  }
  landed_ = true;
  last_rows_ = rows;
  // The project is found again by id, since show_rows may have given its old item to another
  // project.
  const std::optional<int64_t> keep = current_;

  // Deleting and inserting items can move the tree's current row; unblocked, each such move would
  // activate a project in passing.
  QSignalBlocker blocker(tree);
  // One repaint after the whole update, not one per row widget placed.
  tree->setUpdatesEnabled(false);
  const std::vector<RailGroup> groups = rail_groups(rows);
  std::vector<ShownGroup>& shown = shown_->groups;
  // Year groups keep their order, so the groups still listed are already in place.
  std::erase_if(shown, [&](const ShownGroup& slot) {
    const bool listed = std::any_of(groups.begin(), groups.end(),
                                    [&](const RailGroup& group) { return group.key == slot.key; });
    // Takes the rows of the year with it; their mirror entries go when the slot is erased.
    if (!listed) delete slot.item;
    return !listed;
  });
  QTreeWidgetItem* first = nullptr;
  QTreeWidgetItem* kept = nullptr;
  int count = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const RailGroup& group = groups[g];
    // With 2024 and 2022 shown and 2025 landing, 2025 is inserted at place 0 and the other two
    // match at the next places.
    if (g == shown.size() || shown[g].key != group.key) {
      auto* top = new QTreeWidgetItem();
      // Leaves out the selectable flag, so a year heading cannot be selected like a project.
      top->setFlags(Qt::ItemIsEnabled);
      tree->insertTopLevelItem(static_cast<int>(g), top);
      shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(g), ShownGroup{group.key, top, {}});
    }
    ShownGroup& slot = shown[g];
    const QString key = group.key.isEmpty() ? tx("No date") : group.key;
    // Counts entries, so a mosaic of four panels and two loose projects read as 3, both here and
    // in the summary line.
    slot.item->setText(0, QStringLiteral("%1 (%2)").arg(key).arg(group.entries.size()));
    count += static_cast<int>(group.entries.size());

    std::vector<Wanted> wanted;
    wanted.reserve(group.entries.size());
    for (const RailEntry& entry : group.entries) {
      if (entry.listing) {
        Wanted holder{mosaic_look(*entry.listing), {}};
        for (const ProjectSummary& panel : entry.listing->panels) holder.panels.push_back({project_look(panel, true), {}});
        wanted.push_back(std::move(holder));
      } else {
        wanted.push_back({project_look(entry.row, false), {}});
      }
    }
    show_rows(tree, slot.item, slot.rows, wanted);

    for (const ShownRow& row : slot.rows) {
      if (keep && *keep == row.look.id) kept = row.item;
      bool holds_kept = false;
      for (const ShownRow& panel : row.panels) {
        // Panels are looked at before the mosaic's own row, so when a mosaic leads the list the
        // default choice is its first panel.
        if (first == nullptr) first = panel.item;
        if (keep && *keep == panel.look.id) {
          kept = panel.item;
          holds_kept = true;
        }
      }
      if (first == nullptr) first = row.item;
      // Landed rows fold every mosaic but the one holding the kept panel.
      if (!row.panels.empty()) row.item->setExpanded(holds_kept);
    }
  }
  // Opens every year again after a full update, including any folded by hand.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(true);
  tree->setUpdatesEnabled(true);
  summary_count_ = count;
  show_count();

  // The kept row comes first, and the first row of the list stands in only when nothing is held.
  // If project 7 is held but not listed, there is no target: the tree loses its current row, while
  // current_ stays 7 and nothing is activated.
  QTreeWidgetItem* target = kept;
  if (target == nullptr && !held_) target = first;
  if (kept != nullptr) held_ = false;
  if (target != nullptr) {
    tree->setCurrentItem(target);
    tree->scrollToItem(target);
  } else {
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    // Reached only when no row is listed at all, as the first row would otherwise have been
    // chosen.
    if (!held_) current_.reset();
  }
  blocker.unblock();  // the activation below is the rail's own
  // setCurrentItem ran with signals blocked, so the announcement is made by hand. It goes out
  // after every full update that has a target, even if the project is the same as before, and
  // ahead of loaded.
  if (target != nullptr) activate(target);
  emit loaded();
}

// Rows, last_rows_ and the current project stay as they were, so a later read with equal rows only
// has to restore the count.
void ProjectBrowser::on_failed(const QString& error) {
  summary->setText(tx("The project list could not be read."));
  emit load_failed(error);
}

void ProjectBrowser::on_current_changed(QTreeWidgetItem* item) { activate(item); }

// Null arrives when the tree loses its current row, and a year heading has no id; both are
// ignored. The state is updated before the signal, so a receiver asking for current_project() gets
// the new project.
void ProjectBrowser::activate(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const QVariant id = item->data(0, PROJECT_ID_ROLE);
  if (!id.isValid()) return;
  current_ = id.toLongLong();
  held_ = false;
  emit project_activated(*current_);
}

// Walks the three levels of years, entries and panels. An entry is checked before its panels, so a
// mosaic's own id finds the mosaic row.
QTreeWidgetItem* ProjectBrowser::find_item(int64_t project_id) const {
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree->topLevelItem(g);
    for (int e = 0; e < group->childCount(); ++e) {
      QTreeWidgetItem* entry = group->child(e);
      if (entry->data(0, PROJECT_ID_ROLE).toLongLong() == project_id) return entry;
      for (int p = 0; p < entry->childCount(); ++p)
        if (entry->child(p)->data(0, PROJECT_ID_ROLE).toLongLong() == project_id) return entry->child(p);
    }
  }
  return nullptr;
}

bool ProjectBrowser::select_project(int64_t project_id) {
  QTreeWidgetItem* item = find_item(project_id);
  if (item == nullptr) return false;
  // Only a panel has a grandparent: its parent is the mosaic and above that the year. For a plain
  // entry the parent is the year, which is left as it is.
  if (QTreeWidgetItem* parent = item->parent(); parent != nullptr && parent->parent() != nullptr)
    parent->setExpanded(true);
  // The row change activates the project through the connected signal. If the row is already
  // current, no signal comes and nothing is announced.
  tree->setCurrentItem(item);
  tree->scrollToItem(item);
  return true;
}

void ProjectBrowser::keep_project(int64_t project_id) {
  if (select_project(project_id)) {
    // Already current: the row names the project again without a new activation.
    current_ = project_id;
    held_ = false;
    return;
  }
  // The tree keeps its current row although it names another project; held_ records that mismatch
  // for the click handler and for apply.
  current_ = project_id;
  held_ = true;
}

void ProjectBrowser::release() {
  // Without a held project current_ belongs to a listed row, and clearing it would lose that
  // choice.
  if (!held_) return;
  held_ = false;
  current_.reset();
}

}  // namespace corvane::ui::projects
