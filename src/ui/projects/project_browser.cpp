#include "ui/projects/project_browser.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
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

constexpr const char* CONTEXT = "ProjectBrowser";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

QLabel* styled_label(const QString& text, const char* object_name, const char* role, QWidget* parent,
                     const char* tone = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QLatin1String(object_name));
  label->setProperty("role", QLatin1String(role));
  if (tone != nullptr) label->setProperty("tone", QLatin1String(tone));
  return label;
}

QWidget* row_shell(const char* object_name, const QString& accessible, QWidget* parent, QHBoxLayout*& first,
                   QVBoxLayout*& column) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(object_name));
  row->setProperty("component", QStringLiteral("project-row"));
  row->setAccessibleName(accessible);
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

void add_stars(QHBoxLayout* line, const std::optional<int64_t>& rating, QWidget* parent) {
  if (!rating || *rating <= 0) return;
  line->addWidget(
      styled_label(QString(static_cast<int>(std::min<int64_t>(*rating, 5)), QChar(0x2605)), "projectBrowserRating",
                   "caption", parent, "warning"));
}

QString setup_text(const ProjectSummary& row) {
  if (row.setup_name && !row.setup_name->empty()) return q(*row.setup_name);
  if (row.instrument && !row.instrument->empty()) return q(*row.instrument);
  return tx("No setup");
}

struct Glyph {
  QString text;
  const char* tone;
};
Glyph status_glyph(const std::string& status) {
  if (status == "active") return {QStringLiteral("\u25cf"), "good"};
  if (status == "inactive") return {QStringLiteral("\u25cb"), "muted"};
  if (status == "completed") return {QStringLiteral("\u2713"), "accent"};
  return {QStringLiteral("\u00b7"), "muted"};
}

QTreeWidgetItem* project_item(const ProjectSummary& row, bool panel, QTreeWidget* tree) {
  QStringList parts = {q(row.name)};
  for (const std::string& key : row.techniques) {
    const QString label = technique_label(q(key));
    if (!label.isEmpty()) parts << label;
  }
  const QString setup = setup_text(row);
  parts << setup;
  const QString accessible = parts.join(QStringLiteral(", "));

  auto* item = new QTreeWidgetItem();
  item->setData(0, PROJECT_ID_ROLE, QVariant::fromValue<qint64>(row.project_id));
  item->setData(0, Qt::AccessibleTextRole, accessible);
  item->setToolTip(0, q(plurals::nights(row.nights)) + QStringLiteral(" \u00b7 ") + duration(row.integration_seconds));

  QHBoxLayout* first = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* widget = row_shell("projectBrowserRow", accessible, tree, first, column);
  widget->setProperty("panel", panel);
  const Glyph glyph = status_glyph(row.status);
  QLabel* status = styled_label(glyph.text, "projectBrowserStatus", "caption", widget, glyph.tone);
  status->setProperty("status", q(row.status));
  first->addWidget(status);
  first->addWidget(styled_label(q(row.name), "projectBrowserName", "strong", widget));
  for (const std::string& key : row.techniques) first->addWidget(new TechniquePill(q(key), widget));
  first->addStretch(1);
  add_stars(first, row.rating, widget);
  column->addWidget(styled_label(setup + QStringLiteral(" \u00b7 ") + duration(row.integration_seconds),
                                 "projectBrowserMeta", "caption", widget));
  item->setData(0, Qt::UserRole + 1, QVariant::fromValue(static_cast<void*>(widget)));
  return item;
}

QTreeWidgetItem* mosaic_item(const mosaic::MosaicListing& listing, QTreeWidget* tree) {
  const QString name = q(listing.name());
  const auto count = static_cast<int>(listing.panel_count());
  auto* item = new QTreeWidgetItem();
  item->setData(0, PROJECT_ID_ROLE, QVariant::fromValue<qint64>(listing.project_id()));
  item->setData(0, Qt::AccessibleTextRole,
                QCoreApplication::translate(CONTEXT, "%1, mosaic of %n panels", nullptr, count).arg(name));
  item->setToolTip(0, QCoreApplication::translate(CONTEXT, "%n panels · thinnest %1 · %2 in total", nullptr,
                                                  count)
                          .arg(duration(listing.integration_seconds()), duration(listing.integration_total())));

  QHBoxLayout* first = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* widget = row_shell("projectBrowserMosaicRow", name, tree, first, column);
  first->addWidget(styled_label(QStringLiteral("\u25a6"), "projectBrowserMosaicMark", "caption", widget, "accent"));
  first->addWidget(styled_label(name, "projectBrowserName", "strong", widget));
  first->addStretch(1);
  add_stars(first, listing.mosaic.rating, widget);
  column->addWidget(styled_label(
      QCoreApplication::translate(CONTEXT, "%n panels · %1", nullptr, count).arg(duration(listing.integration_seconds())),
      "projectBrowserMeta", "caption", widget));
  item->setData(0, Qt::UserRole + 1, QVariant::fromValue(static_cast<void*>(widget)));
  return item;
}

// Places the row widget an item was built with, once the item sits in the tree.
void place_row(QTreeWidget* tree, QTreeWidgetItem* item) {
  auto* widget = static_cast<QWidget*>(item->data(0, Qt::UserRole + 1).value<void*>());
  item->setData(0, Qt::UserRole + 1, QVariant());
  item->setSizeHint(0, kit::tree_row_hint(widget));
  tree->setItemWidget(item, 0, widget);
}

}  // namespace

std::vector<RailGroup> rail_groups(const Rollup& rows) {
  const mosaic::Folded folded = mosaic::fold(rows);
  std::vector<RailEntry> entries;
  for (const auto& listing : folded.mosaics) entries.push_back({listing, listing.mosaic, listing.last_night()});
  for (const auto& row : folded.loose) entries.push_back({std::nullopt, row, row.last_night});

  std::map<QString, std::vector<RailEntry>> by_key;
  for (auto& entry : entries) {
    const QString key = entry.last_night ? q(entry.last_night->substr(0, 4)) : QString();
    by_key[key].push_back(std::move(entry));
  }
  std::vector<RailGroup> groups;
  for (auto it = by_key.rbegin(); it != by_key.rend(); ++it)
    if (!it->first.isEmpty()) groups.push_back({it->first, std::move(it->second)});
  if (by_key.contains(QString())) groups.push_back({QString(), std::move(by_key[QString()])});

  for (RailGroup& group : groups) {
    std::stable_sort(group.entries.begin(), group.entries.end(), [](const RailEntry& a, const RailEntry& b) {
      const std::string night_a = a.last_night.value_or(std::string());
      const std::string night_b = b.last_night.value_or(std::string());
      if (night_a != night_b) return night_a > night_b;
      return q(a.row.name).toCaseFolded() > q(b.row.name).toCaseFolded();
    });
  }
  return groups;
}

ProjectBrowser::ProjectBrowser(QWidget* parent, RollupReader reader)
    : QWidget(parent),
      model(new kit::RecordTableModel({}, {}, {}, {}, this)),
      loader(new ProjectSummaryController(reader ? std::move(reader) : visible_projects(), this)) {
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
    if (held_ && item == tree->currentItem()) activate(item);
  });

  connect(loader, &ProjectSummaryController::finished, this, &ProjectBrowser::apply);
  connect(loader, &ProjectSummaryController::failed, this, &ProjectBrowser::on_failed);
}

void ProjectBrowser::reload() {
  emit loading_started();
  summary->setText(tx("Reading projects\u2026"));
  loader->start();
}

void ProjectBrowser::shutdown() { loader->stop(); }

void ProjectBrowser::show_count() {
  summary->setText(tx("Projects: %1 \u00b7 grouped by observing year").arg(summary_count_));
}

void ProjectBrowser::apply(const Rollup& rows) {
  model->set_records(kit::records(rows));
  if (landed_ && rows == last_rows_ && tree->topLevelItemCount() > 0) {
    show_count();
    emit loaded();
    return;
  }
  landed_ = true;
  last_rows_ = rows;
  const std::optional<int64_t> keep = current_;

  QSignalBlocker blocker(tree);
  // One repaint after the whole rebuild, not one per row widget placed.
  tree->setUpdatesEnabled(false);
  tree->clear();
  const std::vector<RailGroup> groups = rail_groups(rows);
  QTreeWidgetItem* first = nullptr;
  QTreeWidgetItem* kept = nullptr;
  int count = 0;
  for (const RailGroup& group : groups) {
    auto* top = new QTreeWidgetItem(tree);
    const QString key = group.key.isEmpty() ? tx("No date") : group.key;
    top->setText(0, QStringLiteral("%1 (%2)").arg(key).arg(group.entries.size()));
    top->setFlags(Qt::ItemIsEnabled);
    count += static_cast<int>(group.entries.size());
    for (const RailEntry& entry : group.entries) {
      if (entry.listing) {
        QTreeWidgetItem* holder = mosaic_item(*entry.listing, tree);
        top->addChild(holder);
        place_row(tree, holder);
        if (keep && *keep == entry.listing->project_id()) kept = holder;
        for (const ProjectSummary& panel : entry.listing->panels) {
          QTreeWidgetItem* item = project_item(panel, true, tree);
          holder->addChild(item);
          place_row(tree, item);
          if (first == nullptr) first = item;
          if (keep && *keep == panel.project_id) {
            kept = item;
            holder->setExpanded(true);
          }
        }
        if (first == nullptr) first = holder;
      } else {
        QTreeWidgetItem* item = project_item(entry.row, false, tree);
        top->addChild(item);
        place_row(tree, item);
        if (first == nullptr) first = item;
        if (keep && *keep == entry.row.project_id) kept = item;
      }
    }
  }
  for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(true);
  tree->setUpdatesEnabled(true);
  summary_count_ = count;
  show_count();

  QTreeWidgetItem* target = kept;
  if (target == nullptr && !held_) target = first;
  if (kept != nullptr) held_ = false;
  if (target != nullptr) {
    tree->setCurrentItem(target);
    tree->scrollToItem(target);
  } else if (!held_) {
    current_.reset();
  }
  blocker.unblock();  // the activation below is the rail's own
  if (target != nullptr) activate(target);
  emit loaded();
}

void ProjectBrowser::on_failed(const QString& error) {
  summary->setText(tx("The project list could not be read."));
  emit load_failed(error);
}

void ProjectBrowser::on_current_changed(QTreeWidgetItem* item) { activate(item); }

void ProjectBrowser::activate(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const QVariant id = item->data(0, PROJECT_ID_ROLE);
  if (!id.isValid()) return;
  current_ = id.toLongLong();
  held_ = false;
  emit project_activated(*current_);
}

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
  if (QTreeWidgetItem* parent = item->parent(); parent != nullptr && parent->parent() != nullptr)
    parent->setExpanded(true);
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
  current_ = project_id;
  held_ = true;
}

void ProjectBrowser::release() {
  if (!held_) return;
  held_ = false;
  current_.reset();
}

}  // namespace corvane::ui::projects
